// The working-copy change operations: add, update, lock, unlock, revert, delete, mkdir, cleanup,
// move, resolved and commit.
#include "client/operation_frame.h"
#include "values/conversions.h"

namespace {

constexpr char kAbsentVectors[] = "Vector(s) is Absent";
constexpr char kNoNotifyVector[] = "Cannot create the notification vector";

// An array of the one target, as the library takes a single move source.
apr_array_header_t* OneTarget(const char* target, apr_pool_t* pool) {
  apr_array_header_t* targets = apr_array_make(pool, 1, sizeof(const char*));
  APR_ARRAY_PUSH(targets, const char*) = target;
  return targets;
}

// The library's cleanup ends by dropping the working copy from the context it was given, and
// fails, after the cleanup itself is done, for a directory below the root that the context opened
// before. A context of its own, as the command line has, cleans any directory.
svn_error_t* CleanUpInOwnContext(const char* path, svn_client_ctx_t* ctx, apr_pool_t* pool) {
  svn_wc_context_t* own = nullptr;
  SVN_ERR(svn_wc_context_create(&own, nullptr, pool, pool));
  svn_wc_context_t* kept = ctx->wc_ctx;
  ctx->wc_ctx = own;
  svn_error_t* error = svn_client_cleanup(path, ctx, pool);
  ctx->wc_ctx = kept;
  return svn_error_compose_create(error, svn_wc_context_destroy(own));
}

}  // namespace

STDMETHODIMP CSVNClient::AddFiles(IStringVector* arPathsToAdd, VARIANT_BOOL bRecurse, VARIANT_BOOL bForce,
                                  VARIANT_BOOL bNoIgnore, ISVNWcNotifyVector** ppNotifyResult) {
  return InOperationFrame([&](apr_pool_t* pool) -> HRESULT {
    if (!arPathsToAdd) return tarvik::ReportMessage(tarvik::kEmptyVector);
    CComPtr<ISVNWcNotifyVector> notifications;
    HRESULT hr = CollectNotifications(notifications);
    if (FAILED(hr)) return tarvik::ReportMessage(kNoNotifyVector, hr);
    // One pool for every path, cleared before each, keeps a long list at the memory of one path.
    tarvik::AprPool itemPool = tarvik::MakeSubPool(pool);
    if (!itemPool) return E_OUTOFMEMORY;
    hr = ForEachTarget(arPathsToAdd, itemPool.get(), [&](const char* path) {
      return svn_client_add4(path, tarvik::RecursionDepth(bRecurse, svn_depth_empty), tarvik::IsTrue(bForce),
                             tarvik::IsTrue(bNoIgnore), false, m_pCtx, itemPool.get());
    });
    if (FAILED(hr)) return hr;
    return tarvik::HandOut(notifications, ppNotifyResult);
  });
}

STDMETHODIMP CSVNClient::GetFiles(IStringVector* arPathsToUpdate, BSTR sRev, VARIANT_BOOL bRecurse,
                                  VARIANT_BOOL bIgnoreExternals, ISVNWcNotifyVector** ppNotifyResult) {
  return InOperationFrame([&](apr_pool_t* pool) -> HRESULT {
    if (!arPathsToUpdate) return tarvik::ReportMessage(tarvik::kEmptyVector);
    svn_opt_revision_t revision;
    HRESULT hr = tarvik::ConvertRevision(sRev, &revision);
    if (FAILED(hr)) return hr;
    CComPtr<ISVNWcNotifyVector> notifications;
    hr = CollectNotifications(notifications);
    if (FAILED(hr)) return tarvik::ReportMessage(kNoNotifyVector, hr);
    const apr_array_header_t* paths = Targets(arPathsToUpdate, pool);
    FollowReadOnlyRule();
    // Externals are followed only when asked for with any non-zero flag, unlike every other flag.
    const bool ignoreExternals = bIgnoreExternals == 0;
    hr = tarvik::SvnResult(svn_client_update3(nullptr, paths, &revision,
                                              tarvik::RecursionDepth(bRecurse, svn_depth_files), false,
                                              ignoreExternals, false, m_pCtx, pool));
    if (FAILED(hr)) return hr;
    return tarvik::HandOut(notifications, ppNotifyResult);
  });
}

STDMETHODIMP CSVNClient::LockFiles(IStringVector* arPathsToLock, BSTR sComment, VARIANT_BOOL bStealLock) {
  return InOperationFrame([&](apr_pool_t* pool) -> HRESULT {
    if (!arPathsToLock) return tarvik::ReportMessage(tarvik::kEmptyVector);
    const apr_array_header_t* targets = Targets(arPathsToLock, pool);
    const std::string comment = tarvik::CommentToUtf8(sComment);
    return tarvik::SvnResult(
        svn_client_lock(targets, comment.c_str(), tarvik::IsTrue(bStealLock), m_pCtx, pool));
  });
}

STDMETHODIMP CSVNClient::UnLockFiles(IStringVector* arPathToUnlock, VARIANT_BOOL bStealLock) {
  return InOperationFrame([&](apr_pool_t* pool) -> HRESULT {
    if (!arPathToUnlock) return tarvik::ReportMessage(tarvik::kEmptyVector);
    const apr_array_header_t* targets = Targets(arPathToUnlock, pool);
    return tarvik::SvnResult(svn_client_unlock(targets, tarvik::IsTrue(bStealLock), m_pCtx, pool));
  });
}

