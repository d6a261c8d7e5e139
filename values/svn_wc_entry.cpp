#include "values/svn_wc_entry.h"

#include "values/record_accessors.h"

STDMETHODIMP CSVNWcEntry::InterfaceSupportsErrorInfo(REFIID riid) { return (riid == IID_ISVNWcEntry) ? S_OK : S_FALSE; }

RECORD_BSTR_PROPERTY(CSVNWcEntry, Name, m_values.Name)
RECORD_LONG_PROPERTY(CSVNWcEntry, Revision, m_values.Revision)
RECORD_BSTR_PROPERTY(CSVNWcEntry, Url, m_values.Url)
RECORD_BSTR_PROPERTY(CSVNWcEntry, Repos, m_values.Repos)
RECORD_BSTR_PROPERTY(CSVNWcEntry, Uuid, m_values.Uuid)
RECORD_ENUM_PROPERTY(CSVNWcEntry, Kind, SvnNodeKind, m_values.Kind)
RECORD_ENUM_PROPERTY(CSVNWcEntry, Schedule, SvnWcSchedule, m_values.Schedule)
RECORD_LONG_PROPERTY(CSVNWcEntry, Copied, m_values.Copied)
RECORD_LONG_PROPERTY(CSVNWcEntry, Deleted, m_values.Deleted)
RECORD_LONG_PROPERTY(CSVNWcEntry, Absent, m_values.Absent)
RECORD_LONG_PROPERTY(CSVNWcEntry, Incomplete, m_values.Incomplete)
RECORD_BSTR_PROPERTY(CSVNWcEntry, CopyFromUrl, m_values.CopyFromUrl)
RECORD_LONG_PROPERTY(CSVNWcEntry, CopyFromRev, m_values.CopyFromRev)
RECORD_BSTR_PROPERTY(CSVNWcEntry, ConflictOld, m_values.ConflictOld)
RECORD_BSTR_PROPERTY(CSVNWcEntry, ConflictNew, m_values.ConflictNew)
RECORD_BSTR_PROPERTY(CSVNWcEntry, ConflictWrk, m_values.ConflictWrk)
RECORD_BSTR_PROPERTY(CSVNWcEntry, Prejfile, m_values.Prejfile)
RECORD_CURRENCY_PROPERTY(CSVNWcEntry, TextTime, m_values.TextTime)
RECORD_CURRENCY_PROPERTY(CSVNWcEntry, PropTime, m_values.PropTime)
RECORD_BSTR_PROPERTY(CSVNWcEntry, Checksum, m_values.Checksum)
RECORD_LONG_PROPERTY(CSVNWcEntry, CmtRev, m_values.CmtRev)
RECORD_CURRENCY_PROPERTY(CSVNWcEntry, CmtDate, m_values.CmtDate)
RECORD_BSTR_PROPERTY(CSVNWcEntry, CmtAuthor, m_values.CmtAuthor)
RECORD_BSTR_PROPERTY(CSVNWcEntry, LockToken, m_values.LockToken)
RECORD_BSTR_PROPERTY(CSVNWcEntry, LockOwner, m_values.LockOwner)
RECORD_BSTR_PROPERTY(CSVNWcEntry, LockComment, m_values.LockComment)
RECORD_CURRENCY_PROPERTY(CSVNWcEntry, LockCreationDate, m_values.LockCreationDate)
