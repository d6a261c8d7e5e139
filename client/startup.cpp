// The client's one-time start-up, the opening and reopening of its working-copy context, and its
// release.
#include <svn_config.h>
#include <svn_dirent_uri.h>
#include <svn_delta.h>
#include <svn_version.h>
#include <svn_wc.h>

#include "client/process/svn_process.h"
#include "client/svn_client.h"
#include "client/svn_error_report.h"
#include "server/rilo_module.h"

namespace {

// The libraries the client calls, each against the client's own version 1.7.2.
svn_error_t* CheckLibraryVersions() {
  static const svn_version_t kClientVersion = {1, 7, 2, ""};
  static const svn_version_checklist_t kChecklist[] = {
      {"svn_subr", svn_subr_version}, {"svn_client", svn_client_version}, {"svn_wc", svn_wc_version},
      {"svn_ra", svn_ra_version},     {"svn_delta", svn_delta_version},   {nullptr, nullptr}};
  return svn_ver_check_list(&kClientVersion, kChecklist);
}

}  // namespace

// A first run that fails leaves nothing behind: the next one starts from scratch.
HRESULT CSVNClient::AbandonStartUp(HRESULT hr) {
  CloseWcContext();
  m_pCtx = nullptr;
  m_pRootPool.reset();
  return hr;
}

HRESULT CSVNClient::StartupFailure() {
  return AbandonStartUp(Error("Cannot initialize apr pool", GUID_NULL, DISP_E_EXCEPTION));
}

STDMETHODIMP CSVNClient::InitClient() {
  tarvik::LockedCall lock(m_objectLock);
  if (!lock) return lock.Refusal();
  try {
    return StartUp();
  } catch (...) {
    return E_UNEXPECTED;
  }
}

HRESULT CSVNClient::StartUp() {
  if (m_bInitialized) {
    // A context that could not be reopened is reported: no operation may run on none.
    if (!m_bWcContextOpen) {
      if (svn_error_t* error = OpenWcContext()) return tarvik::ReportSvnError(error);
    }
    return S_OK;
  }

  // SASL, APR, repository access and character conversion, once for the whole process.
  if (!tarvik::StartSubversionProcess(RiloInstance())) return StartupFailure();
  // A failed earlier run left no pool behind; a new run starts from a fresh one.
  m_pRootPool = tarvik::MakeRootPool();
  if (!m_pRootPool) return StartupFailure();
  svn_error_t* error = CheckLibraryVersions();
  if (error) {
    svn_error_clear(error);
    return StartupFailure();
  }

  m_pCtx = nullptr;
  svn_error_clear(svn_client_create_context(&m_pCtx, m_pRootPool.get()));
  // Without a context there is nothing to install the callbacks in.
  if (!m_pCtx) return StartupFailure();
  // The library makes its working-copy context in the client's pool, where closing it would give
  // nothing back; the client's own lives in a pool of its own, which every close frees.
  svn_error_clear(svn_wc_context_destroy(m_pCtx->wc_ctx));
  m_pCtx->wc_ctx = nullptr;
  if (svn_error_t* error = OpenWcContext()) return AbandonStartUp(tarvik::ReportSvnError(error));

  m_NotifyBaton.pRelay = static_cast<_ISVNClient*>(this);
  m_NotifyBaton.pCollector = nullptr;
  m_pCtx->notify_func2 = tarvik::NotifyCallback;
  m_pCtx->notify_baton2 = &m_NotifyBaton;
  m_pCtx->cancel_func = tarvik::CancelCallback;
  m_pCtx->cancel_baton = static_cast<_ISVNClient*>(this);
  m_pCtx->log_msg_func = tarvik::LogMessageCallback;
  m_pCtx->progress_func = tarvik::ProgressCallback;
  m_pCtx->progress_baton = static_cast<_ISVNClient*>(this);

  const char* configDir = m_strConfigDir.empty() ? nullptr : m_strConfigDir.c_str();
  svn_error_clear(svn_config_ensure(configDir, m_pRootPool.get()));
  svn_error_clear(svn_config_get_config(&m_pCtx->config, configDir, m_pRootPool.get()));

  HRESULT hr = SetupAuthProvider(0, &m_dwAuthCookie);
  if (FAILED(hr)) return AbandonStartUp(hr);

  m_bAuthSetByUser = false;
  m_bInitialized = true;
  return S_OK;
}

svn_error_t* CSVNClient::OpenWcContext() {
  SVN_ERR(m_wcContext.Open());
  m_pCtx->wc_ctx = m_wcContext.get();
  m_bWcContextOpen = true;
  return SVN_NO_ERROR;
}

void CSVNClient::CloseWcContext() {
  m_bReleasePending = false;
  if (!m_bWcContextOpen) return;
  m_wcContext.Close();
  m_pCtx->wc_ctx = nullptr;  // gone; the next start-up opens a new one
  m_bWcContextOpen = false;
}

// An operation of this client running (a sink calls from inside one of its events) still reads
// the context: it is closed when the outermost operation ends.
STDMETHODIMP CSVNClient::ReleaseClient() {
  tarvik::LockedCall lock(m_objectLock);
  if (!lock) return lock.Refusal();
  if (m_operationDepth > 0)
    m_bReleasePending = true;
  else
    CloseWcContext();
  return S_OK;
}

void CSVNClient::LeaveOperation() {
  if (--m_operationDepth == 0 && m_bReleasePending) CloseWcContext();
}

void CSVNClient::ReopenIfStale(const char* target, apr_pool_t* pool) {
  const char* abspath = nullptr;
  if (!m_bWcContextOpen) return;
  if (svn_error_t* error = svn_dirent_get_absolute(&abspath, target, pool)) {
    svn_error_clear(error);
    return;
  }
  if (m_wcContext.SeesAnotherDatabase(abspath, pool)) ReplaceWcContext();
}

void CSVNClient::ReplaceWcContext() {
  // An outer operation still reads the context it holds; it is replaced when that one ends.
  if (m_operationDepth > 1) {
    m_bReleasePending = true;
    return;
  }
  // A context that cannot be opened leaves the old one, which is still a valid one to read.
  svn_error_clear(OpenWcContext());
}
