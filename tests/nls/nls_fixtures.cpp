#include "nls_fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "nls/nls_cache.h"

namespace nls_test {

ScopedRegistryString::ScopedRegistryString(HKEY root, std::u16string key, std::u16string name,
                                           const std::u16string& value)
    : root_(root), key_(std::move(key)), name_(std::move(name)) {
  HKEY k = nullptr;
  EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExW(root_, key_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr));
  EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(k, name_.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                          static_cast<DWORD>((value.size() + 1) * sizeof(char16_t))));
  RegCloseKey(k);
  platform::nls::ResetCaches();
}

ScopedRegistryString::~ScopedRegistryString() {
  HKEY k = nullptr;
  if (RegOpenKeyExW(root_, key_.c_str(), 0, KEY_ALL_ACCESS, &k) == ERROR_SUCCESS) {
    RegDeleteValueW(k, name_.c_str());
    RegCloseKey(k);
  }
  platform::nls::ResetCaches();
}

ScopedEnvironment::ScopedEnvironment(
    std::initializer_list<std::pair<const char*, std::optional<std::string>>> vars) {
  for (const auto& [name, value] : vars) {
    const char* old = std::getenv(name);
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value) setenv(name, value->c_str(), 1);
    else unsetenv(name);
  }
  platform::nls::ResetCaches();
}

ScopedEnvironment::~ScopedEnvironment() {
  for (const auto& [name, value] : saved_) {
    if (value) setenv(name.c_str(), value->c_str(), 1);
    else unsetenv(name.c_str());
  }
  platform::nls::ResetCaches();
}

}  // namespace nls_test
