/*
 * Answers the four revision-property methods with E_NOTIMPL, without contacting the repository;
 * sVal and arListing keep whatever the caller had in them.
 */
#include "client/svn_client.h"

// Not implemented yet.
STDMETHODIMP CSVNClient::RevPropGet(BSTR sUrl, BSTR sPropName, BSTR sRev, BSTR* sVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNClient::RevPropSet(BSTR sUrl, BSTR sPropName, BSTR sVal, BSTR sRev, VARIANT_BOOL bForce) { return E_NOTIMPL; }
STDMETHODIMP CSVNClient::RevPropDel(BSTR sUrl, BSTR sPropName, BSTR sRev) { return E_NOTIMPL; }
STDMETHODIMP CSVNClient::RevPropList(BSTR sUrl, BSTR sRev, IStringVector** arListing) { return E_NOTIMPL; }
