// GetStatus on real working copies: what it returns against `svn status -v --xml` of the same copy,
// its flags, its errors and the frame it runs in.
#include <gtest/gtest.h>

#include <atl.h>

#include <svn_wc.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "client/status_receiver.h"
#include "client_test_util.h"
#include "event_sink.h"
#include "interposers.h"
#include "rilo_fixture.h"
#include "support/fresh_process.h"
#include "support/svn_fixtures.h"

namespace client_test {
namespace {

namespace ts = testing_support;
using rilo_test::Bstr;
using rilo_test::Utf8;

// One status record as read back through its interfaces.
struct Record {
  // The start values are ones the comparisons do not expect, so a getter that writes nothing shows
  // up as a mismatch. Revisions start at -2 because -1 is a real answer, "no revision".
  LONG text = -1, props = -1, locked = -1, copied = -1, switched = -1, reposText = -1, reposProps = -1;
  std::string url;
  LONG lastCmtRev = -2;
  LONGLONG lastCmtDate = -2;
  bool hasEntry = false;
  LONG revision = -2, cmtRev = -2, schedule = -1, kind = -1;
  std::string cmtAuthor, lockToken, lockOwner, lockComment, entryUrl;
  bool hasReposLock = false;
  std::string reposLockToken, reposLockOwner;
};

// The list of files keeps the order and any repeated path, while the two maps hold one value for a
// path.
struct Result {
  std::vector<std::string> files;
  std::map<std::string, std::string> textual;
  std::map<std::string, Record> binary;
  // The counts come from the collections themselves. The maps are filled by looking up the paths
  // in files, so a surplus key in a collection would be visible only here.
  LONG textualCount = -1, binaryCount = -1;
};

Record ReadRecord(ISVNWcStatus* status) {
  Record r;
  // The repository-side values and the lock are read through the newer interface, so a record that
  // does not offer it is reported and returned with its start values.
  CComQIPtr<ISVNWcStatus2> s(status);
  EXPECT_TRUE(s);
  if (!s) return r;
  SvnWcStatusKind kind;
  s->get_TextStatus(&kind), r.text = kind;
  s->get_PropStatus(&kind), r.props = kind;
  s->get_ReposTextStatus(&kind), r.reposText = kind;
  s->get_ReposPropStatus(&kind), r.reposProps = kind;
  s->get_Locked(&r.locked);
  s->get_Copied(&r.copied);
  s->get_Switched(&r.switched);
  CComBSTR text;
  // The string is emptied after each use because taking the address of a CComBSTR that still owns
  // text would lose that text. The same variable serves the entry and the lock below.
  s->get_Url(&text), r.url = Utf8(text), text.Empty();
  s->get_LastCmtRev(&r.lastCmtRev);
  // CURRENCY is used here as a carrier for a 64-bit number, so int64 is read raw, without the
  // scaling by 10,000 that a currency amount would have.
  CURRENCY cy;
  cy.int64 = -2;
  s->get_LastCmtDate(&cy), r.lastCmtDate = cy.int64;
  CComPtr<ISVNWcEntry> entry;
  // No entry is a valid answer, not an error: hasEntry stays false and the entry fields keep their
  // start values, which the comparison then skips.
  s->get_Entry(&entry);
  if (entry) {
    r.hasEntry = true;
    entry->get_Revision(&r.revision);
    entry->get_CmtRev(&r.cmtRev);
    SvnWcSchedule schedule;
    entry->get_Schedule(&schedule), r.schedule = schedule;
    SvnNodeKind node;
    entry->get_Kind(&node), r.kind = node;
    entry->get_CmtAuthor(&text), r.cmtAuthor = Utf8(text), text.Empty();
    entry->get_LockToken(&text), r.lockToken = Utf8(text), text.Empty();
    entry->get_LockOwner(&text), r.lockOwner = Utf8(text), text.Empty();
    entry->get_LockComment(&text), r.lockComment = Utf8(text), text.Empty();
    entry->get_Url(&text), r.entryUrl = Utf8(text), text.Empty();
  }
  CComPtr<ISVNLock> lock;
  // As with the entry, a null lock means that none was reported.
  s->get_ReposLock(&lock);
  if (lock) {
    r.hasReposLock = true;
    lock->get_Token(&text), r.reposLockToken = Utf8(text), text.Empty();
    lock->get_Owner(&text), r.reposLockOwner = Utf8(text), text.Empty();
  }
  return r;
}

Result ReadResult(ISVNWcStatusInfo* info) {
  Result result;
  CComPtr<IStringVector> files;
  CComPtr<IStringMap> textual;
  CComPtr<ISVNWcStatusCollection> binary;
  // The ASSERT macros cannot be used in a function that returns a value, so failures are recorded
  // with EXPECT and the null check below ends the reading. The counts then stay at -1.
  EXPECT_EQ(info->get_Files(&files), S_OK);
  EXPECT_EQ(info->get_Textual(&textual), S_OK);
  EXPECT_EQ(info->get_Binary(&binary), S_OK);
  if (!files || !textual || !binary) return result;
  LONG count = 0;
  files->get_Count(&count);
  textual->get_Count(&result.textualCount);
  binary->get_Count(&result.binaryCount);
  // The collection counts from 1, so the last valid index is count itself.
  for (LONG i = 1; i <= count; ++i) {
    CComBSTR path;
    EXPECT_EQ(files->get_Item(i, &path), S_OK);
    result.files.push_back(Utf8(path));
    CComBSTR line;
    // The path just read from the list is the key into both maps, which checks that they use the
    // very same spelling. A path listed twice simply reads the same values again.
    EXPECT_EQ(textual->get_Item(path, &line), S_OK);
    result.textual[Utf8(path)] = Utf8(line);
    CComPtr<ISVNWcStatus> status;
    EXPECT_EQ(binary->get_Item(path, &status), S_OK);
    if (status) result.binary[Utf8(path)] = ReadRecord(status);
  }
  return result;
}

int KindOf(const std::string& item) {
  static const std::map<std::string, int> kKinds = {
      {"none", svn_wc_status_none},         {"unversioned", svn_wc_status_unversioned},
      {"normal", svn_wc_status_normal},     {"added", svn_wc_status_added},
      {"missing", svn_wc_status_missing},   {"deleted", svn_wc_status_deleted},
      {"replaced", svn_wc_status_replaced}, {"modified", svn_wc_status_modified},
      {"merged", svn_wc_status_merged},     {"conflicted", svn_wc_status_conflicted},
      {"ignored", svn_wc_status_ignored},   {"obstructed", svn_wc_status_obstructed},
      {"external", svn_wc_status_external}, {"incomplete", svn_wc_status_incomplete}};
  // An attribute missing from the report arrives as an empty string and means "none". An unknown
  // word gives -100, which is no Subversion status, so the comparison fails instead of an
  // exception ending the test.
  auto it = kKinds.find(item.empty() ? "none" : item);
  return it == kKinds.end() ? -100 : it->second;
}

char KindChar(int kind) {
  switch (kind) {
    case svn_wc_status_unversioned: return '?';
    case svn_wc_status_added: return 'A';
    // Missing and incomplete share one letter, so a line alone cannot tell them apart; the numeric
    // status in the record can.
    case svn_wc_status_missing: case svn_wc_status_incomplete: return '!';
    case svn_wc_status_deleted: return 'D';
    case svn_wc_status_replaced: return 'R';
    case svn_wc_status_modified: return 'M';
    case svn_wc_status_merged: return 'G';
    case svn_wc_status_conflicted: return 'C';
    case svn_wc_status_ignored: return 'I';
    case svn_wc_status_obstructed: return '~';
    case svn_wc_status_external: return 'X';
    // None and normal both show as a blank, and so does the -100 that KindOf returns for an
    // unknown word.
    default: return ' ';
  }
}

// The command line shows the node's status; the record carries the text status, which for a
// directory whose only change is its properties stays normal.
int ExpectedText(const ts::StatusEntry& e) {
  // Example: a directory reported as item "modified" with props "modified" is expected as normal
  // text, with the change in the property column. A file with the same two words keeps "modified".
  // The disk is consulted, so the working copy must still be in place.
  if (e.item == "modified" && e.props == "modified" && std::filesystem::is_directory(e.path))
    return svn_wc_status_normal;
  return KindOf(e.item);
}

bool Versioned(const ts::StatusEntry& e) {
  // Missing, deleted and obstructed items count as versioned and are therefore expected to have an
  // entry.
  return e.item != "unversioned" && e.item != "ignored" && e.item != "external" && e.item != "none";
}

// The command line prints an added item's revision as -1; its entry, as the library builds it for
// the older status, says 0 without history and the copy source's revision with it.
long ExpectedEntryRevision(const ts::StatusEntry& e) {
  // Example: added.txt is reported with -1 and is not copied, so 0 is expected. For an added item
  // with history the reported number passes through unchanged.
  if (e.item == "added" && e.revision < 0 && !e.copied) return 0;
  return e.revision;
}

// The line BuildStatusLine makes for what the command line printed.
std::string ExpectedLine(const ts::StatusEntry& e, bool update) {
  // Eight fixed columns come first: text, properties, L, +, S, lock, a blank, and the out-of-date
  // star. The revision follows directly, so a modified file at revision 1 gives M, seven blanks
  // and 1.
  std::string line(8, ' ');
  line[0] = KindChar(ExpectedText(e));
  line[1] = KindChar(KindOf(e.props));
  line[2] = e.wc_locked ? 'L' : ' ';
  line[3] = e.copied ? '+' : ' ';
  line[4] = e.switched ? 'S' : ' ';
  // With a lock in the repository the letter is O if this copy holds no token, K if the tokens
  // match and T if they differ. A token held here with none reported from the repository also
  // gives K.
  const bool held = !e.lock_token.empty();
  if (!e.repos_lock_token.empty())
    line[5] = !held ? 'O' : (e.repos_lock_token == e.lock_token ? 'K' : 'T');
  else if (held)
    line[5] = 'K';
  // None is the lowest kind, so a reported repository status above it sets the star, "normal"
  // included. A missing attribute counts as none and sets nothing.
  if (update && (KindOf(e.repos_item) > svn_wc_status_none || KindOf(e.repos_props) > svn_wc_status_none))
    line[7] = '*';
  // The order of these exits matters: an unversioned item ends after the eight columns, and a
  // copied one gets a dash whatever its revision. A plain copy reads A, two blanks, +, four blanks
  // and a dash.
  if (!Versioned(e)) return line;
  if (e.copied) return line + "-";
  const long revision = ExpectedEntryRevision(e);
  if (revision < 0) return line + " ? ";
  return line + std::to_string(revision);
}

// Files, Textual and Binary agree with the command line's report of the same copy, item for item.
// A path reported twice (an external: in its parent and as its own root) is one key of the two
// maps, holding the later report.
void ExpectSameAsCommandLine(const Result& got, const std::vector<ts::StatusEntry>& expected, bool update) {
  // The list keeps repeated paths while the map keeps the last entry for each. Its pointers lead
  // into the caller's vector, which outlives them.
  std::vector<std::string> paths;
  std::map<std::string, const ts::StatusEntry*> last;
  for (const auto& e : expected) {
    paths.push_back(e.path);
    last[e.path] = &e;
  }
  std::vector<std::string> files = got.files;
  // Against a server the items come in the order of the server's report, which neither side fixes.
  if (update) {
    // Both sides are sorted, not made unique, so a path reported twice must still be there twice.
    std::sort(files.begin(), files.end());
    std::sort(paths.begin(), paths.end());
  }
  // This has to stop the helper on a mismatch, because the at() lookups below throw for a path the
  // result does not hold. ASSERT leaves only this function; the calling test goes on.
  ASSERT_EQ(files, paths);
  // The maps are measured against the distinct paths, so an external reported twice adds two to
  // the list but one here.
  EXPECT_EQ(got.textualCount, static_cast<LONG>(last.size()));
  EXPECT_EQ(got.binaryCount, static_cast<LONG>(last.size()));
  for (const auto& [path, entry] : last) {
    const ts::StatusEntry& e = *entry;
    SCOPED_TRACE(e.path + " (" + e.item + ")");
    EXPECT_EQ(got.textual.at(e.path), ExpectedLine(e, update));
    const Record& r = got.binary.at(e.path);
    EXPECT_EQ(r.text, ExpectedText(e));
    EXPECT_EQ(r.props, KindOf(e.props));
    EXPECT_EQ(r.locked, e.wc_locked ? 1 : 0);
    EXPECT_EQ(r.copied, e.copied ? 1 : 0);
    EXPECT_EQ(r.switched, e.switched ? 1 : 0);
    EXPECT_EQ(r.hasEntry, Versioned(e));
    if (r.hasEntry) {
      // The entry of a copied item may carry the revision of the copy source, which the report
      // does not give as the item's own, so the number is compared for other items only.
      if (!e.copied) {
        EXPECT_EQ(r.revision, ExpectedEntryRevision(e));
      }
      EXPECT_EQ(r.cmtRev, e.committed_revision);
      EXPECT_EQ(r.cmtAuthor, e.author);
      EXPECT_EQ(r.lockToken, e.lock_token);
      EXPECT_EQ(r.lockOwner, e.lock_owner);
      EXPECT_EQ(r.lockComment, e.lock_comment);
    }
    if (update) {
      EXPECT_EQ(r.reposText, KindOf(e.repos_item));
      EXPECT_EQ(r.reposProps, KindOf(e.repos_props));
      EXPECT_EQ(r.hasReposLock, !e.repos_lock_token.empty());
      EXPECT_EQ(r.reposLockToken, e.repos_lock_token);
      EXPECT_EQ(r.reposLockOwner, e.repos_lock_owner);
    } else {
      // Without a repository check these fields must hold definite neutral values. The record
      // started from different ones, so values that were simply not written would fail here.
      EXPECT_EQ(r.reposText, svn_wc_status_none);
      EXPECT_EQ(r.reposProps, svn_wc_status_none);
      EXPECT_FALSE(r.hasReposLock);
      EXPECT_EQ(r.lastCmtRev, -1);  // not out of date
      EXPECT_EQ(r.lastCmtDate, 0);
    }
  }
}

// The client's own configuration directory, as the command line uses.
class Status : public ClientTest {
 protected:
  // The flags are passed on unchanged, so a test can hand in a VARIANT_BOOL of 1, which is neither
  // VARIANT_TRUE (-1) nor VARIANT_FALSE.
  HRESULT GetStatus(const std::string& path, VARIANT_BOOL recurse, VARIANT_BOOL getAll, VARIANT_BOOL update,
                    VARIANT_BOOL noIgnore, VARIANT_BOOL ignoreExternals, Result* result,
                    const char16_t* revision = u"HEAD") {
    CComPtr<ISVNWcStatusInfo> info;
    HRESULT hr = client_->GetStatus(Bstr(path), recurse, CComBSTR(revision), getAll, update, noIgnore,
                                    ignoreExternals, &info);
    // On failure the caller's result keeps what it had, so the returned code must be checked
    // before the result is used.
    if (SUCCEEDED(hr) && info) *result = ReadResult(info);
    return hr;
  }
};

// A working copy with every kind of item the status walk distinguishes.
class StatusKinds : public Status {
 protected:
  void SetUp() override {
    Status::SetUp();
    repo_ = std::make_unique<ts::SvnRepository>(config_);
    // The import must come before the checkout. The working copy holds trunk alone; branches/other
    // and ext lie outside it and come in through the switch and the external.
    repo_->Import({{"trunk/normal.txt", "normal\n"},
                   {"trunk/modified.txt", "modified\n"},
                   {"trunk/deleted.txt", "deleted\n"},
                   {"trunk/replaced.txt", "replaced\n"},
                   {"trunk/missing.txt", "missing\n"},
                   {"trunk/conflicted.txt", "first line\nsecond line\n"},
                   {"trunk/locked.txt", "locked\n"},
                   {"trunk/source.txt", "source\n"},
                   {"trunk/obstructed/inside.txt", "inside\n"},
                   {"trunk/switched/a.txt", "a\n"},
                   {"trunk/sub/deep/file.txt", "deep\n"},
                   {"branches/other/b.txt", "b\n"},
                   {"ext/e.txt", "external\n"}});
    wc_ = std::make_unique<ts::SvnWorkingCopy>(config_, repo_->Url("trunk"));
    wc_->MakeModified("modified.txt");
    wc_->MakeAdded("added.txt");
    wc_->MakeDeleted("deleted.txt");
    wc_->MakeReplaced("replaced.txt");
    wc_->MakeMissing("missing.txt");
    wc_->MakeUnversioned("unversioned.txt");
    wc_->MakeIgnored("ignored.txt");
    wc_->MakeConflicted("conflicted.txt");
    wc_->MakeObstructed("obstructed");
    // The external supplies the path that is reported twice, which the comparison helper has to
    // cope with.
    wc_->MakeExternal("sub", "ext", repo_->Url("ext"));
    wc_->MakeLocked("locked.txt");
    wc_->MakeSwitched("switched", repo_->Url("branches/other"));
    wc_->MakeCopied("source.txt", "copied.txt");
  }

