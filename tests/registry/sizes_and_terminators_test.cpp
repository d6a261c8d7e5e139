// What the value calls report when a buffer is too small or a value is missing or refused, and how
// string data without a terminator is stored and read through the ANSI forms.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "registry_test_util.h"

using namespace registry_test;

namespace {

constexpr DWORD kSentinel = 0xdeadbeef;

class SizesTest : public testing::Test {
 protected:
  void SetUp() override {
    *key_.put() = CreateKey(HKEY_CURRENT_USER, OwnKeyPath(u"Sizes").c_str());
    ASSERT_NE(key_.get(), nullptr);
  }
  Key key_;
};

// "Test" = "foobar" (REG_SZ, with its terminator), enumerated with buffers of several sizes.
TEST_F(SizesTest, EnumValueAnsiWithSmallBuffers) {
  ASSERT_EQ(RegSetValueExA(key_.get(), "Test", 0, REG_SZ, reinterpret_cast<const BYTE*>("foobar"), 7),
            ERROR_SUCCESS);
  const struct {
    DWORD name_cch, data_cb;
    LONG err;
    DWORD name_cch_out;
    const char* name_out;
    const char* data_out;
  } rows[] = {
      {2, 2, ERROR_MORE_DATA, 2, "xxxxxxxxxx", "xxxxxxxxxx"},   // both too small
      {3, 20, ERROR_MORE_DATA, 3, "xxxxxxxxxx", "xxxxxxxxxx"},  // the name
      {0, 20, ERROR_MORE_DATA, 0, "xxxxxxxxxx", "xxxxxxxxxx"},  // no room at all for the name
      {20, 2, ERROR_MORE_DATA, 20, "xxxxxxxxxx", "xxxxxxxxxx"}, // only the data: the name stays too
      {20, 20, ERROR_SUCCESS, 4, "Test", "foobar"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "name " << r.name_cch << " data " << r.data_cb);
    char name[20], data[20];
    std::strcpy(name, "xxxxxxxxxx");
    std::strcpy(data, "xxxxxxxxxx");
    DWORD cch = r.name_cch, cb = r.data_cb, type = 1234;
    EXPECT_EQ(RegEnumValueA(key_.get(), 0, name, &cch, nullptr, &type, reinterpret_cast<BYTE*>(data), &cb), r.err);
    EXPECT_EQ(cch, r.name_cch_out);
    EXPECT_EQ(cb, 7u) << "the data's size is reported";
    EXPECT_EQ(type, DWORD(REG_SZ)) << "and its type";
    EXPECT_STREQ(name, r.name_out);
    EXPECT_STREQ(data, r.data_out);
  }
}

TEST_F(SizesTest, EnumValueWideWithSmallBuffers) {
  const char16_t foobar[] = u"foobar";
  ASSERT_EQ(RegSetValueExW(key_.get(), u"Test", 0, REG_SZ, reinterpret_cast<const BYTE*>(foobar), sizeof foobar),
            ERROR_SUCCESS);
  const std::u16string xs = u"xxxxxxxx";
  const struct {
    DWORD name_cch, data_cb;
    LONG err;
    DWORD name_cch_out;
    std::u16string name_out, data_out;
  } rows[] = {
      {2, 2, ERROR_MORE_DATA, 2, xs, xs},
      {3, 20, ERROR_MORE_DATA, 3, xs, xs},
      // The wide form writes the name when only the data is too small.
      {20, 2, ERROR_MORE_DATA, 4, u"Test", xs},
      {20, 20, ERROR_SUCCESS, 4, u"Test", u"foobar"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "name " << r.name_cch << " data " << r.data_cb);
    char16_t name[20], data[20];
    std::memcpy(name, xs.c_str(), (xs.size() + 1) * 2);
    std::memcpy(data, xs.c_str(), (xs.size() + 1) * 2);
    DWORD cch = r.name_cch, cb = r.data_cb, type = 1234;
    EXPECT_EQ(RegEnumValueW(key_.get(), 0, name, &cch, nullptr, &type, reinterpret_cast<BYTE*>(data), &cb), r.err);
    EXPECT_EQ(cch, r.name_cch_out);
    EXPECT_EQ(cb, sizeof foobar);
    EXPECT_EQ(type, DWORD(REG_SZ));
    EXPECT_EQ(std::u16string(name), r.name_out);
    EXPECT_EQ(std::u16string(data), r.data_out);
  }
}

TEST_F(SizesTest, EnumValueOfEmptyData) {
  ASSERT_EQ(RegSetValueExA(key_.get(), "Test", 0, REG_BINARY, nullptr, 0), ERROR_SUCCESS);
  char name[20] = "xxxxxxxxxx", data[20] = "xxxxxxxxxx";
  DWORD cch = 20, cb = 20, type = 1234;
  ASSERT_EQ(RegEnumValueA(key_.get(), 0, name, &cch, nullptr, &type, reinterpret_cast<BYTE*>(data), &cb),
            ERROR_SUCCESS);
  EXPECT_EQ(cch, 4u);
  EXPECT_EQ(cb, 0u);
  EXPECT_EQ(type, DWORD(REG_BINARY));
  EXPECT_STREQ(name, "Test");
  EXPECT_STREQ(data, "xxxxxxxxxx");
}

TEST_F(SizesTest, QueryOfAMissingValue) {
  DWORD type = kSentinel, cb = kSentinel;
  EXPECT_EQ(RegQueryValueExA(key_.get(), "Nonexistent Value", nullptr, &type, nullptr, &cb), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(cb, 0u) << "asked for the size only: 0";
  BYTE buffer[10];
  cb = sizeof buffer;
  EXPECT_EQ(RegQueryValueExA(key_.get(), "Nonexistent Value", nullptr, &type, buffer, &cb), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(cb, sizeof buffer) << "with a buffer the size stays";
  cb = kSentinel;
  EXPECT_EQ(RegQueryValueExA(HKEY_CLASSES_ROOT, "Nonexistent Value", nullptr, &type, nullptr, &cb),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(cb, 0u);
}

// One DWORD for both the type and the size: the size is read before the type is written.
TEST_F(SizesTest, TypeAndSizeInOneDword) {
  const BYTE bin[4] = {1, 2, 3, 4};
  ASSERT_EQ(RegSetValueExA(key_.get(), "BIN32", 0, REG_BINARY, bin, 4), ERROR_SUCCESS);
  BYTE buffer[10];
  DWORD both = 4;
  EXPECT_EQ(RegQueryValueExA(key_.get(), "BIN32", nullptr, &both, buffer, &both), ERROR_SUCCESS);
  EXPECT_EQ(std::memcmp(buffer, bin, 4), 0);
  both = 4;
  EXPECT_EQ(RegQueryValueExW(key_.get(), u"BIN32", nullptr, &both, buffer, &both), ERROR_SUCCESS);
}

// RegGetValue reports the value's type, size and data also when it refuses the value.
TEST_F(SizesTest, GetValueReportsARefusedValue) {
  const DWORD qw[2] = {0x12345678, 0x87654321};
  ASSERT_EQ(RegSetValueExA(key_.get(), "DWORD", 0, REG_DWORD, reinterpret_cast<const BYTE*>(qw), 4), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key_.get(), "BIN32", 0, REG_BINARY, reinterpret_cast<const BYTE*>(qw), 4), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key_.get(), "BIN64", 0, REG_BINARY, reinterpret_cast<const BYTE*>(qw), 8), ERROR_SUCCESS);
  const struct {
    const char* name;
    DWORD flags;
    bool buffer;
    DWORD cb_in;
    LONG err;
    DWORD cb_out, type_out, first_out, second_out;
  } rows[] = {
      {"DWORD", RRF_RT_REG_DWORD, true, 8, ERROR_SUCCESS, 4, REG_DWORD, 0x12345678, kSentinel},
      {"DWORD", RRF_RT_REG_BINARY, true, 8, ERROR_UNSUPPORTED_TYPE, 4, REG_DWORD, 0x12345678, kSentinel},
      {"DWORD", RRF_RT_REG_SZ | RRF_ZEROONFAILURE, true, 4, ERROR_UNSUPPORTED_TYPE, 4, REG_DWORD, 0, kSentinel},
      {"DWORD", RRF_RT_REG_SZ | RRF_ZEROONFAILURE, false, 0, ERROR_UNSUPPORTED_TYPE, 4, REG_DWORD, kSentinel,
       kSentinel},
      {"DWORD", RRF_RT_DWORD, true, 8, ERROR_SUCCESS, 4, REG_DWORD, 0x12345678, kSentinel},
      {"BIN32", RRF_RT_DWORD, true, 8, ERROR_SUCCESS, 4, REG_BINARY, 0x12345678, kSentinel},
      {"BIN64", RRF_RT_DWORD, true, 8, ERROR_DATATYPE_MISMATCH, 8, REG_BINARY, 0x12345678, 0x87654321},
      {"BIN64", RRF_RT_REG_BINARY, true, 4, ERROR_MORE_DATA, 8, REG_BINARY, kSentinel, kSentinel},
      {"BIN64", RRF_RT_QWORD, true, 8, ERROR_SUCCESS, 8, REG_BINARY, 0x12345678, 0x87654321},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.name << " flags " << std::hex << r.flags);
    for (bool wide : {false, true}) {
      DWORD data[2] = {kSentinel, kSentinel};
      DWORD type = kSentinel, cb = r.cb_in;
      std::u16string wname(r.name, r.name + std::strlen(r.name));
      LONG err = wide ? RegGetValueW(key_.get(), nullptr, wname.c_str(), r.flags, &type, r.buffer ? data : nullptr, &cb)
                      : RegGetValueA(key_.get(), nullptr, r.name, r.flags, &type, r.buffer ? data : nullptr, &cb);
      EXPECT_EQ(err, r.err) << (wide ? "W" : "A");
      EXPECT_EQ(cb, r.cb_out);
      EXPECT_EQ(type, r.type_out);
      EXPECT_EQ(data[0], r.first_out);
      EXPECT_EQ(data[1], r.second_out);
    }
  }
  DWORD dw = 0;
  EXPECT_EQ(RegGetValueA(key_.get(), nullptr, "DWORD", RRF_RT_REG_DWORD, nullptr, &dw, nullptr),
            ERROR_INVALID_PARAMETER);
}

// RegSetValueExA stores text exactly as counted: it never reads past the caller's count, so text
// counted without its terminator is stored without one. The ANSI reads then add a terminator where
// the buffer has room, without counting it.
TEST_F(SizesTest, AnsiStringsWithoutTerminators) {
  static const char full[] = "FullString";  // 10 characters and the terminator
  const DWORD unterminated = sizeof full - 2;  // "FullStrin"

  ASSERT_EQ(RegSetValueExA(key_.get(), "stringtest", 0, REG_SZ, reinterpret_cast<const BYTE*>(full), sizeof full - 1),
            ERROR_SUCCESS);
  BYTE buffer[12];
  DWORD cb = 0;
  std::vector<BYTE> wide;
  DWORD type;
  ASSERT_EQ(ReadValue(key_.get(), u"stringtest", &type, &wide), ERROR_SUCCESS);
  const std::vector<BYTE> withTerminator = WideBytes(u"FullString");
  EXPECT_EQ(wide, std::vector<BYTE>(withTerminator.begin(), withTerminator.end() - 2)) << "stored as counted";

  ASSERT_EQ(RegSetValueExA(key_.get(), "stringtest", 0, REG_SZ, reinterpret_cast<const BYTE*>(full), unterminated),
            ERROR_SUCCESS);
  cb = 0;
  EXPECT_EQ(RegQueryValueExA(key_.get(), "stringtest", nullptr, nullptr, nullptr, &cb), ERROR_SUCCESS);
  EXPECT_EQ(cb, unterminated);

  const struct {
    bool enumerate;
    DWORD room;
    BYTE after;  // the byte after the text
  } reads[] = {
      {false, unterminated, 0xbd},
      {false, unterminated + 1, 0},
      {true, unterminated, 0xbd},
      {true, unterminated + 1, 0},
  };
  for (const auto& r : reads) {
    SCOPED_TRACE(testing::Message() << (r.enumerate ? "enum" : "query") << " room " << r.room);
    std::memset(buffer, 0xbd, sizeof buffer);
    cb = r.room;
    if (r.enumerate) {
      char name[11];
      DWORD cch = sizeof name;
      ASSERT_EQ(RegEnumValueA(key_.get(), 0, name, &cch, nullptr, nullptr, buffer, &cb), ERROR_SUCCESS);
      EXPECT_STREQ(name, "stringtest");
    } else {
      ASSERT_EQ(RegQueryValueExA(key_.get(), "stringtest", nullptr, nullptr, buffer, &cb), ERROR_SUCCESS);
    }
    EXPECT_EQ(cb, unterminated);
    EXPECT_EQ(std::memcmp(buffer, full, unterminated), 0);
    EXPECT_EQ(buffer[unterminated], r.after);
  }

  // No bytes at all stay no bytes, and reading them touches nothing.
  ASSERT_EQ(RegSetValueExA(key_.get(), "empty", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 0), ERROR_SUCCESS);
  std::memset(buffer, 0xbd, sizeof buffer);
  cb = sizeof buffer;
  ASSERT_EQ(RegQueryValueExA(key_.get(), "empty", nullptr, &type, buffer, &cb), ERROR_SUCCESS);
  EXPECT_EQ(cb, 0u);
  EXPECT_EQ(buffer[0], 0xbd);
  ASSERT_EQ(ReadValue(key_.get(), u"empty", &type, &wide), ERROR_SUCCESS);
  EXPECT_TRUE(wide.empty());

  // Binary data is stored as counted, whatever follows it.
  ASSERT_EQ(RegSetValueExA(key_.get(), "bin", 0, REG_BINARY, reinterpret_cast<const BYTE*>(full), 3), ERROR_SUCCESS);
  ASSERT_EQ(ReadValue(key_.get(), u"bin", &type, &wide), ERROR_SUCCESS);
  EXPECT_EQ(wide.size(), 3u);
}

}  // namespace
