// Small helpers of the nls tests: a registry value and environment variables that are put back,
// and owned BSTRs.
#pragma once

#include <platform.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nls_test {

// Sets a REG_SZ value for the life of the object; the nls caches are reset on both ends.
class ScopedRegistryString {
 public:
  ScopedRegistryString(HKEY root, std::u16string key, std::u16string name, const std::u16string& value);
  ~ScopedRegistryString();
  ScopedRegistryString(const ScopedRegistryString&) = delete;
  ScopedRegistryString& operator=(const ScopedRegistryString&) = delete;

 private:
  HKEY root_;
  std::u16string key_, name_;
};

// Sets (or with nullopt unsets) environment variables; puts the old values back and resets the
// nls caches on both ends.
class ScopedEnvironment {
 public:
  ScopedEnvironment(std::initializer_list<std::pair<const char*, std::optional<std::string>>> vars);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

struct BstrFree {
  void operator()(BSTR s) const { SysFreeString(s); }
};
using UniqueBstr = std::unique_ptr<OLECHAR, BstrFree>;

// A BSTR of exactly these characters, embedded NULs included.
inline UniqueBstr MakeBstr(const std::u16string& s) {
  return UniqueBstr(SysAllocStringLen(s.data(), static_cast<UINT>(s.size())));
}

constexpr char16_t kCodePageKey[] = u"SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage";
constexpr char16_t kLanguageKey[] = u"SYSTEM\\CurrentControlSet\\Control\\Nls\\Language";
constexpr char16_t kInternationalKey[] = u"Control Panel\\International";

}  // namespace nls_test
