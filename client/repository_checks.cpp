/*
 * Answers seven client methods, from URL checks to conflict revisions, with E_NOTIMPL. Arguments
 * are not read and output parameters stay as the caller passed them, so a caller must test the
 * HRESULT before using a result.
 */
#include "client/svn_client.h"

// Not implemented yet.
STDMETHODIMP CSVNClient::RaCheckUrlValid(BSTR sUrl, BSTR sRev) { return E_NOTIMPL; }
STDMETHODIMP CSVNClient::WcRestoreFiles(IStringVector* arStrings, VARIANT_BOOL bUseCommitTimes) { return E_NOTIMPL; }
STDMETHODIMP CSVNClient::RaCheckUrlKind(BSTR sUrl, BSTR sRev, SvnNodeKind* eKind) { return E_NOTIMPL; }
STDMETHODIMP CSVNClient::RaGetReposiotryRoot(BSTR sUrl, BSTR* sRoot) { return E_NOTIMPL; }
STDMETHODIMP CSVNClient::LinkWithParentFolder(BSTR sPath) { return E_NOTIMPL; }
STDMETHODIMP CSVNClient::GetConflictRev(BSTR sPath, BSTR* sOld, BSTR* sNew, BSTR* sWrk) { return E_NOTIMPL; }
STDMETHODIMP CSVNClient::GetSvnUrl(BSTR sPath, BSTR* sUrl) { return E_NOTIMPL; }
