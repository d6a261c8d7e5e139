#include "auth/svn_auth_manager.h"

#include <algorithm>
#include <new>

void CSVNAuthManager::FinalRelease() {
  // Only the module's unloading or the process's end lets the manager go. Providers still in the
  // table stay as they are: letting them go now could wait on apartments that no longer run.
  for (CComPtr<ISVNAuthProvider>& slot : m_arrProviders) slot.Detach();
  m_mapRefs.clear();
  m_mapAdviseCookies.clear();
  CFreeThreadedRoot<CSVNAuthManager>::FinalRelease();
}

HRESULT CSVNAuthManager::Connect(ISVNAuthProvider* provider, DWORD* adviseCookie) {
  return AtlAdvise(provider, GetUnknown(), IID__ISVNAuthProviderEvents, adviseCookie);
}

STDMETHODIMP CSVNAuthManager::CreateAuthProvider(ISVNAuthProvider** pProvider, LONG* dwCookie) {
  if (!pProvider || !dwCookie) return E_POINTER;
  // Declared first, so that whatever is let go below goes after the lock.
  CComPtr<ISVNAuthProvider> provider, abandoned;
  HRESULT hr = CoCreateInstance(CLSID_SVNAuthProvider, nullptr, CLSCTX_ALL, IID_ISVNAuthProvider,
                                reinterpret_cast<void**>(&provider));
  if (FAILED(hr)) return hr;

  LONG cookie = 0;
  {
    ObjectLock lock(this);
    auto slot = std::find_if(m_arrProviders.begin(), m_arrProviders.end(),
                             [](const CComPtr<ISVNAuthProvider>& p) { return !p; });
    if (slot == m_arrProviders.end()) return E_FAIL;
    *slot = provider;
    cookie = static_cast<LONG>(slot - m_arrProviders.begin()) + 1;
  }
  provider.CopyTo(pProvider);
  *dwCookie = cookie;

  // No lock of the manager is held while the provider is called.
  DWORD advise = 0;
  hr = provider->Init();
  if (SUCCEEDED(hr)) hr = Connect(provider, &advise);
  if (SUCCEEDED(hr)) {
    ObjectLock lock(this);
    try {
      m_mapAdviseCookies[cookie] = advise;
      m_mapRefs[cookie] = 1;
    } catch (const std::bad_alloc&) {
      m_mapAdviseCookies.erase(cookie);
      hr = E_OUTOFMEMORY;
    }
  }
  if (FAILED(hr)) {
    if (advise) AtlUnadvise(provider, IID__ISVNAuthProviderEvents, advise);
    ObjectLock lock(this);
    abandoned.Attach(m_arrProviders[cookie - 1].Detach());
    (*pProvider)->Release();
    *pProvider = nullptr;
    *dwCookie = 0;
    return hr;
  }
  provider->put_Cookie(cookie);
  return S_OK;
}

STDMETHODIMP CSVNAuthManager::RetrieveAuthProvider(LONG dwCookie, ISVNAuthProvider** ppProvider) {
  CComPtr<ISVNAuthProvider> provider;
  {
    ObjectLock lock(this);
    auto refs = m_mapRefs.find(dwCookie);
    if (refs == m_mapRefs.end()) return E_INVALIDARG;
    // Every retrieval is one more holder, also one that cannot be handed the provider.
    ++refs->second;
    m_arrProviders[dwCookie - 1].QueryInterface(&provider);
  }
  if (!ppProvider) return E_POINTER;
  *ppProvider = provider.Detach();
  return S_OK;
}

STDMETHODIMP CSVNAuthManager::AddRefAuthProvider(LONG dwCookie) {
  ObjectLock lock(this);
  auto refs = m_mapRefs.find(dwCookie);
  if (refs == m_mapRefs.end()) return E_INVALIDARG;
  ++refs->second;
  return S_OK;
}

STDMETHODIMP CSVNAuthManager::ReleaseAuthProvider(LONG dwCookie) {
  // Let go after the lock: the provider's last reference may end it, and its end may have to wait
  // for the apartment it was made in.
  CComPtr<ISVNAuthProvider> released;
  ObjectLock lock(this);
  auto refs = m_mapRefs.find(dwCookie);
  if (refs == m_mapRefs.end()) return E_INVALIDARG;
  if (--refs->second > 0) return S_OK;
  CComPtr<ISVNAuthProvider>& slot = m_arrProviders[dwCookie - 1];
  auto advise = m_mapAdviseCookies.find(dwCookie);
  if (advise != m_mapAdviseCookies.end()) {
    AtlUnadvise(slot, IID__ISVNAuthProviderEvents, advise->second);
    m_mapAdviseCookies.erase(advise);
  }
  released.Attach(slot.Detach());
  m_mapRefs.erase(refs);
  return S_OK;
}

STDMETHODIMP CSVNAuthManager::RevokeAuthProvider(LONG dwCookie) {
  CComPtr<ISVNAuthProvider> released;
  ObjectLock lock(this);
  auto refs = m_mapRefs.find(dwCookie);
  if (refs == m_mapRefs.end()) return S_OK;
  // The manager stays the provider's sink, so whoever still holds the provider keeps its prompts.
  released.Attach(m_arrProviders[dwCookie - 1].Detach());
  m_mapRefs.erase(refs);
  return S_OK;
}
