#include "values/svn_wc_prop_list.h"

HRESULT CSVNWcPropList::FinalConstruct() {
  return CoCreateFreeThreadedMarshaler(GetControllingUnknown(), &m_pUnkMarshaler);
}

void CSVNWcPropList::FinalRelease() { m_pUnkMarshaler.Release(); }

STDMETHODIMP CSVNWcPropList::InterfaceSupportsErrorInfo(REFIID riid) {
  return (riid == IID_ISVNWcPropList) ? S_OK : S_FALSE;
}

// Not implemented yet.
STDMETHODIMP CSVNWcPropList::put_Path(BSTR newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcPropList::get_Path(BSTR* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcPropList::get_CountProp(LONG* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcPropList::AddProp(BSTR sPropName, BSTR sPropVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcPropList::GetProp(BSTR sPropName, BSTR* sPropVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcPropList::GetPropFirst(BSTR* sPropName, BSTR* sPropVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcPropList::GetPropNext(BSTR* sPropName, BSTR* sPropVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcPropList::Clear() { return E_NOTIMPL; }
STDMETHODIMP CSVNWcPropList::GetPropFirst2(SAFEARRAY** pData) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcPropList::GetPropNext2(SAFEARRAY** pData) { return E_NOTIMPL; }
