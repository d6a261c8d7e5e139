// The COM runtime's hot paths: creating an object of a loaded class, fetching from the Global
// Interface Table, and one call from the MTA into an STA and back.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <thread>

#include "test_interfaces.h"

namespace {

// A GUID in registry form takes 38 characters, braces included, and a terminator, so 39 of the 40
// elements are used.
std::u16string GuidText(REFGUID g) {
  OLECHAR buf[40];
  StringFromGUID2(g, buf, 40);
  return buf;
}

// Widens the value byte by byte, which is right for ASCII only. A null name sets the key's default
// value. The size is in bytes and counts the terminator: "Both" is stored as (4 + 1) * 2 = 10
// bytes.
void SetString(const std::u16string& key, const char16_t* name, const std::string& value) {
  std::u16string v(value.begin(), value.end());
  HKEY h = nullptr;
  RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr);
  RegSetValueExW(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(v.c_str()), DWORD((v.size() + 1) * 2));
  RegCloseKey(h);
}

// A registry of the benchmark's own with the test server registered.
struct Setup {
  std::string dir;
  Setup() {
    char tmpl[] = "/tmp/com-bench-XXXXXX";
    dir = mkdtemp(tmpl);
    // Has to come before the first registry call below, so that the keys are written to the
    // scratch directory.
    setenv("PLATFORM_REGISTRY_DIR", dir.c_str(), 1);
    for (auto [clsid, model] : {std::pair{CLSID_TestBoth, "Both"}, std::pair{CLSID_TestApartment, "Apartment"}}) {
      std::u16string key = u"CLSID\\" + GuidText(clsid) + u"\\InprocServer32";
      SetString(key, nullptr, TEST_SERVER_PATH);
      SetString(key, u"ThreadingModel", model);
    }
    // The server also registers itself through its own entry point. The handle is closed again, so
    // the later load through CoCreateInstance is COM's own.
    void* h = dlopen(TEST_SERVER_PATH, RTLD_NOW);
    reinterpret_cast<HRESULT (*)()>(dlsym(h, "DllRegisterServer"))();
    dlclose(h);
  }
  ~Setup() { std::filesystem::remove_all(dir); }
};
// Built on the first call and removed at process exit, so benchmarks can each ask for it and the
// registration still happens once.
Setup& TheSetup() {
  static Setup s;
  return s;
}

void BM_CoCreateInstanceLoadedClass(benchmark::State& state) {
  TheSetup();
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  ITestCalls* p = nullptr;
  CoCreateInstance(CLSID_TestBoth, nullptr, CLSCTX_INPROC_SERVER, IID_ITestCalls, reinterpret_cast<void**>(&p));
  p->Release();  // the class is loaded and cached from here on
  for (auto _ : state) {
    CoCreateInstance(CLSID_TestBoth, nullptr, CLSCTX_INPROC_SERVER, IID_ITestCalls, reinterpret_cast<void**>(&p));
    p->Release();
  }
  CoUninitialize();
}
BENCHMARK(BM_CoCreateInstanceLoadedClass);

// An STA thread that owns one object, registered in the table, while the benchmark runs.
struct StaHost {
  // The worker thread fills in tid, cookie and git before it fulfils the promise, and the
  // constructor waits for that, so other threads can read them afterwards without a lock.
  std::thread thread;
  DWORD tid = 0;
  DWORD cookie = 0;
  IGlobalInterfaceTable* git = nullptr;
  StaHost() {
    TheSetup();
    std::promise<void> ready;
    thread = std::thread([&] {
      CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
      CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_ALL, IID_IGlobalInterfaceTable,
                       reinterpret_cast<void**>(&git));
      ITestCalls* obj = nullptr;
      CoCreateInstance(CLSID_TestApartment, nullptr, CLSCTX_ALL, IID_ITestCalls, reinterpret_cast<void**>(&obj));
      git->RegisterInterfaceInGlobal(obj, IID_ITestCalls, &cookie);
      // The table holds its own reference, so the object lives on until the cookie is revoked.
      obj->Release();
      MSG msg;
      // Peeking makes the system create this thread's message queue. Without it, a WM_QUIT posted
      // early could be lost and the join in the destructor would wait forever.
      PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
      tid = GetCurrentThreadId();
      ready.set_value();
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
      // Reached once WM_QUIT has ended the loop. The entry is revoked in the apartment that
      // registered it, while COM is still up there.
      git->RevokeInterfaceFromGlobal(cookie);
      CoUninitialize();
    });
    ready.get_future().wait();
  }
  ~StaHost() {
    // The quit message must go out before the join, since nothing else ends the message loop.
    PostThreadMessageW(tid, WM_QUIT, 0, 0);
    thread.join();
  }
};

void BM_GlobalInterfaceTableFetchProxy(benchmark::State& state) {
  StaHost host;
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  for (auto _ : state) {
    ITestCalls* p = nullptr;
    // The object lives in the STA and this thread is in the MTA, so the table hands out a proxy,
    // and its release is timed as well.
    host.git->GetInterfaceFromGlobal(host.cookie, IID_ITestCalls, reinterpret_cast<void**>(&p));
    benchmark::DoNotOptimize(p);
    p->Release();
  }
  CoUninitialize();
}
BENCHMARK(BM_GlobalInterfaceTableFetchProxy)->UseRealTime();

// The counterpart of the proxy case: a class marked Both is created directly in the caller's MTA,
// so the fetch returns a pointer that needs no proxy.
void BM_GlobalInterfaceTableFetchSameApartment(benchmark::State& state) {
  TheSetup();
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  IGlobalInterfaceTable* git = nullptr;
  CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_ALL, IID_IGlobalInterfaceTable,
                   reinterpret_cast<void**>(&git));
  ITestCalls* obj = nullptr;
  CoCreateInstance(CLSID_TestBoth, nullptr, CLSCTX_ALL, IID_ITestCalls, reinterpret_cast<void**>(&obj));
  DWORD cookie = 0;
  git->RegisterInterfaceInGlobal(obj, IID_ITestCalls, &cookie);
  for (auto _ : state) {
    ITestCalls* p = nullptr;
    git->GetInterfaceFromGlobal(cookie, IID_ITestCalls, reinterpret_cast<void**>(&p));
    benchmark::DoNotOptimize(p);
    p->Release();
  }
  git->RevokeInterfaceFromGlobal(cookie);
  obj->Release();
  CoUninitialize();
}
BENCHMARK(BM_GlobalInterfaceTableFetchSameApartment);

void BM_CrossApartmentCallMtaToSta(benchmark::State& state) {
  StaHost host;
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  ITestCalls* p = nullptr;
  // Fetched once outside the loop, so that only the call itself is timed.
  host.git->GetInterfaceFromGlobal(host.cookie, IID_ITestCalls, reinterpret_cast<void**>(&p));
  for (auto _ : state) {
    LONG id = 0;
    p->ThreadId(&id);
    benchmark::DoNotOptimize(id);
  }
  p->Release();
  CoUninitialize();
}
// The method runs on the STA thread while this one waits, so the CPU time of the calling thread
// would leave out most of the round trip.
BENCHMARK(BM_CrossApartmentCallMtaToSta)->UseRealTime();

}  // namespace
