#include "values/string_map.h"

using TarvikAtlEx::CCollatedKey;

namespace {

// The value is copied before the map changes, so a failed copy leaves it as it was. Keys mostly come
// in order (a walk's paths), so the search starts at the end: one comparison places such a key.
HRESULT Insert(string_map::Coll& map, CCollatedKey&& key, BSTR pVal) {
  CComBSTR value(static_cast<LPCOLESTR>(pVal));
  if (pVal && !value) return E_OUTOFMEMORY;
  map.insert_or_assign(map.end(), std::move(key), std::move(value));
  return S_OK;
}

}  // namespace

STDMETHODIMP CStringMap::Add(BSTR pKey, BSTR pVal) {
  ObjectLock lock(this);
  return TarvikAtlEx::NoThrow([&] {
    CCollatedKey key(pKey);
    if (key.Failed(pKey)) return E_OUTOFMEMORY;
    return Insert(m_coll, std::move(key), pVal);
  });
}

STDMETHODIMP CStringMap::AddCollated(CCollatedKey&& key, BSTR value) {
  ObjectLock lock(this);
  if (!key.str()) return E_OUTOFMEMORY;
  return TarvikAtlEx::NoThrow([&] { return Insert(m_coll, std::move(key), value); });
}
