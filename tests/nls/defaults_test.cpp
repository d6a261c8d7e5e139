// The ANSI and OEM code pages and the default locales: from the registry when it holds them, else
// from the environment.
#include <gtest/gtest.h>

#include <platform.h>

#include <atomic>
#include <thread>
#include <vector>

#include "nls/nls_cache.h"
#include "nls_fixtures.h"

namespace {

using nls_test::ScopedEnvironment;
using nls_test::ScopedRegistryString;

TEST(AnsiCodePage, RegistryValueWinsAndIsCachedUntilReset) {
  ScopedEnvironment env({{"LC_ALL", "C.UTF-8"}});
  EXPECT_EQ(65001u, GetACP());
  {
    ScopedRegistryString acp(HKEY_LOCAL_MACHINE, nls_test::kCodePageKey, u"ACP", u"1250");
    EXPECT_EQ(1250u, GetACP());
    // CP_ACP converts with it.
    char out[4] = {};
    EXPECT_EQ(1, WideCharToMultiByte(CP_ACP, 0, u"\u0142", 1, out, 4, nullptr, nullptr));
    EXPECT_EQ('\xB3', out[0]);

    // Read once: a change is seen only after the caches are reset.
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, nls_test::kCodePageKey, 0, KEY_ALL_ACCESS, &key));
    const char16_t other[] = u"1251";
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, u"ACP", 0, REG_SZ, reinterpret_cast<const BYTE*>(other), sizeof(other)));
    RegCloseKey(key);
    EXPECT_EQ(1250u, GetACP());
    platform::nls::ResetCaches();
    EXPECT_EQ(1251u, GetACP());
  }
  EXPECT_EQ(65001u, GetACP());
}

TEST(AnsiCodePage, UnusableRegistryValuesFallBackToTheEnvironment) {
  ScopedEnvironment env({{"LC_ALL", "C.UTF-8"}});
  for (const char16_t* value : {u"", u"abc", u"12345", u"0", u"3"}) {
    ScopedRegistryString acp(HKEY_LOCAL_MACHINE, nls_test::kCodePageKey, u"ACP", value);
    EXPECT_EQ(65001u, GetACP()) << testing::PrintToString(std::u16string(value));
  }
}

TEST(AnsiCodePage, FollowsTheEnvironmentsCharacterSet) {
  const struct {
    std::optional<std::string> lcAll, lcCtype, lang;
    UINT expected;
  } cases[] = {
      {"C.UTF-8", std::nullopt, std::nullopt, 65001},
      {"C", std::nullopt, std::nullopt, 20127},
      {"POSIX", std::nullopt, std::nullopt, 20127},
      {std::nullopt, std::nullopt, "C.UTF-8", 65001},
      {std::nullopt, "C.UTF-8", "C", 65001},
      // Locales that are not installed still name their character set.
      {"xx_YY.ISO-8859-1", std::nullopt, std::nullopt, 28591},
      {"xx_YY.KOI8-R", std::nullopt, std::nullopt, 20866},
      {"xx_YY.ISO-8859-15@euro", std::nullopt, std::nullopt, 28605},
      {"xx_YY", std::nullopt, std::nullopt, 20127},
  };
  for (const auto& c : cases) {
    ScopedEnvironment env({{"LC_ALL", c.lcAll}, {"LC_CTYPE", c.lcCtype}, {"LANG", c.lang}});
    EXPECT_EQ(c.expected, GetACP()) << c.lcAll.value_or("-") << " " << c.lcCtype.value_or("-") << " "
                                    << c.lang.value_or("-");
  }
}

TEST(OemCodePage, RegistryValueElse437) {
  EXPECT_EQ(437u, GetOEMCP());
  ScopedRegistryString oem(HKEY_LOCAL_MACHINE, nls_test::kCodePageKey, u"OEMCP", u"850");
  EXPECT_EQ(850u, GetOEMCP());
  char out[4] = {};
  EXPECT_EQ(1, WideCharToMultiByte(CP_OEMCP, 0, u"\u00f8", 1, out, 4, nullptr, nullptr));
  EXPECT_EQ('\x9B', out[0]);
}

