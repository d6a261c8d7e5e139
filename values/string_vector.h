// An ordered list of strings; Item counts from 1, Remove from 0.
#pragma once

#include <atl.h>

#include <vector>

#include "TarvikSvn.h"
#include "server/resource.h"
#include "values/free_threaded_root.h"
#include "values/ordered_collection.h"
#include "values/tarvik_atl_ex.h"

namespace string_vector {
using Coll = std::vector<CComBSTR>;
using ItemCopy = TarvikAtlEx::GenericCopy<BSTR, CComBSTR>;
using EnumCopy = TarvikAtlEx::GenericCopy<VARIANT, CComBSTR>;
using Enum = CComEnumOnSTL<IEnumVARIANT, &IID_IEnumVARIANT, VARIANT, EnumCopy, Coll>;
using CollImpl = ICollectionOnSTLImpl<IStringVector, Coll, BSTR, ItemCopy, Enum>;
}  // namespace string_vector

class CStringVector : public CFreeThreadedRoot<CStringVector>,
                      public CComCoClass<CStringVector, &CLSID_StringVector>,
                      public COrderedCollectionImpl<CStringVector, string_vector::CollImpl, &IID_IStringVector,
                                                     string_vector::ItemCopy, BSTR, string_vector::Enum> {
 public:
  CStringVector() = default;

  DECLARE_REGISTRY_RESOURCEID(IDR_STRINGVECTOR)

  BEGIN_COM_MAP(CStringVector)
  COM_INTERFACE_ENTRY(IStringVector)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pUnkMarshaler.p)
  END_COM_MAP()

  DECLARE_PROTECT_FINAL_CONSTRUCT()
  DECLARE_GET_CONTROLLING_UNKNOWN()

  // IStringVector: _NewEnum, Item, Count and Remove come from COrderedCollectionImpl.
  STDMETHOD(Add)(BSTR pVal) override;
  STDMETHOD(Clear)() override { return ClearAll(); }

  // m_coll (from the collection base) is guarded by the object lock.
};
