// The record of one annotated line.
#pragma once

#include <atl.h>

#include "TarvikSvn.h"
#include "server/resource.h"
#include "values/free_threaded_root.h"

// The fields are set by separate calls, and the lock covers one call at a time. A reader on
// another thread can therefore see a half-filled record unless it is filled before it is shared.
class CSVNWcAnn : public CFreeThreadedRoot<CSVNWcAnn>,
                  public CComCoClass<CSVNWcAnn, &CLSID_SVNWcAnn>,
                  public ISupportErrorInfo,
                  public IDispatchImpl<ISVNWcAnn, &IID_ISVNWcAnn, &LIBID_TarvikSvn, 1, 0> {
 public:
  CSVNWcAnn() = default;

  DECLARE_REGISTRY_RESOURCEID(IDR_SVNWCANN)

  BEGIN_COM_MAP(CSVNWcAnn)
  COM_INTERFACE_ENTRY(ISVNWcAnn)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pUnkMarshaler.p)
  END_COM_MAP()

  DECLARE_PROTECT_FINAL_CONSTRUCT()
  DECLARE_GET_CONTROLLING_UNKNOWN()

  // ISVNWcAnn
  STDMETHOD(put_Rev)(LONG newVal) override;
  STDMETHOD(get_Rev)(LONG* pVal) override;
  STDMETHOD(put_Author)(BSTR newVal) override;
  STDMETHOD(get_Author)(BSTR* pVal) override;
  STDMETHOD(put_Date)(BSTR newVal) override;
  STDMETHOD(get_Date)(BSTR* pVal) override;
  STDMETHOD(put_Line)(BSTR newVal) override;
  STDMETHOD(get_Line)(BSTR* pVal) override;
  STDMETHOD(put_LineNo)(CURRENCY newVal) override;
  STDMETHOD(get_LineNo)(CURRENCY* pVal) override;
  // ISupportErrorInfo
  STDMETHOD(InterfaceSupportsErrorInfo)(REFIID riid) override;

 private:
  // One member per property, each guarded by the object lock.
  LONG m_Rev = 0;
  CComBSTR m_Author;
  // Text kept as given and not parsed, unlike the CURRENCY dates of CSVNLock.
  CComBSTR m_Date;
  CComBSTR m_Line;
  // Wider than the 32-bit m_Rev. An int64 of 12 is stored as 12, though a client that reads the
  // CURRENCY as an amount sees 0.0012.
  LONGLONG m_LineNo = 0;
};
