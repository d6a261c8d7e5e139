#include "values/svn_wc_status_collection.h"

using TarvikAtlEx::CCollatedKey;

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
