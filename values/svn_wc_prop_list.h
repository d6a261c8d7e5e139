// The properties of one path.
#pragma once

#include <atl.h>

#include <map>

#include "TarvikSvn.h"
#include "server/resource.h"
#include "values/free_threaded_root.h"
#include "values/tarvik_atl_ex.h"

// A path with its properties and a built-in cursor for walking them. Names are ordered and matched
// by the user locale's collation, not by code units, so two spellings that collate equal are one
// property.
class CSVNWcPropList : public CFreeThreadedRoot<CSVNWcPropList>,
                       public CComCoClass<CSVNWcPropList, &CLSID_SVNWcPropList>,
                       public ISupportErrorInfo,
                       public IDispatchImpl<ISVNWcPropList, &IID_ISVNWcPropList, &LIBID_TarvikSvn, 1, 0> {
 public:
  // m_mapProps is declared before m_itCurrent and is therefore built first, so its end() is usable
  // here; swapping the two declarations would break this.
  CSVNWcPropList() : m_itCurrent(m_mapProps.end()) {}

  DECLARE_REGISTRY_RESOURCEID(IDR_SVNWCPROPLIST)

  BEGIN_COM_MAP(CSVNWcPropList)
  COM_INTERFACE_ENTRY(ISVNWcPropList)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pUnkMarshaler.p)
  END_COM_MAP()

  DECLARE_PROTECT_FINAL_CONSTRUCT()
  DECLARE_GET_CONTROLLING_UNKNOWN()

  // ISVNWcPropList
  STDMETHOD(put_Path)(BSTR newVal) override;
  STDMETHOD(get_Path)(BSTR* pVal) override;
  STDMETHOD(get_CountProp)(LONG* pVal) override;
  STDMETHOD(AddProp)(BSTR sPropName, BSTR sPropVal) override;
  STDMETHOD(GetProp)(BSTR sPropName, BSTR* sPropVal) override;
  STDMETHOD(GetPropFirst)(BSTR* sPropName, BSTR* sPropVal) override;
  STDMETHOD(GetPropNext)(BSTR* sPropName, BSTR* sPropVal) override;
  STDMETHOD(Clear)() override;
  STDMETHOD(GetPropFirst2)(SAFEARRAY** pData) override;
  STDMETHOD(GetPropNext2)(SAFEARRAY** pData) override;
  // ISupportErrorInfo
  STDMETHOD(InterfaceSupportsErrorInfo)(REFIID riid) override;

 private:
  using PropMap = std::map<TarvikAtlEx::CCollatedKey, CComBSTR, TarvikAtlEx::CCollatedLess>;

  // The caller must hold the object lock and have checked that m_itCurrent is not end(), since it
  // is dereferenced.
  HRESULT CopyCurrent(BSTR* sPropName, BSTR* sPropVal) const;
  // Records the error text under IID_ISVNWcPropList, the interface that InterfaceSupportsErrorInfo
  // confirms, and returns E_FAIL.
  HRESULT OutOfRange();
  HRESULT ToSafeArray(HRESULT (CSVNWcPropList::*step)(BSTR*, BSTR*), SAFEARRAY** pData);

  // Guarded by the object lock.
  CComBSTR m_bstrPath;
  PropMap m_mapProps;             // in collation order of the names
  PropMap::iterator m_itCurrent;  // the cursor; m_mapProps.end() past the last property
  // Starts true so that GetPropNext works without a GetPropFirst before it.
  bool m_bRestart = true;         // the next GetPropNext starts over
};
