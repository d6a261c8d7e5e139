// The object root of every class of the module: the multi-threaded model, whose critical section is the
// object lock, and the aggregated free-threaded marshaler, so that interface pointers pass between
// apartments unmarshalled and every method runs on its caller's thread.
#pragma once

#include <atl.h>

template <class T>
class CFreeThreadedRoot : public CComObjectRootEx<CComMultiThreadModel> {
 public:
  // Aggregated with the controlling unknown, the outer object's when T is itself aggregated.
  HRESULT FinalConstruct() {
    return CoCreateFreeThreadedMarshaler(static_cast<T*>(this)->GetControllingUnknown(), &m_pUnkMarshaler);
  }
  void FinalRelease() { m_pUnkMarshaler.Release(); }

 protected:
  CComPtr<IUnknown> m_pUnkMarshaler;  // set once by FinalConstruct, released by FinalRelease
};
