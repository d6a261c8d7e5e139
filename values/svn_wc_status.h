// The status record of one working-copy item.
#pragma once

#include <atl.h>

#include "TarvikSvn.h"
#include "server/resource.h"
#include "values/free_threaded_root.h"
#include "values/record_fill.h"
#include "values/shared_bstr.h"

// The properties of a status record, one member each.
struct SVNWcStatusValues {
  CComPtr<ISVNWcEntry> Entry;
  LONG TextStatus = 0;  // SvnWcStatusKind, any number kept
  LONG PropStatus = 0;  // SvnWcStatusKind, any number kept
  LONG Locked = 0;
  LONG Copied = 0;
  LONG Switched = 0;
  LONG ReposTextStatus = 0;  // SvnWcStatusKind, any number kept
  LONG ReposPropStatus = 0;  // SvnWcStatusKind, any number kept
  CComPtr<ISVNLock> ReposLock;
  CSharedBstr Url;  // shared with other records
  LONG LastCmtRev = 0;
  LONGLONG LastCmtDate = 0;
  LONG LastCmtKind = 0;  // SvnNodeKind, any number kept
  CComBSTR LastCmdAuthor;
};

// {52295578-f5e3-4a6e-9c33-8f4e459ab6ef}
inline constexpr IID IID_ISVNWcStatusFill = {
    0x52295578, 0xf5e3, 0x4a6e, {0x9c, 0x33, 0x8f, 0x4e, 0x45, 0x9a, 0xb6, 0xef}};
DECLARE_UUIDOF(IRecordFill<SVNWcStatusValues>, IID_ISVNWcStatusFill);

class CSVNWcStatus : public CFreeThreadedRoot<CSVNWcStatus>,
                     public CComCoClass<CSVNWcStatus, &CLSID_SVNWcStatus>,
                     public ISupportErrorInfo,
                     public IDispatchImpl<ISVNWcStatus2, &IID_ISVNWcStatus2, &LIBID_TarvikSvn, 1, 0>,
                     public CRecordValues<CSVNWcStatus, SVNWcStatusValues> {
 public:
  CSVNWcStatus() = default;

  DECLARE_REGISTRY_RESOURCEID(IDR_SVNWCSTATUS)

  BEGIN_COM_MAP(CSVNWcStatus)
  COM_INTERFACE_ENTRY(ISVNWcStatus)
  COM_INTERFACE_ENTRY(ISVNWcStatus2)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  COM_INTERFACE_ENTRY(IRecordFill<SVNWcStatusValues>)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pUnkMarshaler.p)
  END_COM_MAP()

  DECLARE_PROTECT_FINAL_CONSTRUCT()
  DECLARE_GET_CONTROLLING_UNKNOWN()

  // ISVNWcStatus
  STDMETHOD(put_Entry)(ISVNWcEntry* newVal) override;
  STDMETHOD(get_Entry)(ISVNWcEntry** pVal) override;
  STDMETHOD(put_TextStatus)(SvnWcStatusKind newVal) override;
  STDMETHOD(get_TextStatus)(SvnWcStatusKind* pVal) override;
  STDMETHOD(put_PropStatus)(SvnWcStatusKind newVal) override;
  STDMETHOD(get_PropStatus)(SvnWcStatusKind* pVal) override;
  STDMETHOD(put_Locked)(LONG newVal) override;
  STDMETHOD(get_Locked)(LONG* pVal) override;
  STDMETHOD(put_Copied)(LONG newVal) override;
  STDMETHOD(get_Copied)(LONG* pVal) override;
  STDMETHOD(put_Switched)(LONG newVal) override;
  STDMETHOD(get_Switched)(LONG* pVal) override;
  STDMETHOD(put_ReposTextStatus)(SvnWcStatusKind newVal) override;
  STDMETHOD(get_ReposTextStatus)(SvnWcStatusKind* pVal) override;
  STDMETHOD(put_ReposPropStatus)(SvnWcStatusKind newVal) override;
  STDMETHOD(get_ReposPropStatus)(SvnWcStatusKind* pVal) override;
  STDMETHOD(put_ReposLock)(ISVNLock* newVal) override;
  STDMETHOD(get_ReposLock)(ISVNLock** pVal) override;
  // ISVNWcStatus2
  STDMETHOD(get_Url)(BSTR* pVal) override;
  STDMETHOD(put_Url)(BSTR newVal) override;
  STDMETHOD(get_LastCmtRev)(LONG* pVal) override;
  STDMETHOD(put_LastCmtRev)(LONG newVal) override;
  STDMETHOD(get_LastCmtDate)(CURRENCY* pVal) override;
  STDMETHOD(put_LastCmtDate)(CURRENCY newVal) override;
  STDMETHOD(get_LastCmtKind)(SvnNodeKind* pVal) override;
  STDMETHOD(put_LastCmtKind)(SvnNodeKind newVal) override;
  STDMETHOD(get_LastCmdAuthor)(BSTR* pVal) override;
  STDMETHOD(put_LastCmdAuthor)(BSTR newVal) override;
  // ISupportErrorInfo
  STDMETHOD(InterfaceSupportsErrorInfo)(REFIID riid) override;

  // m_values (from CRecordValues) is guarded by the object lock.
};
