// What DllRegisterServer writes and DllUnregisterServer removes.
#include <gtest/gtest.h>

#include <atl.h>

#include "rilo_fixture.h"

namespace rilo_test {
namespace {

constexpr char kAppId[] = "{5817B501-8AB7-4B7B-904D-FD1AC1457004}";
constexpr char kLibId[] = "{26BAD3D0-C2C4-4723-9175-840366CF37E7}";
constexpr char kProxyStub[] = "{A2640906-9AFD-47CF-92EE-4BFFEA328DE0}";

using Registration = RegisteredRilo;

TEST_F(Registration, EveryClassHasItsProgIdsAndClassKey) {
  for (const ClassRow& row : Classes()) {
    SCOPED_TRACE(row.coclass);
    std::string progId = std::string(row.progIdPrefix) + "." + row.coclass;
    std::string name = std::string(row.coclass) + " Class";
    std::string classKey = std::string("CLSID\\") + row.clsidText;

    EXPECT_EQ(RegString(HKEY_CLASSES_ROOT, progId + ".1"), name);
    EXPECT_EQ(RegString(HKEY_CLASSES_ROOT, progId + ".1\\CLSID"), row.clsidText);
    EXPECT_EQ(RegString(HKEY_CLASSES_ROOT, progId), name);
    EXPECT_EQ(RegString(HKEY_CLASSES_ROOT, progId + "\\CLSID"), row.clsidText);
    EXPECT_EQ(RegString(HKEY_CLASSES_ROOT, progId + "\\CurVer"), progId + ".1");

    EXPECT_EQ(RegString(HKEY_CLASSES_ROOT, classKey), name);
    EXPECT_EQ(RegString(HKEY_CLASSES_ROOT, classKey + "\\ProgID"), progId + ".1");
    EXPECT_EQ(RegString(HKEY_CLASSES_ROOT, classKey + "\\VersionIndependentProgID"), progId);
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, classKey + "\\Programmable"));
    EXPECT_EQ(RegString(HKEY_CLASSES_ROOT, classKey + "\\InprocServer32"), ModulePath());
    EXPECT_EQ(RegString(HKEY_CLASSES_ROOT, classKey + "\\InprocServer32", "ThreadingModel"), "Free");
    EXPECT_EQ(RegString(HKEY_CLASSES_ROOT, classKey, "AppID"), kAppId);
    EXPECT_EQ(RegString(HKEY_CLASSES_ROOT, classKey + "\\TypeLib"), kLibId);

    // The key is found by the canonical (upper-case) text of the class id as well.
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, "CLSID\\" + GuidText(*row.clsid)));
  }
}

TEST_F(Registration, AppIdKeysAndAnnotationClassIdCase) {
  EXPECT_EQ(RegString(HKEY_CLASSES_ROOT, std::string("AppID\\") + kAppId), "TarvikSvn");
  EXPECT_EQ(RegString(HKEY_CLASSES_ROOT, "AppID\\rilo.DLL", "AppID"), kAppId);
  // The annotation script keeps its lower-case group, in the values as in the key name.
  EXPECT_EQ(RegString(HKEY_CLASSES_ROOT, "TarvikSvn.SVNWcAnn.1\\CLSID"), "{4FFF9E69-A784-4be5-9EC7-F71C2701D26D}");
}

TEST_F(Registration, ProviderIsFoundOnlyUnderItsRiloProgIds) {
  CLSID clsid = CLSID_NULL;
  EXPECT_EQ(CLSIDFromProgID(u"rilo.SVNAuthProvider.1", &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_SVNAuthProvider);
  clsid = CLSID_NULL;
  EXPECT_EQ(CLSIDFromProgID(u"rilo.SVNAuthProvider", &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_SVNAuthProvider);
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "TarvikSvn.SVNAuthProvider.1"));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "TarvikSvn.SVNAuthProvider"));

  std::string provider = GuidText(CLSID_SVNAuthProvider);
  for (const auto& [path, data] : Snapshot(HKEY_CLASSES_ROOT, "")) {
    if (path.rfind("TarvikSvn.", 0) != 0 || path.find("\\CLSID|") == std::string::npos) continue;
    EXPECT_NE(data, "1:" + provider) << path;
  }
}

TEST_F(Registration, TypeLibraryAndProxyStubAreRegistered) {
  CComPtr<ITypeLib> typeLib;
  ASSERT_EQ(LoadRegTypeLib(LIBID_TarvikSvn, 1, 0, 0x409, &typeLib), S_OK);
  TLIBATTR* attr = nullptr;
  ASSERT_EQ(typeLib->GetLibAttr(&attr), S_OK);
  EXPECT_EQ(attr->wMajorVerNum, 1);
  EXPECT_EQ(attr->wMinorVerNum, 3);
  typeLib->ReleaseTLibAttr(attr);

  // The proxy/stub registration comes last, so it is what marshals the dual interfaces too.
  for (const IID* iid : {&IID__ISVNClient, &IID_ISVNClient, &IID_IStringVector, &IID__ISVNAuthProviderEvents}) {
    std::string key = "Interface\\" + GuidText(*iid);
    EXPECT_EQ(RegString(HKEY_CLASSES_ROOT, key + "\\ProxyStubClsid32"), kProxyStub) << key;
  }
  EXPECT_EQ(RegString(HKEY_CLASSES_ROOT, std::string("CLSID\\") + kProxyStub + "\\InprocServer32"), ModulePath());
}

TEST_F(Registration, RegisteringTwiceLeavesOneRegistration) {
  auto once = Snapshot(HKEY_CLASSES_ROOT, "");
  ASSERT_EQ(Register(), S_OK);
  EXPECT_EQ(Snapshot(HKEY_CLASSES_ROOT, ""), once);
}

TEST_F(Registration, UnregisteringRemovesEverythingButTheSharedParents) {
  ASSERT_EQ(Register(), S_OK);
  ASSERT_EQ(Unregister(), S_OK);
  for (const ClassRow& row : Classes()) {
    SCOPED_TRACE(row.coclass);
    std::string progId = std::string(row.progIdPrefix) + "." + row.coclass;
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, progId + ".1"));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, progId));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, std::string("CLSID\\") + row.clsidText));
  }
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, std::string("AppID\\") + kAppId));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "AppID\\rilo.DLL"));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, std::string("TypeLib\\") + kLibId));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "Interface\\" + GuidText(IID_ISVNClient)));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, std::string("CLSID\\") + kProxyStub));
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, "CLSID"));
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, "AppID"));

  // And the module registers again from scratch.
  ASSERT_EQ(Register(), S_OK);
  EXPECT_EQ(RegString(HKEY_CLASSES_ROOT, "TarvikSvn.SVNClient.1"), "SVNClient Class");
}

}  // namespace
}  // namespace rilo_test
