// The test module, built with the templates and its resources, loaded as a COM server would be.
#include <gtest/gtest.h>
#include <platform.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <atomic>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "registry_probe.h"
#include "support/temp_dir.h"
#include "AtlTest.h"
#include "test_module/atl_test_interfaces.h"

using atl_test::KeyExists;
using atl_test::StringValue;

namespace {

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::string ModulePath() {
  char buf[4096];
  return realpath(ATL_TEST_MODULE, buf) ? std::string(buf) : std::string(ATL_TEST_MODULE);
}

// Runs regsvr and gives its exit code and output.
int Regsvr(const std::string& args, std::string* output = nullptr) {
  std::string cmd = std::string(REGSVR_PATH) + " " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  std::string out;
  char buf[256];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  int status = pclose(p);
  if (output) *output = out;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

typedef HRESULT(STDAPICALLTYPE* GetClassObjectFn)(REFCLSID, REFIID, LPVOID*);
typedef HRESULT(STDAPICALLTYPE* CanUnloadFn)();

// The module, loaded for one test.
class LoadedModule : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, Regsvr("\"" + ModulePath() + "\""));
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    module_ = LoadLibraryW(Wide(ModulePath()).c_str());
    ASSERT_NE(nullptr, module_);
    getClassObject_ = reinterpret_cast<GetClassObjectFn>(GetProcAddress(module_, "DllGetClassObject"));
    canUnload_ = reinterpret_cast<CanUnloadFn>(GetProcAddress(module_, "DllCanUnloadNow"));
    ASSERT_NE(nullptr, getClassObject_);
    ASSERT_NE(nullptr, canUnload_);
  }
  void TearDown() override {
    if (module_) FreeLibrary(module_);
    CoUninitialize();
  }

  IClassFactory* Factory(REFCLSID clsid) {
    IClassFactory* cf = nullptr;
    EXPECT_EQ(S_OK, getClassObject_(clsid, IID_IClassFactory, reinterpret_cast<void**>(&cf)));
    return cf;
  }

  HMODULE module_ = nullptr;
  GetClassObjectFn getClassObject_ = nullptr;
  CanUnloadFn canUnload_ = nullptr;
};

// An outer object that counts its references exactly and hands every other query to its inner.
class CountingOuter : public IUnknown {
 public:
  STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    return inner ? inner->QueryInterface(riid, ppv) : E_NOINTERFACE;
  }
  STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
  STDMETHOD_(ULONG, Release)() override { return --refs; }
  ULONG refs = 1;
  IUnknown* inner = nullptr;
};

}  // namespace

TEST(AtlModule, RegsvrRegistersAndUnregisters) {
  std::string out;
  ASSERT_EQ(0, Regsvr("\"" + ModulePath() + "\"", &out));
  EXPECT_NE(std::string::npos, out.find("succeeded")) << out;
  const char16_t* inproc = u"CLSID\\{6A1E3F10-0C2B-4D7E-9A51-3B2C1D0E9F10}\\InprocServer32";
  EXPECT_EQ(Wide(ModulePath()), StringValue(HKEY_CLASSES_ROOT, inproc));
  EXPECT_EQ(u"Free", StringValue(HKEY_CLASSES_ROOT, inproc, u"ThreadingModel"));
  EXPECT_EQ(u"{6A1E3F10-0C2B-4D7E-9A51-3B2C1D0E9FAA}",
            StringValue(HKEY_CLASSES_ROOT, u"CLSID\\{6A1E3F10-0C2B-4D7E-9A51-3B2C1D0E9F10}", u"AppID"));
  EXPECT_EQ(u"AtlTest", StringValue(HKEY_CLASSES_ROOT, u"AppID\\{6A1E3F10-0C2B-4D7E-9A51-3B2C1D0E9FAA}"));
  EXPECT_EQ(u"{6A1E3F10-0C2B-4D7E-9A51-3B2C1D0E9FAA}",
            StringValue(HKEY_CLASSES_ROOT, u"AppID\\atl_test_module.so", u"AppID"));
  EXPECT_EQ(u"AtlTest.Object.1", StringValue(HKEY_CLASSES_ROOT, u"AtlTest.Object\\CurVer"));
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, u"CLSID\\{6A1E3F10-0C2B-4D7E-9A51-3B2C1D0E9F11}\\InprocServer32"));

  ASSERT_EQ(0, Regsvr("/u \"" + ModulePath() + "\"", &out));
  EXPECT_NE(std::string::npos, out.find("DllUnregisterServer")) << out;
  for (const char16_t* key : {u"CLSID\\{6A1E3F10-0C2B-4D7E-9A51-3B2C1D0E9F10}",
                              u"CLSID\\{6A1E3F10-0C2B-4D7E-9A51-3B2C1D0E9F11}", u"AtlTest.Object.1",
                              u"AtlTest.Object", u"AtlTest.Singleton.1", u"AppID\\atl_test_module.so",
                              u"AppID\\{6A1E3F10-0C2B-4D7E-9A51-3B2C1D0E9FAA}"})
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, key));
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, u"CLSID"));
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, u"AppID"));
}