  std::vector<ts::StatusEntry> CommandLine(bool noIgnore, const std::string& depthArg = "") {
    // The -v switch matches a true getAll, so this helper fits only the calls that ask for
    // unchanged items too.
    std::vector<std::string> args = {"status", "--xml", "-v"};
    if (noIgnore) args.push_back("--no-ignore");
    if (!depthArg.empty()) args.push_back(depthArg);
    args.push_back(wc_->path());
    return ts::ParseStatusXml(wc_->Svn(args));
  }

  // The working copy is declared after the repository and so is destroyed before it.
  std::unique_ptr<ts::SvnRepository> repo_;
  std::unique_ptr<ts::SvnWorkingCopy> wc_;
};

TEST_F(StatusKinds, RecursiveWithEverythingAgreesWithTheCommandLine) {
  Result got;
  ASSERT_EQ(GetStatus(wc_->path(), VARIANT_TRUE, VARIANT_TRUE, VARIANT_FALSE, VARIANT_TRUE, VARIANT_FALSE, &got),
            S_OK);
  std::vector<ts::StatusEntry> expected = CommandLine(true);
  // Every kind of the working copy shows up at least once.
  std::map<std::string, int> seen;
  // Counting the kinds keeps the comparison from passing on a copy where a fixture step had no
  // effect: both sides would agree and prove nothing.
  for (const auto& e : expected) ++seen[e.item];
  for (const char* kind : {"normal", "modified", "added", "deleted", "replaced", "missing", "unversioned",
                           "ignored", "conflicted", "obstructed", "external"})
    EXPECT_GT(seen[kind], 0) << kind;
  ExpectSameAsCommandLine(got, expected, false);
  const Record& locked = got.binary.at(wc_->Path("locked.txt"));
  EXPECT_FALSE(locked.lockToken.empty());
  EXPECT_EQ(locked.lockComment, "locked by fixture");
  EXPECT_EQ(got.binary.at(wc_->Path("switched")).switched, 1);
  EXPECT_EQ(got.binary.at(wc_->Path("copied.txt")).copied, 1);
  // The entry's URL is not part of the common comparison, so it is checked here.
  EXPECT_EQ(got.binary.at(wc_->Path("normal.txt")).entryUrl, repo_->Url("trunk/normal.txt"));
}

// Each flag on its own, against the command line's matching switches.
TEST_F(StatusKinds, TheFlagsChooseWhatIsReported) {
  struct Row {
    const char* what;
    VARIANT_BOOL recurse, getAll, noIgnore, ignoreExternals;
    bool cliVerbose, cliNoIgnore;
    const char* cliDepth;
    bool cliIgnoreExternals;
  };
  // The rows start from recursive, everything, no-ignore and externals followed, and change one
  // flag. The two rows with a flag of 1 expect the same output as VARIANT_FALSE, so the flags are
  // compared with VARIANT_TRUE and not just tested for non-zero.
  const Row rows[] = {
      {"not recursive", VARIANT_FALSE, VARIANT_TRUE, VARIANT_TRUE, VARIANT_FALSE, true, true, "--depth=immediates",
       false},
      {"recursive flag 1 is not recursive", 1, VARIANT_TRUE, VARIANT_TRUE, VARIANT_FALSE, true, true,
       "--depth=immediates", false},
      {"interesting items only", VARIANT_TRUE, VARIANT_FALSE, VARIANT_TRUE, VARIANT_FALSE, false, true, "", false},
      {"ignored items hidden", VARIANT_TRUE, VARIANT_TRUE, VARIANT_FALSE, VARIANT_FALSE, true, false, "", false},
      {"externals ignored", VARIANT_TRUE, VARIANT_TRUE, VARIANT_TRUE, VARIANT_TRUE, true, true, "", true},
      {"no-ignore flag 1 hides ignored", VARIANT_TRUE, VARIANT_TRUE, 1, VARIANT_FALSE, true, false, "", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Result got;
    ASSERT_EQ(GetStatus(wc_->path(), row.recurse, row.getAll, VARIANT_FALSE, row.noIgnore, row.ignoreExternals,
                        &got),
              S_OK);
    // The arguments are built here and not by CommandLine, which adds -v unconditionally, while
    // "interesting items only" needs it left out.
    std::vector<std::string> args = {"status", "--xml"};
    if (row.cliVerbose) args.push_back("-v");
    if (row.cliNoIgnore) args.push_back("--no-ignore");
    // An empty depth adds no argument; passing an empty string on would give the command line an
    // extra target.
    if (*row.cliDepth) args.push_back(row.cliDepth);
    if (row.cliIgnoreExternals) args.push_back("--ignore-externals");
    args.push_back(wc_->path());
    ExpectSameAsCommandLine(got, ts::ParseStatusXml(wc_->Svn(args)), false);
  }
}

// Through IDispatch by name with only the path: depth immediates, all items, no repository, ignored
// items hidden, externals followed, HEAD.
TEST_F(StatusKinds, TheDefaultsOfTheTypeLibrary) {
  CComQIPtr<IDispatch> dispatch(client_);
  ASSERT_TRUE(dispatch);
  DISPID dispid = DISPID_UNKNOWN;
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"GetStatus")};
  ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &dispid), S_OK);
  // Callers may bind to the number without asking for the name, so it is part of the interface and
  // must stay 1.
  EXPECT_EQ(dispid, 1);
  CComVariant path(Bstr(wc_->path()));
  // One positional argument and no named ones: the remaining parameters are omitted and take their
  // defaults during Invoke.
  DISPPARAMS params = {&path, nullptr, 1, 0};
  CComVariant result;
  ASSERT_EQ(dispatch->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, nullptr,
                             nullptr),
            S_OK);
  // The returned object arrives as a plain IDispatch inside the variant and has to be asked for
  // its own interface before it can be read.
  ASSERT_EQ(V_VT(&result), VT_DISPATCH);
  CComQIPtr<ISVNWcStatusInfo> info(V_DISPATCH(&result));
  ASSERT_TRUE(info);
  ExpectSameAsCommandLine(ReadResult(info), CommandLine(false, "--depth=immediates"), false);
}

