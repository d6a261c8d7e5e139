// GetStatus: the status of a working-copy tree as paths, status lines and status records.
#include <svn_dirent_uri.h>
#include <svn_path.h>

#include "client/operation_frame.h"
#include "client/status_receiver.h"
#include "values/conversions.h"

namespace {

constexpr char kBadRevision[] = "Revision must be a number, HEAD, BASE, COMMITTED, PREV or a {date}";
constexpr char kNoResultObject[] = "Cannot create the status information";

bool IsTrue(VARIANT_BOOL flag) { return flag == VARIANT_TRUE; }

// The library asserts, and so ends the process, on a non-canonical local path such as "wc/" or
// "wc/./sub"; a canonical one names the same item.
const char* CanonicalTarget(const std::string& path, apr_pool_t* pool) {
  if (svn_path_is_url(path.c_str())) return apr_pstrdup(pool, path.c_str());
  return svn_dirent_canonicalize(path.c_str(), pool);
}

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

    // A rejected text would leave the revision's kind unset; Subversion must never see that.
    svn_opt_revision_t revision = {};
    revision.kind = svn_opt_revision_unspecified;
    if (!tarvik::ParseRevision(&revision, tarvik::BstrToUtf8(sRev).c_str()))
      return tarvik::ReportMessage(kBadRevision, E_INVALIDARG);

    const char* target = CanonicalTarget(tarvik::BstrToSvnPath(sPath, pool), pool);

    hr = OpenRecordFactories(&baton);
    if (FAILED(hr)) return tarvik::ReportMessage(kNoResultObject, hr);

    svn_revnum_t resultRevision = SVN_INVALID_REVNUM;
    svn_error_t* error = svn_client_status4(
        &resultRevision, target, &revision, tarvik::StatusReceiver, &baton,
        IsTrue(bRecurse) ? svn_depth_infinity : svn_depth_immediates, IsTrue(bGetAll), IsTrue(bUpdate),
        IsTrue(bNoIgnore), IsTrue(bIgnoreExternals), nullptr, m_pCtx, pool);
    if (error) return tarvik::ReportSvnError(error);
    return tarvik::HandOut(info, ppStatusInfo);
  });
}
