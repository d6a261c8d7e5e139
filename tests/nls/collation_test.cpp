// CompareStringW and its kin over the ICU collators.
#include <gtest/gtest.h>

#include <platform.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "nls_fixtures.h"

namespace {

constexpr DWORD kSentinel = 0xdeadbeef;
constexpr LCID kEnUs = 0x0409;

struct Order {
  LCID lcid;
  DWORD flags;
  std::u16string a, b;
  int expected;
};

void ExpectOrders(const std::vector<Order>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.lcid << " flags " << c.flags << " "
                                    << testing::PrintToString(c.a) << " vs " << testing::PrintToString(c.b));
    EXPECT_EQ(c.expected, CompareStringW(c.lcid, c.flags, c.a.data(), static_cast<int>(c.a.size()), c.b.data(),
                                         static_cast<int>(c.b.size())));
    // Swapped, the answer mirrors.
    EXPECT_EQ(4 - c.expected, CompareStringW(c.lcid, c.flags, c.b.data(), static_cast<int>(c.b.size()), c.a.data(),
                                             static_cast<int>(c.a.size())));
  }
}

TEST(CompareString, LinguisticOrderAndFlags) {
  ExpectOrders({
      {kEnUs, 0, u"a", u"A", CSTR_LESS_THAN},
      {kEnUs, 0, u"A", u"b", CSTR_LESS_THAN},
      {kEnUs, 0, u"abc", u"abc", CSTR_EQUAL},
      {kEnUs, 0, u"", u"a", CSTR_LESS_THAN},
      {kEnUs, 0, u"\u00f6", u"z", CSTR_LESS_THAN},
      {kEnUs, 0, u"resume", u"r\u00e9sum\u00e9", CSTR_LESS_THAN},
      {kEnUs, 0, u"\u00e9", u"e\u0301", CSTR_EQUAL},  // canonically equivalent
      {kEnUs, 0, u"trunk/src/b", u"trunk/srcb", CSTR_LESS_THAN},
      {kEnUs, 0, u"file10", u"file9", CSTR_LESS_THAN},
      {kEnUs, NORM_IGNORECASE, u"ABC", u"abc", CSTR_EQUAL},
      {kEnUs, NORM_IGNORECASE, u"abc", u"ABD", CSTR_LESS_THAN},
      {kEnUs, LINGUISTIC_IGNORECASE, u"Stra\u00dfe", u"STRA\u00dfE", CSTR_EQUAL},
      {kEnUs, NORM_IGNORECASE, u"\u00e9", u"E", CSTR_GREATER_THAN},  // accents still count
      {kEnUs, NORM_IGNORENONSPACE, u"r\u00e9sum\u00e9", u"resume", CSTR_EQUAL},
      {kEnUs, NORM_IGNORENONSPACE, u"Resume", u"resume", CSTR_GREATER_THAN},  // case still counts
      {kEnUs, NORM_IGNORENONSPACE | NORM_IGNORECASE, u"R\u00e9sum\u00e9", u"resume", CSTR_EQUAL},
      {kEnUs, NORM_IGNORESYMBOLS, u"a-b c", u"abc", CSTR_EQUAL},
      {kEnUs, NORM_IGNORESYMBOLS, u"$a", u"a", CSTR_EQUAL},
      {kEnUs, NORM_IGNORESYMBOLS, u"a-b", u"ac", CSTR_LESS_THAN},
      {kEnUs, SORT_DIGITSASNUMBERS, u"file10", u"file9", CSTR_GREATER_THAN},
      {kEnUs, SORT_STRINGSORT, u"a", u"A", CSTR_LESS_THAN},
      {kEnUs, NORM_IGNOREWIDTH, u"\uff21", u"A", CSTR_EQUAL},
      {kEnUs, NORM_IGNOREWIDTH, u"a", u"A", CSTR_LESS_THAN},
      {kEnUs, 0, u"\uff21", u"A", CSTR_GREATER_THAN},
      {0x0411, NORM_IGNOREKANATYPE, u"\u3042", u"\u30a2", CSTR_EQUAL},
      {LOCALE_INVARIANT, 0, u"a", u"B", CSTR_LESS_THAN},
  });
}

