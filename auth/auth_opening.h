// What one InitEnd of an authentication provider opened: the credential providers its batons
// consult and the run-time parameters put into the provider since. The provider's own baton is
// opened over it, and so is the baton of every client that uses the provider, since Subversion's
// batons are not safe on two threads at once (each credential request allocates from the baton's
// pool and writes its credential cache).
#pragma once

#include <atl.h>

#include <apr_pools.h>
#include <svn_auth.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace tarvik {

class AuthOpening {
 public:
  // cached and prompts choose the two groups of providers; promptBaton is the prompts' baton, a
  // member of the provider, which whoever opens a baton over this keeps alive with it.
  AuthOpening(bool cached, bool prompts, void* promptBaton) noexcept
      : m_cached(cached), m_prompts(prompts), m_promptBaton(promptBaton) {}
  AuthOpening(const AuthOpening&) = delete;
  AuthOpening& operator=(const AuthOpening&) = delete;

  // A new baton in pool with every parameter put so far; *seen records how far it follows. The
  // provider's own baton has the library's providers as they come; a client's, kept across its
  // operations, has them remember their answers as long as the baton lives.
  svn_auth_baton_t* OpenProviderBaton(apr_pool_t* pool, std::uint64_t* seen) const { return Open(pool, seen, false); }
  svn_auth_baton_t* OpenClientBaton(apr_pool_t* pool, std::uint64_t* seen) const { return Open(pool, seen, true); }
  // Sets on a baton opened over this the parameters put since *seen, each a copy in pool.
  void Follow(svn_auth_baton_t* baton, apr_pool_t* pool, std::uint64_t* seen) const;
  // A parameter's new value (UTF-8) for every baton that follows this opening from now on.
  void Put(const char* key, std::string value);

 private:
  svn_auth_baton_t* Open(apr_pool_t* pool, std::uint64_t* seen, bool lastingRealms) const;

  struct Parameter {
    std::string value;
    std::uint64_t put = 0;  // which put set it; 0 before the first
  };

  const bool m_cached;
  const bool m_prompts;
  void* const m_promptBaton;
  mutable std::mutex m_mutex;  // a leaf: no other lock is taken while it is held
  std::map<std::string, Parameter> m_parameters;  // m_mutex
  std::uint64_t m_puts = 0;                       // m_mutex: the puts so far
};

// The provider's side that clients open their batons over, no part of the type library.
struct IAuthBatonSource : public IUnknown {
  // The opening of the provider's latest InitEnd; none before the first.
  virtual std::shared_ptr<AuthOpening> STDMETHODCALLTYPE CurrentOpening() = 0;
};

}  // namespace tarvik

EXTERN_C const IID IID_IAuthBatonSource;
DECLARE_UUIDOF(tarvik::IAuthBatonSource, IID_IAuthBatonSource);
