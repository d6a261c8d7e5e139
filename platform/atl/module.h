// The object map, CAtlModuleT and the DLL module class.
#pragma once

#include <platform.h>

#include "class_factory.h"
#include "com_ptr.h"
#include "module_base.h"

namespace ATL {

struct _ATL_CATMAP_ENTRY {
  int iType;
  const GUID* pcatid;
};

// One creatable class. Entries are static objects that link themselves into this module's list
// in construction order; the list head is constant-initialised, so entries may register before
// the module object exists and stay valid while it is destroyed.
struct _ATL_OBJMAP_ENTRY {
  const CLSID* pclsid;
  HRESULT(WINAPI* pfnUpdateRegistry)(BOOL bRegister);
  _ATL_CREATORFUNC* pfnGetClassObject;
  _ATL_CREATORFUNC* pfnCreateInstance;
  IUnknown* pCF;  // the cached class object; written once under the module's lock
  DWORD dwRegister;
  LPCOLESTR(WINAPI* pfnGetObjectDescription)();
  const _ATL_CATMAP_ENTRY*(WINAPI* pfnGetCategoryMap)();
  void(WINAPI* pfnObjectMain)(bool bStarting);
  _ATL_OBJMAP_ENTRY* pNext;
};

struct _AtlObjectMap {
  _ATL_OBJMAP_ENTRY* head;
  _ATL_OBJMAP_ENTRY* tail;
};
// Filled by static constructors before any thread can use the module; read-only afterwards.
ATL_MODULE_LOCAL inline _AtlObjectMap _AtlObjectMapList = {nullptr, nullptr};

class _ATL_OBJMAP_AUTO_REGISTRAR {
 public:
  explicit _ATL_OBJMAP_AUTO_REGISTRAR(_ATL_OBJMAP_ENTRY* entry) {
    entry->pNext = nullptr;
    if (_AtlObjectMapList.tail)
      _AtlObjectMapList.tail->pNext = entry;
    else
      _AtlObjectMapList.head = entry;
    _AtlObjectMapList.tail = entry;
    if (entry->pfnObjectMain) entry->pfnObjectMain(true);
  }
};

// The module's type library: TYPELIB 1 of its own file.
inline HRESULT AtlRegisterTypeLib(bool bRegister) {
  std::u16string path = CAtlModule::ModulePath();
  if (path.empty()) return E_FAIL;
  CComPtr<ITypeLib> spTypeLib;
  HRESULT hr = LoadTypeLib(path.c_str(), &spTypeLib);
  if (FAILED(hr)) return hr;
  if (bRegister) return RegisterTypeLib(spTypeLib, path.c_str(), nullptr);
  TLIBATTR* attr = nullptr;
  hr = spTypeLib->GetLibAttr(&attr);
  if (FAILED(hr)) return hr;
  hr = UnRegisterTypeLib(attr->guid, attr->wMajorVerNum, attr->wMinorVerNum, attr->lcid, attr->syskind);
  spTypeLib->ReleaseTLibAttr(attr);
  return hr;
}

template <class T>
class CAtlModuleT : public CAtlModule {
 public:
  CAtlModuleT() { T::InitLibId(); }
  static void InitLibId() {}
  // No AppID unless the module class declares one (DECLARE_REGISTRY_APPID_RESOURCEID).
  static LPCOLESTR GetAppId() { return u""; }
  static HRESULT WINAPI UpdateRegistryAppId(BOOL) { return S_OK; }

  HRESULT AddCommonRGSReplacements(IRegistrarBase* pRegistrar) override {
    return pRegistrar->AddReplacement(u"APPID", T::GetAppId());
  }

  HRESULT RegisterAppId() { return T::UpdateRegistryAppId(TRUE); }
  HRESULT UnregisterAppId() { return T::UpdateRegistryAppId(FALSE); }

  // Every class of the object map in map order, then the type library; stops at the first failure.
  HRESULT RegisterServer(BOOL bRegTypeLib = FALSE, const CLSID* pCLSID = nullptr) {
    for (_ATL_OBJMAP_ENTRY* e = _AtlObjectMapList.head; e; e = e->pNext) {
      if (pCLSID && *pCLSID != *e->pclsid) continue;
      HRESULT hr = e->pfnUpdateRegistry(TRUE);
      if (FAILED(hr)) return hr;
    }
    return bRegTypeLib ? AtlRegisterTypeLib(true) : S_OK;
  }
  HRESULT UnregisterServer(BOOL bUnRegTypeLib, const CLSID* pCLSID = nullptr) {
    for (_ATL_OBJMAP_ENTRY* e = _AtlObjectMapList.head; e; e = e->pNext) {
      if (pCLSID && *pCLSID != *e->pclsid) continue;
      HRESULT hr = e->pfnUpdateRegistry(FALSE);
      if (FAILED(hr)) return hr;
    }
    return bUnRegTypeLib ? AtlRegisterTypeLib(false) : S_OK;
  }

