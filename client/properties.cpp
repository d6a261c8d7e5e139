// PropGet, PropSet, PropDel and PropList: the versioned properties of working-copy items and
// repository nodes.
#include <svn_string.h>

#include "client/operation_args.h"
#include "client/operation_frame.h"
#include "client/receiver_support.h"
#include "values/conversions.h"

namespace {

svn_depth_t PropertyDepth(VARIANT_BOOL recursive) {
  return tarvik::IsTrue(recursive) ? svn_depth_infinity : svn_depth_empty;
}

// PropListReceiver's baton: the gathered items, each copied into pool, since what Subversion
// passes lives only for the receiver's call.
struct PropListBaton {
  apr_array_header_t* items;
  apr_pool_t* pool;
};

// Implements svn_proplist_receiver_t; touches only the call's pool and array, never COM.
svn_error_t* PropListReceiver(void* baton, const char* path, apr_hash_t* prop_hash, apr_pool_t* pool) {
  auto* list = static_cast<PropListBaton*>(baton);
  svn_client_proplist_item_t item;
  item.node_name = svn_stringbuf_create(path, list->pool);
  item.prop_hash = prop_hash;
  APR_ARRAY_PUSH(list->items, svn_client_proplist_item_t*) = svn_client_proplist_item_dup(&item, list->pool);
  return SVN_NO_ERROR;
}

// The records of the gathered items, in the order of Subversion's reports; the properties of each
// in the order its hash yields them.
HRESULT AddPropListRecords(ISVNWcPropListVector* vector, const apr_array_header_t* items, apr_pool_t* pool) {
  tarvik::RecordFactory records;
  HRESULT hr = records.Open(CLSID_SVNWcPropList);
  for (int i = 0; SUCCEEDED(hr) && i < items->nelts; ++i) {
    const auto* item = APR_ARRAY_IDX(items, i, const svn_client_proplist_item_t*);
    CComPtr<ISVNWcPropList> record;
    hr = records.Create(record);
    if (FAILED(hr)) break;
    record->put_Path(tarvik::Text(item->node_name->data));
    for (apr_hash_index_t* hi = apr_hash_first(pool, item->prop_hash); hi; hi = apr_hash_next(hi)) {
      const void* name = nullptr;
      void* value = nullptr;
      apr_hash_this(hi, &name, nullptr, &value);
      record->AddProp(tarvik::Text(static_cast<const char*>(name)),
                      tarvik::Text(static_cast<const svn_string_t*>(value)->data));
    }
    hr = vector->Add(record);
  }
  return hr;
}

}  // namespace

STDMETHODIMP CSVNClient::PropGet(BSTR sFile, BSTR sPropName, BSTR sPegRev, BSTR sStartRev, VARIANT_BOOL bRecursive,
                                 BSTR* sVal) {
  return InOperationFrame([&](apr_pool_t* pool) -> HRESULT {
    svn_opt_revision_t peg, revision;
    HRESULT hr = tarvik::ConvertRevision(sPegRev, &peg);
    if (SUCCEEDED(hr)) hr = tarvik::ConvertRevision(sStartRev, &revision);
    if (FAILED(hr)) return hr;
    const char* target = Target(sFile, pool);
    const std::string name = tarvik::BstrToUtf8(sPropName);

    apr_hash_t* values = nullptr;
    svn_error_t* error = svn_client_propget3(&values, name.c_str(), target, &peg, &revision, nullptr,
                                             PropertyDepth(bRecursive), nullptr, m_pCtx, pool);
    if (error) return tarvik::ReportSvnError(error);
    // One value only: with several nodes carrying the property, whichever the hash yields first.
    apr_hash_index_t* first = values ? apr_hash_first(pool, values) : nullptr;
    CComBSTR value = first ? tarvik::Text(static_cast<const svn_string_t*>(apr_hash_this_val(first))->data)
                           : CComBSTR(u"");
    if (sVal) *sVal = value.Detach();
    return S_OK;
  });
}

// With no base revision, a URL target is refused by Subversion: properties change in working
// copies only.
STDMETHODIMP CSVNClient::PropSet(BSTR sFile, BSTR sPropName, BSTR sVal, VARIANT_BOOL bRecursive, VARIANT_BOOL bForce) {
  return InOperationFrame([&](apr_pool_t* pool) -> HRESULT {
    const svn_string_t* value = svn_string_create(tarvik::BstrToUtf8(sVal).c_str(), pool);
    const std::string name = tarvik::BstrToUtf8(sPropName);
    if (tarvik::SyncsFileFlags(name.c_str())) FollowReadOnlyRule();
    svn_commit_info_t* commitInfo = nullptr;
    svn_error_t* error = svn_client_propset3(&commitInfo, name.c_str(), value, Target(sFile, pool),
                                             PropertyDepth(bRecursive), tarvik::IsTrue(bForce), SVN_INVALID_REVNUM,
                                             nullptr, nullptr, m_pCtx, pool);
    if (error) return tarvik::ReportSvnError(error);
    return S_OK;
  });
}

STDMETHODIMP CSVNClient::PropDel(BSTR sFile, BSTR sPropName, VARIANT_BOOL bRecursive) {
  return InOperationFrame([&](apr_pool_t* pool) -> HRESULT {
    const char* target = Target(sFile, pool);
    const std::string name = tarvik::BstrToUtf8(sPropName);
    if (tarvik::SyncsFileFlags(name.c_str())) FollowReadOnlyRule();
    svn_commit_info_t* commitInfo = nullptr;
    svn_error_t* error = svn_client_propset3(&commitInfo, name.c_str(), nullptr, target, PropertyDepth(bRecursive),
                                             FALSE, SVN_INVALID_REVNUM, nullptr, nullptr, m_pCtx, pool);
    if (error) return tarvik::ReportSvnError(error);
    return S_OK;
  });
}

STDMETHODIMP CSVNClient::PropList(BSTR sFile, BSTR sPegRev, BSTR sStartRev, VARIANT_BOOL bRecursive,
                                  ISVNWcPropListVector** arStrings) {
  return InOperationFrame([&](apr_pool_t* pool) -> HRESULT {
    CComPtr<ISVNWcPropListVector> vector;
    HRESULT hr = tarvik::CreateResultObject(CLSID_SVNWcPropListVector, vector);
    if (FAILED(hr)) return tarvik::ReportMessage(tarvik::kNoResultCollection, hr);
    svn_opt_revision_t peg, revision;
    hr = tarvik::ConvertRevision(sPegRev, &peg);
    if (SUCCEEDED(hr)) hr = tarvik::ConvertRevision(sStartRev, &revision);
    if (FAILED(hr)) return hr;
    const char* target = Target(sFile, pool);
    PropListBaton baton = {apr_array_make(pool, 0, sizeof(svn_client_proplist_item_t*)), pool};

    svn_error_t* error = svn_client_proplist3(target, &peg, &revision, PropertyDepth(bRecursive), nullptr,
                                              PropListReceiver, &baton, m_pCtx, pool);
    if (error) return tarvik::ReportSvnError(error);
    hr = AddPropListRecords(vector, baton.items, pool);
    if (FAILED(hr)) return tarvik::ReportMessage(tarvik::kNoResultCollection, hr);
    return tarvik::HandOut(vector, arStrings);
  });
}
