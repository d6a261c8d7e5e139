#include "values/string_vector.h"

#include <memory>

// Indexed directly: callers read a vector with Item from 1 to Count.
STDMETHODIMP CStringVector::get_Item(LONG Index, BSTR* pVal) {
  ObjectLock lock(this);
  if (!pVal) return E_POINTER;
  if (Index < 1) return E_INVALIDARG;
  if (static_cast<size_t>(Index) > m_coll.size()) return E_FAIL;
  return string_vector::ItemCopy::copy(pVal, std::addressof(m_coll[static_cast<size_t>(Index - 1)]));
}

STDMETHODIMP CStringVector::get_Count(LONG* pVal) {
  ObjectLock lock(this);
  return CollImpl::get_Count(pVal);
}

STDMETHODIMP CStringVector::Add(BSTR pVal) {
  ObjectLock lock(this);
  CComBSTR copy(static_cast<LPCOLESTR>(pVal));
  if (pVal && !copy) return E_OUTOFMEMORY;
  return TarvikAtlEx::NoThrow([&] {
    m_coll.push_back(std::move(copy));
    return S_OK;
  });
}

STDMETHODIMP CStringVector::Remove(LONG Index) {
  ObjectLock lock(this);
  if (Index < 0 || static_cast<size_t>(Index) >= m_coll.size()) return E_FAIL;
  m_coll.erase(m_coll.begin() + Index);
  return S_OK;
}

STDMETHODIMP CStringVector::Clear() {
  ObjectLock lock(this);
  m_coll.clear();
  return S_OK;
}
