// Turning a Subversion error chain into the client's COM error information.
#pragma once

#include <platform.h>

#include <svn_error.h>

namespace tarvik {

// Sets the chain's text as error information of SVNClient with the interface ISVNClient, clears
// the chain and returns DISP_E_EXCEPTION.
HRESULT ReportSvnError(svn_error_t* error);

}  // namespace tarvik
