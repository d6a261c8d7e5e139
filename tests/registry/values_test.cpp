// Values: the size-in/size-out rules, exact storage of types and bytes, names, RegGetValue's rules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "registry_test_util.h"

using namespace registry_test;

namespace {

constexpr DWORD kSentinel = 0xdeadbeef;

class ValuesTest : public testing::Test {
 protected:
  void SetUp() override {
    path_ = OwnKeyPath(u"Values");
    *key_.put() = CreateKey(HKEY_CURRENT_USER, path_.c_str());
    ASSERT_NE(key_.get(), nullptr);
  }
  void Set(const char16_t* name, DWORD type, const std::vector<BYTE>& data) {
    ASSERT_EQ(RegSetValueExW(key_.get(), name, 0, type, data.data(), DWORD(data.size())), ERROR_SUCCESS);
  }
  std::u16string path_;
  Key key_;
};

TEST_F(ValuesTest, QueryValueExSizeRules) {
  Set(u"Str", REG_SZ, WideBytes(u"abc"));
  Set(u"Dw", REG_DWORD, DwordBytes(49));
  Set(u"Bin", REG_BINARY, {1, 2, 3, 4, 5, 6});
  Set(u"Empty", REG_SZ, {});
  struct Row {
    const char16_t* name;
    bool buffer;
    DWORD cb_in;
    LONG err;
    DWORD cb_out;
    DWORD type;
  } rows[] = {
      {u"Str", true, 8, ERROR_SUCCESS, 8, REG_SZ},
      {u"Str", true, 100, ERROR_SUCCESS, 8, REG_SZ},
      {u"Str", true, 7, ERROR_MORE_DATA, 8, REG_SZ},
      {u"Str", false, 0, ERROR_SUCCESS, 8, REG_SZ},
      {u"STR", false, 3, ERROR_SUCCESS, 8, REG_SZ},
      {u"Dw", true, 4, ERROR_SUCCESS, 4, REG_DWORD},
      {u"Dw", true, 3, ERROR_MORE_DATA, 4, REG_DWORD},
      {u"Bin", true, 4, ERROR_MORE_DATA, 6, REG_BINARY},
      {u"Empty", true, 4, ERROR_SUCCESS, 0, REG_SZ},
      {u"Missing", true, 4, ERROR_FILE_NOT_FOUND, 4, kSentinel},
      {u"Missing", false, 4, ERROR_FILE_NOT_FOUND, 4, kSentinel},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.name, r.name + std::char_traits<char16_t>::length(r.name)) + " cb " +
                 std::to_string(r.cb_in));
    BYTE buf[128];
    std::memset(buf, 0xcc, sizeof buf);
    DWORD type = kSentinel, cb = r.cb_in;
    EXPECT_EQ(RegQueryValueExW(key_.get(), r.name, nullptr, &type, r.buffer ? buf : nullptr, &cb), r.err);
    EXPECT_EQ(cb, r.cb_out);
    EXPECT_EQ(type, r.type);
    if (r.err != ERROR_SUCCESS) {
      EXPECT_EQ(buf[0], 0xcc) << "a failed read leaves the buffer alone";
    }
  }
}

// The read-only checkout rule: open with KEY_QUERY_VALUE, read with a 4-byte buffer, on when the
// size is above 0 and the first byte is '1'.
bool CheckoutReadOnlyOn() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Tarvik Software\\KORVEX\\SVN", 0, KEY_QUERY_VALUE, &key) !=
      ERROR_SUCCESS)
    return false;
  BYTE data[4] = {0, 0, 0, 0};
  DWORD size = 4;
  LONG err = RegQueryValueExA(key, "CHECKOUTREADONLY", nullptr, nullptr, data, &size);
  RegCloseKey(key);
  return err == ERROR_SUCCESS && size > 0 && data[0] == 0x31;
}

