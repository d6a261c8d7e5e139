// Log, Info, List, Annotate and Cat: history and content of working copies and repositories.
#include <svn_diff.h>
#include <svn_path.h>
#include <svn_props.h>

#include "client/operation_args.h"
#include "client/operation_frame.h"
#include "client/path_order.h"
#include "client/query_receivers.h"
#include "values/conversions.h"

namespace {

constexpr char kOneWorkingCopyTarget[] = "When specifying working copy paths, only one target may be given";
constexpr char kRelativeAfterUrl[] = "Only relative paths can be specified after a URL";

svn_depth_t InfoDepth(VARIANT_BOOL recursive) {
  return tarvik::IsTrue(recursive) ? svn_depth_infinity : svn_depth_empty;
}

svn_depth_t ListDepth(VARIANT_BOOL recurse) {
  return tarvik::IsTrue(recurse) ? svn_depth_infinity : svn_depth_immediates;
}

// Several targets are one URL followed by paths relative to it; a single target may be either.
HRESULT CheckLogTargets(const apr_array_header_t* targets) {
  if (targets->nelts < 2) return S_OK;
  if (!svn_path_is_url(APR_ARRAY_IDX(targets, 0, const char*)))
    return tarvik::ReportMessage(kOneWorkingCopyTarget, E_FAIL);
  for (int i = 1; i < targets->nelts; ++i)
    if (svn_path_is_url(APR_ARRAY_IDX(targets, i, const char*))) return tarvik::ReportMessage(kRelativeAfterUrl, E_FAIL);
  return S_OK;
}

apr_array_header_t* LogRevisionProperties(apr_pool_t* pool) {
  apr_array_header_t* names = apr_array_make(pool, 3, sizeof(const char*));
  APR_ARRAY_PUSH(names, const char*) = SVN_PROP_REVISION_AUTHOR;
  APR_ARRAY_PUSH(names, const char*) = SVN_PROP_REVISION_DATE;
  APR_ARRAY_PUSH(names, const char*) = SVN_PROP_REVISION_LOG;
  return names;
}

// The listed names in path order, a directory's with a "/" after it.
HRESULT AddListedNames(IStringVector* listing, apr_hash_t* entries, apr_pool_t* pool) {
  for (const tarvik::PathEntry& entry : tarvik::InPathOrder(entries, pool)) {
    std::string name = entry.key;
    if (static_cast<const svn_dirent_t*>(entry.value)->kind == svn_node_dir) name += '/';
    HRESULT hr = listing->Add(tarvik::Text(name.c_str()));
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

}  // namespace

STDMETHODIMP CSVNClient::Log(IStringVector* arStrings, BSTR sStartRev, BSTR sEndRev, LONG lLimit,
                             VARIANT_BOOL bVerbose, VARIANT_BOOL bStopOnCopy, ISVNWcLogVector** arLogs) {
  return InOperationFrame([&](apr_pool_t* pool) -> HRESULT {
    if (!arStrings) return tarvik::ReportMessage(tarvik::kEmptyVector);
    tarvik::LogBaton baton;
    HRESULT hr = tarvik::CreateResultObject(CLSID_SVNWcLogVector, baton.logs);
    if (SUCCEEDED(hr)) hr = baton.records.Open(CLSID_SVNWcLog);
    if (FAILED(hr)) return tarvik::ReportMessage(tarvik::kNoResultCollection, hr);

    apr_array_header_t* ranges = nullptr;
    hr = tarvik::ConvertRange(sStartRev, sEndRev, pool, &ranges);
    if (FAILED(hr)) return hr;
    const apr_array_header_t* targets = Targets(arStrings, pool);
    // The library needs at least one target.
    if (targets->nelts == 0) return tarvik::ReportMessage(tarvik::kEmptyVector);
    hr = CheckLogTargets(targets);
    if (FAILED(hr)) return hr;

    svn_opt_revision_t peg{};
    peg.kind = svn_opt_revision_unspecified;
    svn_error_t* error = svn_client_log5(targets, &peg, ranges, lLimit, tarvik::IsTrue(bVerbose),
                                         tarvik::IsTrue(bStopOnCopy), FALSE, LogRevisionProperties(pool),
                                         tarvik::LogReceiver, &baton, m_pCtx, pool);
    if (error) return tarvik::ReportSvnError(error);
    return tarvik::HandOut(baton.logs, arLogs);
  });
}

STDMETHODIMP CSVNClient::Info(IStringVector* arPathsForInfo, BSTR sPegRev, BSTR sStartRev, VARIANT_BOOL bRecursive,
                              ISVNWcInfoVector** arInfo) {
  return InOperationFrame([&](apr_pool_t* pool) -> HRESULT {
    if (!arPathsForInfo) return tarvik::ReportMessage(tarvik::kEmptyVector);
    tarvik::InfoBaton baton;
    HRESULT hr = tarvik::CreateResultObject(CLSID_SVNWcInfoVector, baton.infos);
    if (SUCCEEDED(hr)) hr = baton.records.Open(CLSID_SVNWcInfo);
    if (SUCCEEDED(hr)) hr = baton.locks.Open(CLSID_SVNLock);
    if (FAILED(hr)) return tarvik::ReportMessage(tarvik::kNoResultCollection, hr);
    svn_opt_revision_t peg, revision;
    hr = tarvik::ConvertRevision(sPegRev, &peg);
    if (SUCCEEDED(hr)) hr = tarvik::ConvertRevision(sStartRev, &revision);
    if (FAILED(hr)) return hr;

    // With neither revision given the library reads the working copy, and would take a URL for a
    // local path; a URL then names its head, as on the command line.
    svn_opt_revision_t head{};
    head.kind = svn_opt_revision_head;
    const bool fromWorkingCopy =
        peg.kind == svn_opt_revision_unspecified && revision.kind == svn_opt_revision_unspecified;

    const apr_array_header_t* targets = Targets(arPathsForInfo, pool);
    for (int i = 0; i < targets->nelts; ++i) {
      const char* target = APR_ARRAY_IDX(targets, i, const char*);
      const svn_opt_revision_t* itemPeg = fromWorkingCopy && svn_path_is_url(target) ? &head : &peg;
      svn_error_t* error = svn_client_info2(target, itemPeg, &revision, tarvik::InfoReceiver, &baton,
                                            InfoDepth(bRecursive), nullptr, m_pCtx, pool);
      if (error) return tarvik::ReportSvnError(error);
    }
    return tarvik::HandOut(baton.infos, arInfo);
  });
}

STDMETHODIMP CSVNClient::List(BSTR sPath, BSTR sPegRevision, BSTR sRevision, VARIANT_BOOL bRecurse,
                              IStringVector** arListing) {
  return InOperationFrame([&](apr_pool_t* pool) -> HRESULT {
    if (!arListing) return tarvik::ReportMessage(tarvik::kEmptyVector);
    CComPtr<IStringVector> listing;
    HRESULT hr = tarvik::CreateResultObject(CLSID_StringVector, listing);
    if (FAILED(hr)) return tarvik::ReportMessage(tarvik::kNoResultCollection, hr);
    svn_opt_revision_t peg, revision;
    hr = tarvik::ConvertRevision(sPegRevision, &peg);
    if (SUCCEEDED(hr)) hr = tarvik::ConvertRevision(sRevision, &revision);
    if (FAILED(hr)) return hr;
    const char* target = Target(sPath, pool);
    tarvik::ListBaton baton = {apr_hash_make(pool), pool};

    svn_error_t* error = svn_client_list2(target, &peg, &revision, ListDepth(bRecurse), SVN_DIRENT_ALL, FALSE,
                                          tarvik::ListReceiver, &baton, m_pCtx, pool);
    if (error) return tarvik::ReportSvnError(error);
    hr = AddListedNames(listing, baton.entries, pool);
    if (FAILED(hr)) return tarvik::ReportMessage(tarvik::kNoResultCollection, hr);
    return tarvik::HandOut(listing, arListing);
  });
}

STDMETHODIMP CSVNClient::Annotate(BSTR sFile, BSTR sPegRev, BSTR sStartRev, BSTR sEndRev, ISVNWcAnnVector** arAnns) {
  return InOperationFrame([&](apr_pool_t* pool) -> HRESULT {
    svn_opt_revision_t start, end, peg;
    HRESULT hr = tarvik::ConvertRevision(sStartRev, &start);
    if (SUCCEEDED(hr)) hr = tarvik::ConvertRevision(sEndRev, &end);
    if (SUCCEEDED(hr)) hr = tarvik::ConvertRevision(sPegRev, &peg);
    if (FAILED(hr)) return hr;
    const char* target = Target(sFile, pool);
    tarvik::BlameBaton baton;
    hr = tarvik::CreateResultObject(CLSID_SVNWcAnnVector, baton.lines);
    if (SUCCEEDED(hr)) hr = baton.records.Open(CLSID_SVNWcAnn);
    if (FAILED(hr)) return tarvik::ReportMessage(tarvik::kNoResultCollection, hr);

    svn_error_t* error = svn_client_blame4(target, &peg, &start, &end, svn_diff_file_options_create(pool), FALSE,
                                           FALSE, tarvik::BlameReceiver, &baton, m_pCtx, pool);
    if (error) return tarvik::ReportSvnError(error);
    return tarvik::HandOut(baton.lines, arAnns);
  });
}

STDMETHODIMP CSVNClient::Cat(BSTR sFile, BSTR sPegRev, BSTR sStartRev, BSTR* sVal) {
  return InOperationFrame([&](apr_pool_t* pool) -> HRESULT {
    svn_opt_revision_t peg, revision;
    HRESULT hr = tarvik::ConvertRevision(sPegRev, &peg);
    if (SUCCEEDED(hr)) hr = tarvik::ConvertRevision(sStartRev, &revision);
    if (FAILED(hr)) return hr;
    tarvik::CatText text;
    svn_stream_t* out = tarvik::MakeCatStream(&text, pool);

    svn_error_t* error = svn_client_cat2(out, Target(sFile, pool), &peg, &revision, m_pCtx, pool);
    if (error && text.exhausted()) {
      svn_error_clear(error);
      return E_UNEXPECTED;
    }
    if (error) return tarvik::ReportSvnError(error);
    CComBSTR result;
    if (!text.Finish(&result.m_str)) return E_UNEXPECTED;
    if (sVal) *sVal = result.Detach();
    return S_OK;
  });
}
