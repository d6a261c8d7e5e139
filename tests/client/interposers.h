// Calls of rilo.so into SASL and Subversion, seen from the test executable: it exports these
// functions, so the module's calls reach them first; each passes the call on to the library.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace client_test {

// (path type, path) of every sasl_set_path call, in order.
std::vector<std::pair<int, std::string>> SaslPathCalls();
void ClearSaslPathCalls();

// Calls of svn_ra_initialize (a process-wide step) and of svn_client_create_context (one per
// client start-up) so far.
int RaInitializeCalls();
int ClientContextsCreated();
// Calls of svn_wc_context_create: each opening of a working-copy context.
int WcContextsCreated();

// While set, svn_ra_initialize fails.
void FailRaInitialize(bool fail);
// While set, svn_wc_context_create fails.
void FailWcContextCreate(bool fail);

}  // namespace client_test
