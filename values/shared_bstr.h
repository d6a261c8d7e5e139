// A record's string that many records hold at once (a walk's repository root, UUID and author, an
// item's URL in its status and its entry): one immutable BSTR with a count of its holders.
#pragma once

#include <atl.h>

#include <memory>
#include <new>
#include <utility>

class CSharedBstr {
 public:
  CSharedBstr() = default;
  // A copy up to the first NUL, as SysAllocString takes it; NULL holds NULL. Throws bad_alloc.
  explicit CSharedBstr(BSTR text) {
    if (!text) return;
    CComBSTR copy(static_cast<LPCOLESTR>(text));
    if (!copy) throw std::bad_alloc();
    m_text = std::make_shared<const CComBSTR>(std::move(copy));
  }

  // Takes text over as it is.
  explicit CSharedBstr(CComBSTR&& text) {
    if (text) m_text = std::make_shared<const CComBSTR>(std::move(text));
  }

  BSTR get() const { return m_text ? m_text->m_str : nullptr; }
  // A new copy for a caller, with the stored text's length; NULL stays NULL.
  HRESULT CopyTo(BSTR* out) const {
    if (!out) return E_POINTER;
    if (!m_text) {
      *out = nullptr;
      return S_OK;
    }
    return m_text->CopyTo(out);
  }

 private:
  std::shared_ptr<const CComBSTR> m_text;
};
