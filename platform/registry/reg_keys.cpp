// The wide Reg* functions on keys: create, open, close, delete, enumerate, describe.
#include "platform/registry.h"
#include "registry/api_util.h"
#include "registry/names.h"

using namespace platform::registry;

namespace {

LONG OpenOrCreate(HKEY hKey, LPCWSTR lpSubKey, bool create, REGSAM sam, PHKEY phkResult, LPDWORD disposition) {
  KeyPtr parent = LookupKey(hKey);
  if (!parent) return ERROR_INVALID_HANDLE;
  std::vector<std::u16string> parts;
  if (LONG err = SplitPath(lpSubKey, &parts); err != ERROR_SUCCESS) return err;
  OpenKey key;
  DWORD disp = REG_OPENED_EXISTING_KEY;
  if (LONG err = OpenSubKey(*parent, parts, create, MapAccess(sam), &key, &disp); err != ERROR_SUCCESS) return err;
  *phkResult = AddHandle(std::move(key));
  if (disposition) *disposition = disp;
  return ERROR_SUCCESS;
}

}  // namespace

LSTATUS WINAPI RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass, DWORD dwOptions,
                               REGSAM samDesired, const LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                               LPDWORD lpdwDisposition) {
  return Guarded([&]() -> LONG {
    if (!phkResult || !lpSubKey) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    return OpenOrCreate(hKey, lpSubKey, true, samDesired, phkResult, lpdwDisposition);
  });
}

LSTATUS WINAPI RegCreateKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult) {
  return Guarded([&]() -> LONG {
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    if (!lpSubKey || !*lpSubKey) {
      if (!LookupKey(hKey)) return ERROR_INVALID_HANDLE;
      *phkResult = hKey;  // the same handle, as documented
      return ERROR_SUCCESS;
    }
    *phkResult = nullptr;
    return OpenOrCreate(hKey, lpSubKey, true, MAXIMUM_ALLOWED, phkResult, nullptr);
  });
}

LSTATUS WINAPI RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult) {
  return Guarded([&]() -> LONG {
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    return OpenOrCreate(hKey, lpSubKey, false, samDesired, phkResult, nullptr);
  });
}

LSTATUS WINAPI RegOpenKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult) {
  return Guarded([&]() -> LONG {
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    if (!lpSubKey || !*lpSubKey) {
      if (!LookupKey(hKey)) return ERROR_INVALID_HANDLE;
      *phkResult = hKey;  // the same handle, as documented
      return ERROR_SUCCESS;
    }
    *phkResult = nullptr;
    return OpenOrCreate(hKey, lpSubKey, false, MAXIMUM_ALLOWED, phkResult, nullptr);
  });
}

LSTATUS WINAPI RegCloseKey(HKEY hKey) {
  return Guarded([&]() -> LONG {
    if (!hKey) return ERROR_INVALID_HANDLE;
    if (KeyPtr key = LookupKey(hKey); key && key->predefined) return ERROR_SUCCESS;
    return RemoveHandle(hKey) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
  });
}

// Writes reach the operating system when each call returns; this puts the key's hives on disk.
LSTATUS WINAPI RegFlushKey(HKEY hKey) {
  return Guarded([&]() -> LONG {
    KeyPtr key = LookupKey(hKey);
    if (!key) return ERROR_INVALID_HANDLE;
    for (const Side* side : {&key->plain, &key->user, &key->machine}) {
      if (!side->hive) continue;
      if (LONG err = side->hive->Flush(); err != ERROR_SUCCESS) return err;
    }
    return ERROR_SUCCESS;
  });
}

LSTATUS WINAPI RegDeleteKeyExW(HKEY hKey, LPCWSTR lpSubKey, REGSAM samDesired, DWORD Reserved) {
  return Guarded([&]() -> LONG {
    KeyPtr key = LookupKey(hKey);
    if (!key) return ERROR_INVALID_HANDLE;
    if (!lpSubKey) return ERROR_INVALID_PARAMETER;
    std::vector<std::u16string> parts;
    if (LONG err = SplitPath(lpSubKey, &parts); err != ERROR_SUCCESS) return err;
    return DeleteKey(*key, parts);
  });
}

