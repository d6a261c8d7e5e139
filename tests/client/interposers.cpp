#include "interposers.h"

#include <apr_general.h>
#include <dlfcn.h>
#include <sasl/sasl.h>
#include <svn_client.h>
#include <svn_dirent_uri.h>
#include <svn_error.h>
#include <svn_io.h>
#include <svn_ra.h>
#include <svn_wc.h>

#include <atomic>
#include <cerrno>
#include <mutex>

namespace client_test {
namespace {

std::mutex g_mutex;
std::vector<std::pair<int, std::string>> g_saslCalls;  // guarded by g_mutex
std::atomic<int> g_raInitializeCalls{0};
std::atomic<int> g_clientContexts{0};
std::atomic<int> g_wcContexts{0};
std::atomic<bool> g_failRaInitialize{false};
std::atomic<bool> g_failWcContextCreate{false};
std::function<void(const char*)> g_onReadDirectory;  // guarded by g_mutex
std::atomic<bool> g_failAprInitialize{false};
std::vector<std::vector<const svn_auth_provider_t*>> g_authOpenCalls;  // guarded by g_mutex
std::string g_failSetReadOnly;  // guarded by g_mutex
std::atomic<bool> g_assertInWcStatus{false};

template <class F>
F* Next(const char* name) {
  return reinterpret_cast<F*>(dlsym(RTLD_NEXT, name));
}

}  // namespace

std::vector<std::pair<int, std::string>> SaslPathCalls() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_saslCalls;
}

void ClearSaslPathCalls() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_saslCalls.clear();
}

int RaInitializeCalls() { return g_raInitializeCalls; }
int ClientContextsCreated() { return g_clientContexts; }
int WcContextsCreated() { return g_wcContexts; }

void FailRaInitialize(bool fail) { g_failRaInitialize = fail; }
void FailWcContextCreate(bool fail) { g_failWcContextCreate = fail; }
void FailAprInitialize(bool fail) { g_failAprInitialize = fail; }

std::vector<std::vector<const svn_auth_provider_t*>> AuthOpenCalls() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_authOpenCalls;
}

void ClearAuthOpenCalls() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_authOpenCalls.clear();
}

void OnReadDirectory(std::function<void(const char* path)> hook) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_onReadDirectory = std::move(hook);
}

void FailSetReadOnly(const std::string& name) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_failSetReadOnly = name;
}

namespace {

bool FailsSetReadOnly(const char* path) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return !g_failSetReadOnly.empty() && g_failSetReadOnly == svn_dirent_basename(path, nullptr);
}

}  // namespace

void AssertInWcStatus(bool assert) { g_assertInWcStatus = assert; }

}  // namespace client_test

extern "C" __attribute__((visibility("default"))) int sasl_set_path(int path_type, char* path) {
  {
    std::lock_guard<std::mutex> lock(client_test::g_mutex);
    client_test::g_saslCalls.emplace_back(path_type, path ? path : "(null)");
  }
  static auto* next = client_test::Next<int(int, char*)>("sasl_set_path");
  return next ? next(path_type, path) : SASL_FAIL;
}

extern "C" __attribute__((visibility("default"))) svn_error_t* svn_ra_initialize(apr_pool_t* pool) {
  ++client_test::g_raInitializeCalls;
  if (client_test::g_failRaInitialize) return svn_error_create(SVN_ERR_RA_NOT_IMPLEMENTED, nullptr, "injected");
  static auto* next = client_test::Next<svn_error_t*(apr_pool_t*)>("svn_ra_initialize");
  return next(pool);
}