TEST(UserLocale, FromTheEnvironment) {
  const struct {
    std::optional<std::string> lcAll, lcCollate, lang;
    LCID expected;
  } cases[] = {
      {"de_DE.UTF-8", std::nullopt, std::nullopt, 0x0407},
      {"sv_SE", std::nullopt, std::nullopt, 0x041d},
      {"C", std::nullopt, std::nullopt, 0x0409},
      {"POSIX", std::nullopt, std::nullopt, 0x0409},
      {"C.UTF-8", std::nullopt, std::nullopt, 0x0409},
      {"xx_YY.UTF-8", std::nullopt, std::nullopt, 0x0409},
      {std::nullopt, "fr_FR.ISO-8859-1", "de_DE", 0x040c},
      {std::nullopt, std::nullopt, "ja_JP.eucJP", 0x0411},
      {std::nullopt, std::nullopt, "pt_BR@x", 0x0416},
      {std::nullopt, std::nullopt, std::nullopt, 0x0409},
  };
  for (const auto& c : cases) {
    ScopedEnvironment env({{"LC_ALL", c.lcAll}, {"LC_COLLATE", c.lcCollate}, {"LANG", c.lang}});
    SCOPED_TRACE(c.lcAll.value_or("-") + " " + c.lcCollate.value_or("-") + " " + c.lang.value_or("-"));
    EXPECT_EQ(c.expected, GetUserDefaultLCID());
    EXPECT_EQ(LANGIDFROMLCID(c.expected), GetUserDefaultLangID());
    EXPECT_EQ(c.expected, GetSystemDefaultLCID());  // no registry value: the same rule
  }
}

TEST(UserLocale, RegistryLocaleNameWins) {
  ScopedEnvironment env({{"LC_ALL", "de_DE.UTF-8"}});
  {
    ScopedRegistryString name(HKEY_CURRENT_USER, nls_test::kInternationalKey, u"LocaleName", u"sv-SE");
    EXPECT_EQ(0x041du, GetUserDefaultLCID());
    EXPECT_EQ(0x0407u, GetSystemDefaultLCID());
    WCHAR buf[LOCALE_NAME_MAX_LENGTH];
    EXPECT_EQ(6, GetUserDefaultLocaleName(buf, LOCALE_NAME_MAX_LENGTH));
    EXPECT_EQ(std::u16string(u"sv-SE"), buf);
  }
  {
    ScopedRegistryString name(HKEY_CURRENT_USER, nls_test::kInternationalKey, u"LocaleName", u"no-such-locale");
    EXPECT_EQ(0x0407u, GetUserDefaultLCID());
  }
}

TEST(SystemLocale, RegistryLanguageDefaultIsHex) {
  ScopedEnvironment env({{"LC_ALL", "C"}});
  {
    ScopedRegistryString language(HKEY_LOCAL_MACHINE, nls_test::kLanguageKey, u"Default", u"0411");
    EXPECT_EQ(0x0411u, GetSystemDefaultLCID());
    EXPECT_EQ(0x0411, GetSystemDefaultLangID());
    EXPECT_EQ(0x0409u, GetUserDefaultLCID());
  }
  {
    ScopedRegistryString language(HKEY_LOCAL_MACHINE, nls_test::kLanguageKey, u"Default", u"zzzz");
    EXPECT_EQ(0x0409u, GetSystemDefaultLCID());
  }
}

TEST(Defaults, ReadersOnOtherThreadsSeeOneValueOrTheOtherAcrossResets) {
  ScopedEnvironment env({{"LC_ALL", "de_DE.UTF-8"}});
  ScopedRegistryString name(HKEY_CURRENT_USER, nls_test::kInternationalKey, u"LocaleName", u"sv-SE");
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      while (!stop) {
        const LCID lcid = GetUserDefaultLCID();
        if (lcid != 0x041d && lcid != 0x0407) ++bad;
        if (CompareStringW(LOCALE_USER_DEFAULT, 0, u"a", -1, u"b", -1) != CSTR_LESS_THAN) ++bad;
      }
    });
  }
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, nls_test::kInternationalKey, 0, KEY_ALL_ACCESS, &key));
  for (int round = 0; round < 50; ++round) {
    if (round % 2) {
      RegDeleteValueW(key, u"LocaleName");
    } else {
      const char16_t value[] = u"sv-SE";
      RegSetValueExW(key, u"LocaleName", 0, REG_SZ, reinterpret_cast<const BYTE*>(value), sizeof(value));
    }
    platform::nls::ResetCaches();
    EXPECT_EQ(round % 2 ? 0x0407u : 0x041du, GetUserDefaultLCID());
  }
  RegCloseKey(key);
  stop = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(0, bad.load());
}

}  // namespace
