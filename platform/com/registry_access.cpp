#include "com/registry_access.h"

#include <platform/guid.h>

namespace platform::com {
namespace {

class Key {
 public:
  Key() = default;
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  ~Key() {
    if (h_) RegCloseKey(h_);
  }
  HKEY* Put() { return &h_; }
  HKEY Get() const { return h_; }

 private:
  HKEY h_ = nullptr;
};

}  // namespace

bool ReadClassesString(const std::u16string& subkey, const char16_t* name, std::u16string& out) {
  Key key;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, subkey.c_str(), 0, KEY_READ, key.Put()) != ERROR_SUCCESS) return false;
  DWORD type = 0, cb = 0;
  if (RegQueryValueExW(key.Get(), name, nullptr, &type, nullptr, &cb) != ERROR_SUCCESS) return false;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
  std::u16string buf(cb / sizeof(char16_t) + 1, u'\0');
  cb = static_cast<DWORD>(buf.size() * sizeof(char16_t));
  if (RegQueryValueExW(key.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(&buf[0]), &cb) != ERROR_SUCCESS)
    return false;
  buf.resize(cb / sizeof(char16_t));
  while (!buf.empty() && buf.back() == u'\0') buf.pop_back();
  out = std::move(buf);
  return true;
}

HRESULT WriteClassesString(const std::u16string& subkey, const char16_t* name, const std::u16string& value) {
  Key key;
  LSTATUS st = RegCreateKeyExW(HKEY_CLASSES_ROOT, subkey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                               nullptr, key.Put(), nullptr);
  if (st != ERROR_SUCCESS) return HRESULT_FROM_WIN32(st);
  st = RegSetValueExW(key.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                      static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
  return st == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(st);
}

HRESULT DeleteClassesTree(const std::u16string& subkey) {
  LSTATUS st = RegDeleteTreeW(HKEY_CLASSES_ROOT, subkey.c_str());
  if (st == ERROR_SUCCESS || st == ERROR_FILE_NOT_FOUND) return S_OK;
  return HRESULT_FROM_WIN32(st);
}

std::u16string GuidString(REFGUID guid) {
  char16_t buf[40];
  int n = StringFromGUID2(guid, buf, 40);
  return std::u16string(buf, n > 0 ? n - 1 : 0);
}

std::string ToUtf8(const std::u16string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::u16string FromUtf8(const std::string& s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    uint32_t c;
    int n;
    if (b < 0x80) { c = b; n = 1; }
    else if ((b >> 5) == 6) { c = b & 0x1F; n = 2; }
    else if ((b >> 4) == 14) { c = b & 0x0F; n = 3; }
    else { c = b & 0x07; n = 4; }
    for (int k = 1; k < n && i + k < s.size(); ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += n;
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

}  // namespace platform::com
