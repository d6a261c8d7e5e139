// Repository checks (RaCheckUrlValid, RaCheckUrlKind, RaGetReposiotryRoot) and working-copy helpers
// (WcRestoreFiles, LinkWithParentFolder, GetConflictRev, GetSvnUrl).
#include <svn_dirent_uri.h>
#include <svn_error_codes.h>
#include <svn_path.h>
#include <svn_wc.h>

#include <string>

#include "client/operation_args.h"
#include "client/operation_frame.h"
#include "client/wc_write_lock.h"
#include "values/conversions.h"
#include "wcrules/node_conflict_file_names.h"
#include "wcrules/restore_file.h"

namespace {

constexpr char kNeitherValid[] = "Connection to server exists, but URL is neiver folder neither file.";
constexpr char kNeitherKind[] = "Connection to server exists but URL is neiver folder neither file";
constexpr char kNoKindOut[] = "Return value cannot be empty";

// A session for the URL (or a working-copy path's URL) at revision as peg and operative revision,
// with the revision number that revision resolves to there.
svn_error_t* OpenSession(svn_ra_session_t** session, svn_revnum_t* revnum, const char* url,
                         const svn_opt_revision_t* revision, svn_client_ctx_t* ctx, apr_pool_t* pool) {
  svn_client__pathrev_t* location = nullptr;
  SVN_ERR(svn_client__ra_session_from_path2(session, &location, url, nullptr, revision, revision, ctx, pool));
  *revnum = location->rev;
  return SVN_NO_ERROR;
}

// The library asserts, and so would end the process, on a URL where it expects a local path.
HRESULT RefuseUrl() { return tarvik::ReportMessage(tarvik::kLocalPathExpected); }

// A local path made absolute, and the directory whose write lock guards it.
struct LocalPath {
  const char* abspath = nullptr;
  const char* parent = nullptr;
};

svn_error_t* ResolveLocalPath(LocalPath* path, const char* target, apr_pool_t* pool) {
  SVN_ERR(svn_dirent_get_absolute(&path->abspath, target, pool));
  path->parent = svn_dirent_dirname(path->abspath, pool);
  return SVN_NO_ERROR;
}

// A text converted for the caller; a NULL out drops it.
HRESULT HandOutText(CComBSTR& text, BSTR* out) {
  if (out) *out = text.Detach();
  return S_OK;
}

CComBSTR Owned(BSTR text) {
  CComBSTR owned;
  owned.Attach(text);
  return owned;
}

}  // namespace

STDMETHODIMP CSVNClient::RaCheckUrlValid(BSTR sUrl, BSTR sRev) {
  return InOperationFrame([&](apr_pool_t* pool) -> HRESULT {
    svn_opt_revision_t revision;
    HRESULT hr = tarvik::ConvertRevision(sRev, &revision);
    if (FAILED(hr)) return hr;
    svn_ra_session_t* session = nullptr;
    svn_revnum_t revnum = SVN_INVALID_REVNUM;
    svn_error_t* error = OpenSession(&session, &revnum, Target(sUrl, pool), &revision, m_pCtx, pool);
    if (error) return tarvik::ReportSvnError(error);
    svn_node_kind_t kind = svn_node_none;
    error = svn_ra_check_path(session, "", revnum, &kind, pool);
    // The node's check refused: the server was reached but cannot say what is there.
    if (error && error->apr_err == SVN_ERR_RA_NOT_AUTHORIZED) return tarvik::ReportSvnError(error, E_FAIL);
    if (error) return tarvik::ReportSvnError(error);
    if (kind == svn_node_none) return tarvik::ReportMessage(kNeitherValid, E_FAIL);
    return S_OK;
  });
}

STDMETHODIMP CSVNClient::RaCheckUrlKind(BSTR sUrl, BSTR sRev, SvnNodeKind* eKind) {
  return InOperationFrame([&](apr_pool_t* pool) -> HRESULT {
    if (!eKind) return tarvik::ReportMessage(kNoKindOut, E_INVALIDARG);
    svn_opt_revision_t revision;
    HRESULT hr = tarvik::ConvertRevision(sRev, &revision);
    if (FAILED(hr)) return hr;
    svn_ra_session_t* session = nullptr;
    svn_revnum_t revnum = SVN_INVALID_REVNUM;
    svn_node_kind_t kind = svn_node_none;
    svn_error_t* error = OpenSession(&session, &revnum, Target(sUrl, pool), &revision, m_pCtx, pool);
    if (!error) error = svn_ra_check_path(session, "", revnum, &kind, pool);
    if (error) return tarvik::ReportSvnError(error);
    switch (kind) {
      case svn_node_none: return tarvik::ReportMessage(kNeitherKind, E_FAIL);
      case svn_node_file: *eKind = SvnNodeKindFile; break;
      case svn_node_dir: *eKind = SvnNodeKindDir; break;
      default: *eKind = SvnNodeKindUnknown; break;
    }
    return S_OK;
  });
}

