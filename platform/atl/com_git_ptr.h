// CComGITPtr: one registration in the process's Global Interface Table, revoked when it goes.
#pragma once

#include <platform.h>

#include <utility>

#include "com_ptr.h"

namespace ATL {

// The process's one Global Interface Table.
inline HRESULT AtlGetGITPtr(IGlobalInterfaceTable** ppGIT) {
  return CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER, IID_IGlobalInterfaceTable,
                          reinterpret_cast<void**>(ppGIT));
}

template <class T>
class CComGITPtr {
 public:
  CComGITPtr() = default;
  ~CComGITPtr() { Revoke(); }
  CComGITPtr(const CComGITPtr&) = delete;
  CComGITPtr& operator=(const CComGITPtr&) = delete;

  // Registers p in the calling thread's apartment, in place of what was registered before.
  HRESULT Attach(T* p) {
    Revoke();
    if (!p) return E_INVALIDARG;
    CComPtr<IGlobalInterfaceTable> git;
    HRESULT hr = GetTable(git);
    if (FAILED(hr)) return hr;
    return git->RegisterInterfaceInGlobal(p, __uuidof(T), &m_dwCookie);
  }
  // Takes over a registration someone else made.
  void Attach(DWORD dwCookie) {
    Revoke();
    m_dwCookie = dwCookie;
  }
  // Gives the registration up without revoking it.
  DWORD Detach() { return std::exchange(m_dwCookie, 0); }

  // The registered interface, valid in the calling thread's apartment.
  HRESULT CopyTo(T** pp) const {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    if (m_dwCookie == 0) return E_INVALIDARG;
    CComPtr<IGlobalInterfaceTable> git;
    HRESULT hr = GetTable(git);
    if (FAILED(hr)) return hr;
    return git->GetInterfaceFromGlobal(m_dwCookie, __uuidof(T), reinterpret_cast<void**>(pp));
  }

  HRESULT Revoke() {
    DWORD cookie = std::exchange(m_dwCookie, 0);
    if (cookie == 0) return S_OK;
    CComPtr<IGlobalInterfaceTable> git;
    HRESULT hr = GetTable(git);
    if (FAILED(hr)) return hr;
    return git->RevokeInterfaceFromGlobal(cookie);
  }

  DWORD GetCookie() const { return m_dwCookie; }
  operator DWORD() const { return m_dwCookie; }

 private:
  static HRESULT GetTable(CComPtr<IGlobalInterfaceTable>& git) { return AtlGetGITPtr(&git); }

  DWORD m_dwCookie = 0;
};

}  // namespace ATL
