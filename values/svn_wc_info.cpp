#include "values/svn_wc_info.h"

HRESULT CSVNWcInfo::FinalConstruct() {
  return CoCreateFreeThreadedMarshaler(GetControllingUnknown(), &m_pUnkMarshaler);
}

void CSVNWcInfo::FinalRelease() { m_pUnkMarshaler.Release(); }

STDMETHODIMP CSVNWcInfo::InterfaceSupportsErrorInfo(REFIID riid) {
  return (riid == IID_ISVNWcInfo) ? S_OK : S_FALSE;
}

// Not implemented yet.
STDMETHODIMP CSVNWcInfo::put_Url(BSTR newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcInfo::get_Url(BSTR* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcInfo::put_ReposRootUrl(BSTR newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcInfo::get_ReposRootUrl(BSTR* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcInfo::put_ReposUUID(BSTR newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcInfo::get_ReposUUID(BSTR* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcInfo::put_LastChangedAuthor(BSTR newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcInfo::get_LastChangedAuthor(BSTR* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcInfo::put_CopyFromUrl(BSTR newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcInfo::get_CopyFromUrl(BSTR* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcInfo::put_Checksum(BSTR newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcInfo::get_Checksum(BSTR* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcInfo::put_ConflictOld(BSTR newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcInfo::get_ConflictOld(BSTR* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcInfo::put_ConflictNew(BSTR newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcInfo::get_ConflictNew(BSTR* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcInfo::put_ConflictWrk(BSTR newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcInfo::get_ConflictWrk(BSTR* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcInfo::put_Prejfile(BSTR newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcInfo::get_Prejfile(BSTR* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcInfo::put_Revision(LONG newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcInfo::get_Revision(LONG* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcInfo::put_LastChangedRev(LONG newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcInfo::get_LastChangedRev(LONG* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcInfo::put_CopyFromRev(LONG newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcInfo::get_CopyFromRev(LONG* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcInfo::put_HasWcInfo(LONG newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcInfo::get_HasWcInfo(LONG* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcInfo::put_LastChangedDate(CURRENCY newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcInfo::get_LastChangedDate(CURRENCY* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcInfo::put_TextTime(CURRENCY newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcInfo::get_TextTime(CURRENCY* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcInfo::put_PropTime(CURRENCY newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcInfo::get_PropTime(CURRENCY* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcInfo::put_Kind(SvnNodeKind newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcInfo::get_Kind(SvnNodeKind* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcInfo::put_Schedule(SvnWcSchedule newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcInfo::get_Schedule(SvnWcSchedule* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcInfo::put_Path(BSTR newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcInfo::get_Path(BSTR* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcInfo::put_Lock(ISVNLock* newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNWcInfo::get_Lock(ISVNLock** pVal) { return E_NOTIMPL; }
