// A map of strings ordered by the user locale's collation.
#pragma once

#include <atl.h>

#include <map>

#include "TarvikSvn.h"
#include "server/resource.h"
#include "values/collated_insert.h"
#include "values/free_threaded_root.h"
#include "values/keyed_collection.h"
#include "values/tarvik_atl_ex.h"

namespace string_map {
using Coll = std::map<TarvikAtlEx::CCollatedKey, CComBSTR, TarvikAtlEx::CCollatedLess>;
using ItemCopy = TarvikAtlEx::MapCopy<Coll, BSTR>;
using EnumCopy = TarvikAtlEx::MapCopy<Coll, VARIANT>;
using Enum = CComEnumOnSTL<IEnumVARIANT, &IID_IEnumVARIANT, VARIANT, EnumCopy, Coll>;
using Holder = TarvikAtlEx::CGenericDataHolder<Coll, CComMultiThreadModel>;
using CollImpl = TarvikAtlEx::ICollectionOnSTLCopyImpl<IStringMap, Coll, BSTR, ItemCopy, Enum, Holder>;
}  // namespace string_map

class CStringMap : public CFreeThreadedRoot<CStringMap>,
                   public CComCoClass<CStringMap, &CLSID_StringMap>,
                   public CKeyedCollectionImpl<CStringMap, string_map::CollImpl, &IID_IStringMap, string_map::ItemCopy,
                                               BSTR>,
                   public ICollatedStringMap {
 public:
  CStringMap() = default;

  DECLARE_REGISTRY_RESOURCEID(IDR_STRINGMAP)

  BEGIN_COM_MAP(CStringMap)
  COM_INTERFACE_ENTRY(IStringMap)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(ICollatedStringMap)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pUnkMarshaler.p)
  END_COM_MAP()

  DECLARE_PROTECT_FINAL_CONSTRUCT()
  DECLARE_GET_CONTROLLING_UNKNOWN()

  // IStringMap: _NewEnum, Item, Count and Remove come from CKeyedCollectionImpl.
  STDMETHOD(Add)(BSTR pKey, BSTR pVal) override;
  // ICollatedStringMap
  STDMETHOD(AddCollated)(TarvikAtlEx::CCollatedKey&& key, BSTR value) override;

  // m_coll (from the collection base) is guarded by the object lock.
};
