#include "client/touched_files.h"

#include <svn_dirent_uri.h>
#include <svn_path.h>
#include <svn_props.h>

#include <cstring>

#include "wcrules/read_only_rule.h"

namespace tarvik {

namespace {

// The actions after which the library has installed, committed or synchronised the flags of a file.
bool WritesFile(svn_wc_notify_action_t action) {
  switch (action) {
    case svn_wc_notify_update_add:
    case svn_wc_notify_update_update:
    case svn_wc_notify_update_replace:
    case svn_wc_notify_restore:
    case svn_wc_notify_revert:
    case svn_wc_notify_commit_modified:
    case svn_wc_notify_commit_added:
    case svn_wc_notify_commit_replaced:
    case svn_wc_notify_commit_copied:
    case svn_wc_notify_commit_copied_replaced:
    case svn_wc_notify_commit_postfix_txdelta:
    case svn_wc_notify_property_added:
    case svn_wc_notify_property_modified:
    case svn_wc_notify_property_deleted:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool SyncsFileFlags(const char* propertyName) {
  return strcmp(propertyName, SVN_PROP_NEEDS_LOCK) == 0 || strcmp(propertyName, SVN_PROP_EXECUTABLE) == 0;
}

void TouchedFiles::Start() {
  if (Started()) return;
  m_pool = MakeRootPool();
  m_seen = apr_hash_make(m_pool.get());
  m_paths = apr_array_make(m_pool.get(), 64, sizeof(const char*));
}

void TouchedFiles::Notice(const svn_wc_notify_t* notify) {
  if (!Started() || !WritesFile(notify->action) || notify->kind == svn_node_dir) return;
  const char* path = notify->path;
  if (!path || !*path || svn_path_is_url(path)) return;
  // Notifications may name paths relative to the current directory.
  if (!svn_dirent_is_absolute(path)) {
    svn_error_t* error = svn_dirent_get_absolute(&path, path, m_pool.get());
    if (error) {
      svn_error_clear(error);
      return;
    }
  }
  if (apr_hash_get(m_seen, path, APR_HASH_KEY_STRING)) return;
  path = apr_pstrdup(m_pool.get(), path);
  apr_hash_set(m_seen, path, APR_HASH_KEY_STRING, path);
  APR_ARRAY_PUSH(m_paths, const char*) = path;
}

svn_error_t* TouchedFiles::ApplyReadOnlyRule(svn_wc__db_t* db) {
  if (!Started()) return SVN_NO_ERROR;
  AprPool iteration(svn_pool_create(m_pool.get()));
  for (int i = 0; i < m_paths->nelts; ++i) {
    svn_pool_clear(iteration.get());
    SVN_ERR(tarvik::ApplyReadOnlyRule(db, APR_ARRAY_IDX(m_paths, i, const char*), iteration.get()));
  }
  return SVN_NO_ERROR;
}

}  // namespace tarvik
