// The record of what an info walk reports about one path.
#pragma once

#include <atl.h>

#include "TarvikSvn.h"
#include "server/resource.h"
#include "values/free_threaded_root.h"

// A record of independent values plus a reference to one lock object. The object lock guards the
// fields of this record only: it covers the pointer to the ISVNLock, not the properties behind it,
// which that object has to guard for itself.
class CSVNWcInfo : public CFreeThreadedRoot<CSVNWcInfo>,
                   public CComCoClass<CSVNWcInfo, &CLSID_SVNWcInfo>,
                   public ISupportErrorInfo,
                   public IDispatchImpl<ISVNWcInfo, &IID_ISVNWcInfo, &LIBID_TarvikSvn, 1, 0> {
 public:
  // A new record has no lock object: m_Lock starts as NULL, like the strings, and the numbers
  // start at 0.
  CSVNWcInfo() = default;

  DECLARE_REGISTRY_RESOURCEID(IDR_SVNWCINFO)

  BEGIN_COM_MAP(CSVNWcInfo)
  COM_INTERFACE_ENTRY(ISVNWcInfo)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pUnkMarshaler.p)
  END_COM_MAP()

  DECLARE_PROTECT_FINAL_CONSTRUCT()
  DECLARE_GET_CONTROLLING_UNKNOWN()

  // ISVNWcInfo
  STDMETHOD(put_Url)(BSTR newVal) override;
  // A NULL string and an empty one differ in the pointer returned, but BSTR functions such as
  // SysStringLen give 0 for both.
  STDMETHOD(get_Url)(BSTR* pVal) override;
  STDMETHOD(put_ReposRootUrl)(BSTR newVal) override;
  STDMETHOD(get_ReposRootUrl)(BSTR* pVal) override;
  STDMETHOD(put_ReposUUID)(BSTR newVal) override;
  STDMETHOD(get_ReposUUID)(BSTR* pVal) override;
  STDMETHOD(put_LastChangedAuthor)(BSTR newVal) override;
  STDMETHOD(get_LastChangedAuthor)(BSTR* pVal) override;
  STDMETHOD(put_CopyFromUrl)(BSTR newVal) override;
  STDMETHOD(get_CopyFromUrl)(BSTR* pVal) override;
  STDMETHOD(put_Checksum)(BSTR newVal) override;
  STDMETHOD(get_Checksum)(BSTR* pVal) override;
  STDMETHOD(put_ConflictOld)(BSTR newVal) override;
  STDMETHOD(get_ConflictOld)(BSTR* pVal) override;
  STDMETHOD(put_ConflictNew)(BSTR newVal) override;
  STDMETHOD(get_ConflictNew)(BSTR* pVal) override;
  STDMETHOD(put_ConflictWrk)(BSTR newVal) override;
  STDMETHOD(get_ConflictWrk)(BSTR* pVal) override;
  STDMETHOD(put_Prejfile)(BSTR newVal) override;
  STDMETHOD(get_Prejfile)(BSTR* pVal) override;
  STDMETHOD(put_Revision)(LONG newVal) override;
  STDMETHOD(get_Revision)(LONG* pVal) override;
  STDMETHOD(put_LastChangedRev)(LONG newVal) override;
  STDMETHOD(get_LastChangedRev)(LONG* pVal) override;
  STDMETHOD(put_CopyFromRev)(LONG newVal) override;
  STDMETHOD(get_CopyFromRev)(LONG* pVal) override;
  STDMETHOD(put_HasWcInfo)(LONG newVal) override;
  // No other getter consults this number: with it at 0 they still return whatever they hold.
  STDMETHOD(get_HasWcInfo)(LONG* pVal) override;
  STDMETHOD(put_LastChangedDate)(CURRENCY newVal) override;
  // Copies the 64-bit integer out unchanged, so put followed by get loses no precision.
  STDMETHOD(get_LastChangedDate)(CURRENCY* pVal) override;
  STDMETHOD(put_TextTime)(CURRENCY newVal) override;
  STDMETHOD(get_TextTime)(CURRENCY* pVal) override;
  STDMETHOD(put_PropTime)(CURRENCY newVal) override;
  STDMETHOD(get_PropTime)(CURRENCY* pVal) override;
  STDMETHOD(put_Kind)(SvnNodeKind newVal) override;
  STDMETHOD(get_Kind)(SvnNodeKind* pVal) override;
  STDMETHOD(put_Schedule)(SvnWcSchedule newVal) override;
  STDMETHOD(get_Schedule)(SvnWcSchedule* pVal) override;
  STDMETHOD(put_Path)(BSTR newVal) override;
  STDMETHOD(get_Path)(BSTR* pVal) override;
  // Takes a reference of its own, so the caller keeps and later releases its own. Replacing a lock
  // releases the old one, and NULL clears the property.
  STDMETHOD(put_Lock)(ISVNLock* newVal) override;
  // The pointer comes with a reference that the caller must release. With no lock set the result
  // is NULL and still S_OK, so check the pointer and not only the HRESULT. A NULL pVal gives
  // E_POINTER.
  STDMETHOD(get_Lock)(ISVNLock** pVal) override;
  // ISupportErrorInfo
  STDMETHOD(InterfaceSupportsErrorInfo)(REFIID riid) override;

 private:
  // One member per property, each guarded by the object lock.
  CComBSTR m_Url;
  CComBSTR m_ReposRootUrl;
  CComBSTR m_ReposUUID;
  CComBSTR m_LastChangedAuthor;
  CComBSTR m_CopyFromUrl;
  CComBSTR m_Checksum;
  CComBSTR m_ConflictOld;
  CComBSTR m_ConflictNew;
  CComBSTR m_ConflictWrk;
  CComBSTR m_Prejfile;
  LONG m_Revision = 0;
  LONG m_LastChangedRev = 0;
  LONG m_CopyFromRev = 0;
  // A plain number and not derived from the other members, so filling those does not change it.
  LONG m_HasWcInfo = 0;
  LONGLONG m_LastChangedDate = 0;
  LONGLONG m_TextTime = 0;
  LONGLONG m_PropTime = 0;
  // The setter converts the enumeration to LONG, and the getter casts it back.
  LONG m_Kind = 0;      // SvnNodeKind, any number kept
  LONG m_Schedule = 0;  // SvnWcSchedule, any number kept
  CComBSTR m_Path;
  // Shared, not copied: a change made to the lock object through any pointer to it is seen by
  // everyone who gets it from here. The CComPtr releases its reference when the record is
  // destroyed.
  CComPtr<ISVNLock> m_Lock;
};
