// Keys: creation, paths, case, enumeration order and end, key information, delete rules, handles.
#include <gtest/gtest.h>

#include <thread>

#include "registry_test_util.h"

using namespace registry_test;

namespace {

class KeysTest : public testing::Test {
 protected:
  void SetUp() override {
    *root_.put() = CreateKey(HKEY_CURRENT_USER, OwnKeyPath(u"Keys").c_str());
    ASSERT_NE(root_.get(), nullptr);
  }
  Key root_;
};

TEST_F(KeysTest, CreateReportsDispositionAndMakesTheWholePath) {
  Key a, b, c;
  DWORD disp = 0;
  ASSERT_EQ(RegCreateKeyExW(root_.get(), u"One\\Two\\Three", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                            nullptr, a.put(), &disp),
            ERROR_SUCCESS);
  EXPECT_EQ(disp, DWORD(REG_CREATED_NEW_KEY));
  ASSERT_EQ(RegCreateKeyExW(root_.get(), u"ONE\\two\\THREE\\", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, b.put(), &disp),
            ERROR_SUCCESS);
  EXPECT_EQ(disp, DWORD(REG_OPENED_EXISTING_KEY));
  EXPECT_NE(a.get(), b.get());
  ASSERT_EQ(SetString(a.get(), u"v", u"same key"), ERROR_SUCCESS);
  DWORD type;
  std::vector<BYTE> data;
  EXPECT_EQ(ReadValue(b.get(), u"v", &type, &data), ERROR_SUCCESS);
  ASSERT_EQ(RegOpenKeyExW(root_.get(), u"one", 0, KEY_READ, c.put()), ERROR_SUCCESS);
  EXPECT_EQ(SubkeyNames(c.get()), std::vector<std::u16string>{u"Two"}) << "the first spelling stays";
}

TEST_F(KeysTest, PathRules) {
  struct Row {
    const char16_t* path;
    LONG open_err;
  } rows[] = {
      {u"\\Leading", ERROR_BAD_PATHNAME},
      {u"Double\\\\Slash", ERROR_BAD_PATHNAME},
      {u"Trailing\\", ERROR_SUCCESS},
      {u"Trailing\\\\", ERROR_SUCCESS},
      {u"Trailing\\Inner\\\\\\", ERROR_SUCCESS},
      {u"Plain", ERROR_SUCCESS},
      {u"\\", ERROR_BAD_PATHNAME},
  };
  for (const Row& r : rows) {
    Key k;
    EXPECT_EQ(RegCreateKeyExW(root_.get(), r.path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, k.put(), nullptr),
              r.open_err);
    Key o;
    EXPECT_EQ(RegOpenKeyExW(root_.get(), r.path, 0, KEY_READ, o.put()), r.open_err);
    if (r.open_err != ERROR_SUCCESS) {
      EXPECT_EQ(o.get(), nullptr);
    }
  }
  // Trailing backslashes name the key itself, in the ANSI forms too.
  Key plain, trailing;
  ASSERT_EQ(RegOpenKeyExW(root_.get(), u"Trailing", 0, KEY_ALL_ACCESS, plain.put()), ERROR_SUCCESS);
  ASSERT_EQ(SetString(plain.get(), u"v", u"same"), ERROR_SUCCESS);
  ASSERT_EQ(RegOpenKeyExA(root_.get(), "Trailing\\\\", 0, KEY_READ, trailing.put()), ERROR_SUCCESS);
  DWORD type;
  std::vector<BYTE> data;
  ASSERT_EQ(ReadValue(trailing.get(), u"v", &type, &data), ERROR_SUCCESS);
  EXPECT_EQ(data, WideBytes(u"same"));
  EXPECT_EQ(SubkeyNames(plain.get()), std::vector<std::u16string>{u"Inner"});
  std::u16string longest(255, u'k'), too_long(256, u'k');
  Key k;
  EXPECT_EQ(RegCreateKeyExW(root_.get(), longest.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, k.put(), nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(RegCreateKeyExW(root_.get(), too_long.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, k.put(), nullptr),
            ERROR_INVALID_PARAMETER);
  Key missing;
  EXPECT_EQ(RegOpenKeyExW(root_.get(), u"Plain\\Missing", 0, KEY_READ, missing.put()), ERROR_FILE_NOT_FOUND);
}

TEST_F(KeysTest, EnumerationIsSortedCaseInsensitivelyAndEnds) {
  for (const char16_t* n : {u"beta", u"_under", u"Gamma", u"alpha2", u"Zed", u"Alpha"}) {
    Key k(CreateKey(root_.get(), n));
    ASSERT_NE(k.get(), nullptr);
  }
  // Upper-cased order: '_' sorts after the letters.
  EXPECT_EQ(SubkeyNames(root_.get()),
            (std::vector<std::u16string>{u"Alpha", u"alpha2", u"beta", u"Gamma", u"Zed", u"_under"}));
  char16_t name[8];
  DWORD cch = 6;
  EXPECT_EQ(RegEnumKeyExW(root_.get(), 1, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  cch = 7;
  FILETIME ft = {0, 0};
  ASSERT_EQ(RegEnumKeyExW(root_.get(), 1, name, &cch, nullptr, nullptr, nullptr, &ft), ERROR_SUCCESS);
  EXPECT_EQ(cch, 6u);
  EXPECT_EQ(std::u16string(name), u"alpha2");
  EXPECT_NE(ft.dwHighDateTime, 0u);
  cch = 8;
  EXPECT_EQ(RegEnumKeyExW(root_.get(), 6, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(RegEnumKeyW(root_.get(), 0, name, 8), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"Alpha");
  EXPECT_EQ(RegEnumKeyW(root_.get(), 0, name, 5), ERROR_MORE_DATA);
  char aname[8];
  DWORD acch = 8;
  ASSERT_EQ(RegEnumKeyExA(root_.get(), 5, aname, &acch, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_STREQ(aname, "_under");
}

TEST_F(KeysTest, ValuesEnumerateInCreationOrder) {
  for (const char16_t* n : {u"zeta", u"Alpha", u"", u"mid"}) ASSERT_EQ(SetString(root_.get(), n, u"x"), ERROR_SUCCESS);
  ASSERT_EQ(SetString(root_.get(), u"ALPHA", u"overwritten keeps its place"), ERROR_SUCCESS);
  EXPECT_EQ(ValueNames(root_.get()), (std::vector<std::u16string>{u"zeta", u"Alpha", u"", u"mid"}));
  char16_t name[8];
  DWORD cch = 8, type = 0, cb = 2;
  BYTE data[2];
  EXPECT_EQ(RegEnumValueW(root_.get(), 1, name, &cch, nullptr, &type, data, &cb), ERROR_MORE_DATA);
  EXPECT_EQ(cb, 56u);
  cch = 8;
  EXPECT_EQ(RegEnumValueW(root_.get(), 4, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  cch = 4;
  EXPECT_EQ(RegEnumValueW(root_.get(), 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
}

TEST_F(KeysTest, QueryInfoKeyCountsAndMaximumLengths) {
  Key a(CreateKey(root_.get(), u"Short")), b(CreateKey(root_.get(), u"MuchLongerName"));
  Key grandchild(CreateKey(b.get(), u"NotCountedBecauseDeeperDown"));
  ASSERT_EQ(SetString(root_.get(), u"name12345", u"x"), ERROR_SUCCESS);
  std::vector<BYTE> big(300, 1);
  ASSERT_EQ(RegSetValueExW(root_.get(), u"b", 0, REG_BINARY, big.data(), DWORD(big.size())), ERROR_SUCCESS);
  DWORD subkeys = 0xdeadbeef, max_subkey = 0xdeadbeef, max_class = 0xdeadbeef, values = 0xdeadbeef,
        max_name = 0xdeadbeef, max_data = 0xdeadbeef;
  char16_t cls[4] = {u'x'};
  DWORD cls_len = 4;
  FILETIME ft = {0, 0};
  ASSERT_EQ(RegQueryInfoKeyW(root_.get(), cls, &cls_len, nullptr, &subkeys, &max_subkey, &max_class, &values,
                             &max_name, &max_data, nullptr, &ft),
            ERROR_SUCCESS);
  EXPECT_EQ(subkeys, 2u);
  EXPECT_EQ(max_subkey, 14u);
  EXPECT_EQ(max_class, 0u);
  EXPECT_EQ(values, 2u);
  EXPECT_EQ(max_name, 9u);
  EXPECT_EQ(max_data, 300u);
  EXPECT_EQ(cls_len, 0u);
  EXPECT_EQ(cls[0], 0);
  EXPECT_NE(ft.dwHighDateTime, 0u);
  ASSERT_EQ(RegQueryInfoKeyW(grandchild.get(), nullptr, nullptr, nullptr, &subkeys, &max_subkey, nullptr, &values,
                             &max_name, &max_data, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subkeys + max_subkey + values + max_name + max_data, 0u);
  EXPECT_EQ(RegQueryInfoKeyW(root_.get(), cls, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_INVALID_PARAMETER);
  ASSERT_EQ(RegQueryInfoKeyA(root_.get(), nullptr, nullptr, nullptr, &subkeys, &max_subkey, nullptr, &values,
                             &max_name, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subkeys, 2u);
  EXPECT_EQ(max_subkey, 14u);
  EXPECT_EQ(max_name, 9u);
}

TEST_F(KeysTest, DeleteKeyRules) {
  Key parent(CreateKey(root_.get(), u"Parent\\Child"));
  EXPECT_EQ(RegDeleteKeyW(root_.get(), u"Parent"), ERROR_ACCESS_DENIED) << "a key with subkeys stays";
  EXPECT_EQ(RegDeleteKeyW(root_.get(), u"parent\\CHILD"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyW(root_.get(), u"Parent\\Child"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKeyExW(root_.get(), u"Parent", KEY_WOW64_64KEY, 0), ERROR_SUCCESS);
  EXPECT_EQ(SubkeyNames(root_.get()), std::vector<std::u16string>{});
  EXPECT_EQ(RegDeleteKeyW(root_.get(), nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u""), ERROR_ACCESS_DENIED);
  Key self(CreateKey(root_.get(), u"Self"));
  EXPECT_EQ(RegDeleteKeyW(self.get(), u""), ERROR_SUCCESS) << "an empty subkey names the key itself";
  EXPECT_EQ(SubkeyNames(root_.get()), std::vector<std::u16string>{});
}

TEST_F(KeysTest, DeleteTreeRemovesEverythingBelow) {
  Key deep(CreateKey(root_.get(), u"Tree\\A\\B\\C"));
  Key other(CreateKey(root_.get(), u"Tree\\D"));
  ASSERT_EQ(SetString(deep.get(), u"v", u"x"), ERROR_SUCCESS);
  Key tree;
  ASSERT_EQ(RegOpenKeyExW(root_.get(), u"Tree", 0, KEY_ALL_ACCESS, tree.put()), ERROR_SUCCESS);
  ASSERT_EQ(SetString(tree.get(), u"top", u"x"), ERROR_SUCCESS);
  // No subkey: the contents go, the key stays.
  ASSERT_EQ(RegDeleteTreeW(tree.get(), nullptr), ERROR_SUCCESS);
  EXPECT_EQ(SubkeyNames(tree.get()), std::vector<std::u16string>{});
  EXPECT_EQ(ValueNames(tree.get()), std::vector<std::u16string>{});
  EXPECT_EQ(SubkeyNames(root_.get()), std::vector<std::u16string>{u"Tree"});
  Key again(CreateKey(root_.get(), u"Tree\\X\\Y"));
  ASSERT_EQ(RegDeleteTreeA(root_.get(), "TREE"), ERROR_SUCCESS);
  EXPECT_EQ(SubkeyNames(root_.get()), std::vector<std::u16string>{});
  EXPECT_EQ(RegDeleteTreeW(root_.get(), u"Tree"), ERROR_FILE_NOT_FOUND);
}

TEST_F(KeysTest, HandlesToDeletedKeysReportKeyDeleted) {
  Key doomed(CreateKey(root_.get(), u"Doomed"));
  Key reopened;
  ASSERT_EQ(RegOpenKeyExW(root_.get(), u"Doomed", 0, KEY_ALL_ACCESS, reopened.put()), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteKeyW(root_.get(), u"Doomed"), ERROR_SUCCESS);
  Key recreated(CreateKey(root_.get(), u"Doomed"));  // a new key of the same name is another key
  for (HKEY h : {doomed.get(), reopened.get()}) {
    BYTE buf[4];
    DWORD cb = 4;
    char16_t name[8];
    DWORD cch = 8;
    EXPECT_EQ(RegQueryValueExW(h, u"v", nullptr, nullptr, buf, &cb), ERROR_KEY_DELETED);
    EXPECT_EQ(RegSetValueExW(h, u"v", 0, REG_BINARY, buf, 4), ERROR_KEY_DELETED);
    EXPECT_EQ(RegEnumKeyExW(h, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
    EXPECT_EQ(RegEnumValueW(h, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
    EXPECT_EQ(RegQueryInfoKeyW(h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_KEY_DELETED);
    Key sub;
    EXPECT_EQ(RegCreateKeyExW(h, u"Sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, sub.put(), nullptr),
              ERROR_KEY_DELETED);
  }
  EXPECT_EQ(RegCloseKey(doomed.get()), ERROR_SUCCESS);
  *doomed.put() = nullptr;
  EXPECT_EQ(ValueNames(recreated.get()), std::vector<std::u16string>{});
}

TEST_F(KeysTest, BadHandlesAndNullResults) {
  Key closed(CreateKey(root_.get(), u"Closed"));
  HKEY stale = closed.get();
  ASSERT_EQ(RegCloseKey(stale), ERROR_SUCCESS);
  *closed.put() = nullptr;
  EXPECT_EQ(RegCloseKey(stale), ERROR_INVALID_HANDLE);
  HKEY bogus = reinterpret_cast<HKEY>(uintptr_t(0x4321));
  for (HKEY bad : {HKEY(nullptr), stale, bogus}) {
    HKEY out = reinterpret_cast<HKEY>(uintptr_t(1));
    char16_t name[8];
    DWORD cch = 8;
    EXPECT_EQ(RegOpenKeyExW(bad, u"x", 0, KEY_READ, &out), ERROR_INVALID_HANDLE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(RegCreateKeyExW(bad, u"x", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &out, nullptr), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegEnumKeyExW(bad, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegDeleteKeyW(bad, u"x"), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegDeleteTreeW(bad, nullptr), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegFlushKey(bad), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegOpenKeyW(bad, nullptr, &out), ERROR_INVALID_HANDLE);
  }
  EXPECT_EQ(RegOpenKeyExW(root_.get(), u"x", 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegCreateKeyExW(root_.get(), u"x", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, nullptr, nullptr),
            ERROR_INVALID_PARAMETER);
  char16_t name[8];
  EXPECT_EQ(RegEnumKeyExW(root_.get(), 0, name, nullptr, nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS) << "predefined keys stay open";
  EXPECT_EQ(RegFlushKey(root_.get()), ERROR_SUCCESS);
  HKEY same = nullptr;
  EXPECT_EQ(RegOpenKeyW(root_.get(), nullptr, &same), ERROR_SUCCESS);
  EXPECT_EQ(same, root_.get());
}

TEST_F(KeysTest, HandlesWorkAcrossThreadsAndWritesAreNotLost) {
  constexpr int kThreads = 8, kValues = 100;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kValues; ++i) {
        std::string n = "t" + std::to_string(t) + "v" + std::to_string(i);
        DWORD v = DWORD(t * 1000 + i);
        RegSetValueExW(root_.get(), std::u16string(n.begin(), n.end()).c_str(), 0, REG_DWORD,
                       reinterpret_cast<BYTE*>(&v), 4);
      }
    });
  }
  for (auto& th : threads) th.join();
  DWORD values = 0;
  ASSERT_EQ(RegQueryInfoKeyW(root_.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                             nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(values, DWORD(kThreads * kValues));
}

}  // namespace
