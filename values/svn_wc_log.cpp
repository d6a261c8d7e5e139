#include "values/svn_wc_log.h"

HRESULT CSVNWcLog::FinalConstruct() {
  return CoCreateFreeThreadedMarshaler(GetControllingUnknown(), &m_pUnkMarshaler);
}

void CSVNWcLog::FinalRelease() { m_pUnkMarshaler.Release(); }

STDMETHODIMP CSVNWcLog::InterfaceSupportsErrorInfo(REFIID riid) {
  return (riid == IID_ISVNWcLog) ? S_OK : S_FALSE;
}

// Not implemented yet.
STDMETHODIMP CSVNWcLog::put_Revision(LONG newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcLog::get_Revision(LONG* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcLog::put_Author(BSTR newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcLog::get_Author(BSTR* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcLog::put_Date(BSTR newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcLog::get_Date(BSTR* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcLog::put_Message(BSTR newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcLog::get_Message(BSTR* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcLog::get_CountChangedPaths(LONG* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcLog::AddChangedPath(BSTR sPath, BSTR cAction, BSTR sCopyFrom, LONG nCopyRev) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcLog::GetChangedPath(LONG iIndex, BSTR* sPath, BSTR* cAction, BSTR* sCopyFrom, LONG* nCopyRev) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcLog::Clear() { return E_NOTIMPL; }
