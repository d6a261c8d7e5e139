#include "values/svn_wc_status.h"

HRESULT CSVNWcStatus::FinalConstruct() {
  return CoCreateFreeThreadedMarshaler(GetControllingUnknown(), &m_pUnkMarshaler);
}

void CSVNWcStatus::FinalRelease() { m_pUnkMarshaler.Release(); }

STDMETHODIMP CSVNWcStatus::InterfaceSupportsErrorInfo(REFIID riid) {
  return (riid == IID_ISVNWcStatus || riid == IID_ISVNWcStatus2) ? S_OK : S_FALSE;
}

// Not implemented yet.
STDMETHODIMP CSVNWcStatus::put_Entry(ISVNWcEntry* newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcStatus::get_Entry(ISVNWcEntry** pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcStatus::put_TextStatus(SvnWcStatusKind newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcStatus::get_TextStatus(SvnWcStatusKind* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcStatus::put_PropStatus(SvnWcStatusKind newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcStatus::get_PropStatus(SvnWcStatusKind* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcStatus::put_Locked(LONG newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcStatus::get_Locked(LONG* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcStatus::put_Copied(LONG newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcStatus::get_Copied(LONG* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcStatus::put_Switched(LONG newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcStatus::get_Switched(LONG* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcStatus::put_ReposTextStatus(SvnWcStatusKind newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcStatus::get_ReposTextStatus(SvnWcStatusKind* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcStatus::put_ReposPropStatus(SvnWcStatusKind newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcStatus::get_ReposPropStatus(SvnWcStatusKind* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcStatus::put_ReposLock(ISVNLock* newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcStatus::get_ReposLock(ISVNLock** pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcStatus::get_Url(BSTR* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcStatus::put_Url(BSTR newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcStatus::get_LastCmtRev(LONG* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcStatus::put_LastCmtRev(LONG newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcStatus::get_LastCmtDate(CURRENCY* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcStatus::put_LastCmtDate(CURRENCY newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcStatus::get_LastCmtKind(SvnNodeKind* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcStatus::put_LastCmtKind(SvnNodeKind newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcStatus::get_LastCmdAuthor(BSTR* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcStatus::put_LastCmdAuthor(BSTR newVal) { return E_NOTIMPL; }
