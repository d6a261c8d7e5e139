#include "values/string_map.h"

using TarvikAtlEx::CCollatedKey;

STDMETHODIMP CStringMap::get__NewEnum(IUnknown** ppUnk) {
  ObjectLock lock(this);
  return CollImpl::get__NewEnum(ppUnk);
}

STDMETHODIMP CStringMap::get_Item(BSTR Index, BSTR* pVal) {
  ObjectLock lock(this);
  return TarvikAtlEx::NoThrow([&] {
    auto it = m_coll.find(CCollatedKey::SortKeyOf(Index));
    if (it == m_coll.end()) return E_INVALIDARG;
    return string_map::ItemCopy::copy(pVal, &*it);
  });
}

STDMETHODIMP CStringMap::get_Count(LONG* pVal) {
  ObjectLock lock(this);
  return CollImpl::get_Count(pVal);
}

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

STDMETHODIMP CStringMap::Remove(BSTR pKey) {
  ObjectLock lock(this);
  return TarvikAtlEx::NoThrow([&] {
    auto it = m_coll.find(CCollatedKey::SortKeyOf(pKey));
    if (it != m_coll.end()) m_coll.erase(it);
    return S_OK;
  });
}
