// An owned APR pool: a top-level one, or one beneath a pool that outlives it.
#pragma once

#include <apr_pools.h>
#include <svn_pools.h>

#include <memory>

namespace tarvik {

struct AprPoolDestroy {
  void operator()(apr_pool_t* pool) const { apr_pool_destroy(pool); }
};
using AprPool = std::unique_ptr<apr_pool_t, AprPoolDestroy>;

// A new pool without a parent; NULL when APR cannot make one.
inline AprPool MakeRootPool() { return AprPool(svn_pool_create(nullptr)); }
// A new pool beneath parent, which must outlive it.
inline AprPool MakeSubPool(apr_pool_t* parent) { return AprPool(svn_pool_create(parent)); }

}  // namespace tarvik
