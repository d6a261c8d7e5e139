#include "values/svn_lock.h"

HRESULT CSVNLock::FinalConstruct() {
  return CoCreateFreeThreadedMarshaler(GetControllingUnknown(), &m_pUnkMarshaler);
}

void CSVNLock::FinalRelease() { m_pUnkMarshaler.Release(); }

STDMETHODIMP CSVNLock::InterfaceSupportsErrorInfo(REFIID riid) {
  return (riid == IID_ISVNLock) ? S_OK : S_FALSE;
}

// Not implemented yet.
STDMETHODIMP CSVNLock::put_Path(BSTR newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNLock::get_Path(BSTR* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNLock::put_Token(BSTR newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNLock::get_Token(BSTR* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNLock::put_Owner(BSTR newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNLock::get_Owner(BSTR* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNLock::put_Comment(BSTR newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNLock::get_Comment(BSTR* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNLock::put_IsDavComment(LONG newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNLock::get_IsDavComment(LONG* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNLock::put_CreationDate(CURRENCY newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNLock::get_CreationDate(CURRENCY* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNLock::put_ExpirationDate(CURRENCY newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNLock::get_ExpirationDate(CURRENCY* pVal) { return E_NOTIMPL; }
