// An ordered collection of notification records.
#pragma once

#include <atl.h>

#include "TarvikSvn.h"
#include "server/resource.h"

class CSVNWcNotifyVector
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CSVNWcNotifyVector, &CLSID_SVNWcNotifyVector>,
      public IDispatchImpl<ISVNWcNotifyVector, &IID_ISVNWcNotifyVector, &LIBID_TarvikSvn, 1, 0> {
 public:
  CSVNWcNotifyVector() = default;

  DECLARE_REGISTRY_RESOURCEID(IDR_SVNWCNOTIFYVECTOR)

  BEGIN_COM_MAP(CSVNWcNotifyVector)
  COM_INTERFACE_ENTRY(ISVNWcNotifyVector)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pUnkMarshaler.p)
  END_COM_MAP()

  DECLARE_PROTECT_FINAL_CONSTRUCT()
  DECLARE_GET_CONTROLLING_UNKNOWN()

  HRESULT FinalConstruct();
  void FinalRelease();

  // ISVNWcNotifyVector
  STDMETHOD(get__NewEnum)(IUnknown** ppUnk) override;
  STDMETHOD(get_Item)(LONG Index, ISVNWcNotify** pVal) override;
  STDMETHOD(get_Count)(LONG* pVal) override;
  STDMETHOD(Add)(ISVNWcNotify* pVal) override;
  STDMETHOD(Remove)(LONG Index) override;
  STDMETHOD(Clear)() override;

 private:
  CComPtr<IUnknown> m_pUnkMarshaler;  // set once by FinalConstruct, released by FinalRelease
};
