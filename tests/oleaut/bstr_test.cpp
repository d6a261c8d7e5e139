#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "oleaut_test_util.h"

using oleaut_test::Text;
using oleaut_test::UniqueBstr;

namespace {

UINT PrefixOf(BSTR b) {
  UINT len;
  std::memcpy(&len, reinterpret_cast<char*>(b) - sizeof(UINT), sizeof(UINT));
  return len;
}

// Byte length, character length, prefix and the 2-byte NUL after the data.
void ExpectShape(BSTR b, UINT byte_len) {
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(SysStringByteLen(b), byte_len);
  EXPECT_EQ(SysStringLen(b), byte_len / 2);
  EXPECT_EQ(PrefixOf(b), byte_len);
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(b);
  EXPECT_EQ(bytes[byte_len], 0);
  EXPECT_EQ(bytes[byte_len + 1], 0);
}

TEST(Bstr, AllocationShapes) {
  struct Case {
    const char* name;
    BSTR (*make)();
    UINT byte_len;
    std::u16string chars;  // compared when the data was given
  };
  const Case cases[] = {
      {"empty string", [] { return SysAllocString(u""); }, 0, u""},
      {"plain string", [] { return SysAllocString(u"abc"); }, 6, u"abc"},
      {"stops at the first NUL", [] { return SysAllocString(u"ab\0cd"); }, 4, u"ab"},
      {"embedded NUL by length", [] { return SysAllocStringLen(u"ab\0cd", 5); }, 10, std::u16string(u"ab\0cd", 5)},
      {"length zero", [] { return SysAllocStringLen(u"abc", 0); }, 0, u""},
      {"odd byte length", [] { return SysAllocStringByteLen("abc", 3); }, 3, std::u16string(1, u'a' | (u'b' << 8))},
      {"byte length zero", [] { return SysAllocStringByteLen("", 0); }, 0, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UniqueBstr b(c.make());
    ExpectShape(b.get(), c.byte_len);
    EXPECT_EQ(Text(b.get()), c.chars);
  }
}

TEST(Bstr, NullSources) {
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  // Without data the length is still allocated and terminated; the contents are the caller's.
  UniqueBstr chars(SysAllocStringLen(nullptr, 5));
  ExpectShape(chars.get(), 10);
  UniqueBstr bytes(SysAllocStringByteLen(nullptr, 7));
  ExpectShape(bytes.get(), 7);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysStringByteLen(nullptr), 0u);
  SysFreeString(nullptr);
}

TEST(Bstr, LengthsBeyondThe32BitPrefixFail) {
  EXPECT_EQ(SysAllocStringLen(nullptr, 0x80000000u), nullptr);
  EXPECT_EQ(SysAllocStringLen(nullptr, 0xFFFFFFFFu), nullptr);
  EXPECT_EQ(SysAllocStringByteLen(nullptr, 0xFFFFFFFFu), nullptr);
}

TEST(Bstr, ReAllocString) {
  EXPECT_EQ(SysReAllocString(nullptr, u"x"), FALSE);

  BSTR raw = nullptr;
  ASSERT_EQ(SysReAllocString(&raw, u"hello"), TRUE);
  UniqueBstr owner(raw);
  EXPECT_EQ(Text(raw), u"hello");

  // The source may lie inside the string being replaced.
  owner.release();
  ASSERT_EQ(SysReAllocString(&raw, raw + 2), TRUE);
  owner.reset(raw);
  EXPECT_EQ(Text(raw), u"llo");
  ExpectShape(raw, 6);

  owner.release();
  ASSERT_EQ(SysReAllocString(&raw, nullptr), TRUE);
  EXPECT_EQ(raw, nullptr);
}

TEST(Bstr, ReAllocStringLen) {
  BSTR raw = SysAllocString(u"abcdef");
  ASSERT_EQ(SysReAllocStringLen(&raw, raw + 1, 3), TRUE);
  UniqueBstr owner(raw);
  EXPECT_EQ(Text(raw), u"bcd");

  // Without a source the old contents stay as far as they reach.
  owner.release();
  ASSERT_EQ(SysReAllocStringLen(&raw, nullptr, 6), TRUE);
  owner.reset(raw);
  ExpectShape(raw, 12);
  EXPECT_EQ(std::u16string(raw, 3), u"bcd");

  owner.release();
  ASSERT_EQ(SysReAllocStringLen(&raw, u"a\0b", 3), TRUE);
  owner.reset(raw);
  EXPECT_EQ(Text(raw), std::u16string(u"a\0b", 3));

  // A failed reallocation leaves the string alone.
  EXPECT_EQ(SysReAllocStringLen(&raw, nullptr, 0x80000000u), FALSE);
  EXPECT_EQ(raw, owner.get());
  EXPECT_EQ(SysReAllocStringLen(nullptr, u"x", 1), FALSE);
}

// Made from NULL, then grown and shrunk without a source through small, large and very large
// lengths (blocks of each kind, resized in place or moved to another kind), the string keeps its
// contents as far as they reach, and is a whole BSTR at every step.
TEST(Bstr, ReAllocStringLenKeepsContentsAcrossSizes) {
  const UINT lengths[] = {3, 5, 100, 5000, 1u << 22, 7u << 20, 1u << 20, 200, 2, 0, 40};
  BSTR raw = nullptr;
  UniqueBstr owner;
  std::u16string expected;
  for (UINT length : lengths) {
    SCOPED_TRACE(length);
    owner.release();
    ASSERT_EQ(SysReAllocStringLen(&raw, nullptr, length), TRUE);
    owner.reset(raw);
    ExpectShape(raw, length * 2);
    expected.resize(std::min<size_t>(expected.size(), length));
    ASSERT_EQ(std::u16string(raw, expected.size()), expected);
    for (UINT i = static_cast<UINT>(expected.size()); i < length; ++i) raw[i] = static_cast<OLECHAR>(u'a' + i % 26);
    expected.assign(raw, length);
  }

  // A source inside a large string is copied before its block goes.
  const UINT large = 3u << 20;
  owner.release();
  ASSERT_EQ(SysReAllocStringLen(&raw, nullptr, large), TRUE);
  owner.reset(raw);
  for (UINT i = 0; i < large; ++i) raw[i] = static_cast<OLECHAR>(u'a' + i % 26);
  expected.assign(raw + 5, large - 5);
  owner.release();
  ASSERT_EQ(SysReAllocStringLen(&raw, raw + 5, large - 5), TRUE);
  owner.reset(raw);
  ExpectShape(raw, (large - 5) * 2);
  EXPECT_EQ(Text(raw), expected);
}

TEST(Bstr, VarBstrCat) {
  UniqueBstr ab(SysAllocString(u"ab"));
  UniqueBstr cd(SysAllocString(u"cd"));
  UniqueBstr odd(SysAllocStringByteLen("xyz", 3));
  struct Case {
    BSTR left, right;
    UINT byte_len;
  };
  const Case cases[] = {
      {ab.get(), cd.get(), 8}, {nullptr, cd.get(), 4}, {ab.get(), nullptr, 4},
      {nullptr, nullptr, 0},   {odd.get(), ab.get(), 7},
  };
  for (const Case& c : cases) {
    BSTR raw = nullptr;
    ASSERT_EQ(VarBstrCat(c.left, c.right, &raw), S_OK);
    UniqueBstr result(raw);
    ExpectShape(raw, c.byte_len);
    std::string expected(reinterpret_cast<const char*>(c.left), SysStringByteLen(c.left));
    expected.append(reinterpret_cast<const char*>(c.right), SysStringByteLen(c.right));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw), c.byte_len), expected);
  }
  EXPECT_EQ(VarBstrCat(ab.get(), cd.get(), nullptr), E_INVALIDARG);
}

