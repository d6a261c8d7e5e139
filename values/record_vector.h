// The ordered result collections: a vector of counted record pointers (NULL elements allowed),
// Item from 1, Remove from 0, and a locked enumerator over the live vector.
#pragma once

#include <atl.h>

#include <vector>

#include "TarvikSvn.h"
#include "values/ordered_collection.h"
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
    : public COrderedCollectionImpl<T, typename record_vector::Types<Itf, Elem>::CollImpl, piid,
                                    typename record_vector::Types<Itf, Elem>::ItemCopy, Elem*,
                                    typename record_vector::Types<Itf, Elem>::Enum> {
  using Lock = CComObjectLockT<CComMultiThreadModel>;

 public:
  // The very pointer, without QueryInterface; NULL becomes a NULL element.
  STDMETHOD(Add)(Elem* pVal) override {
    Lock lock(static_cast<T*>(this));
    return TarvikAtlEx::NoThrow([&] {
      this->m_coll.emplace_back(pVal);
      return S_OK;
    });
  }
};
