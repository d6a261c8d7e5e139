// The client's authentication: which provider of the authentication manager its context uses.
#include "client/svn_client.h"
#include "values/conversions.h"

namespace {

constexpr char kCannotRetrieve[] = "Error retriving auth provider.";
constexpr char kCannotReuse[] = "Error using last auth provider.";
constexpr char kCannotCreate[] = "Error creating auth provider.";

void PutOption(ISVNAuthProvider* provider, HRESULT (STDMETHODCALLTYPE ISVNAuthProvider::*put)(BSTR),
               const std::string& utf8) {
  if (utf8.empty()) return;
  CComBSTR value;
  value.Attach(tarvik::Utf8ToBstr(utf8.c_str()));
  (provider->*put)(value);
}

}  // namespace

STDMETHODIMP CSVNClient::SetupAuth(LONG nCookie, LONG* ppCookie) {
  if (!ppCookie) return E_POINTER;
  tarvik::LockedCall lock(m_objectLock);
  if (!lock) return lock.Refusal();
  try {
    HRESULT hr = InitClient();
    if (FAILED(hr)) return hr;
    hr = SetupAuthProvider(nCookie, ppCookie);
    if (SUCCEEDED(hr)) m_bAuthSetByUser = true;
    return hr;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

HRESULT CSVNClient::SetupAuthProvider(LONG nCookie, LONG* pnCookie) {
  // Without a manager no branch obtains a provider, and each ends with its own message.
  CComPtr<ISVNAuthManager> manager;
  CoCreateInstance(CLSID_SVNAuthManager, nullptr, CLSCTX_INPROC_SERVER, IID_ISVNAuthManager,
                   reinterpret_cast<void**>(&manager));
  const LONG old = m_dwAuthCookie;
  CComPtr<ISVNAuthProvider> provider;
  const char* failure = nullptr;

  if (nCookie != 0) {
    failure = kCannotRetrieve;
    if (manager) manager->RetrieveAuthProvider(nCookie, &provider);
    m_dwAuthCookie = nCookie;
  } else if (!m_bAuthSetByUser && old != 0) {
    // The first SetupAuth(0) after start-up keeps the provider the start-up made.
    failure = kCannotReuse;
    if (manager) manager->RetrieveAuthProvider(old, &provider);
  } else {
    failure = kCannotCreate;
    if (manager) manager->CreateAuthProvider(&provider, &m_dwAuthCookie);
    if (provider) {
      // Only a new provider takes the options; the puts after InitEnd reach its baton.
      provider->InitEnd(m_bAuthNonInteractive ? VARIANT_TRUE : VARIANT_FALSE,
                        m_bAuthInteractiveOnly ? VARIANT_TRUE : VARIANT_FALSE);
      PutOption(provider, &ISVNAuthProvider::put_OptConfigDir, m_strConfigDir);
      PutOption(provider, &ISVNAuthProvider::put_DefUserName, m_strDefUserName);
      PutOption(provider, &ISVNAuthProvider::put_DefPassword, m_strDefPassword);
    }
  }

  if (!provider) {
    m_dwAuthCookie = old;
    *pnCookie = old;
    return Error(failure, GUID_NULL, DISP_E_EXCEPTION);
  }

  void* baton = nullptr;
  provider->get_SvnAuthBaton(&baton);
  m_pCtx->auth_baton = static_cast<svn_auth_baton_t*>(baton);
  // Also when the cookie stays the same: the retrieval above counted this client once more.
  if (old != 0) manager->ReleaseAuthProvider(old);
  if (m_pAuthProvider != provider) m_pAuthProvider = provider;
  *pnCookie = m_dwAuthCookie;
  return S_OK;
}
