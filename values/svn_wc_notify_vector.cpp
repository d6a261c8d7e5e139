#include "values/svn_wc_notify_vector.h"

HRESULT CSVNWcNotifyVector::FinalConstruct() {
  return CoCreateFreeThreadedMarshaler(GetControllingUnknown(), &m_pUnkMarshaler);
}

void CSVNWcNotifyVector::FinalRelease() { m_pUnkMarshaler.Release(); }

// Not implemented yet.
STDMETHODIMP CSVNWcNotifyVector::get__NewEnum(IUnknown** ppUnk) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcNotifyVector::get_Item(LONG Index, ISVNWcNotify** pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcNotifyVector::get_Count(LONG* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcNotifyVector::Add(ISVNWcNotify* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcNotifyVector::Remove(LONG Index) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcNotifyVector::Clear() { return E_NOTIMPL; }
