// The registrar on the test process's own hives.
#include <gtest/gtest.h>
#include <platform.h>
#include <platform/registrar.h>

#include <string>

#include "registry_probe.h"

using atl_test::CreateKey;
using atl_test::KeyExists;
using atl_test::RawValue;
using atl_test::StringValue;
using atl_test::SubkeyCount;
using platform::RunRegistrarScript;

namespace {

// Runs registrar scripts against the registry hives and reads the result back through the probe
// helpers. A test passes the script text, a flag that is true to register and false to unregister,
// and the replacements for %NAME% markers. The class tests share the script below, which mixes a
// plain key, a NoRemove key and ForceRemove keys so that their outcomes can be told apart. The
// other tests use short scripts whose key names start with Rgs and do not overlap between tests.
const char16_t kClassScript[] =
    u"HKCR\n"
    u"{\n"
    u"  RgsTest.Thing.1 = s 'Thing Class'\n"
    u"  {\n"
    u"    CLSID = s '{11111111-2222-3333-4444-555555555555}'\n"
    u"  }\n"
    u"  NoRemove CLSID\n"
    u"  {\n"
    u"    ForceRemove {11111111-2222-3333-4444-555555555555} = s 'Thing Class'\n"
    u"    {\n"
    u"      ProgID = s 'RgsTest.Thing.1'\n"
    u"      ForceRemove 'Programmable'\n"
    u"      InprocServer32 = s '%MODULE%'\n"
    u"      {\n"
    u"        val ThreadingModel = s 'Free'\n"
    u"      }\n"
    u"    }\n"
    u"  }\n"
    u"}\n";

const char16_t kClassKey[] = u"CLSID\\{11111111-2222-3333-4444-555555555555}";

platform::RegistrarReplacements Module(const std::u16string& path) { return {{u"MODULE", path}}; }

}  // namespace

TEST(Registrar, RegisteringTwiceLeavesOneRegistration) {
  ASSERT_EQ(S_OK, RunRegistrarScript(kClassScript, true, Module(u"/first/path.so")));
  // Something written under the class key between registrations goes with the ForceRemove key.
  CreateKey(HKEY_CLASSES_ROOT, u"CLSID\\{11111111-2222-3333-4444-555555555555}\\Stale");
  // The path differs from the first run, so the InprocServer32 check below can tell which run
  // wrote the value.
  ASSERT_EQ(S_OK, RunRegistrarScript(kClassScript, true, Module(u"/second/path.so")));

  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, u"CLSID\\{11111111-2222-3333-4444-555555555555}\\Stale"));
  // ThreadingModel is a val entry, so it is a value of InprocServer32 and not a key. A surviving
  // Stale key would make the count 4.
  EXPECT_EQ(3u, SubkeyCount(HKEY_CLASSES_ROOT, kClassKey));  // ProgID, Programmable, InprocServer32
  EXPECT_EQ(u"Thing Class", StringValue(HKEY_CLASSES_ROOT, kClassKey));
  EXPECT_EQ(u"/second/path.so",
            StringValue(HKEY_CLASSES_ROOT, u"CLSID\\{11111111-2222-3333-4444-555555555555}\\InprocServer32"));
  EXPECT_EQ(u"Free", StringValue(HKEY_CLASSES_ROOT, u"CLSID\\{11111111-2222-3333-4444-555555555555}\\InprocServer32",
                                 u"ThreadingModel"));
  EXPECT_EQ(u"{11111111-2222-3333-4444-555555555555}", StringValue(HKEY_CLASSES_ROOT, u"RgsTest.Thing.1\\CLSID"));
}

TEST(Registrar, UnregisteringRemovesForceRemoveKeysWholeAndKeepsNoRemoveParents) {
  ASSERT_EQ(S_OK, RunRegistrarScript(kClassScript, true, Module(u"/m.so")));
  // The script does not name these keys, and Deep sits two levels down, so removing the class key
  // has to take a whole tree with it.
  CreateKey(HKEY_CLASSES_ROOT, u"CLSID\\{11111111-2222-3333-4444-555555555555}\\Foreign\\Deep");
  CreateKey(HKEY_CLASSES_ROOT, u"CLSID\\{99999999-2222-3333-4444-555555555555}");

  ASSERT_EQ(S_OK, RunRegistrarScript(kClassScript, false, Module(u"/m.so")));

  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kClassKey));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, u"RgsTest.Thing.1"));
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, u"CLSID"));
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, u"CLSID\\{99999999-2222-3333-4444-555555555555}"));
  // Unregistering what is not there is no failure.
  EXPECT_EQ(S_OK, RunRegistrarScript(kClassScript, false, Module(u"/m.so")));
}

TEST(Registrar, UnregisteringKeepsAPlainKeyThatStillHasForeignSubkeys) {
  // Neither key carries a modifier. On unregistration Mine goes, while RgsShared stays as the
  // parent of a key the script does not know.
  const char16_t script[] = u"HKCU { RgsShared = s 'x' { Mine = s 'y' } }";
  ASSERT_EQ(S_OK, RunRegistrarScript(script, true, {}));
  CreateKey(HKEY_CURRENT_USER, u"RgsShared\\Theirs");
  ASSERT_EQ(S_OK, RunRegistrarScript(script, false, {}));
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, u"RgsShared\\Theirs"));
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, u"RgsShared\\Mine"));
}

TEST(Registrar, DeleteRemovesAKeyOnRegistration) {
  CreateKey(HKEY_CURRENT_USER, u"RgsOld\\Child");
  // Delete acts while registering and takes its nested block along. RgsNew shows that parsing goes
  // on behind that block.
  ASSERT_EQ(S_OK, RunRegistrarScript(u"HKCU { Delete RgsOld { Child } RgsNew }", true, {}));
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, u"RgsOld"));
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, u"RgsNew"));
}

