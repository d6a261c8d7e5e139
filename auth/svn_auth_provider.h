// One Subversion authentication baton with the answers to its credential prompts.
#pragma once

#include <atl.h>

#include <svn_auth.h>

#include <vector>

#include "TarvikSvn.h"
#include "auth/provider_stand_in.h"
#include "auth/svn_auth_provider_events.h"
#include "server/resource.h"
#include "values/apr_pool.h"
#include "values/free_threaded_root.h"

// The object lock guards every member unless it says otherwise.
class CSVNAuthProvider : public CFreeThreadedRoot<CSVNAuthProvider>,
                         public CComCoClass<CSVNAuthProvider, &CLSID_SVNAuthProvider>,
                         public IConnectionPointContainerImpl<CSVNAuthProvider>,
                         public IDispatchImpl<ISVNAuthProvider, &IID_ISVNAuthProvider, &LIBID_TarvikSvn, 1, 0>,
                         public CProxy_ISVNAuthProviderEvents<CSVNAuthProvider> {
 public:
  CSVNAuthProvider() = default;

  // ATL applies this resource script both when the server registers the class and when it
  // unregisters it.
  DECLARE_REGISTRY_RESOURCEID(IDR_SVNAUTHPROVIDER)

  BEGIN_COM_MAP(CSVNAuthProvider)
  COM_INTERFACE_ENTRY(ISVNAuthProvider)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(IConnectionPointContainer)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pUnkMarshaler.p)
  END_COM_MAP()

  BEGIN_CONNECTION_POINT_MAP(CSVNAuthProvider)
  CONNECTION_POINT_ENTRY(IID__ISVNAuthProviderEvents)
  END_CONNECTION_POINT_MAP()

  DECLARE_PROTECT_FINAL_CONSTRUCT()
  DECLARE_GET_CONTROLLING_UNKNOWN()

  HRESULT FinalConstruct();
  void FinalRelease();

  // ISVNAuthProvider
  STDMETHOD(get_SvnAuthBaton)(void** pVal) override;
  STDMETHOD(get_DefUserName)(BSTR* pVal) override;
  STDMETHOD(put_DefUserName)(BSTR newVal) override;
  STDMETHOD(get_DefPassword)(BSTR* pVal) override;
  STDMETHOD(put_DefPassword)(BSTR newVal) override;
  STDMETHOD(get_CertFileName)(BSTR* pVal) override;
  STDMETHOD(put_CertFileName)(BSTR newVal) override;
  STDMETHOD(get_RealM)(BSTR* pVal) override;
  STDMETHOD(put_RealM)(BSTR newVal) override;
  STDMETHOD(get_MaySave)(VARIANT_BOOL* pVal) override;
  STDMETHOD(put_MaySave)(VARIANT_BOOL newVal) override;
  STDMETHOD(get_Choice)(LONG* pVal) override;
  STDMETHOD(put_Choice)(LONG newVal) override;
  STDMETHOD(get_Cookie)(LONG* pVal) override;
  STDMETHOD(put_Cookie)(LONG newVal) override;
  STDMETHOD(get_OptConfigDir)(BSTR* pVal) override;
  STDMETHOD(put_OptConfigDir)(BSTR newVal) override;
  STDMETHOD(FireAskEvent)(SVNAuthProviderAsk ask, ISVNAuthProvider* pProvider) override;
  STDMETHOD(Init)() override;
  STDMETHOD(InitEnd)(VARIANT_BOOL bInterActiv, VARIANT_BOOL bNonInterActiv) override;

 private:
  // Stores a string property and, once a baton exists, makes it the baton's run-time parameter key.
  HRESULT PutParameter(CComBSTR& member, BSTR newVal, const char* key);

  tarvik::AprPool m_pPool;  // made by the latest InitEnd; holds the baton and every parameter copy
  // Made by earlier InitEnds: whoever still holds one of their batons may go on using it.
  std::vector<tarvik::AprPool> m_earlierPools;
  svn_auth_baton_t* m_pAuthBaton = nullptr;
  // The prompts' baton is this member's address: a copy of the table cookie, taken by InitEnd.
  DWORD m_dwPromptCookie = 0;
  CComBSTR m_bstrDefUserName;
  CComBSTR m_bstrDefPassword;
  CComBSTR m_bstrCertFileName;
  CComBSTR m_bstrRealM;  // the realm of the current request, or a server certificate's whole question
  VARIANT_BOOL m_bMaySave = VARIANT_FALSE;
  LONG m_nChoice = 0;
  LONG m_nCookie = 0;
  CComBSTR m_bstrOptConfigDir;
  // Set once by FinalConstruct, let go by FinalRelease: what the table holds, and its registration.
  CComPtr<CComObject<CProviderStandIn>> m_pStandIn;
  CComGITPtr<ISVNAuthProvider> m_gitThis;
};
