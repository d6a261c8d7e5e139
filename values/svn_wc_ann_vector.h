// An ordered collection of annotated lines.
#pragma once

#include <atl.h>

#include "TarvikSvn.h"
#include "server/resource.h"

class CSVNWcAnnVector
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CSVNWcAnnVector, &CLSID_SVNWcAnnVector>,
      public IDispatchImpl<ISVNWcAnnVector, &IID_ISVNWcAnnVector, &LIBID_TarvikSvn, 1, 0> {
 public:
  CSVNWcAnnVector() = default;

  DECLARE_REGISTRY_RESOURCEID(IDR_SVNWCANNVECTOR)

  BEGIN_COM_MAP(CSVNWcAnnVector)
  COM_INTERFACE_ENTRY(ISVNWcAnnVector)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pUnkMarshaler.p)
  END_COM_MAP()

  DECLARE_PROTECT_FINAL_CONSTRUCT()
  DECLARE_GET_CONTROLLING_UNKNOWN()

  HRESULT FinalConstruct();
  void FinalRelease();

  // ISVNWcAnnVector
  STDMETHOD(get__NewEnum)(IUnknown** ppUnk) override;
  STDMETHOD(get_Item)(LONG Index, ISVNWcAnn** pVal) override;
  STDMETHOD(get_Count)(LONG* pVal) override;
  STDMETHOD(Add)(ISVNWcAnn* pVal) override;
  STDMETHOD(Remove)(LONG Index) override;

 private:
  CComPtr<IUnknown> m_pUnkMarshaler;  // set once by FinalConstruct, released by FinalRelease
};
