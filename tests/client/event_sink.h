// A hand-written _ISVNClientEvents sink that records every call with its thread and arguments, an
// object that answers only IUnknown, and a client with its connection point and relay.
#pragma once

#include <gtest/gtest.h>

#include <atl.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "TarvikSvn.h"

namespace client_test {

struct SinkCall {
  DISPID dispid = 0;
  DWORD thread = 0;
  bool iidNull = false;
  LCID lcid = 0;
  WORD flags = 0;
  UINT namedArgs = 0;
  bool hasResult = false;
  std::vector<CComVariant> args;  // as Invoke got them: the last argument first
};

// Owned by the test: Release never deletes, and refs() shows what the client still holds.
class RecordingSink : public IDispatch {
 public:
  RecordingSink() = default;
  RecordingSink(const RecordingSink&) = delete;
  RecordingSink& operator=(const RecordingSink&) = delete;

  // Runs inside Invoke after the call is recorded, on the thread that Invoke runs on.
  std::function<void(const SinkCall&)> onInvoke;  // set before the sink is connected
  HRESULT result = S_OK;                          // what Invoke returns; set before connecting

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IDispatch && riid != DIID__ISVNClientEvents) return E_NOINTERFACE;
    *ppv = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs_); }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--refs_); }
  STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) override {
    if (!pctinfo) return E_POINTER;
    *pctinfo = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  STDMETHODIMP Invoke(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO*, UINT*) override {
    SinkCall call;
    call.dispid = dispid;
    call.thread = GetCurrentThreadId();
    call.iidNull = riid == IID_NULL;
    call.lcid = lcid;
    call.flags = flags;
    call.hasResult = result != nullptr;
    if (params) {
      call.namedArgs = params->cNamedArgs;
      for (UINT i = 0; i < params->cArgs; ++i) call.args.emplace_back(params->rgvarg[i]);
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      calls_.push_back(call);
    }
    if (onInvoke) onInvoke(call);
    return this->result;
  }

  std::vector<SinkCall> Calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  std::vector<DISPID> Dispids() const {
    std::vector<DISPID> ids;
    for (const SinkCall& call : Calls()) ids.push_back(call.dispid);
    return ids;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
  }
  LONG refs() const { return refs_; }

 private:
  mutable std::mutex mutex_;
  std::vector<SinkCall> calls_;  // guarded by mutex_
  std::atomic<LONG> refs_{0};
};

// Answers IUnknown; any other query fails with `refusal`.
class PlainUnknown : public IUnknown {
 public:
  explicit PlainUnknown(HRESULT refusal = E_NOINTERFACE) : refusal_(refusal) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown) return refusal_;
    *ppv = static_cast<IUnknown*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs_); }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--refs_); }
  LONG refs() const { return refs_; }

 private:
  HRESULT refusal_;
  std::atomic<LONG> refs_{0};
};

// A client through COM, with its one connection point and its relay interface.
struct EventClient {
  CComPtr<ISVNClient6> client;
  CComPtr<IConnectionPoint> point;
  CComPtr<_ISVNClient> relay;

  static EventClient Create() {
    EventClient parts;
    EXPECT_EQ(CoCreateInstance(CLSID_SVNClient, nullptr, CLSCTX_INPROC_SERVER, IID_ISVNClient6,
                               reinterpret_cast<void**>(&parts.client)),
              S_OK);
    if (!parts.client) return parts;
    CComPtr<IConnectionPointContainer> container;
    EXPECT_EQ(parts.client->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)), S_OK);
    if (container) {
      EXPECT_EQ(container->FindConnectionPoint(DIID__ISVNClientEvents, &parts.point), S_OK);
    }
    EXPECT_EQ(parts.client->QueryInterface(IID__ISVNClient, reinterpret_cast<void**>(&parts.relay)), S_OK);
    return parts;
  }

  DWORD Advise(IUnknown* sink) const {
    DWORD cookie = 0xdeadbeef;
    EXPECT_EQ(point->Advise(sink, &cookie), S_OK);
    return cookie;
  }

  HRESULT SetReentrant(bool on) const {
    CComVariant value(on);
    return client->SetOption(SvnClientOptionAppartReentrantEvents, value);
  }
};

// A sink created and connected on a thread of its own single-threaded apartment, which pumps its
// message queue until it is told to quit; then it disconnects there.
class StaSinkThread {
 public:
  // onInvoke runs inside every event, on the sink's thread.
  explicit StaSinkThread(IConnectionPoint* point, std::function<void(const SinkCall&)> onInvoke = nullptr)
      : point_(point) {
    sink_.onInvoke = std::move(onInvoke);
    std::promise<void> ready;
    std::future<void> started = ready.get_future();
    thread_ = std::thread([this, &ready] { Run(&ready); });
    started.wait();
  }
  ~StaSinkThread() {
    PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
    thread_.join();
  }
  StaSinkThread(const StaSinkThread&) = delete;
  StaSinkThread& operator=(const StaSinkThread&) = delete;

  DWORD threadId() const { return threadId_; }
  DWORD cookie() const { return cookie_; }
  RecordingSink& sink() { return sink_; }
  // From inside an event, on the sink's thread: disconnects the sink there and then.
  HRESULT UnadviseNow() {
    unadvised_ = true;
    return point_->Unadvise(cookie_);
  }

 private:
  void Run(std::promise<void>* ready) {
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    threadId_ = GetCurrentThreadId();
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the queue exists before anyone posts
    EXPECT_EQ(point_->Advise(&sink_, &cookie_), S_OK);
    ready->set_value();
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    if (!unadvised_) {
      EXPECT_EQ(point_->Unadvise(cookie_), S_OK);
    }
    CoUninitialize();
  }

  IConnectionPoint* point_;  // free-threaded: used directly on the sink's thread
  RecordingSink sink_;       // lives on the sink's thread; its records are locked
  DWORD threadId_ = 0;       // written before `ready`, read-only after
  DWORD cookie_ = 0;         // likewise
  bool unadvised_ = false;   // the sink's thread only
  std::thread thread_;
};

// Runs call on a thread of the multithreaded apartment and returns its result. A call that has not
// returned within the deadline is a deadlock that nothing inside the process can end: the process
// stops there, with a message, rather than hanging until the suite's time runs out.
inline HRESULT CallWithDeadline(const std::function<HRESULT()>& call,
                                std::chrono::seconds deadline = std::chrono::seconds(60)) {
  std::packaged_task<HRESULT()> task([&] {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    HRESULT hr = call();
    CoUninitialize();
    return hr;
  });
  std::future<HRESULT> result = task.get_future();
  std::thread thread(std::move(task));
  if (result.wait_for(deadline) != std::future_status::ready) {
    std::fprintf(stderr, "deadlock: the call has not returned after %lld s\n",
                 static_cast<long long>(deadline.count()));
    std::_Exit(1);
  }
  thread.join();
  return result.get();
}

// The identity of any interface pointer, for comparisons.
inline CComPtr<IUnknown> Identity(IUnknown* p) {
  CComPtr<IUnknown> unknown;
  if (p) p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown));
  return unknown;
}

}  // namespace client_test
