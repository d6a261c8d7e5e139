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

STDMETHODIMP CSVNClient::RevPropGet(BSTR sUrl, BSTR sPropName, BSTR sRev, BSTR* sVal) {
  return InOperationFrame([&](apr_pool_t* pool) -> HRESULT {
    svn_opt_revision_t revision;
    HRESULT hr = tarvik::ConvertRevision(sRev, &revision);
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
    svn_opt_revision_t revision;
    HRESULT hr = tarvik::ConvertRevision(sRev, &revision);
    if (FAILED(hr)) return hr;
    const char* url = Target(sUrl, pool);
    const std::string name = tarvik::BstrToUtf8(sPropName);

    svn_revnum_t used = SVN_INVALID_REVNUM;
    svn_error_t* error = svn_client_revprop_set2(name.c_str(), value, nullptr, url, &revision, &used,
                                                 tarvik::IsTrue(bForce), m_pCtx, pool);
    if (error) return tarvik::ReportSvnError(error);
    return S_OK;
  });
}

STDMETHODIMP CSVNClient::RevPropDel(BSTR sUrl, BSTR sPropName, BSTR sRev) {
  return InOperationFrame([&](apr_pool_t* pool) -> HRESULT {
    svn_opt_revision_t revision;
    HRESULT hr = tarvik::ConvertRevision(sRev, &revision);
    if (FAILED(hr)) return hr;
    const char* url = Target(sUrl, pool);
    const std::string name = tarvik::BstrToUtf8(sPropName);

    svn_revnum_t used = SVN_INVALID_REVNUM;
    svn_error_t* error =
        svn_client_revprop_set2(name.c_str(), nullptr, nullptr, url, &revision, &used, FALSE, m_pCtx, pool);
    if (error) return tarvik::ReportSvnError(error);
    return S_OK;
  });
}

STDMETHODIMP CSVNClient::RevPropList(BSTR sUrl, BSTR sRev, IStringVector** arListing) {
  return InOperationFrame([&](apr_pool_t* pool) -> HRESULT {
    CComPtr<IStringVector> names;
    HRESULT hr = tarvik::CreateResultObject(CLSID_StringVector, names);
    if (FAILED(hr)) return tarvik::ReportMessage(tarvik::kNoResultCollection, hr);
    svn_opt_revision_t revision;
    hr = tarvik::ConvertRevision(sRev, &revision);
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
