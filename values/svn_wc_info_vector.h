// An ordered collection of info records.
#pragma once

#include <atl.h>

#include "TarvikSvn.h"
#include "server/resource.h"

class CSVNWcInfoVector
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CSVNWcInfoVector, &CLSID_SVNWcInfoVector>,
      public IDispatchImpl<ISVNWcInfoVector, &IID_ISVNWcInfoVector, &LIBID_TarvikSvn, 1, 0> {
 public:
  CSVNWcInfoVector() = default;

  DECLARE_REGISTRY_RESOURCEID(IDR_SVNWCINFOVECTOR)

  BEGIN_COM_MAP(CSVNWcInfoVector)
  COM_INTERFACE_ENTRY(ISVNWcInfoVector)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pUnkMarshaler.p)
  END_COM_MAP()

  DECLARE_PROTECT_FINAL_CONSTRUCT()
  DECLARE_GET_CONTROLLING_UNKNOWN()

  HRESULT FinalConstruct();
  void FinalRelease();

  // ISVNWcInfoVector
  STDMETHOD(get__NewEnum)(IUnknown** ppUnk) override;
  STDMETHOD(get_Item)(LONG Index, ISVNWcInfo** pVal) override;
  STDMETHOD(get_Count)(LONG* pVal) override;
  STDMETHOD(Add)(ISVNWcInfo* pVal) override;
  STDMETHOD(Remove)(LONG Index) override;
  STDMETHOD(Clear)() override;

 private:
  CComPtr<IUnknown> m_pUnkMarshaler;  // set once by FinalConstruct, released by FinalRelease
};
