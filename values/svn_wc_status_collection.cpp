#include "values/svn_wc_status_collection.h"

HRESULT CSVNWcStatusCollection::FinalConstruct() {
  return CoCreateFreeThreadedMarshaler(GetControllingUnknown(), &m_pUnkMarshaler);
}

void CSVNWcStatusCollection::FinalRelease() { m_pUnkMarshaler.Release(); }

// Not implemented yet.
STDMETHODIMP CSVNWcStatusCollection::get__NewEnum(IUnknown** ppUnk) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcStatusCollection::get_Item(BSTR nIndex, ISVNWcStatus** pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcStatusCollection::get_Count(LONG* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcStatusCollection::Add(BSTR pKey, ISVNWcStatus* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcStatusCollection::Remove(BSTR pKey) { return E_NOTIMPL; }