TEST(AtlModule, RegsvrReportsFailures) {
  struct Row {
    std::string args;
    int exitCode;
  };
  const Row rows[] = {
      {"", 1},
      {"/x " + ModulePath(), 1},
      {"/tmp/no-such-module.so", 3},
      {"/s /tmp/no-such-module.so", 3},
  };
  for (const Row& row : rows) {
    std::string out;
    EXPECT_EQ(row.exitCode, Regsvr(row.args, &out)) << row.args << ": " << out;
    if (row.args.rfind("/s ", 0) == 0) {
      EXPECT_EQ("", out);
    }
  }
}

TEST(AtlModule, DllMainRunsOnLoadWithTheInstanceAndOnUnload) {
  testing_support::TempDir dir;
  std::string log = dir.path() + "/detach.log";
  setenv("ATL_TEST_DETACH_LOG", log.c_str(), 1);

  HMODULE h = LoadLibraryW(Wide(ModulePath()).c_str());
  ASSERT_NE(nullptr, h);
  auto info = reinterpret_cast<AtlTestAttachInfoFn>(GetProcAddress(h, "AtlTestAttachInfo"))();
  EXPECT_EQ(1, info->attachCount);
  EXPECT_EQ(h, info->instance);
  EXPECT_TRUE(info->globalsConstructed);
  EXPECT_EQ(7, info->moduleNameLength);  // resources are there before DllMain runs
  EXPECT_FALSE(std::ifstream(log).good());

  ASSERT_TRUE(FreeLibrary(h));
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  char expected[64];
  std::snprintf(expected, sizeof expected, "detach %p\n", static_cast<void*>(h));
  EXPECT_EQ(expected, text.str());
}

TEST(AtlModule, ARefusedAttachFailsTheLoad) {
  testing_support::TempDir dir;
  std::string log = dir.path() + "/detach.log";
  setenv("ATL_TEST_DETACH_LOG", log.c_str(), 1);
  setenv("ATL_TEST_REFUSE_ATTACH", "1", 1);
  EXPECT_EQ(nullptr, LoadLibraryW(Wide(ModulePath()).c_str()));
  EXPECT_EQ(static_cast<DWORD>(ERROR_DLL_INIT_FAILED), GetLastError());
  EXPECT_EQ(nullptr, GetModuleHandleA("atl_test_module.so"));  // unloaded again
  EXPECT_TRUE(std::ifstream(log).good());
  unsetenv("ATL_TEST_REFUSE_ATTACH");
  HMODULE h = LoadLibraryW(Wide(ModulePath()).c_str());
  EXPECT_NE(nullptr, h);
  if (h) FreeLibrary(h);
}

// Activation through the registry: the runtime keeps no class object, so the module's lock count
// falls to zero with the last object; and a module that refuses the attach is not used.
TEST(AtlModule, ActivatedModuleUnloadsAndARefusedAttachFailsActivation) {
  ASSERT_EQ(0, Regsvr("\"" + ModulePath() + "\""));
  ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  setenv("ATL_TEST_REFUSE_ATTACH", "1", 1);
  void* p = reinterpret_cast<void*>(0xdeadbeef);
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_DLL_INIT_FAILED),
            CoCreateInstance(CLSID_AtlTestObject, nullptr, CLSCTX_INPROC_SERVER, IID_ITestCounter, &p));
  EXPECT_EQ(nullptr, p);
  EXPECT_EQ(nullptr, GetModuleHandleA("atl_test_module.so"));
  unsetenv("ATL_TEST_REFUSE_ATTACH");

  ITestCounter* counter = nullptr;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_AtlTestObject, nullptr, CLSCTX_INPROC_SERVER, IID_ITestCounter,
                                   reinterpret_cast<void**>(&counter)));
  CoFreeUnusedLibraries();
  EXPECT_NE(nullptr, GetModuleHandleA("atl_test_module.so"));  // an object lives
  counter->Release();
  CoFreeUnusedLibraries();
  EXPECT_EQ(nullptr, GetModuleHandleA("atl_test_module.so"));
  CoUninitialize();
}

