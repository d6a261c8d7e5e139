// Calls through proxies: on the object's thread, with call-backs, interface arguments and under load.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "com_fixtures.h"
#include "support/temp_dir.h"
#include "test_metadata.h"

namespace {

using com_test::ThreadIdOf;

// Runs calls across apartment borders and checks by thread id where they land. The fixture's
// thread is itself a single-threaded apartment; objects are mostly made on a separate StaThread,
// put in the global interface table under a cookie, and fetched from another apartment for the
// calls. The tests share git_, which lives from SetUp to TearDown and is used from several
// threads. Pointers are released and the cookie revoked before TestLiveObjects is compared with
// zero, since a leftover reference would keep an object counted.
class Proxies : public ::testing::Test {
 protected:
  void SetUp() override {
    // S_OK is asked for exactly: S_FALSE would mean the thread was already initialized, so an
    // earlier test's leftover initialization fails here too.
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    com_test::RegisterTestServer();
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_ALL, IID_IGlobalInterfaceTable,
                                     reinterpret_cast<void**>(&git_)));
  }
  void TearDown() override {
    // The table pointer goes back before CoUninitialize, which ends this thread's use of COM.
    git_->Release();
    CoUninitialize();
  }

  // Makes an object of `clsid` on `sta` and registers it in the table.
  DWORD CreateOn(com_test::StaThread& sta, REFCLSID clsid) {
    // Stays 0 if an assertion below fails, because ASSERT_EQ leaves only the lambda and CreateOn
    // still returns.
    DWORD cookie = 0;
    sta.Run([&] {
      ITestCalls* p = nullptr;
      ASSERT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_ITestCalls, reinterpret_cast<void**>(&p)));
      ASSERT_EQ(S_OK, git_->RegisterInterfaceInGlobal(p, IID_ITestCalls, &cookie));
      // The table holds its own reference, so the object outlives this release until the cookie is
      // revoked.
      p->Release();
    });
    return cookie;
  }
  template <class T>
  T* Fetch(DWORD cookie, REFIID iid) {
    // The result belongs to the apartment of the thread that calls Fetch, and the caller must
    // release it. It stays null on failure; EXPECT_EQ is used because ASSERT_EQ cannot return from
    // a function with a result.
    T* p = nullptr;
    EXPECT_EQ(S_OK, git_->GetInterfaceFromGlobal(cookie, iid, reinterpret_cast<void**>(&p)));
    return p;
  }

  IGlobalInterfaceTable* git_ = nullptr;
};

