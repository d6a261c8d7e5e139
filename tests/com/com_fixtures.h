// Fixtures of the COM runtime's tests: registering the test server, threads in apartments.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <string>
#include <thread>

#include "test_interfaces.h"

namespace com_test {

inline std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

inline std::u16string GuidText(REFGUID g) {
  OLECHAR buf[40];
  StringFromGUID2(g, buf, 40);
  return buf;
}

inline void SetString(const std::u16string& key, const char16_t* name, const std::u16string& value) {
  HKEY h = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h,
                                           nullptr));
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                          static_cast<DWORD>((value.size() + 1) * sizeof(char16_t))));
  RegCloseKey(h);
}

// HKCR\CLSID\{clsid}\InprocServer32 = path, with ThreadingModel unless model is null.
inline void RegisterClass(REFCLSID clsid, const std::string& path, const char16_t* model) {
  const std::u16string key = u"CLSID\\" + GuidText(clsid) + u"\\InprocServer32";
  SetString(key, nullptr, Wide(path));
  if (model) SetString(key, u"ThreadingModel", model);
}

inline std::string ServerPath() { return TEST_SERVER_PATH; }

// Registers every class of the test server and its proxy table.
inline void RegisterTestServer() {
  RegisterClass(CLSID_TestApartment, ServerPath(), u"Apartment");
  RegisterClass(CLSID_TestFree, ServerPath(), u"Free");
  RegisterClass(CLSID_TestBoth, ServerPath(), u"Both");
  RegisterClass(CLSID_TestSingle, ServerPath(), nullptr);
  RegisterClass(CLSID_TestFtm, ServerPath(), u"Apartment");
  RegisterClass(CLSID_TestMissing, ServerPath(), u"Both");
  void* h = dlopen(ServerPath().c_str(), RTLD_NOW);
  ASSERT_NE(nullptr, h) << dlerror();
  auto reg = reinterpret_cast<HRESULT (*)()>(dlsym(h, "DllRegisterServer"));
  ASSERT_NE(nullptr, reg);
  ASSERT_EQ(S_OK, reg());
  dlclose(h);
}

// A counter exported by the test server, read while the runtime keeps the module loaded; -1 when it
// is not loaded.
inline LONG ServerCounter(const char* name) {
  void* h = dlopen(ServerPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!h) return -1;
  auto fn = reinterpret_cast<TestCounterFn>(dlsym(h, name));
  LONG v = fn ? fn() : -1;
  dlclose(h);
  return v;
}
inline bool ServerLoaded() {
  void* h = dlopen(ServerPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (h) dlclose(h);
  return h != nullptr;
}

// A thread in its own single-threaded apartment that pumps messages and runs work handed to it.
class StaThread {
 public:
  StaThread() {
    std::promise<DWORD> started;
    auto f = started.get_future();
    thread_ = std::thread([this, &started] {
      EXPECT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
      MSG msg;
      PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // makes the queue
      started.set_value(GetCurrentThreadId());
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == kRun) (*reinterpret_cast<std::function<void()>*>(msg.lParam))();
        DispatchMessageW(&msg);
      }
      if (!keepApartment_) CoUninitialize();
    });
    id_ = f.get();
  }
  ~StaThread() { Stop(); }

  // Runs fn on the thread and waits for it.
  void Run(std::function<void()> fn) {
    std::promise<void> done;
    std::function<void()> wrapped = [&] {
      fn();
      done.set_value();
    };
    ASSERT_TRUE(PostThreadMessageW(id_, kRun, 0, reinterpret_cast<LPARAM>(&wrapped)));
    done.get_future().wait();
  }
  // Ends the thread and with it the apartment.
  void Stop() {
    if (!thread_.joinable()) return;
    PostThreadMessageW(id_, WM_QUIT, 0, 0);
    thread_.join();
  }
  DWORD id() const { return id_; }

 private:
  static constexpr UINT kRun = WM_APP + 1;
  std::thread thread_;
  DWORD id_ = 0;
  bool keepApartment_ = false;
};

// Runs fn on a fresh thread in the multithreaded apartment and waits for it, servicing calls
// into the caller's apartment meanwhile.
inline void InMta(const std::function<void()>& fn) {
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread t([&] {
    EXPECT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    fn();
    CoUninitialize();
    SetEvent(done);
  });
  DWORD index;
  if (CoWaitForMultipleHandles(COWAIT_DEFAULT, INFINITE, 1, &done, &index) != S_OK)
    WaitForSingleObject(done, INFINITE);
  t.join();
  CloseHandle(done);
}

inline LONG ThreadIdOf(ITestCalls* p) {
  LONG id = 0;
  EXPECT_EQ(S_OK, p->ThreadId(&id));
  return id;
}

}  // namespace com_test
