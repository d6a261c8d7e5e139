#include "values/string_map.h"

using TarvikAtlEx::CCollatedKey;

// Both copies are made before the map changes, so a failed one leaves it as it was.
STDMETHODIMP CStringMap::Add(BSTR pKey, BSTR pVal) {
  ObjectLock lock(this);
  return TarvikAtlEx::NoThrow([&] {
    CCollatedKey key(pKey);
    if (key.Failed(pKey)) return E_OUTOFMEMORY;
    CComBSTR value(static_cast<LPCOLESTR>(pVal));
    if (pVal && !value) return E_OUTOFMEMORY;
    m_coll.insert_or_assign(std::move(key), std::move(value));
    return S_OK;
  });
}
