// The client's one-time start-up, the reopening of its working-copy context, and its release.
#include <svn_config.h>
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

HRESULT CSVNClient::StartupFailure() {
  m_pCtx = nullptr;
  m_pRootPool.reset();
  return Error("Cannot initialize apr pool", GUID_NULL, DISP_E_EXCEPTION);
}

STDMETHODIMP CSVNClient::InitClient() {
  ObjectLock lock(this);
  try {
    return StartUp();
  } catch (...) {
    return E_UNEXPECTED;
  }
}

HRESULT CSVNClient::StartUp() {
  if (m_bInitialized) {
    if (!m_bWcContextOpen) {
      // A context that could not be reopened is reported: no operation may run on none.
      svn_error_t* error = svn_wc_context_create(&m_pCtx->wc_ctx, nullptr, m_pRootPool.get(), m_pRootPool.get());
      if (error) {
        m_pCtx->wc_ctx = nullptr;
        return tarvik::ReportSvnError(error);
      }
      m_bWcContextOpen = true;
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
  if (FAILED(hr)) return hr;

  m_bAuthSetByUser = false;
  m_bInitialized = true;
  m_bWcContextOpen = true;
  return S_OK;
}

STDMETHODIMP CSVNClient::ReleaseClient() {
  ObjectLock lock(this);
  if (m_bInitialized && m_bWcContextOpen) {
    svn_error_clear(svn_wc_context_destroy(m_pCtx->wc_ctx));
    m_pCtx->wc_ctx = nullptr;  // gone; the next start-up opens a new one
    m_bWcContextOpen = false;
  }
  return S_OK;
}
