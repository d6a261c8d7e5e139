#include "client/svn_client.h"

// Not implemented yet.
STDMETHODIMP CSVNClient::GetStatus(BSTR sPath, VARIANT_BOOL bRecurse, BSTR sRev, VARIANT_BOOL bGetAll, VARIANT_BOOL bUpdate, VARIANT_BOOL bNoIgnore, VARIANT_BOOL bIgnoreExternals, ISVNWcStatusInfo** ppStatusInfo) { return E_NOTIMPL; }