TEST(AtlModule, ModuleNamesAndHandles) {
  HMODULE h = LoadLibraryW(Wide(ModulePath()).c_str());
  ASSERT_NE(nullptr, h);
  EXPECT_EQ(h, GetModuleHandleW(Wide(ModulePath()).c_str()));
  EXPECT_EQ(h, GetModuleHandleW(u"atl_test_module.so"));
  EXPECT_EQ(h, GetModuleHandleA("atl_test_module.so"));
  EXPECT_EQ(nullptr, GetModuleHandleW(u"no_such_module.so"));

  OLECHAR wide[4096];
  DWORD n = GetModuleFileNameW(h, wide, 4096);
  EXPECT_EQ(Wide(ModulePath()), std::u16string(wide, n));
  char narrow[4096];
  EXPECT_EQ(ModulePath(), std::string(narrow, GetModuleFileNameA(h, narrow, sizeof narrow)));

  // A short buffer gets the path cut and terminated, and the buffer size back.
  OLECHAR small[5];
  EXPECT_EQ(5u, GetModuleFileNameW(h, small, 5));
  EXPECT_EQ(std::u16string(Wide(ModulePath()).substr(0, 4)), std::u16string(small));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());

  char self[4096];
  ssize_t len = readlink("/proc/self/exe", self, sizeof self);
  ASSERT_GT(len, 0);
  HMODULE main = GetModuleHandleW(nullptr);
  ASSERT_NE(nullptr, main);
  EXPECT_NE(h, main);
  EXPECT_EQ(std::string(self, len), std::string(narrow, GetModuleFileNameA(nullptr, narrow, sizeof narrow)));
  EXPECT_EQ(std::string(self, len), std::string(narrow, GetModuleFileNameA(main, narrow, sizeof narrow)));
  EXPECT_TRUE(FreeLibrary(h));
}

