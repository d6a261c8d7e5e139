// Marshalling inside the process, the free-threaded marshaler and the Global Interface Table.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "com_fixtures.h"

namespace {

// An object that counts its references; with ftm it aggregates the free-threaded marshaler.
class Counted final : public IDispatch {
 public:
  explicit Counted(bool ftm) {
    if (ftm) {
      EXPECT_EQ(S_OK, CoCreateFreeThreadedMarshaler(this, &marshaler_));
    }
  }
  ~Counted() {
    if (marshaler_) marshaler_->Release();
  }
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IDispatch) {
      *ppv = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    if (riid == IID_IMarshal && marshaler_) return marshaler_->QueryInterface(riid, ppv);
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG r = --refs;
    if (!r) delete this;
    return r;
  }
  STDMETHODIMP GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override {
    if (result) {
      result->vt = VT_I4;
      result->lVal = static_cast<LONG>(GetCurrentThreadId());
    }
    return S_OK;
  }
  std::atomic<ULONG> refs{1};

 private:
  IUnknown* marshaler_ = nullptr;
};

LONG InvokeThreadId(IDispatch* d) {
  VARIANT v;
  v.vt = VT_EMPTY;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  EXPECT_EQ(S_OK, d->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &none, &v, nullptr, nullptr));
  return v.vt == VT_I4 ? v.lVal : 0;
}

IStream* NewStream() {
  IStream* s = nullptr;
  EXPECT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &s));
  return s;
}
void Rewind(IStream* s) {
  LARGE_INTEGER zero{};
  s->Seek(zero, STREAM_SEEK_SET, nullptr);
}

class Marshalling : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)); }
  void TearDown() override { CoUninitialize(); }
};

TEST(Streams, MemoryStreamReadsWritesSeeksAndGrows) {
  IStream* s = nullptr;
  EXPECT_EQ(E_INVALIDARG, CreateStreamOnHGlobal(nullptr, TRUE, nullptr));
  ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &s));
  ULONG n = 0;
  ASSERT_EQ(S_OK, s->Write("abcdef", 6, &n));
  EXPECT_EQ(6u, n);
  LARGE_INTEGER move;
  move.QuadPart = -2;
  ULARGE_INTEGER pos;
  ASSERT_EQ(S_OK, s->Seek(move, STREAM_SEEK_END, &pos));
  EXPECT_EQ(4u, pos.QuadPart);
  char buf[8] = {};
  ASSERT_EQ(S_OK, s->Read(buf, 8, &n));
  EXPECT_EQ(2u, n);
  EXPECT_STREQ("ef", buf);
  move.QuadPart = -10;
  EXPECT_EQ(STG_E_INVALIDFUNCTION, s->Seek(move, STREAM_SEEK_CUR, nullptr));
  move.QuadPart = 10;
  s->Seek(move, STREAM_SEEK_SET, nullptr);
  ASSERT_EQ(S_OK, s->Write("z", 1, nullptr));  // writing past the end grows the stream with zeros
  STATSTG st;
  ASSERT_EQ(S_OK, s->Stat(&st, STATFLAG_NONAME));
  EXPECT_EQ(11u, st.cbSize.QuadPart);
  HGLOBAL h = nullptr;
  ASSERT_EQ(S_OK, GetHGlobalFromStream(s, &h));
  EXPECT_EQ(11u, GlobalSize(h));
  auto* bytes = static_cast<char*>(GlobalLock(h));
  EXPECT_EQ(0, memcmp(bytes, "abcdef\0\0\0\0z", 11));
  GlobalUnlock(h);
  s->Release();

  // A caller's block stays the caller's when fDeleteOnRelease is FALSE.
  HGLOBAL mine = GlobalAlloc(GMEM_MOVEABLE, 0);
  ASSERT_EQ(S_OK, CreateStreamOnHGlobal(mine, FALSE, &s));
  s->Write("xy", 2, nullptr);
  s->Release();
  EXPECT_EQ(2u, GlobalSize(mine));
  EXPECT_EQ(nullptr, GlobalFree(mine));
}