TEST(ValuesAnsi, FourByteBufferRule) {
  Key key(CreateKey(HKEY_CURRENT_USER, u"Software\\Tarvik Software\\KORVEX\\SVN"));
  ASSERT_NE(key.get(), nullptr);
  struct Row {
    DWORD type;
    std::vector<BYTE> data;
    bool on;
  } rows[] = {
      {REG_SZ, WideBytes(u"1"), true},      {REG_SZ, WideBytes(u"12"), true},
      {REG_SZ, WideBytes(u"123"), true},    {REG_SZ, WideBytes(u"1234"), false},
      {REG_SZ, WideBytes(u"0"), false},     {REG_SZ, {}, false},
      {REG_DWORD, DwordBytes(1), false},    {REG_DWORD, DwordBytes(49), true},
      {REG_BINARY, {0x31, 0, 0, 0, 0}, false},
  };
  EXPECT_FALSE(CheckoutReadOnlyOn()) << "no value";
  for (const Row& r : rows) {
    ASSERT_EQ(RegSetValueExW(key.get(), u"CHECKOUTREADONLY", 0, r.type, r.data.data(), DWORD(r.data.size())),
              ERROR_SUCCESS);
    EXPECT_EQ(CheckoutReadOnlyOn(), r.on) << "type " << r.type << " size " << r.data.size();
  }
  ASSERT_EQ(RegDeleteValueW(key.get(), u"CHECKOUTREADONLY"), ERROR_SUCCESS);
  EXPECT_FALSE(CheckoutReadOnlyOn());
}

TEST_F(ValuesTest, TypesAndBytesStoredExactly) {
  struct Row {
    const char16_t* name;
    DWORD type;
    std::vector<BYTE> data;
  } rows[] = {
      {u"unterminated", REG_SZ, WideBytes(u"abc", false)},
      {u"odd", REG_SZ, {'a', 0, 'b'}},
      {u"expand", REG_EXPAND_SZ, WideBytes(u"%HOME%\\x")},
      {u"multi", REG_MULTI_SZ, WideBytes(std::u16string(u"a\0bc\0", 5))},
      {u"binary", REG_BINARY, {0, 1, 0xff, 0}},
      {u"dword", REG_DWORD, DwordBytes(0x12345678)},
      {u"big", REG_DWORD_BIG_ENDIAN, {0x12, 0x34, 0x56, 0x78}},
      {u"qword", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}},
      {u"none", REG_NONE, {}},
      {u"custom", 0x12345, {9}},
      {u"large", REG_BINARY, std::vector<BYTE>(100000, 0x5a)},
  };
  for (const Row& r : rows) Set(r.name, r.type, r.data);
  for (const Row& r : rows) {
    DWORD type = kSentinel;
    std::vector<BYTE> data;
    ASSERT_EQ(ReadValue(key_.get(), r.name, &type, &data), ERROR_SUCCESS);
    EXPECT_EQ(type, r.type);
    EXPECT_EQ(data, r.data);
  }
}

TEST_F(ValuesTest, NamesAreCaseInsensitiveAndKeepTheirSpelling) {
  ASSERT_EQ(SetString(key_.get(), u"MyValue", u"one"), ERROR_SUCCESS);
  ASSERT_EQ(SetString(key_.get(), u"MYVALUE", u"two"), ERROR_SUCCESS);
  ASSERT_EQ(SetString(key_.get(), u"Stra\u00dfe\u00c4", u"x"), ERROR_SUCCESS);
  DWORD type;
  std::vector<BYTE> data;
  ASSERT_EQ(ReadValue(key_.get(), u"myvalue", &type, &data), ERROR_SUCCESS);
  EXPECT_EQ(data, WideBytes(u"two"));
  EXPECT_EQ(ReadValue(key_.get(), u"STRA\u00dfE\u00e4", &type, &data), ERROR_SUCCESS);
  EXPECT_EQ(ValueNames(key_.get()), (std::vector<std::u16string>{u"MyValue", u"Stra\u00dfe\u00c4"}));
}

TEST_F(ValuesTest, EmptyAndNullNameAreTheDefaultValue) {
  ASSERT_EQ(SetString(key_.get(), nullptr, u"default"), ERROR_SUCCESS);
  DWORD type;
  std::vector<BYTE> data;
  ASSERT_EQ(ReadValue(key_.get(), u"", &type, &data), ERROR_SUCCESS);
  EXPECT_EQ(data, WideBytes(u"default"));
  ASSERT_EQ(RegDeleteValueW(key_.get(), u""), ERROR_SUCCESS);
  EXPECT_EQ(ReadValue(key_.get(), nullptr, &type, &data), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteValueW(key_.get(), nullptr), ERROR_FILE_NOT_FOUND);
}