STDMETHODIMP CSVNClient::RaGetReposiotryRoot(BSTR sUrl, BSTR* sRoot) {
  return InOperationFrame([&](apr_pool_t* pool) -> HRESULT {
    svn_opt_revision_t head{};
    tarvik::ParseRevision(&head, "HEAD");
    svn_ra_session_t* session = nullptr;
    svn_revnum_t revnum = SVN_INVALID_REVNUM;
    svn_error_t* error = OpenSession(&session, &revnum, Target(sUrl, pool), &head, m_pCtx, pool);
    const char* root = nullptr;
    if (!error) error = svn_ra_get_repos_root2(session, &root, pool);
    if (error) return tarvik::ReportSvnError(error);
    // As the library gives it, escapes and all, in the calling thread's ANSI code page.
    CComBSTR text = Owned(tarvik::CodePageToBstr(CP_THREAD_ACP, root, -1));
    return HandOutText(text, sRoot);
  });
}

STDMETHODIMP CSVNClient::WcRestoreFiles(IStringVector* arStrings, VARIANT_BOOL bUseCommitTimes) {
  return InOperationFrame([&](apr_pool_t* pool) -> HRESULT {
    if (!arStrings) return tarvik::ReportMessage(tarvik::kEmptyVector);
    svn_wc__db_t* db = tarvik::WcDb(m_pCtx->wc_ctx);
    const LONG count = tarvik::VectorCount(arStrings);
    for (LONG i = 1; i <= count; ++i) {
      CComBSTR item = tarvik::VectorItem(arStrings, i);
      apr_pool_clear(pool);
      const char* target = Target(item, pool);
      if (svn_path_is_url(target)) return RefuseUrl();
      LocalPath path;
      svn_error_t* error = ResolveLocalPath(&path, target, pool);
      if (!error)
        error = tarvik::UnderWriteLock(db, path.parent, pool, [&] {
          return tarvik::restore_file(db, path.abspath, FALSE, tarvik::IsTrue(bUseCommitTimes), pool);
        });
      if (error) return tarvik::ReportSvnError(error);
    }
    return S_OK;
  });
}

STDMETHODIMP CSVNClient::LinkWithParentFolder(BSTR sPath) {
  return InOperationFrame([&](apr_pool_t* pool) -> HRESULT {
    const char* target = Target(sPath, pool);
    if (svn_path_is_url(target)) return RefuseUrl();
    svn_wc__db_t* db = tarvik::WcDb(m_pCtx->wc_ctx);
    LocalPath path;
    svn_error_t* error = ResolveLocalPath(&path, target, pool);
    if (!error)
      error = tarvik::UnderWriteLock(db, path.parent, pool, [&] {
        return svn_wc__db_op_add_directory(db, path.abspath, nullptr, nullptr, pool);
      });
    if (error) return tarvik::ReportSvnError(error);
    return S_OK;
  });
}

STDMETHODIMP CSVNClient::GetConflictRev(BSTR sPath, BSTR* sOld, BSTR* sNew, BSTR* sWrk) {
  return InOperationFrame([&](apr_pool_t* pool) -> HRESULT {
    const char* target = Target(sPath, pool);
    if (svn_path_is_url(target)) return RefuseUrl();
    LocalPath path;
    tarvik::ConflictFileNames names;
    svn_error_t* error = ResolveLocalPath(&path, target, pool);
    if (!error)
      error = tarvik::UnderWriteLock(tarvik::WcDb(m_pCtx->wc_ctx), path.parent, pool, [&] {
        return tarvik::node_conflict_file_names(&names, m_pCtx->wc_ctx, path.abspath, pool, pool);
      });
    if (error) return tarvik::ReportSvnError(error);
    // Every name is converted before any is handed out, so a failure leaves all out arguments alone.
    CComBSTR oldName = Owned(tarvik::Utf8ToBstr(names.old_name));
    CComBSTR newName = Owned(tarvik::Utf8ToBstr(names.new_name));
    CComBSTR workingName = Owned(tarvik::Utf8ToBstr(names.working_name));
    HandOutText(oldName, sOld);
    HandOutText(newName, sNew);
    return HandOutText(workingName, sWrk);
  });
}

STDMETHODIMP CSVNClient::GetSvnUrl(BSTR sPath, BSTR* sUrl) {
  return InOperationFrame([&](apr_pool_t* pool) -> HRESULT {
    // The canonical form has no trailing "/" and takes "\" as a separator, as the host means it.
    const char* target = Target(sPath, pool);
    if (!*target) return E_UNEXPECTED;
    if (svn_path_is_url(target)) return RefuseUrl();
    const char* abspath = nullptr;
    svn_wc_status3_t* status = nullptr;
    svn_error_t* error = svn_dirent_get_absolute(&abspath, target, pool);
    if (!error) error = svn_wc_status3(&status, m_pCtx->wc_ctx, abspath, pool, pool);
    if (error) return tarvik::ReportSvnError(error);
    if (!status) return S_OK;
    std::string url = status->repos_root_url ? status->repos_root_url : "";
    url += '/';
    if (status->repos_relpath) url += status->repos_relpath;
    CComBSTR text = Owned(tarvik::UriDecodeToBstr(url.c_str(), pool));
    return HandOutText(text, sUrl);
  });
}
