#include "values/string_vector.h"

STDMETHODIMP CStringVector::get_Item(LONG Index, BSTR* pVal) {
  ObjectLock lock(this);
  return CollImpl::get_Item(Index, pVal);
}

STDMETHODIMP CStringVector::get_Count(LONG* pVal) {
  ObjectLock lock(this);
  return CollImpl::get_Count(pVal);
}

STDMETHODIMP CStringVector::Add(BSTR pVal) {
  ObjectLock lock(this);
  CComBSTR copy(static_cast<LPCOLESTR>(pVal));
  if (pVal && !copy) return E_OUTOFMEMORY;
  m_coll.push_back(std::move(copy));
  return S_OK;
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
