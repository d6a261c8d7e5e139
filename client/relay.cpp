// The relay interface _ISVNClient, through which the Subversion callbacks fire the client's events
// and read its cancel flag, and RequestCancelation, which sets that flag.
#include "client/svn_client.h"

// A sink's failure must not stop the operation, so the relays answer S_OK whatever the sinks did.
STDMETHODIMP CSVNClient::RelayIdle() {
  Fire_Idle(static_cast<ISVNClient6*>(this));
  return S_OK;
}

STDMETHODIMP CSVNClient::RelayWcNotify(ISVNWcNotify* pSVNWcNotify) {
  Fire_WcNotify(pSVNWcNotify);
  return S_OK;
}

STDMETHODIMP CSVNClient::RelayWcProgress(LONG progress, LONG total) {
  Fire_WcProgress(progress, total);
  return S_OK;
}

STDMETHODIMP CSVNClient::CancelRequested(LONG* pbCancelRequested) {
  if (!pbCancelRequested) return E_POINTER;
  *pbCancelRequested = m_bCancelRequested ? 1 : 0;
  return S_OK;
}

// Takes no lock: a host cancels from another thread or from inside an event while the running
// operation holds the object lock.
STDMETHODIMP CSVNClient::RequestCancelation() {
  m_bCancelRequested = true;
  return S_OK;
}