LSTATUS WINAPI RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) { return RegDeleteKeyExW(hKey, lpSubKey, 0, 0); }

LSTATUS WINAPI RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey) {
  return Guarded([&]() -> LONG {
    KeyPtr key = LookupKey(hKey);
    if (!key) return ERROR_INVALID_HANDLE;
    std::vector<std::u16string> parts;
    if (LONG err = SplitPath(lpSubKey, &parts); err != ERROR_SUCCESS) return err;
    // No subkey: the key's subkeys and values go, the key stays.
    return DeleteTree(*key, parts, !parts.empty());
  });
}

namespace platform::registry {

LONG EnumSubkeyForCall(HKEY hKey, DWORD index, const void* name, LPDWORD cchName, LPDWORD reserved,
                       const void* className, LPDWORD cchClass, SubkeyEntry* out) {
  KeyPtr key = LookupKey(hKey);
  if (!key) return ERROR_INVALID_HANDLE;
  if (!name || !cchName || reserved || (className && !cchClass)) return ERROR_INVALID_PARAMETER;
  if (!Allowed(*key, KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
  return EnumSubkey(*key, index, out);
}

}  // namespace platform::registry

LSTATUS WINAPI RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                             LPWSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
  return Guarded([&]() -> LONG {
    SubkeyEntry entry;
    LONG err = EnumSubkeyForCall(hKey, dwIndex, lpName, lpcchName, lpReserved, lpClass, lpcchClass, &entry);
    if (err != ERROR_SUCCESS) return err;
    if (entry.name.size() >= *lpcchName) return ERROR_MORE_DATA;
    if (lpClass && *lpcchClass < 1) return ERROR_MORE_DATA;
    std::char_traits<char16_t>::copy(lpName, entry.name.c_str(), entry.name.size() + 1);
    *lpcchName = DWORD(entry.name.size());
    if (lpClass) lpClass[0] = 0;
    if (lpcchClass) *lpcchClass = 0;
    FillFileTime(entry.last_write, lpftLastWriteTime);
    return ERROR_SUCCESS;
  });
}

LSTATUS WINAPI RegEnumKeyW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, DWORD cchName) {
  DWORD cch = cchName;
  return RegEnumKeyExW(hKey, dwIndex, lpName, &cch, nullptr, nullptr, nullptr, nullptr);
}

LSTATUS WINAPI RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                                LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                                LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                                LPDWORD lpcbSecurityDescriptor, PFILETIME lpftLastWriteTime) {
  return Guarded([&]() -> LONG {
    KeyPtr key = LookupKey(hKey);
    if (!key) return ERROR_INVALID_HANDLE;
    if (lpReserved || (lpClass && !lpcchClass)) return ERROR_INVALID_PARAMETER;
    if (!Allowed(*key, KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    KeyInfo info;
    if (LONG err = QueryInfo(*key, &info); err != ERROR_SUCCESS) return err;
    if (lpClass) {
      if (*lpcchClass < 1) return ERROR_MORE_DATA;
      lpClass[0] = 0;
    }
    if (lpcchClass) *lpcchClass = 0;  // keys carry no class
    size_t max_subkey = 0, max_name = 0;
    for (const auto& n : info.subkeys) max_subkey = std::max(max_subkey, n.size());
    for (const auto& n : info.values) max_name = std::max(max_name, n.size());
    if (lpcSubKeys) *lpcSubKeys = DWORD(info.subkeys.size());
    if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = DWORD(max_subkey);
    if (lpcbMaxClassLen) *lpcbMaxClassLen = 0;
    if (lpcValues) *lpcValues = DWORD(info.values.size());
    if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = DWORD(max_name);
    if (lpcbMaxValueLen) *lpcbMaxValueLen = info.max_value_size;
    if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
    FillFileTime(info.last_write, lpftLastWriteTime);
    return ERROR_SUCCESS;
  });
}
