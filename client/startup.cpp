// The client's one-time start-up, the reopening of its working-copy context, and its release.
#include <sasl/sasl.h>
#include <svn_config.h>
#include <svn_delta.h>
#include <svn_ra.h>
#include <svn_utf.h>
#include <svn_version.h>
#include <svn_wc.h>

#include <apr_general.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "client/svn_client.h"
#include "client/svn_error_report.h"
#include "server/rilo_module.h"
#include "values/conversions.h"

namespace {

constexpr char kSaslKey[] = "SOFTWARE\\Tarvik Software\\KORVEX\\SASL";
constexpr DWORD kSaslValueSize = 260;  // with the terminator

struct RegKeyClose {
  void operator()(HKEY key) const { RegCloseKey(key); }
};
using RegKey = std::unique_ptr<std::remove_pointer_t<HKEY>, RegKeyClose>;

// A REG_SZ or REG_EXPAND_SZ value as stored, terminator included; false leaves text alone.
bool ReadSaslValue(HKEY key, const char* name, std::string* text) {
  char buffer[kSaslValueSize];
  DWORD type = 0;
  DWORD size = sizeof buffer;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS)
    return false;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
  if (size == 0 || buffer[size - 1] != '\0') return false;
  text->assign(buffer, size - 1);
  return true;
}

// The directory of the module's own file. '/' never occurs inside a multi-byte character of the
// ANSI code pages, so a plain search from the end is safe.
std::string ModuleDirectory() {
  char path[4096];
  DWORD n = GetModuleFileNameA(RiloInstance(), path, sizeof path);
  if (n == 0 || n >= sizeof path) return std::string();
  const char* slash = std::strrchr(path, '/');
  return slash ? std::string(path, static_cast<size_t>(slash - path)) : std::string();
}

// Subversion's character conversion keeps its pool for the life of the process.
void InitializeUtfOnce() {
  static std::once_flag once;
  std::call_once(once, [] { svn_utf_initialize(svn_pool_create(nullptr)); });
}

// The libraries the client calls, each against the client's own version 1.7.2.
svn_error_t* CheckLibraryVersions() {
  static const svn_version_t kClientVersion = {1, 7, 2, ""};
  static const svn_version_checklist_t kChecklist[] = {
      {"svn_subr", svn_subr_version}, {"svn_client", svn_client_version}, {"svn_wc", svn_wc_version},
      {"svn_ra", svn_ra_version},     {"svn_delta", svn_delta_version},   {nullptr, nullptr}};
  return svn_ver_check_list(&kClientVersion, kChecklist);
}

}  // namespace

void CSVNClient::SetupSaslPaths() {
  std::string pluginPath = ModuleDirectory();
  std::string configPath = pluginPath;
  HKEY opened = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSaslKey, 0, KEY_READ, &opened) == ERROR_SUCCESS) {
    RegKey key(opened);
    ReadSaslValue(key.get(), "SearchPath", &pluginPath);
    ReadSaslValue(key.get(), "ConfFile", &configPath);
  }
  std::string plugin = tarvik::AnsiToUtf8(pluginPath.c_str());
  std::string config = tarvik::AnsiToUtf8(configPath.c_str());
  sasl_set_path(SASL_PATH_TYPE_PLUGIN, plugin.data());
  sasl_set_path(SASL_PATH_TYPE_CONFIG, config.data());
}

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

  SetupSaslPaths();
  if (apr_initialize() != APR_SUCCESS) return StartupFailure();
  // A failed earlier run left no pool behind; a new run starts from a fresh one.
  m_pRootPool = tarvik::MakeRootPool();
  if (!m_pRootPool) return StartupFailure();
  svn_error_t* error = CheckLibraryVersions();
  if (error) {
    svn_error_clear(error);
    return StartupFailure();
  }
  error = svn_ra_initialize(m_pRootPool.get());
  if (error) {
    svn_error_clear(error);
    return StartupFailure();
  }
  InitializeUtfOnce();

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
