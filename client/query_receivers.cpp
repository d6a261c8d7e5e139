#include "client/query_receivers.h"

#include <apr_strings.h>
#include <svn_hash.h>
#include <svn_path.h>
#include <svn_props.h>
#include <svn_time.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "client/path_order.h"
#include "values/conversions.h"

namespace tarvik {
namespace {

constexpr char kNoDate[] = "(no date)";

// The log, info and blame receivers enter COM for the length of one call. A thread already in a
// single-threaded apartment only counts up and down; in the multithreaded apartment CoInitialize
// refuses (RPC_E_CHANGED_MODE) and nothing is undone; a thread outside COM works in an apartment
// of its own for the call. The records are free-threaded, so their pointers hold on any thread.
class ReceiverApartment {
 public:
  ReceiverApartment() : m_entered(SUCCEEDED(CoInitialize(nullptr))) {}
  ~ReceiverApartment() {
    if (m_entered) CoUninitialize();
  }
  ReceiverApartment(const ReceiverApartment&) = delete;
  ReceiverApartment& operator=(const ReceiverApartment&) = delete;

 private:
  bool m_entered;
};

const svn_string_t* RevisionProperty(apr_hash_t* revprops, const char* name) {
  return revprops ? static_cast<const svn_string_t*>(svn_hash_gets(revprops, name)) : nullptr;
}

// A copy with a source revision of 0 or more names its source; any other change names none.
void AddChangedPath(ISVNWcLog* record, const char* path, const svn_log_changed_path2_t* change) {
  const char action[2] = {change->action, '\0'};
  const bool copied = change->copyfrom_path && change->copyfrom_rev >= 0;
  record->AddChangedPath(Text(path), Text(action), copied ? Text(change->copyfrom_path) : CComBSTR(u""),
                         copied ? static_cast<LONG>(change->copyfrom_rev) : 0);
}

svn_error_t* ReceiveLog(LogBaton* baton, const svn_log_entry_t* entry, apr_pool_t* pool) {
  CComPtr<ISVNWcLog> record;
  // Declared after the record, so that COM is left before the record is released.
  ReceiverApartment apartment;
  SVN_ERR(CreateRecord(baton->records, record, "log"));
  record->put_Revision(static_cast<LONG>(entry->revision));
  if (const svn_string_t* author = RevisionProperty(entry->revprops, SVN_PROP_REVISION_AUTHOR))
    record->put_Author(Text(author->data));
  if (const svn_string_t* message = RevisionProperty(entry->revprops, SVN_PROP_REVISION_LOG))
    record->put_Message(Text(message->data));
  record->put_Date(Text(LogDate(entry->revprops, pool)));
  if (entry->changed_paths2) {
    for (const PathEntry& changed : InPathOrder(entry->changed_paths2, pool))
      AddChangedPath(record, changed.key, static_cast<const svn_log_changed_path2_t*>(changed.value));
  }
  if (baton->logs) baton->logs->Add(record);
  return SVN_NO_ERROR;
}

void FillInfo(ISVNWcInfo* record, const char* path, const svn_info_t* info, apr_pool_t* pool) {
  CComBSTR text;
  record->put_Path(Text(path));
  text.Attach(UriDecodeToBstr(info->URL, pool));
  record->put_Url(text);
  text.Attach(UriDecodeToBstr(info->repos_root_URL, pool));
  record->put_ReposRootUrl(text);
  record->put_ReposUUID(Text(info->repos_UUID));
  record->put_LastChangedAuthor(Text(info->last_changed_author));
  text.Attach(UriDecodeToBstr(info->copyfrom_url, pool));
  record->put_CopyFromUrl(text);
  record->put_Checksum(Text(info->checksum));
  record->put_ConflictOld(Text(info->conflict_old));
  record->put_ConflictNew(Text(info->conflict_new));
  record->put_ConflictWrk(Text(info->conflict_wrk));
  record->put_Prejfile(Text(info->prejfile));
  record->put_Revision(static_cast<LONG>(info->rev));
  record->put_LastChangedRev(static_cast<LONG>(info->last_changed_rev));
  record->put_CopyFromRev(static_cast<LONG>(info->copyfrom_rev));
  record->put_HasWcInfo(Flag(info->has_wc_info));
  record->put_LastChangedDate(Time(info->last_changed_date));
  record->put_TextTime(Time(info->text_time));
  record->put_PropTime(Time(info->prop_time));
  record->put_Kind(static_cast<SvnNodeKind>(info->kind));
  record->put_Schedule(static_cast<SvnWcSchedule>(info->schedule));
}

svn_error_t* ReceiveInfo(InfoBaton* baton, const char* path, const svn_info_t* info, apr_pool_t* pool) {
  CComPtr<ISVNWcInfo> record;
  CComPtr<ISVNLock> lock;
  ReceiverApartment apartment;
  SVN_ERR(CreateRecord(baton->records, record, "info"));
  FillInfo(record, path, info, pool);
  if (info->lock) {
    SVN_ERR(CreateRecord(baton->locks, lock, "lock"));
    FillLock(lock, info->lock);
    record->put_Lock(lock);
  }
  if (baton->infos) baton->infos->Add(record);
  return SVN_NO_ERROR;
}

svn_error_t* ReceiveBlameLine(BlameBaton* baton, apr_int64_t lineNo, svn_revnum_t revision, const char* author,
                              const char* date, const char* line) {
  CComPtr<ISVNWcAnn> record;
  ReceiverApartment apartment;
  SVN_ERR(CreateRecord(baton->records, record, "annotation"));
  record->put_Rev(static_cast<LONG>(revision));
  record->put_Author(Text(author));
  record->put_Date(Text(date));
  record->put_Line(Text(line));
  CURRENCY number;
  number.int64 = static_cast<LONGLONG>(lineNo);
  record->put_LineNo(number);
  if (baton->lines) baton->lines->Add(record);
  return SVN_NO_ERROR;
}

}  // namespace

const char* LogDate(apr_hash_t* revprops, apr_pool_t* pool) {
  const svn_string_t* date = RevisionProperty(revprops, SVN_PROP_REVISION_DATE);
  if (!date || !date->data || !*date->data) return kNoDate;
  apr_time_t when = 0;
  if (svn_error_t* error = svn_time_from_cstring(&when, date->data, pool)) {
    svn_error_clear(error);
    return kNoDate;
  }
  return svn_time_to_human_cstring(when, pool);
}

svn_error_t* LogReceiver(void* baton, svn_log_entry_t* entry, apr_pool_t* pool) {
  if (!baton || !entry) return SVN_NO_ERROR;
  return Guarded("log entry", [&] { return ReceiveLog(static_cast<LogBaton*>(baton), entry, pool); });
}

svn_error_t* InfoReceiver(void* baton, const char* path, const svn_info_t* info, apr_pool_t* pool) {
  if (!baton || !info) return SVN_NO_ERROR;
  return Guarded("info", [&] { return ReceiveInfo(static_cast<InfoBaton*>(baton), path, info, pool); });
}

svn_error_t* ListReceiver(void* baton, const char* path, const svn_dirent_t* dirent, const svn_lock_t* lock,
                          const char* abs_path, apr_pool_t* pool) {
  auto* list = static_cast<ListBaton*>(baton);
  if (!list || !dirent) return SVN_NO_ERROR;
  const char* key = nullptr;
  if (path && *path) {
    key = apr_pstrdup(list->pool, path);
  } else if (dirent->kind == svn_node_file) {
    // The listed target is itself a file: it is listed under its own name.
    key = svn_path_basename(abs_path, list->pool);
  } else {
    return SVN_NO_ERROR;  // the listed directory itself
  }
  apr_hash_set(list->entries, key, APR_HASH_KEY_STRING, svn_dirent_dup(dirent, list->pool));
  return SVN_NO_ERROR;
}

svn_error_t* BlameReceiver(void* baton, apr_int64_t line_no, svn_revnum_t revision, const char* author,
                           const char* date, svn_revnum_t merged_revision, const char* merged_author,
                           const char* merged_date, const char* merged_path, const char* line, apr_pool_t* pool) {
  if (!baton) return SVN_NO_ERROR;
  return Guarded("annotation", [&] {
    return ReceiveBlameLine(static_cast<BlameBaton*>(baton), line_no, revision, author, date, line);
  });
}

GrowingBuffer::~GrowingBuffer() { std::free(m_data); }

bool GrowingBuffer::Append(const char* bytes, size_t count) {
  if (count > m_capacity - m_size) {
    if (count > SIZE_MAX / 2 - m_size) return false;
    size_t capacity = m_capacity ? m_capacity : 64;
    while (capacity < m_size + count) capacity *= 2;
    char* grown = static_cast<char*>(std::realloc(m_data, capacity));
    if (!grown) return false;
    m_data = grown;
    m_capacity = capacity;
  }
  if (count) std::memcpy(m_data + m_size, bytes, count);
  m_size += count;
  return true;
}

namespace {

bool IsUtf8Continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the sequence a byte begins: 1 for ASCII and for a byte that begins none.
size_t Utf8SequenceLength(unsigned char byte) {
  if (byte >= 0xC2 && byte <= 0xDF) return 2;
  if (byte >= 0xE0 && byte <= 0xEF) return 3;
  if (byte >= 0xF0 && byte <= 0xF4) return 4;
  return 1;
}

// The most units a text may have: the conversion counts them in an int.
constexpr size_t kMaxTextUnits = INT_MAX;

}  // namespace

CharacterEnds::CharacterEnds(UINT codePage) {
  CPINFO info;
  if (codePage == CP_UTF8) {
    m_kind = Kind::kUtf8;
  } else if (!GetCPInfo(codePage, &info) || info.MaxCharSize == 1) {
    m_kind = Kind::kSingleByte;  // a page that cannot be read decodes to nothing in any case
  } else if (info.MaxCharSize == 2) {
    m_kind = Kind::kLeadBytes;
    for (size_t i = 0; i + 1 < MAX_LEADBYTES && info.LeadByte[i]; i += 2)
      for (unsigned byte = info.LeadByte[i]; byte <= info.LeadByte[i + 1]; ++byte) m_leadBytes.set(byte);
  } else {
    m_kind = Kind::kUnknown;
  }
}

size_t CharacterEnds::OpenTail(const char* bytes, size_t count) const {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes);
  switch (m_kind) {
    case Kind::kSingleByte:
      return 0;
    case Kind::kUtf8:
      // The last byte that is no continuation begins the last sequence, which is open when it
      // wants more bytes than there are. Three continuations end every sequence.
      for (size_t n = 1; n <= count && n <= 3; ++n) {
        if (!IsUtf8Continuation(b[count - n])) return Utf8SequenceLength(b[count - n]) > n ? n : 0;
      }
      return 0;
    case Kind::kLeadBytes: {
      // A byte that is no lead byte ends a character, whether it stands alone or trails; of a run
      // of lead bytes after it only what follows tells where the pairs lie.
      size_t n = 0;
      while (n < count && m_leadBytes[b[count - 1 - n]]) ++n;
      return n;
    }
    case Kind::kUnknown:
      break;
  }
  return count;
}

