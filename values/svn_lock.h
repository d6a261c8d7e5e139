// The record of one repository lock.
#pragma once

#include <atl.h>

#include "TarvikSvn.h"
#include "server/resource.h"
#include "values/free_threaded_root.h"

// A mutable COM object, reached through ISVNLock or by name through IDispatch. IDispatchImpl looks
// up the type information under library version 1.0, so the type library must keep that version or
// calls by name fail.
class CSVNLock : public CFreeThreadedRoot<CSVNLock>,
                 public CComCoClass<CSVNLock, &CLSID_SVNLock>,
                 public ISupportErrorInfo,
                 public IDispatchImpl<ISVNLock, &IID_ISVNLock, &LIBID_TarvikSvn, 1, 0> {
 public:
  // Until the setters run, the strings are NULL and the numbers 0.
  CSVNLock() = default;

  DECLARE_REGISTRY_RESOURCEID(IDR_SVNLOCK)

  BEGIN_COM_MAP(CSVNLock)
  COM_INTERFACE_ENTRY(ISVNLock)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pUnkMarshaler.p)
  END_COM_MAP()

  DECLARE_PROTECT_FINAL_CONSTRUCT()
  DECLARE_GET_CONTROLLING_UNKNOWN()

  // ISVNLock
  STDMETHOD(put_Path)(BSTR newVal) override;
  // The caller owns the returned copy and frees it with SysFreeString; a NULL pVal gives
  // E_POINTER.
  STDMETHOD(get_Path)(BSTR* pVal) override;
  STDMETHOD(put_Token)(BSTR newVal) override;
  STDMETHOD(get_Token)(BSTR* pVal) override;
  STDMETHOD(put_Owner)(BSTR newVal) override;
  STDMETHOD(get_Owner)(BSTR* pVal) override;
  STDMETHOD(put_Comment)(BSTR newVal) override;
  STDMETHOD(get_Comment)(BSTR* pVal) override;
  STDMETHOD(put_IsDavComment)(LONG newVal) override;
  STDMETHOD(get_IsDavComment)(LONG* pVal) override;
  STDMETHOD(put_CreationDate)(CURRENCY newVal) override;
  // A NULL pVal gives E_INVALIDARG here, not the E_POINTER of the string getters.
  STDMETHOD(get_CreationDate)(CURRENCY* pVal) override;
  STDMETHOD(put_ExpirationDate)(CURRENCY newVal) override;
  STDMETHOD(get_ExpirationDate)(CURRENCY* pVal) override;
  // ISupportErrorInfo
  STDMETHOD(InterfaceSupportsErrorInfo)(REFIID riid) override;

 private:
  // One member per property, each guarded by the object lock.
  CComBSTR m_Path;
  CComBSTR m_Token;
  CComBSTR m_Owner;
  CComBSTR m_Comment;
  // Kept as given, not reduced to 0 or 1: a put of -1 reads back as -1.
  LONG m_IsDavComment = 0;
  // The int64 of the CURRENCY: the amount 1.5 has int64 15000, and 15000 is what is stored.
  LONGLONG m_CreationDate = 0;
  LONGLONG m_ExpirationDate = 0;
};
