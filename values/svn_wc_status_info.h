// The whole answer of a status query: the paths, their status lines and their status records.
#pragma once

#include <atl.h>

#include "TarvikSvn.h"
#include "server/resource.h"
#include "values/free_threaded_root.h"

class CSVNWcStatusInfo : public CFreeThreadedRoot<CSVNWcStatusInfo>,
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
  // One member per property, each guarded by the object lock.
  CComPtr<IStringVector> m_Files;
  CComPtr<IStringMap> m_Textual;
  CComPtr<ISVNWcStatusCollection> m_Binary;
};