TEST(CompareString, LocalesDiffer) {
  ExpectOrders({
      {0x041d, 0, u"z", u"\u00f6", CSTR_LESS_THAN},       // Swedish: ö after z
      {0x041d, 0, u"\u00e5", u"\u00e4", CSTR_LESS_THAN},  // å, ä, ö end the alphabet
      {0x0407, 0, u"\u00e4", u"b", CSTR_LESS_THAN},       // German: ä with a
      {0x041f, NORM_IGNORECASE, u"\u0131", u"I", CSTR_EQUAL},   // Turkish dotless i
      {0x0405, 0, u"h", u"ch", CSTR_LESS_THAN},           // Czech: ch after h
      {kEnUs, 0, u"ch", u"h", CSTR_LESS_THAN},
  });
}

TEST(CompareString, UserDefaultFollowsTheRegistryLocaleName) {
  nls_test::ScopedEnvironment env({{"LC_ALL", "C"}});
  EXPECT_EQ(CSTR_GREATER_THAN, CompareStringW(LOCALE_USER_DEFAULT, 0, u"z", -1, u"\u00f6", -1));
  nls_test::ScopedRegistryString name(HKEY_CURRENT_USER, nls_test::kInternationalKey, u"LocaleName", u"sv-SE");
  EXPECT_EQ(CSTR_LESS_THAN, CompareStringW(LOCALE_USER_DEFAULT, 0, u"z", -1, u"\u00f6", -1));
  EXPECT_EQ(CSTR_LESS_THAN, CompareStringW(LOCALE_NEUTRAL, 0, u"z", -1, u"\u00f6", -1));
  EXPECT_EQ(CSTR_LESS_THAN, CompareStringEx(nullptr, 0, u"z", -1, u"\u00f6", -1, nullptr, nullptr, 0));
}

TEST(CompareString, LengthsMinusOneAndCounts) {
  EXPECT_EQ(CSTR_EQUAL, CompareStringW(kEnUs, 0, u"abcX", 3, u"abc", -1));
  EXPECT_EQ(CSTR_GREATER_THAN, CompareStringW(kEnUs, 0, u"abcX", -1, u"abc", -1));
  EXPECT_EQ(CSTR_EQUAL, CompareStringW(kEnUs, 0, u"x", 0, u"y", 0));
  // Characters after an embedded NUL count when the length covers them.
  EXPECT_EQ(CSTR_LESS_THAN, CompareStringW(kEnUs, 0, u"a\0b", 3, u"a\0c", 3));
}

