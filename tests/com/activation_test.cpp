// Activation through the registry: results, threading models, caching and unloading.
#include <gtest/gtest.h>

#include "com_fixtures.h"

namespace {

using com_test::RegisterClass;
using com_test::ServerCounter;

class Activation : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    com_test::RegisterTestServer();
  }
  void TearDown() override { CoUninitialize(); }
};

TEST_F(Activation, FailuresLeaveTheOutPointerNull) {
  const CLSID unknown = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
  const CLSID noServerKey = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 9}};
  const CLSID missingFile = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 10}};
  const CLSID notAServer = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 11}};
  com_test::SetString(u"CLSID\\" + com_test::GuidText(noServerKey), nullptr, u"no InprocServer32");
  RegisterClass(missingFile, "/nonexistent/module.so", u"Both");
  RegisterClass(notAServer, TEST_EMPTY_MODULE_PATH, u"Both");

  const struct {
    const char* name;
    CLSID clsid;
    DWORD ctx;
    IID iid;
    HRESULT expected;
  } cases[] = {
      {"unregistered", unknown, CLSCTX_INPROC_SERVER, IID_IUnknown, REGDB_E_CLASSNOTREG},
      {"no InprocServer32", noServerKey, CLSCTX_ALL, IID_IUnknown, REGDB_E_CLASSNOTREG},
      {"local server only", CLSID_TestBoth, CLSCTX_LOCAL_SERVER, IID_IUnknown, REGDB_E_CLASSNOTREG},
      {"module missing", missingFile, CLSCTX_INPROC_SERVER, IID_IUnknown, HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)},
      {"no DllGetClassObject", notAServer, CLSCTX_SERVER, IID_IUnknown, CO_E_ERRORINDLL},
      {"class not served", CLSID_TestMissing, CLSCTX_INPROC_SERVER, IID_IUnknown, CLASS_E_CLASSNOTAVAILABLE},
      {"interface missing", CLSID_TestBoth, CLSCTX_INPROC_SERVER, IID_IConnectionPoint, E_NOINTERFACE},
  };
  for (const auto& c : cases) {
    void* p = reinterpret_cast<void*>(0xdeadbeef);
    EXPECT_EQ(c.expected, CoCreateInstance(c.clsid, nullptr, c.ctx, c.iid, &p)) << c.name;
    EXPECT_EQ(nullptr, p) << c.name;
  }
  EXPECT_EQ(E_POINTER, CoCreateInstance(CLSID_TestBoth, nullptr, CLSCTX_ALL, IID_IUnknown, nullptr));

  // The loader's own words reach the caller as error information.
  void* p = nullptr;
  RegisterClass(missingFile, TEST_EMPTY_MODULE_PATH ".broken", u"Both");
  {
    FILE* f = fopen(TEST_EMPTY_MODULE_PATH ".broken", "w");
    ASSERT_NE(nullptr, f);
    fputs("not an ELF file", f);
    fclose(f);
  }
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND), CoCreateInstance(missingFile, nullptr, CLSCTX_ALL, IID_IUnknown, &p));
  remove(TEST_EMPTY_MODULE_PATH ".broken");
  IErrorInfo* info = nullptr;
  ASSERT_EQ(S_OK, GetErrorInfo(0, &info));
  BSTR text = nullptr;
  info->GetDescription(&text);
  ASSERT_NE(nullptr, text);
  EXPECT_NE(std::u16string::npos, std::u16string(text).find(u".broken"));
  SysFreeString(text);
  info->Release();
}

TEST_F(Activation, AggregationIsRefusedWhereTheClassRefusesIt) {
  IUnknown* outer = nullptr;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_TestBoth, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&outer)));
  void* p = reinterpret_cast<void*>(0xdeadbeef);
  EXPECT_EQ(CLASS_E_NOAGGREGATION, CoCreateInstance(CLSID_TestBoth, outer, CLSCTX_ALL, IID_IUnknown, &p));
  EXPECT_EQ(nullptr, p);
  // Asking an aggregate for anything but IUnknown is refused before the class is asked.
  EXPECT_EQ(CLASS_E_NOAGGREGATION, CoCreateInstance(CLSID_TestBoth, outer, CLSCTX_ALL, IID_ITestCalls, &p));
  outer->Release();
}

TEST_F(Activation, CreateInstanceExAnswersEachInterface) {
  IID testCalls = IID_ITestCalls, dispatch = IID_IDispatch, cp = IID_IConnectionPoint;
  MULTI_QI qi[3] = {{&testCalls, nullptr, 0}, {&dispatch, nullptr, 0}, {&cp, nullptr, 0}};
  EXPECT_EQ(CO_S_NOTALLINTERFACES, CoCreateInstanceEx(CLSID_TestBoth, nullptr, CLSCTX_ALL, nullptr, 3, qi));
  EXPECT_EQ(S_OK, qi[0].hr);
  EXPECT_EQ(S_OK, qi[1].hr);
  EXPECT_EQ(E_NOINTERFACE, qi[2].hr);
  EXPECT_EQ(nullptr, qi[2].pItf);
  qi[0].pItf->Release();
  qi[1].pItf->Release();
  EXPECT_EQ(E_INVALIDARG, CoCreateInstanceEx(CLSID_TestBoth, nullptr, CLSCTX_ALL, nullptr, 0, qi));
}

