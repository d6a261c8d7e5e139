#include "values/svn_wc_notify.h"

HRESULT CSVNWcNotify::FinalConstruct() {
  return CoCreateFreeThreadedMarshaler(GetControllingUnknown(), &m_pUnkMarshaler);
}

void CSVNWcNotify::FinalRelease() { m_pUnkMarshaler.Release(); }

STDMETHODIMP CSVNWcNotify::InterfaceSupportsErrorInfo(REFIID riid) {
  return (riid == IID_ISVNWcNotify) ? S_OK : S_FALSE;
}

// Not implemented yet.
STDMETHODIMP CSVNWcNotify::put_Path(BSTR newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcNotify::get_Path(BSTR* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcNotify::put_Action(SvnWcNotifyAction newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcNotify::get_Action(SvnWcNotifyAction* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcNotify::put_Kind(SvnNodeKind newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcNotify::get_Kind(SvnNodeKind* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcNotify::put_Lock(ISVNLock* newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcNotify::get_Lock(ISVNLock** pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcNotify::put_CodeError(LONG newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcNotify::get_CodeError(LONG* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcNotify::put_StrError(BSTR newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcNotify::get_StrError(BSTR* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcNotify::put_ContState(SvnWcNotifyState newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcNotify::get_ContState(SvnWcNotifyState* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcNotify::put_PropState(SvnWcNotifyState newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcNotify::get_PropState(SvnWcNotifyState* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcNotify::put_LockState(SvnWcNotifyLockState newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcNotify::get_LockState(SvnWcNotifyLockState* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcNotify::put_Revision(LONG newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcNotify::get_Revision(LONG* pVal) { return E_NOTIMPL; }
