// The record of one log entry with its changed paths.
#pragma once

#include <atl.h>

#include <vector>

#include "TarvikSvn.h"
#include "server/resource.h"
#include "values/free_threaded_root.h"

class CSVNWcLog : public CFreeThreadedRoot<CSVNWcLog>,
                  public CComCoClass<CSVNWcLog, &CLSID_SVNWcLog>,
                  public ISupportErrorInfo,
                  public IDispatchImpl<ISVNWcLog, &IID_ISVNWcLog, &LIBID_TarvikSvn, 1, 0> {
 public:
  CSVNWcLog() = default;

  DECLARE_REGISTRY_RESOURCEID(IDR_SVNWCLOG)

  BEGIN_COM_MAP(CSVNWcLog)
  COM_INTERFACE_ENTRY(ISVNWcLog)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pUnkMarshaler.p)
  END_COM_MAP()

  DECLARE_PROTECT_FINAL_CONSTRUCT()
  DECLARE_GET_CONTROLLING_UNKNOWN()

  // ISVNWcLog
  STDMETHOD(put_Revision)(LONG newVal) override;
  STDMETHOD(get_Revision)(LONG* pVal) override;
  STDMETHOD(put_Author)(BSTR newVal) override;
  STDMETHOD(get_Author)(BSTR* pVal) override;
  STDMETHOD(put_Date)(BSTR newVal) override;
  STDMETHOD(get_Date)(BSTR* pVal) override;
  STDMETHOD(put_Message)(BSTR newVal) override;
  STDMETHOD(get_Message)(BSTR* pVal) override;
  STDMETHOD(get_CountChangedPaths)(LONG* pVal) override;
  STDMETHOD(AddChangedPath)(BSTR sPath, BSTR cAction, BSTR sCopyFrom, LONG nCopyRev) override;
  STDMETHOD(GetChangedPath)(LONG iIndex, BSTR* sPath, BSTR* cAction, BSTR* sCopyFrom, LONG* nCopyRev) override;
  STDMETHOD(Clear)() override;
  // ISupportErrorInfo
  STDMETHOD(InterfaceSupportsErrorInfo)(REFIID riid) override;

 private:
  // Guarded by the object lock.
  LONG m_Revision = 0;
  CComBSTR m_Author;
  CComBSTR m_Date;  // a text, not a time stamp
  CComBSTR m_Message;
  // Parallel lists: entry i of each describes changed path i; always of one length.
  std::vector<CComBSTR> m_vecChangedPaths;
  std::vector<CComBSTR> m_vecActions;
  std::vector<CComBSTR> m_vecCopyFromPaths;
  std::vector<LONG> m_vecCopyFromRevs;
};
