#include "client/status_compat.h"

#include <apr_strings.h>
#include <svn_path.h>

namespace tarvik {
namespace {

// The URL as svn_path_url_add_component2 joins it, without its checks of both parts' canonical form
// (most of its cost on every item): the walk gives a canonical root URL and a canonical relpath.
const char* JoinUrl(const char* rootUrl, const char* relpath, apr_pool_t* pool) {
  if (!*relpath) return rootUrl;
  return apr_pstrcat(pool, rootUrl, "/", svn_path_uri_encode(relpath, pool), SVN_VA_NULL);
}

bool ModifiedOrConflicted(svn_wc_status_kind kind) {
  return kind == svn_wc_status_modified || kind == svn_wc_status_conflicted;
}

}  // namespace

svn_error_t* ToStatus2(svn_wc_status2_t* status, const svn_client_status_t* report, const svn_wc_entry_t* entry,
                       svn_wc_context_t* wcContext, apr_pool_t* pool) {
  const auto* wc = static_cast<const svn_wc_status3_t*>(report->backwards_compatibility_baton);
  *status = svn_wc_status2_t{};
  status->entry = entry;
  status->copied = wc->copied;
  status->repos_lock = wc->repos_lock ? svn_lock_dup(wc->repos_lock, pool) : nullptr;
  if (wc->repos_relpath) status->url = JoinUrl(wc->repos_root_url, wc->repos_relpath, pool);
  status->ood_last_cmt_rev = wc->ood_changed_rev;
  status->ood_last_cmt_date = wc->ood_changed_date;
  status->ood_kind = wc->ood_kind;
  status->ood_last_cmt_author = wc->ood_changed_author;
  status->switched = wc->switched;

  // The node's status stands for its text, unless the text or the properties are the change.
  status->text_status = ModifiedOrConflicted(wc->node_status) ? wc->text_status : wc->node_status;
  status->prop_status = wc->node_status == svn_wc_status_added ? svn_wc_status_none : wc->prop_status;
  status->repos_text_status =
      ModifiedOrConflicted(wc->repos_node_status) ? wc->repos_text_status : wc->repos_node_status;
  status->repos_prop_status = wc->repos_prop_status;

  // A conflict whose marker files were removed no longer shows.
  if (wc->versioned && wc->conflicted && wc->node_status != svn_wc_status_obstructed &&
      (wc->kind == svn_node_file || wc->node_status != svn_wc_status_missing)) {
    svn_boolean_t textConflicted, propConflicted;
    SVN_ERR(svn_wc_conflicted_p3(&textConflicted, &propConflicted, nullptr, wcContext, report->local_abspath, pool));
    if (textConflicted) status->text_status = svn_wc_status_conflicted;
    if (propConflicted) status->prop_status = svn_wc_status_conflicted;
  }
  return SVN_NO_ERROR;
}

}  // namespace tarvik
