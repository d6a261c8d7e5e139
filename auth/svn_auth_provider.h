// One Subversion authentication baton with the answers to its credential prompts.
#pragma once

#include <atl.h>

#include "TarvikSvn.h"
#include "server/resource.h"
#include "values/free_threaded_root.h"

// Unlike the manager, this class keeps ATL's default class factory, so each creation request gives
// a separate object. It is also an event source: a client asks for IConnectionPointContainer,
// finds the point for _ISVNAuthProviderEvents and advises its sink there, and the connection point
// holds a reference to that sink until it is unadvised. Queries for IMarshal are passed to the
// inherited m_pUnkMarshaler. The final-construct protection holds an extra reference during
// FinalConstruct, so that a paired AddRef and Release in there cannot destroy the half-built
// object.
class CSVNAuthProvider
    : public CFreeThreadedRoot<CSVNAuthProvider>,
      public CComCoClass<CSVNAuthProvider, &CLSID_SVNAuthProvider>,
      public IDispatchImpl<ISVNAuthProvider, &IID_ISVNAuthProvider, &LIBID_TarvikSvn, 1, 0>,
      public IConnectionPointContainerImpl<CSVNAuthProvider>,
      public IConnectionPointImpl<CSVNAuthProvider, &IID__ISVNAuthProviderEvents> {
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
};
