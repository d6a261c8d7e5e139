// A connection point whose events reach every sink in the sink's own apartment: each sink is kept
// in the Global Interface Table as well, and unless the owner asks for direct calls, every event
// fetches from the table a pointer that is valid on the firing thread.
//
// The sinks are guarded by a lock of the point's own, never held across a call into the table or
// into a sink: the owner may hold its object lock while it fires, and a sink in another apartment
// must still be able to Advise, Unadvise and EnumConnections from inside an event.
#pragma once

#include <atl.h>

#include <map>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace tarvik {

// Owner T must provide an atomic bool m_bAppartReentrantEvents (true: sinks are called directly
// through the pointer given to Advise).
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

  std::mutex m_sinksLock;
  CDV m_vec;                                // m_sinksLock
  std::map<DWORD, DWORD> m_mapGitCookies;  // m_sinksLock: connection cookie -> table cookie
  CComPtr<IGlobalInterfaceTable> m_pGIT;   // set once by the constructor
  HRESULT m_hrGIT = S_OK;                  // why m_pGIT is missing; set once by the constructor

 private:
  // How to reach one connected sink, taken under m_sinksLock and used after it: a direct pointer
  // with a reference of its own, or the sink's table cookie.
  struct SinkRoute {
    DWORD cookie = 0;
    CComPtr<IUnknown> direct;
    DWORD gitCookie = 0;
  };
  // The route of slot index (no cookie when the slot is empty). Under m_sinksLock.
  SinkRoute RouteLocked(int index);
  // The sink's pointer for the calling apartment, with a reference for the caller, or NULL.
  template <class I>
  I* Fetch(const SinkRoute& route);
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
  CComPtr<IUnknown> p;
  HRESULT hr = pUnkSink->QueryInterface(*piid, reinterpret_cast<void**>(&p.p));
  if (hr == E_NOINTERFACE) return CONNECT_E_CANNOTCONNECT;
  if (FAILED(hr)) return hr;
  if (!p) return CONNECT_E_CANNOTCONNECT;

  // Registered first, outside the lock: the table may call into the sink's apartment.
  DWORD gitCookie = 0;
  hr = m_pGIT->RegisterInterfaceInGlobal(p, *piid, &gitCookie);
  if (FAILED(hr)) return hr;
  DWORD cookie = 0;
  {
    std::lock_guard<std::mutex> lock(m_sinksLock);
    cookie = m_vec.Add(p);
    if (cookie == 0) {
      hr = CONNECT_E_ADVISELIMIT;
    } else {
      try {
        m_mapGitCookies[cookie] = gitCookie;
      } catch (const std::bad_alloc&) {
        m_vec.Remove(cookie);
        hr = E_OUTOFMEMORY;
      }
    }
  }
  if (FAILED(hr)) {
    m_pGIT->RevokeInterfaceFromGlobal(gitCookie);
    return hr;
  }
  p.Detach();  // the array holds the reference now
  *pdwCookie = cookie;
  return S_OK;
}

template <class T, const IID* piid, class CDV>
STDMETHODIMP IAppartSafeConnectionPointImpl<T, piid, CDV>::Unadvise(DWORD dwCookie) {
  CComPtr<IUnknown> sink;
  DWORD gitCookie = 0;
  HRESULT hr = CONNECT_E_NOCONNECTION;
  {
    std::lock_guard<std::mutex> lock(m_sinksLock);
    IUnknown* p = m_vec.GetUnknown(dwCookie);
    if (p && m_vec.Remove(dwCookie)) {
      sink.Attach(p);  // the array's reference, let go below
      hr = S_OK;
    }
    auto entry = m_mapGitCookies.find(dwCookie);
    if (entry != m_mapGitCookies.end()) {
      gitCookie = entry->second;
      m_mapGitCookies.erase(entry);
    }
  }
  if (gitCookie && m_pGIT) m_pGIT->RevokeInterfaceFromGlobal(gitCookie);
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

  std::vector<SinkRoute> routes;
  try {
    std::lock_guard<std::mutex> lock(m_sinksLock);
    const bool direct = static_cast<T*>(this)->m_bAppartReentrantEvents;
    routes.reserve(m_mapGitCookies.size());
    for (const auto& [cookie, gitCookie] : m_mapGitCookies) {
      SinkRoute route;
      route.cookie = cookie;
      if (direct)
        route.direct = m_vec.GetUnknown(cookie);
      else
        route.gitCookie = gitCookie;
      routes.push_back(std::move(route));
    }
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  CONNECTDATA* pcd = new (std::nothrow) CONNECTDATA[routes.size() + 1];
  if (!pcd) return E_OUTOFMEMORY;
  CONNECTDATA* pend = pcd;
  for (const SinkRoute& route : routes) {
    IUnknown* sink = Fetch<IUnknown>(route);
    if (!sink) continue;
    pend->pUnk = sink;
    pend->dwCookie = route.cookie;
    ++pend;
  }
  // The enumerator takes the array and the references.
  HRESULT hr = pEnum->Init(pcd, pend, nullptr, AtlFlagTakeOwnership);
  if (FAILED(hr)) return hr;
  return pEnum->_InternalQueryInterface(IID_IEnumConnections, reinterpret_cast<void**>(ppEnum));
}

template <class T, const IID* piid, class CDV>
typename IAppartSafeConnectionPointImpl<T, piid, CDV>::SinkRoute
IAppartSafeConnectionPointImpl<T, piid, CDV>::RouteLocked(int index) {
  SinkRoute route;
  if (index >= m_vec.GetSize()) return route;
  IUnknown* p = m_vec.GetAt(index);
  if (!p) return route;
  route.cookie = m_vec.GetCookie(&p);
  if (static_cast<T*>(this)->m_bAppartReentrantEvents) {
    route.direct = p;
    return route;
  }
  auto entry = m_mapGitCookies.find(route.cookie);
  if (entry != m_mapGitCookies.end()) route.gitCookie = entry->second;
  return route;
}

// A table cookie revoked since the route was taken (the sink unadvised meanwhile) fetches nothing.
template <class T, const IID* piid, class CDV>
template <class I>
I* IAppartSafeConnectionPointImpl<T, piid, CDV>::Fetch(const SinkRoute& route) {
  if (route.direct) {
    route.direct.p->AddRef();
    return static_cast<I*>(route.direct.p);
  }
  if (!route.gitCookie || !m_pGIT) return nullptr;
  I* sink = nullptr;
  if (FAILED(m_pGIT->GetInterfaceFromGlobal(route.gitCookie, *piid, reinterpret_cast<void**>(&sink)))) return nullptr;
  return sink;
}

template <class T, const IID* piid, class CDV>
HRESULT IAppartSafeConnectionPointImpl<T, piid, CDV>::FireEvent(DISPID dispid, VARIANTARG* args, UINT argCount) {
  HRESULT hr = S_OK;
  int n = 0;
  {
    std::lock_guard<std::mutex> lock(m_sinksLock);
    n = m_vec.GetSize();
  }
  for (int i = 0; i < n; ++i) {
    SinkRoute route;
    {
      std::lock_guard<std::mutex> lock(m_sinksLock);
      route = RouteLocked(i);
    }
    CComPtr<IDispatch> sink;
    sink.Attach(Fetch<IDispatch>(route));
    if (!sink) continue;
    DISPPARAMS params = {args, nullptr, argCount, 0};
    CComVariant result;
    hr = sink->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
  }
  return hr;
}

}  // namespace tarvik
