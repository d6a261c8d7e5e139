// The entries of an APR hash keyed by paths or names, in Subversion's path order: byte order,
// except that "/" comes before every other byte, so that a path's children follow it directly.
#pragma once

#include <apr_hash.h>

#include <vector>

namespace tarvik {

struct PathEntry {
  const char* key;
  void* value;
};

std::vector<PathEntry> InPathOrder(apr_hash_t* hash, apr_pool_t* pool);

}  // namespace tarvik
