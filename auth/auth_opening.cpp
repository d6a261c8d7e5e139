#include "auth/auth_opening.h"

#include <apr_strings.h>

#include "auth/credential_providers.h"

EXTERN_C const IID IID_IAuthBatonSource = {0x5f050a0d, 0x531f, 0x4e80, {0x85, 0x78, 0x77, 0x20, 0xc0, 0x01, 0xa1, 0xcc}};

namespace tarvik {
namespace {

constexpr int kProviderRoom = 10;

}  // namespace

svn_auth_baton_t* AuthOpening::Open(apr_pool_t* pool, std::uint64_t* seen, bool lastingRealms) const {
  // A list of the baton's own: the plain-text questions of two of the cached providers keep their
  // answers in a table of the provider object, which two batons would write at once.
  apr_array_header_t* providers = apr_array_make(pool, kProviderRoom, sizeof(svn_auth_provider_object_t*));
  if (m_cached) AppendCachedProviders(providers, pool, lastingRealms);
  if (m_prompts) AppendPromptProviders(providers, m_promptBaton, pool);
  svn_auth_baton_t* baton = nullptr;
  svn_auth_open(&baton, providers, pool);
  // Without prompts nobody may be asked: a password store must not ask through a desktop dialog.
  if (!m_prompts) svn_auth_set_parameter(baton, SVN_AUTH_PARAM_NON_INTERACTIVE, "");
  *seen = 0;
  Follow(baton, pool, seen);
  return baton;
}

void AuthOpening::Follow(svn_auth_baton_t* baton, apr_pool_t* pool, std::uint64_t* seen) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (*seen == m_puts) return;
  for (const auto& [key, parameter] : m_parameters) {
    // The baton keeps both pointers, and may still hold the value it was given before.
    if (parameter.put > *seen)
      svn_auth_set_parameter(baton, apr_pstrdup(pool, key.c_str()), apr_pstrdup(pool, parameter.value.c_str()));
  }
  *seen = m_puts;
}

void AuthOpening::Put(const char* key, std::string value) {
  std::lock_guard<std::mutex> lock(m_mutex);
  Parameter& parameter = m_parameters[key];
  // A host and the prompts put the same answers again and again: the batons hold them already, and
  // each new value costs every baton a copy in its pool.
  if (parameter.put && parameter.value == value) return;
  parameter.value = std::move(value);
  parameter.put = ++m_puts;
}

}  // namespace tarvik
