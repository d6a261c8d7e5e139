#include "auth/svn_auth_provider.h"

#include <apr_general.h>
#include <apr_strings.h>

#include <new>

#include "auth/credential_providers.h"
#include "client/process/svn_process.h"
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

// A string property that, once a baton exists, is also the baton's run-time parameter key.
#define PROVIDER_PARAMETER_PROPERTY(Name, member, key)              \
  STDMETHODIMP CSVNAuthProvider::get_##Name(BSTR* pVal) {           \
    ObjectLock lock(this);                                          \
    return record::GetString(member, pVal);                         \
  }                                                                 \
  STDMETHODIMP CSVNAuthProvider::put_##Name(BSTR newVal) { return PutParameter(member, newVal, key); }

// A plain value, read and written under the object lock.
#define PROVIDER_VALUE_PROPERTY(Name, Type, member)      \
  STDMETHODIMP CSVNAuthProvider::get_##Name(Type* pVal) { \
    ObjectLock lock(this);                               \
    return GetValue(member, pVal);                       \
  }                                                      \
  STDMETHODIMP CSVNAuthProvider::put_##Name(Type newVal) { \
    ObjectLock lock(this);                               \
    member = newVal;                                     \
    return S_OK;                                         \
  }

PROVIDER_PARAMETER_PROPERTY(DefUserName, m_bstrDefUserName, kUserNameKey)
PROVIDER_PARAMETER_PROPERTY(DefPassword, m_bstrDefPassword, kPasswordKey)
PROVIDER_PARAMETER_PROPERTY(OptConfigDir, m_bstrOptConfigDir, kConfigDirKey)
RECORD_BSTR_PROPERTY(CSVNAuthProvider, CertFileName, m_bstrCertFileName)
RECORD_BSTR_PROPERTY(CSVNAuthProvider, RealM, m_bstrRealM)
PROVIDER_VALUE_PROPERTY(MaySave, VARIANT_BOOL, m_bMaySave)
PROVIDER_VALUE_PROPERTY(Choice, LONG, m_nChoice)
PROVIDER_VALUE_PROPERTY(Cookie, LONG, m_nCookie)

STDMETHODIMP CSVNAuthProvider::FireAskEvent(SVNAuthProviderAsk ask, ISVNAuthProvider* pProvider) {
  Fire_AskEvent(ask, pProvider);
  return S_OK;
}

STDMETHODIMP CSVNAuthProvider::Init() { return S_OK; }

STDMETHODIMP CSVNAuthProvider::InitEnd(VARIANT_BOOL bInterActiv, VARIANT_BOOL bNonInterActiv) {
  if (apr_initialize() != APR_SUCCESS) return Error("Cannot initialize apr m_pPool", GUID_NULL, DISP_E_EXCEPTION);
  // Before the pool that holds the stores' providers; should it fail, Subversion still finds the
  // stores on its own, only not safely on two threads at once.
  tarvik::StartLibraryLoading();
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
    // Without prompts nobody may be asked: a password store must not ask through a desktop dialog.
    if (bInterActiv != 0) svn_auth_set_parameter(baton, SVN_AUTH_PARAM_NON_INTERACTIVE, "");
    if (m_pPool) m_earlierPools.push_back(std::move(m_pPool));
    m_pPool = std::move(pool);
    m_pAuthBaton = baton;
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}
