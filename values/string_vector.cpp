#include "values/string_vector.h"

HRESULT CStringVector::FinalConstruct() {
  return CoCreateFreeThreadedMarshaler(GetControllingUnknown(), &m_pUnkMarshaler);
}

void CStringVector::FinalRelease() { m_pUnkMarshaler.Release(); }

// Not implemented yet.
STDMETHODIMP CStringVector::get__NewEnum(IUnknown** ppUnk) { return E_NOTIMPL; }
STDMETHODIMP CStringVector::get_Item(LONG Index, BSTR* pVal) { return E_NOTIMPL; }
STDMETHODIMP CStringVector::get_Count(LONG* pVal) { return E_NOTIMPL; }
STDMETHODIMP CStringVector::Add(BSTR pVal) { return E_NOTIMPL; }
STDMETHODIMP CStringVector::Remove(LONG Index) { return E_NOTIMPL; }
STDMETHODIMP CStringVector::Clear() { return E_NOTIMPL; }
