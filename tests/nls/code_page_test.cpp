// MultiByteToWideChar, WideCharToMultiByte and the code page queries.
#include <gtest/gtest.h>
#include <unicode/ustring.h>

#include <platform.h>

#include <cstring>
#include <functional>
#include <random>
#include <vector>
#include <string>

namespace {

constexpr DWORD kSentinel = 0xdeadbeef;

// Converts all of `bytes` (length n, not -1) the way callers do: a sizing call, then the real one.
std::u16string ToWide(UINT cp, const std::string& bytes, DWORD flags = 0) {
  const int n = MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  EXPECT_GT(n, 0) << "code page " << cp << ", error " << GetLastError();
  if (n <= 0) return u"<failed>";
  std::u16string out(n, u'\0');
  EXPECT_EQ(n, MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), out.data(), n));
  return out;
}

std::string ToBytes(UINT cp, const std::u16string& text, BOOL* usedDefault = nullptr, LPCCH defaultChar = nullptr,
                    DWORD flags = 0) {
  const int n = WideCharToMultiByte(cp, flags, text.data(), static_cast<int>(text.size()), nullptr, 0, defaultChar,
                                    usedDefault);
  EXPECT_GT(n, 0) << "code page " << cp << ", error " << GetLastError();
  if (n <= 0) return "<failed>";
  std::string out(n, '\0');
  EXPECT_EQ(n, WideCharToMultiByte(cp, flags, text.data(), static_cast<int>(text.size()), out.data(), n, defaultChar,
                                   usedDefault));
  return out;
}

struct RoundTrip {
  UINT cp;
  std::u16string text;
  std::string bytes;
};

