/*
 * Builds the accessors of CSVNWcAnn from the record macros and reports error-info support for
 * ISVNWcAnn alone.
 */
#include "values/svn_wc_ann.h"

#include "values/record_accessors.h"

STDMETHODIMP CSVNWcAnn::InterfaceSupportsErrorInfo(REFIID riid) { return (riid == IID_ISVNWcAnn) ? S_OK : S_FALSE; }

// Each macro expands to two complete method definitions, so no semicolon follows it.
RECORD_LONG_PROPERTY(CSVNWcAnn, Rev, m_Rev)
RECORD_BSTR_PROPERTY(CSVNWcAnn, Author, m_Author)
RECORD_BSTR_PROPERTY(CSVNWcAnn, Date, m_Date)
RECORD_BSTR_PROPERTY(CSVNWcAnn, Line, m_Line)
RECORD_CURRENCY_PROPERTY(CSVNWcAnn, LineNo, m_LineNo)