TEST(AtlModule, FindResourceAndLoadString) {
  HMODULE h = LoadLibraryW(Wide(ModulePath()).c_str());
  ASSERT_NE(nullptr, h);

  // The REGISTRY resource is the script file's bytes, whatever case the type is named in.
  std::ifstream rgs(std::string(ATL_TEST_SOURCE_DIR) + "/test_module/object.rgs", std::ios::binary);
  std::string script((std::istreambuf_iterator<char>(rgs)), std::istreambuf_iterator<char>());
  for (LPCWSTR type : {u"REGISTRY", u"registry"}) {
    HRSRC res = FindResourceW(h, MAKEINTRESOURCEW(102), type);
    ASSERT_NE(nullptr, res);
    ASSERT_EQ(script.size(), SizeofResource(h, res));
    const char* data = static_cast<const char*>(LockResource(LoadResource(h, res)));
    EXPECT_EQ(script, std::string(data, script.size()));
  }
  EXPECT_NE(nullptr, FindResourceW(h, u"#102", u"REGISTRY"));
  EXPECT_NE(nullptr, FindResourceA(h, MAKEINTRESOURCEA(101), "REGISTRY"));
  EXPECT_EQ(nullptr, FindResourceW(h, MAKEINTRESOURCEW(999), u"REGISTRY"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND), GetLastError());
  EXPECT_EQ(nullptr, FindResourceW(h, MAKEINTRESOURCEW(1), u"NOSUCHTYPE"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND), GetLastError());
  HRSRC tlb = FindResourceW(h, MAKEINTRESOURCEW(1), u"TYPELIB");
  ASSERT_NE(nullptr, tlb);
  std::ifstream tlbFile(ATL_TEST_TLB, std::ios::binary | std::ios::ate);
  EXPECT_EQ(static_cast<DWORD>(tlbFile.tellg()), SizeofResource(h, tlb));

  struct Row {
    UINT id;
    int cch;
    const char16_t* text;  // NULL: absent
  };
  const Row rows[] = {
      {100, 64, u"atltest"},
      {101, 64, u"second string"},
      {0x201, 64, u"Der Z\u00e4hler ist \u00fcbergelaufen"},
      {100, 4, u"atl"},
      {102, 64, nullptr},
      {5000, 64, nullptr},
  };
  for (const Row& row : rows) {
    OLECHAR buf[64];
    buf[0] = u'?';
    int n = LoadStringW(h, row.id, buf, row.cch);
    std::u16string expected = row.text ? row.text : u"";
    EXPECT_EQ(static_cast<int>(expected.size()), n) << row.id;
    EXPECT_EQ(expected, std::u16string(buf)) << row.id;
  }
  const OLECHAR* direct = nullptr;
  EXPECT_EQ(7, LoadStringW(h, 100, reinterpret_cast<LPWSTR>(&direct), 0));
  EXPECT_EQ(u"atltest", std::u16string(direct, 7));
  char narrow[64];
  EXPECT_EQ(7, LoadStringA(h, 100, narrow, sizeof narrow));
  EXPECT_STREQ("atltest", narrow);

  // The version resource is a VS_VERSIONINFO with the file version 1.7.2.0.
  HRSRC ver = FindResourceW(h, MAKEINTRESOURCEW(1), RT_VERSION);
  ASSERT_NE(nullptr, ver);
  const BYTE* v = static_cast<const BYTE*>(LockResource(LoadResource(h, ver)));
  EXPECT_EQ(SizeofResource(h, ver), static_cast<DWORD>(v[0] | v[1] << 8));
  EXPECT_EQ(u"VS_VERSION_INFO", std::u16string(reinterpret_cast<const char16_t*>(v + 6)));
  const DWORD* fixed = reinterpret_cast<const DWORD*>(v + 40);
  EXPECT_EQ(0xFEEF04BDu, fixed[0]);
  EXPECT_EQ(0x00010007u, fixed[2]);
  EXPECT_EQ(0x00020000u, fixed[3]);

  // The dialog is a DLGTEMPLATE with a font and three controls.
  HRSRC dlg = FindResourceW(h, MAKEINTRESOURCEW(105), RT_DIALOG);
  ASSERT_NE(nullptr, dlg);
  const BYTE* d = static_cast<const BYTE*>(LockResource(LoadResource(h, dlg)));
  DWORD style = d[0] | d[1] << 8 | d[2] << 16 | static_cast<DWORD>(d[3]) << 24;
  EXPECT_EQ(0x40u, style & 0x40u);
  EXPECT_EQ(3, d[8] | d[9] << 8);
  EXPECT_EQ(200, d[14] | d[15] << 8);
  EXPECT_EQ(u"Login", std::u16string(reinterpret_cast<const char16_t*>(d + 22)));
  EXPECT_TRUE(FreeLibrary(h));
}

TEST_F(LoadedModule, LockCountAndDllCanUnloadNow) {
  EXPECT_EQ(S_OK, canUnload_());
  IClassFactory* cf = Factory(CLSID_AtlTestObject);
  ASSERT_NE(nullptr, cf);
  EXPECT_EQ(S_FALSE, canUnload_());  // a class object handed out holds the module

  ITestCounter* counter = nullptr;
  ASSERT_EQ(S_OK, cf->CreateInstance(nullptr, IID_ITestCounter, reinterpret_cast<void**>(&counter)));
  ASSERT_EQ(S_OK, cf->LockServer(TRUE));
  cf->Release();
  EXPECT_EQ(S_FALSE, canUnload_());
  counter->Release();
  EXPECT_EQ(S_FALSE, canUnload_());  // the server lock
  cf = Factory(CLSID_AtlTestObject);
  ASSERT_EQ(S_OK, cf->LockServer(FALSE));
  EXPECT_EQ(S_FALSE, canUnload_());
  cf->Release();
  EXPECT_EQ(S_OK, canUnload_());
}

// The first requests for a class object race to make it; every thread gets the one object made.
TEST_F(LoadedModule, ThreadsAskingForAClassObjectAtOnceShareOne) {
  constexpr int kThreads = 16;
  std::vector<IUnknown*> factories(kThreads, nullptr);
  std::atomic<int> waiting{kThreads};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      for (--waiting; waiting > 0;) std::this_thread::yield();
      getClassObject_(CLSID_AtlTestObject, IID_IUnknown, reinterpret_cast<void**>(&factories[i]));
    });
  for (std::thread& t : threads) t.join();
  for (IUnknown* f : factories) EXPECT_EQ(factories[0], f);
  for (IUnknown* f : factories)
    if (f) f->Release();
  EXPECT_EQ(S_OK, canUnload_());
}

