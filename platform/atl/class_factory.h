// Class objects: the standard factory and the singleton factory.
#pragma once

#include <platform.h>

#include <atomic>

#include "com_object.h"
#include "com_ptr.h"

namespace ATL {

class CComClassFactory : public IClassFactory, public CComObjectRootEx<CComGlobalsThreadModel> {
 public:
  BEGIN_COM_MAP(CComClassFactory)
  COM_INTERFACE_ENTRY(IClassFactory)
  END_COM_MAP()

  virtual ~CComClassFactory() = default;

  STDMETHOD(CreateInstance)(LPUNKNOWN pUnkOuter, REFIID riid, void** ppvObj) override {
    if (!ppvObj) return E_POINTER;
    *ppvObj = nullptr;
    // An aggregated object can only be asked for its inner IUnknown.
    if (pUnkOuter && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
    if (!m_pfnCreateInstance) return E_UNEXPECTED;
    return m_pfnCreateInstance(pUnkOuter, riid, ppvObj);
  }
  STDMETHOD(LockServer)(BOOL fLock) override {
    if (fLock)
      _pAtlModule->Lock();
    else
      _pAtlModule->Unlock();
    return S_OK;
  }
  // The creator of the class, given by the object map.
  void SetVoid(void* pv) { m_pfnCreateInstance = reinterpret_cast<_ATL_CREATORFUNC*>(pv); }

  _ATL_CREATORFUNC* m_pfnCreateInstance = nullptr;  // set once before the factory is handed out
};

// Every CreateInstance hands out the same object, made by the first request. It cannot be
// aggregated. The object does not hold the module lock; the factory releases it when the module
// lets go of its class objects.
template <class T>
class CComClassFactorySingleton : public CComClassFactory {
 public:
  STDMETHOD(CreateInstance)(LPUNKNOWN pUnkOuter, REFIID riid, void** ppvObj) override {
    if (!ppvObj) return E_POINTER;
    *ppvObj = nullptr;
    if (pUnkOuter) return CLASS_E_NOAGGREGATION;
    if (!m_bCreated.load(std::memory_order_acquire)) {
      CComCritSecLock<CComCriticalSection> lock(_pAtlModule->m_csStaticDataInitAndTypeInfo);
      if (!m_bCreated.load(std::memory_order_relaxed)) {
        CComObjectCached<T>* p = nullptr;
        m_hrCreate = CComObjectCached<T>::CreateInstance(&p);
        if (SUCCEEDED(m_hrCreate)) {
          m_hrCreate = p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&m_spObj));
          if (FAILED(m_hrCreate)) delete p;
        }
        // A failure is final too: every later request gets the same HRESULT.
        m_bCreated.store(true, std::memory_order_release);
      }
    }
    if (m_hrCreate != S_OK) return m_hrCreate;
    return m_spObj->QueryInterface(riid, ppvObj);
  }

  // Written once under the module lock (m_csStaticDataInitAndTypeInfo) before m_bCreated is set,
  // read only after m_bCreated is seen set.
  HRESULT m_hrCreate = S_OK;
  CComPtr<IUnknown> m_spObj;
  std::atomic<bool> m_bCreated{false};
};

}  // namespace ATL

#define DECLARE_CLASSFACTORY_EX(cf) typedef ATL::CComCreator<ATL::CComObjectCached<cf>> _ClassFactoryCreatorClass;
#define DECLARE_CLASSFACTORY() DECLARE_CLASSFACTORY_EX(ATL::CComClassFactory)
#define DECLARE_CLASSFACTORY_SINGLETON(obj) DECLARE_CLASSFACTORY_EX(ATL::CComClassFactorySingleton<obj>)
