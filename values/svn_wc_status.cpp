#include "values/svn_wc_status.h"

#include "values/record_accessors.h"

STDMETHODIMP CSVNWcStatus::InterfaceSupportsErrorInfo(REFIID riid) {
  return (riid == IID_ISVNWcStatus || riid == IID_ISVNWcStatus2) ? S_OK : S_FALSE;
}

RECORD_INTERFACE_PROPERTY(CSVNWcStatus, Entry, ISVNWcEntry, m_values.Entry)
RECORD_ENUM_PROPERTY(CSVNWcStatus, TextStatus, SvnWcStatusKind, m_values.TextStatus)
RECORD_ENUM_PROPERTY(CSVNWcStatus, PropStatus, SvnWcStatusKind, m_values.PropStatus)
RECORD_LONG_PROPERTY(CSVNWcStatus, Locked, m_values.Locked)
RECORD_LONG_PROPERTY(CSVNWcStatus, Copied, m_values.Copied)
RECORD_LONG_PROPERTY(CSVNWcStatus, Switched, m_values.Switched)
RECORD_ENUM_PROPERTY(CSVNWcStatus, ReposTextStatus, SvnWcStatusKind, m_values.ReposTextStatus)
RECORD_ENUM_PROPERTY(CSVNWcStatus, ReposPropStatus, SvnWcStatusKind, m_values.ReposPropStatus)
RECORD_INTERFACE_PROPERTY(CSVNWcStatus, ReposLock, ISVNLock, m_values.ReposLock)
RECORD_BSTR_PROPERTY(CSVNWcStatus, Url, m_values.Url)
RECORD_LONG_PROPERTY(CSVNWcStatus, LastCmtRev, m_values.LastCmtRev)
RECORD_CURRENCY_PROPERTY(CSVNWcStatus, LastCmtDate, m_values.LastCmtDate)
RECORD_ENUM_PROPERTY(CSVNWcStatus, LastCmtKind, SvnNodeKind, m_values.LastCmtKind)
RECORD_BSTR_PROPERTY(CSVNWcStatus, LastCmdAuthor, m_values.LastCmdAuthor)