TEST_F(Activation, ThreadingModelDecidesWhereTheObjectLives) {
  const LONG self = static_cast<LONG>(GetCurrentThreadId());
  struct Case {
    const char* name;
    CLSID clsid;
    bool fromSta;      // created from this (main) STA, else from an MTA thread
    bool sameThread;   // made on the creating thread
    bool direct;       // calls run on the calling thread
  };
  const Case cases[] = {
      {"Apartment from STA", CLSID_TestApartment, true, true, true},
      {"Both from STA", CLSID_TestBoth, true, true, true},
      {"Free from STA", CLSID_TestFree, true, false, false},
      {"single from main STA", CLSID_TestSingle, true, true, true},
      {"FTM from STA", CLSID_TestFtm, true, true, true},
      {"Apartment from MTA", CLSID_TestApartment, false, false, false},
      {"Both from MTA", CLSID_TestBoth, false, true, true},
      {"Free from MTA", CLSID_TestFree, false, true, true},
      {"single from MTA", CLSID_TestSingle, false, false, false},
      {"FTM from MTA", CLSID_TestFtm, false, false, true},  // made in a host STA, used directly
  };
  for (const auto& c : cases) {
    auto check = [&] {
      ITestCalls* p = nullptr;
      ASSERT_EQ(S_OK, CoCreateInstance(c.clsid, nullptr, CLSCTX_ALL, IID_ITestCalls, reinterpret_cast<void**>(&p)))
          << c.name;
      const LONG here = static_cast<LONG>(GetCurrentThreadId());
      LONG created = 0;
      ASSERT_EQ(S_OK, p->CreatedOn(&created));
      EXPECT_EQ(c.sameThread, created == here) << c.name;
      EXPECT_EQ(c.direct, com_test::ThreadIdOf(p) == here) << c.name;
      p->Release();
    };
    if (c.fromSta) {
      check();
    } else {
      com_test::InMta(check);
    }
  }
  // The main STA hosts the classes without a model, even for other threads.
  com_test::InMta([&] {
    ITestCalls* p = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_TestSingle, nullptr, CLSCTX_ALL, IID_ITestCalls, reinterpret_cast<void**>(&p)));
    EXPECT_EQ(self, com_test::ThreadIdOf(p));
    p->Release();
  });
}

TEST_F(Activation, LookupsAreCachedUntilTheRegistryChanges) {
  IUnknown* p = nullptr;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_TestBoth, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&p)));
  const LONG requests = ServerCounter("TestClassObjectRequests");
  for (int i = 0; i < 10; ++i) {
    IUnknown* q = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_TestBoth, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&q)));
    q->Release();
  }
  // The module is asked for its class object on each activation and holds it itself: a class
  // object kept by the runtime would keep the module locked.
  EXPECT_EQ(requests + 10, ServerCounter("TestClassObjectRequests"));
  // A new threading model is honoured once the runtime has seen the registry change (it looks at
  // most every millisecond).
  RegisterClass(CLSID_TestBoth, com_test::ServerPath(), u"Free");
  Sleep(50);
  ITestCalls* t = nullptr;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_TestBoth, nullptr, CLSCTX_ALL, IID_ITestCalls, reinterpret_cast<void**>(&t)));
  EXPECT_GT(ServerCounter("TestClassObjectRequests"), requests);
  EXPECT_NE(static_cast<LONG>(GetCurrentThreadId()), com_test::ThreadIdOf(t));
  t->Release();
  p->Release();

  IClassFactory* factory = nullptr;
  ASSERT_EQ(S_OK, CoGetClassObject(CLSID_TestBoth, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                   reinterpret_cast<void**>(&factory)));
  factory->Release();
  EXPECT_EQ(E_INVALIDARG, CoGetClassObject(CLSID_TestBoth, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, nullptr));
}

TEST_F(Activation, UnusedModulesAreUnloaded) {
  ITestCalls* p = nullptr;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_TestBoth, nullptr, CLSCTX_ALL, IID_ITestCalls, reinterpret_cast<void**>(&p)));
  EXPECT_EQ(1, ServerCounter("TestLiveObjects"));
  CoFreeUnusedLibraries();
  EXPECT_TRUE(com_test::ServerLoaded());  // an object lives
  p->Release();
  EXPECT_EQ(0, ServerCounter("TestLiveObjects"));
  CoFreeUnusedLibrariesEx(0, 0);
  EXPECT_FALSE(com_test::ServerLoaded());
  // And loaded again on demand.
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_TestBoth, nullptr, CLSCTX_ALL, IID_ITestCalls, reinterpret_cast<void**>(&p)));
  EXPECT_TRUE(com_test::ServerLoaded());
  p->Release();
}

