// The registry's operations on open keys, shared by the wide and the ANSI functions. Names are UTF-16;
// every function returns a Win32 error.
#pragma once

#include <string>
#include <vector>

#include "registry/key_handle.h"

namespace platform::registry {

struct ValueData {
  std::u16string name;
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

struct SubkeyEntry {
  std::u16string name;
  int64_t last_write = 0;
};

struct KeyInfo {
  std::vector<std::u16string> subkeys;  // in enumeration order
  std::vector<std::u16string> values;   // in enumeration order
  std::vector<DWORD> value_types;
  DWORD max_value_size = 0;  // bytes
  int64_t last_write = 0;
};

// Opens (or with create, creates) the key at parts below parent. No parts: a new view of parent.
LONG OpenSubKey(const OpenKey& parent, const std::vector<std::u16string>& parts, bool create, REGSAM access,
                OpenKey* out, DWORD* disposition);

LONG QueryValue(const OpenKey& key, const std::u16string& name, ValueData* out);
LONG SetValue(const OpenKey& key, const std::u16string& name, DWORD type, const BYTE* data, size_t size);
LONG DeleteValue(const OpenKey& key, const std::u16string& name);

// Deletes the key at parts (no parts: key itself), which must have no subkeys.
LONG DeleteKey(const OpenKey& key, const std::vector<std::u16string>& parts);
// Deletes the key at parts with everything below it; with whole_key false, only key's contents.
LONG DeleteTree(const OpenKey& key, const std::vector<std::u16string>& parts, bool whole_key);

LONG EnumSubkey(const OpenKey& key, DWORD index, SubkeyEntry* out);
LONG EnumValue(const OpenKey& key, DWORD index, ValueData* out);
LONG QueryInfo(const OpenKey& key, KeyInfo* out);

}  // namespace platform::registry
