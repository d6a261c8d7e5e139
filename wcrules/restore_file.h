// Writing a working file anew from its pristine text, also when the file exists and is changed
// (the library's public restore takes only missing files).
#pragma once

#include <apr_pools.h>
#include <svn_error.h>

#include "wcrules/svn_internals.h"

namespace tarvik {

// Installs the node's pristine text, in working form, through the library's work queue and records
// the new size and time; the read-only rule follows. With resolve_text_conflicts, a text conflict of
// the node is then marked resolved, keeping the restored text; other conflicts stay. A node that is
// no file with a pristine text is refused before anything is queued. The caller holds the write
// lock of the file's directory. Returns the first error of these steps.
svn_error_t* restore_file(svn_wc__db_t* db, const char* local_abspath, svn_boolean_t use_commit_times,
                          svn_boolean_t resolve_text_conflicts, apr_pool_t* scratch_pool);

}  // namespace tarvik