TEST(Registrar, ValueTypes) {
  ASSERT_EQ(S_OK, RunRegistrarScript(u"HKLM { RgsValues { val Str = s 'it''s' val Num = d '4096' "
                                     u"val Hex = d '0x10' val Bin = b '00ff7A' val Empty = s '' } }",
                                     true, {}));
  struct Row {
    const char16_t* name;
    DWORD type;
    std::string bytes;
  };
  // Strings are stored as UTF-16 with their terminator: it's has 4 characters, so (4 + 1) * 2 = 10
  // bytes, and the empty string still has 2. 4096 is 0x1000, little-endian 00 10 00 00. The
  // explicit lengths keep std::string from stopping at the first zero byte.
  const Row rows[] = {
      {u"Str", REG_SZ, std::string("i\0t\0'\0s\0\0\0", 10)},
      {u"Num", REG_DWORD, std::string("\x00\x10\x00\x00", 4)},
      {u"Hex", REG_DWORD, std::string("\x10\x00\x00\x00", 4)},
      {u"Bin", REG_BINARY, std::string("\x00\xff\x7a", 3)},
      {u"Empty", REG_SZ, std::string("\0\0", 2)},
  };
  for (const Row& row : rows) {
    DWORD type = 0;
    auto raw = RawValue(HKEY_LOCAL_MACHINE, u"RgsValues", row.name, &type);
    ASSERT_TRUE(raw.has_value()) << std::string(row.name, row.name + 3);
    EXPECT_EQ(row.type, type);
    EXPECT_EQ(row.bytes, *raw);
  }
  // Unregistering removes the key and its values with it.
  ASSERT_EQ(S_OK, RunRegistrarScript(u"HKLM { RgsValues { val Str = s 'x' } }", false, {}));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, u"RgsValues"));
}

TEST(Registrar, ReplacementsAndQuoting) {
  // Names match without regard to case: NAME serves %name% and Path serves %PATH%. The doubled
  // quote in the replacement comes out as one quote, just as it would in script text, and %%
  // becomes a single percent sign.
  platform::RegistrarReplacements repl = {{u"NAME", u"Widget"}, {u"Path", u"/opt/it''s/w.so"}};
  ASSERT_EQ(S_OK, RunRegistrarScript(u"HKCU { 'Rgs %name% Key' = s '100%% %PATH%' { 'sub key' } }", true, repl));
  EXPECT_EQ(u"100% /opt/it's/w.so", StringValue(HKEY_CURRENT_USER, u"Rgs Widget Key"));
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, u"Rgs Widget Key\\sub key"));
}

TEST(Registrar, MalformedScriptsFailAndKeepWhatWasWrittenBefore) {
  struct Row {
    const char16_t* script;
    const char16_t* keptKey;  // written before the fault, NULL when nothing is
  };
  // Where a key is kept, it was complete before the fault was reached. The faults include an
  // unknown value type, an unclosed block or string, an unknown root, a marker without a
  // replacement, an odd number of hex digits and a number with a trailing letter.
  const Row rows[] = {
      {u"HKCU { RgsBad1 = s 'a' } HKCU { RgsBad1b = q 'x' }", u"RgsBad1"},
      {u"HKCU { RgsBad2 { } ", u"RgsBad2"},
      {u"HKCU { RgsBad3 = s 'unterminated }", nullptr},
      {u"HKXX { RgsBad4 }", nullptr},
      {u"HKCU { RgsBad5 { } %UNKNOWN% }", nullptr},
      {u"HKCU { RgsBad6 } HKCU { val = s 'x' }", u"RgsBad6"},
      {u"HKCU { RgsBad7 = b 'abc' }", nullptr},
      {u"HKCU { RgsBad8 = d '12x' }", nullptr},
      {u"HKCU { RgsBad9 } HKCU RgsBad9b", u"RgsBad9"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.script, row.script + std::char_traits<char16_t>::length(row.script)));
    EXPECT_EQ(DISP_E_EXCEPTION, RunRegistrarScript(row.script, true, {}));
    if (row.keptKey) {
      EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, row.keptKey));
    }
  }
  // The key whose own value has the fault is not left behind, although the block before it was
  // carried out.
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, u"RgsBad1b"));
}

TEST(Registrar, ScriptBytesInUtf8AndUtf16) {
  const char utf8[] = "\xEF\xBB\xBFHKCU { 'RgsUtf8 \xC3\xA4' }";
  // sizeof counts the terminating zero, so the script bytes end in a NUL here. The UTF-16 case
  // below passes no terminator.
  ASSERT_EQ(S_OK, platform::RunRegistrarScriptBytes(utf8, sizeof utf8, true, {}));
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, u"RgsUtf8 \u00e4"));

  std::u16string wide = u"\uFEFFHKCU { RgsUtf16 }";
  std::string bytes(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
  ASSERT_EQ(S_OK, platform::RunRegistrarScriptBytes(bytes.data(), bytes.size(), true, {}));
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, u"RgsUtf16"));
}

TEST(Registrar, RestoresTheThreadLocale) {
  LCID before = GetThreadLocale();
  ASSERT_TRUE(SetThreadLocale(0x0407));
  ASSERT_EQ(S_OK, RunRegistrarScript(u"HKCU { RgsLocale }", true, {}));
  EXPECT_EQ(0x0407u, GetThreadLocale());
  SetThreadLocale(before);
}
