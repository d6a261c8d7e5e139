// The entries of a status walk's directories, read ahead of the walk on a thread of their own.
#pragma once

#include <svn_wc.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "values/apr_pool.h"

namespace tarvik {

// One directory's entries, in pool (or, for the first directory read, in the reader's own pool,
// which lives as long as the reader).
struct DirectoryEntries {
  std::string abspath;
  AprPool pool;
  apr_hash_t* entries = nullptr;
};

// Reads the entries of a directory tree in the order the status walk reports it (a directory, then
// its children by name, each subdirectory's tree in its place), a few directories ahead of what the
// walk has taken, through access batons of its own. A directory it cannot read is left to the
// walk, which reads it itself and meets the same error. The thread ends with the object.
class EntriesPrefetch {
 public:
  // levels: how many levels of subdirectories below root are read (0 for root alone).
  EntriesPrefetch(std::string root, int levels);
  ~EntriesPrefetch();
  EntriesPrefetch(const EntriesPrefetch&) = delete;
  EntriesPrefetch& operator=(const EntriesPrefetch&) = delete;

  // Moves the entries of dirAbspath into *directory once they are read; false when they will not
  // be (outside the tree, not readable, or passed over), and the caller reads them itself. Called
  // in the walk's order; what was read before dirAbspath is dropped.
  bool Take(const char* dirAbspath, DirectoryEntries* directory);

 private:
  void Run();
  // Reads dirAbspath and then its subdirectories down to levels below it; false once stopped.
  bool Visit(const std::string& dirAbspath, int levels, apr_pool_t* scratchPool);
  svn_error_t* Read(DirectoryEntries* directory, const std::string& dirAbspath);

  const std::string m_root;
  const int m_levels;
  // The reader's own: the first directory's baton, which holds the working-copy database that the
  // later batons share; in m_firstPool until the object ends.
  AprPool m_firstPool;
  svn_wc_adm_access_t* m_firstAccess = nullptr;

  std::mutex m_mutex;
  std::condition_variable m_changed;
  // Guarded by m_mutex: the directories read and not taken, in order; the last directory the
  // reader came to; whether it is done, and whether it is to stop. Declared after m_firstPool, so
  // the entries not taken go before the database they came from.
  std::deque<DirectoryEntries> m_ready;
  std::string m_reached;
  bool m_done = false;
  bool m_stop = false;

  std::thread m_thread;  // last: it starts once the members above are made
};

}  // namespace tarvik
