// Calls of rilo.so into SASL, APR and Subversion, seen from the test executable: it exports these
// functions, so the module's calls reach them first; each passes the call on to the library.
#pragma once

#include <svn_auth.h>

#include <functional>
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
// While set, runs before each svn_io_get_dirents3 (the status walk's read of a directory) with the
// directory's path, on the calling thread; nullptr removes it.
void OnReadDirectory(std::function<void(const char* path)> hook);
// While set, svn_io_set_file_read_only fails for files of this name as the library does when it
// may not change a mode; "" lets every call through.
void FailSetReadOnly(const std::string& name);
// While set, svn_wc_status3 runs into one of the library's own returning assertions (it hands
// svn_dirent_get_absolute a URL) and passes on what the assertion gives.
void AssertInWcStatus(bool assert);

// While set, apr_initialize fails.
void FailAprInitialize(bool fail);

// The providers of every svn_auth_open call, in order, each by its table of functions (one per
// kind of provider in the library).
std::vector<std::vector<const svn_auth_provider_t*>> AuthOpenCalls();
void ClearAuthOpenCalls();

}  // namespace client_test
