// LCIDs and locale names, the special LCIDs, and the per-thread locale.
#include <gtest/gtest.h>

#include <platform.h>

#include <functional>
#include <thread>

#include "nls_fixtures.h"

namespace {

constexpr DWORD kSentinel = 0xdeadbeef;

std::u16string NameOf(LCID lcid, DWORD flags = 0) {
  WCHAR buf[LOCALE_NAME_MAX_LENGTH];
  const int n = LCIDToLocaleName(lcid, buf, LOCALE_NAME_MAX_LENGTH, flags);
  if (n <= 0) return u"<failed>";
  EXPECT_EQ(static_cast<size_t>(n), std::char_traits<char16_t>::length(buf) + 1);
  return buf;
}

TEST(LocaleNames, CommonLocalesMapBothWays) {
  const struct {
    LCID lcid;
    const char16_t* name;
  } cases[] = {
      {0x0409, u"en-US"}, {0x0809, u"en-GB"}, {0x0407, u"de-DE"}, {0x040c, u"fr-FR"}, {0x0c0a, u"es-ES"},
      {0x0410, u"it-IT"}, {0x0413, u"nl-NL"}, {0x041d, u"sv-SE"}, {0x0406, u"da-DK"}, {0x0414, u"nb-NO"},
      {0x040b, u"fi-FI"}, {0x0415, u"pl-PL"}, {0x0405, u"cs-CZ"}, {0x040e, u"hu-HU"}, {0x0419, u"ru-RU"},
      {0x041f, u"tr-TR"}, {0x0408, u"el-GR"}, {0x0411, u"ja-JP"}, {0x0804, u"zh-CN"}, {0x0404, u"zh-TW"},
      {0x0412, u"ko-KR"}, {0x0416, u"pt-BR"}, {0x0816, u"pt-PT"}, {0x0427, u"lt-LT"}, {0x0425, u"et-EE"},
      {0x241a, u"sr-Latn-RS"},  // beyond the built-in table
  };
  for (const auto& c : cases) {
    EXPECT_EQ(std::u16string(c.name), NameOf(c.lcid)) << std::hex << c.lcid;
    EXPECT_EQ(c.lcid, LocaleNameToLCID(c.name, 0)) << std::hex << c.lcid;
  }
  EXPECT_EQ(0x0407u, LocaleNameToLCID(u"DE-de", 0));
}

TEST(LocaleNames, SpecialLcidsAndNames) {
  nls_test::ScopedEnvironment env({{"LC_ALL", "de_DE.UTF-8"}});
  nls_test::ScopedRegistryString system(HKEY_LOCAL_MACHINE, nls_test::kLanguageKey, u"Default", u"040c");
  EXPECT_EQ(u"de-DE", NameOf(LOCALE_USER_DEFAULT));
  EXPECT_EQ(u"de-DE", NameOf(LOCALE_NEUTRAL));
  EXPECT_EQ(u"fr-FR", NameOf(LOCALE_SYSTEM_DEFAULT));
  EXPECT_EQ(u"", NameOf(LOCALE_INVARIANT));
  EXPECT_EQ(0x0407u, LocaleNameToLCID(LOCALE_NAME_USER_DEFAULT, 0));
  EXPECT_EQ(0x040cu, LocaleNameToLCID(LOCALE_NAME_SYSTEM_DEFAULT, 0));
  EXPECT_EQ(static_cast<LCID>(LOCALE_INVARIANT), LocaleNameToLCID(LOCALE_NAME_INVARIANT, 0));
  // A language alone: its neutral LCID when asked for, else its main country.
  EXPECT_EQ(u"de", NameOf(0x0007, LOCALE_ALLOW_NEUTRAL_NAMES));
  EXPECT_EQ(u"de-DE", NameOf(0x0007));
  EXPECT_EQ(0x0007u, LocaleNameToLCID(u"de", LOCALE_ALLOW_NEUTRAL_NAMES));
  EXPECT_EQ(0x0407u, LocaleNameToLCID(u"de", 0));
}

TEST(LocaleNames, Errors) {
  WCHAR buf[LOCALE_NAME_MAX_LENGTH] = u"keep";
  const struct {
    const char* what;
    std::function<int()> call;
    DWORD error;
  } cases[] = {
      {"unknown LCID", [&] { return LCIDToLocaleName(0x1234, buf, LOCALE_NAME_MAX_LENGTH, 0); },
       ERROR_INVALID_PARAMETER},
      {"sort id out of range", [&] { return LCIDToLocaleName(0x00f00409, buf, LOCALE_NAME_MAX_LENGTH, 0); },
       ERROR_INVALID_PARAMETER},
      {"too small", [&] { return LCIDToLocaleName(0x0409, buf, 5, 0); }, ERROR_INSUFFICIENT_BUFFER},
      {"NULL buffer", [&] { return LCIDToLocaleName(0x0409, nullptr, 10, 0); }, ERROR_INVALID_PARAMETER},
      {"negative size", [&] { return LCIDToLocaleName(0x0409, buf, -1, 0); }, ERROR_INVALID_PARAMETER},
      {"bad flag", [&] { return LCIDToLocaleName(0x0409, buf, LOCALE_NAME_MAX_LENGTH, 1); }, ERROR_INVALID_FLAGS},
      {"unknown name", [&] { return static_cast<int>(LocaleNameToLCID(u"xx-YY", 0)); }, ERROR_INVALID_PARAMETER},
      {"name with junk", [&] { return static_cast<int>(LocaleNameToLCID(u"en-US!", 0)); }, ERROR_INVALID_PARAMETER},
      {"name bad flag", [&] { return static_cast<int>(LocaleNameToLCID(u"en-US", 1)); }, ERROR_INVALID_FLAGS},
  };
  for (const auto& c : cases) {
    SetLastError(kSentinel);
    EXPECT_EQ(0, c.call()) << c.what;
    EXPECT_EQ(c.error, GetLastError()) << c.what;
  }
  EXPECT_EQ(std::u16string(u"keep"), buf);
  EXPECT_EQ(6, LCIDToLocaleName(0x0409, nullptr, 0, 0));  // the size needed
}

TEST(ThreadLocale, PerThreadAndDefaultsToTheUserLocale) {
  nls_test::ScopedEnvironment env({{"LC_ALL", "C.UTF-8"}});
  EXPECT_EQ(GetUserDefaultLCID(), GetThreadLocale());
  std::thread([] {
    EXPECT_TRUE(SetThreadLocale(0x0411));
    EXPECT_EQ(0x0411u, GetThreadLocale());
    // CP_THREAD_ACP follows the thread's locale: Shift-JIS here.
    char out[4] = {};
    EXPECT_EQ(2, WideCharToMultiByte(CP_THREAD_ACP, 0, u"\u65e5", 1, out, 4, nullptr, nullptr));
    EXPECT_EQ(std::string("\x93\xFA"), std::string(out, 2));
    SetLastError(kSentinel);
    EXPECT_FALSE(SetThreadLocale(0x1234));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
    EXPECT_EQ(0x0411u, GetThreadLocale());
  }).join();
  EXPECT_EQ(GetUserDefaultLCID(), GetThreadLocale());
  // Without a locale of its own the thread uses the process's ANSI page.
  char out[8] = {};
  EXPECT_EQ(2, WideCharToMultiByte(CP_THREAD_ACP, 0, u"\u00e9", 1, out, 8, nullptr, nullptr));
}

TEST(ThreadLocale, SystemLocaleScopeSwitchesAndGivesTheThreadLocaleBack) {
  std::thread([] {
    LCID mine = GetSystemDefaultLCID() == 0x0411 ? 0x0407 : 0x0411;
    ASSERT_TRUE(SetThreadLocale(mine));
    {
      platform::SystemLocaleScope scope;
      EXPECT_EQ(GetSystemDefaultLCID(), GetThreadLocale());
    }
    EXPECT_EQ(mine, GetThreadLocale());
  }).join();
}

TEST(ThreadLocale, IsValidLocale) {
  EXPECT_TRUE(IsValidLocale(0x0409, LCID_SUPPORTED));
  EXPECT_TRUE(IsValidLocale(LOCALE_USER_DEFAULT, LCID_INSTALLED));
  EXPECT_FALSE(IsValidLocale(0x1234, LCID_SUPPORTED));
  EXPECT_FALSE(IsValidLocale(0x0409, 0));
}

}  // namespace