TEST_F(Marshalling, FreeThreadedObjectsTravelAsThemselves) {
  auto* obj = new Counted(true);
  for (DWORD flags : {MSHLFLAGS_NORMAL, MSHLFLAGS_TABLESTRONG}) {
    IStream* s = NewStream();
    ASSERT_EQ(S_OK, CoMarshalInterface(s, IID_IDispatch, obj, MSHCTX_INPROC, nullptr, flags));
    EXPECT_EQ(2u, obj->refs.load()) << flags;  // the data holds one
    IDispatch* got = nullptr;
    std::thread t([&] {
      CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      Rewind(s);
      EXPECT_EQ(S_OK, CoUnmarshalInterface(s, IID_IDispatch, reinterpret_cast<void**>(&got)));
      CoUninitialize();
    });
    t.join();
    EXPECT_EQ(static_cast<IDispatch*>(obj), got) << flags;
    got->Release();
    if (flags == MSHLFLAGS_TABLESTRONG) {
      EXPECT_EQ(2u, obj->refs.load());
      Rewind(s);
      EXPECT_EQ(S_OK, CoReleaseMarshalData(s));
    }
    EXPECT_EQ(1u, obj->refs.load()) << flags;
    s->Release();
  }
  // The inner unknown answers IMarshal and hands IUnknown to the outer object.
  IMarshal* m = nullptr;
  ASSERT_EQ(S_OK, obj->QueryInterface(IID_IMarshal, reinterpret_cast<void**>(&m)));
  CLSID cls;
  EXPECT_EQ(S_OK, m->GetUnmarshalClass(IID_IDispatch, obj, MSHCTX_INPROC, nullptr, 0, &cls));
  EXPECT_EQ(CLSID_InProcFreeMarshaler, cls);
  IUnknown* outer = nullptr;
  ASSERT_EQ(S_OK, m->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&outer)));
  EXPECT_EQ(static_cast<IUnknown*>(obj), outer);
  outer->Release();
  m->Release();
  EXPECT_EQ(1u, obj->refs.load());
  obj->Release();
  EXPECT_EQ(E_INVALIDARG, CoCreateFreeThreadedMarshaler(nullptr, nullptr));
}

TEST_F(Marshalling, StandardMarshallingGivesTheObjectAtHomeAndAProxyElsewhere) {
  auto* obj = new Counted(false);
  const LONG home = static_cast<LONG>(GetCurrentThreadId());
  IStream* s = nullptr;
  ASSERT_EQ(S_OK, CoMarshalInterThreadInterfaceInStream(IID_IDispatch, obj, &s));
  EXPECT_GT(obj->refs.load(), 1u);
  com_test::InMta([&] {
    IDispatch* proxy = nullptr;
    ASSERT_EQ(S_OK, CoGetInterfaceAndReleaseStream(s, IID_IDispatch, reinterpret_cast<void**>(&proxy)));
    EXPECT_NE(static_cast<IDispatch*>(obj), proxy);
    EXPECT_EQ(home, InvokeThreadId(proxy));  // runs on the object's thread
    IUnknown* id1 = nullptr;
    IUnknown* id2 = nullptr;
    proxy->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&id1));
    proxy->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&id2));
    EXPECT_EQ(id1, id2);
    id1->Release();
    id2->Release();
    void* none = reinterpret_cast<void*>(0xdeadbeef);
    EXPECT_EQ(E_NOINTERFACE, proxy->QueryInterface(IID_IConnectionPoint, &none));
    EXPECT_EQ(nullptr, none);
    proxy->Release();
  });
  EXPECT_EQ(1u, obj->refs.load());  // the proxy's hold went with it

  IStream* same = NewStream();
  ASSERT_EQ(S_OK, CoMarshalInterface(same, IID_IDispatch, obj, MSHCTX_INPROC, nullptr, MSHLFLAGS_NORMAL));
  Rewind(same);
  IDispatch* back = nullptr;
  ASSERT_EQ(S_OK, CoUnmarshalInterface(same, IID_IDispatch, reinterpret_cast<void**>(&back)));
  EXPECT_EQ(static_cast<IDispatch*>(obj), back);
  back->Release();
  // Consumed: a second unmarshal of NORMAL data fails cleanly.
  Rewind(same);
  EXPECT_EQ(RPC_E_INVALID_DATA, CoUnmarshalInterface(same, IID_IDispatch, reinterpret_cast<void**>(&back)));
  same->Release();
  EXPECT_EQ(1u, obj->refs.load());

  // Garbage is refused, not followed.
  IStream* junk = NewStream();
  junk->Write("0123456789abcdefghijklmnopqrstuvwxyz", 36, nullptr);
  Rewind(junk);
  EXPECT_EQ(RPC_E_INVALID_DATA, CoUnmarshalInterface(junk, IID_IDispatch, reinterpret_cast<void**>(&back)));
  junk->Release();
  obj->Release();
}

