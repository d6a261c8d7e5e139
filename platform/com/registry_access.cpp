#include "com/registry_access.h"

#include <platform/guid.h>

#include "registry/unique_key.h"

namespace platform::com {
namespace {
using Key = registry::UniqueKey;
}  // namespace

bool ReadClassesString(const std::u16string& subkey, const char16_t* name, std::u16string& out) {
  Key key;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, subkey.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS) return false;
  DWORD type = 0, cb = 0;
  if (RegQueryValueExW(key.get(), name, nullptr, &type, nullptr, &cb) != ERROR_SUCCESS) return false;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
  std::u16string buf(cb / sizeof(char16_t) + 1, u'\0');
  cb = static_cast<DWORD>(buf.size() * sizeof(char16_t));
  if (RegQueryValueExW(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(&buf[0]), &cb) != ERROR_SUCCESS)
    return false;
  buf.resize(cb / sizeof(char16_t));
  while (!buf.empty() && buf.back() == u'\0') buf.pop_back();
  out = std::move(buf);
  return true;
}

HRESULT WriteClassesString(const std::u16string& subkey, const char16_t* name, const std::u16string& value) {
  Key key;
  LSTATUS st = RegCreateKeyExW(HKEY_CLASSES_ROOT, subkey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                               nullptr, key.put(), nullptr);
  if (st != ERROR_SUCCESS) return HRESULT_FROM_WIN32(st);
  st = RegSetValueExW(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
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

}  // namespace platform::com