TEST_F(StatusKinds, UnversionedItemsHaveNoEntryAndNothingHasARepositoryLock) {
  Result got;
  ASSERT_EQ(GetStatus(wc_->path(), VARIANT_TRUE, VARIANT_TRUE, VARIANT_FALSE, VARIANT_TRUE, VARIANT_FALSE, &got),
            S_OK);
  EXPECT_FALSE(got.binary.at(wc_->Path("unversioned.txt")).hasEntry);
  EXPECT_FALSE(got.binary.at(wc_->Path("ignored.txt")).hasEntry);
  // An added file has an entry although it was not committed, unlike the unversioned and ignored
  // ones.
  EXPECT_TRUE(got.binary.at(wc_->Path("added.txt")).hasEntry);
  // This includes locked.txt: its token is stored in the working copy and shows in the entry,
  // while the repository lock is filled only when the repository is asked.
  for (const auto& [path, record] : got.binary) EXPECT_FALSE(record.hasReposLock) << path;
}

// Out-of-date information and repository locks through svnserve, against `svn status -u`.
TEST_F(Status, UpdateAgreesWithTheCommandLineAgainstAServer) {
  ts::SvnRepository repo(config_);
  repo.Import({{"a.txt", "a\n"}, {"b.txt", "b\n"}, {"c.txt", "c\n"}, {"dir/d.txt", "d\n"}});
  ts::SvnServe serve(repo, {{"alice", "secret"}}, "write");
  ts::SvnWorkingCopy wc(config_, serve.url());
  // Changes made in the repository after the checkout, and a lock someone else holds.
  const long bChanged = repo.Put("b.txt", "b changed\n");
  repo.PropSet("dir", "color", "blue");
  repo.Put("dir/new.txt", "new\n");
  ts::SvnWorkingCopy other(config_, repo.url(), -1, "other");
  // The lock is taken from a second working copy, so this one has no token for it and c.txt must
  // show O, not K.
  other.MakeLocked("c.txt");
  // A local change on a.txt puts local and repository changes in one result, on different items.
  wc.MakeModified("a.txt");

  Result got;
  ASSERT_EQ(GetStatus(wc.path(), VARIANT_TRUE, VARIANT_TRUE, VARIANT_TRUE, VARIANT_FALSE, VARIANT_FALSE, &got),
            S_OK);
  ts::StatusOptions options;
  options.show_updates = true;
  std::vector<ts::StatusEntry> expected = wc.StatusXml(options);
  ExpectSameAsCommandLine(got, expected, true);

  const Record& b = got.binary.at(wc.Path("b.txt"));
  EXPECT_EQ(b.reposText, svn_wc_status_modified);
  EXPECT_EQ(b.lastCmtRev, bChanged);
  EXPECT_GT(b.lastCmtDate, 0);
  const Record& c = got.binary.at(wc.Path("c.txt"));
  EXPECT_TRUE(c.hasReposLock);
  // Five blanks, O and two blanks: the last column has no star because a lock alone does not make
  // the file out of date. The revision behind the eight columns is cut off.
  EXPECT_EQ(got.textual.at(wc.Path("c.txt")).substr(0, 8), "     O  ");
  // The change of color on dir must appear in the property status, separate from the text status.
  EXPECT_EQ(got.binary.at(wc.Path("dir")).reposProps, svn_wc_status_modified);
}

