// An ordered collection of log records.
#pragma once

#include <atl.h>

#include "TarvikSvn.h"
#include "server/resource.h"

class CSVNWcLogVector
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CSVNWcLogVector, &CLSID_SVNWcLogVector>,
      public IDispatchImpl<ISVNWcLogVector, &IID_ISVNWcLogVector, &LIBID_TarvikSvn, 1, 0> {
 public:
  CSVNWcLogVector() = default;

  DECLARE_REGISTRY_RESOURCEID(IDR_SVNWCLOGVECTOR)

  BEGIN_COM_MAP(CSVNWcLogVector)
  COM_INTERFACE_ENTRY(ISVNWcLogVector)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pUnkMarshaler.p)
  END_COM_MAP()

  DECLARE_PROTECT_FINAL_CONSTRUCT()
  DECLARE_GET_CONTROLLING_UNKNOWN()

  HRESULT FinalConstruct();
  void FinalRelease();

  // ISVNWcLogVector
  STDMETHOD(get__NewEnum)(IUnknown** ppUnk) override;
  STDMETHOD(get_Item)(LONG Index, ISVNWcLog** pVal) override;
  STDMETHOD(get_Count)(LONG* pVal) override;
  STDMETHOD(Add)(ISVNWcLog* pVal) override;
  STDMETHOD(Remove)(LONG Index) override;

 private:
  CComPtr<IUnknown> m_pUnkMarshaler;  // set once by FinalConstruct, released by FinalRelease
};
