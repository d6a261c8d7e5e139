// The one owner of an open registry key inside the platform, with the few string operations it
// needs: closed when the holder goes.
#pragma once

#include <platform/registry.h>

#include <string>
#include <utility>
#include <vector>

namespace platform {

class RegKey {
 public:
  RegKey() = default;
  // Takes over a key the caller opened.
  explicit RegKey(HKEY h) : h_(h) {}
  RegKey(RegKey&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
  RegKey& operator=(RegKey&& o) noexcept {
    reset(std::exchange(o.h_, nullptr));
    return *this;
  }
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;
  ~RegKey() { reset(); }

  HKEY get() const { return h_; }
  // For an out-parameter: closes what was held first.
  PHKEY put() {
    reset();
    return &h_;
  }
  void reset(HKEY h = nullptr) {
    if (h_) RegCloseKey(h_);
    h_ = h;
  }

  LSTATUS Open(HKEY parent, const std::u16string& sub, REGSAM sam = KEY_READ) {
    return RegOpenKeyExW(parent, sub.c_str(), 0, sam, put());
  }
  LSTATUS Create(HKEY parent, const std::u16string& sub, REGSAM sam = KEY_ALL_ACCESS) {
    return RegCreateKeyExW(parent, sub.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, sam, nullptr, put(), nullptr);
  }
  // A string value ("" names the default value).
  LSTATUS SetString(const char16_t* name, const std::u16string& value) const {
    return RegSetValueExW(h_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          DWORD((value.size() + 1) * sizeof(char16_t)));
  }
  bool GetString(const char16_t* name, std::u16string& out) const {
    DWORD type = 0, bytes = 0;
    if (RegQueryValueExW(h_, name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS || type != REG_SZ) return false;
    std::u16string buf(bytes / sizeof(char16_t) + 1, u'\0');
    if (RegQueryValueExW(h_, name, nullptr, &type, reinterpret_cast<BYTE*>(&buf[0]), &bytes) != ERROR_SUCCESS)
      return false;
    buf.resize(std::char_traits<char16_t>::length(buf.c_str()));
    out = std::move(buf);
    return true;
  }
  std::vector<std::u16string> SubKeys() const {
    std::vector<std::u16string> names;
    for (DWORD i = 0;; ++i) {
      char16_t name[256];
      DWORD len = 256;
      if (RegEnumKeyExW(h_, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      names.emplace_back(name, len);
    }
    return names;
  }

 private:
  HKEY h_ = nullptr;
};

}  // namespace platform