TEST_F(StatusKinds, ANullResultPointerRunsTheWalkAndHandsNothingOut) {
  // The call goes to the client directly, because the fixture's helper supplies a pointer of its
  // own.
  EXPECT_EQ(client_->GetStatus(Bstr(wc_->path()), VARIANT_TRUE, CComBSTR(u"HEAD"), VARIANT_TRUE, VARIANT_FALSE,
                               VARIANT_FALSE, VARIANT_FALSE, nullptr),
            S_OK);
}

// Paths the library would refuse with an assertion name the same items once canonical.
TEST_F(StatusKinds, NonCanonicalPathsAreTheSameItems) {
  Result canonical;
  ASSERT_EQ(GetStatus(wc_->Path("sub"), VARIANT_TRUE, VARIANT_TRUE, VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE,
                      &canonical),
            S_OK);
  // The spellings cover a trailing slash, a dot segment and a backslash. The returned paths are
  // compared as text, so they must come back in the canonical spelling too.
  for (const std::string& path : {wc_->path() + "/sub/", wc_->path() + "/./sub", wc_->path() + "\\sub"}) {
    SCOPED_TRACE(path);
    Result got;
    ASSERT_EQ(GetStatus(path, VARIANT_TRUE, VARIANT_TRUE, VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE, &got), S_OK);
    EXPECT_EQ(got.files, canonical.files);
  }
}