TEST_F(LoadedModule, UnknownClassAndNullPointers) {
  void* p = reinterpret_cast<void*>(0xdeadbeef);
  EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, getClassObject_(IID_ITestCounter, IID_IClassFactory, &p));
  EXPECT_EQ(nullptr, p);
  EXPECT_EQ(E_POINTER, getClassObject_(CLSID_AtlTestObject, IID_IClassFactory, nullptr));
  IClassFactory* cf = Factory(CLSID_AtlTestObject);
  EXPECT_EQ(E_POINTER, cf->CreateInstance(nullptr, IID_ITestCounter, nullptr));
  p = reinterpret_cast<void*>(0xdeadbeef);
  EXPECT_EQ(E_NOINTERFACE, cf->CreateInstance(nullptr, IID_IClassFactory, &p));
  EXPECT_EQ(nullptr, p);
  cf->Release();
  EXPECT_EQ(S_OK, canUnload_());
}

TEST_F(LoadedModule, QueryInterfaceIdentity) {
  IClassFactory* cf = Factory(CLSID_AtlTestObject);
  ITestCounter* counter = nullptr;
  ASSERT_EQ(S_OK, cf->CreateInstance(nullptr, IID_ITestCounter, reinterpret_cast<void**>(&counter)));
  cf->Release();

  ITestOther* other = nullptr;
  ASSERT_EQ(S_OK, counter->QueryInterface(IID_ITestOther, reinterpret_cast<void**>(&other)));
  EXPECT_NE(static_cast<void*>(counter), static_cast<void*>(other));
  IUnknown* u1 = nullptr;
  IUnknown* u2 = nullptr;
  ASSERT_EQ(S_OK, counter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&u1)));
  ASSERT_EQ(S_OK, other->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&u2)));
  EXPECT_EQ(u1, u2);
  EXPECT_EQ(static_cast<void*>(counter), static_cast<void*>(u1));  // the first map entry

  ISupportErrorInfo* sei = nullptr;
  ASSERT_EQ(S_OK, u1->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&sei)));
  EXPECT_EQ(S_OK, sei->InterfaceSupportsErrorInfo(IID_ITestCounter));
  EXPECT_EQ(S_FALSE, sei->InterfaceSupportsErrorInfo(IID_ITestOther));
  IUnknown* marshal = nullptr;
  EXPECT_EQ(S_OK, counter->QueryInterface(IID_IMarshal, reinterpret_cast<void**>(&marshal)));
  if (marshal) marshal->Release();
  void* none = reinterpret_cast<void*>(0xdeadbeef);
  EXPECT_EQ(E_NOINTERFACE, counter->QueryInterface(IID_IClassFactory, &none));
  EXPECT_EQ(nullptr, none);
  EXPECT_EQ(E_POINTER, counter->QueryInterface(IID_IUnknown, nullptr));

  // Each reference above counts: the object goes with the last.
  sei->Release();
  u2->Release();
  u1->Release();
  other->Release();
  EXPECT_EQ(S_FALSE, canUnload_());
  EXPECT_EQ(0u, counter->Release());
  EXPECT_EQ(S_OK, canUnload_());
}

