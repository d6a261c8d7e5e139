// The COM runtime's test server: one hand-written class served under several threading models,
// with a proxy table for its custom interface.
#include <atomic>
#include <vector>

#include "typelib/typelib_data.h"
#include "test_interfaces.h"

#define TEST_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::atomic<LONG> g_live{0};
std::atomic<LONG> g_classRequests{0};
std::atomic<LONG> g_locks{0};

class TestObject final : public ITestCalls, public IDispatch {
 public:
  explicit TestObject(bool ftm) : createdOn_(static_cast<LONG>(GetCurrentThreadId())) {
    ++g_live;
    if (ftm) CoCreateFreeThreadedMarshaler(static_cast<ITestCalls*>(this), &marshaler_);
  }
  ~TestObject() {
    if (marshaler_) marshaler_->Release();
    --g_live;
  }

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_ITestCalls) {
      *ppv = static_cast<ITestCalls*>(this);
    } else if (riid == IID_IDispatch) {
      *ppv = static_cast<IDispatch*>(this);
    } else if (riid == IID_IMarshal && marshaler_) {
      return marshaler_->QueryInterface(riid, ppv);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG r = --refs_;
    if (!r) delete this;
    return r;
  }

  // ITestCalls
  STDMETHODIMP ThreadId(LONG* out) override {
    if (!out) return E_POINTER;
    *out = static_cast<LONG>(GetCurrentThreadId());
    return S_OK;
  }
  STDMETHODIMP CallBack(ITestCalls* other, LONG* out) override {
    if (!other || !out) return E_POINTER;
    return other->ThreadId(out);
  }
  STDMETHODIMP Mix(double a, LONG b, double* out) override {
    if (!out) return E_POINTER;
    *out = a * 2 + b;
    return S_OK;
  }
  STDMETHODIMP MakeChild(ITestCalls** out) override {
    if (!out) return E_POINTER;
    *out = new TestObject(marshaler_ != nullptr);
    return S_OK;
  }
  STDMETHODIMP CreatedOn(LONG* out) override {
    if (!out) return E_POINTER;
    *out = createdOn_;
    return S_OK;
  }

  // IDispatch
  STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) override {
    if (!pctinfo) return E_POINTER;
    *pctinfo = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                      UINT*) override {
    if (id == kDispThreadId) {
      if (result) {
        result->vt = VT_I4;
        result->lVal = static_cast<LONG>(GetCurrentThreadId());
      }
      return S_OK;
    }
    if (id == kDispCallBack) {
      if (!params || params->cArgs != 1 || params->rgvarg[0].vt != VT_DISPATCH || !params->rgvarg[0].pdispVal)
        return DISP_E_BADPARAMCOUNT;
      DISPPARAMS none{nullptr, nullptr, 0, 0};
      return params->rgvarg[0].pdispVal->Invoke(kDispThreadId, IID_NULL, 0, DISPATCH_METHOD, &none, result,
                                                nullptr, nullptr);
    }
    return DISP_E_MEMBERNOTFOUND;
  }

 private:
  std::atomic<ULONG> refs_{1};
  LONG createdOn_;
  IUnknown* marshaler_ = nullptr;
};

class Factory final : public IClassFactory {
 public:
  explicit Factory(bool ftm) : ftm_(ftm) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *ppv = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* obj = new TestObject(ftm_);
    HRESULT hr = obj->QueryInterface(riid, ppv);
    obj->Release();
    return hr;
  }
  STDMETHODIMP LockServer(BOOL lock) override {
    lock ? ++g_locks : --g_locks;
    return S_OK;
  }

 private:
  bool ftm_;
};

Factory g_plain(false);
Factory g_ftm(true);

// ---- the proxy table: ITestCalls described as a type library would ----
platform::tlb::TypeDesc Ptr(platform::tlb::TypeDesc inner) {
  platform::tlb::TypeDesc t;
  t.vt = VT_PTR;
  t.inner = std::make_shared<platform::tlb::TypeDesc>(std::move(inner));
  return t;
}
platform::tlb::TypeDesc Scalar(VARTYPE vt) {
  platform::tlb::TypeDesc t;
  t.vt = vt;
  return t;
}
platform::tlb::TypeDesc Self() {
  platform::tlb::TypeDesc t;
  t.vt = VT_USERDEFINED;
  t.href = platform::tlb::LocalRef(0);
  return t;
}
platform::tlb::Param Arg(const char16_t* name, platform::tlb::TypeDesc type, USHORT flags) {
  platform::tlb::Param p;
  p.name = name;
  p.type = std::move(type);
  p.flags = flags;
  return p;
}

