#include "values/svn_wc_entry.h"

HRESULT CSVNWcEntry::FinalConstruct() {
  return CoCreateFreeThreadedMarshaler(GetControllingUnknown(), &m_pUnkMarshaler);
}

void CSVNWcEntry::FinalRelease() { m_pUnkMarshaler.Release(); }

STDMETHODIMP CSVNWcEntry::InterfaceSupportsErrorInfo(REFIID riid) {
  return (riid == IID_ISVNWcEntry) ? S_OK : S_FALSE;
}

// Not implemented yet.
STDMETHODIMP CSVNWcEntry::put_Name(BSTR newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcEntry::get_Name(BSTR* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcEntry::put_Revision(LONG newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcEntry::get_Revision(LONG* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcEntry::put_Url(BSTR newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcEntry::get_Url(BSTR* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcEntry::put_Repos(BSTR newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcEntry::get_Repos(BSTR* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcEntry::put_Uuid(BSTR newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcEntry::get_Uuid(BSTR* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcEntry::put_Kind(SvnNodeKind newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcEntry::get_Kind(SvnNodeKind* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcEntry::put_Schedule(SvnWcSchedule newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcEntry::get_Schedule(SvnWcSchedule* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcEntry::put_Copied(LONG newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcEntry::get_Copied(LONG* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcEntry::put_Deleted(LONG newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcEntry::get_Deleted(LONG* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcEntry::put_Absent(LONG newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcEntry::get_Absent(LONG* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcEntry::put_Incomplete(LONG newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcEntry::get_Incomplete(LONG* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcEntry::put_CopyFromUrl(BSTR newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcEntry::get_CopyFromUrl(BSTR* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcEntry::put_CopyFromRev(LONG newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcEntry::get_CopyFromRev(LONG* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcEntry::put_ConflictOld(BSTR newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcEntry::get_ConflictOld(BSTR* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcEntry::put_ConflictNew(BSTR newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcEntry::get_ConflictNew(BSTR* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcEntry::put_ConflictWrk(BSTR newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcEntry::get_ConflictWrk(BSTR* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcEntry::put_Prejfile(BSTR newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcEntry::get_Prejfile(BSTR* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcEntry::put_TextTime(CURRENCY newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcEntry::get_TextTime(CURRENCY* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcEntry::put_PropTime(CURRENCY newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcEntry::get_PropTime(CURRENCY* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcEntry::put_Checksum(BSTR newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcEntry::get_Checksum(BSTR* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcEntry::put_CmtRev(LONG newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcEntry::get_CmtRev(LONG* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcEntry::put_CmtDate(CURRENCY newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcEntry::get_CmtDate(CURRENCY* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcEntry::put_CmtAuthor(BSTR newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcEntry::get_CmtAuthor(BSTR* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcEntry::put_LockToken(BSTR newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcEntry::get_LockToken(BSTR* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcEntry::put_LockOwner(BSTR newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcEntry::get_LockOwner(BSTR* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcEntry::put_LockComment(BSTR newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcEntry::get_LockComment(BSTR* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcEntry::put_LockCreationDate(CURRENCY newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcEntry::get_LockCreationDate(CURRENCY* pVal) { return E_NOTIMPL; }