TEST(CodePageConversion, RoundTripsKnownEncodings) {
  const RoundTrip cases[] = {
      {CP_UTF8, u"a\u00e9\u20ac\U0001F600z", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z"},
      {CP_UTF8, u"\U00010000\U0010FFFF", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
      {1252, u"caf\u00e9 \u20ac\u0153", "caf\xE9 \x80\x9C"},
      {437, u"\u00c4\u00d6\u00dc \u00bd\u2591", "\x8E\x99\x9A \xAB\xB0"},
      {850, u"\u00c4\u00f8", "\x8E\x9B"},
      {932, u"\u65e5\u672c\u8a9e\uff71a", "\x93\xFA\x96\x7B\x8C\xEA\xB1" "a"},
      {936, u"\u4e2d\u6587", "\xD6\xD0\xCE\xC4"},
      {1251, u"\u041f\u0440\u0438", "\xCF\xF0\xE8"},
      {1250, u"\u0142\u0105", "\xB3\xB9"},
      {28591, u"\u00ff\u0080", "\xFF\x80"},
      {20127, u"plain", "plain"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cp);
    BOOL used = TRUE;
    BOOL* usedPtr = c.cp == CP_UTF8 ? nullptr : &used;
    EXPECT_EQ(c.bytes, ToBytes(c.cp, c.text, usedPtr));
    if (usedPtr) {
      EXPECT_FALSE(used);
    }
    EXPECT_EQ(c.text, ToWide(c.cp, c.bytes));
  }
}

// A single-byte page decodes a long text byte for byte as it decodes each byte on its own: the
// byte's character, or '?' for a byte the page leaves undefined (which the strict flag refuses).
TEST(CodePageConversion, SingleBytePagesDecodeEveryByteAsOnItsOwn) {
  std::string all(256, '\0');
  for (int b = 0; b < 256; ++b) all[b] = static_cast<char>(b);
  for (UINT cp : {437u, 850u, 866u, 874u, 1250u, 1251u, 1252u, 1253u, 1255u, 1258u, 10000u, 20127u, 20866u, 28591u,
                  28597u}) {
    SCOPED_TRACE(cp);
    CPINFO info;
    ASSERT_TRUE(GetCPInfo(cp, &info));
    ASSERT_EQ(info.MaxCharSize, 1u);
    const std::u16string whole = ToWide(cp, all + all);
    ASSERT_EQ(whole.size(), 512u);
    for (int b = 0; b < 256; ++b) {
      const char byte = static_cast<char>(b);
      WCHAR alone = 0;
      const int strict = MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, &byte, 1, &alone, 1);
      const char16_t expected = strict == 1 ? alone : u'?';
      EXPECT_EQ(whole[b], expected) << "byte " << b;
      EXPECT_EQ(whole[256 + b], expected) << "byte " << b;
    }
  }
}

// ASCII runs of every length up to a few blocks, each between bytes above 0x80 and starting at
// every alignment, decode as the bytes do one by one.
TEST(CodePageConversion, SingleBytePagesDecodeAsciiRunsOfEveryLength) {
  std::string text;
  for (int run = 0; run <= 40; ++run) {
    for (int i = 0; i < run; ++i) text += static_cast<char>(0x20 + (run + i) % 0x5F);
    text += static_cast<char>(0x80 + run);
  }
  for (UINT cp : {437u, 1251u, 1252u, 28597u}) {
    SCOPED_TRACE(cp);
    std::u16string alone;
    for (char byte : text) alone += ToWide(cp, std::string(1, byte));
    EXPECT_EQ(ToWide(cp, text), alone);
    EXPECT_EQ(ToWide(cp, text.substr(7)), alone.substr(7));
  }
}

TEST(CodePageConversion, MinusOneCountsTheTerminatorAndNDoesNot) {
  WCHAR wide[8];
  EXPECT_EQ(4, MultiByteToWideChar(CP_UTF8, 0, "abc", -1, nullptr, 0));
  EXPECT_EQ(4, MultiByteToWideChar(CP_UTF8, 0, "abc", -1, wide, 8));
  EXPECT_EQ(std::u16string(u"abc", 4), std::u16string(wide, 4));
  EXPECT_EQ(3, MultiByteToWideChar(1252, 0, "abc", 3, wide, 8));
  // With a count an embedded NUL is a character like any other.
  EXPECT_EQ(3, MultiByteToWideChar(1252, 0, "a\0b", 3, wide, 8));
  EXPECT_EQ(std::u16string(u"a\0b", 3), std::u16string(wide, 3));

  char bytes[16];
  EXPECT_EQ(5, WideCharToMultiByte(CP_UTF8, 0, u"\u00e9\u00e9", -1, nullptr, 0, nullptr, nullptr));
  EXPECT_EQ(5, WideCharToMultiByte(CP_UTF8, 0, u"\u00e9\u00e9", -1, bytes, 16, nullptr, nullptr));
  EXPECT_EQ('\0', bytes[4]);
  EXPECT_EQ(3, WideCharToMultiByte(1252, 0, u"x\0y", 3, bytes, 16, nullptr, nullptr));
  EXPECT_EQ(std::string("x\0y", 3), std::string(bytes, 3));
}

TEST(CodePageConversion, TooSmallBufferFailsWithInsufficientBuffer) {
  struct Case {
    UINT cp;
    const char16_t* text;
  } cases[] = {{CP_UTF8, u"\U0001F600abc"}, {1252, u"abc\u00e9"}, {932, u"\u65e5\u672c"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cp);
    const int bytesNeeded = WideCharToMultiByte(c.cp, 0, c.text, -1, nullptr, 0, nullptr, nullptr);
    ASSERT_GT(bytesNeeded, 1);
    std::string bytes(bytesNeeded, 'x');
    SetLastError(kSentinel);
    EXPECT_EQ(0, WideCharToMultiByte(c.cp, 0, c.text, -1, bytes.data(), bytesNeeded - 1, nullptr, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
    ASSERT_EQ(bytesNeeded, WideCharToMultiByte(c.cp, 0, c.text, -1, bytes.data(), bytesNeeded, nullptr, nullptr));

    const int charsNeeded = MultiByteToWideChar(c.cp, 0, bytes.data(), -1, nullptr, 0);
    ASSERT_EQ(static_cast<int>(std::char_traits<char16_t>::length(c.text)) + 1, charsNeeded);
    std::u16string wide(charsNeeded, u'x');
    SetLastError(kSentinel);
    EXPECT_EQ(0, MultiByteToWideChar(c.cp, 0, bytes.data(), -1, wide.data(), charsNeeded - 1));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
  }
}

TEST(CodePageConversion, UnmappableCharactersBecomeTheDefaultCharacter) {
  BOOL used = FALSE;
  EXPECT_EQ("a?b?", ToBytes(1252, u"a\u65e5b\U0001F600", &used));
  EXPECT_TRUE(used);
  used = FALSE;
  EXPECT_EQ("a*b", ToBytes(1252, u"a\u65e5b", &used, "*"));
  EXPECT_TRUE(used);
  // A lone surrogate has no form in a code page either.
  used = FALSE;
  EXPECT_EQ("x?", ToBytes(437, u"x\xD800", &used));
  EXPECT_TRUE(used);
  // Without lpUsedDefaultChar the conversion still succeeds.
  EXPECT_EQ("?", ToBytes(20127, u"\u00e9"));
  // A double-byte default character for a double-byte page.
  used = FALSE;
  EXPECT_EQ("\x81\x48", ToBytes(932, u"\u0e01", &used, "\x81\x48"));
  EXPECT_TRUE(used);
}

TEST(CodePageConversion, Utf8AndUtf7RejectDefaultCharacterArguments) {
  char out[8];
  BOOL used = FALSE;
  for (UINT cp : {CP_UTF8, CP_UTF7}) {
    SetLastError(kSentinel);
    EXPECT_EQ(0, WideCharToMultiByte(cp, 0, u"a", 1, out, 8, "?", nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
    SetLastError(kSentinel);
    EXPECT_EQ(0, WideCharToMultiByte(cp, 0, u"a", 1, out, 8, nullptr, &used));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  }
}

TEST(CodePageConversion, InvalidUtf8BecomesReplacementCharacters) {
  const struct {
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {"\x80", u"\uFFFD"},
      {"a\xC3", u"a\uFFFD"},
      {"\xE2\x82z", u"\uFFFDz"},          // a truncated sequence is one replacement
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate
      {"\xC0\xAF", u"\uFFFD\uFFFD"},      // overlong
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
      {"\xF0\x9F\x98", u"\uFFFD"},
      {"\xFF\xFE", u"\uFFFD\uFFFD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(c.text, ToWide(CP_UTF8, c.bytes));
    WCHAR out[16];
    SetLastError(kSentinel);
    EXPECT_EQ(0, MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, c.bytes.data(), static_cast<int>(c.bytes.size()),
                                     out, 16));
    EXPECT_EQ(static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION), GetLastError());
  }
}

TEST(CodePageConversion, UnpairedSurrogatesBecomeReplacementInUtf8) {
  const struct {
    std::u16string text;
    std::string bytes;
  } cases[] = {
      {u"\xD800", "\xEF\xBF\xBD"},
      {u"a\xDC00" u"b", "a\xEF\xBF\xBD" "b"},
      {u"\xDC00\xD800", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // reversed pair
      {u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.bytes, ToBytes(CP_UTF8, c.text));
  }
  char out[8];
  SetLastError(kSentinel);
  EXPECT_EQ(0, WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, u"a\xD800", 2, out, 8, nullptr, nullptr));
  EXPECT_EQ(static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION), GetLastError());
}

TEST(CodePageConversion, Utf8AgreesWithIcuOnRandomInput) {
  std::mt19937 rng(42);
  for (int round = 0; round < 300; ++round) {
    // Random bytes, biased toward the UTF-8 lead and continuation ranges.
    std::string bytes(rng() % 40 + 1, '\0');
    for (char& b : bytes) b = static_cast<char>(rng() % 3 ? 0x80 + rng() % 0x80 : rng() % 0x80);
    std::u16string expected(bytes.size() * 2 + 1, u'\0');
    int32_t len = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(expected.data(), static_cast<int32_t>(expected.size()), &len, bytes.data(),
                         static_cast<int32_t>(bytes.size()), 0xFFFD, nullptr, &status);
    ASSERT_TRUE(U_SUCCESS(status));
    expected.resize(len);
    ASSERT_EQ(expected, ToWide(CP_UTF8, bytes)) << testing::PrintToString(bytes);

    // Random UTF-16 with surrogates, paired or not.
    std::u16string text(rng() % 30 + 1, u'\0');
    for (char16_t& c : text) c = static_cast<char16_t>(rng() % 4 == 0 ? 0xD800 + rng() % 0x800 : rng() % 0x10000);
    std::string utf8(text.size() * 3 + 1, '\0');
    status = U_ZERO_ERROR;
    u_strToUTF8WithSub(utf8.data(), static_cast<int32_t>(utf8.size()), &len, text.data(),
                       static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    ASSERT_TRUE(U_SUCCESS(status));
    utf8.resize(len);
    ASSERT_EQ(utf8, ToBytes(CP_UTF8, text));
  }
}

TEST(CodePageConversion, StrictFlagRejectsInvalidDoubleByteInput) {
  WCHAR out[8];
  SetLastError(kSentinel);
  EXPECT_EQ(0, MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, "\x81", 1, out, 8));  // a lone lead byte
  EXPECT_EQ(static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION), GetLastError());
  EXPECT_EQ(u"\u30FB", ToWide(932, "\x81"));
}

TEST(CodePageConversion, CompositionFlags) {
  EXPECT_EQ(u"e\u0301", ToWide(1252, "\xE9", MB_COMPOSITE));
  EXPECT_EQ(u"\u00e9", ToWide(1252, "\xE9", MB_PRECOMPOSED));
  EXPECT_EQ("\xE9", ToBytes(1252, u"e\u0301", nullptr, nullptr, WC_COMPOSITECHECK));
  // q with an acute accent has no precomposed form: keep the parts, drop the mark, or default.
  BOOL used = FALSE;
  EXPECT_EQ("q?", ToBytes(1252, u"q\u0301", &used, nullptr, WC_COMPOSITECHECK | WC_SEPCHARS));
  EXPECT_EQ("aq", ToBytes(1252, u"aq\u0301", &used, nullptr, WC_COMPOSITECHECK | WC_DISCARDNS));
  EXPECT_FALSE(used);
  EXPECT_EQ("a?b", ToBytes(1252, u"aq\u0301\u0302b", &used, nullptr, WC_COMPOSITECHECK | WC_DEFAULTCHAR));
  EXPECT_TRUE(used);
}

TEST(CodePageConversion, ArgumentErrors) {
  char bytes[8] = "abc";
  WCHAR wide[8] = u"abc";
  char* wideAsBytes = reinterpret_cast<char*>(wide);
  const struct {
    const char* what;
    std::function<int()> call;
    DWORD error;
  } cases[] = {
      {"MB NULL input", [&] { return MultiByteToWideChar(CP_UTF8, 0, nullptr, 3, wide, 8); }, ERROR_INVALID_PARAMETER},
      {"MB zero length", [&] { return MultiByteToWideChar(CP_UTF8, 0, bytes, 0, wide, 8); }, ERROR_INVALID_PARAMETER},
      {"MB length -2", [&] { return MultiByteToWideChar(CP_UTF8, 0, bytes, -2, wide, 8); }, ERROR_INVALID_PARAMETER},
      {"MB negative output", [&] { return MultiByteToWideChar(CP_UTF8, 0, bytes, 3, wide, -1); },
       ERROR_INVALID_PARAMETER},
      {"MB NULL output", [&] { return MultiByteToWideChar(CP_UTF8, 0, bytes, 3, nullptr, 8); },
       ERROR_INVALID_PARAMETER},
      {"MB same buffer", [&] { return MultiByteToWideChar(1252, 0, wideAsBytes, 2, wide, 8); },
       ERROR_INVALID_PARAMETER},
      {"MB unknown page", [&] { return MultiByteToWideChar(12345, 0, bytes, 3, wide, 8); }, ERROR_INVALID_PARAMETER},
      {"MB UTF-8 flag", [&] { return MultiByteToWideChar(CP_UTF8, MB_PRECOMPOSED, bytes, 3, wide, 8); },
       ERROR_INVALID_FLAGS},
      {"MB both forms", [&] { return MultiByteToWideChar(1252, MB_PRECOMPOSED | MB_COMPOSITE, bytes, 3, wide, 8); },
       ERROR_INVALID_FLAGS},
      {"MB unknown flag", [&] { return MultiByteToWideChar(1252, 0x100, bytes, 3, wide, 8); }, ERROR_INVALID_FLAGS},
      {"WC NULL input", [&] { return WideCharToMultiByte(CP_UTF8, 0, nullptr, 3, bytes, 8, nullptr, nullptr); },
       ERROR_INVALID_PARAMETER},
      {"WC zero length", [&] { return WideCharToMultiByte(CP_UTF8, 0, wide, 0, bytes, 8, nullptr, nullptr); },
       ERROR_INVALID_PARAMETER},
      {"WC length -2", [&] { return WideCharToMultiByte(CP_UTF8, 0, wide, -2, bytes, 8, nullptr, nullptr); },
       ERROR_INVALID_PARAMETER},
      {"WC NULL output", [&] { return WideCharToMultiByte(CP_UTF8, 0, wide, 3, nullptr, 8, nullptr, nullptr); },
       ERROR_INVALID_PARAMETER},
      {"WC same buffer", [&] { return WideCharToMultiByte(1252, 0, wide, 3, wideAsBytes, 8, nullptr, nullptr); },
       ERROR_INVALID_PARAMETER},
      {"WC unknown page", [&] { return WideCharToMultiByte(12345, 0, wide, 3, bytes, 8, nullptr, nullptr); },
       ERROR_INVALID_PARAMETER},
      {"WC UTF-8 flag",
       [&] { return WideCharToMultiByte(CP_UTF8, WC_COMPOSITECHECK, wide, 3, bytes, 8, nullptr, nullptr); },
       ERROR_INVALID_FLAGS},
      {"WC strict on a code page",
       [&] { return WideCharToMultiByte(1252, WC_ERR_INVALID_CHARS, wide, 3, bytes, 8, nullptr, nullptr); },
       ERROR_INVALID_FLAGS},
      {"WC UTF-7 flag",
       [&] { return WideCharToMultiByte(CP_UTF7, WC_ERR_INVALID_CHARS, wide, 3, bytes, 8, nullptr, nullptr); },
       ERROR_INVALID_FLAGS},
  };
  for (const auto& c : cases) {
    SetLastError(kSentinel);
    EXPECT_EQ(0, c.call()) << c.what;
    EXPECT_EQ(c.error, GetLastError()) << c.what;
  }
  // No failing call wrote into an output buffer.
  EXPECT_EQ(std::string("abc"), std::string(bytes, 3));
  EXPECT_EQ(std::u16string(u"abc"), std::u16string(wide, 3));
}

TEST(CodePageConversion, Utf7) {
  EXPECT_EQ("Hi Mom -+Jjo--!", ToBytes(CP_UTF7, u"Hi Mom -\u263a-!"));
  EXPECT_EQ(u"Hi Mom -\u263a-!", ToWide(CP_UTF7, "Hi Mom -+Jjo--!"));
}

TEST(CodePageInfo, ValidPagesAndCpInfo) {
  for (UINT cp : {437u, 850u, 874u, 932u, 936u, 949u, 950u, 1250u, 1251u, 1252u, 1253u, 1254u, 1255u, 1256u, 1257u,
                  1258u, 20127u, 28591u, 28605u, 65000u, 65001u}) {
    EXPECT_TRUE(IsValidCodePage(cp)) << cp;
  }
  for (UINT cp : {0u, 1u, 3u, 42u, 1200u, 12345u}) EXPECT_FALSE(IsValidCodePage(cp)) << cp;

  const struct {
    UINT cp;
    UINT maxCharSize;
    std::vector<BYTE> leadBytes;
  } cases[] = {
      {1252, 1, {}}, {437, 1, {}}, {65001, 4, {}}, {65000, 5, {}}, {932, 2, {0x81, 0x9F, 0xE0, 0xFC}}, {936, 2, {0x81, 0xFE}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cp);
    CPINFO info;
    std::memset(&info, 0xcc, sizeof(info));
    ASSERT_TRUE(GetCPInfo(c.cp, &info));
    EXPECT_EQ(c.maxCharSize, info.MaxCharSize);
    EXPECT_EQ('?', info.DefaultChar[0]);
    EXPECT_EQ(0, info.DefaultChar[1]);
    std::vector<BYTE> leads;
    for (int i = 0; i + 1 < MAX_LEADBYTES && info.LeadByte[i]; i += 2) {
      leads.push_back(info.LeadByte[i]);
      leads.push_back(info.LeadByte[i + 1]);
    }
    EXPECT_EQ(c.leadBytes, leads);
  }
  CPINFO info;
  SetLastError(kSentinel);
  EXPECT_FALSE(GetCPInfo(12345, &info));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
}

}  // namespace