TEST_F(Activation, ProgIds) {
  const std::u16string clsid = com_test::GuidText(CLSID_TestBoth);
  com_test::SetString(u"Test.Both.1\\CLSID", nullptr, clsid);
  com_test::SetString(u"Test.Both\\CurVer", nullptr, u"Test.Both.1");
  com_test::SetString(u"CLSID\\" + clsid + u"\\ProgID", nullptr, u"Test.Both.1");
  const struct {
    const char16_t* progid;
    HRESULT expected;
  } cases[] = {{u"Test.Both.1", S_OK}, {u"Test.Both", S_OK}, {u"Test.Nothing", CO_E_CLASSSTRING}, {u"", CO_E_CLASSSTRING}};
  for (const auto& c : cases) {
    CLSID got = GUID_NULL;
    EXPECT_EQ(c.expected, CLSIDFromProgID(c.progid, &got));
    EXPECT_EQ(c.expected == S_OK, got == CLSID_TestBoth);
    EXPECT_EQ(c.expected, CLSIDFromProgIDEx(c.progid, &got));
  }
  EXPECT_EQ(E_INVALIDARG, CLSIDFromProgID(nullptr, nullptr));
  CLSID cleared = CLSID_TestBoth;
  EXPECT_EQ(E_INVALIDARG, CLSIDFromProgID(u"Test.Nothing", nullptr));
  EXPECT_EQ(CO_E_CLASSSTRING, CLSIDFromProgID(u"Test.Nothing", &cleared));
  EXPECT_EQ(CLSID_NULL, cleared) << "a missing ProgID clears the CLSID";
  // CLSIDFromString takes a ProgID too, and gives CO_E_CLASSSTRING for a missing one.
  for (const char16_t* text : {u"Test.Both.1", u"Test.Both"}) {
    CLSID got = GUID_NULL;
    EXPECT_EQ(S_OK, CLSIDFromString(text, &got));
    EXPECT_EQ(CLSID_TestBoth, got);
  }
  cleared = CLSID_TestBoth;
  EXPECT_EQ(CO_E_CLASSSTRING, CLSIDFromString(u"Test.Nothing", &cleared));
  EXPECT_EQ(CLSID_NULL, cleared);
  // A ProgID whose CLSID value is itself no GUID is no class.
  com_test::SetString(u"Test.Loop\\CLSID", nullptr, u"Test.Loop");
  EXPECT_EQ(CO_E_CLASSSTRING, CLSIDFromString(u"Test.Loop", &cleared));
  LPOLESTR progid = nullptr;
  ASSERT_EQ(S_OK, ProgIDFromCLSID(CLSID_TestBoth, &progid));
  EXPECT_EQ(std::u16string(u"Test.Both.1"), progid);
  CoTaskMemFree(progid);
  EXPECT_EQ(REGDB_E_CLASSNOTREG, ProgIDFromCLSID(CLSID_TestFree, &progid));
  EXPECT_EQ(nullptr, progid);
}

// The free-threaded marshaler's class is the runtime's own: registered nowhere, served anyway.
TEST_F(Activation, TheFreeThreadedMarshalerClassIsBuiltIn) {
  IUnknown* unk = nullptr;
  ASSERT_EQ(S_OK, CoGetClassObject(CLSID_InProcFreeMarshaler, CLSCTX_INPROC_SERVER, nullptr, IID_IUnknown,
                                   reinterpret_cast<void**>(&unk)));
  ASSERT_NE(nullptr, unk);
  IClassFactory* factory = nullptr;
  ASSERT_EQ(S_OK, unk->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(&factory)));
  unk->Release();
  IMarshal* marshal = nullptr;
  ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IMarshal, reinterpret_cast<void**>(&marshal)));
  CLSID unmarshaler = GUID_NULL;
  EXPECT_EQ(S_OK, marshal->GetUnmarshalClass(IID_IUnknown, marshal, MSHCTX_INPROC, nullptr, MSHLFLAGS_NORMAL,
                                             &unmarshaler));
  EXPECT_EQ(CLSID_InProcFreeMarshaler, unmarshaler);
  marshal->Release();
  void* p = reinterpret_cast<void*>(0xdeadbeef);
  IUnknown* outer = factory;  // any identity will do for the refusal
  EXPECT_EQ(CLASS_E_NOAGGREGATION, factory->CreateInstance(outer, IID_IMarshal, &p));
  EXPECT_EQ(nullptr, p);
  factory->Release();
  // And through CoCreateInstance.
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_InProcFreeMarshaler, nullptr, CLSCTX_INPROC_SERVER, IID_IMarshal,
                                   reinterpret_cast<void**>(&marshal)));
  marshal->Release();
  EXPECT_EQ(REGDB_E_CLASSNOTREG, CoGetClassObject(CLSID_InProcFreeMarshaler, CLSCTX_LOCAL_SERVER, nullptr,
                                                  IID_IUnknown, reinterpret_cast<void**>(&unk)));
}

}  // namespace
