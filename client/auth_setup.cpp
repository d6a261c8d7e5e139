#include "client/svn_client.h"

// Not implemented yet.
STDMETHODIMP CSVNClient::SetupAuth(LONG nCookie, LONG* ppCookie) { return E_NOTIMPL; }

// No provider is made yet: the context keeps no authentication baton of its own.
HRESULT CSVNClient::SetupAuthProvider(LONG nCookie, LONG* pnCookie) { return S_OK; }
