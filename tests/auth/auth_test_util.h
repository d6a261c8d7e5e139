// What the authentication tests share: a hand-written _ISVNAuthProviderEvents sink that records
// every request with its thread and what the provider held when it was raised, and answers it as
// the test says; the objects of the authentication subsystem through COM; a fixture holding the
// manager; and a thread of a single-threaded apartment.
#pragma once

#include <gtest/gtest.h>

#include <atl.h>

#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TarvikSvn.h"
#include "event_sink.h"
#include "rilo_fixture.h"

namespace auth_test {

using client_test::Identity;
using rilo_test::Bstr;

inline std::string Text(BSTR text) { return text ? rilo_test::Utf8(text) : std::string("<null>"); }

struct Request {
  SVNAuthProviderAsk ask = SVNAuthProviderAsk(0);
  DWORD thread = 0;
  APTTYPE apartment = APTTYPE_CURRENT;  // the kind of apartment AskEvent ran in
  std::string realm;  // RealM when the event was raised
  VARIANT_BOOL maySave = 0;
  std::string userName;  // DefUserName when the event was raised
  bool providerIsSource = false;  // pProvider is the provider the sink is connected to
};

// Owned by the test: Release never deletes, and refs() shows what the provider still holds.
class AuthSink : public _ISVNAuthProviderEvents {
 public:
  AuthSink() = default;
  AuthSink(const AuthSink&) = delete;
  AuthSink& operator=(const AuthSink&) = delete;

  // Runs inside AskEvent after the request is recorded, on the thread AskEvent runs on.
  std::function<void(SVNAuthProviderAsk, ISVNAuthProvider*)> answer;  // set before connecting
  // The provider the sink is meant for, to check what AskEvent is given; optional.
  IUnknown* source = nullptr;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID__ISVNAuthProviderEvents) return E_NOINTERFACE;
    *ppv = static_cast<_ISVNAuthProviderEvents*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs_); }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--refs_); }

  STDMETHODIMP AskEvent(SVNAuthProviderAsk nAsk, ISVNAuthProvider* pProvider) override {
    Request request;
    request.ask = nAsk;
    request.thread = GetCurrentThreadId();
    APTTYPEQUALIFIER qualifier;
    if (FAILED(CoGetApartmentType(&request.apartment, &qualifier))) request.apartment = APTTYPE_CURRENT;
    if (pProvider) {
      CComBSTR text;
      pProvider->get_RealM(&text);
      request.realm = Text(text);
      text.Empty();
      pProvider->get_DefUserName(&text);
      request.userName = Text(text);
      pProvider->get_MaySave(&request.maySave);
      if (source) {
        CComPtr<IUnknown> identity;
        pProvider->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
        request.providerIsSource = identity.p == source;
      }
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(request);
    }
    if (answer) answer(nAsk, pProvider);
    return S_OK;
  }

  std::vector<Request> Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }
  std::vector<SVNAuthProviderAsk> Asks() const {
    std::vector<SVNAuthProviderAsk> asks;
    for (const Request& r : Requests()) asks.push_back(r.ask);
    return asks;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.clear();
  }
  LONG refs() const { return refs_; }

 private:
  mutable std::mutex mutex_;
  std::vector<Request> requests_;  // guarded by mutex_
  std::atomic<LONG> refs_{0};
};

// Answers user name and password requests with these, and trusts a server certificate once.
inline std::function<void(SVNAuthProviderAsk, ISVNAuthProvider*)> Answering(const std::string& user,
                                                                            const std::string& password) {
  return [user, password](SVNAuthProviderAsk ask, ISVNAuthProvider* provider) {
    if (ask == SVNAuthProviderAskUser || ask == SVNAuthProviderAskUserAndPassword)
      provider->put_DefUserName(Bstr(user));
    if (ask == SVNAuthProviderAskPassword || ask == SVNAuthProviderAskUserAndPassword)
      provider->put_DefPassword(Bstr(password));
    if (ask == SVNAuthProviderAskSslServerTrust) provider->put_Choice(1);
  };
}

inline CComPtr<ISVNAuthManager> Manager() {
  CComPtr<ISVNAuthManager> manager;
  EXPECT_EQ(CoCreateInstance(CLSID_SVNAuthManager, nullptr, CLSCTX_INPROC_SERVER, IID_ISVNAuthManager,
                             reinterpret_cast<void**>(&manager)),
            S_OK);
  return manager;
}

// A provider of no cookie, made straight through its class.
inline CComPtr<ISVNAuthProvider> NewProvider() {
  CComPtr<ISVNAuthProvider> provider;
  EXPECT_EQ(CoCreateInstance(CLSID_SVNAuthProvider, nullptr, CLSCTX_INPROC_SERVER, IID_ISVNAuthProvider,
                             reinterpret_cast<void**>(&provider)),
            S_OK);
  return provider;
}

inline CComPtr<IConnectionPoint> PointOf(IUnknown* provider) {
  CComPtr<IConnectionPointContainer> container;
  CComPtr<IConnectionPoint> point;
  EXPECT_EQ(provider->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)), S_OK);
  if (container) {
    EXPECT_EQ(container->FindConnectionPoint(IID__ISVNAuthProviderEvents, &point), S_OK);
  }
  return point;
}

// The connections of a provider's point, as (cookie, identity) in cookie order.
inline std::vector<std::pair<DWORD, CComPtr<IUnknown>>> Connections(IUnknown* provider) {
  std::vector<std::pair<DWORD, CComPtr<IUnknown>>> out;
  CComPtr<IEnumConnections> connections;
  if (FAILED(PointOf(provider)->EnumConnections(&connections))) return out;
  CONNECTDATA data;
  while (connections->Next(1, &data, nullptr) == S_OK) {
    CComPtr<IUnknown> identity;
    data.pUnk->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
    data.pUnk->Release();
    out.emplace_back(data.dwCookie, identity);
  }
  return out;
}

// The registered module, COM and the process's authentication manager.
class ManagerFixture : public rilo_test::RegisteredRilo {
 protected:
  void SetUp() override {
    RegisteredRilo::SetUp();
    manager_ = Manager();
    ASSERT_TRUE(manager_);
  }
  void TearDown() override {
    manager_.Release();
    RegisteredRilo::TearDown();
  }

  CComPtr<ISVNAuthManager> manager_;
};

// A thread of a single-threaded apartment: runs setup there, then serves calls into the apartment
// until it goes, when it runs teardown there.
class StaThread {
 public:
  StaThread(std::function<void()> setup, std::function<void()> teardown = nullptr)
      : teardown_(std::move(teardown)) {
    std::promise<void> ready;
    std::future<void> started = ready.get_future();
    thread_ = std::thread([this, &ready, setup = std::move(setup)] {
      EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
      id_ = GetCurrentThreadId();
      MSG msg;
      PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the queue exists before anyone posts
      setup();
      ready.set_value();
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
      if (teardown_) teardown_();
      CoUninitialize();
    });
    started.wait();
  }
  ~StaThread() {
    PostThreadMessageW(id_, WM_QUIT, 0, 0);
    thread_.join();
  }
  StaThread(const StaThread&) = delete;
  StaThread& operator=(const StaThread&) = delete;

  DWORD id() const { return id_; }

 private:
  std::function<void()> teardown_;
  DWORD id_ = 0;  // written before setup returns, read-only after
  std::thread thread_;
};

}  // namespace auth_test
