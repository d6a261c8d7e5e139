/*
 * Answers the ISVNAuthManager methods and the AskEvent sink alike with E_NOTIMPL. Arguments are
 * not read and out parameters are not written, so a caller must test the HRESULT before it uses a
 * provider pointer or a cookie.
 */
#include "auth/svn_auth_manager.h"

// Not implemented yet.
STDMETHODIMP CSVNAuthManager::CreateAuthProvider(ISVNAuthProvider** pProvider, LONG* dwCookie) { return E_NOTIMPL; }
STDMETHODIMP CSVNAuthManager::RetrieveAuthProvider(LONG dwCookie, ISVNAuthProvider** ppProvider) { return E_NOTIMPL; }
STDMETHODIMP CSVNAuthManager::AddRefAuthProvider(LONG dwCookie) { return E_NOTIMPL; }
STDMETHODIMP CSVNAuthManager::ReleaseAuthProvider(LONG dwCookie) { return E_NOTIMPL; }
STDMETHODIMP CSVNAuthManager::RevokeAuthProvider(LONG dwCookie) { return E_NOTIMPL; }
STDMETHODIMP CSVNAuthManager::AskEvent(SVNAuthProviderAsk nAsk, ISVNAuthProvider* pProvider) { return E_NOTIMPL; }
