#include "values/svn_wc_ann.h"

HRESULT CSVNWcAnn::FinalConstruct() {
  return CoCreateFreeThreadedMarshaler(GetControllingUnknown(), &m_pUnkMarshaler);
}

void CSVNWcAnn::FinalRelease() { m_pUnkMarshaler.Release(); }

STDMETHODIMP CSVNWcAnn::InterfaceSupportsErrorInfo(REFIID riid) {
  return (riid == IID_ISVNWcAnn) ? S_OK : S_FALSE;
}

// Not implemented yet.
STDMETHODIMP CSVNWcAnn::put_Rev(LONG newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcAnn::get_Rev(LONG* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcAnn::put_Author(BSTR newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcAnn::get_Author(BSTR* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcAnn::put_Date(BSTR newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcAnn::get_Date(BSTR* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcAnn::put_Line(BSTR newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcAnn::get_Line(BSTR* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcAnn::put_LineNo(CURRENCY newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcAnn::get_LineNo(CURRENCY* pVal) { return E_NOTIMPL; }