// The path rule on its own: one pass, non-overlapping, the replacement not scanned again.
TEST(StatusPath, DotSegmentsAreRemovedInOnePass) {
  struct Row {
    const char* in;
    const char* out;
  };
  // In "/wc/././x" the first "/./" becomes "/" and the scan goes on behind it at "./x", which has
  // no leading slash to match, so one dot segment stays. "wc/." and "./wc" lack a slash on one
  // side and are left alone, as is "..".
  const Row rows[] = {{"C:/wc/./sub/file", "C:/wc/sub/file"},
                      {"/wc/././x", "/wc/./x"},
                      {"/wc/./a/./b", "/wc/a/b"},
                      {"wc/.", "wc/."},
                      {"./wc", "./wc"},
                      {"/wc/../x", "/wc/../x"},
                      {"/./", "/"},
                      {"", ""}};
  for (const Row& row : rows) EXPECT_EQ(tarvik::NormalizeStatusPath(row.in), row.out) << row.in;
  // A null path is accepted and treated like an empty one.
  EXPECT_EQ(tarvik::NormalizeStatusPath(nullptr), "");
}

TEST_F(Status, ASubversionFailureIsReportedForISVNClientAndLeavesTheResultAlone) {
  ts::TempDir notACopy("status-plain");
  struct Row {
    std::string path, text;
  };
  const Row rows[] = {{notACopy.path(), "is not a working copy"},
                      {"file:///tmp/some/repository/", "is not a local path"}};
  // The call is made through a later interface on purpose: the error must still name
  // IID_ISVNClient, whichever interface was used.
  CComQIPtr<ISVNClient5> five(client_);
  ASSERT_TRUE(five);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    // The marker address shows whether the failed call wrote to the result. It is kept in a raw
    // pointer because a CComPtr would try to release it.
    ISVNWcStatusInfo* info = reinterpret_cast<ISVNWcStatusInfo*>(0x1);
    EXPECT_EQ(five->GetStatus(Bstr(row.path), VARIANT_TRUE, CComBSTR(u"HEAD"), VARIANT_TRUE, VARIANT_FALSE,
                              VARIANT_FALSE, VARIANT_FALSE, &info),
              DISP_E_EXCEPTION);
    EXPECT_EQ(info, reinterpret_cast<ISVNWcStatusInfo*>(0x1));
    ErrorText error = TakeError();
    // The rest of the message is Subversion's own wording, so only the telling part is looked for.
    EXPECT_NE(error.description.find(row.text), std::string::npos) << error.description;
    EXPECT_EQ(error.source, "TarvikSvn.SVNClient.1");
    EXPECT_EQ(error.guid, IID_ISVNClient);
  }
}

