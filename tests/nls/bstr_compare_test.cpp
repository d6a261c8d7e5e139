// VarBstrCmp and the sort keys that order like it.
#include <gtest/gtest.h>

#include <platform.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "nls_fixtures.h"

namespace {

using nls_test::MakeBstr;
using nls_test::UniqueBstr;

TEST(VarBstrCmp, NullEmptyAndEmbeddedNuls) {
  nls_test::ScopedEnvironment env({{"LC_ALL", "C"}});
  const struct {
    std::optional<std::u16string> left, right;
    HRESULT expected;
  } cases[] = {
      {std::nullopt, std::nullopt, VARCMP_EQ},
      {std::nullopt, u"", VARCMP_EQ},
      {u"", std::nullopt, VARCMP_EQ},
      {std::nullopt, u"a", VARCMP_LT},
      {u"a", std::nullopt, VARCMP_GT},
      {u"a", u"A", VARCMP_LT},
      {u"b", u"A", VARCMP_GT},
      {std::u16string(u"a\0b", 3), std::u16string(u"a\0c", 3), VARCMP_LT},  // the whole length counts
      {std::u16string(u"a\0c", 3), std::u16string(u"a\0b", 3), VARCMP_GT},
      {std::u16string(u"a\0b", 3), std::u16string(u"a\0b", 3), VARCMP_EQ},
      {std::u16string(u"x\0", 2), u"y", VARCMP_LT},
  };
  for (const auto& c : cases) {
    UniqueBstr left = c.left ? MakeBstr(*c.left) : nullptr;
    UniqueBstr right = c.right ? MakeBstr(*c.right) : nullptr;
    EXPECT_EQ(c.expected, VarBstrCmp(left.get(), right.get(), LOCALE_USER_DEFAULT, 0))
        << testing::PrintToString(c.left.value_or(u"<NULL>")) << " vs "
        << testing::PrintToString(c.right.value_or(u"<NULL>"));
  }
}

TEST(VarBstrCmp, LocalesFlagsAndErrors) {
  auto a = MakeBstr(u"a"), upperA = MakeBstr(u"A"), z = MakeBstr(u"z"), o = MakeBstr(u"\u00f6");
  EXPECT_EQ(VARCMP_EQ, VarBstrCmp(a.get(), upperA.get(), 0x0409, NORM_IGNORECASE));
  EXPECT_EQ(VARCMP_LT, VarBstrCmp(a.get(), upperA.get(), 0x0409, 0));
  EXPECT_EQ(VARCMP_LT, VarBstrCmp(z.get(), o.get(), 0x041d, 0));
  EXPECT_EQ(VARCMP_GT, VarBstrCmp(z.get(), o.get(), 0x0409, 0));
  EXPECT_EQ(E_INVALIDARG, VarBstrCmp(a.get(), z.get(), 0x1234, 0));
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_INVALID_FLAGS), VarBstrCmp(a.get(), z.get(), 0x0409, 0x40000000));
}

struct VarBstrLess {
  bool operator()(const UniqueBstr& a, const UniqueBstr& b) const {
    return VarBstrCmp(a.get(), b.get(), LOCALE_USER_DEFAULT, 0) == VARCMP_LT;
  }
};

TEST(VarBstrCmp, OrdersAMapLinguistically) {
  nls_test::ScopedEnvironment env({{"LC_ALL", "en_US.UTF-8"}});
  std::map<UniqueBstr, int, VarBstrLess> map;
  for (const char16_t* key : {u"b", u"A", u"a"}) map.emplace(MakeBstr(key), 0);
  std::vector<std::u16string> order;
  for (const auto& [key, value] : map) order.emplace_back(key.get(), SysStringLen(key.get()));
  EXPECT_EQ((std::vector<std::u16string>{u"a", u"A", u"b"}), order);
}

std::vector<std::u16string> SampleStrings() {
  std::vector<std::u16string> out = {u"", u"a", u"A", u"b", u"ab", u"aB", u"\u00e9", u"e\u0301", u"E",
                                     u"\u00f6", u"z", u"\u00df", u"ss", u"-", u"a-b", u"a b", u"\uff21",
                                     std::u16string(u"a\0b", 3), u"trunk/src/module07/file0123.cpp",
                                     u"trunk/src/module07/file0124.cpp", u"trunk/src/module7/File0123.cpp"};
  const std::u16string alphabet = u"aAbBeE\u00e9\u00f6zZ-/. 019_\u00df\U0001F600";
  std::mt19937 rng(7);
  while (out.size() < 300) {
    std::u16string s;
    for (size_t n = rng() % 9; n > 0; --n) s += alphabet[rng() % alphabet.size()];
    out.push_back(s);
  }
  return out;
}

int Sign(int v) { return (v > 0) - (v < 0); }

TEST(SortKeyForUserLocale, ByteOrderAgreesWithVarBstrCmp) {
  for (const char* locale : {"en_US.UTF-8", "sv_SE.UTF-8"}) {
    nls_test::ScopedEnvironment env({{"LC_ALL", locale}});
    const auto strings = SampleStrings();
    std::vector<UniqueBstr> bstrs;
    std::vector<std::string> keys;
    for (const auto& s : strings) {
      bstrs.push_back(MakeBstr(s));
      keys.push_back(platform::SortKeyForUserLocale(s.data(), static_cast<UINT>(s.size())));
    }
    int disagreements = 0;
    for (size_t i = 0; i < strings.size(); ++i) {
      for (size_t j = 0; j < strings.size(); ++j) {
        const int byKey = Sign(keys[i].compare(keys[j]));
        const int byCmp = VarBstrCmp(bstrs[i].get(), bstrs[j].get(), LOCALE_USER_DEFAULT, 0) - VARCMP_EQ;
        if (byKey != byCmp && ++disagreements < 5) {
          ADD_FAILURE() << locale << ": " << testing::PrintToString(strings[i]) << " vs "
                        << testing::PrintToString(strings[j]) << " key " << byKey << " cmp " << byCmp;
        }
      }
    }
    EXPECT_EQ(0, disagreements) << locale;
  }
  EXPECT_EQ(platform::SortKeyForUserLocale(nullptr, 0), platform::SortKeyForUserLocale(u"", 0));
}

}  // namespace
