#include "values/string_map.h"

HRESULT CStringMap::FinalConstruct() {
  return CoCreateFreeThreadedMarshaler(GetControllingUnknown(), &m_pUnkMarshaler);
}

void CStringMap::FinalRelease() { m_pUnkMarshaler.Release(); }

// Not implemented yet.
STDMETHODIMP CStringMap::get__NewEnum(IUnknown** ppUnk) { return E_NOTIMPL; }
STDMETHODIMP CStringMap::get_Item(BSTR Index, BSTR* pVal) { return E_NOTIMPL; }
STDMETHODIMP CStringMap::get_Count(LONG* pVal) { return E_NOTIMPL; }
STDMETHODIMP CStringMap::Add(BSTR pKey, BSTR pVal) { return E_NOTIMPL; }
STDMETHODIMP CStringMap::Remove(BSTR pKey) { return E_NOTIMPL; }
