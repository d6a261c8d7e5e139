// A map of strings ordered by the user locale's collation.
#pragma once

#include <atl.h>

#include "TarvikSvn.h"
#include "server/resource.h"

class CStringMap
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CStringMap, &CLSID_StringMap>,
      public IDispatchImpl<IStringMap, &IID_IStringMap, &LIBID_TarvikSvn, 1, 0> {
 public:
  CStringMap() = default;

  DECLARE_REGISTRY_RESOURCEID(IDR_STRINGMAP)

  BEGIN_COM_MAP(CStringMap)
  COM_INTERFACE_ENTRY(IStringMap)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pUnkMarshaler.p)
  END_COM_MAP()

  DECLARE_PROTECT_FINAL_CONSTRUCT()
  DECLARE_GET_CONTROLLING_UNKNOWN()

  HRESULT FinalConstruct();
  void FinalRelease();

  // IStringMap
  STDMETHOD(get__NewEnum)(IUnknown** ppUnk) override;
  STDMETHOD(get_Item)(BSTR Index, BSTR* pVal) override;
  STDMETHOD(get_Count)(LONG* pVal) override;
  STDMETHOD(Add)(BSTR pKey, BSTR pVal) override;
  STDMETHOD(Remove)(BSTR pKey) override;

 private:
  CComPtr<IUnknown> m_pUnkMarshaler;  // set once by FinalConstruct, released by FinalRelease
};
