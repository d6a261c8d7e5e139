// The status callback of GetStatus: one path, one status line and one status record per report.
#pragma once

#include <atl.h>

#include <svn_wc.h>

#include <string>

#include "TarvikSvn.h"
#include "client/receiver_support.h"

namespace tarvik {

// StatusReceiver's baton; lives on GetStatus's stack for the walk, used on its thread only. The
// three containers are those of the status information that GetStatus builds, taken once so that
// an item costs no property calls to find them.
struct StatusBaton {
  CComPtr<IStringVector> files;
  CComPtr<IStringMap> textual;
  CComPtr<ISVNWcStatusCollection> binary;
  RecordFactory statusFactory;
  RecordFactory entryFactory;
  RecordFactory lockFactory;
};

// "/./" becomes "/" in one left-to-right pass; a replacement is not scanned again.
std::string NormalizeStatusPath(const char* path);

// Implements svn_wc_status_func3_t; baton is a StatusBaton. A record that cannot be created ends
// the walk with an error.
svn_error_t* StatusReceiver(void* baton, const char* path, svn_wc_status2_t* status, apr_pool_t* pool);

}  // namespace tarvik
