// The provider's connection point for _ISVNAuthProviderEvents and the raising of AskEvent.
#pragma once

#include <atl.h>

#include "TarvikSvn.h"

// T is the provider: its object lock guards the sink array.
template <class T>
class CProxy_ISVNAuthProviderEvents : public IConnectionPointImpl<T, &IID__ISVNAuthProviderEvents> {
 public:
  // Every sink in slot order, each called with no lock held, so that it may read and set the
  // provider's properties, connect or disconnect, and raise further events. A sink connected
  // meanwhile is reached only when its slot lies below the count taken at the start. The result is
  // that of the last sink called.
  HRESULT Fire_AskEvent(SVNAuthProviderAsk nAsk, ISVNAuthProvider* pProvider) {
    T* pT = static_cast<T*>(this);
    int slots = 0;
    {
      typename T::ObjectLock lock(pT);
      slots = this->m_vec.GetSize();
    }
    HRESULT hr = S_OK;
    for (int i = 0; i < slots; ++i) {
      CComPtr<IUnknown> sink;
      {
        typename T::ObjectLock lock(pT);
        sink = this->m_vec.GetAt(i);
      }
      // Advise stored the sink's own _ISVNAuthProviderEvents pointer.
      if (sink) hr = static_cast<_ISVNAuthProviderEvents*>(sink.p)->AskEvent(nAsk, pProvider);
    }
    return hr;
  }
};
