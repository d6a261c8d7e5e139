// Status records keyed by path.
#pragma once

#include <atl.h>

#include "TarvikSvn.h"
#include "server/resource.h"

class CSVNWcStatusCollection
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CSVNWcStatusCollection, &CLSID_SVNWcStatusCollection>,
      public IDispatchImpl<ISVNWcStatusCollection, &IID_ISVNWcStatusCollection, &LIBID_TarvikSvn, 1, 0> {
 public:
  CSVNWcStatusCollection() = default;

  DECLARE_REGISTRY_RESOURCEID(IDR_SVNWCSTATUSCOLLECTION)

  BEGIN_COM_MAP(CSVNWcStatusCollection)
  COM_INTERFACE_ENTRY(ISVNWcStatusCollection)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pUnkMarshaler.p)
  END_COM_MAP()

  DECLARE_PROTECT_FINAL_CONSTRUCT()
  DECLARE_GET_CONTROLLING_UNKNOWN()

  HRESULT FinalConstruct();
  void FinalRelease();

  // ISVNWcStatusCollection
  STDMETHOD(get__NewEnum)(IUnknown** ppUnk) override;
  STDMETHOD(get_Item)(BSTR nIndex, ISVNWcStatus** pVal) override;
  STDMETHOD(get_Count)(LONG* pVal) override;
  STDMETHOD(Add)(BSTR pKey, ISVNWcStatus* pVal) override;
  STDMETHOD(Remove)(BSTR pKey) override;

 private:
  CComPtr<IUnknown> m_pUnkMarshaler;  // set once by FinalConstruct, released by FinalRelease
};