// Walks one proxy through the kinds of argument that need marshalling: plain values, interfaces in
// both directions, and interfaces inside VARIANTs.
TEST_F(Proxies, CustomInterfaceRunsOnTheObjectsThread) {
  com_test::StaThread sta;
  DWORD cookie = CreateOn(sta, CLSID_TestApartment);
  com_test::InMta([&] {
    ITestCalls* p = Fetch<ITestCalls>(cookie, IID_ITestCalls);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(static_cast<LONG>(sta.id()), ThreadIdOf(p));
    double mixed = 0;
    EXPECT_EQ(S_OK, p->Mix(1.25, 3, &mixed));  // doubles and integers keep their places
    // 1.25 * 2 + 3 = 5.5, so a swapped or misplaced argument would show.
    EXPECT_DOUBLE_EQ(5.5, mixed);
    EXPECT_EQ(E_POINTER, p->Mix(1, 1, nullptr));
    // An interface coming out is a proxy to the child in the same apartment.
    ITestCalls* child = nullptr;
    ASSERT_EQ(S_OK, p->MakeChild(&child));
    ASSERT_NE(nullptr, child);
    // The child was made while MakeChild ran on the STA, so calls to it must land there as well.
    EXPECT_EQ(static_cast<LONG>(sta.id()), ThreadIdOf(child));
    // An interface going in: the MTA's own object, reached back from the STA through a proxy.
    ITestCalls* local = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_TestFree, nullptr, CLSCTX_ALL, IID_ITestCalls,
                                     reinterpret_cast<void**>(&local)));
    LONG answer = 0;
    EXPECT_EQ(S_OK, p->CallBack(local, &answer));
    // Only "not the STA" is checked, because a call into the multithreaded apartment may be served
    // by another thread than the one that made the object.
    EXPECT_NE(static_cast<LONG>(sta.id()), answer);
    // Rules out the starting value, which would also differ from the STA's id.
    EXPECT_NE(0, answer);
    // The proxy is also an IDispatch of the same object.
    IDispatch* disp = nullptr;
    ASSERT_EQ(S_OK, p->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&disp)));
    IUnknown* a = nullptr;
    IUnknown* b = nullptr;
    disp->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
    p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b));
    // COM identity: two interface pointers belong to the same object if asking both for IUnknown
    // gives the same pointer. Comparing disp with p directly would prove nothing.
    EXPECT_EQ(a, b);
    a->Release();
    b->Release();
    // VARIANTs: an interface by value going in, one written into an [in, out] VARIANT* coming out.
    IDispatch* localDisp = nullptr;
    ASSERT_EQ(S_OK, local->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&localDisp)));
    VARIANT byValue;
    byValue.vt = VT_DISPATCH;
    // No reference is handed over with the VARIANT; localDisp is still released by this lambda
    // below.
    byValue.pdispVal = localDisp;
    VARIANT inOut;
    // An integer to begin with, so the callee has no old interface to release when it replaces the
    // value.
    inOut.vt = VT_I4;
    inOut.lVal = 5;
    LONG valueThread = 0;
    ASSERT_EQ(S_OK, p->Variants(byValue, &inOut, &valueThread));
    EXPECT_NE(static_cast<LONG>(sta.id()), valueThread);  // the MTA object answered on its own side
    EXPECT_NE(0, valueThread);
    // Must hold before pdispVal is used, since the union would otherwise still contain the integer
    // 5.
    ASSERT_EQ(VT_DISPATCH, inOut.vt);
    VARIANT r;
    r.vt = VT_EMPTY;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    ASSERT_EQ(S_OK, inOut.pdispVal->Invoke(kDispThreadId, IID_NULL, 0, DISPATCH_METHOD, &none, &r, nullptr, nullptr));
    // The returned object is a child made during the call, so its DISPID 1 answers with the STA's
    // thread.
    EXPECT_EQ(static_cast<LONG>(sta.id()), r.lVal);
    // The reference written into the [in, out] VARIANT belongs to the caller.
    inOut.pdispVal->Release();
    localDisp->Release();
    disp->Release();
    local->Release();
    child->Release();
    p->Release();
  });
  EXPECT_EQ(S_OK, git_->RevokeInterfaceFromGlobal(cookie));
  // One more trip through the object's thread before the live objects are counted.
  sta.Run([] {});
  EXPECT_EQ(0, com_test::ServerCounter("TestLiveObjects"));
}

