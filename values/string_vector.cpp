/*
 * Appends a copy of the caller's string to the list under the object lock.
 */
#include "values/string_vector.h"

STDMETHODIMP CStringVector::Add(BSTR pVal) {
  ObjectLock lock(this);
  // NULL goes in as a NULL element; other text is copied up to its first NUL.
  CComBSTR copy(static_cast<LPCOLESTR>(pVal));
  if (pVal && !copy) return E_OUTOFMEMORY;
  return TarvikAtlEx::NoThrow([&] {
    m_coll.push_back(std::move(copy));
    return S_OK;
  });
}
