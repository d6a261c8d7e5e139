#include "values/svn_wc_log_vector.h"

HRESULT CSVNWcLogVector::FinalConstruct() {
  return CoCreateFreeThreadedMarshaler(GetControllingUnknown(), &m_pUnkMarshaler);
}

void CSVNWcLogVector::FinalRelease() { m_pUnkMarshaler.Release(); }

// Not implemented yet.
STDMETHODIMP CSVNWcLogVector::get__NewEnum(IUnknown** ppUnk) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcLogVector::get_Item(LONG Index, ISVNWcLog** pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcLogVector::get_Count(LONG* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcLogVector::Add(ISVNWcLog* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcLogVector::Remove(LONG Index) { return E_NOTIMPL; }
