#include "values/svn_wc_entry.h"

#include "values/record_accessors.h"

STDMETHODIMP CSVNWcEntry::InterfaceSupportsErrorInfo(REFIID riid) { return (riid == IID_ISVNWcEntry) ? S_OK : S_FALSE; }

RECORD_BSTR_PROPERTY(CSVNWcEntry, Name, m_Name)
RECORD_LONG_PROPERTY(CSVNWcEntry, Revision, m_Revision)
RECORD_BSTR_PROPERTY(CSVNWcEntry, Url, m_Url)
RECORD_BSTR_PROPERTY(CSVNWcEntry, Repos, m_Repos)
RECORD_BSTR_PROPERTY(CSVNWcEntry, Uuid, m_Uuid)
RECORD_ENUM_PROPERTY(CSVNWcEntry, Kind, SvnNodeKind, m_Kind)
RECORD_ENUM_PROPERTY(CSVNWcEntry, Schedule, SvnWcSchedule, m_Schedule)
RECORD_LONG_PROPERTY(CSVNWcEntry, Copied, m_Copied)
RECORD_LONG_PROPERTY(CSVNWcEntry, Deleted, m_Deleted)
RECORD_LONG_PROPERTY(CSVNWcEntry, Absent, m_Absent)
RECORD_LONG_PROPERTY(CSVNWcEntry, Incomplete, m_Incomplete)
RECORD_BSTR_PROPERTY(CSVNWcEntry, CopyFromUrl, m_CopyFromUrl)
RECORD_LONG_PROPERTY(CSVNWcEntry, CopyFromRev, m_CopyFromRev)
RECORD_BSTR_PROPERTY(CSVNWcEntry, ConflictOld, m_ConflictOld)
RECORD_BSTR_PROPERTY(CSVNWcEntry, ConflictNew, m_ConflictNew)
RECORD_BSTR_PROPERTY(CSVNWcEntry, ConflictWrk, m_ConflictWrk)
RECORD_BSTR_PROPERTY(CSVNWcEntry, Prejfile, m_Prejfile)
RECORD_CURRENCY_PROPERTY(CSVNWcEntry, TextTime, m_TextTime)
RECORD_CURRENCY_PROPERTY(CSVNWcEntry, PropTime, m_PropTime)
RECORD_BSTR_PROPERTY(CSVNWcEntry, Checksum, m_Checksum)
RECORD_LONG_PROPERTY(CSVNWcEntry, CmtRev, m_CmtRev)
RECORD_CURRENCY_PROPERTY(CSVNWcEntry, CmtDate, m_CmtDate)
RECORD_BSTR_PROPERTY(CSVNWcEntry, CmtAuthor, m_CmtAuthor)
RECORD_BSTR_PROPERTY(CSVNWcEntry, LockToken, m_LockToken)
RECORD_BSTR_PROPERTY(CSVNWcEntry, LockOwner, m_LockOwner)
RECORD_BSTR_PROPERTY(CSVNWcEntry, LockComment, m_LockComment)
RECORD_CURRENCY_PROPERTY(CSVNWcEntry, LockCreationDate, m_LockCreationDate)
