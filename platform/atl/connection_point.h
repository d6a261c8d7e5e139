// Connection points: the sink array, IConnectionPointImpl, the container and its map.
#pragma once

#include <platform.h>

#include <vector>

#include "com_object.h"
#include "com_ptr.h"
#include "enum.h"

namespace ATL {

// The connected sinks. The first Add makes 4 empty slots; a sink takes the lowest empty slot, and
// the array doubles when none is empty. A cookie is the slot index + 1 (0 means failure). Slots
// never shrink. The array holds the pointers; whoever adds them owns their references.
class CComDynamicUnkArray {
 public:
  CComDynamicUnkArray() = default;
  CComDynamicUnkArray(const CComDynamicUnkArray&) = delete;
  CComDynamicUnkArray& operator=(const CComDynamicUnkArray&) = delete;

  DWORD Add(IUnknown* pUnk) {
    try {
      if (m_slots.empty()) m_slots.resize(4, nullptr);
      for (size_t i = 0; i < m_slots.size(); ++i) {
        if (!m_slots[i]) {
          m_slots[i] = pUnk;
          return static_cast<DWORD>(i + 1);
        }
      }
      size_t at = m_slots.size();
      m_slots.resize(at * 2, nullptr);
      m_slots[at] = pUnk;
      return static_cast<DWORD>(at + 1);
    } catch (const std::bad_alloc&) {
      return 0;
    }
  }
  BOOL Remove(DWORD dwCookie) {
    if (dwCookie == 0 || dwCookie > m_slots.size() || !m_slots[dwCookie - 1]) return FALSE;
    m_slots[dwCookie - 1] = nullptr;
    return TRUE;
  }
  // The cookie of the first slot that holds *ppFind, 0 when none does.
  DWORD WINAPI GetCookie(IUnknown** ppFind) {
    for (size_t i = 0; i < m_slots.size(); ++i)
      if (m_slots[i] == *ppFind) return static_cast<DWORD>(i + 1);
    return 0;
  }
  IUnknown* WINAPI GetUnknown(DWORD dwCookie) {
    return (dwCookie == 0 || dwCookie > m_slots.size()) ? nullptr : m_slots[dwCookie - 1];
  }
  IUnknown* GetAt(int nIndex) {
    return (nIndex < 0 || static_cast<size_t>(nIndex) >= m_slots.size()) ? nullptr : m_slots[nIndex];
  }
  int GetSize() const { return static_cast<int>(m_slots.size()); }
  IUnknown** begin() { return m_slots.data(); }
  IUnknown** end() { return m_slots.data() + m_slots.size(); }
  void clear() { m_slots.clear(); }

 private:
  std::vector<IUnknown*> m_slots;
};

// The vtable of a connection point: its slots line up with IConnectionPoint's, so the container
// hands out the locator as the IConnectionPoint itself.
template <const IID* piid>
class _ICPLocator {
 public:
  STDMETHOD(_LocCPQueryInterface)(REFIID riid, void** ppvObject) = 0;
  virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE Release() = 0;
};

// T is the owner: its object lock guards the sink array, its reference count is the point's.
template <class T, const IID* piid, class CDV = CComDynamicUnkArray>
class IConnectionPointImpl : public _ICPLocator<piid> {
 public:
  typedef CComEnum<IEnumConnections, &IID_IEnumConnections, CONNECTDATA, _Copy<CONNECTDATA>> CComEnumConnections;
  typedef CDV _CDV;

  ~IConnectionPointImpl() {
    for (IUnknown** pp = m_vec.begin(); pp < m_vec.end(); ++pp)
      if (*pp) (*pp)->Release();
  }

