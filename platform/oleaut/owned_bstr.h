// BSTR helpers of the platform: an exact copy, and a BSTR freed with its owner (a member of an
// object, or an out-parameter received in a scope).
#pragma once

#include <platform/oleauto.h>

#include <string>

namespace oleaut {

// The same bytes (embedded NULs and an odd byte length kept); NULL for NULL or when memory runs out.
inline BSTR CopyBstr(BSTR src) {
  return src ? SysAllocStringByteLen(reinterpret_cast<LPCSTR>(src), SysStringByteLen(src)) : nullptr;
}

class OwnedBstr {
 public:
  OwnedBstr() = default;
  ~OwnedBstr() { SysFreeString(value_); }
  OwnedBstr(const OwnedBstr&) = delete;
  OwnedBstr& operator=(const OwnedBstr&) = delete;

  BSTR get() const { return value_; }
  // For an out-parameter; frees what was held first.
  BSTR* Receive() {
    SysFreeString(value_);
    value_ = nullptr;
    return &value_;
  }
  // The text, embedded NULs included; empty for NULL.
  std::u16string str() const { return value_ ? std::u16string(value_, SysStringLen(value_)) : std::u16string(); }

  // FALSE when memory ran out; the old value then stays.
  bool Assign(LPCOLESTR text) {
    BSTR fresh = nullptr;
    if (text && !(fresh = SysAllocString(text))) return false;
    SysFreeString(value_);
    value_ = fresh;
    return true;
  }
  // A copy for an out-parameter (NULL stays NULL).
  HRESULT CopyTo(BSTR* out) const {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (!value_) return S_OK;
    *out = CopyBstr(value_);
    return *out ? S_OK : E_OUTOFMEMORY;
  }

 private:
  BSTR value_ = nullptr;
};

}  // namespace oleaut