TEST_F(ValuesTest, QueryValueAndSetValueUseTheSubkeysDefault) {
  ASSERT_EQ(RegSetValueW(key_.get(), u"Sub\\Deeper", REG_SZ, u"text", 0), ERROR_SUCCESS);
  char16_t buf[16];
  LONG cb = sizeof buf;
  ASSERT_EQ(RegQueryValueW(key_.get(), u"sub\\deeper", buf, &cb), ERROR_SUCCESS);
  EXPECT_EQ(cb, 10);
  EXPECT_EQ(std::u16string(buf), u"text");
  cb = sizeof buf;
  ASSERT_EQ(RegQueryValueW(key_.get(), u"Sub", buf, &cb), ERROR_SUCCESS) << "no default value reads as empty";
  EXPECT_EQ(cb, 2);
  EXPECT_EQ(buf[0], 0);
  cb = 4;
  EXPECT_EQ(RegQueryValueW(key_.get(), u"Sub\\Deeper", buf, &cb), ERROR_MORE_DATA);
  EXPECT_EQ(cb, 10);
  EXPECT_EQ(RegQueryValueW(key_.get(), u"Nope", buf, &cb), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegSetValueW(key_.get(), u"Sub", REG_DWORD, u"x", 0), ERROR_INVALID_PARAMETER);
}

TEST_F(ValuesTest, GetValueTypeRulesAndTerminators) {
  setenv("REGTEST_VAR", "/opt/x", 1);
  Set(u"sz", REG_SZ, WideBytes(u"abc", false));
  Set(u"dw", REG_DWORD, DwordBytes(7));
  Set(u"bin4", REG_BINARY, {1, 0, 0, 0});
  Set(u"bin3", REG_BINARY, {1, 0, 0});
  Set(u"exp", REG_EXPAND_SZ, WideBytes(u"%REGTEST_VAR%\\y%UNSET_REGTEST%"));
  Set(u"multi", REG_MULTI_SZ, WideBytes(std::u16string(u"a\0b", 3), false));
  struct Row {
    const char16_t* name;
    DWORD flags;
    LONG err;
    DWORD type;
    std::vector<BYTE> data;
  } rows[] = {
      {u"sz", RRF_RT_REG_SZ, ERROR_SUCCESS, REG_SZ, WideBytes(u"abc")},
      {u"sz", RRF_RT_ANY, ERROR_SUCCESS, REG_SZ, WideBytes(u"abc")},
      {u"sz", RRF_RT_REG_DWORD, ERROR_UNSUPPORTED_TYPE, REG_SZ, WideBytes(u"abc")},
      {u"dw", RRF_RT_DWORD, ERROR_SUCCESS, REG_DWORD, DwordBytes(7)},
      {u"dw", RRF_RT_REG_SZ | RRF_RT_REG_MULTI_SZ, ERROR_UNSUPPORTED_TYPE, REG_DWORD, DwordBytes(7)},
      {u"bin4", RRF_RT_DWORD, ERROR_SUCCESS, REG_BINARY, {1, 0, 0, 0}},
      {u"bin3", RRF_RT_DWORD, ERROR_DATATYPE_MISMATCH, REG_BINARY, {1, 0, 0}},
      {u"bin3", RRF_RT_REG_BINARY, ERROR_SUCCESS, REG_BINARY, {1, 0, 0}},
      {u"exp", RRF_RT_REG_SZ, ERROR_SUCCESS, REG_SZ, WideBytes(u"/opt/x\\y%UNSET_REGTEST%")},
      {u"exp", RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, ERROR_SUCCESS, REG_EXPAND_SZ,
       WideBytes(u"%REGTEST_VAR%\\y%UNSET_REGTEST%")},
      {u"exp", RRF_RT_REG_EXPAND_SZ, ERROR_INVALID_PARAMETER, kSentinel, {}},
      {u"multi", RRF_RT_REG_MULTI_SZ, ERROR_SUCCESS, REG_MULTI_SZ, WideBytes(std::u16string(u"a\0b\0", 4))},
      {u"sz", 0, ERROR_INVALID_PARAMETER, kSentinel, {}},
      {u"missing", RRF_RT_ANY, ERROR_FILE_NOT_FOUND, kSentinel, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "flags " << std::hex << r.flags);
    DWORD type = kSentinel, cb = 0;
    LONG err = RegGetValueW(key_.get(), nullptr, r.name, r.flags, &type, nullptr, &cb);
    ASSERT_EQ(err, r.err);
    EXPECT_EQ(type, r.type);
    // A refused type is reported with the value's size and data, as an accepted one.
    if (r.data.empty()) continue;
    EXPECT_EQ(cb, r.data.size()) << "the size asked for counts the added terminator";
    std::vector<BYTE> data(cb);
    ASSERT_EQ(RegGetValueW(key_.get(), nullptr, r.name, r.flags, &type, data.data(), &cb), r.err);
    EXPECT_EQ(data, r.data);
  }
}

