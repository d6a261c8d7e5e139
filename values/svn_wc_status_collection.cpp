#include "values/svn_wc_status_collection.h"

using TarvikAtlEx::CCollatedKey;

STDMETHODIMP CSVNWcStatusCollection::get__NewEnum(IUnknown** ppUnk) {
  ObjectLock lock(this);
  return CollImpl::get__NewEnum(ppUnk);
}

STDMETHODIMP CSVNWcStatusCollection::get_Item(BSTR nIndex, ISVNWcStatus** pVal) {
  ObjectLock lock(this);
  return TarvikAtlEx::NoThrow([&] {
    auto it = m_coll.find(CCollatedKey::SortKeyOf(nIndex));
    if (it == m_coll.end()) return E_INVALIDARG;
    return status_collection::ItemCopy::copy(pVal, &*it);
  });
}

STDMETHODIMP CSVNWcStatusCollection::get_Count(LONG* pVal) {
  ObjectLock lock(this);
  return CollImpl::get_Count(pVal);
}

// A new path gets an entry first; then the status is replaced unless it is the one already held.
STDMETHODIMP CSVNWcStatusCollection::Add(BSTR pKey, ISVNWcStatus* pVal) {
  ObjectLock lock(this);
  return TarvikAtlEx::NoThrow([&] {
    CCollatedKey key(pKey);
    if (key.Failed(pKey)) return E_OUTOFMEMORY;
    auto it = m_coll.try_emplace(std::move(key)).first;
    it->second = pVal;
    return S_OK;
  });
}

STDMETHODIMP CSVNWcStatusCollection::Remove(BSTR pKey) {
  ObjectLock lock(this);
  return TarvikAtlEx::NoThrow([&] {
    auto it = m_coll.find(CCollatedKey::SortKeyOf(pKey));
    if (it != m_coll.end()) m_coll.erase(it);
    return S_OK;
  });
}
