// SVNAdmin: new, empty repositories in local directories.
#include "client/svn_admin.h"

#include <apr_general.h>
#include <apr_hash.h>
#include <svn_config.h>
#include <svn_dirent_uri.h>
#include <svn_path.h>
#include <svn_repos.h>

#include <string>

#include "client/process/svn_process.h"
#include "values/apr_pool.h"
#include "values/conversions.h"

namespace {

constexpr char kNoApr[] = "Cannot initialize apr pool";
constexpr char kUrlAsPath[] = "A repository is created in a local directory, not at a URL";

// Only the first message of the chain: administration reports one line.
HRESULT ReportFirstMessage(svn_error_t* error) {
  CComBSTR description;
  description.Attach(tarvik::Utf8ToBstr(error->message ? error->message : ""));
  svn_error_clear(error);
  return AtlReportError(CLSID_SVNAdmin, static_cast<LPCOLESTR>(description), IID_ISVNAdmin, 0);
}

// The file-system configuration of a new repository; the strings live in pool.
apr_hash_t* FsConfig(const char* fsType, apr_pool_t* pool) {
  apr_hash_t* config = apr_hash_make(pool);
  apr_hash_set(config, SVN_FS_CONFIG_BDB_TXN_NOSYNC, APR_HASH_KEY_STRING, "0");
  apr_hash_set(config, SVN_FS_CONFIG_BDB_LOG_AUTOREMOVE, APR_HASH_KEY_STRING, "1");
  apr_hash_set(config, SVN_FS_CONFIG_FS_TYPE, APR_HASH_KEY_STRING, fsType);
  return config;
}

svn_error_t* CreateIn(const char* path, const char* fsType, apr_pool_t* pool) {
  apr_hash_t* config = nullptr;
  SVN_ERR(svn_config_get_config(&config, nullptr, pool));
  svn_repos_t* repos = nullptr;
  return svn_repos_create(&repos, path, nullptr, nullptr, config, FsConfig(fsType, pool), pool);
}

}  // namespace

STDMETHODIMP CSVNAdmin::InterfaceSupportsErrorInfo(REFIID riid) {
  return (riid == IID_ISVNAdmin) ? S_OK : S_FALSE;
}

STDMETHODIMP CSVNAdmin::CreateRepository(BSTR sReposPath, BSTR nReposType) {
  // Counted by APR: every call initialises it once more, and nothing terminates it. The process's
  // own steps make path names UTF-8, as for the clients, and let calls on several threads create
  // repositories at once.
  if (apr_initialize() != APR_SUCCESS || !tarvik::StartRepositoryAdministration())
    return AtlReportError(CLSID_SVNAdmin, kNoApr, GUID_NULL, DISP_E_EXCEPTION);
  try {
    // Taken as written: backslashes stay and nothing is encoded.
    const std::string path = tarvik::BstrToUtf8(sReposPath);
    // The library would end the process on a URL where it makes the path absolute.
    if (svn_path_is_url(path.c_str())) return AtlReportError(CLSID_SVNAdmin, kUrlAsPath, IID_ISVNAdmin, E_INVALIDARG);
    const std::string fsType = tarvik::BstrToUtf8(nReposType);
    tarvik::AprPool pool = tarvik::MakeRootPool();
    if (!pool) return AtlReportError(CLSID_SVNAdmin, kNoApr, GUID_NULL, DISP_E_EXCEPTION);
    // Backslashes stay in the canonical form here; "repo/" or "a/./b" would end the process in the
    // library's joins.
    svn_error_t* error = CreateIn(svn_dirent_canonicalize(path.c_str(), pool.get()), fsType.c_str(), pool.get());
    return error ? ReportFirstMessage(error) : S_OK;
  } catch (...) {
    return E_UNEXPECTED;
  }
}
