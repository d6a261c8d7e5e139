// The Subversion callbacks of the client context. They run on the operation's thread while the
// operation holds the client's lock, and reach the client only through its relay interface.
#include "client/callbacks.h"

#include <atl.h>
#include <svn_error_codes.h>

#include <cstdint>

#include "client/touched_files.h"
#include "values/conversions.h"

namespace tarvik {

namespace {

// Record of one notification, made through COM so that it is the registered class.
CComPtr<ISVNWcNotify> MakeNotifyRecord(const svn_wc_notify_t* notify) {
  CComPtr<ISVNWcNotify> record;
  if (FAILED(CoCreateInstance(CLSID_SVNWcNotify, nullptr, CLSCTX_ALL, IID_ISVNWcNotify,
                              reinterpret_cast<void**>(&record))) ||
      !record)
    return nullptr;
  // The property results are not examined: a record short of a field is still worth delivering.
  CComBSTR path;
  path.Attach(notify->path ? Utf8ToBstr(notify->path) : nullptr);
  record->put_Path(path);
  record->put_Action(static_cast<SvnWcNotifyAction>(notify->action));
  record->put_Kind(static_cast<SvnNodeKind>(notify->kind));
  if (notify->err) {
    record->put_CodeError(static_cast<LONG>(notify->err->apr_err));
    CComBSTR message;
    message.Attach(notify->err->message ? Utf8ToBstr(notify->err->message) : nullptr);
    record->put_StrError(message);
  } else {
    record->put_CodeError(0);
  }
  record->put_ContState(static_cast<SvnWcNotifyState>(notify->content_state));
  record->put_PropState(static_cast<SvnWcNotifyState>(notify->prop_state));
  record->put_Revision(static_cast<LONG>(notify->revision));
  return record;
}

// Brings a byte count into 32 bits by dropping decimal digits; the low 32 bits then travel as a
// signed long, so counts between 2^31 and 2^32 - 1 arrive negative.
LONG ScaleProgress(apr_off_t value) {
  while (value > static_cast<apr_off_t>(0xFFFFFFFF)) value /= 10;
  return static_cast<LONG>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

}  // namespace

void NotifyCallback(void* baton, const svn_wc_notify_t* notify, apr_pool_t* pool) {
  if (!baton || !notify) return;
  const NotifyBaton* notifyBaton = static_cast<const NotifyBaton*>(baton);
  _ISVNClient* relay = notifyBaton->pRelay;
  ISVNWcNotifyVector* collector = notifyBaton->pCollector;
  if (notifyBaton->pTouched) notifyBaton->pTouched->Notice(notify);
  CComPtr<ISVNWcNotify> record;
  // No exception may cross the library's C frames; a record that cannot be made is dropped.
  try {
    record = MakeNotifyRecord(notify);
  } catch (...) {
    return;
  }
  if (!record) return;
  if (relay) relay->RelayWcNotify(record);
  // The sinks see the record before the operation's result holds it.
  if (collector) collector->Add(record);
}

svn_error_t* CancelCallback(void* cancel_baton) {
  if (!cancel_baton) return SVN_NO_ERROR;
  _ISVNClient* relay = static_cast<_ISVNClient*>(cancel_baton);
  relay->RelayIdle();
  // Read after Idle, so that a cancellation asked for inside the event counts at once.
  LONG cancelled = 0;
  relay->CancelRequested(&cancelled);
  if (cancelled) return svn_error_create(SVN_ERR_CANCELLED, nullptr, "Client request cancel");
  return SVN_NO_ERROR;
}

svn_error_t* LogMessageCallback(const char** log_msg, const char** tmp_file, apr_array_header_t* commit_items,
                                void* baton, apr_pool_t* pool) {
  *log_msg = static_cast<const char*>(baton);
  *tmp_file = nullptr;
  return SVN_NO_ERROR;
}

void ProgressCallback(apr_off_t progress, apr_off_t total, void* baton, apr_pool_t* pool) {
  if (!baton) return;
  static_cast<_ISVNClient*>(baton)->RelayWcProgress(ScaleProgress(progress), ScaleProgress(total));
}

}  // namespace tarvik