TEST(CompareString, Errors) {
  const struct {
    const char* what;
    std::function<int()> call;
    DWORD error;
  } cases[] = {
      {"NULL first", [] { return CompareStringW(kEnUs, 0, nullptr, 1, u"a", 1); }, ERROR_INVALID_PARAMETER},
      {"NULL second", [] { return CompareStringW(kEnUs, 0, u"a", 1, nullptr, 1); }, ERROR_INVALID_PARAMETER},
      {"count -2", [] { return CompareStringW(kEnUs, 0, u"a", -2, u"a", 1); }, ERROR_INVALID_PARAMETER},
      {"unknown LCID", [] { return CompareStringW(0x1234, 0, u"a", 1, u"a", 1); }, ERROR_INVALID_PARAMETER},
      {"unknown flag", [] { return CompareStringW(kEnUs, 0x40000000, u"a", 1, u"a", 1); }, ERROR_INVALID_FLAGS},
      {"A NULL", [] { return CompareStringA(kEnUs, 0, nullptr, 1, "a", 1); }, ERROR_INVALID_PARAMETER},
      {"A unknown flag", [] { return CompareStringA(kEnUs, 0x40000000, "a", 1, "a", 1); }, ERROR_INVALID_FLAGS},
      {"Ex unknown name", [] { return CompareStringEx(u"xx-YY", 0, u"a", 1, u"a", 1, nullptr, nullptr, 0); },
       ERROR_INVALID_PARAMETER},
      {"Ex reserved", [] {
         int reserved = 0;
         return CompareStringEx(u"en-US", 0, u"a", 1, u"a", 1, nullptr, &reserved, 0);
       }, ERROR_INVALID_PARAMETER},
      {"Ex lParam", [] { return CompareStringEx(u"en-US", 0, u"a", 1, u"a", 1, nullptr, nullptr, 1); },
       ERROR_INVALID_PARAMETER},
      {"ordinal NULL", [] { return CompareStringOrdinal(nullptr, 1, u"a", 1, FALSE); }, ERROR_INVALID_PARAMETER},
      {"ordinal count", [] { return CompareStringOrdinal(u"a", -3, u"a", 1, FALSE); }, ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    SetLastError(kSentinel);
    EXPECT_EQ(0, c.call()) << c.what;
    EXPECT_EQ(c.error, GetLastError()) << c.what;
  }
}

TEST(CompareString, AnsiStringsGoThroughTheLocalesCodePage) {
  EXPECT_EQ(CSTR_LESS_THAN, CompareStringA(kEnUs, 0, "\xE4", -1, "b", -1));  // ä in 1252
  EXPECT_EQ(CSTR_EQUAL, CompareStringA(kEnUs, NORM_IGNORECASE, "\xC4", 1, "\xE4", 1));
  EXPECT_EQ(CSTR_LESS_THAN, CompareStringA(0x041d, 0, "z", -1, "\xF6", -1));  // ö in 1252, Swedish order
  EXPECT_EQ(CSTR_EQUAL, CompareStringA(0x0411, 0, "\x93\xFA", 2, "\x93\xFA", -1));  // Shift-JIS
  EXPECT_EQ(CSTR_LESS_THAN, CompareStringA(kEnUs, 0, "", 0, "a", 1));
}

TEST(CompareString, ExTakesLocaleNames) {
  EXPECT_EQ(CSTR_LESS_THAN, CompareStringEx(u"sv-SE", 0, u"z", -1, u"\u00f6", -1, nullptr, nullptr, 0));
  EXPECT_EQ(CSTR_GREATER_THAN, CompareStringEx(u"en-US", 0, u"z", -1, u"\u00f6", -1, nullptr, nullptr, 0));
  EXPECT_EQ(CSTR_LESS_THAN, CompareStringEx(LOCALE_NAME_INVARIANT, 0, u"a", -1, u"b", -1, nullptr, nullptr, 0));
}

TEST(CompareString, Ordinal) {
  const struct {
    std::u16string a, b;
    BOOL ignoreCase;
    int expected;
  } cases[] = {
      {u"a", u"B", FALSE, CSTR_GREATER_THAN},  // code units: 'a' > 'B'
      {u"a", u"B", TRUE, CSTR_LESS_THAN},
      {u"abc", u"ABC", TRUE, CSTR_EQUAL},
      {u"abc", u"abcd", FALSE, CSTR_LESS_THAN},
      {u"\u00e9", u"\u00c9", TRUE, CSTR_EQUAL},
      {u"\uffff", u"\U00010000", FALSE, CSTR_GREATER_THAN},  // UTF-16 order, not code point order
      {std::u16string(u"a\0b", 3), std::u16string(u"a\0c", 3), FALSE, CSTR_LESS_THAN},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, CompareStringOrdinal(c.a.data(), static_cast<int>(c.a.size()), c.b.data(),
                                               static_cast<int>(c.b.size()), c.ignoreCase))
        << testing::PrintToString(c.a) << " " << testing::PrintToString(c.b);
  }
  EXPECT_EQ(CSTR_EQUAL, CompareStringOrdinal(u"abc", -1, u"abc", 3, FALSE));
}

TEST(CompareString, ManyThreadsAtOnceAgreeWithOneThread) {
  std::vector<std::u16string> words = {u"a", u"A", u"b", u"\u00f6", u"z", u"trunk/src/x", u"trunk/src-x",
                                       u"r\u00e9sum\u00e9", u"resume", u"file10", u"file9", u""};
  std::vector<int> expected;
  for (const auto& a : words)
    for (const auto& b : words) expected.push_back(CompareStringW(0x041d, 0, a.data(), -1, b.data(), -1));
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      const DWORD flags = t % 2 ? NORM_IGNORECASE : 0;
      for (int round = 0; round < 200; ++round) {
        size_t i = 0;
        for (const auto& a : words) {
          for (const auto& b : words) {
            const int r = CompareStringW(0x041d, 0, a.data(), -1, b.data(), -1);
            if (r != expected[i++]) ++mismatches;
            CompareStringW(0x0409, flags, a.data(), -1, b.data(), -1);  // another collator in between
          }
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(0, mismatches.load());
}

}  // namespace
