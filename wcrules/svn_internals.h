// Functions and types internal to Subversion's working-copy and client libraries, declared as the
// linked 1.14 libraries define them (they ship no header for them). The build links a check
// against the installed libraries that every function here resolves (svn_internals_check.cpp).
//
// Where 1.14 no longer has a function of the 1.7 series, its successor stands here instead:
// svn_wc__read_conflicts for svn_wc__db_read_conflicts, svn_wc__mark_resolved_text_conflict for
// svn_wc__resolve_text_conflict, svn_client__ra_session_from_path2 for
// svn_client__ra_session_from_path.
#pragma once

#include <apr_hash.h>
#include <apr_tables.h>
#include <svn_client.h>
#include <svn_ra.h>
#include <svn_wc.h>

extern "C" {

typedef struct svn_wc__db_t svn_wc__db_t;
typedef struct svn_skel_t svn_skel_t;

// The layout of the working-copy context in 1.14; only its database is read.
struct svn_wc_context_t {
  svn_wc__db_t* db;
  svn_boolean_t close_db_on_destroy;
  apr_pool_t* state_pool;
};

typedef enum svn_wc__db_status_t {
  svn_wc__db_status_normal,
  svn_wc__db_status_added,
  svn_wc__db_status_moved_here,
  svn_wc__db_status_copied,
  svn_wc__db_status_deleted,
  svn_wc__db_status_server_excluded,
  svn_wc__db_status_excluded,
  svn_wc__db_status_not_present,
  svn_wc__db_status_incomplete,
  svn_wc__db_status_base_deleted
} svn_wc__db_status_t;

// The lock of a node held in this working copy.
typedef struct svn_wc__db_lock_t {
  const char* token;
  const char* owner;
  const char* comment;
  apr_time_t date;
} svn_wc__db_lock_t;

// The directory write lock; levels_to_lock 0 locks the directory alone.
svn_error_t* svn_wc__db_wclock_obtain(svn_wc__db_t* db, const char* local_abspath, int levels_to_lock,
                                      svn_boolean_t steal_lock, apr_pool_t* scratch_pool);
svn_error_t* svn_wc__db_wclock_release(svn_wc__db_t* db, const char* local_abspath, apr_pool_t* scratch_pool);

// Records an existing directory as added, with no properties of its own.
svn_error_t* svn_wc__db_op_add_directory(svn_wc__db_t* db, const char* local_abspath, const apr_hash_t* props,
                                         const svn_skel_t* work_items, apr_pool_t* scratch_pool);

// Every output may be NULL when not wanted.
svn_error_t* svn_wc__db_read_info(
    svn_wc__db_status_t* status, svn_node_kind_t* kind, svn_revnum_t* revision, const char** repos_relpath,
    const char** repos_root_url, const char** repos_uuid, svn_revnum_t* changed_rev, apr_time_t* changed_date,
    const char** changed_author, svn_depth_t* depth, const svn_checksum_t** checksum, const char** target,
    const char** original_repos_relpath, const char** original_root_url, const char** original_uuid,
    svn_revnum_t* original_revision, svn_wc__db_lock_t** lock, svn_filesize_t* recorded_size,
    apr_time_t* recorded_time, const char** changelist, svn_boolean_t* conflicted, svn_boolean_t* op_root,
    svn_boolean_t* had_props, svn_boolean_t* props_mod, svn_boolean_t* have_base, svn_boolean_t* have_more_work,
    svn_boolean_t* have_work, svn_wc__db_t* db, const char* local_abspath, apr_pool_t* result_pool,
    apr_pool_t* scratch_pool);

// The conflict descriptions (svn_wc_conflict_description2_t*) of a node; empty when it has none.
svn_error_t* svn_wc__read_conflicts(const apr_array_header_t** conflicts, svn_skel_t** conflict_skel,
                                    svn_wc__db_t* db, const char* local_abspath, svn_boolean_t create_tempfiles,
                                    svn_boolean_t only_tree_conflict, apr_pool_t* result_pool,
                                    apr_pool_t* scratch_pool);

// Marks a node's text conflict resolved with the working file as it is, removing the marker files.
svn_error_t* svn_wc__mark_resolved_text_conflict(svn_wc__db_t* db, const char* local_abspath,
                                                 svn_cancel_func_t cancel_func, void* cancel_baton,
                                                 apr_pool_t* scratch_pool);

// A work item that writes the working file from source_abspath or, when it is NULL, from the
// node's pristine text, in the working form its properties give it.
svn_error_t* svn_wc__wq_build_file_install(svn_skel_t** work_item, svn_wc__db_t* db, const char* local_abspath,
                                           const char* source_abspath, svn_boolean_t use_commit_times,
                                           svn_boolean_t record_fileinfo, apr_pool_t* result_pool,
                                           apr_pool_t* scratch_pool);
svn_error_t* svn_wc__db_wq_add(svn_wc__db_t* db, const char* wri_abspath, const svn_skel_t* work_item,
                               apr_pool_t* scratch_pool);
svn_error_t* svn_wc__wq_run(svn_wc__db_t* db, const char* wri_abspath, svn_cancel_func_t cancel_func,
                            void* cancel_baton, apr_pool_t* scratch_pool);

// A location in a repository.
typedef struct svn_client__pathrev_t {
  const char* repos_root_url;
  const char* repos_uuid;
  svn_revnum_t rev;
  const char* url;
} svn_client__pathrev_t;

// A session for a URL, or for the URL of a working-copy path, at peg_revision, reparented to where
// the node lives in revision; resolved_loc_p gets that location with its revision number.
svn_error_t* svn_client__ra_session_from_path2(svn_ra_session_t** ra_session_p,
                                               svn_client__pathrev_t** resolved_loc_p, const char* path_or_url,
                                               const char* base_dir_abspath,
                                               const svn_opt_revision_t* peg_revision,
                                               const svn_opt_revision_t* revision, svn_client_ctx_t* ctx,
                                               apr_pool_t* pool);

}  // extern "C"

namespace tarvik {

// The working-copy database that a context holds.
inline svn_wc__db_t* WcDb(svn_wc_context_t* context) { return context->db; }

}  // namespace tarvik
