#include "values/svn_wc_status_collection.h"

using TarvikAtlEx::CCollatedKey;

namespace {

// A new path gets an entry first; then the status is replaced unless it is the one already held.
// Keys mostly come in order (a walk's paths), so the search starts at the end: one comparison
// places such a key.
HRESULT Insert(status_collection::Coll& map, CCollatedKey&& key, ISVNWcStatus* pVal) {
  auto it = map.try_emplace(map.end(), std::move(key));
  it->second = pVal;
  return S_OK;
}

}  // namespace

STDMETHODIMP CSVNWcStatusCollection::Add(BSTR pKey, ISVNWcStatus* pVal) {
  ObjectLock lock(this);
  return TarvikAtlEx::NoThrow([&] {
    CCollatedKey key(pKey);
    if (key.Failed(pKey)) return E_OUTOFMEMORY;
    return Insert(m_coll, std::move(key), pVal);
  });
}

STDMETHODIMP CSVNWcStatusCollection::AddCollated(CCollatedKey&& key, ISVNWcStatus* value) {
  ObjectLock lock(this);
  if (!key.str()) return E_OUTOFMEMORY;
  return TarvikAtlEx::NoThrow([&] { return Insert(m_coll, std::move(key), value); });
}