TEST_F(ValuesTest, GetValueSmallBufferSubkeyAndZeroOnFailure) {
  Key sub(CreateKey(key_.get(), u"Inner"));
  ASSERT_EQ(SetString(sub.get(), u"s", u"hello"), ERROR_SUCCESS);
  BYTE buf[6];
  std::memset(buf, 0xcc, sizeof buf);
  DWORD cb = sizeof buf, type = 0;
  EXPECT_EQ(RegGetValueW(key_.get(), u"INNER", u"s", RRF_RT_REG_SZ | RRF_ZEROONFAILURE, &type, buf, &cb),
            ERROR_MORE_DATA);
  EXPECT_EQ(cb, 12u);
  for (BYTE b : buf) EXPECT_EQ(b, 0);
  cb = sizeof buf;
  EXPECT_EQ(RegGetValueW(key_.get(), u"Missing", u"s", RRF_RT_ANY, &type, buf, &cb), ERROR_FILE_NOT_FOUND);
  char abuf[8];
  cb = sizeof abuf;
  ASSERT_EQ(RegGetValueA(key_.get(), "Inner", "s", RRF_RT_REG_SZ, &type, abuf, &cb), ERROR_SUCCESS);
  EXPECT_EQ(cb, 6u);
  EXPECT_STREQ(abuf, "hello");
}

