#include "values/svn_wc_status.h"

#include "values/record_accessors.h"

STDMETHODIMP CSVNWcStatus::InterfaceSupportsErrorInfo(REFIID riid) {
  return (riid == IID_ISVNWcStatus || riid == IID_ISVNWcStatus2) ? S_OK : S_FALSE;
}

RECORD_INTERFACE_PROPERTY(CSVNWcStatus, Entry, ISVNWcEntry, m_Entry)
RECORD_ENUM_PROPERTY(CSVNWcStatus, TextStatus, SvnWcStatusKind, m_TextStatus)
RECORD_ENUM_PROPERTY(CSVNWcStatus, PropStatus, SvnWcStatusKind, m_PropStatus)
RECORD_LONG_PROPERTY(CSVNWcStatus, Locked, m_Locked)
RECORD_LONG_PROPERTY(CSVNWcStatus, Copied, m_Copied)
RECORD_LONG_PROPERTY(CSVNWcStatus, Switched, m_Switched)
RECORD_ENUM_PROPERTY(CSVNWcStatus, ReposTextStatus, SvnWcStatusKind, m_ReposTextStatus)
RECORD_ENUM_PROPERTY(CSVNWcStatus, ReposPropStatus, SvnWcStatusKind, m_ReposPropStatus)
RECORD_INTERFACE_PROPERTY(CSVNWcStatus, ReposLock, ISVNLock, m_ReposLock)
RECORD_BSTR_PROPERTY(CSVNWcStatus, Url, m_Url)
RECORD_LONG_PROPERTY(CSVNWcStatus, LastCmtRev, m_LastCmtRev)
RECORD_CURRENCY_PROPERTY(CSVNWcStatus, LastCmtDate, m_LastCmtDate)
RECORD_ENUM_PROPERTY(CSVNWcStatus, LastCmtKind, SvnNodeKind, m_LastCmtKind)
RECORD_BSTR_PROPERTY(CSVNWcStatus, LastCmdAuthor, m_LastCmdAuthor)
