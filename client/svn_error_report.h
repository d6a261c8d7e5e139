// Turning a Subversion error chain or an argument message into the client's COM error information:
// source the ProgID of SVNClient, GUID the interface id of ISVNClient whichever interface was used.
#pragma once

#include <platform.h>

#include <svn_error.h>

namespace tarvik {

// Sets the chain's text as error information, clears the chain and returns hr.
HRESULT ReportSvnError(svn_error_t* error, HRESULT hr = DISP_E_EXCEPTION);
// S_OK for no error, otherwise ReportSvnError.
inline HRESULT SvnResult(svn_error_t* error) { return error ? ReportSvnError(error) : S_OK; }

// Sets an operation's own message (ANSI, the calling thread's code page) as error information
// and returns hr: argument checks and failures that Subversion has no error for.
HRESULT ReportMessage(const char* message, HRESULT hr = E_INVALIDARG);

}  // namespace tarvik
