#include "values/svn_wc_info_vector.h"

HRESULT CSVNWcInfoVector::FinalConstruct() {
  return CoCreateFreeThreadedMarshaler(GetControllingUnknown(), &m_pUnkMarshaler);
}

void CSVNWcInfoVector::FinalRelease() { m_pUnkMarshaler.Release(); }

// Not implemented yet.
STDMETHODIMP CSVNWcInfoVector::get__NewEnum(IUnknown** ppUnk) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcInfoVector::get_Item(LONG Index, ISVNWcInfo** pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcInfoVector::get_Count(LONG* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcInfoVector::Add(ISVNWcInfo* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcInfoVector::Remove(LONG Index) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcInfoVector::Clear() { return E_NOTIMPL; }