// A revision text the conversion refuses never reaches Subversion with an unset kind.
TEST_F(StatusKinds, ARejectedRevisionIsAnArgumentError) {
  // The refused texts cover an unknown word, an unclosed brace, an empty date and a negative
  // number.
  for (const char16_t* revision : {u"xyz", u"{", u"{}", u"-3"}) {
    ISVNWcStatusInfo* info = reinterpret_cast<ISVNWcStatusInfo*>(0x1);
    EXPECT_EQ(client_->GetStatus(Bstr(wc_->path()), VARIANT_TRUE, CComBSTR(revision), VARIANT_TRUE, VARIANT_FALSE,
                                 VARIANT_FALSE, VARIANT_FALSE, &info),
              E_INVALIDARG);
    EXPECT_EQ(info, reinterpret_cast<ISVNWcStatusInfo*>(0x1));
    ErrorText error = TakeError();
    EXPECT_EQ(error.description, "Revision must be a number, HEAD, BASE, COMMITTED, PREV or a {date}");
    EXPECT_EQ(error.source, "TarvikSvn.SVNClient.1");
    EXPECT_EQ(error.guid, IID_ISVNClient);
  }
  // A NULL or empty revision is "unspecified", which the walk takes without complaint.
  for (const char16_t* revision : {static_cast<const char16_t*>(nullptr), u"", u"7", u"BASE"}) {
    // The last flag but two, update, is false, so this is a local walk and no repository is asked
    // about revision 7.
    CComPtr<ISVNWcStatusInfo> info;
    EXPECT_EQ(client_->GetStatus(Bstr(wc_->path()), VARIANT_FALSE, CComBSTR(revision), VARIANT_TRUE, VARIANT_FALSE,
                                 VARIANT_FALSE, VARIANT_FALSE, &info),
              S_OK);
    EXPECT_TRUE(info);
  }
}

// A record class that cannot be reached fails the call before the walk, with a message of its own,
// and hands nothing out; each of the classes GetStatus creates is tried.
TEST_F(StatusKinds, AnUnreachableResultClassFailsTheCall) {
  for (const CLSID* clsid : {&CLSID_SVNWcStatusInfo, &CLSID_StringMap, &CLSID_SVNWcEntry, &CLSID_SVNLock}) {
    // Removing this key leaves the class identifier registered but without a server to load, so
    // creating the object fails.
    const std::string key = "CLSID\\" + rilo_test::GuidText(*clsid) + "\\InprocServer32";
    SCOPED_TRACE(key);
    // The deletion must succeed, otherwise the class would still be reachable and the row would
    // prove nothing.
    ASSERT_EQ(RegDeleteTreeA(HKEY_CLASSES_ROOT, key.c_str()), ERROR_SUCCESS);
    ISVNWcStatusInfo* info = reinterpret_cast<ISVNWcStatusInfo*>(0x1);
    HRESULT hr = client_->GetStatus(Bstr(wc_->path()), VARIANT_TRUE, CComBSTR(u"HEAD"), VARIANT_TRUE, VARIANT_FALSE,
                                    VARIANT_FALSE, VARIANT_FALSE, &info);
    // Registration is restored before the result is judged, so that the next class is tried with
    // this one back in place. The code is stored first for that reason.
    ASSERT_EQ(rilo_test::Register(), S_OK);
    // The exact code is left open; what is fixed is the failure, the message and the untouched
    // result.
    EXPECT_TRUE(FAILED(hr));
    EXPECT_EQ(info, reinterpret_cast<ISVNWcStatusInfo*>(0x1));
    ErrorText error = TakeError();
    EXPECT_EQ(error.description, "Cannot create the status information");
    EXPECT_EQ(error.guid, IID_ISVNClient);
  }
  // The same client works again once the classes are back, so the failed calls left nothing behind
  // that blocks it.
  Result got;
  EXPECT_EQ(GetStatus(wc_->path(), VARIANT_TRUE, VARIANT_TRUE, VARIANT_FALSE, VARIANT_TRUE, VARIANT_FALSE, &got),
            S_OK);
}

// A failing start-up is the operation's result, and the client is left unlocked; the start-up's
// process-wide steps fail only in a process where none has run yet.
TEST_F(Status, AFailedStartupEndsTheOperationAndReleasesTheLock) {
  testing_support::ExpectInFreshProcess([&] {
    CComPtr<ISVNClient6> fresh = NewClient();
    FailRaInitialize(true);
    ISVNWcStatusInfo* info = reinterpret_cast<ISVNWcStatusInfo*>(0x1);
    EXPECT_EQ(fresh->GetStatus(CComBSTR(u"/nowhere"), VARIANT_TRUE, CComBSTR(u"HEAD"), VARIANT_TRUE, VARIANT_FALSE,
                               VARIANT_FALSE, VARIANT_FALSE, &info),
              DISP_E_EXCEPTION);
    FailRaInitialize(false);
    EXPECT_EQ(info, reinterpret_cast<ISVNWcStatusInfo*>(0x1));
    EXPECT_EQ(TakeError().description, "Cannot initialize apr pool");
    HRESULT other = E_FAIL;
    std::thread([&] {
      CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      VARIANT v;
      other = fresh->GetOption(SvnClientOptionAuthNonInteractive, &v);
      CoUninitialize();
    }).join();
    EXPECT_EQ(other, S_OK);
  });
}