  STDMETHOD(_LocCPQueryInterface)(REFIID riid, void** ppvObject) override {
    if (!ppvObject) return E_POINTER;
    *ppvObject = nullptr;
    if (riid == IID_IConnectionPoint || riid == IID_IUnknown) {
      *ppvObject = this;
      this->AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }

  STDMETHOD(GetConnectionInterface)(IID* piid2) {
    if (!piid2) return E_POINTER;
    *piid2 = *piid;
    return S_OK;
  }
  STDMETHOD(GetConnectionPointContainer)(IConnectionPointContainer** ppCPC) {
    T* pT = static_cast<T*>(this);
    return pT->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(ppCPC));
  }
  STDMETHOD(Advise)(IUnknown* pUnkSink, DWORD* pdwCookie) {
    if (pdwCookie) *pdwCookie = 0;
    if (!pUnkSink || !pdwCookie) return E_POINTER;
    IUnknown* p = nullptr;
    HRESULT hr = pUnkSink->QueryInterface(*piid, reinterpret_cast<void**>(&p));
    if (SUCCEEDED(hr)) {
      T* pT = static_cast<T*>(this);
      pT->Lock();
      *pdwCookie = m_vec.Add(p);
      hr = *pdwCookie != 0 ? S_OK : CONNECT_E_ADVISELIMIT;
      pT->Unlock();
      if (hr != S_OK) p->Release();
    } else if (hr == E_NOINTERFACE) {
      hr = CONNECT_E_CANNOTCONNECT;
    }
    if (FAILED(hr)) *pdwCookie = 0;
    return hr;
  }
  STDMETHOD(Unadvise)(DWORD dwCookie) {
    T* pT = static_cast<T*>(this);
    pT->Lock();
    IUnknown* p = m_vec.GetUnknown(dwCookie);
    HRESULT hr = m_vec.Remove(dwCookie) ? S_OK : CONNECT_E_NOCONNECTION;
    pT->Unlock();
    if (hr == S_OK && p) p->Release();
    return hr;
  }
  STDMETHOD(EnumConnections)(IEnumConnections** ppEnum) {
    if (!ppEnum) return E_POINTER;
    *ppEnum = nullptr;
    CComObject<CComEnumConnections>* pEnum = nullptr;
    if (FAILED(CComObject<CComEnumConnections>::CreateInstance(&pEnum))) return E_OUTOFMEMORY;
    T* pT = static_cast<T*>(this);
    pT->Lock();
    CONNECTDATA* pcd = new (std::nothrow) CONNECTDATA[m_vec.end() - m_vec.begin() + 1];
    if (!pcd) {
      pT->Unlock();
      delete pEnum;
      return E_OUTOFMEMORY;
    }
    CONNECTDATA* pend = pcd;
    for (IUnknown** pp = m_vec.begin(); pp < m_vec.end(); ++pp) {
      if (*pp) {
        (*pp)->AddRef();
        pend->pUnk = *pp;
        pend->dwCookie = m_vec.GetCookie(pp);
        ++pend;
      }
    }
    // The enumerator takes the array and the references.
    pEnum->Init(pcd, pend, nullptr, AtlFlagTakeOwnership);
    pT->Unlock();
    HRESULT hr = pEnum->_InternalQueryInterface(IID_IEnumConnections, reinterpret_cast<void**>(ppEnum));
    if (FAILED(hr)) delete pEnum;
    return hr;
  }

  CDV m_vec;  // guarded by the owner's object lock
};

// One row of the connection-point map: the offset of a connection point from the container.
struct _ATL_CONNMAP_ENTRY {
  DWORD_PTR dwOffset;
};

template <class T>
class IConnectionPointContainerImpl : public IConnectionPointContainer {
  typedef CComEnum<IEnumConnectionPoints, &IID_IEnumConnectionPoints, IConnectionPoint*,
                   _CopyInterface<IConnectionPoint>>
      CComEnumConnectionPoints;

