// An ordered list of strings; Item counts from 1.
#pragma once

#include <atl.h>

#include "TarvikSvn.h"
#include "server/resource.h"

class CStringVector
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CStringVector, &CLSID_StringVector>,
      public IDispatchImpl<IStringVector, &IID_IStringVector, &LIBID_TarvikSvn, 1, 0> {
 public:
  CStringVector() = default;

  DECLARE_REGISTRY_RESOURCEID(IDR_STRINGVECTOR)

  BEGIN_COM_MAP(CStringVector)
  COM_INTERFACE_ENTRY(IStringVector)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pUnkMarshaler.p)
  END_COM_MAP()

  DECLARE_PROTECT_FINAL_CONSTRUCT()
  DECLARE_GET_CONTROLLING_UNKNOWN()

  HRESULT FinalConstruct();
  void FinalRelease();

  // IStringVector
  STDMETHOD(get__NewEnum)(IUnknown** ppUnk) override;
  STDMETHOD(get_Item)(LONG Index, BSTR* pVal) override;
  STDMETHOD(get_Count)(LONG* pVal) override;
  STDMETHOD(Add)(BSTR pVal) override;
  STDMETHOD(Remove)(LONG Index) override;
  STDMETHOD(Clear)() override;

 private:
  CComPtr<IUnknown> m_pUnkMarshaler;  // set once by FinalConstruct, released by FinalRelease
};