TEST_F(Marshalling, GlobalInterfaceTable) {
  IGlobalInterfaceTable* git = nullptr;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IGlobalInterfaceTable, reinterpret_cast<void**>(&git)));
  IGlobalInterfaceTable* again = nullptr;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_ALL, IID_IGlobalInterfaceTable,
                                   reinterpret_cast<void**>(&again)));
  EXPECT_EQ(git, again);
  again->Release();

  auto* sta = new Counted(false);
  auto* ftm = new Counted(true);
  DWORD staCookie = 0, ftmCookie = 0;
  ASSERT_EQ(S_OK, git->RegisterInterfaceInGlobal(sta, IID_IDispatch, &staCookie));
  ASSERT_EQ(S_OK, git->RegisterInterfaceInGlobal(ftm, IID_IDispatch, &ftmCookie));
  EXPECT_NE(0u, staCookie);
  EXPECT_NE(staCookie, ftmCookie);
  EXPECT_EQ(2u, sta->refs.load());  // held as a table-strong entry
  EXPECT_EQ(2u, ftm->refs.load());

  IDispatch* got = nullptr;
  ASSERT_EQ(S_OK, git->GetInterfaceFromGlobal(staCookie, IID_IDispatch, reinterpret_cast<void**>(&got)));
  EXPECT_EQ(static_cast<IDispatch*>(sta), got);  // its own apartment gets the object
  got->Release();
  const LONG home = static_cast<LONG>(GetCurrentThreadId());
  com_test::InMta([&] {
    IDispatch* p = nullptr;
    ASSERT_EQ(S_OK, git->GetInterfaceFromGlobal(staCookie, IID_IDispatch, reinterpret_cast<void**>(&p)));
    EXPECT_NE(static_cast<IDispatch*>(sta), p);
    EXPECT_EQ(home, InvokeThreadId(p));
    p->Release();
    ASSERT_EQ(S_OK, git->GetInterfaceFromGlobal(ftmCookie, IID_IDispatch, reinterpret_cast<void**>(&p)));
    EXPECT_EQ(static_cast<IDispatch*>(ftm), p);  // never proxied
    EXPECT_EQ(static_cast<LONG>(GetCurrentThreadId()), InvokeThreadId(p));
    p->Release();
  });

  void* none = reinterpret_cast<void*>(0xdeadbeef);
  EXPECT_EQ(E_INVALIDARG, git->GetInterfaceFromGlobal(0x7777, IID_IDispatch, &none));
  EXPECT_EQ(nullptr, none);
  EXPECT_EQ(E_INVALIDARG, git->RevokeInterfaceFromGlobal(0x7777));
  DWORD cookie = 5;
  EXPECT_EQ(E_INVALIDARG, git->RegisterInterfaceInGlobal(nullptr, IID_IDispatch, &cookie));
  EXPECT_EQ(0u, cookie);
  EXPECT_EQ(E_NOINTERFACE, git->RegisterInterfaceInGlobal(sta, IID_IConnectionPoint, &cookie));

  EXPECT_EQ(S_OK, git->RevokeInterfaceFromGlobal(staCookie));
  EXPECT_EQ(S_OK, git->RevokeInterfaceFromGlobal(ftmCookie));
  EXPECT_EQ(E_INVALIDARG, git->RevokeInterfaceFromGlobal(staCookie));
  EXPECT_EQ(1u, sta->refs.load());
  EXPECT_EQ(1u, ftm->refs.load());
  sta->Release();
  ftm->Release();
  git->Release();
}

