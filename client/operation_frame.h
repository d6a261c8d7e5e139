// The frame every client operation runs in: the object lock for the whole call, the start-up, a
// cleared cancel flag, a pool of its own, and no exception leaving the call.
#pragma once

#include "client/svn_client.h"

template <class Body>
HRESULT CSVNClient::InOperationFrame(Body body) {
  ObjectLock lock(this);
  HRESULT hr = InitClient();
  if (FAILED(hr)) return hr;
  m_bCancelRequested = false;
  try {
    tarvik::AprPool callPool = tarvik::MakeRootPool();
    if (!callPool) return E_OUTOFMEMORY;
    return body(callPool.get());
  } catch (...) {
    return E_UNEXPECTED;
  }
}
