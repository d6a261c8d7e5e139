#include "values/svn_wc_ann_vector.h"

HRESULT CSVNWcAnnVector::FinalConstruct() {
  return CoCreateFreeThreadedMarshaler(GetControllingUnknown(), &m_pUnkMarshaler);
}

void CSVNWcAnnVector::FinalRelease() { m_pUnkMarshaler.Release(); }

// Not implemented yet.
STDMETHODIMP CSVNWcAnnVector::get__NewEnum(IUnknown** ppUnk) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcAnnVector::get_Item(LONG Index, ISVNWcAnn** pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcAnnVector::get_Count(LONG* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcAnnVector::Add(ISVNWcAnn* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcAnnVector::Remove(LONG Index) { return E_NOTIMPL; }