extern "C" __attribute__((visibility("default"))) svn_error_t* svn_wc_context_create(
    svn_wc_context_t** wc_ctx, const svn_config_t* config, apr_pool_t* result_pool, apr_pool_t* scratch_pool) {
  ++client_test::g_wcContexts;
  if (client_test::g_failWcContextCreate)
    return svn_error_create(SVN_ERR_WC_CORRUPT, nullptr, "injected context failure");
  static auto* next =
      client_test::Next<svn_error_t*(svn_wc_context_t**, const svn_config_t*, apr_pool_t*, apr_pool_t*)>(
          "svn_wc_context_create");
  return next(wc_ctx, config, result_pool, scratch_pool);
}

extern "C" __attribute__((visibility("default"))) svn_error_t* svn_client_create_context(svn_client_ctx_t** ctx,
                                                                                      apr_pool_t* pool) {
  ++client_test::g_clientContexts;
  static auto* next = client_test::Next<svn_error_t*(svn_client_ctx_t**, apr_pool_t*)>("svn_client_create_context");
  return next(ctx, pool);
}

extern "C" __attribute__((visibility("default"))) apr_status_t apr_initialize(void) {
  if (client_test::g_failAprInitialize) return APR_ENOMEM;
  static auto* next = client_test::Next<apr_status_t()>("apr_initialize");
  return next();
}

extern "C" __attribute__((visibility("default"))) void svn_auth_open(svn_auth_baton_t** auth_baton,
                                                                    const apr_array_header_t* providers,
                                                                    apr_pool_t* pool) {
  std::vector<const svn_auth_provider_t*> tables;
  for (int i = 0; i < providers->nelts; ++i)
    tables.push_back(APR_ARRAY_IDX(providers, i, svn_auth_provider_object_t*)->vtable);
  {
    std::lock_guard<std::mutex> lock(client_test::g_mutex);
    client_test::g_authOpenCalls.push_back(tables);
  }
  static auto* next =
      client_test::Next<void(svn_auth_baton_t**, const apr_array_header_t*, apr_pool_t*)>("svn_auth_open");
  next(auth_baton, providers, pool);
}

extern "C" __attribute__((visibility("default"))) svn_error_t* svn_io_get_dirents3(
    apr_hash_t** dirents, const char* path, svn_boolean_t only_check_type, apr_pool_t* result_pool,
    apr_pool_t* scratch_pool) {
  std::function<void(const char*)> hook;
  {
    std::lock_guard<std::mutex> lock(client_test::g_mutex);
    hook = client_test::g_onReadDirectory;
  }
  if (hook) hook(path);
  static auto* next = client_test::Next<svn_error_t*(apr_hash_t**, const char*, svn_boolean_t, apr_pool_t*,
                                                     apr_pool_t*)>("svn_io_get_dirents3");
  return next(dirents, path, only_check_type, result_pool, scratch_pool);
}

extern "C" __attribute__((visibility("default"))) svn_error_t* svn_io_set_file_read_only(
    const char* path, svn_boolean_t ignore_enoent, apr_pool_t* pool) {
  if (client_test::FailsSetReadOnly(path))
    return svn_error_wrap_apr(EPERM, "Can't change perms of file '%s'", svn_dirent_local_style(path, pool));
  static auto* next =
      client_test::Next<svn_error_t*(const char*, svn_boolean_t, apr_pool_t*)>("svn_io_set_file_read_only");
  return next(path, ignore_enoent, pool);
}

extern "C" __attribute__((visibility("default"))) svn_error_t* svn_wc_status3(
    svn_wc_status3_t** status, svn_wc_context_t* wc_ctx, const char* local_abspath, apr_pool_t* result_pool,
    apr_pool_t* scratch_pool) {
  if (client_test::g_assertInWcStatus) {
    const char* absolute = nullptr;
    return svn_dirent_get_absolute(&absolute, "file:///not/a/local/path", scratch_pool);
  }
  static auto* next = client_test::Next<svn_error_t*(svn_wc_status3_t**, svn_wc_context_t*, const char*, apr_pool_t*,
                                                     apr_pool_t*)>("svn_wc_status3");
  return next(status, wc_ctx, local_abspath, result_pool, scratch_pool);
}