TEST_F(LoadedModule, AggregationDelegatesToTheOuterObject) {
  IClassFactory* cf = Factory(CLSID_AtlTestObject);
  CountingOuter outer;
  void* p = reinterpret_cast<void*>(0xdeadbeef);
  EXPECT_EQ(CLASS_E_NOAGGREGATION, cf->CreateInstance(&outer, IID_ITestCounter, &p));
  EXPECT_EQ(nullptr, p);

  ASSERT_EQ(S_OK, cf->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&outer.inner)));
  cf->Release();
  EXPECT_EQ(1u, outer.refs);  // the inner object holds no reference on its outer

  ITestCounter* counter = nullptr;
  ASSERT_EQ(S_OK, outer.QueryInterface(IID_ITestCounter, reinterpret_cast<void**>(&counter)));
  EXPECT_EQ(2u, outer.refs);  // interfaces of the inner object count on the outer
  IUnknown* identity = nullptr;
  ASSERT_EQ(S_OK, counter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)));
  EXPECT_EQ(static_cast<IUnknown*>(&outer), identity);
  EXPECT_EQ(3u, outer.refs);
  ITestOther* other = nullptr;
  ASSERT_EQ(S_OK, counter->QueryInterface(IID_ITestOther, reinterpret_cast<void**>(&other)));
  EXPECT_EQ(4u, outer.refs);
  other->Release();
  identity->Release();
  counter->Increment();
  counter->Release();
  EXPECT_EQ(1u, outer.refs);

  // The inner unknown answers IUnknown with itself, not with the outer object.
  IUnknown* innerSelf = nullptr;
  ASSERT_EQ(S_OK, outer.inner->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&innerSelf)));
  EXPECT_EQ(outer.inner, innerSelf);
  EXPECT_EQ(1u, outer.refs);
  innerSelf->Release();
  EXPECT_EQ(S_FALSE, canUnload_());
  EXPECT_EQ(0u, outer.inner->Release());
  EXPECT_EQ(S_OK, canUnload_());
}

TEST_F(LoadedModule, SingletonFactoryHandsOutOneObject) {
  IClassFactory* cf = Factory(CLSID_AtlTestSingleton);
  ITestCounter* a = nullptr;
  ITestCounter* b = nullptr;
  ASSERT_EQ(S_OK, cf->CreateInstance(nullptr, IID_ITestCounter, reinterpret_cast<void**>(&a)));
  ASSERT_EQ(S_OK, cf->CreateInstance(nullptr, IID_ITestCounter, reinterpret_cast<void**>(&b)));
  EXPECT_EQ(a, b);
  a->Increment();
  LONG v = 0;
  b->get_Value(&v);
  EXPECT_EQ(1, v);
  CountingOuter outer;
  void* p = reinterpret_cast<void*>(0xdeadbeef);
  EXPECT_EQ(CLASS_E_NOAGGREGATION, cf->CreateInstance(&outer, IID_IUnknown, &p));
  EXPECT_EQ(nullptr, p);
  EXPECT_EQ(E_NOINTERFACE, cf->CreateInstance(nullptr, IID_IDispatch, &p));
  a->Release();
  b->Release();
  cf->Release();
  // The singleton itself does not hold the module.
  EXPECT_EQ(S_OK, canUnload_());
  cf = Factory(CLSID_AtlTestSingleton);
  ASSERT_EQ(S_OK, cf->CreateInstance(nullptr, IID_ITestCounter, reinterpret_cast<void**>(&a)));
  a->get_Value(&v);
  EXPECT_EQ(1, v);
  a->Release();
  cf->Release();
}

TEST_F(LoadedModule, ErrorInformationFromTheClass) {
  IClassFactory* cf = Factory(CLSID_AtlTestObject);
  ITestCounter* counter = nullptr;
  ASSERT_EQ(S_OK, cf->CreateInstance(nullptr, IID_ITestCounter, reinterpret_cast<void**>(&counter)));
  cf->Release();
  struct Row {
    LONG how;
    HRESULT hr;
    const char16_t* description;
  };
  const Row rows[] = {
      {0, E_INVALIDARG, u"wide text"},
      {1, DISP_E_EXCEPTION, u"ansi text"},
      {2, MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x201), u"Der Z\u00e4hler ist \u00fcbergelaufen"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.hr, counter->Fail(row.how));
    IErrorInfo* info = nullptr;
    ASSERT_EQ(S_OK, GetErrorInfo(0, &info));
    BSTR text = nullptr;
    info->GetDescription(&text);
    EXPECT_EQ(std::u16string(row.description), std::u16string(text ? text : u""));
    SysFreeString(text);
    info->GetSource(&text);
    EXPECT_EQ(u"AtlTest.Object.1", std::u16string(text ? text : u""));
    SysFreeString(text);
    GUID guid = GUID_NULL;
    info->GetGUID(&guid);
    EXPECT_TRUE(guid == IID_ITestCounter);
    info->Release();
  }
  counter->Release();
}