// A cancellation requested before the operation has no effect on it.
TEST_F(StatusKinds, AnEarlierCancellationDoesNotCancel) {
  ASSERT_EQ(client_->RequestCancelation(), S_OK);
  Result got;
  EXPECT_EQ(GetStatus(wc_->path(), VARIANT_TRUE, VARIANT_TRUE, VARIANT_FALSE, VARIANT_TRUE, VARIANT_FALSE, &got),
            S_OK);
  // Success alone could also come from a walk that stopped early with nothing collected, so the
  // list must hold items.
  EXPECT_FALSE(got.files.empty());
}

// ReleaseClient closes the working-copy context; the next GetStatus opens it again.
TEST_F(StatusKinds, GetStatusAfterReleaseClient) {
  Result first, second;
  ASSERT_EQ(GetStatus(wc_->path(), VARIANT_FALSE, VARIANT_TRUE, VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE, &first),
            S_OK);
  ASSERT_EQ(client_->ReleaseClient(), S_OK);
  ASSERT_EQ(GetStatus(wc_->path(), VARIANT_FALSE, VARIANT_TRUE, VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE, &second),
            S_OK);
  // The lists are compared unsorted: a reopened context must report the same items in the same
  // order.
  EXPECT_EQ(first.files, second.files);
}

// ReleaseClient from a sink's Idle during GetStatus: the walk finishes on the context it started
// with, and the next call opens a new one.
TEST_F(StatusKinds, ReleaseClientFromInsideAnEventTakesEffectWhenTheOperationEnds) {
  RecordingSink sink;
  std::atomic<int> releases{0};
  sink.onInvoke = [&](const SinkCall& call) {
    if (call.dispid != 1) return;  // Idle
    EXPECT_EQ(client_->ReleaseClient(), S_OK);
    ++releases;
  };
  CComQIPtr<IConnectionPointContainer> container(client_);
  ASSERT_TRUE(container);
  CComPtr<IConnectionPoint> point;
  ASSERT_EQ(container->FindConnectionPoint(DIID__ISVNClientEvents, &point), S_OK);
  DWORD cookie = 0;
  ASSERT_EQ(point->Advise(&sink, &cookie), S_OK);

  ASSERT_EQ(client_->InitClient(), S_OK);
  const int opened = WcContextsCreated();
  Result got;
  ASSERT_EQ(GetStatus(wc_->path(), VARIANT_TRUE, VARIANT_TRUE, VARIANT_FALSE, VARIANT_TRUE, VARIANT_FALSE, &got),
            S_OK);
  EXPECT_GT(releases, 0);
  EXPECT_EQ(WcContextsCreated(), opened);  // none during the walk
  ExpectSameAsCommandLine(got, CommandLine(true), false);

  ASSERT_EQ(point->Unadvise(cookie), S_OK);
  Result again;
  ASSERT_EQ(GetStatus(wc_->path(), VARIANT_TRUE, VARIANT_TRUE, VARIANT_FALSE, VARIANT_TRUE, VARIANT_FALSE, &again),
            S_OK);
  EXPECT_EQ(WcContextsCreated(), opened + 1);
  EXPECT_EQ(again.files, got.files);
}

// A working copy removed and checked out again at the same path between two calls of one client:
// the second call reads the new copy, as the command line does. An unchanged copy is not reopened.
TEST_F(Status, AWorkingCopyMadeAgainAtTheSamePathIsReadAnew) {
  ts::SvnRepository repo(config_);
  repo.Import({{"a.txt", "a\n"}, {"dir/b.txt", "b\n"}});
  ts::SvnWorkingCopy wc(config_, repo.url());
  Result first, unchanged;
  ASSERT_EQ(GetStatus(wc.path(), VARIANT_TRUE, VARIANT_TRUE, VARIANT_FALSE, VARIANT_TRUE, VARIANT_FALSE, &first),
            S_OK);
  const int opened = WcContextsCreated();
  ASSERT_EQ(GetStatus(wc.Path("dir"), VARIANT_TRUE, VARIANT_TRUE, VARIANT_FALSE, VARIANT_TRUE, VARIANT_FALSE,
                      &unchanged),
            S_OK);
  EXPECT_EQ(WcContextsCreated(), opened);

  wc.Remove("");
  ts::RunSvn(config_, {"checkout", repo.url(), wc.path()});
  wc.MakeAdded("new.txt");
  Result second;
  ASSERT_EQ(GetStatus(wc.path(), VARIANT_TRUE, VARIANT_TRUE, VARIANT_FALSE, VARIANT_TRUE, VARIANT_FALSE, &second),
            S_OK);
  ExpectSameAsCommandLine(second, wc.StatusXml(), false);
  EXPECT_EQ(second.binary.at(wc.Path("new.txt")).text, svn_wc_status_added);
}