size_t CharacterEnds::Continuation(const char* bytes, size_t count) const {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes);
  size_t n = 0;
  switch (m_kind) {
    case Kind::kSingleByte:
      return 0;
    case Kind::kUtf8:
      // Up to the next byte that begins a sequence.
      while (n < count && IsUtf8Continuation(b[n])) ++n;
      return n;
    case Kind::kLeadBytes:
      // Up to and with the next byte that is no lead byte.
      while (n < count && m_leadBytes[b[n]]) ++n;
      return n < count ? n + 1 : count;
    case Kind::kUnknown:
      break;
  }
  return count;
}

CatText::CatText() : m_codePage(GetACP()), m_ends(m_codePage) {}

bool CatText::Write(const char* bytes, size_t count) {
  if (!m_exhausted && !Take(bytes, count)) m_exhausted = true;
  return !m_exhausted;
}

bool CatText::Take(const char* bytes, size_t count) {
  // No piece decoded at once may pass what a text can hold.
  if (count > kMaxTextUnits - m_open.size()) return false;
  if (m_open.size() > 0) {
    const size_t joined = m_ends.Continuation(bytes, count);
    if (!m_open.Append(bytes, joined)) return false;
    bytes += joined;
    count -= joined;
    if (count == 0) return true;  // the character may go on in the next write
    if (!Decode(m_open.data(), m_open.size())) return false;
    m_open.Clear();
  }
  const size_t open = m_ends.OpenTail(bytes, count);
  return Decode(bytes, count - open) && m_open.Append(bytes + count - open, open);
}

