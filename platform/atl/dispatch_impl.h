// IDispatchImpl: IDispatch of a dual interface answered from its type information.
#pragma once

#include <platform.h>

#include <mutex>

#include "com_ptr.h"
#include "module_base.h"

namespace ATL {

// The type information of one interface, loaded on first use: from the registered type library
// (LIBID and version), else from the module's own file.
class CComTypeInfoHolder {
 public:
  CComTypeInfoHolder(const GUID* pguid, const GUID* plibid, WORD wMajor, WORD wMinor)
      : m_pguid(pguid), m_plibid(plibid), m_wMajor(wMajor), m_wMinor(wMinor) {}
  CComTypeInfoHolder(const CComTypeInfoHolder&) = delete;
  CComTypeInfoHolder& operator=(const CComTypeInfoHolder&) = delete;

  HRESULT GetTI(LCID lcid, ITypeInfo** ppInfo) {
    if (!ppInfo) return E_POINTER;
    *ppInfo = nullptr;
    HRESULT hr = S_OK;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (!m_spInfo) hr = Load(lcid);
      if (FAILED(hr)) return hr;
      *ppInfo = m_spInfo;
    }
    (*ppInfo)->AddRef();
    return S_OK;
  }

  HRESULT GetTypeInfo(UINT itinfo, LCID lcid, ITypeInfo** pptinfo) {
    if (!pptinfo) return E_POINTER;
    *pptinfo = nullptr;
    if (itinfo != 0) return DISP_E_BADINDEX;
    return GetTI(lcid, pptinfo);
  }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgdispid) {
    CComPtr<ITypeInfo> spInfo;
    HRESULT hr = GetTI(lcid, &spInfo);
    if (FAILED(hr)) return hr;
    return spInfo->GetIDsOfNames(rgszNames, cNames, rgdispid);
  }
  HRESULT Invoke(IDispatch* p, DISPID dispidMember, REFIID, LCID lcid, WORD wFlags, DISPPARAMS* pdispparams,
                 VARIANT* pvarResult, EXCEPINFO* pexcepinfo, UINT* puArgErr) {
    CComPtr<ITypeInfo> spInfo;
    HRESULT hr = GetTI(lcid, &spInfo);
    if (FAILED(hr)) return hr;
    return spInfo->Invoke(p, dispidMember, wFlags, pdispparams, pvarResult, pexcepinfo, puArgErr);
  }

 private:
  HRESULT Load(LCID lcid) {
    CComPtr<ITypeLib> spTypeLib;
    HRESULT hr = LoadRegTypeLib(*m_plibid, m_wMajor, m_wMinor, lcid, &spTypeLib);
    if (FAILED(hr)) {
      std::u16string path = CAtlModule::ModulePath();
      if (path.empty()) return hr;
      hr = LoadTypeLib(path.c_str(), &spTypeLib);
      if (FAILED(hr)) return hr;
    }
    return spTypeLib->GetTypeInfoOfGuid(*m_pguid, &m_spInfo);
  }

  const GUID* m_pguid;
  const GUID* m_plibid;
  WORD m_wMajor;
  WORD m_wMinor;
  std::mutex m_mutex;            // guards m_spInfo while it is loaded
  CComPtr<ITypeInfo> m_spInfo;   // written once under m_mutex
};

// T is the dual interface; its methods are called through the vtable by ITypeInfo::Invoke.
template <class T, const IID* piid, const GUID* plibid = &CAtlModule::m_libid, WORD wMajor = 1, WORD wMinor = 0,
          class tihclass = CComTypeInfoHolder>
class IDispatchImpl : public T {
 public:
  typedef tihclass _tihclass;

  STDMETHOD(GetTypeInfoCount)(UINT* pctinfo) override {
    if (!pctinfo) return E_POINTER;
    *pctinfo = 1;
    return S_OK;
  }
  STDMETHOD(GetTypeInfo)(UINT itinfo, LCID lcid, ITypeInfo** pptinfo) override {
    return _tih.GetTypeInfo(itinfo, lcid, pptinfo);
  }
  STDMETHOD(GetIDsOfNames)(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgdispid) override {
    return _tih.GetIDsOfNames(riid, rgszNames, cNames, lcid, rgdispid);
  }
  STDMETHOD(Invoke)(DISPID dispidMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pdispparams,
                    VARIANT* pvarResult, EXCEPINFO* pexcepinfo, UINT* puArgErr) override {
    return _tih.Invoke(static_cast<IDispatch*>(static_cast<T*>(this)), dispidMember, riid, lcid, wFlags, pdispparams,
                       pvarResult, pexcepinfo, puArgErr);
  }

 protected:
  ATL_MODULE_LOCAL inline static tihclass _tih{piid, plibid, wMajor, wMinor};
};

}  // namespace ATL
