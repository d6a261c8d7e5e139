#include "auth/credential_providers.h"

#include <svn_auth.h>
#include <svn_client.h>

#include "auth/prompt_callbacks.h"

namespace tarvik {
namespace {

// Tries after an answer that failed, for every prompt that has a limit.
constexpr int kRetryLimit = 2;

// Implements svn_auth_plaintext_prompt_func_t and svn_auth_plaintext_passphrase_prompt_func_t.
// Subversion asks only where the configuration says "ask"; nobody can be asked here, so the
// secret is not written to disk in the clear.
svn_error_t* DeclinePlaintext(svn_boolean_t* may_save_plaintext, const char*, void*, apr_pool_t*) {
  *may_save_plaintext = FALSE;
  return SVN_NO_ERROR;
}

void Push(apr_array_header_t* providers, svn_auth_provider_object_t* provider) {
  APR_ARRAY_PUSH(providers, svn_auth_provider_object_t*) = provider;
}

}  // namespace

void AppendCachedProviders(apr_array_header_t* providers, apr_pool_t* pool) {
  // No configuration exists yet when the baton is made: the library's own list of stores applies.
  // A store whose library is missing is left out; one that fails its version check ends the
  // search, and the stores found before it stay.
  apr_array_header_t* stores = nullptr;
  svn_error_clear(svn_auth_get_platform_specific_client_providers(&stores, nullptr, pool));
  if (stores) apr_array_cat(providers, stores);

  svn_auth_provider_object_t* provider = nullptr;
  svn_auth_get_simple_provider2(&provider, DeclinePlaintext, nullptr, pool);
  Push(providers, provider);
  svn_client_get_username_provider(&provider, pool);
  Push(providers, provider);
  svn_client_get_ssl_server_trust_file_provider(&provider, pool);
  Push(providers, provider);
  svn_client_get_ssl_client_cert_file_provider(&provider, pool);
  Push(providers, provider);
  svn_auth_get_ssl_client_cert_pw_file_provider2(&provider, DeclinePlaintext, nullptr, pool);
  Push(providers, provider);
}

void AppendPromptProviders(apr_array_header_t* providers, void* promptBaton, apr_pool_t* pool) {
  svn_auth_provider_object_t* provider = nullptr;
  svn_client_get_simple_prompt_provider(&provider, SimplePromptCallback, promptBaton, kRetryLimit, pool);
  Push(providers, provider);
  svn_client_get_username_prompt_provider(&provider, UsernamePromptCallback, promptBaton, kRetryLimit, pool);
  Push(providers, provider);
  svn_client_get_ssl_server_trust_prompt_provider(&provider, ServerTrustPromptCallback, promptBaton, pool);
  Push(providers, provider);
  svn_client_get_ssl_client_cert_prompt_provider(&provider, ClientCertPromptCallback, promptBaton, kRetryLimit,
                                                 pool);
  Push(providers, provider);
  svn_client_get_ssl_client_cert_pw_prompt_provider(&provider, ClientCertPasswordPromptCallback, promptBaton,
                                                    kRetryLimit, pool);
  Push(providers, provider);
}

}  // namespace tarvik
