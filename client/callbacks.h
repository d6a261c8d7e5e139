// The Subversion callbacks that the client context calls: notification, cancellation, log message
// and progress. Their batons are the client's relay (_ISVNClient) or its notify baton.
#pragma once

#include <svn_client.h>
#include <svn_wc.h>

#include "TarvikSvn.h"

namespace tarvik {

class TouchedFiles;

// The notify callback's baton: the relay, the running operation's collector (neither holding a
// reference) and the files it touched, which the operation's frame owns. Written by InitClient and
// the operations under the client's lock.
struct NotifyBaton {
  _ISVNClient* pRelay;
  ISVNWcNotifyVector* pCollector;
  TouchedFiles* pTouched;
};

// Implements svn_wc_notify_func2_t; baton is a NotifyBaton. Keeps the file it names for the
// read-only rule, raises WcNotify with a new record, then adds the record to the collector when
// there is one.
void NotifyCallback(void* baton, const svn_wc_notify_t* notify, apr_pool_t* pool);
// Implements svn_cancel_func_t; baton is the _ISVNClient relay. Fires Idle, then answers
// SVN_ERR_CANCELLED when the client's cancel flag is set.
svn_error_t* CancelCallback(void* cancel_baton);
// Implements svn_client_get_commit_log_t; baton is the running operation's UTF-8 message or NULL.
svn_error_t* LogMessageCallback(const char** log_msg, const char** tmp_file, apr_array_header_t* commit_items,
                                void* baton, apr_pool_t* pool);
// Implements svn_ra_progress_notify_func_t; baton is the _ISVNClient relay. Fires WcProgress with
// each count brought into 32 bits.
void ProgressCallback(apr_off_t progress, apr_off_t total, void* baton, apr_pool_t* pool);

}  // namespace tarvik