// Names that the collation calls equal but that are different files: the composed and decomposed
// spellings of one name, and names that differ by U+0001 or a zero-width space. Each has its own
// path, status line and record, as the command line lists them.
TEST_F(Status, NamesTheCollationCallsEqualAreItemsOfTheirOwn) {
  const std::string composed = "caf\xc3\xa9.txt", decomposed = "cafe\xcc\x81.txt";
  ts::SvnRepository repo(config_);
  repo.Import({{composed, "composed\n"}, {decomposed, "decomposed\n"}, {"a.txt", "a\n"}, {"ab.txt", "ab\n"}});
  ts::SvnWorkingCopy wc(config_, repo.url());
  wc.MakeModified(composed);
  wc.MakeUnversioned("a\x01.txt");
  wc.MakeUnversioned("a\xe2\x80\x8b" "b.txt");
  Result got;
  ASSERT_EQ(GetStatus(wc.path(), VARIANT_TRUE, VARIANT_TRUE, VARIANT_FALSE, VARIANT_TRUE, VARIANT_FALSE, &got), S_OK);

  // The command line writes the control character into its XML as it is, which no XML parser
  // takes: it stands in as a private-use character while the text is parsed.
  const std::string control = "\x01", standIn = "\xee\x80\x81";
  auto replaceAll = [](std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
    return text;
  };
  std::vector<ts::StatusEntry> expected =
      ts::ParseStatusXml(replaceAll(wc.Svn({"status", "--xml", "-v", "--no-ignore", wc.path()}), control, standIn));
  for (ts::StatusEntry& e : expected) e.path = replaceAll(e.path, standIn, control);
  ASSERT_EQ(expected.size(), 7u);
  ExpectSameAsCommandLine(got, expected, false);
  EXPECT_EQ(got.binary.at(wc.Path(composed)).text, svn_wc_status_modified);
  EXPECT_EQ(got.binary.at(wc.Path(decomposed)).text, svn_wc_status_normal);
  EXPECT_EQ(got.binary.at(wc.Path("a\x01.txt")).text, svn_wc_status_unversioned);
  EXPECT_EQ(got.binary.at(wc.Path("a.txt")).text, svn_wc_status_normal);
}

// Sets name to value, or removes it for NULL.
void SetOrUnset(const char* name, const char* value) {
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
}

// A host that never sets its locale, under any environment: path names reach Subversion as UTF-8
// and come back so, composed, CJK and blank-holding names alike, in a copy whose own path is
// non-ASCII.
TEST_F(Status, NonAsciiNamesInAHostThatNeverSetsItsLocale) {
  struct Environment {
    const char* what;
    const char* lcAll;
    const char* lang;
  };
  const Environment environments[] = {
      {"LANG and LC_ALL unset", nullptr, nullptr}, {"LC_ALL=C", "C", nullptr}, {"LANG=C.UTF-8", nullptr, "C.UTF-8"}};
  for (const Environment& environment : environments) {
    SCOPED_TRACE(environment.what);
    SetOrUnset("LC_ALL", environment.lcAll);
    SetOrUnset("LANG", environment.lang);
    testing_support::ExpectInFreshProcess([&] {
      ts::SvnRepository repo(config_);
      repo.Import({{"caf\xc3\xa9.txt", "coffee\n"},
                   {"\xe6\x97\xa5\xe6\x9c\xac/\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab.txt", "file\n"},
                   {"with space/a b.txt", "blank\n"}});
      ts::SvnWorkingCopy wc(config_, repo.url(), -1, "copy \xc3\xa9");
      wc.MakeModified("caf\xc3\xa9.txt");
      wc.MakeAdded("\xe6\x96\xb0\xe3\x81\x97\xe3\x81\x84.txt");
      wc.MakeUnversioned("na\xc3\xafve file.txt");
      Result got;
      ASSERT_EQ(GetStatus(wc.path(), VARIANT_TRUE, VARIANT_TRUE, VARIANT_FALSE, VARIANT_TRUE, VARIANT_FALSE, &got),
                S_OK)
          << TakeError().description;
      ExpectSameAsCommandLine(got, wc.StatusXml(), false);
      EXPECT_EQ(got.binary.at(wc.Path("caf\xc3\xa9.txt")).text, svn_wc_status_modified);
      client_.Release();  // the fresh process ends before the fixture does
    });
  }
}

// A configuration directory with non-ASCII letters: created under exactly its name when missing,
// and read when present (its global-ignores decide what the walk hides), in a host that never sets
// its locale.
TEST_F(Status, ANonAsciiConfigurationDirectoryIsCreatedAndRead) {
  unsetenv("LC_ALL");
  unsetenv("LANG");
  testing_support::ExpectInFreshProcess([&] {
    ts::TempDir temp("tarvik-config");
    const std::string missing = temp.path() + "/Konfiguration \xe8\xa8\xad\xe5\xae\x9a";
    CComPtr<ISVNClient6> creator = NewClient();
    ASSERT_EQ(creator->SetOption(SvnClientOptionConfigDir, CComVariant(Bstr(missing))), S_OK);
    ASSERT_EQ(creator->InitClient(), S_OK);
    EXPECT_TRUE(std::filesystem::is_regular_file(missing + "/config"));
    EXPECT_TRUE(std::filesystem::is_regular_file(missing + "/servers"));

    const std::string present = temp.path() + "/R\xc3\xa9glages";
    ASSERT_TRUE(std::filesystem::create_directory(present));
    {
      std::ofstream config(present + "/config");
      config << "[miscellany]\nglobal-ignores = *.tarvik\n";
    }
    ts::SvnRepository repo(config_);
    repo.Import({{"a.txt", "a\n"}});
    ts::SvnWorkingCopy wc(config_, repo.url());
    wc.MakeUnversioned("kept.o");  // ignored by the default global-ignores, not by these
    wc.MakeUnversioned("hidden.tarvik");
    CComPtr<ISVNClient6> reader = NewClient();
    ASSERT_EQ(reader->SetOption(SvnClientOptionConfigDir, CComVariant(Bstr(present))), S_OK);
    CComPtr<ISVNWcStatusInfo> info;
    ASSERT_EQ(reader->GetStatus(Bstr(wc.path()), VARIANT_TRUE, CComBSTR(u"HEAD"), VARIANT_TRUE, VARIANT_FALSE,
                                VARIANT_FALSE, VARIANT_FALSE, &info),
              S_OK);
    ASSERT_TRUE(info);
    const Result got = ReadResult(info);
    ts::Command command;
    command.argv = {"svn", "status", "--xml", "-v", "--non-interactive", "--config-dir", present, wc.path()};
    command.env = ts::SvnConfigDir::Env();
    ExpectSameAsCommandLine(got, ts::ParseStatusXml(ts::RunChecked(command)), false);
    EXPECT_EQ(got.binary.count(wc.Path("kept.o")), 1u);
    EXPECT_EQ(got.binary.count(wc.Path("hidden.tarvik")), 0u);
  });
}

}  // namespace
}  // namespace client_test