// The fixture's thread waits in an outgoing call while the callee calls back into it. If the wait
// did not serve incoming calls, both threads would block for good.
TEST_F(Proxies, CallsBackIntoTheWaitingApartment) {
  com_test::StaThread other;
  DWORD cookie = CreateOn(other, CLSID_TestApartment);
  const LONG self = static_cast<LONG>(GetCurrentThreadId());
  ITestCalls* mine = nullptr;
  // Made directly on this thread, so `mine` is the object itself and its calls must run here.
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_TestApartment, nullptr, CLSCTX_ALL, IID_ITestCalls,
                                   reinterpret_cast<void**>(&mine)));
  ITestCalls* remote = Fetch<ITestCalls>(cookie, IID_ITestCalls);
  ASSERT_NE(nullptr, remote);
  LONG answer = 0;
  // The path is this thread to `other`, where CallBack calls mine->ThreadId, which comes back to
  // this thread.
  ASSERT_EQ(S_OK, remote->CallBack(mine, &answer));
  EXPECT_EQ(self, answer);  // ran here, while this thread waited for `other`

  // The same through IDispatch::Invoke with the call-back target inside DISPPARAMS.
  IDispatch* remoteDisp = Fetch<IDispatch>(cookie, IID_IDispatch);
  IDispatch* mineDisp = nullptr;
  ASSERT_EQ(S_OK, mine->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&mineDisp)));
  VARIANT arg;
  arg.vt = VT_DISPATCH;
  arg.pdispVal = mineDisp;
  // One positional argument and no named ones.
  DISPPARAMS params{&arg, nullptr, 1, 0};
  VARIANT result;
  result.vt = VT_EMPTY;
  ASSERT_EQ(S_OK, remoteDisp->Invoke(kDispCallBack, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr));
  EXPECT_EQ(VT_I4, result.vt);
  EXPECT_EQ(self, result.lVal);
  EXPECT_EQ(mineDisp, arg.pdispVal);  // the caller's arguments are left as they were
  // Reset so that the old answer cannot be taken for the new one; a VT_I4 holds nothing to free.
  result.vt = VT_EMPTY;
  // DISPID 1 ignores its arguments, so params can be passed again unchanged.
  ASSERT_EQ(S_OK, remoteDisp->Invoke(kDispThreadId, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr));
  EXPECT_EQ(static_cast<LONG>(other.id()), result.lVal);
  // A failure's error information reaches the calling thread.
  EXPECT_EQ(DISP_E_MEMBERNOTFOUND, remoteDisp->Invoke(99, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr));
  IErrorInfo* info = nullptr;
  // Error information is kept per thread, and the object set it on the thread of `other`. S_OK
  // here means it was carried over with the reply; S_FALSE would mean there was none.
  ASSERT_EQ(S_OK, GetErrorInfo(0, &info));
  BSTR text = nullptr;
  info->GetDescription(&text);
  EXPECT_EQ(std::u16string(u"no such member"), text ? std::u16string(text) : std::u16string());
  // GetDescription gives the caller its own string; SysFreeString accepts null as well.
  SysFreeString(text);
  info->Release();
  mineDisp->Release();
  remoteDisp->Release();
  remote->Release();
  mine->Release();
  git_->RevokeInterfaceFromGlobal(cookie);
}

// An object that aggregates the free-threaded marshaler is handed out as a direct pointer in every
// apartment of the process.
TEST_F(Proxies, FreeThreadedObjectsAreNeverProxied) {
  com_test::StaThread sta;
  DWORD cookie = CreateOn(sta, CLSID_TestFtm);
  ITestCalls* direct = nullptr;
  // Fetched on the object's own thread to have the real pointer for comparison.
  sta.Run([&] { direct = Fetch<ITestCalls>(cookie, IID_ITestCalls); });
  com_test::InMta([&] {
    ITestCalls* p = Fetch<ITestCalls>(cookie, IID_ITestCalls);
    EXPECT_EQ(direct, p);
    // The object was made on the STA, yet the call runs on the calling thread, as no proxy stands
    // between.
    EXPECT_EQ(static_cast<LONG>(GetCurrentThreadId()), ThreadIdOf(p));
    p->Release();
  });
  direct->Release();
  git_->RevokeInterfaceFromGlobal(cookie);
}

// The proxy and the cookie both outlive the apartment here, and each must report the loss without
// hanging.
TEST_F(Proxies, AnEndedApartmentGivesDisconnected) {
  auto sta = std::make_unique<com_test::StaThread>();
  DWORD cookie = CreateOn(*sta, CLSID_TestApartment);
  ITestCalls* p = Fetch<ITestCalls>(cookie, IID_ITestCalls);
  ASSERT_NE(nullptr, p);
  // Ends the thread while p still refers to its object.
  sta->Stop();
  LONG id = 12345;
  EXPECT_EQ(RPC_E_DISCONNECTED, p->ThreadId(&id));
  // The marker value shows that a failed call leaves the out parameter alone.
  EXPECT_EQ(12345, id);
  // Starts as a non-null value, so the check below proves that a failed fetch clears the output.
  void* again = reinterpret_cast<void*>(0xdeadbeef);
  EXPECT_EQ(CO_E_OBJNOTCONNECTED, git_->GetInterfaceFromGlobal(cookie, IID_ITestCalls, &again));
  EXPECT_EQ(nullptr, again);
  p->Release();
  // A cookie whose object is gone must still be accepted for removal.
  EXPECT_EQ(S_OK, git_->RevokeInterfaceFromGlobal(cookie));
  EXPECT_EQ(0, com_test::ServerCounter("TestLiveObjects"));
}