bool CatText::Finish(BSTR* text) {
  if (!Decode(m_open.data(), m_open.size())) return false;
  m_open.Clear();
  if (m_length == 0) {
    *text = nullptr;
    return true;
  }
  // Shrinking moves nothing.
  if (!SysReAllocStringLen(&m_text.m_str, nullptr, static_cast<UINT>(m_length))) return false;
  *text = m_text.Detach();
  return true;
}

// Appends the characters of count bytes.
bool CatText::Decode(const char* bytes, size_t count) {
  if (count == 0) return true;
  if (!Reserve(count)) return false;
  const int length = static_cast<int>(count);
  auto into = [&] {
    const size_t room = std::min(SysStringLen(m_text) - m_length, kMaxTextUnits);
    return MultiByteToWideChar(m_codePage, 0, bytes, length, m_text.m_str + m_length, static_cast<int>(room));
  };
  // No byte of a code page makes more than one unit in practice; bytes that need more room are
  // counted first.
  int chars = into();
  if (chars == 0 && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
    if (!Reserve(static_cast<size_t>(MultiByteToWideChar(m_codePage, 0, bytes, length, nullptr, 0)))) return false;
    chars = into();
  }
  if (chars > 0) m_length += static_cast<size_t>(chars);
  return true;
}

// Room for units more, the string at least doubling when it grows.
bool CatText::Reserve(size_t units) {
  const size_t capacity = SysStringLen(m_text);
  if (units <= capacity - m_length) return true;
  if (units > kMaxTextUnits - m_length) return false;
  const size_t grown = std::min(std::max(m_length + units, 2 * capacity), kMaxTextUnits);
  return SysReAllocStringLen(&m_text.m_str, nullptr, static_cast<UINT>(grown)) != FALSE;
}

svn_error_t* BstrStreamWrite(void* baton, const char* data, apr_size_t* len) {
  if (static_cast<CatText*>(baton)->Write(data, *len)) return SVN_NO_ERROR;
  return svn_error_create(APR_ENOMEM, nullptr, "Out of memory while reading the file");
}

svn_stream_t* MakeCatStream(CatText* text, apr_pool_t* pool) {
  svn_stream_t* stream = svn_stream_create(text, pool);
  svn_stream_set_write(stream, BstrStreamWrite);
  return stream;
}

}  // namespace tarvik
