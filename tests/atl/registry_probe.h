// Reading the registry back in tests.
#pragma once

#include <platform.h>

#include <optional>
#include <string>

namespace atl_test {

// Helpers that let a test look into the registry, or plant a key there, with one call. A helper
// opens the path below the given root and closes the handle again before it returns, so callers
// hold nothing. Absence is an ordinary result (false, nullopt or 0), and StringValue builds on
// RawValue by adding the type check and the decoding.
inline bool KeyExists(HKEY root, const char16_t* path) {
  HKEY h = nullptr;
  if (RegOpenKeyExW(root, path, 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
  RegCloseKey(h);
  return true;
}

// The raw bytes and type of a value; nullopt when the key or value is absent.
inline std::optional<std::string> RawValue(HKEY root, const char16_t* path, const char16_t* name, DWORD* type) {
  HKEY h = nullptr;
  if (RegOpenKeyExW(root, path, 0, KEY_READ, &h) != ERROR_SUCCESS) return std::nullopt;
  DWORD size = 0;
  // The call without a buffer yields the type and the size in bytes; the second call fetches the
  // data, and is skipped for an empty value.
  LONG r = RegQueryValueExW(h, name, nullptr, type, nullptr, &size);
  std::string data(size, '\0');
  if (r == ERROR_SUCCESS && size)
    r = RegQueryValueExW(h, name, nullptr, type, reinterpret_cast<BYTE*>(&data[0]), &size);
  RegCloseKey(h);
  if (r != ERROR_SUCCESS) return std::nullopt;
  data.resize(size);
  return data;
}

// A REG_SZ value without its terminator.
inline std::optional<std::u16string> StringValue(HKEY root, const char16_t* path, const char16_t* name = nullptr) {
  DWORD type = 0;
  auto raw = RawValue(root, path, name, &type);
  if (!raw || type != REG_SZ) return std::nullopt;
  // The size is in bytes, two per UTF-16 character.
  std::u16string s(reinterpret_cast<const char16_t*>(raw->data()), raw->size() / 2);
  while (!s.empty() && s.back() == 0) s.pop_back();
  return s;
}

inline DWORD SubkeyCount(HKEY root, const char16_t* path) {
  HKEY h = nullptr;
  // A missing key and a key without subkeys both give 0.
  if (RegOpenKeyExW(root, path, 0, KEY_READ, &h) != ERROR_SUCCESS) return 0;
  DWORD n = 0;
  RegQueryInfoKeyW(h, nullptr, nullptr, nullptr, &n, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  RegCloseKey(h);
  return n;
}

inline void CreateKey(HKEY root, const char16_t* path) {
  HKEY h = nullptr;
  if (RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr) == ERROR_SUCCESS)
    RegCloseKey(h);
}

}  // namespace atl_test
