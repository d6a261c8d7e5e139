#include "values/svn_wc_prop_list_vector.h"

HRESULT CSVNWcPropListVector::FinalConstruct() {
  return CoCreateFreeThreadedMarshaler(GetControllingUnknown(), &m_pUnkMarshaler);
}

void CSVNWcPropListVector::FinalRelease() { m_pUnkMarshaler.Release(); }

// Not implemented yet.
STDMETHODIMP CSVNWcPropListVector::get__NewEnum(IUnknown** ppUnk) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcPropListVector::get_Item(LONG Index, ISVNWcPropList** pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcPropListVector::get_Count(LONG* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcPropListVector::Add(ISVNWcPropList* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcPropListVector::Remove(LONG Index) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcPropListVector::Clear() { return E_NOTIMPL; }
