#include "auth/provider_stand_in.h"

// Each method passes its call on while the provider is attached.
#define STAND_IN_FORWARD(Method, Params, Args)                          \
  STDMETHODIMP CProviderStandIn::Method Params {                        \
    ISVNAuthProvider* provider = m_pProvider.load(std::memory_order_acquire); \
    return provider ? provider->Method Args : RPC_E_DISCONNECTED;       \
  }

STAND_IN_FORWARD(get_SvnAuthBaton, (void** pVal), (pVal))
STAND_IN_FORWARD(get_DefUserName, (BSTR * pVal), (pVal))
STAND_IN_FORWARD(put_DefUserName, (BSTR newVal), (newVal))
STAND_IN_FORWARD(get_DefPassword, (BSTR * pVal), (pVal))
STAND_IN_FORWARD(put_DefPassword, (BSTR newVal), (newVal))
STAND_IN_FORWARD(get_CertFileName, (BSTR * pVal), (pVal))
STAND_IN_FORWARD(put_CertFileName, (BSTR newVal), (newVal))
STAND_IN_FORWARD(get_RealM, (BSTR * pVal), (pVal))
STAND_IN_FORWARD(put_RealM, (BSTR newVal), (newVal))
STAND_IN_FORWARD(get_MaySave, (VARIANT_BOOL * pVal), (pVal))
STAND_IN_FORWARD(put_MaySave, (VARIANT_BOOL newVal), (newVal))
STAND_IN_FORWARD(get_Choice, (LONG * pVal), (pVal))
STAND_IN_FORWARD(put_Choice, (LONG newVal), (newVal))
STAND_IN_FORWARD(get_Cookie, (LONG * pVal), (pVal))
STAND_IN_FORWARD(put_Cookie, (LONG newVal), (newVal))
STAND_IN_FORWARD(get_OptConfigDir, (BSTR * pVal), (pVal))
STAND_IN_FORWARD(put_OptConfigDir, (BSTR newVal), (newVal))
STAND_IN_FORWARD(Init, (), ())
STAND_IN_FORWARD(InitEnd, (VARIANT_BOOL bInterActiv, VARIANT_BOOL bNonInterActiv), (bInterActiv, bNonInterActiv))

STDMETHODIMP CProviderStandIn::FireAskEvent(SVNAuthProviderAsk ask, ISVNAuthProvider* pProvider) {
  ISVNAuthProvider* provider = m_pProvider.load(std::memory_order_acquire);
  if (!provider) return RPC_E_DISCONNECTED;
  // A caller from another apartment passed its proxy, which arrives here as this object.
  ISVNAuthProvider* self = this;
  return provider->FireAskEvent(ask, pProvider == self ? provider : pProvider);
}
