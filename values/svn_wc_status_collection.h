// The status records of a status walk, keyed by path in the user locale's collation order.
#pragma once

#include <atl.h>

#include <map>

#include "TarvikSvn.h"
#include "server/resource.h"
#include "values/collated_insert.h"
#include "values/free_threaded_root.h"
#include "values/keyed_collection.h"
#include "values/tarvik_atl_ex.h"

namespace status_collection {
using Element = TarvikAtlEx::CComPtrAdapt<ISVNWcStatus>;
using Coll = std::map<TarvikAtlEx::CCollatedKey, Element, TarvikAtlEx::CCollatedLess>;
using ItemCopy = TarvikAtlEx::MapCopy<Coll, ISVNWcStatus*>;
using EnumCopy = TarvikAtlEx::MapCopy<Coll, VARIANT>;
using Enum = CComEnumOnSTL<IEnumVARIANT, &IID_IEnumVARIANT, VARIANT, EnumCopy, Coll>;
using Holder = TarvikAtlEx::CGenericDataHolder<Coll, CComMultiThreadModel>;
using CollImpl =
    TarvikAtlEx::ICollectionOnSTLCopyImpl<ISVNWcStatusCollection, Coll, ISVNWcStatus*, ItemCopy, Enum, Holder>;
}  // namespace status_collection

class CSVNWcStatusCollection
    : public CFreeThreadedRoot<CSVNWcStatusCollection>,
      public CComCoClass<CSVNWcStatusCollection, &CLSID_SVNWcStatusCollection>,
      public CKeyedCollectionImpl<CSVNWcStatusCollection, status_collection::CollImpl, &IID_ISVNWcStatusCollection,
                                  status_collection::ItemCopy, ISVNWcStatus*>,
      public ICollatedStatusCollection {
 public:
  CSVNWcStatusCollection() = default;

  DECLARE_REGISTRY_RESOURCEID(IDR_SVNWCSTATUSCOLLECTION)

  BEGIN_COM_MAP(CSVNWcStatusCollection)
  COM_INTERFACE_ENTRY(ISVNWcStatusCollection)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(ICollatedStatusCollection)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pUnkMarshaler.p)
  END_COM_MAP()

  DECLARE_PROTECT_FINAL_CONSTRUCT()
  DECLARE_GET_CONTROLLING_UNKNOWN()

  // ISVNWcStatusCollection: _NewEnum, Item, Count and Remove come from CKeyedCollectionImpl.
  STDMETHOD(Add)(BSTR pKey, ISVNWcStatus* pVal) override;
  // ICollatedStatusCollection
  STDMETHOD(AddCollated)(TarvikAtlEx::CCollatedKey&& key, ISVNWcStatus* value) override;

  // m_coll (from the collection base) is guarded by the object lock.
};
