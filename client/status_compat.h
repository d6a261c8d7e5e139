// The 1.6 form of a status report (svn_wc_status2_t), made as the library's compatibility call
// makes it from the report of the current status walk.
#pragma once

#include <svn_client.h>
#include <svn_wc.h>

namespace tarvik {

// Fills *status from report with the field mapping of the 1.6-compatible status call; entry is
// the item's entry (NULL for an unversioned item), which that call looks up per item. The tree
// conflict and the pristine statuses, which no record carries, stay empty. Strings point into
// report or are allocated in pool.
svn_error_t* ToStatus2(svn_wc_status2_t* status, const svn_client_status_t* report, const svn_wc_entry_t* entry,
                       svn_wc_context_t* wcContext, apr_pool_t* pool);

}  // namespace tarvik
