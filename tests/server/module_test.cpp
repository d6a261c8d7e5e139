// The module's exports and class objects.
#include <gtest/gtest.h>

#include <atl.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>

#include "rilo_fixture.h"

namespace rilo_test {
namespace {

using Exports = RegisteredRilo;

std::set<std::string> DynamicSymbols(const std::string& path) {
  std::set<std::string> names;
  std::string command = "nm -D --defined-only '" + path + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return names;
  char line[1024];
  while (fgets(line, sizeof line, pipe)) {
    std::istringstream words(line);
    std::string address, type, name;
    if (words >> address >> type >> name) names.insert(name);
  }
  pclose(pipe);
  return names;
}

TEST_F(Exports, ExportsExactlyTheFiveEntryPoints) {
  EXPECT_EQ(DynamicSymbols(ModulePath()), (std::set<std::string>{"DllCanUnloadNow", "DllGetClassObject",
                                                                   "DllRegisterServer", "DllUnregisterServer",
                                                                   "__test"}));
  auto test = reinterpret_cast<int (*)()>(GetProcAddress(Module(), "__test"));
  ASSERT_NE(test, nullptr);
  EXPECT_EQ(test(), 0);
}

using GetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);

// Class objects straight from the module: the runtime's activation cache keeps references to the
// class objects it fetched, which would count as users of the module here.
CComPtr<IClassFactory> ModuleClassObject(const CLSID& clsid) {
  auto getClassObject = reinterpret_cast<GetClassObjectFn>(GetProcAddress(Module(), "DllGetClassObject"));
  CComPtr<IClassFactory> factory;
  if (getClassObject) getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  return factory;
}

TEST_F(Exports, CanUnloadOnlyWithoutObjectsAndServerLocks) {
  ASSERT_EQ(CallExport("DllCanUnloadNow"), S_OK);
  CComPtr<IStringVector> vector;
  ASSERT_EQ(ModuleClassObject(CLSID_StringVector)
                ->CreateInstance(nullptr, IID_IStringVector, reinterpret_cast<void**>(&vector)),
            S_OK);
  EXPECT_EQ(CallExport("DllCanUnloadNow"), S_FALSE);
  vector.Release();
  EXPECT_EQ(CallExport("DllCanUnloadNow"), S_OK);

  CComPtr<IClassFactory> factory = ModuleClassObject(CLSID_StringVector);
  EXPECT_EQ(CallExport("DllCanUnloadNow"), S_FALSE);  // a class object in use counts too
  ASSERT_EQ(factory->LockServer(TRUE), S_OK);
  factory.Release();
  EXPECT_EQ(CallExport("DllCanUnloadNow"), S_FALSE);
  ASSERT_EQ(ModuleClassObject(CLSID_StringVector)->LockServer(FALSE), S_OK);
  EXPECT_EQ(CallExport("DllCanUnloadNow"), S_OK);
}

TEST_F(Exports, ClassObjectLookup) {
  auto getClassObject = reinterpret_cast<GetClassObjectFn>(GetProcAddress(Module(), "DllGetClassObject"));
  ASSERT_NE(getClassObject, nullptr);

  // The proxy/stub class id gives the proxy/stub's class object, which creates no objects.
  const CLSID proxyStub = IID_ISVNWcEntry;
  CComPtr<IUnknown> psFactory;
  ASSERT_EQ(getClassObject(proxyStub, IID_IUnknown, reinterpret_cast<void**>(&psFactory)), S_OK);
  CComPtr<IClassFactory> notAFactory;
  EXPECT_EQ(psFactory->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(&notAFactory)), E_NOINTERFACE);
  psFactory.Release();

  for (const ClassRow& row : Classes()) {
    CComPtr<IClassFactory> factory;
    EXPECT_EQ(getClassObject(*row.clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK)
        << row.coclass;
  }

  void* out = reinterpret_cast<void*>(0xdeadbeef);
  EXPECT_EQ(getClassObject(IID_IDispatch, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(CallExport("DllCanUnloadNow"), S_OK);
}

TEST_F(Exports, CarriesItsResources) {
  struct Row {
    WORD type;
    WORD id;
  };
  std::vector<Row> rows = {{16, 1}, {24, 2}};  // version, manifest
  rows.push_back({0, 1});                       // TYPELIB, a named type
  for (WORD id = 101; id <= 126; ++id)
    if (id == 101 || id >= 106) rows.push_back({0xFFFF, id});  // REGISTRY
  for (const Row& row : rows) {
    LPCWSTR type = row.type == 0 ? u"TYPELIB" : row.type == 0xFFFF ? u"REGISTRY" : MAKEINTRESOURCEW(row.type);
    EXPECT_NE(FindResourceW(Module(), MAKEINTRESOURCEW(row.id), type), nullptr) << row.type << "/" << row.id;
  }

  OLECHAR name[16] = {};
  EXPECT_EQ(LoadStringW(Module(), 100, name, 16), 4);
  EXPECT_EQ(Utf8(name), "rilo");

  // The fixed file information: file and product version 1.7.2.0.
  HRSRC version = FindResourceW(Module(), MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(16));
  ASSERT_NE(version, nullptr);
  const auto* bytes = static_cast<const BYTE*>(LockResource(LoadResource(Module(), version)));
  DWORD size = SizeofResource(Module(), version);
  const DWORD signature = 0xFEEF04BD;
  const BYTE* fixed = nullptr;
  for (DWORD at = 0; at + 52 <= size && !fixed; at += 4)
    if (std::memcmp(bytes + at, &signature, 4) == 0) fixed = bytes + at;
  ASSERT_NE(fixed, nullptr);
  DWORD words[4];
  std::memcpy(words, fixed + 8, sizeof words);  // file MS, file LS, product MS, product LS
  for (DWORD w : {words[0], words[2]}) EXPECT_EQ(w, (1u << 16) | 7u);
  for (DWORD w : {words[1], words[3]}) EXPECT_EQ(w, 2u << 16);
}

}  // namespace
}  // namespace rilo_test
