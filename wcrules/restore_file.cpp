#include "wcrules/restore_file.h"

#include <svn_dirent_uri.h>
#include <svn_error_codes.h>

#include "wcrules/read_only_rule.h"

namespace tarvik {

namespace {

// Only a file with a pristine text can be installed from it. The check comes before anything is
// queued: an install item that fails stays in the work queue and blocks the working copy, cleanup
// included, for good.
svn_error_t* CheckRestorable(svn_wc__db_t* db, const char* local_abspath, apr_pool_t* pool) {
  svn_wc__db_status_t status = svn_wc__db_status_normal;
  svn_node_kind_t kind = svn_node_none;
  const svn_checksum_t* checksum = nullptr;
  SVN_ERR(svn_wc__db_read_info(&status, &kind, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, &checksum, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, db,
                               local_abspath, pool, pool));
  const bool present = status == svn_wc__db_status_normal || status == svn_wc__db_status_added ||
                       status == svn_wc__db_status_incomplete;
  if (kind == svn_node_file && checksum && present) return SVN_NO_ERROR;
  return svn_error_createf(SVN_ERR_WC_PATH_UNEXPECTED_STATUS, nullptr, "The node '%s' can not be restored.",
                           svn_dirent_local_style(local_abspath, pool));
}

// Whether the node's conflicts include a text conflict; resolving one that is not there fails.
svn_error_t* HasTextConflict(bool* found, svn_wc__db_t* db, const char* local_abspath, apr_pool_t* pool) {
  const apr_array_header_t* conflicts = nullptr;
  SVN_ERR(svn_wc__read_conflicts(&conflicts, nullptr, db, local_abspath, FALSE, FALSE, pool, pool));
  *found = false;
  for (int i = 0; conflicts && i < conflicts->nelts; ++i)
    if (APR_ARRAY_IDX(conflicts, i, const svn_wc_conflict_description2_t*)->kind == svn_wc_conflict_kind_text)
      *found = true;
  return SVN_NO_ERROR;
}

}  // namespace

svn_error_t* restore_file(svn_wc__db_t* db, const char* local_abspath, svn_boolean_t use_commit_times,
                          svn_boolean_t resolve_text_conflicts, apr_pool_t* scratch_pool) {
  SVN_ERR(CheckRestorable(db, local_abspath, scratch_pool));
  svn_skel_t* work_item = nullptr;
  SVN_ERR(svn_wc__wq_build_file_install(&work_item, db, local_abspath, nullptr, use_commit_times, TRUE,
                                        scratch_pool, scratch_pool));
  SVN_ERR(svn_wc__db_wq_add(db, svn_dirent_dirname(local_abspath, scratch_pool), work_item, scratch_pool));
  SVN_ERR(svn_wc__wq_run(db, local_abspath, nullptr, nullptr, scratch_pool));
  SVN_ERR(ApplyReadOnlyRule(db, local_abspath, scratch_pool));
  if (!resolve_text_conflicts) return SVN_NO_ERROR;

  bool conflicted = false;
  SVN_ERR(HasTextConflict(&conflicted, db, local_abspath, scratch_pool));
  if (!conflicted) return SVN_NO_ERROR;
  SVN_ERR(svn_wc__mark_resolved_text_conflict(db, local_abspath, nullptr, nullptr, scratch_pool));
  // The resolution writes the working file once more, so the rule follows it once more.
  return ApplyReadOnlyRule(db, local_abspath, scratch_pool);
}

}  // namespace tarvik
