// RegisterTypeLib / UnRegisterTypeLib against the test process's own registry, and finding the
// library again through LoadRegTypeLib and QueryPathOfRegTypeLib.
#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "widget_fixture.h"

using widget::RefPtr;

namespace {

// Registers a library loaded from a temporary file, reads the keys back under HKEY_CLASSES_ROOT,
// and checks lookups before and after removal. The fixture writes and loads version 1.3 for each
// test, while the helpers format GUIDs as key names and probe the registry. The tests work on the
// same keys, so each one ends by unregistering what it registered. The 40 characters used for a
// GUID hold its 38 characters of text and the terminator.
std::u16string GuidText(REFGUID g) {
  OLECHAR text[40];
  StringFromGUID2(g, text, 40);
  return text;
}

// The value of HKCR\key (name "" for the default), or "(missing)".
std::u16string Value(const std::u16string& key, const char16_t* name = u"") {
  HKEY k = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return u"(missing)";
  char16_t buf[512] = {};
  // One character is held back: 1022 of the 1024 bytes are offered, so the zeroed last element
  // terminates even a value that was stored without its own terminator.
  DWORD type = 0, bytes = sizeof buf - sizeof(char16_t);
  LSTATUS s = RegQueryValueExW(k, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &bytes);
  RegCloseKey(k);
  // A value too long for the buffer or of another type than REG_SZ also reads as "(missing)".
  return s == ERROR_SUCCESS && type == REG_SZ ? std::u16string(buf) : u"(missing)";
}

// Any failure to open the key counts as absence, not just a key that isn't there.
bool KeyExists(const std::u16string& key) {
  HKEY k = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  RegCloseKey(k);
  return true;
}

class RegistrationTest : public testing::Test {
 protected:
  void SetUp() override {
    path_ = widget::WriteLibrary(dir_.path(), widget::MakeLibrary());
    ASSERT_EQ(LoadTypeLib(path_.c_str(), lib_.Receive()), S_OK);
  }
  // Declared first and so destroyed last, after lib_ has dropped its reference to the library
  // loaded from this directory.
  testing_support::TempDir dir_;
  std::u16string path_;
  RefPtr<ITypeLib> lib_;
  const std::u16string libid_ = GuidText(widget::kLibid);
};

TEST_F(RegistrationTest, WritesTheKeysAndRemovesThem) {
  // With a null help directory, HELPDIR is expected to hold the directory of the library file, as
  // the table below shows.
  ASSERT_EQ(RegisterTypeLib(lib_.get(), path_.c_str(), nullptr), S_OK);
  const std::u16string ver = u"TypeLib\\" + libid_ + u"\\1.3";
  const std::u16string dir(dir_.path().begin(), dir_.path().end());
  struct {
    std::u16string key;
    const char16_t* name;
    std::u16string expected;
  } rows[] = {
      {ver, u"", u"Widget Library 1.3"},
      {ver + u"\\409\\win64", u"", path_},
      {ver + u"\\FLAGS", u"", u"0"},
      {ver + u"\\HELPDIR", u"", dir},
      {u"Interface\\" + GuidText(widget::kIidWidget), u"", u"IWidget"},
      {u"Interface\\" + GuidText(widget::kIidWidget) + u"\\ProxyStubClsid32", u"",
       u"{00020424-0000-0000-C000-000000000046}"},
      {u"Interface\\" + GuidText(widget::kIidWidget) + u"\\ProxyStubClsid", u"",
       u"{00020424-0000-0000-C000-000000000046}"},
      {u"Interface\\" + GuidText(widget::kIidWidget) + u"\\TypeLib", u"", libid_},
      {u"Interface\\" + GuidText(widget::kIidWidget) + u"\\TypeLib", u"Version", u"1.3"},
      {u"Interface\\" + GuidText(widget::kIidBase), u"", u"IBase"},
      {u"Interface\\" + GuidText(widget::kIidEvents), u"", u"WidgetEvents"},  // dispinterfaces too
  };
  for (const auto& r : rows) EXPECT_EQ(Value(r.key, r.name), r.expected) << std::string(r.key.begin(), r.key.end());
  EXPECT_FALSE(KeyExists(u"Interface\\" + GuidText(widget::kClsidWidget)));  // a coclass is no interface

  BSTR found = nullptr;
  ASSERT_EQ(QueryPathOfRegTypeLib(widget::kLibid, 1, 0, 0x409, &found), S_OK);  // a later minor version serves
  EXPECT_EQ(std::u16string(found), path_);
  SysFreeString(found);
  RefPtr<ITypeLib> reg;
  ASSERT_EQ(LoadRegTypeLib(widget::kLibid, 1, 3, 0x409, reg.Receive()), S_OK);
  // Compares pointers: the lookup must return the very object the fixture already holds, not a
  // second copy.
  EXPECT_EQ(reg.get(), lib_.get());
  // A registered 1.3 serves requests for 1.0 to 1.3, but not a higher minor version, nor another
  // major version.
  EXPECT_EQ(LoadRegTypeLib(widget::kLibid, 1, 4, 0x409, reg.Receive()), TYPE_E_LIBNOTREGISTERED);
  EXPECT_EQ(LoadRegTypeLib(widget::kLibid, 2, 0, 0x409, reg.Receive()), TYPE_E_LIBNOTREGISTERED);

  // Registering twice leaves the same keys.
  ASSERT_EQ(RegisterTypeLib(lib_.get(), path_.c_str(), u"/help"), S_OK);
  // The first registration stored the file's directory here, so this also shows that registering
  // again overwrites the old value.
  EXPECT_EQ(Value(ver + u"\\HELPDIR"), u"/help");

  ASSERT_EQ(UnRegisterTypeLib(widget::kLibid, 1, 3, 0x409, SYS_WIN64), S_OK);
  // 1.3 was the only version, so the whole library key goes with it, while the TypeLib root
  // checked below must stay.
  EXPECT_FALSE(KeyExists(u"TypeLib\\" + libid_));
  EXPECT_FALSE(KeyExists(u"Interface\\" + GuidText(widget::kIidWidget)));
  EXPECT_FALSE(KeyExists(u"Interface\\" + GuidText(widget::kIidEvents)));
  EXPECT_TRUE(KeyExists(u"TypeLib"));
  EXPECT_EQ(LoadRegTypeLib(widget::kLibid, 1, 3, 0x409, reg.Receive()), TYPE_E_LIBNOTREGISTERED);
  // Nothing is left to remove, and a repeated call reports that as an error rather than succeeding
  // quietly.
  EXPECT_EQ(UnRegisterTypeLib(widget::kLibid, 1, 3, 0x409, SYS_WIN64), TYPE_E_REGISTRYACCESS);
}

TEST_F(RegistrationTest, OtherVersionsAndForeignInterfaceKeysSurvive) {
  // Version numbers are hex: 1.10 is "1.a".
  platform::tlb::TypeLib v2 = widget::MakeLibrary();
  v2.minorVersion = 10;
  // The resize keeps the types at indexes below kTypeClass and cuts off the rest.
  v2.types.resize(widget::kTypeClass);  // no dispinterface: its key must stay with version 1.3's
  std::u16string path2 = widget::WriteLibrary(dir_.path(), v2, "widget2.tlb");
  RefPtr<ITypeLib> lib2;
  ASSERT_EQ(LoadTypeLib(path2.c_str(), lib2.Receive()), S_OK);
  ASSERT_EQ(RegisterTypeLib(lib_.get(), path_.c_str(), nullptr), S_OK);
  ASSERT_EQ(RegisterTypeLib(lib2.get(), path2.c_str(), nullptr), S_OK);
  EXPECT_EQ(Value(u"TypeLib\\" + libid_ + u"\\1.a\\409\\win64"), path2);
  // Both versions describe IWidget and share its one Interface key, so the later registration
  // wins. The order of the two calls above decides this result.
  EXPECT_EQ(Value(u"Interface\\" + GuidText(widget::kIidWidget) + u"\\TypeLib", u"Version"), u"1.a");

  // LoadRegTypeLib picks the highest minor version of the major one.
  RefPtr<ITypeLib> reg;
  ASSERT_EQ(LoadRegTypeLib(widget::kLibid, 1, 0, 0x409, reg.Receive()), S_OK);
  // The request for 1.0 matches both 1.3 and 1.10, and 10 is the higher minor number.
  EXPECT_EQ(reg.get(), lib2.get());

  ASSERT_EQ(UnRegisterTypeLib(widget::kLibid, 1, 10, 0x409, SYS_WIN64), S_OK);
  EXPECT_FALSE(KeyExists(u"TypeLib\\" + libid_ + u"\\1.a"));
  EXPECT_EQ(Value(u"TypeLib\\" + libid_ + u"\\1.3\\409\\win64"), path_);
  // 1.10 was registered without this dispinterface, so removing it must leave the key that 1.3
  // wrote.
  EXPECT_EQ(Value(u"Interface\\" + GuidText(widget::kIidEvents)), u"WidgetEvents");
  ASSERT_EQ(LoadRegTypeLib(widget::kLibid, 1, 0, 0x409, reg.Receive()), S_OK);
  // With 1.10 gone, the same request falls back to 1.3.
  EXPECT_EQ(reg.get(), lib_.get());
  ASSERT_EQ(UnRegisterTypeLib(widget::kLibid, 1, 3, 0x409, SYS_WIN64), S_OK);
  EXPECT_FALSE(KeyExists(u"TypeLib\\" + libid_));
}

TEST_F(RegistrationTest, LoadTypeLibExRegisters) {
  RefPtr<ITypeLib> lib;
  ASSERT_EQ(LoadTypeLibEx(path_.c_str(), REGKIND_NONE, lib.Receive()), S_OK);
  // This must come before the REGKIND_REGISTER call, which creates the key whose absence is
  // checked here.
  EXPECT_FALSE(KeyExists(u"TypeLib\\" + libid_));
  ASSERT_EQ(LoadTypeLibEx(path_.c_str(), REGKIND_REGISTER, lib.Receive()), S_OK);
  EXPECT_EQ(Value(u"TypeLib\\" + libid_ + u"\\1.3\\409\\win64"), path_);
  ASSERT_EQ(UnRegisterTypeLib(widget::kLibid, 1, 3, 0x409, SYS_WIN64), S_OK);
}

}  // namespace
