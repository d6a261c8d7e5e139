// The keyed result collections: a map ordered by the user locale's collation, Item and Remove by
// key, and an enumerator over a snapshot.
#pragma once

#include <atl.h>

#include "TarvikSvn.h"
#include "values/tarvik_atl_ex.h"

// T is the class (its object lock guards m_coll); Add is left to the classes, whose values are
// copied differently. Dest is the type Item hands out.
template <class T, class CollImpl, const IID* piid, class ItemCopy, class Dest>
class CKeyedCollectionImpl : public IDispatchImpl<CollImpl, piid, &LIBID_TarvikSvn, 1, 0> {
  using Lock = CComObjectLockT<CComMultiThreadModel>;

 public:
  STDMETHOD(get__NewEnum)(IUnknown** ppUnk) override {
    Lock lock(static_cast<T*>(this));
    return CollImpl::get__NewEnum(ppUnk);
  }
  STDMETHOD(get_Item)(BSTR key, Dest* pVal) override {
    Lock lock(static_cast<T*>(this));
    return TarvikAtlEx::NoThrow([&] {
      auto it = this->m_coll.find(TarvikAtlEx::CCollatedProbe(key));
      if (it == this->m_coll.end()) return E_INVALIDARG;
      return ItemCopy::copy(pVal, &*it);
    });
  }
  STDMETHOD(get_Count)(LONG* pVal) override {
    Lock lock(static_cast<T*>(this));
    return CollImpl::get_Count(pVal);
  }
  STDMETHOD(Remove)(BSTR key) override {
    Lock lock(static_cast<T*>(this));
    return TarvikAtlEx::NoThrow([&] {
      auto it = this->m_coll.find(TarvikAtlEx::CCollatedProbe(key));
      if (it != this->m_coll.end()) this->m_coll.erase(it);
      return S_OK;
    });
  }
};
