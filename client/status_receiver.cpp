#include "client/status_receiver.h"

#include <cstring>
#include <utility>

#include "client/status_compat.h"
#include "values/conversions.h"
#include "values/svn_wc_entry.h"
#include "values/svn_wc_status.h"

namespace tarvik {
namespace {

SVNWcEntryValues EntryValues(const svn_wc_entry_t* entry, SharedTexts* texts) {
  SVNWcEntryValues values;
  values.Name = Text(entry->name);
  values.Revision = static_cast<LONG>(entry->revision);
  values.Url = texts->url.Of(entry->url);
  values.Repos = texts->repos.Of(entry->repos);
  values.Uuid = texts->uuid.Of(entry->uuid);
  values.Kind = entry->kind;
  values.Schedule = entry->schedule;
  values.Copied = Flag(entry->copied);
  values.Deleted = Flag(entry->deleted);
  values.Absent = Flag(entry->absent);
  values.Incomplete = Flag(entry->incomplete);
  values.CopyFromUrl = Text(entry->copyfrom_url);
  values.CopyFromRev = static_cast<LONG>(entry->copyfrom_rev);
  values.ConflictOld = Text(entry->conflict_old);
  values.ConflictNew = Text(entry->conflict_new);
  values.ConflictWrk = Text(entry->conflict_wrk);
  values.Prejfile = Text(entry->prejfile);
  values.TextTime = entry->text_time;
  values.PropTime = entry->prop_time;
  values.Checksum = Text(entry->checksum);
  values.CmtRev = static_cast<LONG>(entry->cmt_rev);
  values.CmtDate = entry->cmt_date;
  values.CmtAuthor = texts->author.Of(entry->cmt_author);
  values.LockToken = Text(entry->lock_token);
  values.LockOwner = Text(entry->lock_owner);
  values.LockComment = Text(entry->lock_comment);
  values.LockCreationDate = entry->lock_creation_date;
  return values;
}

// Entry and ReposLock are the caller's.
SVNWcStatusValues StatusValues(const svn_wc_status2_t* status, SharedTexts* texts) {
  SVNWcStatusValues values;
  values.TextStatus = status->text_status;
  values.PropStatus = status->prop_status;
  values.Locked = Flag(status->locked);
  values.Copied = Flag(status->copied);
  values.Switched = Flag(status->switched);
  values.ReposTextStatus = status->repos_text_status;
  values.ReposPropStatus = status->repos_prop_status;
  values.Url = texts->url.Of(status->url);
  values.LastCmtRev = static_cast<LONG>(status->ood_last_cmt_rev);
  values.LastCmtDate = status->ood_last_cmt_date;
  values.LastCmtKind = status->ood_kind;
  values.LastCmdAuthor = Text(status->ood_last_cmt_author);
  return values;
}

svn_error_t* Receive(StatusBaton* baton, const char* path, const svn_wc_status2_t* status) {
  // Collated once: Textual takes a copy of the key, Binary the key itself.
  TarvikAtlEx::CCollatedKey key(Text(NormalizeStatusPath(path).c_str()));
  baton->files->Add(key.str());
  char line[kStatusLineSize];
  BuildStatusLine(line, status);
  baton->textual->AddCollated(TarvikAtlEx::CCollatedKey(key), Text(line));

  CComPtr<ISVNWcStatus2> record;
  SVN_ERR(CreateRecord(baton->statusFactory, record, "status"));
  SVNWcStatusValues values = StatusValues(status, &baton->texts);
  if (status->entry) {
    SVN_ERR(CreateRecord(baton->entryFactory, values.Entry, "entry"));
    SVN_ERR(FillRecord(values.Entry.p, EntryValues(status->entry, &baton->texts), "entry"));
  }
  if (status->repos_lock) {
    SVN_ERR(CreateRecord(baton->lockFactory, values.ReposLock, "lock"));
    FillLock(values.ReposLock, status->repos_lock);
  }
  SVN_ERR(FillRecord(record.p, std::move(values), "status"));
  baton->binary->AddCollated(std::move(key), record);
  return SVN_NO_ERROR;
}

bool Ready(const StatusBaton* walk) { return walk && walk->files && walk->textual && walk->binary; }

}  // namespace

CSharedBstr SharedText::Of(const char* utf8) {
  if (!utf8) return CSharedBstr();
  if (!m_converted || m_utf8 != utf8) {
    m_text = CSharedBstr(Text(utf8));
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
