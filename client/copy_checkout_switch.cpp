#include "client/svn_client.h"

// Not implemented yet.
STDMETHODIMP CSVNClient::Copy(IStringVector* arPathsSrc, IStringVector* arPathsDst, BSTR sComment, BSTR sStartRevision) { return E_NOTIMPL; }
STDMETHODIMP CSVNClient::CheckOut(IStringVector* arPaths, BSTR sPegRevision, BSTR sStartRevision, VARIANT_BOOL bRecursive, VARIANT_BOOL bIgnoreExternals) { return E_NOTIMPL; }
STDMETHODIMP CSVNClient::Relocate(BSTR sPath, BSTR sFrom, BSTR sTo, VARIANT_BOOL bRecursive) { return E_NOTIMPL; }
STDMETHODIMP CSVNClient::Switch(BSTR sPath, BSTR sSwitchURL, BSTR sRevision, VARIANT_BOOL bRecursive) { return E_NOTIMPL; }
