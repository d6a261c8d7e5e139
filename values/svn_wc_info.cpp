/*
 * Supplies the accessors of CSVNWcInfo from the record macros. All properties but Lock are plain
 * values, copied in and out. Lock is an interface pointer: the setter keeps a counted reference
 * and the getter hands out another, so both sides share one lock object instead of copies.
 */
#include "values/svn_wc_info.h"

#include "values/record_accessors.h"

STDMETHODIMP CSVNWcInfo::InterfaceSupportsErrorInfo(REFIID riid) { return (riid == IID_ISVNWcInfo) ? S_OK : S_FALSE; }

// The order of these lines has no effect on callers, because the vtable layout is fixed by the
// ISVNWcInfo interface.
RECORD_BSTR_PROPERTY(CSVNWcInfo, Url, m_Url)
RECORD_BSTR_PROPERTY(CSVNWcInfo, ReposRootUrl, m_ReposRootUrl)
RECORD_BSTR_PROPERTY(CSVNWcInfo, ReposUUID, m_ReposUUID)
RECORD_BSTR_PROPERTY(CSVNWcInfo, LastChangedAuthor, m_LastChangedAuthor)
RECORD_BSTR_PROPERTY(CSVNWcInfo, CopyFromUrl, m_CopyFromUrl)
RECORD_BSTR_PROPERTY(CSVNWcInfo, Checksum, m_Checksum)
RECORD_BSTR_PROPERTY(CSVNWcInfo, ConflictOld, m_ConflictOld)
RECORD_BSTR_PROPERTY(CSVNWcInfo, ConflictNew, m_ConflictNew)
RECORD_BSTR_PROPERTY(CSVNWcInfo, ConflictWrk, m_ConflictWrk)
RECORD_BSTR_PROPERTY(CSVNWcInfo, Prejfile, m_Prejfile)
RECORD_LONG_PROPERTY(CSVNWcInfo, Revision, m_Revision)
RECORD_LONG_PROPERTY(CSVNWcInfo, LastChangedRev, m_LastChangedRev)
RECORD_LONG_PROPERTY(CSVNWcInfo, CopyFromRev, m_CopyFromRev)
RECORD_LONG_PROPERTY(CSVNWcInfo, HasWcInfo, m_HasWcInfo)
RECORD_CURRENCY_PROPERTY(CSVNWcInfo, LastChangedDate, m_LastChangedDate)
RECORD_CURRENCY_PROPERTY(CSVNWcInfo, TextTime, m_TextTime)
RECORD_CURRENCY_PROPERTY(CSVNWcInfo, PropTime, m_PropTime)
RECORD_ENUM_PROPERTY(CSVNWcInfo, Kind, SvnNodeKind, m_Kind)
RECORD_ENUM_PROPERTY(CSVNWcInfo, Schedule, SvnWcSchedule, m_Schedule)
RECORD_BSTR_PROPERTY(CSVNWcInfo, Path, m_Path)
RECORD_INTERFACE_PROPERTY(CSVNWcInfo, Lock, ISVNLock, m_Lock)
