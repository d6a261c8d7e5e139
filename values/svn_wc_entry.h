// The record of one working-copy entry.
#pragma once

#include <atl.h>

#include "TarvikSvn.h"
#include "server/resource.h"
#include "values/free_threaded_root.h"
#include "values/record_fill.h"
#include "values/shared_bstr.h"

// The properties of an entry record, one member each.
struct SVNWcEntryValues {
  CComBSTR Name;
  LONG Revision = 0;
  CSharedBstr Url;    // shared with other records
  CSharedBstr Repos;  // shared with other records
  CSharedBstr Uuid;   // shared with other records
  LONG Kind = 0;      // SvnNodeKind, any number kept
  LONG Schedule = 0;  // SvnWcSchedule, any number kept
  LONG Copied = 0;
  LONG Deleted = 0;
  LONG Absent = 0;
  LONG Incomplete = 0;
  CComBSTR CopyFromUrl;
  LONG CopyFromRev = 0;
  CComBSTR ConflictOld;
  CComBSTR ConflictNew;
  CComBSTR ConflictWrk;
  CComBSTR Prejfile;
  LONGLONG TextTime = 0;
  LONGLONG PropTime = 0;
  CComBSTR Checksum;
  LONG CmtRev = 0;
  LONGLONG CmtDate = 0;
  CSharedBstr CmtAuthor;  // shared with other records
  CComBSTR LockToken;
  CComBSTR LockOwner;
  CComBSTR LockComment;
  LONGLONG LockCreationDate = 0;
};

// {94c0fb7e-4621-4b61-8318-a5a390f1dbe5}
inline constexpr IID IID_ISVNWcEntryFill = {
    0x94c0fb7e, 0x4621, 0x4b61, {0x83, 0x18, 0xa5, 0xa3, 0x90, 0xf1, 0xdb, 0xe5}};
DECLARE_UUIDOF(IRecordFill<SVNWcEntryValues>, IID_ISVNWcEntryFill);

class CSVNWcEntry : public CFreeThreadedRoot<CSVNWcEntry>,
                    public CComCoClass<CSVNWcEntry, &CLSID_SVNWcEntry>,
                    public ISupportErrorInfo,
                    public IDispatchImpl<ISVNWcEntry, &IID_ISVNWcEntry, &LIBID_TarvikSvn, 1, 0>,
                    public CRecordValues<CSVNWcEntry, SVNWcEntryValues> {
 public:
  CSVNWcEntry() = default;

  DECLARE_REGISTRY_RESOURCEID(IDR_SVNWCENTRY)

  BEGIN_COM_MAP(CSVNWcEntry)
  COM_INTERFACE_ENTRY(ISVNWcEntry)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  COM_INTERFACE_ENTRY(IRecordFill<SVNWcEntryValues>)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pUnkMarshaler.p)
  END_COM_MAP()

  DECLARE_PROTECT_FINAL_CONSTRUCT()
  DECLARE_GET_CONTROLLING_UNKNOWN()

  // ISVNWcEntry
  STDMETHOD(put_Name)(BSTR newVal) override;
  STDMETHOD(get_Name)(BSTR* pVal) override;
  STDMETHOD(put_Revision)(LONG newVal) override;
  STDMETHOD(get_Revision)(LONG* pVal) override;
  STDMETHOD(put_Url)(BSTR newVal) override;
  STDMETHOD(get_Url)(BSTR* pVal) override;
  STDMETHOD(put_Repos)(BSTR newVal) override;
  STDMETHOD(get_Repos)(BSTR* pVal) override;
  STDMETHOD(put_Uuid)(BSTR newVal) override;
  STDMETHOD(get_Uuid)(BSTR* pVal) override;
  STDMETHOD(put_Kind)(SvnNodeKind newVal) override;
  STDMETHOD(get_Kind)(SvnNodeKind* pVal) override;
  STDMETHOD(put_Schedule)(SvnWcSchedule newVal) override;
  STDMETHOD(get_Schedule)(SvnWcSchedule* pVal) override;
  STDMETHOD(put_Copied)(LONG newVal) override;
  STDMETHOD(get_Copied)(LONG* pVal) override;
  STDMETHOD(put_Deleted)(LONG newVal) override;
  STDMETHOD(get_Deleted)(LONG* pVal) override;
  STDMETHOD(put_Absent)(LONG newVal) override;
  STDMETHOD(get_Absent)(LONG* pVal) override;
  STDMETHOD(put_Incomplete)(LONG newVal) override;
  STDMETHOD(get_Incomplete)(LONG* pVal) override;
  STDMETHOD(put_CopyFromUrl)(BSTR newVal) override;
  STDMETHOD(get_CopyFromUrl)(BSTR* pVal) override;
  STDMETHOD(put_CopyFromRev)(LONG newVal) override;
  STDMETHOD(get_CopyFromRev)(LONG* pVal) override;
  STDMETHOD(put_ConflictOld)(BSTR newVal) override;
  STDMETHOD(get_ConflictOld)(BSTR* pVal) override;
  STDMETHOD(put_ConflictNew)(BSTR newVal) override;
  STDMETHOD(get_ConflictNew)(BSTR* pVal) override;
  STDMETHOD(put_ConflictWrk)(BSTR newVal) override;
  STDMETHOD(get_ConflictWrk)(BSTR* pVal) override;
  STDMETHOD(put_Prejfile)(BSTR newVal) override;
  STDMETHOD(get_Prejfile)(BSTR* pVal) override;
  STDMETHOD(put_TextTime)(CURRENCY newVal) override;
  STDMETHOD(get_TextTime)(CURRENCY* pVal) override;
  STDMETHOD(put_PropTime)(CURRENCY newVal) override;
  STDMETHOD(get_PropTime)(CURRENCY* pVal) override;
  STDMETHOD(put_Checksum)(BSTR newVal) override;
  STDMETHOD(get_Checksum)(BSTR* pVal) override;
  STDMETHOD(put_CmtRev)(LONG newVal) override;
  STDMETHOD(get_CmtRev)(LONG* pVal) override;
  STDMETHOD(put_CmtDate)(CURRENCY newVal) override;
  STDMETHOD(get_CmtDate)(CURRENCY* pVal) override;
  STDMETHOD(put_CmtAuthor)(BSTR newVal) override;
  STDMETHOD(get_CmtAuthor)(BSTR* pVal) override;
  STDMETHOD(put_LockToken)(BSTR newVal) override;
  STDMETHOD(get_LockToken)(BSTR* pVal) override;
  STDMETHOD(put_LockOwner)(BSTR newVal) override;
  STDMETHOD(get_LockOwner)(BSTR* pVal) override;
  STDMETHOD(put_LockComment)(BSTR newVal) override;
  STDMETHOD(get_LockComment)(BSTR* pVal) override;
  STDMETHOD(put_LockCreationDate)(CURRENCY newVal) override;
  STDMETHOD(get_LockCreationDate)(CURRENCY* pVal) override;
  // ISupportErrorInfo
  STDMETHOD(InterfaceSupportsErrorInfo)(REFIID riid) override;

  // m_values (from CRecordValues) is guarded by the object lock.
};
