#include "client/status_prefetch.h"

#include <svn_dirent_uri.h>
#include <svn_hash.h>
#include <svn_path.h>
#include <svn_sorts.h>

#include <algorithm>
#include <vector>

namespace tarvik {
namespace {

// Directories read and not yet taken: enough to keep ahead of the walk, few enough to hold.
constexpr size_t kLead = 4;

}  // namespace

EntriesPrefetch::EntriesPrefetch(std::string root, int levels)
    : m_root(std::move(root)), m_levels(levels), m_thread([this] { Run(); }) {}

EntriesPrefetch::~EntriesPrefetch() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
  }
  m_changed.notify_all();
  m_thread.join();
}

bool EntriesPrefetch::Take(const char* dirAbspath, DirectoryEntries* directory) {
  if (!svn_dirent_is_ancestor(m_root.c_str(), dirAbspath)) return false;
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    bool dropped = false;
    while (!m_ready.empty() && svn_path_compare_paths(m_ready.front().abspath.c_str(), dirAbspath) < 0) {
      m_ready.pop_front();
      dropped = true;
    }
    if (dropped) m_changed.notify_all();
    if (!m_ready.empty() && m_ready.front().abspath == dirAbspath) {
      *directory = std::move(m_ready.front());
      m_ready.pop_front();
      m_changed.notify_all();
      return true;
    }
    // Passed over: the reader is done, or at or beyond it without it among what it read.
    if (m_done || !m_ready.empty() ||
        (!m_reached.empty() && svn_path_compare_paths(m_reached.c_str(), dirAbspath) >= 0))
      return false;
    m_changed.wait(lock);
  }
}

void EntriesPrefetch::Run() {
  try {
    AprPool scratch = MakeRootPool();
    if (scratch) Visit(m_root, m_levels, scratch.get());
  } catch (...) {
    // Out of memory: what is not read, the walk reads itself.
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  m_done = true;
  m_changed.notify_all();
}

bool EntriesPrefetch::Visit(const std::string& dirAbspath, int levels, apr_pool_t* scratchPool) {
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return m_stop || m_ready.size() < kLead; });
    if (m_stop) return false;
  }
  DirectoryEntries directory;
  svn_error_t* error = Read(&directory, dirAbspath);
  // The subdirectories in the walk's order, by name as paths compare; taken before the entries are
  // handed over, after which they are the walk's.
  std::vector<std::string> names;
  if (!error && levels > 0) {
    for (apr_hash_index_t* hi = apr_hash_first(scratchPool, directory.entries); hi; hi = apr_hash_next(hi)) {
      const auto* entry = static_cast<const svn_wc_entry_t*>(apr_hash_this_val(hi));
      const char* name = static_cast<const char*>(apr_hash_this_key(hi));
      if (entry->kind == svn_node_dir && *name) names.emplace_back(name);
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
      return svn_path_compare_paths(a.c_str(), b.c_str()) < 0;
    });
  }
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_reached = dirAbspath;
    if (!error) m_ready.push_back(std::move(directory));
  }
  m_changed.notify_all();
  svn_error_clear(error);
  for (const std::string& name : names) {
    AprPool iteration = MakeSubPool(scratchPool);
    if (!iteration) return false;
    if (!Visit(svn_dirent_join(dirAbspath.c_str(), name.c_str(), iteration.get()), levels - 1, iteration.get()))
      return false;
  }
  return true;
}

svn_error_t* EntriesPrefetch::Read(DirectoryEntries* directory, const std::string& dirAbspath) {
  directory->abspath = dirAbspath;
  const bool first = !m_firstAccess;
  AprPool pool = MakeRootPool();
  if (!pool) return svn_error_create(APR_ENOMEM, nullptr, nullptr);
  // Read-only and unlocked, with hidden entries, as the walk's own reads.
  svn_wc_adm_access_t* access;
  SVN_ERR(svn_wc_adm_open3(&access, m_firstAccess, dirAbspath.c_str(), FALSE, 0, nullptr, nullptr, pool.get()));
  SVN_ERR(svn_wc_entries_read(&directory->entries, access, TRUE, pool.get()));
  if (first) {
    m_firstAccess = access;
    m_firstPool = std::move(pool);
  } else {
    // The entries stay in the baton's pool; the baton leaves the database's set here, on this thread.
    SVN_ERR(svn_wc_adm_close2(access, pool.get()));
    directory->pool = std::move(pool);
  }
  return SVN_NO_ERROR;
}

}  // namespace tarvik
