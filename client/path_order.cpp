#include "client/path_order.h"

#include <svn_path.h>

#include <algorithm>

namespace tarvik {

// The order svn_sort_compare_items_as_paths gives, without the library's private sorting of hashes.
std::vector<PathEntry> InPathOrder(apr_hash_t* hash, apr_pool_t* pool) {
  std::vector<PathEntry> entries;
  if (!hash) return entries;
  entries.reserve(apr_hash_count(hash));
  for (apr_hash_index_t* hi = apr_hash_first(pool, hash); hi; hi = apr_hash_next(hi)) {
    const void* key = nullptr;
    void* value = nullptr;
    apr_hash_this(hi, &key, nullptr, &value);
    entries.push_back({static_cast<const char*>(key), value});
  }
  std::sort(entries.begin(), entries.end(),
            [](const PathEntry& a, const PathEntry& b) { return svn_path_compare_paths(a.key, b.key) < 0; });
  return entries;
}

}  // namespace tarvik
