#include "client/svn_error_report.h"

#include <atl.h>

#include "TarvikSvn.h"
#include "values/conversions.h"

namespace tarvik {

HRESULT ReportSvnError(svn_error_t* error) {
  std::string text = SvnErrorToText(error);
  svn_error_clear(error);
  CComBSTR description;
  description.Attach(Utf8ToBstr(text.c_str()));
  return AtlReportError(CLSID_SVNClient, static_cast<LPCOLESTR>(description), IID_ISVNClient, DISP_E_EXCEPTION);
}

}  // namespace tarvik