// 16 threads with 10000 rounds each make 160000 fetches, calls and releases against one object,
// all served by a single thread.
TEST_F(Proxies, ManyThreadsFetchAndCallWithoutLeaks) {
  com_test::StaThread sta;
  DWORD cookie = CreateOn(sta, CLSID_TestApartment);
  constexpr int kThreads = 16, kRounds = 10000;
  // Atomic because the workers update them at the same time; gtest checks are left to the
  // fixture's thread after the joins.
  std::atomic<int> wrongThread{0}, failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      for (int i = 0; i < kRounds; ++i) {
        ITestCalls* p = nullptr;
        if (FAILED(git_->GetInterfaceFromGlobal(cookie, IID_ITestCalls, reinterpret_cast<void**>(&p)))) {
          ++failures;
          // p is not usable after a failed fetch, so the round ends here.
          continue;
        }
        // Reset in each round. If a failed call leaves it 0, that round counts both as a failure
        // and as a wrong thread.
        LONG id = 0;
        if (FAILED(p->ThreadId(&id))) ++failures;
        if (id != static_cast<LONG>(sta.id())) ++wrongThread;
        p->Release();
      }
      CoUninitialize();
    });
  }
  // join does not serve incoming calls for this apartment. That is enough here, since the workers
  // call only into the thread of `sta`. The joins also keep the locals captured by reference
  // alive.
  for (auto& t : threads) t.join();
  EXPECT_EQ(0, failures.load());
  EXPECT_EQ(0, wrongThread.load());
  EXPECT_EQ(S_OK, git_->RevokeInterfaceFromGlobal(cookie));
  sta.Run([] {});
  EXPECT_EQ(0, com_test::ServerCounter("TestLiveObjects"));
}

// Hands out `remaining` items: a VT_DISPATCH of `item`, then VT_I4 7.
class TwoItems final : public IEnumVARIANT {
 public:
  // Takes its own reference, so the maker may release `item` straight after.
  explicit TwoItems(IDispatch* item) : item_(item) { item_->AddRef(); }
  ~TwoItems() { item_->Release(); }
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IEnumVARIANT) {
      *ppv = static_cast<IEnumVARIANT*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    // The count is kept in a local because the members are gone after the delete.
    ULONG r = --refs_;
    if (!r) delete this;
    return r;
  }
  STDMETHODIMP Next(ULONG celt, VARIANT* out, ULONG* fetched) override {
    // Counts what this call delivers, while next_ remembers the position between calls. Asking for
    // 3 from the start fills two slots and gives S_FALSE with 2 fetched; asking for 2 gives S_OK.
    ULONG n = 0;
    for (; n < celt && next_ < 2; ++n, ++next_) {
      if (next_ == 0) {
        out[n].vt = VT_DISPATCH;
        out[n].pdispVal = item_;
        // The VARIANT handed out carries a reference of its own, which the receiver releases.
        item_->AddRef();
      } else {
        out[n].vt = VT_I4;
        out[n].lVal = 7;
      }
    }
    if (fetched) *fetched = n;
    return n == celt ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG) override { return E_NOTIMPL; }
  STDMETHODIMP Reset() override {
    next_ = 0;
    return S_OK;
  }
  STDMETHODIMP Clone(IEnumVARIANT** out) override {
    *out = new TwoItems(item_);
    return S_OK;
  }

 private:
  // Starts at 1 for whoever called new.
  std::atomic<ULONG> refs_{1};
  IDispatch* item_;
  int next_ = 0;
};

