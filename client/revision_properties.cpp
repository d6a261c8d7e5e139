// RevPropGet, RevPropSet, RevPropDel and RevPropList: the unversioned properties of a revision.
// Whether a change is accepted is the repository's affair (its hook); a refusal is an error.
#include <svn_string.h>

#include "client/operation_args.h"
#include "client/operation_frame.h"
#include "client/path_order.h"
#include "client/receiver_support.h"
#include "values/conversions.h"

// The URL goes through Target: the revision-property functions open their session straight from
// it, and the WebDAV access layer asserts that it is canonical.

namespace {

constexpr char kRevisionNeeded[] =
    "Must specify the revision as a number, a date or 'HEAD' when operating on a revision property";

// A revision must be given: the repository layer asserts, and so ends the process, on the
// unspecified one.
HRESULT ConvertPropertyRevision(BSTR text, svn_opt_revision_t* revision) {
  HRESULT hr = tarvik::ConvertRevision(text, revision);
  if (SUCCEEDED(hr) && revision->kind == svn_opt_revision_unspecified) return tarvik::ReportMessage(kRevisionNeeded);
  return hr;
}

// RevPropSet and RevPropDel: a value, or none to delete the property. target gives the URL in the
// form the library takes.
template <class ToTarget>
HRESULT ChangeRevisionProperty(ToTarget target, BSTR sUrl, BSTR sPropName, const svn_string_t* value, BSTR sRev,
                               bool force, svn_client_ctx_t* context, apr_pool_t* pool) {
  svn_opt_revision_t revision;
  HRESULT hr = ConvertPropertyRevision(sRev, &revision);
  if (FAILED(hr)) return hr;
  const char* url = target(sUrl);
  const std::string name = tarvik::BstrToUtf8(sPropName);

  svn_revnum_t used = SVN_INVALID_REVNUM;
  svn_error_t* error = svn_client_revprop_set2(name.c_str(), value, nullptr, url, &revision, &used, force, context, pool);
  if (error) return tarvik::ReportSvnError(error);
  return S_OK;
}

}  // namespace

STDMETHODIMP CSVNClient::RevPropGet(BSTR sUrl, BSTR sPropName, BSTR sRev, BSTR* sVal) {
  return InOperationFrame([&](apr_pool_t* pool) -> HRESULT {
    svn_opt_revision_t revision;
    HRESULT hr = ConvertPropertyRevision(sRev, &revision);
    if (FAILED(hr)) return hr;
    const char* url = Target(sUrl, pool);
    const std::string name = tarvik::BstrToUtf8(sPropName);

    svn_string_t* value = nullptr;
    svn_revnum_t used = SVN_INVALID_REVNUM;
    svn_error_t* error = svn_client_revprop_get(name.c_str(), &value, url, &revision, &used, m_pCtx, pool);
    if (error) return tarvik::ReportSvnError(error);
    // A revision without the property gives the empty text.
    CComBSTR text = value ? tarvik::Text(value->data) : CComBSTR(u"");
    if (sVal) *sVal = text.Detach();
    return S_OK;
  });
}

// An empty or NULL value sets the empty value: only RevPropDel removes a property.
STDMETHODIMP CSVNClient::RevPropSet(BSTR sUrl, BSTR sPropName, BSTR sVal, BSTR sRev, VARIANT_BOOL bForce) {
  return InOperationFrame([&](apr_pool_t* pool) -> HRESULT {
    const svn_string_t* value = svn_string_create(tarvik::BstrToUtf8(sVal).c_str(), pool);
    return ChangeRevisionProperty([&](BSTR url) { return Target(url, pool); }, sUrl, sPropName, value, sRev,
                                  tarvik::IsTrue(bForce), m_pCtx, pool);
  });
}

STDMETHODIMP CSVNClient::RevPropDel(BSTR sUrl, BSTR sPropName, BSTR sRev) {
  return InOperationFrame([&](apr_pool_t* pool) -> HRESULT {
    return ChangeRevisionProperty([&](BSTR url) { return Target(url, pool); }, sUrl, sPropName, nullptr, sRev, false,
                                  m_pCtx, pool);
  });
}

STDMETHODIMP CSVNClient::RevPropList(BSTR sUrl, BSTR sRev, IStringVector** arListing) {
  return InOperationFrame([&](apr_pool_t* pool) -> HRESULT {
    CComPtr<IStringVector> names;
    HRESULT hr = tarvik::CreateResultObject(CLSID_StringVector, names);
    if (FAILED(hr)) return tarvik::ReportMessage(tarvik::kNoResultCollection, hr);
    svn_opt_revision_t revision;
    hr = ConvertPropertyRevision(sRev, &revision);
    if (FAILED(hr)) return hr;
    const char* url = Target(sUrl, pool);

    apr_hash_t* properties = nullptr;
    svn_revnum_t used = SVN_INVALID_REVNUM;
    svn_error_t* error = svn_client_revprop_list(&properties, url, &revision, &used, m_pCtx, pool);
    if (error) return tarvik::ReportSvnError(error);
    for (const tarvik::PathEntry& property : tarvik::InPathOrder(properties, pool)) {
      hr = names->Add(tarvik::Text(property.key));
      if (FAILED(hr)) return tarvik::ReportMessage(tarvik::kNoResultCollection, hr);
    }
    return tarvik::HandOut(names, arListing);
  });
}
