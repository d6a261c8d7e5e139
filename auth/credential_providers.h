// The Subversion credential providers an authentication baton consults, in the order it asks them.
#pragma once

#include <apr_pools.h>
#include <apr_tables.h>

namespace tarvik {

// Cached credentials: the platform's password stores that this Subversion build offers (from the
// library's default list), then the files of the configuration directory. A password or
// passphrase goes into those files in the clear only where the configuration says "yes" to it.
//
// The two file providers that may ask about the clear text remember each answer under the realm
// of the request, which Subversion allocates in the request's pool: a baton that outlives its
// requests, as a client's does, has them made with lastingRealms, so that they are given copies
// of the realms that live in pool.
void AppendCachedProviders(apr_array_header_t* providers, apr_pool_t* pool, bool lastingRealms);

// The five prompts (auth/prompt_callbacks.h), each with promptBaton, the address of the provider's
// Global Interface Table cookie.
void AppendPromptProviders(apr_array_header_t* providers, void* promptBaton, apr_pool_t* pool);

}  // namespace tarvik
