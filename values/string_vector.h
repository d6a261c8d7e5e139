// An ordered list of strings; Item counts from 1, Remove from 0.
#pragma once

#include <atl.h>

#include <vector>

#include "TarvikSvn.h"
#include "server/resource.h"
#include "values/free_threaded_root.h"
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
                      public IDispatchImpl<string_vector::CollImpl, &IID_IStringVector, &LIBID_TarvikSvn, 1, 0> {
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

  // IStringVector; _NewEnum is the platform's enumerator over the live vector.
  STDMETHOD(get_Item)(LONG Index, BSTR* pVal) override;
  STDMETHOD(get_Count)(LONG* pVal) override;
  STDMETHOD(Add)(BSTR pVal) override;
  STDMETHOD(Remove)(LONG Index) override;
  STDMETHOD(Clear)() override;

  // m_coll (from the collection base) is guarded by the object lock.
 private:
  using CollImpl = string_vector::CollImpl;
};
