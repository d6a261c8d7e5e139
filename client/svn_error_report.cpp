#include "client/svn_error_report.h"

#include <atl.h>

#include "TarvikSvn.h"
#include "values/conversions.h"

namespace tarvik {

HRESULT ReportSvnError(svn_error_t* error, HRESULT hr) {
  // Cleared before anything below can throw, so the chain is never leaked.
  std::string text;
  try {
    text = SvnErrorToText(error);
  } catch (...) {
    svn_error_clear(error);
    throw;
  }
  svn_error_clear(error);
  CComBSTR description;
  description.Attach(Utf8ToBstr(text.c_str()));
  return AtlReportError(CLSID_SVNClient, static_cast<LPCOLESTR>(description), IID_ISVNClient, hr);
}

HRESULT ReportMessage(const char* message, HRESULT hr) {
  return AtlReportError(CLSID_SVNClient, message, IID_ISVNClient, hr);
}

}  // namespace tarvik
