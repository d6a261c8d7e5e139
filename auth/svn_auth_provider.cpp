#include "auth/svn_auth_provider.h"

#include <apr_general.h>

#include <new>

#include "client/process/svn_process.h"
#include "values/conversions.h"
#include "values/record_accessors.h"

namespace {

constexpr char kUserNameKey[] = "svn:auth:username";    // SVN_AUTH_PARAM_DEFAULT_USERNAME
constexpr char kPasswordKey[] = "svn:auth:password";    // SVN_AUTH_PARAM_DEFAULT_PASSWORD
constexpr char kConfigDirKey[] = "svn:auth:config-dir";  // SVN_AUTH_PARAM_CONFIG_DIR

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
  hr = m_promptLock.Register(m_gitThis.GetCookie());
  if (FAILED(hr)) return hr;
  return CFreeThreadedRoot<CSVNAuthProvider>::FinalConstruct();
}

void CSVNAuthProvider::FinalRelease() {
  // Calls still on their way through the table find no provider from here on.
  if (m_pStandIn) m_pStandIn->Detach();
  m_promptLock.Unregister();
  m_gitThis.Revoke();
  m_pStandIn.Release();
  m_pAuthBaton = nullptr;
  m_opening.reset();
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
  if (FAILED(hr) || !m_opening) return hr;
  try {
    m_opening->Put(key, tarvik::BstrToUtf8(member));
    m_opening->Follow(m_pAuthBaton, m_pPool.get(), &m_ownBatonSeen);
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
  tarvik::PromptRaising raising(m_promptLock);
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
    // Any non-zero value counts, not only VARIANT_TRUE.
    const bool prompts = bInterActiv == 0;
    if (prompts) {
      ObjectLock lock(this);
      // The cookie never changes, and a baton with prompts may be reading the copy already.
      if (m_dwPromptCookie != m_gitThis.GetCookie()) m_dwPromptCookie = m_gitThis.GetCookie();
    }
    auto opening = std::make_shared<tarvik::AuthOpening>(bNonInterActiv == 0, prompts, &m_dwPromptCookie);
    std::uint64_t seen = 0;
    svn_auth_baton_t* baton = opening->OpenProviderBaton(pool.get(), &seen);
    ObjectLock lock(this);
    if (m_pPool) m_earlierPools.push_back(std::move(m_pPool));
    m_pPool = std::move(pool);
    m_pAuthBaton = baton;
    m_opening = std::move(opening);
    m_ownBatonSeen = seen;
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

std::shared_ptr<tarvik::AuthOpening> STDMETHODCALLTYPE CSVNAuthProvider::CurrentOpening() {
  ObjectLock lock(this);
  return m_opening;
}
