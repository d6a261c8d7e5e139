#include "client/svn_client.h"

// Not implemented yet.
STDMETHODIMP CSVNClient::PropGet(BSTR sFile, BSTR sPropName, BSTR sPegRev, BSTR sStartRev, VARIANT_BOOL bRecursive, BSTR* sVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNClient::PropSet(BSTR sFile, BSTR sPropName, BSTR sVal, VARIANT_BOOL bRecursive, VARIANT_BOOL bForce) { return E_NOTIMPL; }
STDMETHODIMP CSVNClient::PropDel(BSTR sFile, BSTR sPropName, VARIANT_BOOL bRecursive) { return E_NOTIMPL; }
STDMETHODIMP CSVNClient::PropList(BSTR sFile, BSTR sPegRev, BSTR sStartRev, VARIANT_BOOL bRecursive, ISVNWcPropListVector** arStrings) { return E_NOTIMPL; }
