#include "values/svn_wc_status_info.h"

HRESULT CSVNWcStatusInfo::FinalConstruct() {
  return CoCreateFreeThreadedMarshaler(GetControllingUnknown(), &m_pUnkMarshaler);
}

void CSVNWcStatusInfo::FinalRelease() { m_pUnkMarshaler.Release(); }

STDMETHODIMP CSVNWcStatusInfo::InterfaceSupportsErrorInfo(REFIID riid) {
  return (riid == IID_ISVNWcStatusInfo) ? S_OK : S_FALSE;
}

// Not implemented yet.
STDMETHODIMP CSVNWcStatusInfo::put_Files(IStringVector* newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcStatusInfo::get_Files(IStringVector** pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcStatusInfo::put_Textual(IStringMap* newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcStatusInfo::get_Textual(IStringMap** pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcStatusInfo::put_Binary(ISVNWcStatusCollection* newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcStatusInfo::get_Binary(ISVNWcStatusCollection** pVal) { return E_NOTIMPL; }