TEST_F(Proxies, EnumeratorsHandOutProxiesInTheirVariants) {
  com_test::StaThread sta;
  DWORD cookie = 0;
  sta.Run([&] {
    IDispatch* item = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_TestApartment, nullptr, CLSCTX_ALL, IID_IDispatch,
                                     reinterpret_cast<void**>(&item)));
    // The reference chain is table to enumerator to item; both local references are dropped below.
    auto* e = new TwoItems(item);
    item->Release();
    ASSERT_EQ(S_OK, git_->RegisterInterfaceInGlobal(e, IID_IEnumVARIANT, &cookie));
    e->Release();
  });
  com_test::InMta([&] {
    IEnumVARIANT* e = Fetch<IEnumVARIANT>(cookie, IID_IEnumVARIANT);
    ASSERT_NE(nullptr, e);
    IEnumVARIANT* clone = nullptr;
    // The clone is made inside the STA, so an interface produced by a marshalled enumerator is
    // tested too.
    ASSERT_EQ(S_OK, e->Clone(&clone));
    ASSERT_NE(nullptr, clone);
    // One slot more than there are items, to get the short answer.
    VARIANT items[3];
    for (auto& v : items) v.vt = VT_EMPTY;
    ULONG fetched = 0;
    EXPECT_EQ(S_FALSE, clone->Next(3, items, &fetched));
    ASSERT_EQ(2u, fetched);
    ASSERT_EQ(VT_DISPATCH, items[0].vt);
    VARIANT r;
    r.vt = VT_EMPTY;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    // The item arrived inside a VARIANT array, and its call must still land on the STA.
    EXPECT_EQ(S_OK, items[0].pdispVal->Invoke(kDispThreadId, IID_NULL, 0, DISPATCH_METHOD, &none, &r, nullptr, nullptr));
    EXPECT_EQ(static_cast<LONG>(sta.id()), r.lVal);
    EXPECT_EQ(VT_I4, items[1].vt);
    EXPECT_EQ(7, items[1].lVal);
    // items[1] is an integer and needs no release.
    items[0].pdispVal->Release();
    clone->Release();
    e->Release();
  });
  EXPECT_EQ(S_OK, git_->RevokeInterfaceFromGlobal(cookie));
  sta.Run([] {});
  // The counter covers the test object held as the item, which goes when the last enumerator
  // releases it; the enumerators themselves are not counted.
  EXPECT_EQ(0, com_test::ServerCounter("TestLiveObjects"));
}

TEST_F(Proxies, TypeLibraryDescribesInterfacesOfTheUniversalMarshaler) {
  // The same interface, registered from a type library instead of the module's proxy table.
  testing_support::TempDir dir;
  const std::string path = dir.path() + "/calls.tlb";
  {
    auto bytes = platform::tlb::Serialize(com_test::TestCallsLibrary(0x100));
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    fwrite(bytes.data(), 1, bytes.size(), f);
    // Closed before LoadTypeLib so that buffered data has reached the file.
    fclose(f);
  }
  ITypeLib* lib = nullptr;
  const std::u16string wpath = com_test::Wide(path);
  ASSERT_EQ(S_OK, LoadTypeLib(wpath.c_str(), &lib));
  ASSERT_EQ(S_OK, RegisterTypeLib(lib, wpath.c_str(), nullptr));
  lib->Release();
  OLECHAR ps[64];
  // Counted in bytes, not characters: 64 two-byte units make 128.
  DWORD cb = sizeof ps;
  ASSERT_EQ(ERROR_SUCCESS, RegGetValueW(HKEY_CLASSES_ROOT, (u"Interface\\" + com_test::GuidText(IID_ITestCalls) +
                                                           u"\\ProxyStubClsid32").c_str(),
                                        nullptr, RRF_RT_REG_SZ, nullptr, ps, &cb));
  // Makes sure that the calls below go through the universal marshaler; otherwise they could pass
  // with the module's own proxy table.
  ASSERT_EQ(com_test::GuidText(CLSID_PSOAInterface), std::u16string(ps));

  com_test::StaThread sta;
  DWORD cookie = CreateOn(sta, CLSID_TestApartment);
  com_test::InMta([&] {
    ITestCalls* p = Fetch<ITestCalls>(cookie, IID_ITestCalls);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(static_cast<LONG>(sta.id()), ThreadIdOf(p));
    double mixed = 0;
    EXPECT_EQ(S_OK, p->Mix(2.5, -1, &mixed));
    // 2.5 * 2 - 1 = 4.0, this time with a negative integer.
    EXPECT_DOUBLE_EQ(4.0, mixed);
    ITestCalls* child = nullptr;
    ASSERT_EQ(S_OK, p->MakeChild(&child));
    EXPECT_EQ(static_cast<LONG>(sta.id()), ThreadIdOf(child));
    child->Release();
    p->Release();
  });
  git_->RevokeInterfaceFromGlobal(cookie);
}

