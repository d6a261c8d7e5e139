// A client's own authentication baton over the provider it uses. Clients that share a provider
// share its prompts, its parameters and the credentials stored on disk, but not Subversion's
// baton (no baton is safe on two threads at once), and so not the answers a baton keeps in
// memory: a client may be asked again for a realm that another client's answer did not store.
//
// The baton follows the parameters put into the provider on the client's own thread: when an
// operation starts, and when a credential request of the operation has been answered, so that the
// answers that become defaults (DefUserName, DefPassword) reach the operation's next request.
#pragma once

#include <atl.h>

#include <svn_auth.h>

#include <cstdint>
#include <memory>

#include "auth/auth_opening.h"
#include "values/apr_pool.h"

namespace tarvik {

// Used by the operations of one client, which its lock runs one at a time.
class ClientAuthBaton {
 public:
  // provider and opening may be NULL: a provider not opened yet gives no baton.
  ClientAuthBaton(CComPtr<IAuthBatonSource> provider, std::shared_ptr<AuthOpening> opening) noexcept
      : m_provider(std::move(provider)), m_opening(std::move(opening)) {}
  ClientAuthBaton(const ClientAuthBaton&) = delete;
  ClientAuthBaton& operator=(const ClientAuthBaton&) = delete;

  // Whether this baton is the one to open over opening (never so for a provider not opened yet,
  // which says nothing of which provider it is).
  bool Over(const AuthOpening* opening) const { return opening && m_opening.get() == opening; }

  // The baton, opened by the first call and brought up to the provider's parameters by each;
  // NULL without an opening or a pool. A provider opened after the client took its cookie gives
  // its opening here.
  svn_auth_baton_t* Follow();

  // The baton whose requests this thread's operation raises, for the operation's length.
  class InUse {
   public:
    explicit InUse(ClientAuthBaton* baton);
    ~InUse();
    InUse(const InUse&) = delete;
    InUse& operator=(const InUse&) = delete;
  };
  // Brings the baton in use on this thread, if any, up to its provider's parameters.
  static void FollowOnThisThread();

 private:
  CComPtr<IAuthBatonSource> m_provider;  // keeps the prompts' baton, a member of the provider, alive
  std::shared_ptr<AuthOpening> m_opening;
  AprPool m_pool;  // holds the baton, its provider list and every parameter copy
  svn_auth_baton_t* m_baton = nullptr;
  std::uint64_t m_seen = 0;  // how far the baton follows the opening's parameters
};

}  // namespace tarvik
