// The status callback of GetStatus: one path, one status line and one status record per report.
#pragma once

#include <atl.h>

#include <svn_client.h>
#include <svn_wc.h>

#include <atomic>
#include <string>

#include "TarvikSvn.h"
#include "client/receiver_support.h"
#include "client/status_entries.h"
#include "values/collated_insert.h"
#include "values/shared_bstr.h"

namespace tarvik {

// A text converted once for a run of items that carry the same string.
class SharedText {
 public:
  // The text of utf8, which the records that take it share; converted again only when a different
  // string comes. NULL for NULL.
  CSharedBstr Of(const char* utf8);

 private:
  bool m_converted = false;
  std::string m_utf8;
  CSharedBstr m_text;
};

// The texts that most items of a walk share: the URL (a status and its entry carry the same), the
// repository root and UUID, and the last author.
struct SharedTexts {
  SharedText url;
  SharedText repos;
  SharedText uuid;
  SharedText author;
};

// The client's cancellation as the receiver checks it between the library's own checks, which
// come once per directory.
struct StatusCancellation {
  const std::atomic<bool>* requested = nullptr;  // the client's cancel flag
  svn_cancel_func_t func = nullptr;              // the context's cancel callback and its baton
  void* baton = nullptr;
};

// The receivers' baton; lives on GetStatus's stack for the walk, used on its thread only. The
// three containers are those of the status information that GetStatus builds, taken once so that
// an item costs no property calls to find them; the two maps are reached through the module's
// own insert, which takes the key that both share.
struct StatusBaton {
  CComPtr<IStringVector> files;
  CComPtr<ICollatedStringMap> textual;
  CComPtr<ICollatedStatusCollection> binary;
  RecordFactory statusFactory;
  RecordFactory entryFactory;
  RecordFactory lockFactory;
  SharedTexts texts;
  // StatusReceiver's: the entries of the walk's directories, the context the walk runs in, and
  // the cancellation.
  StatusEntries entries;
  svn_wc_context_t* wcContext = nullptr;
  StatusCancellation cancellation;
};

// Takes the three containers and the record classes into baton; fails when one of them cannot be
// reached.
HRESULT OpenStatusBaton(StatusBaton* baton, IStringVector* files, IStringMap* textual, ISVNWcStatusCollection* binary);

// "/./" becomes "/" in one left-to-right pass; a replacement is not scanned again.
std::string NormalizeStatusPath(const char* path);

// Implements svn_wc_status_func3_t: records a report in the 1.6 form; baton is a StatusBaton. A
// record that cannot be created ends the walk with an error.
svn_error_t* RecordStatus(void* baton, const char* path, svn_wc_status2_t* status, apr_pool_t* pool);

// Implements svn_client_status_func_t: records a report of the current status walk as the
// 1.6-compatible call reports it, with the entry it has there; baton is a StatusBaton.
svn_error_t* StatusReceiver(void* baton, const char* path, const svn_client_status_t* status, apr_pool_t* pool);

}  // namespace tarvik