TEST_F(ValuesTest, AnsiFormsConvertNamesAndStringData) {
  const char text[] = "ansi text";
  ASSERT_EQ(RegSetValueExA(key_.get(), "AnsiName", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text),
            ERROR_SUCCESS);
  DWORD type;
  std::vector<BYTE> data;
  ASSERT_EQ(ReadValue(key_.get(), u"ansiname", &type, &data), ERROR_SUCCESS);
  EXPECT_EQ(data, WideBytes(u"ansi text"));
  char buf[32];
  DWORD cb = sizeof buf;
  ASSERT_EQ(RegQueryValueExA(key_.get(), "ANSINAME", nullptr, &type, reinterpret_cast<BYTE*>(buf), &cb),
            ERROR_SUCCESS);
  EXPECT_EQ(cb, sizeof text);
  EXPECT_STREQ(buf, text);
  cb = 0;
  EXPECT_EQ(RegQueryValueExA(key_.get(), "AnsiName", nullptr, nullptr, nullptr, &cb), ERROR_SUCCESS);
  EXPECT_EQ(cb, sizeof text) << "the size of the ANSI form";
  const BYTE bin[] = {0, 0xff, 0x10};
  ASSERT_EQ(RegSetValueExA(key_.get(), "Bin", 0, REG_BINARY, bin, 3), ERROR_SUCCESS);
  char name[16];
  DWORD cch = sizeof name;
  cb = sizeof buf;
  ASSERT_EQ(RegEnumValueA(key_.get(), 1, name, &cch, nullptr, &type, reinterpret_cast<BYTE*>(buf), &cb),
            ERROR_SUCCESS);
  EXPECT_STREQ(name, "Bin");
  EXPECT_EQ(cch, 3u);
  EXPECT_EQ(cb, 3u);
  EXPECT_EQ(std::memcmp(buf, bin, 3), 0);
  cch = 3;
  EXPECT_EQ(RegEnumValueA(key_.get(), 1, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
}

TEST_F(ValuesTest, BadArgumentsAndAccess) {
  Key closed(CreateKey(key_.get(), u"Closed"));
  HKEY stale = closed.get();
  closed.reset();
  HKEY bogus = reinterpret_cast<HKEY>(uintptr_t(0x1234));
  BYTE buf[4];
  DWORD cb = 4;
  for (HKEY bad : {HKEY(nullptr), stale, bogus}) {
    EXPECT_EQ(RegQueryValueExW(bad, u"x", nullptr, nullptr, buf, &cb), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegSetValueExW(bad, u"x", 0, REG_BINARY, buf, 4), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegDeleteValueW(bad, u"x"), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegGetValueW(bad, nullptr, u"x", RRF_RT_ANY, nullptr, buf, &cb), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegQueryValueExA(bad, "x", nullptr, nullptr, buf, &cb), ERROR_INVALID_HANDLE);
  }
  Set(u"x", REG_BINARY, {1, 2, 3, 4});
  DWORD reserved = 0;
  char16_t name[8];
  DWORD cch = 8;
  EXPECT_EQ(RegQueryValueExW(key_.get(), u"x", nullptr, nullptr, buf, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegQueryValueExW(key_.get(), u"x", &reserved, nullptr, buf, &cb), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegSetValueExW(key_.get(), u"x", 0, REG_BINARY, nullptr, 4), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegEnumValueW(key_.get(), 0, nullptr, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegEnumValueW(key_.get(), 0, name, nullptr, nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegEnumValueW(key_.get(), 0, name, &cch, nullptr, nullptr, buf, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegGetValueW(key_.get(), nullptr, u"x", RRF_RT_ANY, nullptr, buf, nullptr), ERROR_INVALID_PARAMETER);

  Key read_only;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, KEY_READ, read_only.put()), ERROR_SUCCESS);
  cb = 4;
  EXPECT_EQ(RegQueryValueExW(read_only.get(), u"x", nullptr, nullptr, buf, &cb), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExW(read_only.get(), u"x", 0, REG_BINARY, buf, 4), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteValueW(read_only.get(), u"x"), ERROR_ACCESS_DENIED);
  Key query_only;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_QUERY_VALUE, query_only.put()), ERROR_SUCCESS);
  cch = 8;
  EXPECT_EQ(RegEnumKeyExW(query_only.get(), 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_ACCESS_DENIED);
  Key created;
  EXPECT_EQ(RegCreateKeyExW(read_only.get(), u"New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, created.put(), nullptr),
            ERROR_ACCESS_DENIED);
}

}  // namespace

namespace {

// The ANSI forms follow the registry's ANSI code page.
TEST(ValuesAnsi, ConvertThroughTheAnsiCodePage) {
  Key cp(CreateKey(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage"));
  ASSERT_EQ(SetString(cp.get(), u"ACP", u"1252"), ERROR_SUCCESS);
  ASSERT_EQ(GetACP(), 1252u);
  Key key(CreateKey(HKEY_CURRENT_USER, u"Software\\Ansi"));
  const char text[] = "caf\xe9";  // "café" in code page 1252
  ASSERT_EQ(RegSetValueExA(key.get(), "na\xefve", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text),
            ERROR_SUCCESS);
  DWORD type;
  std::vector<BYTE> data;
  ASSERT_EQ(ReadValue(key.get(), u"NA\u00cfVE", &type, &data), ERROR_SUCCESS);
  EXPECT_EQ(data, WideBytes(u"caf\u00e9"));
  char buf[8];
  DWORD cb = sizeof buf;
  ASSERT_EQ(RegQueryValueExA(key.get(), "na\xefve", nullptr, &type, reinterpret_cast<BYTE*>(buf), &cb), ERROR_SUCCESS);
  EXPECT_EQ(cb, 5u);
  EXPECT_STREQ(buf, text);
}

}  // namespace
