// Copy, CheckOut, Switch and Relocate: working copies made, copied within, and pointed elsewhere.
#include <svn_dirent_uri.h>
#include <svn_path.h>

#include "client/operation_frame.h"
#include "values/conversions.h"

namespace {

constexpr char kNoSource[] = "Vector of sources cannot be empty";
constexpr char kNoCheckoutPaths[] = "No any files specified";
constexpr char kLocalPathAlone[] = "Putting local path as the last path you must provide at least one URL first";
constexpr char kNotAnUrl[] = "Path \"%s\" is not an URL";
constexpr char kPathAbsent[] = "Path is absent.";

// A copy source from a canonical path or URL with an optional "@peg" suffix; every source of one
// call shares its operative revision.
svn_error_t* MakeCopySource(const char* target, const svn_opt_revision_t* revision, apr_pool_t* pool,
                            svn_client_copy_source_t** source) {
  auto* peg = static_cast<svn_opt_revision_t*>(apr_pcalloc(pool, sizeof(svn_opt_revision_t)));
  const char* path = nullptr;
  SVN_ERR(svn_opt_parse_path(peg, &path, target, pool));
  *source = static_cast<svn_client_copy_source_t*>(apr_palloc(pool, sizeof(svn_client_copy_source_t)));
  // Splitting "dir/@5" leaves "dir/", which the library would refuse with an assertion.
  (*source)->path = tarvik::Canonical(path, pool);
  (*source)->revision = revision;
  (*source)->peg_revision = peg;
  return SVN_NO_ERROR;
}

// The local directory a URL is checked out to when no path names it: its last component, decoded,
// in the canonical form the library's joins insist on.
const char* CheckoutName(const char* url, apr_pool_t* pool) {
  return svn_dirent_canonicalize(svn_uri_basename(url, pool), pool);
}

}  // namespace

STDMETHODIMP CSVNClient::Copy(IStringVector* arPathsSrc, IStringVector* arPathsDst, BSTR sComment,
                              BSTR sStartRevision) {
  return InOperationFrame([&](apr_pool_t* pool) -> HRESULT {
    if (!arPathsSrc || !arPathsDst) return tarvik::ReportMessage(tarvik::kEmptyVector);
    svn_opt_revision_t revision;
    HRESULT hr = tarvik::ConvertRevision(sStartRevision, &revision);
    if (FAILED(hr)) return hr;
    SetLogMessage(tarvik::CommentToUtf8(sComment), pool);
    const LONG sources = tarvik::VectorCount(arPathsSrc);
    const LONG destinations = tarvik::VectorCount(arPathsDst);
    const auto copy = [&](const apr_array_header_t* list, const char* destination) {
      svn_commit_info_t* commitInfo = nullptr;
      return svn_client_copy5(&commitInfo, list, destination, true, true, false, nullptr, m_pCtx, pool);
    };

    if (destinations == 1) {
      // The library takes no empty source list.
      if (sources == 0) return tarvik::ReportMessage(kNoSource);
      apr_array_header_t* list = apr_array_make(pool, sources, sizeof(svn_client_copy_source_t*));
      for (LONG i = 1; i <= sources; ++i) {
        svn_client_copy_source_t** slot = &APR_ARRAY_PUSH(list, svn_client_copy_source_t*);
        hr = tarvik::SvnResult(MakeCopySource(Target(tarvik::VectorItem(arPathsSrc, i), pool), &revision, pool, slot));
        if (FAILED(hr)) return hr;
      }
      return tarvik::SvnResult(copy(list, Target(tarvik::VectorItem(arPathsDst, 1), pool)));
    }
    if (sources != destinations) return tarvik::ReportMessage(tarvik::kVariousLengths);
    return ForEachPair(arPathsSrc, arPathsDst, sources, pool,
                       [&](const char* source, const char* destination) -> svn_error_t* {
                         apr_array_header_t* list = apr_array_make(pool, 1, sizeof(svn_client_copy_source_t*));
                         SVN_ERR(MakeCopySource(source, &revision, pool,
                                                &APR_ARRAY_PUSH(list, svn_client_copy_source_t*)));
                         return copy(list, destination);
                       });
  });
}

