#include "client/svn_client.h"

// Not implemented yet.
STDMETHODIMP CSVNClient::RelayIdle() { return E_NOTIMPL; }
STDMETHODIMP CSVNClient::RelayWcNotify(ISVNWcNotify* pSVNWcNotify) { return E_NOTIMPL; }
STDMETHODIMP CSVNClient::RelayWcProgress(LONG progress, LONG total) { return E_NOTIMPL; }
STDMETHODIMP CSVNClient::CancelRequested(LONG* pbCancelRequested) { return E_NOTIMPL; }
