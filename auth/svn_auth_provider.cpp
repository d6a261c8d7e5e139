#include "auth/svn_auth_provider.h"

#include <apr_general.h>
#include <apr_strings.h>

#include <new>

#include "auth/credential_providers.h"
#include "values/conversions.h"
#include "values/record_accessors.h"

namespace {

constexpr char kUserNameKey[] = "svn:auth:username";    // SVN_AUTH_PARAM_DEFAULT_USERNAME
constexpr char kPasswordKey[] = "svn:auth:password";    // SVN_AUTH_PARAM_DEFAULT_PASSWORD
constexpr char kConfigDirKey[] = "svn:auth:config-dir";  // SVN_AUTH_PARAM_CONFIG_DIR

constexpr int kProviderRoom = 10;

template <class T>
HRESULT GetValue(T stored, T* out) {
  if (!out) return E_POINTER;
  *out = stored;
  return S_OK;
}

}  // namespace

HRESULT CSVNAuthProvider::FinalConstruct() {
  CComObject<CProviderStandIn>* standIn = nullptr;
  HRESULT hr = CComObject<CProviderStandIn>::CreateInstance(&standIn);
  if (FAILED(hr)) return hr;
  m_pStandIn = standIn;
  m_pStandIn->Attach(this);
  // Registered before the marshaler exists, in the creating thread's apartment; a provider that
  // cannot be registered still works, only its prompts cannot find it.
  m_gitThis.Attach(m_pStandIn);
  return CFreeThreadedRoot<CSVNAuthProvider>::FinalConstruct();
}

void CSVNAuthProvider::FinalRelease() {
  // Calls still on their way through the table find no provider from here on.
  if (m_pStandIn) m_pStandIn->Detach();
  m_gitThis.Revoke();
  m_pStandIn.Release();
  m_pAuthBaton = nullptr;
  m_pPool.reset();
  m_earlierPools.clear();
  CFreeThreadedRoot<CSVNAuthProvider>::FinalRelease();
}

STDMETHODIMP CSVNAuthProvider::get_SvnAuthBaton(void** pVal) {
  ObjectLock lock(this);
  return GetValue<void*>(m_pAuthBaton, pVal);
}

HRESULT CSVNAuthProvider::PutParameter(CComBSTR& member, BSTR newVal, const char* key) {
  ObjectLock lock(this);
  HRESULT hr = record::PutString(member, newVal);
  if (FAILED(hr) || !m_pAuthBaton) return hr;
  try {
    // A fresh copy every time: the library may still hold the one it was given before.
    svn_auth_set_parameter(m_pAuthBaton, key, apr_pstrdup(m_pPool.get(), tarvik::BstrToUtf8(member).c_str()));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

STDMETHODIMP CSVNAuthProvider::get_DefUserName(BSTR* pVal) {
  ObjectLock lock(this);
  return record::GetString(m_bstrDefUserName, pVal);
}
STDMETHODIMP CSVNAuthProvider::put_DefUserName(BSTR newVal) {
  return PutParameter(m_bstrDefUserName, newVal, kUserNameKey);
}

STDMETHODIMP CSVNAuthProvider::get_DefPassword(BSTR* pVal) {
  ObjectLock lock(this);
  return record::GetString(m_bstrDefPassword, pVal);
}
STDMETHODIMP CSVNAuthProvider::put_DefPassword(BSTR newVal) {
  return PutParameter(m_bstrDefPassword, newVal, kPasswordKey);
}

STDMETHODIMP CSVNAuthProvider::get_OptConfigDir(BSTR* pVal) {
  ObjectLock lock(this);
  return record::GetString(m_bstrOptConfigDir, pVal);
}
STDMETHODIMP CSVNAuthProvider::put_OptConfigDir(BSTR newVal) {
  return PutParameter(m_bstrOptConfigDir, newVal, kConfigDirKey);
}

RECORD_BSTR_PROPERTY(CSVNAuthProvider, CertFileName, m_bstrCertFileName)
RECORD_BSTR_PROPERTY(CSVNAuthProvider, RealM, m_bstrRealM)

STDMETHODIMP CSVNAuthProvider::get_MaySave(VARIANT_BOOL* pVal) {
  ObjectLock lock(this);
  return GetValue(m_bMaySave, pVal);
}
STDMETHODIMP CSVNAuthProvider::put_MaySave(VARIANT_BOOL newVal) {
  ObjectLock lock(this);
  m_bMaySave = newVal;
  return S_OK;
}

STDMETHODIMP CSVNAuthProvider::get_Choice(LONG* pVal) {
  ObjectLock lock(this);
  return GetValue(m_nChoice, pVal);
}
STDMETHODIMP CSVNAuthProvider::put_Choice(LONG newVal) {
  ObjectLock lock(this);
  m_nChoice = newVal;
  return S_OK;
}

STDMETHODIMP CSVNAuthProvider::get_Cookie(LONG* pVal) {
  ObjectLock lock(this);
  return GetValue(m_nCookie, pVal);
}
STDMETHODIMP CSVNAuthProvider::put_Cookie(LONG newVal) {
  ObjectLock lock(this);
  m_nCookie = newVal;
  return S_OK;
}

STDMETHODIMP CSVNAuthProvider::FireAskEvent(SVNAuthProviderAsk ask, ISVNAuthProvider* pProvider) {
  Fire_AskEvent(ask, pProvider);
  return S_OK;
}

STDMETHODIMP CSVNAuthProvider::Init() { return S_OK; }

STDMETHODIMP CSVNAuthProvider::InitEnd(VARIANT_BOOL bInterActiv, VARIANT_BOOL bNonInterActiv) {
  if (apr_initialize() != APR_SUCCESS) return Error("Cannot initialize apr m_pPool", GUID_NULL, DISP_E_EXCEPTION);
  try {
    tarvik::AprPool pool = tarvik::MakeRootPool();
    if (!pool) return E_OUTOFMEMORY;
    apr_array_header_t* providers = apr_array_make(pool.get(), kProviderRoom, sizeof(svn_auth_provider_object_t*));
    // Any non-zero value counts, not only VARIANT_TRUE.
    if (bNonInterActiv == 0) tarvik::AppendCachedProviders(providers, pool.get());
    ObjectLock lock(this);
    if (bInterActiv == 0) {
      m_dwPromptCookie = m_gitThis.GetCookie();
      tarvik::AppendPromptProviders(providers, &m_dwPromptCookie, pool.get());
    }
    svn_auth_baton_t* baton = nullptr;
    svn_auth_open(&baton, providers, pool.get());
    if (m_pPool) m_earlierPools.push_back(std::move(m_pPool));
    m_pPool = std::move(pool);
    m_pAuthBaton = baton;
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}
