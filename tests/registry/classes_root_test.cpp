// HKEY_CLASSES_ROOT: the user's Software\Classes over the machine's.
#include <gtest/gtest.h>

#include "registry_test_util.h"

using namespace registry_test;

namespace {

std::u16string ReadString(HKEY key, const char16_t* sub, const char16_t* name) {
  char16_t buf[64] = {0};
  DWORD cb = sizeof buf;
  if (RegGetValueW(key, sub, name, RRF_RT_REG_SZ, nullptr, buf, &cb) != ERROR_SUCCESS) return u"<none>";
  return buf;
}

TEST(ClassesRoot, ReadsSeeTheUserFirstThenTheMachine) {
  Key m(CreateKey(HKEY_LOCAL_MACHINE, u"Software\\Classes\\Thing.1"));
  Key u(CreateKey(HKEY_CURRENT_USER, u"Software\\Classes\\Thing.1"));
  Key mo(CreateKey(HKEY_LOCAL_MACHINE, u"Software\\Classes\\MachineOnly"));
  ASSERT_EQ(SetString(m.get(), u"", u"machine"), ERROR_SUCCESS);
  ASSERT_EQ(SetString(m.get(), u"MachineValue", u"m"), ERROR_SUCCESS);
  ASSERT_EQ(SetString(u.get(), u"", u"user"), ERROR_SUCCESS);
  ASSERT_EQ(SetString(mo.get(), u"", u"only"), ERROR_SUCCESS);
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, u"thing.1", u""), u"user");
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, u"Thing.1", u"MachineValue"), u"m");
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, u"MachineOnly", nullptr), u"only");
  Key merged;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Thing.1", 0, KEY_READ, merged.put()), ERROR_SUCCESS);
  EXPECT_EQ(ValueNames(merged.get()), (std::vector<std::u16string>{u"", u"MachineValue"}));
  DWORD values = 0;
  ASSERT_EQ(RegQueryInfoKeyW(merged.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                             nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(values, 2u);
  Key missing;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Nothing", 0, KEY_READ, missing.put()), ERROR_FILE_NOT_FOUND);
}

TEST(ClassesRoot, EnumerationMergesWithoutDuplicates) {
  for (const char16_t* n : {u"Software\\Classes\\CLSID\\{B}", u"Software\\Classes\\CLSID\\{A}"}) {
    Key k(CreateKey(HKEY_LOCAL_MACHINE, n));
  }
  for (const char16_t* n : {u"Software\\Classes\\CLSID\\{b}", u"Software\\Classes\\CLSID\\{C}"}) {
    Key k(CreateKey(HKEY_CURRENT_USER, n));
  }
  Key clsid;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"CLSID", 0, KEY_READ, clsid.put()), ERROR_SUCCESS);
  EXPECT_EQ(SubkeyNames(clsid.get()), (std::vector<std::u16string>{u"{A}", u"{b}", u"{C}"}));
  DWORD subkeys = 0;
  ASSERT_EQ(RegQueryInfoKeyW(clsid.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subkeys, 3u);
}

TEST(ClassesRoot, WritesGoWhereReadsFindThem) {
  // A new key goes to the machine's side.
  Key created;
  DWORD disp = 0;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"New.Prog\\CurVer", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            created.put(), &disp),
            ERROR_SUCCESS);
  EXPECT_EQ(disp, DWORD(REG_CREATED_NEW_KEY));
  ASSERT_EQ(SetString(created.get(), u"", u"New.Prog.2"), ERROR_SUCCESS);
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, u"Software\\Classes\\New.Prog\\CurVer", u""), u"New.Prog.2");
  EXPECT_EQ(ReadString(HKEY_CURRENT_USER, u"Software\\Classes\\New.Prog\\CurVer", u""), u"<none>");

  // A key the user has takes the value there, so that reads through the view see it.
  Key m(CreateKey(HKEY_LOCAL_MACHINE, u"Software\\Classes\\Both"));
  Key u(CreateKey(HKEY_CURRENT_USER, u"Software\\Classes\\Both"));
  ASSERT_EQ(SetString(u.get(), u"v", u"old user"), ERROR_SUCCESS);
  Key both;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Both", 0, KEY_ALL_ACCESS, both.put()), ERROR_SUCCESS);
  ASSERT_EQ(SetString(both.get(), u"v", u"new"), ERROR_SUCCESS);
  EXPECT_EQ(ReadString(both.get(), nullptr, u"v"), u"new");
  EXPECT_EQ(ReadString(u.get(), nullptr, u"v"), u"new");

  // Below a key only the user has, new keys stay on the user's side.
  Key user_only(CreateKey(HKEY_CURRENT_USER, u"Software\\Classes\\UserOnly"));
  Key sub;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"UserOnly\\Sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, sub.put(),
                            nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(SubkeyNames(user_only.get()), std::vector<std::u16string>{u"Sub"});
}

TEST(ClassesRoot, DeletesRemoveBothSides) {
  Key m(CreateKey(HKEY_LOCAL_MACHINE, u"Software\\Classes\\Gone\\Leaf"));
  Key u(CreateKey(HKEY_CURRENT_USER, u"Software\\Classes\\Gone\\Leaf"));
  ASSERT_EQ(SetString(m.get(), u"v", u"m"), ERROR_SUCCESS);
  ASSERT_EQ(SetString(u.get(), u"v", u"u"), ERROR_SUCCESS);
  Key leaf;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Gone\\Leaf", 0, KEY_ALL_ACCESS, leaf.put()), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteValueW(leaf.get(), u"v"), ERROR_SUCCESS);
  EXPECT_EQ(ReadString(leaf.get(), nullptr, u"v"), u"<none>") << "no copy shows through";
  EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, u"Gone"), ERROR_ACCESS_DENIED);
  ASSERT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, u"Gone"), ERROR_SUCCESS);
  Key after;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Gone", 0, KEY_READ, after.put()), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Classes\\Gone", 0, KEY_READ, after.put()),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Classes\\Gone", 0, KEY_READ, after.put()),
            ERROR_FILE_NOT_FOUND);
  BYTE b[4];
  DWORD cb = 4;
  EXPECT_EQ(RegQueryValueExW(leaf.get(), u"v", nullptr, nullptr, b, &cb), ERROR_KEY_DELETED);
  EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, u""), ERROR_ACCESS_DENIED);
}

}  // namespace
