// What the Global Interface Table holds for an authentication provider: an object of the
// provider's own apartment that passes every call on to the provider. It does not aggregate the
// free-threaded marshaler, so a thread of another apartment that fetches it from the table gets a
// proxy whose calls run in the provider's apartment; and since the table's reference is this
// object's, the table does not keep the provider alive.
#pragma once

#include <atl.h>

#include <atomic>

#include "TarvikSvn.h"

class CProviderStandIn : public CComObjectRootEx<CComMultiThreadModel>,
                         public IDispatchImpl<ISVNAuthProvider, &IID_ISVNAuthProvider, &LIBID_TarvikSvn, 1, 0> {
 public:
  BEGIN_COM_MAP(CProviderStandIn)
  COM_INTERFACE_ENTRY(ISVNAuthProvider)
  COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()

  // The provider calls go to; it detaches itself before it goes.
  void Attach(ISVNAuthProvider* provider) { m_pProvider.store(provider, std::memory_order_release); }
  void Detach() { m_pProvider.store(nullptr, std::memory_order_release); }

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
  // Sinks are given the provider itself where the caller passed this stand-in.
  STDMETHOD(FireAskEvent)(SVNAuthProviderAsk ask, ISVNAuthProvider* pProvider) override;
  STDMETHOD(Init)() override;
  STDMETHOD(InitEnd)(VARIANT_BOOL bInterActiv, VARIANT_BOOL bNonInterActiv) override;

 private:
  // Not counted: the provider outlives every call that reaches it here, because only the
  // operations of clients that hold the provider raise its prompts.
  std::atomic<ISVNAuthProvider*> m_pProvider{nullptr};
};
