#include "values/string_map.h"

using TarvikAtlEx::CCollatedKey;

namespace {

// Both copies are made before the map changes, so a failed one leaves it as it was.
HRESULT Insert(string_map::Coll& map, CCollatedKey&& key, BSTR source, BSTR pVal) {
  if (key.Failed(source)) return E_OUTOFMEMORY;
  CComBSTR value(static_cast<LPCOLESTR>(pVal));
  if (pVal && !value) return E_OUTOFMEMORY;
  map.insert_or_assign(std::move(key), std::move(value));
  return S_OK;
}

}  // namespace

STDMETHODIMP CStringMap::Add(BSTR pKey, BSTR pVal) {
  ObjectLock lock(this);
  return TarvikAtlEx::NoThrow([&] { return Insert(m_coll, CCollatedKey(pKey), pKey, pVal); });
}

STDMETHODIMP CStringMap::AddCollated(const CCollatedKey& key, BSTR value) {
  ObjectLock lock(this);
  return TarvikAtlEx::NoThrow([&] { return Insert(m_coll, CCollatedKey(key), key.str(), value); });
}
