// An ordered collection of property lists.
#pragma once

#include <atl.h>

#include "TarvikSvn.h"
#include "server/resource.h"

class CSVNWcPropListVector
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CSVNWcPropListVector, &CLSID_SVNWcPropListVector>,
      public IDispatchImpl<ISVNWcPropListVector, &IID_ISVNWcPropListVector, &LIBID_TarvikSvn, 1, 0> {
 public:
  CSVNWcPropListVector() = default;

  DECLARE_REGISTRY_RESOURCEID(IDR_SVNWCPROPLISTVECTOR)

  BEGIN_COM_MAP(CSVNWcPropListVector)
  COM_INTERFACE_ENTRY(ISVNWcPropListVector)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pUnkMarshaler.p)
  END_COM_MAP()

  DECLARE_PROTECT_FINAL_CONSTRUCT()
  DECLARE_GET_CONTROLLING_UNKNOWN()

  HRESULT FinalConstruct();
  void FinalRelease();

  // ISVNWcPropListVector
  STDMETHOD(get__NewEnum)(IUnknown** ppUnk) override;
  STDMETHOD(get_Item)(LONG Index, ISVNWcPropList** pVal) override;
  STDMETHOD(get_Count)(LONG* pVal) override;
  STDMETHOD(Add)(ISVNWcPropList* pVal) override;
  STDMETHOD(Remove)(LONG Index) override;
  STDMETHOD(Clear)() override;

 private:
  CComPtr<IUnknown> m_pUnkMarshaler;  // set once by FinalConstruct, released by FinalRelease
};
