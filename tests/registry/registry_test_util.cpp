// Helpers for the registry tests.
#include "registry_test_util.h"

#include <gtest/gtest.h>

#include <cstring>

namespace registry_test {

std::vector<BYTE> WideBytes(const std::u16string& s, bool terminator) {
  size_t n = (s.size() + (terminator ? 1 : 0)) * 2;
  const BYTE* p = reinterpret_cast<const BYTE*>(s.c_str());
  return std::vector<BYTE>(p, p + n);
}

std::vector<BYTE> DwordBytes(DWORD v) {
  std::vector<BYTE> out(4);
  std::memcpy(out.data(), &v, 4);
  return out;
}

HKEY CreateKey(HKEY root, const char16_t* path) {
  HKEY h = nullptr;
  if (RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr) != ERROR_SUCCESS) return nullptr;
  return h;
}

std::u16string OwnKeyPath(const char16_t* folder) {
  std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
  return u"Software\\" + std::u16string(folder) + u"\\" + std::u16string(name.begin(), name.end());
}

LONG SetString(HKEY key, const char16_t* name, const std::u16string& value) {
  std::vector<BYTE> b = WideBytes(value);
  return RegSetValueExW(key, name, 0, REG_SZ, b.data(), DWORD(b.size()));
}

LONG ReadValue(HKEY key, const char16_t* name, DWORD* type, std::vector<BYTE>* data) {
  DWORD size = 0;
  LONG err = RegQueryValueExW(key, name, nullptr, type, nullptr, &size);
  if (err != ERROR_SUCCESS) return err;
  data->assign(size, 0);
  return RegQueryValueExW(key, name, nullptr, type, data->data(), &size);
}

std::vector<std::u16string> SubkeyNames(HKEY key) {
  std::vector<std::u16string> out;
  for (DWORD i = 0;; ++i) {
    char16_t name[256];
    DWORD cch = 256;
    if (RegEnumKeyExW(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    out.emplace_back(name, cch);
  }
  return out;
}

std::vector<std::u16string> ValueNames(HKEY key) {
  std::vector<std::u16string> out;
  for (DWORD i = 0;; ++i) {
    char16_t name[256];
    DWORD cch = 256;
    if (RegEnumValueW(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    out.emplace_back(name, cch);
  }
  return out;
}

}  // namespace registry_test
