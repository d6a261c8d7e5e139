#include "client/svn_client.h"

CSVNClient::CSVNClient() = default;

// Drop the context before the pool that holds it.
CSVNClient::~CSVNClient() { m_pCtx = nullptr; }

// Gives the authentication cookie back to the manager, which may then let its provider go.
void CSVNClient::FinalRelease() {
  if (m_dwAuthCookie != 0) {
    CComPtr<ISVNAuthManager> manager;
    if (SUCCEEDED(CoCreateInstance(CLSID_SVNAuthManager, nullptr, CLSCTX_ALL, IID_ISVNAuthManager,
                                   reinterpret_cast<void**>(&manager)))) {
      manager->ReleaseAuthProvider(m_dwAuthCookie);
      m_dwAuthCookie = 0;
    }
    m_pAuthProvider.Release();
  }
  // With its provider: the baton holds it too.
  m_authBaton.reset();
  CFreeThreadedRoot<CSVNClient>::FinalRelease();
}

STDMETHODIMP CSVNClient::InterfaceSupportsErrorInfo(REFIID riid) {
  static const IID* const kWithErrorInfo[] = {&IID_ISVNClient,  &IID_ISVNClient2, &IID_ISVNClient3,
                                              &IID_ISVNClient4, &IID_ISVNClient5, &IID_ISVNClient6};
  for (const IID* iid : kWithErrorInfo)
    if (riid == *iid) return S_OK;
  return S_FALSE;
}
