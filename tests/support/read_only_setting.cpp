#include "support/read_only_setting.h"

#include <sys/stat.h>

#include <stdexcept>

namespace testing_support {

namespace {

constexpr char kKey[] = "Software\\Tarvik Software\\KORVEX\\SVN";
constexpr char kValue[] = "CHECKOUTREADONLY";

}  // namespace

void SetReadOnlySetting(DWORD type, const std::vector<BYTE>& data) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    throw std::runtime_error("cannot create the read-only setting's key");
  const LSTATUS status = RegSetValueExA(key, kValue, 0, type, data.data(), static_cast<DWORD>(data.size()));
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) throw std::runtime_error("cannot write the read-only setting");
}

void SetReadOnlySetting(const std::string& text) {
  std::vector<BYTE> data(text.begin(), text.end());
  data.push_back(0);
  SetReadOnlySetting(REG_SZ, data);
}

void DeleteReadOnlySetting() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
  RegDeleteValueA(key, kValue);
  RegCloseKey(key);
}

void DeleteReadOnlySettingKey() { RegDeleteTreeA(HKEY_CURRENT_USER, kKey); }

bool Writable(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) throw std::runtime_error("cannot stat " + path);
  return (st.st_mode & 0222) != 0;
}

}  // namespace testing_support
