// The process-wide cache of authentication providers, one per cookie.
#pragma once

#include <atl.h>

#include <array>
#include <map>

#include "TarvikSvn.h"
#include "server/resource.h"
#include "values/free_threaded_root.h"

// The object lock guards the table and both maps. It may be held while a provider's lock is taken,
// never the other way round; no lock of the manager is held while a provider raises its events.
class CSVNAuthManager
    : public CFreeThreadedRoot<CSVNAuthManager>,
      public CComCoClass<CSVNAuthManager, &CLSID_SVNAuthManager>,
      public IDispatchImpl<ISVNAuthManager, &IID_ISVNAuthManager, &LIBID_TarvikSvn, 1, 0>,
      public _ISVNAuthProviderEvents {
 public:
  static constexpr LONG kCookies = 100;

  CSVNAuthManager() = default;

  DECLARE_REGISTRY_RESOURCEID(IDR_SVNAUTHMANAGER)
  DECLARE_CLASSFACTORY_SINGLETON(CSVNAuthManager)
  DECLARE_NOT_AGGREGATABLE(CSVNAuthManager)

  // No IDispatch entry: the manager is reached through ISVNAuthManager only.
  BEGIN_COM_MAP(CSVNAuthManager)
  COM_INTERFACE_ENTRY(ISVNAuthManager)
  COM_INTERFACE_ENTRY(_ISVNAuthProviderEvents)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pUnkMarshaler.p)
  END_COM_MAP()

  DECLARE_PROTECT_FINAL_CONSTRUCT()
  DECLARE_GET_CONTROLLING_UNKNOWN()

  void FinalRelease();

  // ISVNAuthManager
  STDMETHOD(CreateAuthProvider)(ISVNAuthProvider** pProvider, LONG* dwCookie) override;
  // STDMETHOD together with override ties these signatures to the interfaces: a changed parameter
  // there stops the build here instead of adding an unrelated virtual method.
  STDMETHOD(RetrieveAuthProvider)(LONG dwCookie, ISVNAuthProvider** ppProvider) override;
  STDMETHOD(AddRefAuthProvider)(LONG dwCookie) override;
  STDMETHOD(ReleaseAuthProvider)(LONG dwCookie) override;
  STDMETHOD(RevokeAuthProvider)(LONG dwCookie) override;
  // _ISVNAuthProviderEvents: the built-in prompts, the first answer to every request of the
  // providers the manager creates. Takes no lock of the manager.
  STDMETHOD(AskEvent)(SVNAuthProviderAsk nAsk, ISVNAuthProvider* pProvider) override;

 private:
  // Connects the manager to a new provider as its first sink.
  HRESULT Connect(ISVNAuthProvider* provider, DWORD* adviseCookie);

  // Slot i holds the provider of cookie i + 1 with the reference its creation returned.
  std::array<CComPtr<ISVNAuthProvider>, kCookies> m_arrProviders;
  std::map<LONG, LONG> m_mapRefs;            // cookie -> holders; a cookie is live when it is a key
  std::map<LONG, DWORD> m_mapAdviseCookies;  // cookie -> the manager's connection to that provider
};
