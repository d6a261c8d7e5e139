// The working-copy entries of a status walk's items, read once per directory.
#pragma once

#include <svn_client.h>
#include <svn_wc.h>

#include <memory>
#include <string>
#include <vector>

#include "client/status_prefetch.h"
#include "values/apr_pool.h"

namespace tarvik {

// Implements the entry choice of the 1.6 status: a directory on disk has its own entry (the ""
// entry of its entries), anything else its parent's entry for its name. The entries of a
// directory are read once, through an access baton of its own (by the reader ahead of the walk when
// there is one), and kept while the walk is inside the directory; the walk goes depth first, so a
// directory it has left is not needed again. Used on the walk's thread only.
class StatusEntries {
 public:
  StatusEntries() = default;
  StatusEntries(const StatusEntries&) = delete;
  StatusEntries& operator=(const StatusEntries&) = delete;

  // Reads the entries of the walk's tree ahead of it, levels of subdirectories deep, when target
  // is a directory; else, or when that cannot start, each directory is read when it is reached.
  void Prefetch(const char* target, int levels, apr_pool_t* scratchPool);

  // The entry of a versioned item as the per-item lookup finds it; an item its directory does not
  // know is an error, as it is there.
  svn_error_t* Find(const svn_wc_entry_t** entry, const svn_client_status_t* status, apr_pool_t* scratchPool);

 private:
  // One directory's access baton and the entries read through it, all in the directory's pool.
  using Directory = DirectoryEntries;

  // The directory's own entry when it is a directory's node, else NULL.
  svn_error_t* OwnEntry(const svn_wc_entry_t** entry, const char* dirAbspath);
  svn_error_t* EntriesOf(apr_hash_t** entries, const char* dirAbspath);
  // Opens an access baton in directory's own pool, in the set of associated (a new set when it is
  // NULL), and reads its entries; opened receives the baton.
  svn_error_t* Open(Directory* directory, const char* dirAbspath, svn_wc_adm_access_t* associated,
                    svn_wc_adm_access_t** opened);

  // The directories read ahead; it outlives the entries taken from it.
  std::unique_ptr<EntriesPrefetch> m_prefetch;
  // The first directory opened here: its baton holds the working-copy database that every later
  // baton opened here shares, so it is kept until the walk ends and is destroyed after them.
  Directory m_first;
  svn_wc_adm_access_t* m_firstAccess = nullptr;
  // The other open directories, each inside the one before it.
  std::vector<Directory> m_path;
};

}  // namespace tarvik
