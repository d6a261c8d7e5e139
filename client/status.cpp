// GetStatus: the status of a working-copy tree as paths, status lines and status records.
#include <climits>

#include "client/operation_args.h"
#include "client/operation_frame.h"
#include "client/status_receiver.h"
#include "values/conversions.h"

namespace {

constexpr char kNoResultObject[] = "Cannot create the status information";

// The status information with its three empty containers, each set as soon as it exists.
struct StatusInfo {
  CComPtr<ISVNWcStatusInfo> info;
  CComPtr<IStringVector> files;
  CComPtr<IStringMap> textual;
  CComPtr<ISVNWcStatusCollection> binary;
};

HRESULT CreateStatusInfo(StatusInfo* result) {
  HRESULT hr = tarvik::CreateResultObject(CLSID_SVNWcStatusInfo, result->info);
  if (FAILED(hr)) return hr;
  hr = tarvik::CreateResultObject(CLSID_StringVector, result->files);
  if (FAILED(hr)) return hr;
  result->info->put_Files(result->files);
  hr = tarvik::CreateResultObject(CLSID_StringMap, result->textual);
  if (FAILED(hr)) return hr;
  result->info->put_Textual(result->textual);
  hr = tarvik::CreateResultObject(CLSID_SVNWcStatusCollection, result->binary);
  if (FAILED(hr)) return hr;
  result->info->put_Binary(result->binary);
  return S_OK;
}

}  // namespace

STDMETHODIMP CSVNClient::GetStatus(BSTR sPath, VARIANT_BOOL bRecurse, BSTR sRev, VARIANT_BOOL bGetAll,
                                   VARIANT_BOOL bUpdate, VARIANT_BOOL bNoIgnore, VARIANT_BOOL bIgnoreExternals,
                                   ISVNWcStatusInfo** ppStatusInfo) {
  return InOperationFrame([&](apr_pool_t* pool) -> HRESULT {
    StatusInfo result;
    HRESULT hr = CreateStatusInfo(&result);
    if (FAILED(hr)) return tarvik::ReportMessage(kNoResultObject, hr);

    svn_opt_revision_t revision;
    hr = tarvik::ConvertRevision(sRev, &revision);
    if (FAILED(hr)) return hr;
    const char* target = Target(sPath, pool);

    tarvik::StatusBaton baton;
    hr = tarvik::OpenStatusBaton(&baton, result.files, result.textual, result.binary);
    if (FAILED(hr)) return tarvik::ReportMessage(kNoResultObject, hr);

    // Reading ahead pays only where the walk reports every item of the copy in its own order: a
    // walk of changes alone would wait for directories it has nothing to report from, and a walk
    // against the server reports in the editor's order, past what was read ahead. A walk that stays
    // in its directory reads its subdirectories' own entries, one level down.
    if (tarvik::IsTrue(bGetAll) && !tarvik::IsTrue(bUpdate))
      baton.entries.Prefetch(target, tarvik::IsTrue(bRecurse) ? INT_MAX : 1, pool);
    baton.wcContext = m_pCtx->wc_ctx;
    baton.cancellation = {&m_bCancelRequested, m_pCtx->cancel_func, m_pCtx->cancel_baton};
    // The arguments that the 1.6-compatible call hands on: the working copy is always read, and
    // the depth is sticky.
    svn_revnum_t resultRevision = SVN_INVALID_REVNUM;
    svn_error_t* error = svn_client_status6(
        &resultRevision, m_pCtx, target, &revision,
        tarvik::IsTrue(bRecurse) ? svn_depth_infinity : svn_depth_immediates, tarvik::IsTrue(bGetAll),
        tarvik::IsTrue(bUpdate), TRUE, tarvik::IsTrue(bNoIgnore), tarvik::IsTrue(bIgnoreExternals), TRUE, nullptr,
        tarvik::StatusReceiver, &baton, pool);
    if (error) return tarvik::ReportSvnError(error);
    return tarvik::HandOut(result.info, ppStatusInfo);
  });
}
