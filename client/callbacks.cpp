#include "client/callbacks.h"

#include "client/svn_client.h"

namespace tarvik {

// Events and the log message are not relayed yet: every callback lets Subversion go on.
void NotifyCallback(void* baton, const svn_wc_notify_t* notify, apr_pool_t* pool) {}

svn_error_t* CancelCallback(void* cancel_baton) { return SVN_NO_ERROR; }

svn_error_t* LogMessageCallback(const char** log_msg, const char** tmp_file, apr_array_header_t* commit_items,
                                void* baton, apr_pool_t* pool) {
  *log_msg = nullptr;
  *tmp_file = nullptr;
  return SVN_NO_ERROR;
}

void ProgressCallback(apr_off_t progress, apr_off_t total, void* baton, apr_pool_t* pool) {}

}  // namespace tarvik

STDMETHODIMP CSVNClient::RequestCancelation() { return E_NOTIMPL; }
