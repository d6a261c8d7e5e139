// A connection point whose events reach every sink in the sink's own apartment: each sink is kept
// in the Global Interface Table as well, and unless the owner asks for direct calls, every event
// fetches from the table a pointer that is valid on the firing thread.
#pragma once

#include <atl.h>

#include <map>
#include <new>

namespace tarvik {

// Owner T must provide the object lock (Lock/Unlock) and a bool m_bAppartReentrantEvents guarded
// by that lock (true: sinks are called directly through the pointer given to Advise).
template <class T, const IID* piid, class CDV = CComDynamicUnkArray>
class IAppartSafeConnectionPointImpl : public _ICPLocator<piid> {
 public:
  typedef CComEnum<IEnumConnections, &IID_IEnumConnections, CONNECTDATA, _Copy<CONNECTDATA>> CComEnumConnections;
  typedef CDV _CDV;

  IAppartSafeConnectionPointImpl() {
    m_hrGIT = CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_ALL, IID_IGlobalInterfaceTable,
                               reinterpret_cast<void**>(&m_pGIT));
    if (SUCCEEDED(m_hrGIT) && !m_pGIT) m_hrGIT = E_UNEXPECTED;
  }
  ~IAppartSafeConnectionPointImpl() {
    for (IUnknown** pp = m_vec.begin(); pp < m_vec.end(); ++pp)
      if (*pp) (*pp)->Release();
    if (m_pGIT)
      for (const auto& entry : m_mapGitCookies) m_pGIT->RevokeInterfaceFromGlobal(entry.second);
  }
  IAppartSafeConnectionPointImpl(const IAppartSafeConnectionPointImpl&) = delete;
  IAppartSafeConnectionPointImpl& operator=(const IAppartSafeConnectionPointImpl&) = delete;

  // Answers IConnectionPoint and IUnknown with itself; the reference count is the owner's.
  STDMETHOD(_LocCPQueryInterface)(REFIID riid, void** ppvObject) override;

  // IConnectionPoint, in vtable order after IUnknown's.
  STDMETHOD(GetConnectionInterface)(IID* piid2);
  STDMETHOD(GetConnectionPointContainer)(IConnectionPointContainer** ppCPC);
  STDMETHOD(Advise)(IUnknown* pUnkSink, DWORD* pdwCookie);
  STDMETHOD(Unadvise)(DWORD dwCookie);
  STDMETHOD(EnumConnections)(IEnumConnections** ppEnum);

 protected:
  // Calls Invoke(dispid) on every connected sink, each fetched as the delivery mode says; the
  // result is that of the last sink invoked, S_OK when none was.
  HRESULT FireEvent(DISPID dispid, VARIANTARG* args, UINT argCount);

  CDV m_vec;                                // guarded by the owner's object lock
  std::map<DWORD, DWORD> m_mapGitCookies;  // connection cookie -> table cookie; owner's object lock
  CComPtr<IGlobalInterfaceTable> m_pGIT;   // set once by the constructor
  HRESULT m_hrGIT = S_OK;                  // why m_pGIT is missing; set once by the constructor

 private:
  // The sink of slot index, with one reference for the caller, or NULL. Under the owner's lock.
  IDispatch* FetchSinkLocked(int index);
};

template <class T, const IID* piid, class CDV>
STDMETHODIMP IAppartSafeConnectionPointImpl<T, piid, CDV>::_LocCPQueryInterface(REFIID riid, void** ppvObject) {
  if (!ppvObject) return E_POINTER;
  *ppvObject = nullptr;
  if (riid == IID_IConnectionPoint || riid == IID_IUnknown) {
    *ppvObject = this;
    this->AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}

template <class T, const IID* piid, class CDV>
STDMETHODIMP IAppartSafeConnectionPointImpl<T, piid, CDV>::GetConnectionInterface(IID* piid2) {
  if (!piid2) return E_POINTER;
  *piid2 = *piid;
  return S_OK;
}

template <class T, const IID* piid, class CDV>
STDMETHODIMP IAppartSafeConnectionPointImpl<T, piid, CDV>::GetConnectionPointContainer(
    IConnectionPointContainer** ppCPC) {
  if (!ppCPC) return E_POINTER;
  T* pT = static_cast<T*>(this);
  return pT->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(ppCPC));
}

template <class T, const IID* piid, class CDV>
STDMETHODIMP IAppartSafeConnectionPointImpl<T, piid, CDV>::Advise(IUnknown* pUnkSink, DWORD* pdwCookie) {
  if (pdwCookie) *pdwCookie = 0;
  if (!pUnkSink || !pdwCookie) return E_POINTER;
  // Without the table the sink could not be reached from other apartments.
  if (!m_pGIT) return FAILED(m_hrGIT) ? m_hrGIT : E_UNEXPECTED;
  IUnknown* p = nullptr;
  HRESULT hr = pUnkSink->QueryInterface(*piid, reinterpret_cast<void**>(&p));
  if (hr == E_NOINTERFACE) return CONNECT_E_CANNOTCONNECT;
  if (FAILED(hr)) return hr;
  if (!p) return CONNECT_E_CANNOTCONNECT;

  T* pT = static_cast<T*>(this);
  DWORD cookie = 0;
  pT->Lock();
  cookie = m_vec.Add(p);
  if (cookie == 0) {
    hr = CONNECT_E_ADVISELIMIT;
  } else {
    DWORD gitCookie = 0;
    hr = m_pGIT->RegisterInterfaceInGlobal(p, *piid, &gitCookie);
    if (SUCCEEDED(hr)) {
      try {
        m_mapGitCookies[cookie] = gitCookie;
      } catch (const std::bad_alloc&) {
        m_pGIT->RevokeInterfaceFromGlobal(gitCookie);
        hr = E_OUTOFMEMORY;
      }
    }
    if (FAILED(hr)) m_vec.Remove(cookie);
  }
  pT->Unlock();

  if (FAILED(hr)) {
    p->Release();
    return hr;
  }
  *pdwCookie = cookie;
  return S_OK;
}

