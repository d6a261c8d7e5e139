#include "client/wc_context.h"

#include <svn_dirent_uri.h>
#include <svn_path.h>

#include <sys/stat.h>

namespace tarvik {

svn_error_t* WcContext::Open() {
  AprPool pool = MakeRootPool();
  if (!pool) return svn_error_create(APR_ENOMEM, nullptr, "Cannot create a pool for the working-copy context");
  svn_wc_context_t* context = nullptr;
  SVN_ERR(svn_wc_context_create(&context, nullptr, pool.get(), pool.get()));
  Close();
  m_pool = std::move(pool);
  m_context = context;
  return SVN_NO_ERROR;
}

void WcContext::Close() {
  if (m_context) svn_error_clear(svn_wc_context_destroy(m_context));
  m_context = nullptr;
  m_pool.reset();
  m_seen.clear();
}

bool WcContext::SeesAnotherDatabase(const char* localAbspath, apr_pool_t* scratch) {
  const char* admDir = svn_wc_get_adm_dir(scratch);
  // A path that does not exist yet (a target to be made) belongs to the copy of its parent.
  for (const char* dir = localAbspath;; dir = svn_dirent_dirname(dir, scratch)) {
    const char* database = svn_dirent_join_many(scratch, dir, admDir, "wc.db", SVN_VA_NULL);
    struct stat st;
    if (stat(database, &st) == 0) {
      const FileId now = {st.st_dev, st.st_ino};
      auto [seen, first] = m_seen.try_emplace(database, now);
      return !first && seen->second != now;
    }
    // A copy seen here and removed since: the context would still read its deleted database.
    if (m_seen.count(database)) return true;
    if (svn_dirent_is_root(dir, strlen(dir))) return false;
  }
}

}  // namespace tarvik
