// The record of one Subversion notification.
#pragma once

#include <atl.h>

#include "TarvikSvn.h"
#include "server/resource.h"

class CSVNWcNotify
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CSVNWcNotify, &CLSID_SVNWcNotify>,
      public ISupportErrorInfo,
      public IDispatchImpl<ISVNWcNotify, &IID_ISVNWcNotify, &LIBID_TarvikSvn, 1, 0> {
 public:
  CSVNWcNotify() = default;

  DECLARE_REGISTRY_RESOURCEID(IDR_SVNWCNOTIFY)

  BEGIN_COM_MAP(CSVNWcNotify)
  COM_INTERFACE_ENTRY(ISVNWcNotify)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pUnkMarshaler.p)
  END_COM_MAP()

  DECLARE_PROTECT_FINAL_CONSTRUCT()
  DECLARE_GET_CONTROLLING_UNKNOWN()

  HRESULT FinalConstruct();
  void FinalRelease();

  // ISVNWcNotify
  STDMETHOD(put_Path)(BSTR newVal) override;
  STDMETHOD(get_Path)(BSTR* pVal) override;
  STDMETHOD(put_Action)(SvnWcNotifyAction newVal) override;
  STDMETHOD(get_Action)(SvnWcNotifyAction* pVal) override;
  STDMETHOD(put_Kind)(SvnNodeKind newVal) override;
  STDMETHOD(get_Kind)(SvnNodeKind* pVal) override;
  STDMETHOD(put_Lock)(ISVNLock* newVal) override;
  STDMETHOD(get_Lock)(ISVNLock** pVal) override;
  STDMETHOD(put_CodeError)(LONG newVal) override;
  STDMETHOD(get_CodeError)(LONG* pVal) override;
  STDMETHOD(put_StrError)(BSTR newVal) override;
  STDMETHOD(get_StrError)(BSTR* pVal) override;
  STDMETHOD(put_ContState)(SvnWcNotifyState newVal) override;
  STDMETHOD(get_ContState)(SvnWcNotifyState* pVal) override;
  STDMETHOD(put_PropState)(SvnWcNotifyState newVal) override;
  STDMETHOD(get_PropState)(SvnWcNotifyState* pVal) override;
  STDMETHOD(put_LockState)(SvnWcNotifyLockState newVal) override;
  STDMETHOD(get_LockState)(SvnWcNotifyLockState* pVal) override;
  STDMETHOD(put_Revision)(LONG newVal) override;
  STDMETHOD(get_Revision)(LONG* pVal) override;
  // ISupportErrorInfo
  STDMETHOD(InterfaceSupportsErrorInfo)(REFIID riid) override;

 private:
  CComPtr<IUnknown> m_pUnkMarshaler;  // set once by FinalConstruct, released by FinalRelease
};
