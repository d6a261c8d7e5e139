#include "values/svn_wc_status_collection.h"

using TarvikAtlEx::CCollatedKey;

namespace {

// A new path gets an entry first; then the status is replaced unless it is the one already held.
HRESULT Insert(status_collection::Coll& map, CCollatedKey&& key, BSTR source, ISVNWcStatus* pVal) {
  if (key.Failed(source)) return E_OUTOFMEMORY;
  auto it = map.try_emplace(std::move(key)).first;
  it->second = pVal;
  return S_OK;
}

}  // namespace

STDMETHODIMP CSVNWcStatusCollection::Add(BSTR pKey, ISVNWcStatus* pVal) {
  ObjectLock lock(this);
  return TarvikAtlEx::NoThrow([&] { return Insert(m_coll, CCollatedKey(pKey), pKey, pVal); });
}

STDMETHODIMP CSVNWcStatusCollection::AddCollated(const CCollatedKey& key, ISVNWcStatus* value) {
  ObjectLock lock(this);
  return TarvikAtlEx::NoThrow([&] { return Insert(m_coll, CCollatedKey(key), key.str(), value); });
}
