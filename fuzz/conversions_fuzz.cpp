// Feeds arbitrary bytes to the conversions that take text from automation callers or status
// structures from Subversion: revision texts, paths and URLs, comments, and the status line.
#include <atl.h>

#include <apr_general.h>
#include <svn_pools.h>
#include <svn_utf.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_input.h"
#include "values/apr_pool.h"
#include "values/conversions.h"

namespace {

void FuzzRevision(fuzz::Input& in) {
  svn_opt_revision_t revision;
  revision.kind = svn_opt_revision_unspecified;
  tarvik::ParseRevision(&revision, in.Rest().c_str());
  tarvik::ParseRevision(&revision, nullptr);
}

void FuzzPath(fuzz::Input& in, apr_pool_t* pool) {
  CComBSTR text;
  text.Attach(in.RestAsBstr());
  tarvik::BstrToSvnPath(text, pool);
  tarvik::CommentToUtf8(text);
  tarvik::BstrToUtf8(text);
  tarvik::BstrToAnsi(text);
}

void FuzzStatusLine(fuzz::Input& in) {
  std::string name, token, reposToken;
  svn_wc_entry_t entry = {};
  svn_lock_t lock = {};
  svn_wc_status2_t status = {};
  // Every value the enumeration can hold, the library's and the unknown ones above them.
  status.text_status = static_cast<svn_wc_status_kind>(in.Byte() % 16);
  status.prop_status = static_cast<svn_wc_status_kind>(in.Byte() % 16);
  status.repos_text_status = static_cast<svn_wc_status_kind>(in.Byte() % 16);
  status.repos_prop_status = static_cast<svn_wc_status_kind>(in.Byte() % 16);
  status.locked = in.Byte() & 1;
  status.copied = in.Byte() & 1;
  status.switched = in.Byte() & 1;
  const uint8_t shape = in.Byte();
  if (shape & 1) {
    const uint64_t wide = static_cast<uint64_t>(static_cast<uint32_t>(in.Int())) << (in.Byte() % 33);
    entry.revision = static_cast<svn_revnum_t>(wide);
    entry.name = in.Text(name);
    entry.lock_token = in.Text(token);
    status.entry = &entry;
  }
  if (shape & 2) {
    lock.token = in.Text(reposToken);
    if (!lock.token) lock.token = "";  // the library never reports a lock without a token
    status.repos_lock = &lock;
  }
  char line[tarvik::kStatusLineSize];
  tarvik::BuildStatusLine(line, &status);
  if (std::strlen(line) >= sizeof line) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  apr_initialize();
  svn_utf_initialize2(TRUE, svn_pool_create(nullptr));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  tarvik::AprPool pool = tarvik::MakeRootPool();
  switch (in.Byte() % 3) {
    case 0: FuzzRevision(in); break;
    case 1: FuzzPath(in, pool.get()); break;
    default: FuzzStatusLine(in); break;
  }
  return 0;
}
