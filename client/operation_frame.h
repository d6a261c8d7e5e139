// The frame every client operation runs in: the object lock for the whole call, the start-up, a
// cleared cancel flag, a pool of its own, the operation's collector and log message cleared on
// every way out, a ReleaseClient from inside it deferred to its end, the read-only rule for the
// files it touched, and no exception leaving the call.
//
// The body is called as body(callPool) and returns the operation's HRESULT. It reports a bad
// argument with tarvik::ReportMessage, a Subversion failure with tarvik::ReportSvnError, and
// hands its result out with tarvik::HandOut only once everything succeeded. A body whose
// Subversion calls write working files calls FollowReadOnlyRule() before them.
#pragma once

#include <atl.h>

#include "client/operation_args.h"
#include "client/svn_client.h"
#include "client/svn_error_report.h"
#include "client/touched_files.h"

namespace tarvik {

// A result object of one of the module's classes, reached through its registration.
template <class I>
HRESULT CreateResultObject(REFCLSID clsid, CComPtr<I>& object) {
  object.Release();
  return CoCreateInstance(clsid, nullptr, CLSCTX_ALL, __uuidof(I), reinterpret_cast<void**>(&object.p));
}

// Stores result in *out with a reference of the caller's own; a NULL out drops the result.
template <class I>
HRESULT HandOut(const CComPtr<I>& result, I** out) {
  if (!out) return S_OK;
  CComPtr<I> copy = result;
  *out = copy.Detach();
  return S_OK;
}

// Restores the client context's per-operation hooks when the operation ends, however it ends.
// A call nested from a sink starts with empty slots (and its own touched files) and gives the
// outer call its own back; an outermost call thus leaves them empty.
class OperationHooks {
 public:
  OperationHooks(NotifyBaton* baton, svn_client_ctx_t* context, TouchedFiles* touched)
      : m_baton(baton),
        m_context(context),
        m_collector(baton->pCollector),
        m_touched(baton->pTouched),
        m_logMessage(context->log_msg_baton) {
    m_baton->pCollector = nullptr;
    m_baton->pTouched = touched;
    m_context->log_msg_baton = nullptr;
  }
  ~OperationHooks() {
    m_baton->pCollector = m_collector;
    m_baton->pTouched = m_touched;
    m_context->log_msg_baton = m_logMessage;
  }
  OperationHooks(const OperationHooks&) = delete;
  OperationHooks& operator=(const OperationHooks&) = delete;

 private:
  NotifyBaton* m_baton;
  svn_client_ctx_t* m_context;
  ISVNWcNotifyVector* m_collector;
  TouchedFiles* m_touched;
  void* m_logMessage;
};

// One running operation of the client, for as long as the frame runs.
class RunningOperation {
 public:
  explicit RunningOperation(CSVNClient* client) : m_client(client) { m_client->EnterOperation(); }
  ~RunningOperation() { m_client->LeaveOperation(); }
  RunningOperation(const RunningOperation&) = delete;
  RunningOperation& operator=(const RunningOperation&) = delete;

 private:
  CSVNClient* m_client;
};

// The read-only rule for the files the operation touched, also when it failed part way, as the
// library applies it to each file as it goes; the operation's own failure is the one reported.
inline HRESULT FollowRuleAfterOperation(TouchedFiles* touched, svn_wc_context_t* wc, HRESULT hr) {
  if (!touched->Started() || !wc) return hr;
  svn_error_t* error = touched->ApplyReadOnlyRule(WcDb(wc));
  if (!error) return hr;
  if (SUCCEEDED(hr)) return ReportSvnError(error);
  svn_error_clear(error);
  return hr;
}

}  // namespace tarvik

template <class Body>
HRESULT CSVNClient::InOperationFrame(Body body) {
  tarvik::LockedCall lock(m_objectLock);
  if (!lock) return lock.Refusal();
  HRESULT hr = InitClient();
  if (FAILED(hr)) return hr;
  // The baton in use lives in the provider's pool; a sink may switch providers during the call.
  CComPtr<ISVNAuthProvider> authInUse = m_pAuthProvider;
  m_bCancelRequested = false;
  try {
    // Declared first, so the pool is gone before the hooks are restored, and both before a release
    // asked for meanwhile closes the working-copy context.
    tarvik::RunningOperation running(this);
    tarvik::TouchedFiles touched;
    tarvik::OperationHooks hooks(&m_NotifyBaton, m_pCtx, &touched);
    tarvik::AprPool callPool = tarvik::MakeRootPool();
    if (!callPool) return E_OUTOFMEMORY;
    hr = body(callPool.get());
    return tarvik::FollowRuleAfterOperation(&touched, m_pCtx->wc_ctx, hr);
  } catch (...) {
    return E_UNEXPECTED;
  }
}

template <class Call>
HRESULT CSVNClient::ForEachTarget(IStringVector* vector, apr_pool_t* itemPool, Call call) {
  const LONG count = tarvik::VectorCount(vector);
  for (LONG i = 1; i <= count; ++i) {
    apr_pool_clear(itemPool);
    HRESULT hr = tarvik::SvnResult(call(Target(tarvik::VectorItem(vector, i), itemPool)));
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

template <class Call>
HRESULT CSVNClient::ForEachPair(IStringVector* sources, IStringVector* destinations, LONG count, apr_pool_t* pool,
                                Call call) {
  for (LONG i = 1; i <= count; ++i) {
    const char* source = Target(tarvik::VectorItem(sources, i), pool);
    const char* destination = Target(tarvik::VectorItem(destinations, i), pool);
    HRESULT hr = tarvik::SvnResult(call(source, destination));
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}