TEST_F(Proxies, ProxyRegistrationWritesAndRemovesItsKeys) {
  const std::u16string iface = u"Interface\\" + com_test::GuidText(IID_ITestCalls);
  const std::u16string cls = u"CLSID\\" + com_test::GuidText(CLSID_TestProxyStub);
  auto read = [](const std::u16string& key, const char16_t* name) {
    OLECHAR buf[512];
    DWORD cb = sizeof buf;
    if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), name, RRF_RT_REG_SZ, nullptr, buf, &cb) != ERROR_SUCCESS)
      return std::u16string(u"<none>");
    return std::u16string(buf);
  };
  EXPECT_EQ(u"ITestCalls", read(iface, nullptr));
  EXPECT_EQ(com_test::GuidText(CLSID_TestProxyStub), read(iface + u"\\ProxyStubClsid32", nullptr));
  // Three IUnknown methods plus the six of ITestCalls.
  EXPECT_EQ(u"9", read(iface + u"\\NumMethods", nullptr));
  EXPECT_EQ(com_test::Wide(com_test::ServerPath()), read(cls + u"\\InprocServer32", nullptr));
  EXPECT_EQ(u"Both", read(cls + u"\\InprocServer32", u"ThreadingModel"));

  void* h = dlopen(com_test::ServerPath().c_str(), RTLD_NOW);
  ASSERT_NE(nullptr, h);
  // Valid only while the module is loaded, so it is called before dlclose.
  auto unreg = reinterpret_cast<HRESULT (*)()>(dlsym(h, "DllUnregisterServer"));
  EXPECT_EQ(S_OK, unreg());
  dlclose(h);
  EXPECT_EQ(u"<none>", read(iface, nullptr));
  EXPECT_EQ(u"<none>", read(cls + u"\\InprocServer32", nullptr));
}

// The object stays alive through the reference in obj, so the refusal comes from the disconnection
// and not from its destruction.
TEST_F(Proxies, DisconnectedObjectsRefuseCalls) {
  com_test::StaThread sta;
  ITestCalls* obj = nullptr;
  DWORD cookie = 0;
  sta.Run([&] {
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_TestApartment, nullptr, CLSCTX_ALL, IID_ITestCalls,
                                     reinterpret_cast<void**>(&obj)));
    ASSERT_EQ(S_OK, git_->RegisterInterfaceInGlobal(obj, IID_ITestCalls, &cookie));
  });
  ITestCalls* p = Fetch<ITestCalls>(cookie, IID_ITestCalls);
  ASSERT_NE(nullptr, p);
  // Run on the object's own thread, where its connections to other apartments are managed.
  sta.Run([&] { EXPECT_EQ(S_OK, CoDisconnectObject(obj, 0)); });
  LONG id = 0;
  EXPECT_EQ(RPC_E_DISCONNECTED, p->ThreadId(&id));
  p->Release();
  git_->RevokeInterfaceFromGlobal(cookie);
  // obj is a direct pointer, so its last reference is given up in the apartment it belongs to.
  sta.Run([&] { obj->Release(); });
  EXPECT_EQ(0, com_test::ServerCounter("TestLiveObjects"));
}

}  // namespace
