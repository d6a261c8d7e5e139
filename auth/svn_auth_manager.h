// The process-wide cache of authentication providers, one per cookie.
#pragma once

#include <atl.h>

#include "TarvikSvn.h"
#include "server/resource.h"

class CSVNAuthManager
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CSVNAuthManager, &CLSID_SVNAuthManager>,
      public IDispatchImpl<ISVNAuthManager, &IID_ISVNAuthManager, &LIBID_TarvikSvn, 1, 0>,
      public _ISVNAuthProviderEvents {
 public:
  CSVNAuthManager() = default;

  DECLARE_REGISTRY_RESOURCEID(IDR_SVNAUTHMANAGER)
  DECLARE_CLASSFACTORY_SINGLETON(CSVNAuthManager)
  DECLARE_NOT_AGGREGATABLE(CSVNAuthManager)

  BEGIN_COM_MAP(CSVNAuthManager)
  COM_INTERFACE_ENTRY(ISVNAuthManager)
  COM_INTERFACE_ENTRY(_ISVNAuthProviderEvents)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pUnkMarshaler.p)
  END_COM_MAP()

  DECLARE_PROTECT_FINAL_CONSTRUCT()
  DECLARE_GET_CONTROLLING_UNKNOWN()

  HRESULT FinalConstruct();
  void FinalRelease();

  // ISVNAuthManager
  STDMETHOD(CreateAuthProvider)(ISVNAuthProvider** pProvider, LONG* dwCookie) override;
  STDMETHOD(RetrieveAuthProvider)(LONG dwCookie, ISVNAuthProvider** ppProvider) override;
  STDMETHOD(AddRefAuthProvider)(LONG dwCookie) override;
  STDMETHOD(ReleaseAuthProvider)(LONG dwCookie) override;
  STDMETHOD(RevokeAuthProvider)(LONG dwCookie) override;
  // _ISVNAuthProviderEvents
  STDMETHOD(AskEvent)(SVNAuthProviderAsk nAsk, ISVNAuthProvider* pProvider) override;

 private:
  CComPtr<IUnknown> m_pUnkMarshaler;  // set once by FinalConstruct, released by FinalRelease
};
