// The record of one notification of a running operation.
#pragma once

#include <atl.h>

#include "TarvikSvn.h"
#include "server/resource.h"
#include "values/free_threaded_root.h"

// A COM record that only holds state: each property has a put, a get and a member behind it, and
// no method declared here computes one property from another. IDispatchImpl answers late-bound
// calls from version 1.0 of the LIBID_TarvikSvn type library, so scripts and vtable callers reach
// the same accessors. Requests for IMarshal go to the aggregated m_pUnkMarshaler, which is
// inherited rather than declared here.
class CSVNWcNotify : public CFreeThreadedRoot<CSVNWcNotify>,
                     public CComCoClass<CSVNWcNotify, &CLSID_SVNWcNotify>,
                     public ISupportErrorInfo,
                     public IDispatchImpl<ISVNWcNotify, &IID_ISVNWcNotify, &LIBID_TarvikSvn, 1, 0> {
 public:
  // Numeric members start at zero, strings at NULL and the lock pointer empty, so a stored zero
  // looks the same as a number that was never set.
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
  // One member per property, each guarded by the object lock.
  CComBSTR m_Path;
  LONG m_Action = 0;  // SvnWcNotifyAction, any number kept
  LONG m_Kind = 0;    // SvnNodeKind, any number kept
  // The counted reference keeps the lock object alive while this record points to it and is
  // released with the record.
  CComPtr<ISVNLock> m_Lock;
  LONG m_CodeError = 0;
  CComBSTR m_StrError;
  LONG m_ContState = 0;  // SvnWcNotifyState, any number kept
  LONG m_PropState = 0;  // SvnWcNotifyState, any number kept
  LONG m_LockState = 0;  // SvnWcNotifyLockState, any number kept
  LONG m_Revision = 0;
};
