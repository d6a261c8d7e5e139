// The receivers of the history and content queries: log entries, infos, listed entries and blame
// lines become records of the operation's collection; the content of a file is gathered for Cat.
#pragma once

#include <atl.h>

#include <apr_hash.h>
#include <svn_client.h>
#include <svn_io.h>

#include <cstddef>

#include "TarvikSvn.h"
#include "client/receiver_support.h"

namespace tarvik {

// The batons live on the operation's stack for its Subversion call and are used on its thread only.
// A collection left NULL drops the records; a factory that was never opened fails the first record.
struct LogBaton {
  CComPtr<ISVNWcLogVector> logs;
  RecordFactory records;
};

struct InfoBaton {
  CComPtr<ISVNWcInfoVector> infos;
  RecordFactory records;
  RecordFactory locks;
};

// Entry name -> svn_dirent_t copy, both in pool.
struct ListBaton {
  apr_hash_t* entries;
  apr_pool_t* pool;
};

struct BlameBaton {
  CComPtr<ISVNWcAnnVector> lines;
  RecordFactory records;
};

// Bytes in one block that doubles as it grows. realloc moves the pages of a large block instead of
// copying them, so gathering a file costs about what its size does.
class GrowingBuffer {
 public:
  GrowingBuffer() = default;
  ~GrowingBuffer();
  GrowingBuffer(const GrowingBuffer&) = delete;
  GrowingBuffer& operator=(const GrowingBuffer&) = delete;

  // False, with nothing appended, when the block cannot grow.
  bool Append(const char* bytes, size_t count);
  const char* data() const { return m_data; }
  size_t size() const { return m_size; }

 private:
  char* m_data = nullptr;
  size_t m_size = 0;
  size_t m_capacity = 0;
};

// The bytes of the file as Subversion writes them; decoded once they are all there, so that a
// character split between two writes stays whole.
struct CatBuffer {
  GrowingBuffer bytes;
  bool exhausted = false;  // the bytes could not be kept: the write failed for want of memory
};

// Implements svn_log_entry_receiver_t; baton is a LogBaton.
svn_error_t* LogReceiver(void* baton, svn_log_entry_t* entry, apr_pool_t* pool);
// Implements svn_info_receiver_t; baton is an InfoBaton.
svn_error_t* InfoReceiver(void* baton, const char* path, const svn_info_t* info, apr_pool_t* pool);
// Implements svn_client_list_func_t; baton is a ListBaton.
svn_error_t* ListReceiver(void* baton, const char* path, const svn_dirent_t* dirent, const svn_lock_t* lock,
                          const char* abs_path, apr_pool_t* pool);
// Implements svn_client_blame_receiver2_t; baton is a BlameBaton.
svn_error_t* BlameReceiver(void* baton, apr_int64_t line_no, svn_revnum_t revision, const char* author,
                           const char* date, svn_revnum_t merged_revision, const char* merged_author,
                           const char* merged_date, const char* merged_path, const char* line, apr_pool_t* pool);
// Implements svn_write_fn_t; baton is a CatBuffer. Every byte counts as written.
svn_error_t* BstrStreamWrite(void* baton, const char* data, apr_size_t* len);

// A stream in pool whose only handler is BstrStreamWrite into buffer.
svn_stream_t* MakeCatStream(CatBuffer* buffer, apr_pool_t* pool);
// The gathered bytes decoded with the ANSI code page; no bytes give NULL.
BSTR CatText(const CatBuffer& buffer);

// The "Date" text of a log record: the log entry's "svn:date" in local time, or "(no date)" when
// it has none or one that does not parse. Allocated in pool.
const char* LogDate(apr_hash_t* revprops, apr_pool_t* pool);

}  // namespace tarvik
