// The read-only checkout rule: a per-user setting makes read-only every working file that the
// working-copy library writes, commits or re-synchronises, while the file is in its normal state and
// holds no lock token.
#pragma once

#include <apr_pools.h>
#include <svn_error.h>

#include "wcrules/svn_internals.h"

namespace tarvik {

// "CHECKOUTREADONLY" under HKCU "Software\Tarvik Software\KORVEX\SVN", read anew on every call: on
// when its data fits 4 bytes and begins with the character '1'. Any registry failure leaves it off.
bool ReadOnlyCheckoutIsOn();

// The rule for one file the library has just written, committed or re-synchronised: nothing for a
// node that is no file, is not in its normal state or holds a lock token; otherwise, when the
// setting is on, the file is made read-only, and a failure is "Can't set file '%s' read-only".
svn_error_t* ApplyReadOnlyRule(svn_wc__db_t* db, const char* local_abspath, apr_pool_t* scratch_pool);

}  // namespace tarvik
