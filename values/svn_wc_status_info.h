// The result of a status walk: paths, status lines and status records.
#pragma once

#include <atl.h>

#include "TarvikSvn.h"
#include "server/resource.h"

class CSVNWcStatusInfo
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CSVNWcStatusInfo, &CLSID_SVNWcStatusInfo>,
      public ISupportErrorInfo,
      public IDispatchImpl<ISVNWcStatusInfo, &IID_ISVNWcStatusInfo, &LIBID_TarvikSvn, 1, 0> {
 public:
  CSVNWcStatusInfo() = default;

  DECLARE_REGISTRY_RESOURCEID(IDR_SVNWCSTATUSINFO)

  BEGIN_COM_MAP(CSVNWcStatusInfo)
  COM_INTERFACE_ENTRY(ISVNWcStatusInfo)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pUnkMarshaler.p)
  END_COM_MAP()

  DECLARE_PROTECT_FINAL_CONSTRUCT()
  DECLARE_GET_CONTROLLING_UNKNOWN()

  HRESULT FinalConstruct();
  void FinalRelease();

  // ISVNWcStatusInfo
  STDMETHOD(put_Files)(IStringVector* newVal) override;
  STDMETHOD(get_Files)(IStringVector** pVal) override;
  STDMETHOD(put_Textual)(IStringMap* newVal) override;
  STDMETHOD(get_Textual)(IStringMap** pVal) override;
  STDMETHOD(put_Binary)(ISVNWcStatusCollection* newVal) override;
  STDMETHOD(get_Binary)(ISVNWcStatusCollection** pVal) override;
  // ISupportErrorInfo
  STDMETHOD(InterfaceSupportsErrorInfo)(REFIID riid) override;

 private:
  CComPtr<IUnknown> m_pUnkMarshaler;  // set once by FinalConstruct, released by FinalRelease
};