// One or more URLs, optionally followed by the local path they go to, as on the command line.
STDMETHODIMP CSVNClient::CheckOut(IStringVector* arPaths, BSTR sPegRevision, BSTR sStartRevision,
                                  VARIANT_BOOL bRecursive, VARIANT_BOOL bIgnoreExternals) {
  return InOperationFrame([&](apr_pool_t* pool) -> HRESULT {
    if (!arPaths) return tarvik::ReportMessage(kNoCheckoutPaths);
    LONG count = tarvik::VectorCount(arPaths);
    if (count == 0) return S_OK;
    svn_opt_revision_t peg, revision;
    HRESULT hr = tarvik::ConvertRevision(sPegRevision, &peg);
    if (SUCCEEDED(hr)) hr = tarvik::ConvertRevision(sStartRevision, &revision);
    if (FAILED(hr)) return hr;
    if (revision.kind == svn_opt_revision_unspecified) revision.kind = svn_opt_revision_head;

    // The last item decides: a URL is checked out like the others; a path is where they all go.
    // The base outlives the pool, which is cleared before each checkout.
    std::string base;
    const char* last = Target(tarvik::VectorItem(arPaths, count), pool);
    if (svn_path_is_url(last)) {
      if (count == 1) base = CheckoutName(last, pool);
    } else {
      if (count == 1) return tarvik::ReportMessage(kLocalPathAlone);
      base = last;
      --count;
    }

    FollowReadOnlyRule();
    for (LONG i = 1; i <= count; ++i) {
      apr_pool_clear(pool);
      const CComBSTR item = tarvik::VectorItem(arPaths, i);
      const char* url = Target(item, pool);
      if (!svn_path_is_url(url))
        return tarvik::ReportMessage(tarvik::FormatString(kNotAnUrl, tarvik::BstrToAnsi(item).c_str()).c_str(),
                                     E_FAIL);
      url = svn_uri_canonicalize(svn_path_uri_autoescape(url, pool), pool);
      const char* target = count == 1 ? base.c_str() : svn_dirent_join(base.c_str(), CheckoutName(url, pool), pool);
      ReopenIfStale(target, pool);
      hr = tarvik::SvnResult(svn_client_checkout3(nullptr, url, target, &peg, &revision,
                                                  tarvik::RecursionDepth(bRecursive, svn_depth_files),
                                                  tarvik::IsTrue(bIgnoreExternals), false, m_pCtx, pool));
      if (FAILED(hr)) return hr;
      // Noted now, the new copy is known to be gone should it be removed before the next checkout.
      ReopenIfStale(target, pool);
    }
    return S_OK;
  });
}

STDMETHODIMP CSVNClient::Switch(BSTR sPath, BSTR sSwitchURL, BSTR sRevision, VARIANT_BOOL bRecursive) {
  return InOperationFrame([&](apr_pool_t* pool) -> HRESULT {
    const char* path = Target(sPath, pool);
    const char* url = Target(sSwitchURL, pool);
    svn_opt_revision_t revision;
    HRESULT hr = tarvik::ConvertRevision(sRevision, &revision);
    if (FAILED(hr)) return hr;
    FollowReadOnlyRule();
    return tarvik::SvnResult(svn_client_switch2(nullptr, path, url, &revision, &revision,
                                                tarvik::RecursionDepth(bRecursive, svn_depth_files), false, false,
                                                false, m_pCtx, pool));
  });
}

STDMETHODIMP CSVNClient::Relocate(BSTR sPath, BSTR sFrom, BSTR sTo, VARIANT_BOOL bRecursive) {
  return InOperationFrame([&](apr_pool_t* pool) -> HRESULT {
    if (!sPath || !sFrom || !sTo) return tarvik::ReportMessage(kPathAbsent);
    const char* from = Target(sFrom, pool);
    const char* to = Target(sTo, pool);
    const char* path = Target(sPath, pool);
    return tarvik::SvnResult(svn_client_relocate(path, from, to, tarvik::IsTrue(bRecursive), m_pCtx, pool));
  });
}