 public:
  STDMETHOD(EnumConnectionPoints)(IEnumConnectionPoints** ppEnum) override {
    if (!ppEnum) return E_POINTER;
    *ppEnum = nullptr;
    CComObject<CComEnumConnectionPoints>* pEnum = nullptr;
    if (FAILED(CComObject<CComEnumConnectionPoints>::CreateInstance(&pEnum))) return E_OUTOFMEMORY;
    int nCPCount = 0;
    const _ATL_CONNMAP_ENTRY* pEntry = T::GetConnMap(&nCPCount);
    IConnectionPoint** ppCP = new (std::nothrow) IConnectionPoint*[nCPCount + 1];
    if (!ppCP) {
      delete pEnum;
      return E_OUTOFMEMORY;
    }
    int i = 0;
    for (; pEntry->dwOffset != static_cast<DWORD_PTR>(-1); ++pEntry, ++i)
      ppCP[i] = reinterpret_cast<IConnectionPoint*>(reinterpret_cast<INT_PTR>(this) + pEntry->dwOffset);
    // Copies the pointers (adding references) and holds this container while it lives.
    HRESULT hr = pEnum->Init(ppCP, ppCP + i, static_cast<IUnknown*>(this), AtlFlagCopy);
    delete[] ppCP;
    if (FAILED(hr)) {
      delete pEnum;
      return hr;
    }
    hr = pEnum->_InternalQueryInterface(IID_IEnumConnectionPoints, reinterpret_cast<void**>(ppEnum));
    if (FAILED(hr)) delete pEnum;
    return hr;
  }
  STDMETHOD(FindConnectionPoint)(REFIID riid, IConnectionPoint** ppCP) override {
    if (!ppCP) return E_POINTER;
    *ppCP = nullptr;
    const _ATL_CONNMAP_ENTRY* pEntry = T::GetConnMap(nullptr);
    for (; pEntry->dwOffset != static_cast<DWORD_PTR>(-1); ++pEntry) {
      IConnectionPoint* pCP =
          reinterpret_cast<IConnectionPoint*>(reinterpret_cast<INT_PTR>(this) + pEntry->dwOffset);
      IID iid;
      if (SUCCEEDED(pCP->GetConnectionInterface(&iid)) && iid == riid) {
        *ppCP = pCP;
        pCP->AddRef();
        return S_OK;
      }
    }
    return CONNECT_E_NOCONNECTION;
  }
};

// The connection point for iid of the container pUnkCP.
inline HRESULT _AtlFindConnectionPoint(IUnknown* pUnkCP, const IID& iid, CComPtr<IConnectionPoint>& point) {
  if (!pUnkCP) return E_INVALIDARG;
  CComPtr<IConnectionPointContainer> container;
  HRESULT hr = pUnkCP->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
  if (FAILED(hr)) return hr;
  return container->FindConnectionPoint(iid, &point);
}

// Connects pUnk to the connection point for iid of the container pUnkCP; *pdw gets the cookie.
inline HRESULT AtlAdvise(IUnknown* pUnkCP, IUnknown* pUnk, const IID& iid, LPDWORD pdw) {
  CComPtr<IConnectionPoint> point;
  HRESULT hr = _AtlFindConnectionPoint(pUnkCP, iid, point);
  return FAILED(hr) ? hr : point->Advise(pUnk, pdw);
}

// Ends the connection dw of the connection point for iid of the container pUnkCP.
inline HRESULT AtlUnadvise(IUnknown* pUnkCP, const IID& iid, DWORD dw) {
  CComPtr<IConnectionPoint> point;
  HRESULT hr = _AtlFindConnectionPoint(pUnkCP, iid, point);
  return FAILED(hr) ? hr : point->Unadvise(dw);
}

}  // namespace ATL

#define BEGIN_CONNECTION_POINT_MAP(x)                                            \
  typedef x _atl_conn_classtype;                                                 \
  static const ATL::_ATL_CONNMAP_ENTRY* GetConnMap(int* pnEntries) {             \
    static const ATL::_ATL_CONNMAP_ENTRY _entries[] = {
#define CONNECTION_POINT_ENTRY(iid)                                              \
  {offsetofclass(ATL::_ICPLocator<&iid>, _atl_conn_classtype) -                  \
   offsetofclass(ATL::IConnectionPointContainerImpl<_atl_conn_classtype>, _atl_conn_classtype)},
#define END_CONNECTION_POINT_MAP()                                               \
  {static_cast<DWORD_PTR>(-1)}                                                   \
  }                                                                              \
  ;                                                                              \
  if (pnEntries) *pnEntries = static_cast<int>(sizeof(_entries) / sizeof(ATL::_ATL_CONNMAP_ENTRY) - 1); \
  return _entries;                                                               \
  }
