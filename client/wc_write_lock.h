// Subversion's write lock on one working-copy directory. The library records the lock in the
// working copy itself, so one left behind would block every client until a cleanup: it is given
// back when the holder goes, however the holder's scope ends.
#pragma once

#include <svn_error.h>

#include <string>

#include "values/apr_pool.h"
#include "wcrules/svn_internals.h"

namespace tarvik {

class WcWriteLock {
 public:
  WcWriteLock() = default;
  ~WcWriteLock() { svn_error_clear(Release()); }
  WcWriteLock(const WcWriteLock&) = delete;
  WcWriteLock& operator=(const WcWriteLock&) = delete;

  // The directory alone (no levels below it), without stealing another holder's lock.
  svn_error_t* Obtain(svn_wc__db_t* db, const char* dir_abspath, apr_pool_t* scratch_pool) {
    SVN_ERR(svn_wc__db_wclock_obtain(db, dir_abspath, 0, FALSE, scratch_pool));
    m_db = db;
    m_dir = dir_abspath;
    return SVN_NO_ERROR;
  }

  // Gives the lock back, once; a pool of its own, as the caller's may be cleared by then.
  svn_error_t* Release() {
    if (!m_db) return SVN_NO_ERROR;
    svn_wc__db_t* db = m_db;
    m_db = nullptr;
    AprPool scratch = MakeRootPool();
    return svn_wc__db_wclock_release(db, m_dir.c_str(), scratch.get());
  }

 private:
  svn_wc__db_t* m_db = nullptr;  // set while the lock is held
  std::string m_dir;
};

// Runs work() (returning svn_error_t*) under the write lock of dir_abspath. A failure to give the
// lock back is the one reported, and the work's own error is then cleared.
template <class Work>
svn_error_t* UnderWriteLock(svn_wc__db_t* db, const char* dir_abspath, apr_pool_t* scratch_pool, Work work) {
  WcWriteLock lock;
  SVN_ERR(lock.Obtain(db, dir_abspath, scratch_pool));
  svn_error_t* error = work();
  svn_error_t* released = lock.Release();
  if (!released) return error;
  svn_error_clear(error);
  return released;
}

}  // namespace tarvik