template <class T, const IID* piid, class CDV>
STDMETHODIMP IAppartSafeConnectionPointImpl<T, piid, CDV>::Unadvise(DWORD dwCookie) {
  T* pT = static_cast<T*>(this);
  pT->Lock();
  IUnknown* p = m_vec.GetUnknown(dwCookie);
  HRESULT hr = (p && m_vec.Remove(dwCookie)) ? S_OK : CONNECT_E_NOCONNECTION;
  auto entry = m_mapGitCookies.find(dwCookie);
  if (entry != m_mapGitCookies.end()) {
    if (m_pGIT) m_pGIT->RevokeInterfaceFromGlobal(entry->second);
    m_mapGitCookies.erase(entry);
  }
  pT->Unlock();
  if (hr == S_OK) p->Release();
  return hr;
}

template <class T, const IID* piid, class CDV>
STDMETHODIMP IAppartSafeConnectionPointImpl<T, piid, CDV>::EnumConnections(IEnumConnections** ppEnum) {
  if (!ppEnum) return E_POINTER;
  *ppEnum = nullptr;
  CComObject<CComEnumConnections>* pEnum = nullptr;
  if (FAILED(CComObject<CComEnumConnections>::CreateInstance(&pEnum)) || !pEnum) return E_OUTOFMEMORY;
  // Holds the enumerator until the query hands it out; destroys it on every failure.
  CComPtr<IUnknown> holder(pEnum->GetUnknown());

  T* pT = static_cast<T*>(this);
  pT->Lock();
  CONNECTDATA* pcd = new (std::nothrow) CONNECTDATA[m_vec.GetSize() + 1];
  if (!pcd) {
    pT->Unlock();
    return E_OUTOFMEMORY;
  }
  CONNECTDATA* pend = pcd;
  for (const auto& entry : m_mapGitCookies) {
    IUnknown* sink = nullptr;
    if (!pT->m_bAppartReentrantEvents) {
      if (!m_pGIT || FAILED(m_pGIT->GetInterfaceFromGlobal(entry.second, *piid, reinterpret_cast<void**>(&sink))))
        sink = nullptr;
    } else {
      sink = m_vec.GetUnknown(entry.first);
      if (sink) sink->AddRef();
    }
    if (!sink) continue;
    pend->pUnk = sink;
    pend->dwCookie = entry.first;
    ++pend;
  }
  // The enumerator takes the array and the references.
  HRESULT hr = pEnum->Init(pcd, pend, nullptr, AtlFlagTakeOwnership);
  pT->Unlock();
  if (FAILED(hr)) return hr;
  return pEnum->_InternalQueryInterface(IID_IEnumConnections, reinterpret_cast<void**>(ppEnum));
}

template <class T, const IID* piid, class CDV>
IDispatch* IAppartSafeConnectionPointImpl<T, piid, CDV>::FetchSinkLocked(int index) {
  T* pT = static_cast<T*>(this);
  IUnknown* p = m_vec.GetAt(index);
  if (!p) return nullptr;
  if (pT->m_bAppartReentrantEvents) {
    p->AddRef();
    return static_cast<IDispatch*>(p);
  }
  auto entry = m_mapGitCookies.find(m_vec.GetCookie(&p));
  if (entry == m_mapGitCookies.end() || !m_pGIT) return nullptr;
  IDispatch* sink = nullptr;
  if (FAILED(m_pGIT->GetInterfaceFromGlobal(entry->second, *piid, reinterpret_cast<void**>(&sink)))) return nullptr;
  return sink;
}

template <class T, const IID* piid, class CDV>
HRESULT IAppartSafeConnectionPointImpl<T, piid, CDV>::FireEvent(DISPID dispid, VARIANTARG* args, UINT argCount) {
  T* pT = static_cast<T*>(this);
  HRESULT hr = S_OK;
  pT->Lock();
  const int n = m_vec.GetSize();
  pT->Unlock();
  for (int i = 0; i < n; ++i) {
    CComPtr<IDispatch> sink;
    pT->Lock();
    sink.Attach(FetchSinkLocked(i));
    pT->Unlock();
    if (!sink) continue;
    DISPPARAMS params = {args, nullptr, argCount, 0};
    CComVariant result;
    hr = sink->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
  }
  return hr;
}

}  // namespace tarvik
