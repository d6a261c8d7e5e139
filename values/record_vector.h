// The ordered result collections: a vector of counted record pointers (NULL elements allowed),
// Item from 1, Remove from 0, and an enumerator over the live vector.
#pragma once

#include <atl.h>

#include <memory>
#include <vector>

#include "TarvikSvn.h"
#include "values/tarvik_atl_ex.h"

namespace record_vector {

template <class Itf, class Elem>
struct Types {
  using Element = TarvikAtlEx::CComPtrAdapt<Elem>;
  using Coll = std::vector<Element>;
  using ItemCopy = TarvikAtlEx::GenericCopy<Elem*, Element>;
  using EnumCopy = TarvikAtlEx::GenericCopy<VARIANT, Element>;
  using Enum = CComEnumOnSTL<IEnumVARIANT, &IID_IEnumVARIANT, VARIANT, EnumCopy, Coll>;
  using CollImpl = ICollectionOnSTLImpl<Itf, Coll, Elem*, ItemCopy, Enum>;
};

}  // namespace record_vector

// T is the class (its object lock guards m_coll); Clear is left to the three interfaces that have
// it, which forward to ClearAll.
template <class T, class Itf, const IID* piid, class Elem>
class CRecordVectorImpl
    : public IDispatchImpl<typename record_vector::Types<Itf, Elem>::CollImpl, piid, &LIBID_TarvikSvn, 1, 0> {
  using CollImpl = typename record_vector::Types<Itf, Elem>::CollImpl;
  using ItemCopy = typename record_vector::Types<Itf, Elem>::ItemCopy;
  using Lock = CComObjectLockT<CComMultiThreadModel>;

 public:
  // Indexed directly: callers read a vector with Item from 1 to Count.
  STDMETHOD(get_Item)(LONG Index, Elem** pVal) override {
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
  // The very pointer, without QueryInterface; NULL becomes a NULL element.
  STDMETHOD(Add)(Elem* pVal) override {
    Lock lock(static_cast<T*>(this));
    return TarvikAtlEx::NoThrow([&] {
      this->m_coll.emplace_back(pVal);
      return S_OK;
    });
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
