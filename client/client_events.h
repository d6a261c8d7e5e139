// The client's connection point for _ISVNClientEvents and its three fire methods.
#pragma once

#include <atl.h>

#include "TarvikSvn.h"
#include "client/appart_safe_connection_point.h"

// The fire methods hand arrays of CComVariant to Invoke as VARIANTARG arrays.
static_assert(sizeof(CComVariant) == sizeof(VARIANTARG), "CComVariant must add no members");

// Owner T is the client: its m_bAppartReentrantEvents chooses the delivery (see
// IAppartSafeConnectionPointImpl).
template <class T>
class CProxy_ISVNClientEvents
    : public tarvik::IAppartSafeConnectionPointImpl<T, &DIID__ISVNClientEvents, CComDynamicUnkArray> {
 public:
  // Each returns the result of the last sink invoked, S_OK when none was.
  HRESULT Fire_Idle(ISVNClient* pThis) {
    CComVariant args[1];
    args[0] = static_cast<IDispatch*>(pThis);
    return this->FireEvent(1, args, 1);
  }
  HRESULT Fire_WcNotify(ISVNWcNotify* pSVNWcNotify) {
    CComVariant args[1];
    args[0] = static_cast<IDispatch*>(pSVNWcNotify);
    return this->FireEvent(2, args, 1);
  }
  // Invoke takes its arguments last first.
  HRESULT Fire_WcProgress(LONG progress, LONG total) {
    CComVariant args[2];
    args[0] = total;
    args[1] = progress;
    return this->FireEvent(3, args, 2);
  }
};