TEST_F(Marshalling, AnEndedApartmentDisconnectsItsObjects) {
  auto sta = std::make_unique<com_test::StaThread>();
  IStream* s = nullptr;
  Counted* obj = nullptr;
  sta->Run([&] {
    obj = new Counted(false);
    ASSERT_EQ(S_OK, CoMarshalInterThreadInterfaceInStream(IID_IDispatch, obj, &s));
    obj->Release();  // the marshal data keeps it alive
  });
  IDispatch* proxy = nullptr;
  ASSERT_EQ(S_OK, CoGetInterfaceAndReleaseStream(s, IID_IDispatch, reinterpret_cast<void**>(&proxy)));
  EXPECT_EQ(static_cast<LONG>(sta->id()), InvokeThreadId(proxy));
  sta->Stop();  // its CoUninitialize lets go of the object
  VARIANT v;
  v.vt = VT_EMPTY;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  EXPECT_EQ(RPC_E_DISCONNECTED, proxy->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &none, &v, nullptr, nullptr));
  EXPECT_EQ(VT_EMPTY, v.vt);
  void* p = nullptr;
  EXPECT_EQ(RPC_E_DISCONNECTED, proxy->QueryInterface(IID_IEnumVARIANT, &p));
  proxy->Release();
}

// A proxy whose own apartment ends lets go of the object at once and refuses calls afterwards;
// the proxy itself may still be released.
TEST_F(Marshalling, ProxiesLetGoWhenTheirApartmentEnds) {
  for (DWORD model : {DWORD(COINIT_APARTMENTTHREADED), DWORD(COINIT_MULTITHREADED)}) {
    SCOPED_TRACE(model == COINIT_MULTITHREADED ? "MTA" : "STA");
    auto* obj = new Counted(false);  // lives in this thread's apartment
    IStream* s = nullptr;
    ASSERT_EQ(S_OK, CoMarshalInterThreadInterfaceInStream(IID_IDispatch, obj, &s));
    const LONG home = static_cast<LONG>(GetCurrentThreadId());
    ULONG held_for_the_proxy = 0, after_uninitialize = 0;
    HRESULT after_call = S_OK, after_query = S_OK, after_marshal = S_OK;
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread client([&] {
      EXPECT_EQ(S_OK, CoInitializeEx(nullptr, model));
      IDispatch* proxy = nullptr;
      EXPECT_EQ(S_OK, CoGetInterfaceAndReleaseStream(s, IID_IDispatch, reinterpret_cast<void**>(&proxy)));
      EXPECT_EQ(home, InvokeThreadId(proxy));
      held_for_the_proxy = obj->refs;
      CoUninitialize();
      after_uninitialize = obj->refs;
      VARIANT v;
      v.vt = VT_EMPTY;
      DISPPARAMS none{nullptr, nullptr, 0, 0};
      after_call = proxy->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &none, &v, nullptr, nullptr);
      void* p = reinterpret_cast<void*>(0xdeadbeef);
      after_query = proxy->QueryInterface(IID_IEnumVARIANT, &p);
      EXPECT_EQ(nullptr, p);
      // Nor can it be handed on from a new apartment of the thread.
      EXPECT_EQ(S_OK, CoInitializeEx(nullptr, model));
      IStream* again = nullptr;
      after_marshal = CoMarshalInterThreadInterfaceInStream(IID_IDispatch, proxy, &again);
      if (again) again->Release();
      CoUninitialize();
      proxy->Release();
      SetEvent(done);
    });
    // Calls into this apartment are served while the client runs.
    DWORD index;
    EXPECT_EQ(S_OK, CoWaitForMultipleHandles(COWAIT_DEFAULT, INFINITE, 1, &done, &index));
    client.join();
    CloseHandle(done);
    EXPECT_GT(held_for_the_proxy, 1u);
    EXPECT_EQ(1u, after_uninitialize) << "the references held for the proxy are let go";
    EXPECT_EQ(CO_E_OBJNOTCONNECTED, after_call);
    EXPECT_EQ(CO_E_OBJNOTCONNECTED, after_query);
    EXPECT_EQ(CO_E_OBJNOTCONNECTED, after_marshal);
    EXPECT_EQ(1u, obj->refs);
    obj->Release();
  }
}

}  // namespace
