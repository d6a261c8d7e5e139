// The COM runtime's test server: one hand-written class served under several threading models,
// with a proxy table for its custom interface.
#include <atomic>
#include <vector>

#include "test_interfaces.h"
#include "test_metadata.h"

// Serves test objects that report the thread they run on, which lets callers see where a call was
// executed. DllGetClassObject first offers each request to the proxy table and then picks one of
// two static factories, which differ only in whether their objects aggregate the free-threaded
// marshaler. The proxy table is built from the metadata for ITestCalls when the module loads.
// Atomic counters shared by objects, factories and exports track live objects, server locks and
// class requests, and decide with the proxy buffer whether the module may unload.
#define TEST_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::atomic<LONG> g_live{0};
std::atomic<LONG> g_classRequests{0};
std::atomic<LONG> g_locks{0};

class TestObject final : public ITestCalls, public IDispatch {
 public:
  explicit TestObject(bool ftm) : createdOn_(static_cast<LONG>(GetCurrentThreadId())) {
    ++g_live;
    // The object is the outer unknown of the aggregate, while marshaler_ holds the inner one. Its
    // release in the destructor ends the pair.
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
    // IUnknown is reached through both bases, so one of them has to be chosen for good; giving
    // different pointers would break COM's identity rule.
    if (riid == IID_IUnknown || riid == IID_ITestCalls) {
      *ppv = static_cast<ITestCalls*>(this);
    } else if (riid == IID_IDispatch) {
      *ppv = static_cast<IDispatch*>(this);
    } else if (riid == IID_IMarshal && marshaler_) {
      // Returns without the AddRef below, because the marshaler's QueryInterface has already
      // counted the reference it gives out.
      return marshaler_->QueryInterface(riid, ppv);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    // Kept in a local, since refs_ no longer exists after the delete.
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
    // `other` may be a proxy, in which case this call leaves the thread and waits for the answer.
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
  STDMETHODIMP Variants(VARIANT byValue, VARIANT* inOut, LONG* threadOfValue) override {
    // Checked before anything is written, so bad input leaves both outputs as they were.
    if (!inOut || !threadOfValue || byValue.vt != VT_DISPATCH || !byValue.pdispVal) return E_INVALIDARG;
    VARIANT r;
    r.vt = VT_EMPTY;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    HRESULT hr = byValue.pdispVal->Invoke(kDispThreadId, IID_NULL, 0, DISPATCH_METHOD, &none, &r, nullptr, nullptr);
    if (FAILED(hr)) return hr;
    *threadOfValue = r.lVal;
    // The old interface is released before it is overwritten, and only after the Invoke succeeded,
    // so a failure leaves *inOut intact.
    if (inOut->vt == VT_DISPATCH && inOut->pdispVal) inOut->pdispVal->Release();
    auto* child = new TestObject(marshaler_ != nullptr);
    inOut->vt = VT_DISPATCH;
    // The cast selects the IDispatch base, which lies at another address than ITestCalls. The
    // child's first reference passes to the caller.
    inOut->pdispVal = static_cast<IDispatch*>(child);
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
      // Callers may pass no result; the call still succeeds.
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
      // The caller's result is passed on, so the target's VT_I4 answer goes straight into it.
      return params->rgvarg[0].pdispVal->Invoke(kDispThreadId, IID_NULL, 0, DISPATCH_METHOD, &none, result,
                                                nullptr, nullptr);
    }
    // Any other DISPID fails with a description attached to the current thread. If building it
    // fails, the return code stays the same.
    ICreateErrorInfo* create = nullptr;
    if (SUCCEEDED(CreateErrorInfo(&create))) {
      create->SetDescription(const_cast<LPOLESTR>(u"no such member"));
      IErrorInfo* info = nullptr;
      if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
        SetErrorInfo(0, info);
        // SetErrorInfo keeps its own reference, so the local ones can go.
        info->Release();
      }
      create->Release();
    }
    return DISP_E_MEMBERNOTFOUND;
  }

 private:
  // The first reference belongs to whoever called new.
  std::atomic<ULONG> refs_{1};
  LONG createdOn_;
  IUnknown* marshaler_ = nullptr;
};

class Factory final : public IClassFactory {
 public:
  // Factories are static objects, so AddRef and Release return fixed numbers and nothing is ever
  // deleted.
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
    // Drops the creation reference. After a successful QueryInterface the caller's one remains;
    // after a failed one this destroys the object.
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

// Must be defined before g_file, which takes its data pointer and size; globals within one source
// file are initialized in order of definition. Flags of 0 leave out the mark for the universal
// marshaler.
const std::vector<uint8_t> g_metadata = platform::tlb::Serialize(com_test::TestCallsLibrary(0));
// Runs parallel to g_names, and the 1 in g_file is the length of both.
const IID* const g_iids[] = {&IID_ITestCalls};
const char* const g_names[] = {"ITestCalls"};
const ProxyFileInfo g_file = {g_metadata.data(), g_metadata.size(), g_iids, g_names, 1};
// The null entry ends the list.
const ProxyFileInfo* g_files[] = {&g_file, nullptr};
CStdPSFactoryBuffer g_psBuffer = {};

}  // namespace

TEST_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  ++g_classRequests;
  // Only S_OK ends the search here; any other result falls through to the test classes.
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
  // Both counts must be zero. The static factories do not count, so a held class object alone does
  // not keep the module loaded.
  return g_live == 0 && g_locks == 0 ? S_OK : S_FALSE;
}

// Covers the interface and its proxy/stub class only; the CLSIDs of the test objects are not
// registered by this export.
TEST_EXPORT HRESULT DllRegisterServer() { return NdrDllRegisterProxy(nullptr, g_files, &CLSID_TestProxyStub); }
TEST_EXPORT HRESULT DllUnregisterServer() { return NdrDllUnregisterProxy(nullptr, g_files, &CLSID_TestProxyStub); }

TEST_EXPORT LONG TestLiveObjects() { return g_live; }
TEST_EXPORT LONG TestClassObjectRequests() { return g_classRequests; }
