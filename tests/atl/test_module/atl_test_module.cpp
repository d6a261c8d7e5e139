// A module built with the templates: an aggregatable counter, a singleton, resources, DllMain.
#include <atl.h>

#include <cstdio>
#include <cstdlib>

#include "AtlTest.h"
#include "atl_test_interfaces.h"

namespace {

class CAtlTestModule : public CAtlDllModuleT<CAtlTestModule> {
 public:
  DECLARE_REGISTRY_APPID_RESOURCEID(101, u"{6A1E3F10-0C2B-4D7E-9A51-3B2C1D0E9FAA}")
};

CAtlTestModule _AtlModule;

// Built by the module's static initialisation; DllMain checks that it ran first.
struct GlobalProbe {
  GlobalProbe() : constructed(true) {}
  bool constructed;
} g_probe;

AtlTestAttachInfo g_attach = {0, nullptr, false, -1};

}  // namespace


// The counter: aggregatable, with the free-threaded marshaler and error information.
class CAtlTestObject : public CComObjectRootEx<CComMultiThreadModel>,
                       public CComCoClass<CAtlTestObject, &CLSID_AtlTestObject>,
                       public ITestCounter,
                       public ITestOther,
                       public ISupportErrorInfoImpl<&IID_ITestCounter> {
 public:
  DECLARE_REGISTRY_RESOURCEID(102)
  DECLARE_GET_CONTROLLING_UNKNOWN()
  DECLARE_PROTECT_FINAL_CONSTRUCT()

  BEGIN_COM_MAP(CAtlTestObject)
  COM_INTERFACE_ENTRY(ITestCounter)
  COM_INTERFACE_ENTRY(ITestOther)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pUnkMarshaler.p)
  END_COM_MAP()

  HRESULT FinalConstruct() { return CoCreateFreeThreadedMarshaler(GetControllingUnknown(), &m_pUnkMarshaler.p); }
  void FinalRelease() { m_pUnkMarshaler.Release(); }

  STDMETHOD(Increment)() override {
    ObjectLock lock(this);
    ++m_value;
    return S_OK;
  }
  STDMETHOD(get_Value)(LONG* pVal) override {
    if (!pVal) return E_POINTER;
    *pVal = m_value;
    return S_OK;
  }
  STDMETHOD(Fail)(LONG how) override {
    switch (how) {
      case 0:
        return Error(u"wide text", IID_ITestCounter, E_INVALIDARG);
      case 1:
        return Error("ansi text", IID_ITestCounter);
      default:
        return Error(static_cast<UINT>(IDS_ATLTEST_ERROR), IID_ITestCounter);
    }
  }
  STDMETHOD(Ping)() override { return S_OK; }

  CComPtr<IUnknown> m_pUnkMarshaler;
  LONG m_value = 0;  // guarded by the object lock
};

OBJECT_ENTRY_AUTO(CLSID_AtlTestObject, CAtlTestObject)

class CAtlTestSingleton : public CComObjectRootEx<CComMultiThreadModel>,
                          public CComCoClass<CAtlTestSingleton, &CLSID_AtlTestSingleton>,
                          public ITestCounter {
 public:
  DECLARE_REGISTRY_RESOURCEID(103)
  DECLARE_NOT_AGGREGATABLE(CAtlTestSingleton)
  DECLARE_CLASSFACTORY_SINGLETON(CAtlTestSingleton)

  BEGIN_COM_MAP(CAtlTestSingleton)
  COM_INTERFACE_ENTRY(ITestCounter)
  END_COM_MAP()

  STDMETHOD(Increment)() override {
    InterlockedIncrement(&m_value);
    return S_OK;
  }
  STDMETHOD(get_Value)(LONG* pVal) override {
    if (!pVal) return E_POINTER;
    *pVal = m_value;
    return S_OK;
  }
  STDMETHOD(Fail)(LONG) override { return E_NOTIMPL; }

  LONG m_value = 0;  // interlocked
};

OBJECT_ENTRY_AUTO(CLSID_AtlTestSingleton, CAtlTestSingleton)

// A dual interface whose IDispatch comes from the type library.
class CAtlTestDual : public CComObjectRootEx<CComMultiThreadModel>,
                     public CComCoClass<CAtlTestDual, &CLSID_AtlTestDual>,
                     public IDispatchImpl<ITestDual, &IID_ITestDual, &LIBID_AtlTestLib, 1, 0> {
 public:
  DECLARE_REGISTRY_RESOURCEID(104)

  BEGIN_COM_MAP(CAtlTestDual)
  COM_INTERFACE_ENTRY(ITestDual)
  COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()

  STDMETHOD(get_Value)(LONG* pVal) override {
    if (!pVal) return E_POINTER;
    *pVal = m_value;
    return S_OK;
  }
  STDMETHOD(put_Value)(LONG newVal) override {
    m_value = newVal;
    return S_OK;
  }
  STDMETHOD(Add)(LONG a, LONG b, LONG* sum) override {
    if (!sum) return E_POINTER;
    *sum = a + b;
    return S_OK;
  }

  LONG m_value = 0;
};

OBJECT_ENTRY_AUTO(CLSID_AtlTestDual, CAtlTestDual)

extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID lpReserved) {
  if (dwReason == DLL_PROCESS_ATTACH) {
    ++g_attach.attachCount;
    g_attach.instance = hInstance;
    g_attach.globalsConstructed = g_probe.constructed;
    OLECHAR buf[64];
    g_attach.moduleNameLength = LoadStringW(hInstance, IDS_ATLTEST_NAME, buf, 64);
    if (std::getenv("ATL_TEST_REFUSE_ATTACH")) return FALSE;
  } else if (dwReason == DLL_PROCESS_DETACH) {
    // The test learns of the detach through a file it names.
    if (const char* log = std::getenv("ATL_TEST_DETACH_LOG")) {
      if (FILE* f = std::fopen(log, "a")) {
        std::fprintf(f, "detach %p\n", static_cast<void*>(hInstance));
        std::fclose(f);
      }
    }
  }
  return _AtlModule.DllMain(dwReason, lpReserved);
}

STDAPI DllCanUnloadNow(void) { return _AtlModule.DllCanUnloadNow(); }
STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  return _AtlModule.DllGetClassObject(rclsid, riid, ppv);
}
STDAPI DllRegisterServer(void) { return _AtlModule.DllRegisterServer(); }
STDAPI DllUnregisterServer(void) { return _AtlModule.DllUnregisterServer(); }

extern "C" PLATFORM_API const AtlTestAttachInfo* STDAPICALLTYPE AtlTestAttachInfo() { return &g_attach; }
