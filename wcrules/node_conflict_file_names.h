// The names of the files Subversion leaves beside a file with a text conflict.
#pragma once

#include <apr_pools.h>
#include <svn_error.h>

#include "wcrules/svn_internals.h"

namespace tarvik {

struct ConflictFileNames {
  const char* old_name = nullptr;      // the older base text
  const char* new_name = nullptr;      // the incoming text
  const char* working_name = nullptr;  // the local text
};

// Base names (no directory part) in result_pool; all NULL when the node has no text conflict. A
// path that is no node of a working copy is an error.
svn_error_t* node_conflict_file_names(ConflictFileNames* names, svn_wc_context_t* wc_ctx, const char* local_abspath,
                                      apr_pool_t* result_pool, apr_pool_t* scratch_pool);

}  // namespace tarvik
