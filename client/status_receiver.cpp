#include "client/status_receiver.h"

#include <cstring>

#include "client/status_compat.h"
#include "values/conversions.h"

namespace tarvik {
namespace {

// The property calls' results are not examined: a record is filled as far as it takes values.
void FillEntry(ISVNWcEntry* record, const svn_wc_entry_t* entry, SharedTexts* texts) {
  record->put_Name(Text(entry->name));
  record->put_Revision(static_cast<LONG>(entry->revision));
  record->put_Url(texts->url.Of(entry->url));
  record->put_Repos(texts->repos.Of(entry->repos));
  record->put_Uuid(texts->uuid.Of(entry->uuid));
  record->put_Kind(static_cast<SvnNodeKind>(entry->kind));
  record->put_Schedule(static_cast<SvnWcSchedule>(entry->schedule));
  record->put_Copied(Flag(entry->copied));
  record->put_Deleted(Flag(entry->deleted));
  record->put_Absent(Flag(entry->absent));
  record->put_Incomplete(Flag(entry->incomplete));
  record->put_CopyFromUrl(Text(entry->copyfrom_url));
  record->put_CopyFromRev(static_cast<LONG>(entry->copyfrom_rev));
  record->put_ConflictOld(Text(entry->conflict_old));
  record->put_ConflictNew(Text(entry->conflict_new));
  record->put_ConflictWrk(Text(entry->conflict_wrk));
  record->put_Prejfile(Text(entry->prejfile));
  record->put_TextTime(Time(entry->text_time));
  record->put_PropTime(Time(entry->prop_time));
  record->put_Checksum(Text(entry->checksum));
  record->put_CmtRev(static_cast<LONG>(entry->cmt_rev));
  record->put_CmtDate(Time(entry->cmt_date));
  record->put_CmtAuthor(texts->author.Of(entry->cmt_author));
  record->put_LockToken(Text(entry->lock_token));
  record->put_LockOwner(Text(entry->lock_owner));
  record->put_LockComment(Text(entry->lock_comment));
  record->put_LockCreationDate(Time(entry->lock_creation_date));
}

void FillStatus(ISVNWcStatus2* record, const svn_wc_status2_t* status, SharedTexts* texts) {
  record->put_TextStatus(static_cast<SvnWcStatusKind>(status->text_status));
  record->put_PropStatus(static_cast<SvnWcStatusKind>(status->prop_status));
  record->put_Locked(Flag(status->locked));
  record->put_Copied(Flag(status->copied));
  record->put_Switched(Flag(status->switched));
  record->put_ReposTextStatus(static_cast<SvnWcStatusKind>(status->repos_text_status));
  record->put_ReposPropStatus(static_cast<SvnWcStatusKind>(status->repos_prop_status));
  record->put_Url(texts->url.Of(status->url));
  record->put_LastCmtRev(static_cast<LONG>(status->ood_last_cmt_rev));
  record->put_LastCmtDate(Time(status->ood_last_cmt_date));
  record->put_LastCmtKind(static_cast<SvnNodeKind>(status->ood_kind));
  record->put_LastCmdAuthor(Text(status->ood_last_cmt_author));
}

svn_error_t* Receive(StatusBaton* baton, const char* path, const svn_wc_status2_t* status) {
  const TarvikAtlEx::CCollatedKey key(Text(NormalizeStatusPath(path).c_str()));
  baton->files->Add(key.str());
  char line[kStatusLineSize];
  BuildStatusLine(line, status);
  baton->textual->AddCollated(key, Text(line));

  CComPtr<ISVNWcStatus2> record;
  SVN_ERR(CreateRecord(baton->statusFactory, record, "status"));
  FillStatus(record, status, &baton->texts);
  if (status->entry) {
    CComPtr<ISVNWcEntry> entry;
    SVN_ERR(CreateRecord(baton->entryFactory, entry, "entry"));
    FillEntry(entry, status->entry, &baton->texts);
    record->put_Entry(entry);
  }
  if (status->repos_lock) {
    CComPtr<ISVNLock> lock;
    SVN_ERR(CreateRecord(baton->lockFactory, lock, "lock"));
    FillLock(lock, status->repos_lock);
    record->put_ReposLock(lock);
  }
  baton->binary->AddCollated(key, record);
  return SVN_NO_ERROR;
}

bool Ready(const StatusBaton* walk) { return walk && walk->files && walk->textual && walk->binary; }

}  // namespace

BSTR SharedText::Of(const char* utf8) {
  if (!utf8) return nullptr;
  if (!m_converted || m_utf8 != utf8) {
    m_text.Attach(Utf8ToBstr(utf8));
    m_utf8 = utf8;
    m_converted = true;
  }
  return m_text;
}

HRESULT OpenStatusBaton(StatusBaton* baton, IStringVector* files, IStringMap* textual, ISVNWcStatusCollection* binary) {
  baton->files = files;
  HRESULT hr = textual->QueryInterface(__uuidof(ICollatedStringMap), reinterpret_cast<void**>(&baton->textual.p));
  if (SUCCEEDED(hr))
    hr = binary->QueryInterface(__uuidof(ICollatedStatusCollection), reinterpret_cast<void**>(&baton->binary.p));
  if (SUCCEEDED(hr)) hr = baton->statusFactory.Open(CLSID_SVNWcStatus);
  if (SUCCEEDED(hr)) hr = baton->entryFactory.Open(CLSID_SVNWcEntry);
  if (SUCCEEDED(hr)) hr = baton->lockFactory.Open(CLSID_SVNLock);
  return hr;
}

std::string NormalizeStatusPath(const char* path) {
  std::string normalized;
  if (!path) return normalized;
  const size_t length = std::strlen(path);
  normalized.reserve(length);
  size_t from = 0;
  for (const char* hit = std::strstr(path, "/./"); hit; hit = std::strstr(path + from, "/./")) {
    const size_t at = static_cast<size_t>(hit - path);
    normalized.append(path + from, at - from);
    normalized += '/';
    from = at + 3;
  }
  normalized.append(path + from, length - from);
  return normalized;
}

svn_error_t* RecordStatus(void* baton, const char* path, svn_wc_status2_t* status, apr_pool_t* pool) {
  auto* walk = static_cast<StatusBaton*>(baton);
  if (!Ready(walk)) return SVN_NO_ERROR;
  return Guarded("status", [&] { return Receive(walk, path, status); });
}

svn_error_t* StatusReceiver(void* baton, const char* path, const svn_client_status_t* status, apr_pool_t* pool) {
  auto* walk = static_cast<StatusBaton*>(baton);
  if (!Ready(walk)) return SVN_NO_ERROR;
  const StatusCancellation& cancel = walk->cancellation;
  if (cancel.requested && cancel.func && cancel.requested->load(std::memory_order_relaxed))
    SVN_ERR(cancel.func(cancel.baton));
  if (!status->backwards_compatibility_baton)
    return svn_error_create(SVN_ERR_BASE, nullptr, "The status walk reported an item without its status");
  return Guarded("status", [&]() -> svn_error_t* {
    const svn_wc_entry_t* entry = nullptr;
    if (status->versioned) SVN_ERR(walk->entries.Find(&entry, status, pool));
    svn_wc_status2_t status2;
    SVN_ERR(ToStatus2(&status2, status, entry, walk->wcContext, pool));
    return Receive(walk, path, &status2);
  });
}

}  // namespace tarvik
