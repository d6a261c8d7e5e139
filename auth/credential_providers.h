// The Subversion credential providers an authentication baton consults, in the order it asks them.
#pragma once

#include <apr_pools.h>
#include <apr_tables.h>

namespace tarvik {

// Cached credentials: the platform's password stores that this Subversion build offers (from the
// library's default list), then the files of the configuration directory. A password or
// passphrase goes into those files in the clear only where the configuration says "yes" to it.
void AppendCachedProviders(apr_array_header_t* providers, apr_pool_t* pool);

// The five prompts (auth/prompt_callbacks.h), each with promptBaton, the address of the provider's
// Global Interface Table cookie.
void AppendPromptProviders(apr_array_header_t* providers, void* promptBaton, apr_pool_t* pool);

}  // namespace tarvik