// Freed blocks are reused per thread; strings made on one thread and freed on another must keep
// their contents and sizes throughout.
TEST(Bstr, ReuseAcrossThreadsKeepsContents) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 2000;
  std::vector<std::vector<BSTR>> handed(kThreads);
  std::vector<int> bad(kThreads, 0);
  auto pattern = [](int round, UINT i) { return static_cast<OLECHAR>(u'a' + (round + i) % 26); };
  std::vector<std::thread> makers;
  for (int t = 0; t < kThreads; ++t) {
    makers.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        UINT len = static_cast<UINT>((round * 7 + t) % 300);
        BSTR b = SysAllocStringLen(nullptr, len);
        for (UINT i = 0; i < len; ++i) b[i] = pattern(round, i);
        if (round % 2) {
          handed[t].push_back(b);
          continue;
        }
        if (SysStringLen(b) != len || b[len] != 0) ++bad[t];
        for (UINT i = 0; i < len; ++i) {
          if (b[i] != pattern(round, i)) ++bad[t];
        }
        SysFreeString(b);
      }
    });
  }
  for (std::thread& m : makers) m.join();
  // Each thread frees what another one made.
  std::vector<std::thread> freers;
  for (int t = 0; t < kThreads; ++t) {
    freers.emplace_back([&, t] {
      const std::vector<BSTR>& mine = handed[(t + 1) % kThreads];
      for (size_t n = 0; n < mine.size(); ++n) {
        int round = static_cast<int>(2 * n + 1);
        UINT len = SysStringLen(mine[n]);
        if (len != static_cast<UINT>((round * 7 + (t + 1) % kThreads) % 300)) ++bad[t];
        for (UINT i = 0; i < len; ++i) {
          if (mine[n][i] != pattern(round, i)) ++bad[t];
        }
        SysFreeString(mine[n]);
      }
    });
  }
  for (std::thread& f : freers) f.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(bad[t], 0) << "thread " << t;
}

}  // namespace
