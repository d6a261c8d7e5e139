// Small helpers shared by the Reg* functions.
#pragma once

#include <cstring>
#include <new>
#include <vector>

#include "registry/key_ops.h"

namespace platform::registry {

// Runs a Reg* body; nothing thrown leaves the function.
template <class F>
LONG Guarded(F&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  } catch (const DbError& e) {
    return ErrorFromSqlite(e.rc);
  } catch (...) {
    return ERROR_BADDB;
  }
}

inline bool Allowed(const OpenKey& key, REGSAM need) { return (key.access & need) == need; }

inline void FillFileTime(int64_t t, PFILETIME ft) {
  if (!ft) return;
  ft->dwLowDateTime = DWORD(uint64_t(t) & 0xffffffffu);
  ft->dwHighDateTime = DWORD(uint64_t(t) >> 32);
}

// The size-in/size-out rule of value data: a NULL buffer asks for the size; a buffer too small gets
// ERROR_MORE_DATA and the size it needs, and is left alone.
inline LONG CopyData(DWORD type, const void* data, size_t size, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  if (lpType) *lpType = type;
  if (lpData) {
    if (*lpcbData < size) {
      *lpcbData = DWORD(size);
      return ERROR_MORE_DATA;
    }
    if (size) std::memcpy(lpData, data, size);
  }
  if (lpcbData) *lpcbData = DWORD(size);
  return ERROR_SUCCESS;
}

// Opens lpSubKey below hKey for one call (no subkey: hKey itself, which needs `need`).
LONG OpenForCall(HKEY hKey, LPCWSTR lpSubKey, bool create, REGSAM need, OpenKey* out);
// The default value of hKey\lpSubKey; a key without one reads as an empty REG_SZ.
LONG QueryDefaultValue(HKEY hKey, LPCWSTR lpSubKey, ValueData* out);
// The checks of RegEnumValue and RegEnumKeyEx (W and A alike), then the entry at index.
LONG EnumValueForCall(HKEY hKey, DWORD index, const void* name, LPDWORD cchName, LPDWORD reserved, LPBYTE data,
                      LPDWORD cbData, ValueData* out);
LONG EnumSubkeyForCall(HKEY hKey, DWORD index, const void* name, LPDWORD cchName, LPDWORD reserved,
                       const void* className, LPDWORD cchClass, SubkeyEntry* out);

inline bool IsStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

}  // namespace platform::registry
