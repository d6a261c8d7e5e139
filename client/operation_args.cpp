#include "client/operation_args.h"

#include <svn_dirent_uri.h>
#include <svn_path.h>

#include "client/operation_frame.h"
#include "values/conversions.h"

namespace tarvik {

const char kBadRevision[] = "Revision must be a number, HEAD, BASE, COMMITTED, PREV or a {date}";
const char kEmptyVector[] = "Vector of files cannot be empty";
const char kVariousLengths[] = "Various lengths of vectors.";
const char kNoResultCollection[] = "Cannot create the result collection";
const char kLocalPathExpected[] = "A local path is expected, not a URL";

HRESULT ConvertRevision(BSTR text, svn_opt_revision_t* revision) {
  *revision = svn_opt_revision_t{};
  revision->kind = svn_opt_revision_unspecified;
  if (!ParseRevision(revision, BstrToUtf8(text).c_str())) return ReportMessage(kBadRevision, E_INVALIDARG);
  return S_OK;
}

HRESULT ConvertRange(BSTR start, BSTR end, apr_pool_t* pool, apr_array_header_t** ranges) {
  auto* range = static_cast<svn_opt_revision_range_t*>(apr_pcalloc(pool, sizeof(svn_opt_revision_range_t)));
  HRESULT hr = ConvertRevision(start, &range->start);
  if (SUCCEEDED(hr)) hr = ConvertRevision(end, &range->end);
  if (FAILED(hr)) return hr;
  *ranges = apr_array_make(pool, 1, sizeof(svn_opt_revision_range_t*));
  APR_ARRAY_PUSH(*ranges, svn_opt_revision_range_t*) = range;
  return S_OK;
}

LONG VectorCount(IStringVector* vector) {
  LONG count = 0;
  if (FAILED(vector->get_Count(&count)) || count < 0) return 0;
  return count;
}

CComBSTR VectorItem(IStringVector* vector, LONG index) {
  CComBSTR item;
  if (FAILED(vector->get_Item(index, &item))) item.Empty();
  return item;
}

HRESULT PairCount(IStringVector* sources, IStringVector* destinations, const char* absent, LONG* count) {
  if (!sources || !destinations) return ReportMessage(absent);
  *count = VectorCount(sources);
  if (*count != VectorCount(destinations)) return ReportMessage(kVariousLengths);
  return S_OK;
}

// The library asserts, and so ends the process, on a non-canonical local path such as "wc/" or
// "wc/./sub", or a non-canonical URL such as one holding a blank; the canonical form names the same
// item.
const char* Canonical(const char* pathOrUrl, apr_pool_t* pool) {
  if (svn_path_is_url(pathOrUrl)) return svn_uri_canonicalize(pathOrUrl, pool);
  return svn_dirent_canonicalize(pathOrUrl, pool);
}

}  // namespace tarvik

// Every local target passes here before the library reads its working copy.
const char* CSVNClient::CanonicalTarget(const std::string& path, apr_pool_t* pool) {
  const char* target = tarvik::Canonical(path.c_str(), pool);
  if (!svn_path_is_url(target)) ReopenIfStale(target, pool);
  return target;
}

const char* CSVNClient::Target(BSTR pathOrUrl, apr_pool_t* pool) {
  return CanonicalTarget(tarvik::BstrToSvnPath(pathOrUrl, pool), pool);
}

const char* CSVNClient::PlainTarget(BSTR pathOrUrl, apr_pool_t* pool) {
  return CanonicalTarget(tarvik::BstrToUtf8(pathOrUrl), pool);
}

apr_array_header_t* CSVNClient::Targets(IStringVector* vector, apr_pool_t* pool) {
  const LONG count = tarvik::VectorCount(vector);
  apr_array_header_t* targets = apr_array_make(pool, count, sizeof(const char*));
  for (LONG i = 1; i <= count; ++i) APR_ARRAY_PUSH(targets, const char*) = Target(tarvik::VectorItem(vector, i), pool);
  return targets;
}

void CSVNClient::SetLogMessage(const std::string& message, apr_pool_t* pool) {
  // The operation's hooks reset the baton before its pool goes, so the copy outlives every use.
  m_pCtx->log_msg_baton = apr_pstrmemdup(pool, message.data(), message.size());
}

HRESULT CSVNClient::CollectNotifications(CComPtr<ISVNWcNotifyVector>& vector) {
  HRESULT hr = tarvik::CreateResultObject(CLSID_SVNWcNotifyVector, vector);
  if (FAILED(hr)) return hr;
  m_NotifyBaton.pCollector = vector;  // no reference: the operation holds one until it ends
  return S_OK;
}

void CSVNClient::FollowReadOnlyRule() { m_NotifyBaton.pTouched->Start(); }
