// Helpers for the registry tests: the owning key handle and byte views of values.
#pragma once

#include <string>
#include <vector>

#include <platform.h>

#include "base/reg_key.h"

namespace registry_test {

// Closes the key when it goes.
using Key = platform::RegKey;

// The bytes of a UTF-16 string, with its terminator when asked.
std::vector<BYTE> WideBytes(const std::u16string& s, bool terminator = true);
std::vector<BYTE> DwordBytes(DWORD v);

// Creates hkey\path (full access) and returns the handle.
HKEY CreateKey(HKEY root, const char16_t* path);
// Software\<folder>\<the running test's name>: a key of each test's own under HKEY_CURRENT_USER,
// so that the cases also pass when run in one process.
std::u16string OwnKeyPath(const char16_t* folder);
// Sets a REG_SZ value with its terminator.
LONG SetString(HKEY key, const char16_t* name, const std::u16string& value);
// Reads a value's data whole; ERROR_* on failure.
LONG ReadValue(HKEY key, const char16_t* name, DWORD* type, std::vector<BYTE>* data);
// The key's subkey names in enumeration order.
std::vector<std::u16string> SubkeyNames(HKEY key);
std::vector<std::u16string> ValueNames(HKEY key);

}  // namespace registry_test