STDMETHODIMP CSVNClient::Revert(IStringVector* arPathsToRevert, VARIANT_BOOL bRecursive) {
  return InOperationFrame([&](apr_pool_t* pool) -> HRESULT {
    if (!arPathsToRevert) return tarvik::ReportMessage(tarvik::kEmptyVector);
    const apr_array_header_t* paths = Targets(arPathsToRevert, pool);
    FollowReadOnlyRule();
    return tarvik::SvnResult(svn_client_revert2(paths, tarvik::RecursionDepth(bRecursive, svn_depth_empty),
                                                nullptr, m_pCtx, pool));
  });
}

STDMETHODIMP CSVNClient::Delete(IStringVector* arPathsToDelete, BSTR sComment, VARIANT_BOOL bForce) {
  return InOperationFrame([&](apr_pool_t* pool) -> HRESULT {
    if (!arPathsToDelete) return tarvik::ReportMessage(tarvik::kEmptyVector);
    const apr_array_header_t* paths = Targets(arPathsToDelete, pool);
    SetLogMessage(tarvik::CommentToUtf8(sComment), pool);
    svn_commit_info_t* commitInfo = nullptr;
    return tarvik::SvnResult(
        svn_client_delete3(&commitInfo, paths, tarvik::IsTrue(bForce), false, nullptr, m_pCtx, pool));
  });
}

STDMETHODIMP CSVNClient::MkDir(IStringVector* arPathsToCreate, BSTR sComment) {
  return InOperationFrame([&](apr_pool_t* pool) -> HRESULT {
    if (!arPathsToCreate) return tarvik::ReportMessage(tarvik::kEmptyVector);
    const apr_array_header_t* paths = Targets(arPathsToCreate, pool);
    SetLogMessage(tarvik::CommentToUtf8(sComment), pool);
    svn_commit_info_t* commitInfo = nullptr;
    return tarvik::SvnResult(svn_client_mkdir3(&commitInfo, paths, false, nullptr, m_pCtx, pool));
  });
}

STDMETHODIMP CSVNClient::CleanUp(IStringVector* arPathsToClean) {
  return InOperationFrame([&](apr_pool_t* pool) -> HRESULT {
    if (!arPathsToClean) return tarvik::ReportMessage(tarvik::kEmptyVector);
    HRESULT hr = ForEachTarget(arPathsToClean, pool,
                               [&](const char* path) { return CleanUpInOwnContext(path, m_pCtx, pool); });
    // The client's context may still count locks the cleanup broke, as the library's own cleanup
    // would have told it; it starts afresh.
    ReplaceWcContext();
    return hr;
  });
}

STDMETHODIMP CSVNClient::Move(IStringVector* arPathsSrc, IStringVector* arPathsDst, VARIANT_BOOL bForce,
                              BSTR sComment) {
  return InOperationFrame([&](apr_pool_t* pool) -> HRESULT {
    LONG count = 0;
    HRESULT hr = tarvik::PairCount(arPathsSrc, arPathsDst, kAbsentVectors, &count);
    if (FAILED(hr)) return hr;
    // Taken as it is: a move's log message keeps its line ends.
    SetLogMessage(tarvik::BstrToUtf8(sComment), pool);
    return ForEachPair(arPathsSrc, arPathsDst, count, pool, [&](const char* source, const char* destination) {
      svn_commit_info_t* commitInfo = nullptr;
      return svn_client_move5(&commitInfo, OneTarget(source, pool), destination, tarvik::IsTrue(bForce), true,
                              false, nullptr, m_pCtx, pool);
    });
  });
}

STDMETHODIMP CSVNClient::Resolved(IStringVector* arPathsToResolve, VARIANT_BOOL bRecursive) {
  return InOperationFrame([&](apr_pool_t* pool) -> HRESULT {
    if (!arPathsToResolve) return tarvik::ReportMessage(tarvik::kEmptyVector);
    return ForEachTarget(arPathsToResolve, pool, [&](const char* path) {
      // The working file as it stands is the resolution, whatever the conflict.
      return svn_client_resolve(path, tarvik::RecursionDepth(bRecursive, svn_depth_empty),
                                svn_wc_conflict_choose_merged, m_pCtx, pool);
    });
  });
}

STDMETHODIMP CSVNClient::Commit(IStringVector* arPathsToCommit, BSTR sComment, VARIANT_BOOL bRecursive,
                                VARIANT_BOOL bKeepLock) {
  return InOperationFrame([&](apr_pool_t* pool) -> HRESULT {
    if (!arPathsToCommit) return tarvik::ReportMessage(tarvik::kEmptyVector);
    const apr_array_header_t* targets = Targets(arPathsToCommit, pool);
    SetLogMessage(tarvik::CommentToUtf8(sComment), pool);
    FollowReadOnlyRule();
    return tarvik::SvnResult(svn_client_commit5(targets, tarvik::RecursionDepth(bRecursive, svn_depth_empty),
                                                tarvik::IsTrue(bKeepLock), false, true, nullptr, nullptr, nullptr,
                                                nullptr, m_pCtx, pool));
  });
}
