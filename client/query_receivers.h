// The receivers of the history and content queries: log entries, infos, listed entries and blame
// lines become records of the operation's collection; the content of a file is gathered for Cat.
#pragma once

#include <atl.h>

#include <apr_hash.h>
#include <svn_client.h>
#include <svn_io.h>

#include <bitset>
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

// Bytes in one block that doubles as it grows.
class GrowingBuffer {
 public:
  GrowingBuffer() = default;
  ~GrowingBuffer();
  GrowingBuffer(const GrowingBuffer&) = delete;
  GrowingBuffer& operator=(const GrowingBuffer&) = delete;

  // False, with nothing appended, when the block cannot grow.
  bool Append(const char* bytes, size_t count);
  void Clear() { m_size = 0; }
  const char* data() const { return m_data; }
  size_t size() const { return m_size; }

 private:
  char* m_data = nullptr;
  size_t m_size = 0;
  size_t m_capacity = 0;
};

// Where a character of a code page ends, as far as the bytes tell it without what comes before
// them: text that arrives in pieces can so be decoded piece by piece exactly as it would be whole.
class CharacterEnds {
 public:
  explicit CharacterEnds(UINT codePage);

  // The bytes at the end of a piece that may begin a character which the next piece finishes.
  size_t OpenTail(const char* bytes, size_t count) const;
  // The bytes at the start of a piece that go with an open tail before it.
  size_t Continuation(const char* bytes, size_t count) const;

 private:
  enum class Kind {
    kSingleByte,
    kUtf8,
    kLeadBytes,  // two-byte characters start with a lead byte
    kUnknown,    // only the end of the text ends a character for certain
  };
  Kind m_kind = Kind::kSingleByte;
  std::bitset<256> m_leadBytes;
};

// The text of a file as Subversion writes it, decoded with the ANSI code page as the bytes arrive
// into a string that doubles as it grows. The bytes of a character that a write leaves open wait
// for the next one, so that a character split between two writes stays whole.
class CatText {
 public:
  CatText();

  // False, and exhausted from then on, when the text cannot grow.
  bool Write(const char* bytes, size_t count);
  bool exhausted() const { return m_exhausted; }
  // Decodes the bytes that wait and hands over the text, NULL when it has no character; false
  // when the text cannot grow.
  bool Finish(BSTR* text);

 private:
  bool Take(const char* bytes, size_t count);
  bool Decode(const char* bytes, size_t count);
  bool Reserve(size_t units);

  const UINT m_codePage;  // read once: one page for the whole text
  const CharacterEnds m_ends;
  GrowingBuffer m_open;  // the bytes of a character that the next write may finish
  CComBSTR m_text;       // its length is the room it has
  size_t m_length = 0;   // the units decoded into it
  bool m_exhausted = false;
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
// Implements svn_write_fn_t; baton is a CatText. Every byte counts as written.
svn_error_t* BstrStreamWrite(void* baton, const char* data, apr_size_t* len);

// A stream in pool whose only handler is BstrStreamWrite into text.
svn_stream_t* MakeCatStream(CatText* text, apr_pool_t* pool);

// The "Date" text of a log record: the log entry's "svn:date" in local time, or "(no date)" when
// it has none or one that does not parse. Allocated in pool.
const char* LogDate(apr_hash_t* revprops, apr_pool_t* pool);

}  // namespace tarvik
