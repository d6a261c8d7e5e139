// The working-copy context of a client, in a pool of its own, and what it knows of the working
// copies it has opened: closing it gives back its database connections and all its memory, and a
// working copy made anew behind its back is seen before an operation reads the old one.
#pragma once

#include <svn_wc.h>

#include <sys/types.h>

#include <map>
#include <string>

#include "values/apr_pool.h"

namespace tarvik {

class WcContext {
 public:
  WcContext() = default;
  WcContext(const WcContext&) = delete;
  WcContext& operator=(const WcContext&) = delete;

  // A new context in a new pool; the one held before, if any, is closed only once the new one
  // exists, so a failure leaves it as it was.
  svn_error_t* Open();
  void Close();
  svn_wc_context_t* get() const { return m_context; }

  // Whether the working copy of the local absolute path (its administrative database, found
  // upwards from the path) is another file than the one this context has seen there, or is gone:
  // the copy was removed, and perhaps made again, and the context would read the old, deleted
  // database. The first time a copy is seen, its database is noted and the answer is false.
  // scratch holds temporaries.
  bool SeesAnotherDatabase(const char* localAbspath, apr_pool_t* scratch);

 private:
  struct FileId {
    dev_t device;
    ino_t inode;
    bool operator!=(const FileId& other) const { return device != other.device || inode != other.inode; }
  };

  AprPool m_pool;                          // holds m_context; gone with it
  svn_wc_context_t* m_context = nullptr;
  std::map<std::string, FileId> m_seen;  // administrative database path -> the file seen there
};

}  // namespace tarvik