std::vector<uint8_t> Metadata() {
  using namespace platform::tlb;
  constexpr USHORT in = 1, out = 2;
  TypeLib lib;
  lib.libid = {0x5B1E7C20, 0x4A11, 0x4C0D, {0x9A, 0x51, 0x2F, 0x60, 0x11, 0x7E, 0x3C, 0xFF}};
  lib.name = u"TestServer";
  lib.majorVersion = 1;
  ImportRef unknown;
  unknown.libid = {0x00020430, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  unknown.majorVersion = 2;
  unknown.guid = IID_IUnknown;
  unknown.name = u"IUnknown";
  lib.imports.push_back(unknown);

  TypeInfo ti;
  ti.kind = TypeKind::Interface;
  ti.name = u"ITestCalls";
  ti.guid = IID_ITestCalls;
  ti.vtableSlots = 8;
  ti.impls.push_back(ImplType{ImportRefOf(0), 0});
  auto method = [&](const char16_t* name, std::vector<Param> params) {
    Func f;
    f.memid = static_cast<MEMBERID>(0x60010000 + ti.funcs.size());
    f.name = name;
    f.vtableSlot = static_cast<int16_t>(3 + ti.funcs.size());
    f.result = Scalar(VT_HRESULT);
    f.params = std::move(params);
    ti.funcs.push_back(std::move(f));
  };
  method(u"ThreadId", {Arg(u"out", Ptr(Scalar(VT_I4)), out)});
  method(u"CallBack", {Arg(u"other", Ptr(Self()), in), Arg(u"out", Ptr(Scalar(VT_I4)), out)});
  method(u"Mix", {Arg(u"a", Scalar(VT_R8), in), Arg(u"b", Scalar(VT_I4), in), Arg(u"out", Ptr(Scalar(VT_R8)), out)});
  method(u"MakeChild", {Arg(u"out", Ptr(Ptr(Self())), out)});
  method(u"CreatedOn", {Arg(u"out", Ptr(Scalar(VT_I4)), out)});
  lib.types.push_back(std::move(ti));
  return Serialize(lib);
}

const std::vector<uint8_t> g_metadata = Metadata();
const IID* const g_iids[] = {&IID_ITestCalls};
const char* const g_names[] = {"ITestCalls"};
const ProxyFileInfo g_file = {g_metadata.data(), g_metadata.size(), g_iids, g_names, 1};
const ProxyFileInfo* g_files[] = {&g_file, nullptr};
CStdPSFactoryBuffer g_psBuffer = {};

}  // namespace

TEST_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  ++g_classRequests;
  if (NdrDllGetClassObject(clsid, riid, ppv, g_files, &CLSID_TestProxyStub, &g_psBuffer) == S_OK) return S_OK;
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (clsid == CLSID_TestFtm) return g_ftm.QueryInterface(riid, ppv);
  if (clsid == CLSID_TestApartment || clsid == CLSID_TestFree || clsid == CLSID_TestBoth || clsid == CLSID_TestSingle)
    return g_plain.QueryInterface(riid, ppv);
  return CLASS_E_CLASSNOTAVAILABLE;
}

TEST_EXPORT HRESULT DllCanUnloadNow() {
  HRESULT hr = NdrDllCanUnloadNow(&g_psBuffer);
  if (hr != S_OK) return hr;
  return g_live == 0 && g_locks == 0 ? S_OK : S_FALSE;
}

TEST_EXPORT HRESULT DllRegisterServer() { return NdrDllRegisterProxy(nullptr, g_files, &CLSID_TestProxyStub); }
TEST_EXPORT HRESULT DllUnregisterServer() { return NdrDllUnregisterProxy(nullptr, g_files, &CLSID_TestProxyStub); }

TEST_EXPORT LONG TestLiveObjects() { return g_live; }
TEST_EXPORT LONG TestClassObjectRequests() { return g_classRequests; }
