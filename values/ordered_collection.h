// The ordered collections: Item from 1, Remove from 0, and the platform's enumerator over the live
// vector.
#pragma once

#include <atl.h>

#include <memory>

#include "TarvikSvn.h"

// T is the class (its object lock guards m_coll); Add is left to the classes, whose elements are
// copied differently, and Clear to the interfaces that have it, which forward to ClearAll. Dest is
// the type Item hands out.
template <class T, class CollImpl, const IID* piid, class ItemCopy, class Dest>
class COrderedCollectionImpl : public IDispatchImpl<CollImpl, piid, &LIBID_TarvikSvn, 1, 0> {
  using Lock = CComObjectLockT<CComMultiThreadModel>;

 public:
  // Indexed directly: callers read a vector with Item from 1 to Count.
  STDMETHOD(get_Item)(LONG Index, Dest* pVal) override {
    Lock lock(static_cast<T*>(this));
    if (!pVal) return E_POINTER;
    if (Index < 1) return E_INVALIDARG;
    if (static_cast<size_t>(Index) > this->m_coll.size()) return E_FAIL;
    return ItemCopy::copy(pVal, std::addressof(this->m_coll[static_cast<size_t>(Index - 1)]));
  }
  STDMETHOD(get_Count)(LONG* pVal) override {
    Lock lock(static_cast<T*>(this));
    return CollImpl::get_Count(pVal);
  }
  STDMETHOD(Remove)(LONG Index) override {
    Lock lock(static_cast<T*>(this));
    if (Index < 0 || static_cast<size_t>(Index) >= this->m_coll.size()) return E_FAIL;
    this->m_coll.erase(this->m_coll.begin() + Index);
    return S_OK;
  }

 protected:
  HRESULT ClearAll() {
    Lock lock(static_cast<T*>(this));
    this->m_coll.clear();
    return S_OK;
  }
};
