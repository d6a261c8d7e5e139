// The process-wide cache of authentication providers, one per cookie.
#pragma once

#include <atl.h>

#include "TarvikSvn.h"
#include "server/resource.h"
#include "values/free_threaded_root.h"

// The class factory is a singleton, so clients that create this class share one object, and any
// state added here is shared between their threads. Queries for IMarshal go to the inherited
// m_pUnkMarshaler rather than to this class. Creation with an outer unknown is refused, because
// the object is declared not aggregatable.
class CSVNAuthManager
    : public CFreeThreadedRoot<CSVNAuthManager>,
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

  // ISVNAuthManager
  STDMETHOD(CreateAuthProvider)(ISVNAuthProvider** pProvider, LONG* dwCookie) override;
  // STDMETHOD together with override ties these signatures to the interfaces: a changed parameter
  // there stops the build here instead of adding an unrelated virtual method.
  STDMETHOD(RetrieveAuthProvider)(LONG dwCookie, ISVNAuthProvider** ppProvider) override;
  STDMETHOD(AddRefAuthProvider)(LONG dwCookie) override;
  STDMETHOD(ReleaseAuthProvider)(LONG dwCookie) override;
  STDMETHOD(RevokeAuthProvider)(LONG dwCookie) override;
  // _ISVNAuthProviderEvents
  STDMETHOD(AskEvent)(SVNAuthProviderAsk nAsk, ISVNAuthProvider* pProvider) override;
};
