// GetStatus: the status of a working-copy tree as paths, status lines and status records.
#include "client/operation_args.h"
#include "client/operation_frame.h"
#include "client/status_receiver.h"
#include "values/conversions.h"

namespace {

constexpr char kNoResultObject[] = "Cannot create the status information";

// The status information with its three empty containers, each set as soon as it exists; the
// baton keeps them for the walk.
HRESULT CreateStatusInfo(CComPtr<ISVNWcStatusInfo>& info, tarvik::StatusBaton* baton) {
  HRESULT hr = tarvik::CreateResultObject(CLSID_SVNWcStatusInfo, info);
  if (FAILED(hr)) return hr;
  hr = tarvik::CreateResultObject(CLSID_StringVector, baton->files);
  if (FAILED(hr)) return hr;
  info->put_Files(baton->files);
  hr = tarvik::CreateResultObject(CLSID_StringMap, baton->textual);
  if (FAILED(hr)) return hr;
  info->put_Textual(baton->textual);
  hr = tarvik::CreateResultObject(CLSID_SVNWcStatusCollection, baton->binary);
  if (FAILED(hr)) return hr;
  info->put_Binary(baton->binary);
  return S_OK;
}

HRESULT OpenRecordFactories(tarvik::StatusBaton* baton) {
  HRESULT hr = baton->statusFactory.Open(CLSID_SVNWcStatus);
  if (SUCCEEDED(hr)) hr = baton->entryFactory.Open(CLSID_SVNWcEntry);
  if (SUCCEEDED(hr)) hr = baton->lockFactory.Open(CLSID_SVNLock);
  return hr;
}

}  // namespace

STDMETHODIMP CSVNClient::GetStatus(BSTR sPath, VARIANT_BOOL bRecurse, BSTR sRev, VARIANT_BOOL bGetAll,
                                   VARIANT_BOOL bUpdate, VARIANT_BOOL bNoIgnore, VARIANT_BOOL bIgnoreExternals,
                                   ISVNWcStatusInfo** ppStatusInfo) {
  return InOperationFrame([&](apr_pool_t* pool) -> HRESULT {
    CComPtr<ISVNWcStatusInfo> info;
    tarvik::StatusBaton baton;
    HRESULT hr = CreateStatusInfo(info, &baton);
    if (FAILED(hr)) return tarvik::ReportMessage(kNoResultObject, hr);

    svn_opt_revision_t revision;
    hr = tarvik::ConvertRevision(sRev, &revision);
    if (FAILED(hr)) return hr;
    const char* target = Target(sPath, pool);

    hr = OpenRecordFactories(&baton);
    if (FAILED(hr)) return tarvik::ReportMessage(kNoResultObject, hr);

    svn_revnum_t resultRevision = SVN_INVALID_REVNUM;
    svn_error_t* error = svn_client_status4(
        &resultRevision, target, &revision, tarvik::StatusReceiver, &baton,
        tarvik::IsTrue(bRecurse) ? svn_depth_infinity : svn_depth_immediates, tarvik::IsTrue(bGetAll),
        tarvik::IsTrue(bUpdate), tarvik::IsTrue(bNoIgnore), tarvik::IsTrue(bIgnoreExternals), nullptr, m_pCtx,
        pool);
    if (error) return tarvik::ReportSvnError(error);
    return tarvik::HandOut(info, ppStatusInfo);
  });
}
