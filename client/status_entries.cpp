#include "client/status_entries.h"

#include <svn_dirent_uri.h>
#include <svn_hash.h>
#include <svn_io.h>

#include <apr_strings.h>
#include <libintl.h>

#include <cstring>

namespace tarvik {

void StatusEntries::Prefetch(const char* target, int levels, apr_pool_t* scratchPool) {
  const char* abspath;
  svn_node_kind_t kind;
  svn_error_t* error = svn_dirent_get_absolute(&abspath, target, scratchPool);
  if (!error) error = svn_io_check_path(abspath, &kind, scratchPool);
  if (error) {
    svn_error_clear(error);
    return;
  }
  if (kind != svn_node_dir) return;
  try {
    m_prefetch = std::make_unique<EntriesPrefetch>(abspath, levels);
  } catch (...) {
    // No thread: each directory is read when the walk reaches it.
  }
}

svn_error_t* StatusEntries::Find(const svn_wc_entry_t** entry, const svn_client_status_t* status,
                                 apr_pool_t* scratchPool) {
  const auto* wcStatus = static_cast<const svn_wc_status3_t*>(status->backwards_compatibility_baton);
  const char* abspath = status->local_abspath;
  // The per-item lookup reads an item as a directory when lstat finds one there. The walk's
  // dirent is that lstat, except for a walk's target reached through a symlink, which the walk
  // resolves; so what the walk found to be a directory is looked at again.
  const bool walkedAsDirectory = wcStatus->actual_kind == svn_node_dir;
  svn_node_kind_t onDisk = svn_node_none;
  if (walkedAsDirectory) {
    svn_boolean_t special;
    SVN_ERR(svn_io_check_special_path(abspath, &onDisk, &special, scratchPool));
  }
  *entry = nullptr;
  if (onDisk == svn_node_dir) SVN_ERR(OwnEntry(entry, abspath));
  if (*entry) return SVN_NO_ERROR;

  // The path is canonical and absolute, and never the root: its parent ends before its last slash.
  const char* name = std::strrchr(abspath, '/') + 1;
  const size_t parentLength = name - 1 == abspath ? 1 : static_cast<size_t>(name - 1 - abspath);
  const char* parent = apr_pstrmemdup(scratchPool, abspath, parentLength);
  apr_hash_t* siblings;
  svn_error_t* error = EntriesOf(&siblings, parent);
  // A working copy's root reached through a symlink: the directory holding the link is no
  // working copy, and the root's own entry is the item's.
  if (error && error->apr_err == SVN_ERR_WC_NOT_WORKING_COPY && walkedAsDirectory && onDisk != svn_node_dir) {
    svn_error_clear(error);
    SVN_ERR(OwnEntry(entry, abspath));
  } else {
    SVN_ERR(error);
    *entry = static_cast<const svn_wc_entry_t*>(svn_hash_gets(siblings, name));
  }
  // The library's own message, in the library's own translation.
  if (!*entry)
    return svn_error_createf(SVN_ERR_WC_PATH_NOT_FOUND, nullptr,
                             dgettext("subversion", "'%s' is not under version control"),
                             svn_dirent_local_style(abspath, scratchPool));
  return SVN_NO_ERROR;
}

svn_error_t* StatusEntries::OwnEntry(const svn_wc_entry_t** entry, const char* dirAbspath) {
  apr_hash_t* own;
  svn_error_t* error = EntriesOf(&own, dirAbspath);
  // A node that is no directory (a file under a directory that obstructs it) has no entries of
  // its own; its parent knows it.
  if (error && error->apr_err == SVN_ERR_WC_NOT_WORKING_COPY) {
    svn_error_clear(error);
    return SVN_NO_ERROR;
  }
  SVN_ERR(error);
  const auto* thisDir = static_cast<const svn_wc_entry_t*>(svn_hash_gets(own, SVN_WC_ENTRY_THIS_DIR));
  if (thisDir && thisDir->kind != svn_node_file) *entry = thisDir;
  return SVN_NO_ERROR;
}

svn_error_t* StatusEntries::EntriesOf(apr_hash_t** entries, const char* dirAbspath) {
  if (m_firstAccess && m_first.abspath == dirAbspath) {
    *entries = m_first.entries;
    return SVN_NO_ERROR;
  }
  while (!m_path.empty() && !svn_dirent_is_ancestor(m_path.back().abspath.c_str(), dirAbspath)) m_path.pop_back();
  if (!m_path.empty() && m_path.back().abspath == dirAbspath) {
    *entries = m_path.back().entries;
    return SVN_NO_ERROR;
  }
  Directory ahead;
  if (m_prefetch && m_prefetch->Take(dirAbspath, &ahead)) {
    m_path.push_back(std::move(ahead));
    *entries = m_path.back().entries;
    return SVN_NO_ERROR;
  }
  if (!m_firstAccess) {
    svn_wc_adm_access_t* access = nullptr;
    SVN_ERR(Open(&m_first, dirAbspath, nullptr, &access));
    m_firstAccess = access;
    *entries = m_first.entries;
    return SVN_NO_ERROR;
  }
  m_path.emplace_back();
  svn_error_t* error = Open(&m_path.back(), dirAbspath, m_firstAccess, nullptr);
  if (error) {
    m_path.pop_back();
    return error;
  }
  *entries = m_path.back().entries;
  return SVN_NO_ERROR;
}

svn_error_t* StatusEntries::Open(Directory* directory, const char* dirAbspath, svn_wc_adm_access_t* associated,
                                 svn_wc_adm_access_t** opened) {
  directory->abspath = dirAbspath;
  directory->pool = MakeRootPool();
  if (!directory->pool) return svn_error_create(APR_ENOMEM, nullptr, nullptr);
  apr_pool_t* pool = directory->pool.get();
  // Read-only and unlocked: the walk changes nothing. Hidden entries are kept, as the per-item
  // lookup finds them too.
  svn_wc_adm_access_t* access;
  SVN_ERR(svn_wc_adm_open3(&access, associated, dirAbspath, FALSE, 0, nullptr, nullptr, pool));
  SVN_ERR(svn_wc_entries_read(&directory->entries, access, TRUE, pool));
  if (opened) *opened = access;
  return SVN_NO_ERROR;
}

}  // namespace tarvik
