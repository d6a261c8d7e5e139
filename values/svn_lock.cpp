/*
 * Implements the properties of CSVNLock by expanding one macro per property, which defines its
 * getter and setter together.
 */
#include "values/svn_lock.h"

#include "values/record_accessors.h"

// S_FALSE is a success code too, so a caller must compare with S_OK.
STDMETHODIMP CSVNLock::InterfaceSupportsErrorInfo(REFIID riid) { return (riid == IID_ISVNLock) ? S_OK : S_FALSE; }

RECORD_BSTR_PROPERTY(CSVNLock, Path, m_Path)
RECORD_BSTR_PROPERTY(CSVNLock, Token, m_Token)
RECORD_BSTR_PROPERTY(CSVNLock, Owner, m_Owner)
RECORD_BSTR_PROPERTY(CSVNLock, Comment, m_Comment)
RECORD_LONG_PROPERTY(CSVNLock, IsDavComment, m_IsDavComment)
RECORD_CURRENCY_PROPERTY(CSVNLock, CreationDate, m_CreationDate)
RECORD_CURRENCY_PROPERTY(CSVNLock, ExpirationDate, m_ExpirationDate)
