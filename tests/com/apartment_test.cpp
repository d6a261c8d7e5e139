// Entering and leaving apartments.
#include <gtest/gtest.h>

#include <thread>

#include "com_fixtures.h"

namespace {

struct InitStep {
  DWORD coinit;
  HRESULT expected;
};

TEST(Apartments, InitialisationCountsAndRefusesAnotherKind) {
  const struct {
    const char* name;
    std::vector<InitStep> steps;
    int uninits;  // calls that balance the successful ones
  } cases[] = {
      {"sta", {{COINIT_APARTMENTTHREADED, S_OK}, {COINIT_APARTMENTTHREADED, S_FALSE}, {COINIT_MULTITHREADED, RPC_E_CHANGED_MODE}}, 2},
      {"mta", {{COINIT_MULTITHREADED, S_OK}, {COINIT_MULTITHREADED, S_FALSE}, {COINIT_APARTMENTTHREADED, RPC_E_CHANGED_MODE}}, 2},
      {"flags", {{COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE, S_OK}, {0x80, E_INVALIDARG}}, 1},
  };
  for (const auto& c : cases) {
    std::thread t([&] {
      for (const auto& s : c.steps) EXPECT_EQ(s.expected, CoInitializeEx(nullptr, s.coinit)) << c.name;
      for (int i = 0; i < c.uninits; ++i) CoUninitialize();
      // Balanced: the thread is outside COM again and may pick the other kind.
      APTTYPE type;
      APTTYPEQUALIFIER q;
      HRESULT hr = CoGetApartmentType(&type, &q);
      EXPECT_TRUE(hr == CO_E_NOTINITIALIZED || (type == APTTYPE_MTA && q == APTTYPEQUALIFIER_IMPLICIT_MTA)) << c.name;
      EXPECT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED)) << c.name;
      CoUninitialize();
    });
    t.join();
  }
  int dummy = 0;
  EXPECT_EQ(E_INVALIDARG, CoInitializeEx(&dummy, COINIT_MULTITHREADED));
}

TEST(Apartments, TypesAndTheImplicitMta) {
  APTTYPE type;
  APTTYPEQUALIFIER q;
  EXPECT_EQ(E_INVALIDARG, CoGetApartmentType(nullptr, &q));
  // Outside COM with no MTA in the process.
  EXPECT_EQ(CO_E_NOTINITIALIZED, CoGetApartmentType(&type, &q));
  ITestCalls* p = reinterpret_cast<ITestCalls*>(0xdeadbeef);
  EXPECT_EQ(CO_E_NOTINITIALIZED, CoCreateInstance(CLSID_TestBoth, nullptr, CLSCTX_INPROC_SERVER, IID_ITestCalls,
                                                  reinterpret_cast<void**>(&p)));
  EXPECT_EQ(nullptr, p);

  ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  ASSERT_EQ(S_OK, CoGetApartmentType(&type, &q));
  EXPECT_EQ(APTTYPE_MAINSTA, type);  // the first STA of the process
  com_test::StaThread second;
  second.Run([] {
    APTTYPE t;
    APTTYPEQUALIFIER qq;
    ASSERT_EQ(S_OK, CoGetApartmentType(&t, &qq));
    EXPECT_EQ(APTTYPE_STA, t);
  });

  // While some thread holds the MTA, threads outside COM belong to it implicitly.
  std::promise<void> entered, leave;
  std::thread member([&] {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    entered.set_value();
    leave.get_future().wait();
    CoUninitialize();
  });
  entered.get_future().wait();
  std::thread outsider([] {
    APTTYPE t;
    APTTYPEQUALIFIER qq;
    ASSERT_EQ(S_OK, CoGetApartmentType(&t, &qq));
    EXPECT_EQ(APTTYPE_MTA, t);
    EXPECT_EQ(APTTYPEQUALIFIER_IMPLICIT_MTA, qq);
  });
  outsider.join();
  leave.set_value();
  member.join();
  std::thread after([] {
    APTTYPE t;
    APTTYPEQUALIFIER qq;
    EXPECT_EQ(CO_E_NOTINITIALIZED, CoGetApartmentType(&t, &qq));
  });
  after.join();
  CoUninitialize();
  CoUninitialize();  // one too many is harmless
}

TEST(Apartments, CoWaitForMultipleHandlesServicesCallsInAnSta) {
  ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  com_test::RegisterTestServer();
  ITestCalls* obj = nullptr;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_TestApartment, nullptr, CLSCTX_INPROC_SERVER, IID_ITestCalls,
                                   reinterpret_cast<void**>(&obj)));
  IStream* stream = nullptr;
  ASSERT_EQ(S_OK, CoMarshalInterThreadInterfaceInStream(IID_ITestCalls, obj, &stream));
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  LONG ranOn = 0;
  std::thread caller([&] {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    ITestCalls* proxy = nullptr;
    EXPECT_EQ(S_OK, CoGetInterfaceAndReleaseStream(stream, IID_ITestCalls, reinterpret_cast<void**>(&proxy)));
    if (proxy) {
      proxy->ThreadId(&ranOn);
      proxy->Release();
    }
    SetEvent(done);
    CoUninitialize();
  });
  DWORD index = 99;
  EXPECT_EQ(S_OK, CoWaitForMultipleHandles(COWAIT_DEFAULT, 10000, 1, &done, &index));
  EXPECT_EQ(0u, index);
  caller.join();
  EXPECT_EQ(static_cast<LONG>(GetCurrentThreadId()), ranOn);
  ResetEvent(done);
  EXPECT_EQ(RPC_S_CALLPENDING, CoWaitForMultipleHandles(COWAIT_DEFAULT, 0, 1, &done, &index));
  EXPECT_EQ(E_INVALIDARG, CoWaitForMultipleHandles(COWAIT_DEFAULT, 0, 1, &done, nullptr));
  CloseHandle(done);
  obj->Release();
  CoUninitialize();
}

}  // namespace