  HRESULT GetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    for (_ATL_OBJMAP_ENTRY* e = _AtlObjectMapList.head; e; e = e->pNext) {
      if (*e->pclsid != rclsid) continue;
      // Read atomically outside the lock: another thread may be storing it under the lock.
      if (!__atomic_load_n(&e->pCF, __ATOMIC_ACQUIRE)) {
        CComCritSecLock<CComCriticalSection> lock(m_csStaticDataInitAndTypeInfo);
        if (!__atomic_load_n(&e->pCF, __ATOMIC_RELAXED)) {
          IUnknown* pCF = nullptr;
          HRESULT hr = e->pfnGetClassObject(reinterpret_cast<void*>(e->pfnCreateInstance), IID_IUnknown,
                                            reinterpret_cast<void**>(&pCF));
          if (FAILED(hr)) return hr;
          __atomic_store_n(&e->pCF, pCF, __ATOMIC_RELEASE);
        }
      }
      return __atomic_load_n(&e->pCF, __ATOMIC_ACQUIRE)->QueryInterface(riid, ppv);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
  }

  // The class objects go with the module.
  void Term() {
    for (_ATL_OBJMAP_ENTRY* e = _AtlObjectMapList.head; e; e = e->pNext) {
      IUnknown* pCF = e->pCF;
      e->pCF = nullptr;
      if (pCF) pCF->Release();
      if (e->pfnObjectMain) e->pfnObjectMain(false);
    }
  }
  ~CAtlModuleT() override { Term(); }
};

template <class T>
class CAtlDllModuleT : public CAtlModuleT<T> {
 public:
  BOOL WINAPI DllMain(DWORD dwReason, LPVOID) { return TRUE; }

  HRESULT DllCanUnloadNow() { return this->GetLockCount() == 0 ? S_OK : S_FALSE; }
  HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    return static_cast<T*>(this)->GetClassObject(rclsid, riid, ppv);
  }
  // The AppID script, then the classes, then the type library.
  HRESULT DllRegisterServer(BOOL bRegTypeLib = TRUE) {
    platform::SystemLocaleScope locale;
    platform::RegistryTransaction batch;
    T* pT = static_cast<T*>(this);
    HRESULT hr = pT->RegisterAppId();
    if (SUCCEEDED(hr)) hr = pT->RegisterServer(bRegTypeLib);
    return _AtlCommit(batch, hr);
  }
  // The classes, the type library, then the AppID script.
  HRESULT DllUnregisterServer(BOOL bUnRegTypeLib = TRUE) {
    platform::SystemLocaleScope locale;
    platform::RegistryTransaction batch;
    T* pT = static_cast<T*>(this);
    HRESULT hr = pT->UnregisterServer(bUnRegTypeLib);
    if (SUCCEEDED(hr)) hr = pT->UnregisterAppId();
    return _AtlCommit(batch, hr);
  }

 private:
  // The whole registration is one durable write; what was done before a failure stays, as it
  // would without the batch.
  static HRESULT _AtlCommit(platform::RegistryTransaction& batch, HRESULT hr) {
    LONG committed = batch.Commit();
    return FAILED(hr) || committed == ERROR_SUCCESS ? hr : HRESULT_FROM_WIN32(committed);
  }
};

}  // namespace ATL

#define DECLARE_LIBID(libid) \
  static void InitLibId() { ATL::CAtlModule::m_libid = libid; }

#define DECLARE_REGISTRY_APPID_RESOURCEID(resid, appid)                                      \
  static LPCOLESTR GetAppId() { return appid; }                                              \
  static HRESULT WINAPI UpdateRegistryAppId(BOOL bRegister) {                                \
    ATL::_ATL_REGMAP_ENTRY aMapEntries[] = {{u"APPID", GetAppId()}, {nullptr, nullptr}};     \
    return ATL::_pAtlModule->UpdateRegistryFromResource(resid, bRegister, aMapEntries);      \
  }

#define DECLARE_REGISTRY_RESOURCEID(x)                                \
  static HRESULT WINAPI UpdateRegistry(BOOL bRegister) {             \
    return ATL::_pAtlModule->UpdateRegistryFromResource(x, bRegister); \
  }
#define DECLARE_NO_REGISTRY() \
  static HRESULT WINAPI UpdateRegistry(BOOL) { return S_OK; }

#define _ATL_OBJMAP_CAT2(a, b) a##b
#define _ATL_OBJMAP_CAT(a, b) _ATL_OBJMAP_CAT2(a, b)
// Adds class to this module's object map, in the order the static constructors run.
#define OBJECT_ENTRY_AUTO(clsid, class)                                                                  \
  namespace {                                                                                            \
  ATL::_ATL_OBJMAP_ENTRY _ATL_OBJMAP_CAT(__objMap_, class) = {                                           \
      &(clsid),  class ::UpdateRegistry, class ::_ClassFactoryCreatorClass::CreateInstance,              \
      class ::_CreatorClass::CreateInstance, nullptr, 0, class ::GetObjectDescription,                   \
      class ::GetCategoryMap, class ::ObjectMain, nullptr};                                              \
  ATL::_ATL_OBJMAP_AUTO_REGISTRAR _ATL_OBJMAP_CAT(__objMapReg_, class)(&_ATL_OBJMAP_CAT(__objMap_, class)); \
  }
