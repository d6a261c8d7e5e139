/*
 * Defines the accessors of a record that holds a string vector, a string map and a status
 * collection by interface pointer.
 */
#include "values/svn_wc_status_info.h"

#include "values/record_accessors.h"

STDMETHODIMP CSVNWcStatusInfo::InterfaceSupportsErrorInfo(REFIID riid) {
  return (riid == IID_ISVNWcStatusInfo) ? S_OK : S_FALSE;
}

RECORD_INTERFACE_PROPERTY(CSVNWcStatusInfo, Files, IStringVector, m_Files)
RECORD_INTERFACE_PROPERTY(CSVNWcStatusInfo, Textual, IStringMap, m_Textual)
RECORD_INTERFACE_PROPERTY(CSVNWcStatusInfo, Binary, ISVNWcStatusCollection, m_Binary)
