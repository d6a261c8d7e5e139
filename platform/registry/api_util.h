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

inline bool IsStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

inline bool Allowed(const OpenKey& key, REGSAM need) { return (key.access & need) == need; }

inline void FillFileTime(int64_t t, PFILETIME ft) {
  if (!ft) return;
  ft->dwLowDateTime = DWORD(uint64_t(t) & 0xffffffffu);
  ft->dwHighDateTime = DWORD(uint64_t(t) >> 32);
}

// The size-in/size-out rule of value data: a NULL buffer asks for the size; a buffer too small gets
// ERROR_MORE_DATA and the size it needs, and is left alone. The type is reported either way. The
// size is read before anything is written, as callers may pass one DWORD for both. With ansi_nul,
// string data without a terminator gets one after it where the buffer has room (not counted).
inline LONG CopyData(DWORD type, const void* data, size_t size, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData,
                     bool ansi_nul = false) {
  const DWORD capacity = lpcbData ? *lpcbData : 0;
  if (lpType) *lpType = type;
  if (lpcbData) *lpcbData = DWORD(size);
  if (!lpData) return ERROR_SUCCESS;
  if (capacity < size) return ERROR_MORE_DATA;
  if (size) std::memcpy(lpData, data, size);
  if (ansi_nul && capacity > size && size && IsStringType(type) && static_cast<const BYTE*>(data)[size - 1] != 0)
    lpData[size] = 0;
  return ERROR_SUCCESS;
}

// Opens lpSubKey below hKey for one call (no subkey: hKey itself, which needs `need`).
LONG OpenForCall(HKEY hKey, LPCWSTR lpSubKey, bool create, REGSAM need, OpenKey* out);
// The default value of hKey\lpSubKey; a key without one reads as an empty REG_SZ.
LONG QueryDefaultValue(HKEY hKey, LPCWSTR lpSubKey, ValueData* out);
// The checks of RegEnumValue and RegEnumKeyEx (W and A alike), then the entry at index.
LONG EnumValueForCall(HKEY hKey, DWORD index, const void* name, LPDWORD cchName, LPDWORD reserved, LPBYTE data,
                      LPDWORD cbData, ValueData* out);
// RegGetValue's checks of the flags, then the value read and shaped for handing out; *verdict is
// what the accepted types make of it (ERROR_SUCCESS, or the error to report after the data).
LONG GetValueForCall(HKEY hKey, LPCWSTR lpSubKey, LPCWSTR lpValue, DWORD flags, ValueData* out, LONG* verdict);
LONG EnumSubkeyForCall(HKEY hKey, DWORD index, const void* name, LPDWORD cchName, LPDWORD reserved,
                       const void* className, LPDWORD cchClass, SubkeyEntry* out);

}  // namespace platform::registry
