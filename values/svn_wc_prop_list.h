// The properties of one path.
#pragma once

#include <atl.h>

#include "TarvikSvn.h"
#include "server/resource.h"

class CSVNWcPropList
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CSVNWcPropList, &CLSID_SVNWcPropList>,
      public ISupportErrorInfo,
      public IDispatchImpl<ISVNWcPropList, &IID_ISVNWcPropList, &LIBID_TarvikSvn, 1, 0> {
 public:
  CSVNWcPropList() = default;

  DECLARE_REGISTRY_RESOURCEID(IDR_SVNWCPROPLIST)

  BEGIN_COM_MAP(CSVNWcPropList)
  COM_INTERFACE_ENTRY(ISVNWcPropList)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pUnkMarshaler.p)
  END_COM_MAP()

  DECLARE_PROTECT_FINAL_CONSTRUCT()
  DECLARE_GET_CONTROLLING_UNKNOWN()

  HRESULT FinalConstruct();
  void FinalRelease();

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
  CComPtr<IUnknown> m_pUnkMarshaler;  // set once by FinalConstruct, released by FinalRelease
};
