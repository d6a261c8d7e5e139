/*
 * Reads, writes and deletes string entries under HKEY_CLASSES_ROOT and formats GUIDs for use in
 * key paths. Reading reports plain success or failure, while the changing functions turn registry
 * errors into HRESULTs.
 */
#include "com/registry_access.h"

#include <platform/guid.h>

#include "base/reg_key.h"

namespace platform::com {

bool ReadClassesString(const std::u16string& subkey, const char16_t* name, std::u16string& out) {
  RegKey key;
  if (key.Open(HKEY_CLASSES_ROOT, subkey) != ERROR_SUCCESS) return false;
  DWORD type = 0, cb = 0;
  if (RegQueryValueExW(key.get(), name, nullptr, &type, nullptr, &cb) != ERROR_SUCCESS) return false;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
  // One extra unit leaves room for a terminator the stored data may lack: 10 bytes give 6 units. A
  // value that outgrows this between the two queries makes the second fail.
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
  RegKey key;
  LSTATUS st = key.Create(HKEY_CLASSES_ROOT, subkey, KEY_WRITE);
  if (st == ERROR_SUCCESS) st = key.SetString(name, value);
  return st == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(st);
}

HRESULT DeleteClassesTree(const std::u16string& subkey) {
  LSTATUS st = RegDeleteTreeW(HKEY_CLASSES_ROOT, subkey.c_str());
  // A missing tree counts as deleted, so repeating the call succeeds.
  if (st == ERROR_SUCCESS || st == ERROR_FILE_NOT_FOUND) return S_OK;
  return HRESULT_FROM_WIN32(st);
}

std::u16string GuidString(REFGUID guid) {
  char16_t buf[40];
  int n = StringFromGUID2(guid, buf, 40);
  // The count includes the terminator: 39 becomes 38 characters, braces included.
  return std::u16string(buf, n > 0 ? n - 1 : 0);
}

}  // namespace platform::com
