#include "client/svn_client.h"

// Not implemented yet.
STDMETHODIMP CSVNClient::List(BSTR sPath, BSTR sPegRevision, BSTR sRevision, VARIANT_BOOL bRecurse, IStringVector** arListing) { return E_NOTIMPL; }
STDMETHODIMP CSVNClient::Log(IStringVector* arStrings, BSTR sStartRev, BSTR sEndRev, LONG lLimit, VARIANT_BOOL bVerbose, VARIANT_BOOL bStopOnCopy, ISVNWcLogVector** arLogs) { return E_NOTIMPL; }
STDMETHODIMP CSVNClient::Info(IStringVector* arPathsForInfo, BSTR sPegRev, BSTR sStartRev, VARIANT_BOOL bRecursive, ISVNWcInfoVector** arInfo) { return E_NOTIMPL; }
STDMETHODIMP CSVNClient::Annotate(BSTR sFile, BSTR sPegRev, BSTR sStartRev, BSTR sEndRev, ISVNWcAnnVector** arAnns) { return E_NOTIMPL; }
STDMETHODIMP CSVNClient::Cat(BSTR sFile, BSTR sPegRev, BSTR sStartRev, BSTR* sVal) { return E_NOTIMPL; }
