#include "wcrules/node_conflict_file_names.h"

#include <svn_dirent_uri.h>

namespace tarvik {

namespace {

const char* BaseName(const char* abspath, apr_pool_t* pool) {
  return abspath ? svn_dirent_basename(abspath, pool) : nullptr;
}

}  // namespace

svn_error_t* node_conflict_file_names(ConflictFileNames* names, svn_wc_context_t* wc_ctx, const char* local_abspath,
                                      apr_pool_t* result_pool, apr_pool_t* scratch_pool) {
  svn_wc__db_t* db = WcDb(wc_ctx);
  svn_boolean_t conflicted = FALSE;
  SVN_ERR(svn_wc__db_read_info(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, &conflicted, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               db, local_abspath, scratch_pool, scratch_pool));
  *names = ConflictFileNames{};
  if (!conflicted) return SVN_NO_ERROR;

  const apr_array_header_t* conflicts = nullptr;
  SVN_ERR(svn_wc__read_conflicts(&conflicts, nullptr, db, local_abspath, FALSE, FALSE, scratch_pool,
                                 scratch_pool));
  for (int i = 0; i < conflicts->nelts; ++i) {
    const auto* conflict = APR_ARRAY_IDX(conflicts, i, const svn_wc_conflict_description2_t*);
    if (conflict->kind != svn_wc_conflict_kind_text) continue;
    names->old_name = BaseName(conflict->base_abspath, result_pool);
    names->new_name = BaseName(conflict->their_abspath, result_pool);
    names->working_name = BaseName(conflict->my_abspath, result_pool);
  }
  return SVN_NO_ERROR;
}

}  // namespace tarvik