namespace {

// Late-bound calls through IDispatch: GetIDsOfNames then Invoke with positional arguments.
HRESULT CallByName(IDispatch* d, const char16_t* name, WORD flags, std::vector<VARIANT> args, VARIANT* result,
                   DISPID* id = nullptr) {
  DISPID dispid = DISPID_UNKNOWN;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  HRESULT hr = d->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &dispid);
  if (id) *id = dispid;
  if (FAILED(hr)) return hr;
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params = {reversed.data(), flags == DISPATCH_PROPERTYPUT ? &put : nullptr,
                       static_cast<UINT>(reversed.size()), flags == DISPATCH_PROPERTYPUT ? 1u : 0u};
  return d->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, nullptr, nullptr);
}

VARIANT Long(LONG v) {
  VARIANT x;
  x.vt = VT_I4;
  x.lVal = v;
  return x;
}

void ExerciseDispatch(IClassFactory* cf) {
  IDispatch* d = nullptr;
  ASSERT_EQ(S_OK, cf->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&d)));
  UINT count = 0;
  EXPECT_EQ(S_OK, d->GetTypeInfoCount(&count));
  EXPECT_EQ(1u, count);
  ITypeInfo* ti = reinterpret_cast<ITypeInfo*>(0x1);
  EXPECT_EQ(DISP_E_BADINDEX, d->GetTypeInfo(1, 0, &ti));
  EXPECT_EQ(nullptr, ti);
  ASSERT_EQ(S_OK, d->GetTypeInfo(0, 0, &ti));
  ti->Release();

  VARIANT result;
  VariantInit(&result);
  DISPID id = 0;
  ASSERT_EQ(S_OK, CallByName(d, u"Add", DISPATCH_METHOD, {Long(40), Long(2)}, &result, &id));
  EXPECT_EQ(2, id);
  EXPECT_EQ(VT_I4, result.vt);
  EXPECT_EQ(42, result.lVal);
  ASSERT_EQ(S_OK, CallByName(d, u"Value", DISPATCH_PROPERTYPUT, {Long(7)}, nullptr));
  ASSERT_EQ(S_OK, CallByName(d, u"value", DISPATCH_PROPERTYGET, {}, &result));
  EXPECT_EQ(7, result.lVal);
  EXPECT_EQ(DISP_E_UNKNOWNNAME, CallByName(d, u"Missing", DISPATCH_METHOD, {}, &result));
  d->Release();
}

}  // namespace

TEST_F(LoadedModule, DispatchFromTheRegisteredTypeLibrary) {
  ITypeLib* tl = nullptr;
  ASSERT_EQ(S_OK, LoadRegTypeLib(LIBID_AtlTestLib, 1, 0, 0, &tl));
  tl->Release();
  IClassFactory* cf = Factory(CLSID_AtlTestDual);
  ExerciseDispatch(cf);
  cf->Release();
  EXPECT_EQ(S_OK, canUnload_());
}

TEST(AtlModule, DispatchFromTheModuleFileWhenTheLibraryIsNotRegistered) {
  ITypeLib* tl = nullptr;
  ASSERT_NE(S_OK, LoadRegTypeLib(LIBID_AtlTestLib, 1, 0, 0, &tl));
  HMODULE h = LoadLibraryW(Wide(ModulePath()).c_str());
  ASSERT_NE(nullptr, h);
  auto getClassObject = reinterpret_cast<GetClassObjectFn>(GetProcAddress(h, "DllGetClassObject"));
  IClassFactory* cf = nullptr;
  ASSERT_EQ(S_OK, getClassObject(CLSID_AtlTestDual, IID_IClassFactory, reinterpret_cast<void**>(&cf)));
  ExerciseDispatch(cf);
  cf->Release();
  FreeLibrary(h);
}

TEST(AtlModule, RegistrationRegistersTheTypeLibrary) {
  ASSERT_EQ(0, Regsvr("\"" + ModulePath() + "\""));
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, u"TypeLib\\{6A1E3F10-0C2B-4D7E-9A51-3B2C1D0E9F30}"));
  EXPECT_EQ(u"{6A1E3F10-0C2B-4D7E-9A51-3B2C1D0E9F30}",
            StringValue(HKEY_CLASSES_ROOT, u"CLSID\\{6A1E3F10-0C2B-4D7E-9A51-3B2C1D0E9F12}\\TypeLib"));
  ASSERT_EQ(0, Regsvr("/u \"" + ModulePath() + "\""));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, u"TypeLib\\{6A1E3F10-0C2B-4D7E-9A51-3B2C1D0E9F30}"));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, u"CLSID\\{6A1E3F10-0C2B-4D7E-9A51-3B2C1D0E9F12}"));
}
