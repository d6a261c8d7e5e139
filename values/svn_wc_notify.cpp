/*
 * Defines the put and get pair of each notification property through one macro line, chosen by the
 * property's type and naming the member that stores it.
 */
#include "values/svn_wc_notify.h"

#include "values/record_accessors.h"

// S_FALSE tells a COM caller not to read the thread's error object for that interface.
STDMETHODIMP CSVNWcNotify::InterfaceSupportsErrorInfo(REFIID riid) {
  return (riid == IID_ISVNWcNotify) ? S_OK : S_FALSE;
}

RECORD_BSTR_PROPERTY(CSVNWcNotify, Path, m_Path)
RECORD_ENUM_PROPERTY(CSVNWcNotify, Action, SvnWcNotifyAction, m_Action)
RECORD_ENUM_PROPERTY(CSVNWcNotify, Kind, SvnNodeKind, m_Kind)
RECORD_INTERFACE_PROPERTY(CSVNWcNotify, Lock, ISVNLock, m_Lock)
RECORD_LONG_PROPERTY(CSVNWcNotify, CodeError, m_CodeError)
RECORD_BSTR_PROPERTY(CSVNWcNotify, StrError, m_StrError)
RECORD_ENUM_PROPERTY(CSVNWcNotify, ContState, SvnWcNotifyState, m_ContState)
RECORD_ENUM_PROPERTY(CSVNWcNotify, PropState, SvnWcNotifyState, m_PropState)
RECORD_ENUM_PROPERTY(CSVNWcNotify, LockState, SvnWcNotifyLockState, m_LockState)
RECORD_LONG_PROPERTY(CSVNWcNotify, Revision, m_Revision)
