// GetStatus against the 1.6-compatible status call it stands for: svn_client_status4 with the
// module's own 1.6-form recorder, run here in a client context of the test's own, must give the
// same Files, Textual and Binary, every property of every record, and the same errors, on a
// working copy that holds every kind of item the status walk tells apart.
#include <gtest/gtest.h>

#include <atl.h>

#include <svn_auth.h>
#include <svn_client.h>
#include <svn_config.h>
#include <svn_dirent_uri.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "values/apr_pool.h"
#include "client/status_receiver.h"
#include "client_test_util.h"
#include "interposers.h"
#include "rilo_fixture.h"
#include "support/svn_fixtures.h"
#include "values/conversions.h"

namespace client_test {
namespace {

namespace ts = testing_support;
using rilo_test::Utf8;

std::string Show(BSTR text) { return text ? "\"" + Utf8(text) + "\"" : "NULL"; }

// ---- Every property of every record, as lines of text ----

class Dumper {
 public:
  template <class O, class I, class T>
  Dumper& Long(const char* name, O* object, HRESULT (STDMETHODCALLTYPE I::*get)(T*)) {
    T value{};
    HRESULT hr = (object->*get)(&value);
    out_ << ' ' << name << '=' << static_cast<long>(value) << Failed(hr);
    return *this;
  }
  template <class O, class I>
  Dumper& Time(const char* name, O* object, HRESULT (STDMETHODCALLTYPE I::*get)(CURRENCY*)) {
    CURRENCY value{};
    HRESULT hr = (object->*get)(&value);
    out_ << ' ' << name << '=' << value.int64 << Failed(hr);
    return *this;
  }
  template <class O, class I>
  Dumper& Text(const char* name, O* object, HRESULT (STDMETHODCALLTYPE I::*get)(BSTR*)) {
    CComBSTR value;
    HRESULT hr = (object->*get)(&value);
    out_ << ' ' << name << '=' << Show(value) << Failed(hr);
    return *this;
  }
  std::ostream& out() { return out_; }
  std::string str() const { return out_.str(); }

 private:
  static std::string Failed(HRESULT hr) {
    if (hr == S_OK) return std::string();
    std::ostringstream text;
    text << "(hr " << std::hex << static_cast<unsigned>(hr) << ')';
    return text.str();
  }
  std::ostringstream out_;
};

void DumpEntry(Dumper& d, ISVNWcEntry* e) {
  d.Text("Name", e, &ISVNWcEntry::get_Name).Long("Revision", e, &ISVNWcEntry::get_Revision);
  d.Text("Url", e, &ISVNWcEntry::get_Url).Text("Repos", e, &ISVNWcEntry::get_Repos);
  d.Text("Uuid", e, &ISVNWcEntry::get_Uuid).Long("Kind", e, &ISVNWcEntry::get_Kind);
  d.Long("Schedule", e, &ISVNWcEntry::get_Schedule).Long("Copied", e, &ISVNWcEntry::get_Copied);
  d.Long("Deleted", e, &ISVNWcEntry::get_Deleted).Long("Absent", e, &ISVNWcEntry::get_Absent);
  d.Long("Incomplete", e, &ISVNWcEntry::get_Incomplete);
  d.Text("CopyFromUrl", e, &ISVNWcEntry::get_CopyFromUrl).Long("CopyFromRev", e, &ISVNWcEntry::get_CopyFromRev);
  d.Text("ConflictOld", e, &ISVNWcEntry::get_ConflictOld).Text("ConflictNew", e, &ISVNWcEntry::get_ConflictNew);
  d.Text("ConflictWrk", e, &ISVNWcEntry::get_ConflictWrk).Text("Prejfile", e, &ISVNWcEntry::get_Prejfile);
  d.Time("TextTime", e, &ISVNWcEntry::get_TextTime).Time("PropTime", e, &ISVNWcEntry::get_PropTime);
  d.Text("Checksum", e, &ISVNWcEntry::get_Checksum).Long("CmtRev", e, &ISVNWcEntry::get_CmtRev);
  d.Time("CmtDate", e, &ISVNWcEntry::get_CmtDate).Text("CmtAuthor", e, &ISVNWcEntry::get_CmtAuthor);
  d.Text("LockToken", e, &ISVNWcEntry::get_LockToken).Text("LockOwner", e, &ISVNWcEntry::get_LockOwner);
  d.Text("LockComment", e, &ISVNWcEntry::get_LockComment);
  d.Time("LockCreationDate", e, &ISVNWcEntry::get_LockCreationDate);
}

void DumpLock(Dumper& d, ISVNLock* l) {
  d.Text("Path", l, &ISVNLock::get_Path).Text("Token", l, &ISVNLock::get_Token);
  d.Text("Owner", l, &ISVNLock::get_Owner).Text("Comment", l, &ISVNLock::get_Comment);
  d.Long("IsDavComment", l, &ISVNLock::get_IsDavComment);
  d.Time("CreationDate", l, &ISVNLock::get_CreationDate).Time("ExpirationDate", l, &ISVNLock::get_ExpirationDate);
}

std::string DumpStatus(ISVNWcStatus* status) {
  CComQIPtr<ISVNWcStatus2> s(status);
  if (!s) return "not an ISVNWcStatus2";
  Dumper d;
  d.Long("TextStatus", s.p, &ISVNWcStatus2::get_TextStatus).Long("PropStatus", s.p, &ISVNWcStatus2::get_PropStatus);
  d.Long("Locked", s.p, &ISVNWcStatus2::get_Locked).Long("Copied", s.p, &ISVNWcStatus2::get_Copied);
  d.Long("Switched", s.p, &ISVNWcStatus2::get_Switched);
  d.Long("ReposTextStatus", s.p, &ISVNWcStatus2::get_ReposTextStatus);
  d.Long("ReposPropStatus", s.p, &ISVNWcStatus2::get_ReposPropStatus);
  d.Text("Url", s.p, &ISVNWcStatus2::get_Url).Long("LastCmtRev", s.p, &ISVNWcStatus2::get_LastCmtRev);
  d.Time("LastCmtDate", s.p, &ISVNWcStatus2::get_LastCmtDate).Long("LastCmtKind", s.p, &ISVNWcStatus2::get_LastCmtKind);
  d.Text("LastCmdAuthor", s.p, &ISVNWcStatus2::get_LastCmdAuthor);
  CComPtr<ISVNWcEntry> entry;
  s->get_Entry(&entry);
  d.out() << " Entry{";
  if (entry) DumpEntry(d, entry);
  d.out() << " } ReposLock{";
  CComPtr<ISVNLock> lock;
  s->get_ReposLock(&lock);
  if (lock) DumpLock(d, lock);
  d.out() << " }";
  return d.str();
}

// Files in order, then for each reported path its line and its record.
std::vector<std::string> Dump(ISVNWcStatusInfo* info) {
  std::vector<std::string> lines;
  CComPtr<IStringVector> files;
  CComPtr<IStringMap> textual;
  CComPtr<ISVNWcStatusCollection> binary;
  info->get_Files(&files);
  info->get_Textual(&textual);
  info->get_Binary(&binary);
  if (!files || !textual || !binary) return {"a container is missing"};
  LONG count = 0, textualCount = 0, binaryCount = 0;
  files->get_Count(&count);
  textual->get_Count(&textualCount);
  binary->get_Count(&binaryCount);
  lines.push_back("Textual " + std::to_string(textualCount) + ", Binary " + std::to_string(binaryCount));
  for (LONG i = 1; i <= count; ++i) {
    CComBSTR path;
    files->get_Item(i, &path);
    CComBSTR line;
    HRESULT lineHr = textual->get_Item(path, &line);
    CComPtr<ISVNWcStatus> status;
    binary->get_Item(path, &status);
    lines.push_back(Show(path) + " " + (SUCCEEDED(lineHr) ? Show(line) : "no line") + " " +
                    (status ? DumpStatus(status) : "no record"));
  }
  return lines;
}

struct Outcome {
  HRESULT hr = E_FAIL;
  std::string error;
  std::vector<std::string> dump;
};

struct Flags {
  bool recurse = true, getAll = true, update = false, noIgnore = true, ignoreExternals = false;
};

VARIANT_BOOL Bool(bool flag) { return flag ? VARIANT_TRUE : VARIANT_FALSE; }

// ---- The two roads ----

Outcome NewRoad(ISVNClient* client, const std::string& path, const Flags& f) {
  Outcome outcome;
  CComPtr<ISVNWcStatusInfo> info;
  outcome.hr = client->GetStatus(Bstr(path), Bool(f.recurse), CComBSTR(u"HEAD"), Bool(f.getAll), Bool(f.update),
                                 Bool(f.noIgnore), Bool(f.ignoreExternals), &info);
  if (FAILED(outcome.hr)) outcome.error = TakeError().description;
  if (info) outcome.dump = Dump(info);
  return outcome;
}

template <class I>
CComPtr<I> Create(REFCLSID clsid) {
  CComPtr<I> object;
  EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, __uuidof(I), reinterpret_cast<void**>(&object.p)), S_OK);
  return object;
}

// svn_client_status4 with the recorder GetStatus used before, as GetStatus called it.
Outcome OldRoad(const std::string& path, const Flags& f, const std::string& configDir) {
  Outcome outcome;
  auto info = Create<ISVNWcStatusInfo>(CLSID_SVNWcStatusInfo);
  auto files = Create<IStringVector>(CLSID_StringVector);
  auto textual = Create<IStringMap>(CLSID_StringMap);
  auto binary = Create<ISVNWcStatusCollection>(CLSID_SVNWcStatusCollection);
  info->put_Files(files);
  info->put_Textual(textual);
  info->put_Binary(binary);
  tarvik::StatusBaton baton;
  EXPECT_EQ(tarvik::OpenStatusBaton(&baton, files, textual, binary), S_OK);

  tarvik::AprPool pool = tarvik::MakeRootPool();
  svn_client_ctx_t* ctx = nullptr;
  svn_error_t* error = svn_client_create_context2(&ctx, nullptr, pool.get());
  if (!error) error = svn_config_get_config(&ctx->config, configDir.c_str(), pool.get());
  if (!error) {
    svn_auth_open(&ctx->auth_baton, apr_array_make(pool.get(), 0, sizeof(svn_auth_provider_object_t*)), pool.get());
    svn_opt_revision_t revision{};
    revision.kind = svn_opt_revision_head;
    svn_revnum_t result = SVN_INVALID_REVNUM;
    error = svn_client_status4(&result, svn_dirent_canonicalize(path.c_str(), pool.get()), &revision,
                               tarvik::RecordStatus, &baton, f.recurse ? svn_depth_infinity : svn_depth_immediates,
                               f.getAll, f.update, f.noIgnore, f.ignoreExternals, nullptr, ctx, pool.get());
  }
  if (error) {
    outcome.hr = DISP_E_EXCEPTION;
    outcome.error = tarvik::SvnErrorToText(error);
    svn_error_clear(error);
    return outcome;
  }
  outcome.hr = S_OK;
  outcome.dump = Dump(info);
  return outcome;
}

// Both dumps line for line; only the lines that differ are printed.
void ExpectSameOutcome(const Outcome& oldRoad, const Outcome& newRoad, bool sorted) {
  EXPECT_EQ(newRoad.hr, oldRoad.hr);
  EXPECT_EQ(newRoad.error, oldRoad.error);
  std::vector<std::string> expected = oldRoad.dump, got = newRoad.dump;
  // Against a server the items come in the order of its report, which neither road fixes.
  if (sorted) {
    std::sort(expected.begin(), expected.end());
    std::sort(got.begin(), got.end());
  }
  EXPECT_EQ(got.size(), expected.size());
  int shown = 0;
  for (size_t i = 0; i < std::max(got.size(), expected.size()) && shown < 10; ++i) {
    const std::string want = i < expected.size() ? expected[i] : "(nothing)";
    const std::string have = i < got.size() ? got[i] : "(nothing)";
    if (want != have) {
      ADD_FAILURE() << "line " << i << "\n  1.6 call: " << want << "\n  GetStatus: " << have;
      ++shown;
    }
  }
}

// The working directory for a relative target, given back when the scope ends.
class InDirectory {
 public:
  explicit InDirectory(const std::string& dir) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~InDirectory() { std::filesystem::current_path(previous_); }

 private:
  std::filesystem::path previous_;
};

class StatusRoads : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    // The start-up prepares the process for both roads: APR and the UTF-8 path names.
    ASSERT_EQ(client_->InitClient(), S_OK);
  }

  // GetStatus's outcome, once compared with the 1.6 call's.
  Outcome Compare(const std::string& path, const Flags& flags = Flags()) {
    SCOPED_TRACE(path);
    Outcome newRoad = NewRoad(client_, path, flags);
    Outcome oldRoad = OldRoad(path, flags, config_.path());
    ExpectSameOutcome(oldRoad, newRoad, flags.update);
    return newRoad;
  }

  // The walk of a cancellation test: every item of the tree, recursively, without the server.
  HRESULT WalkAll(const std::string& path, CComPtr<ISVNWcStatusInfo>& info) {
    info.Release();
    return client_->GetStatus(Bstr(path), VARIANT_TRUE, CComBSTR(u"HEAD"), VARIANT_TRUE, VARIANT_FALSE,
                              VARIANT_FALSE, VARIANT_FALSE, &info);
  }

  // That walk, with a cancellation asked for from another thread when the library reads its nth
  // directory (right after its own cancellation check, so the walk goes on only once the request is
  // made); the walk must end cancelled. Returns how many directories the library read.
  int WalkCancelledAtDirectory(const std::string& path, int nth) {
    std::atomic<int> directories{0};
    OnReadDirectory([&](const char*) {
      if (++directories != nth) return;
      std::thread([&] { client_->RequestCancelation(); }).join();
    });
    CComPtr<ISVNWcStatusInfo> info;
    const HRESULT hr = WalkAll(path, info);
    OnReadDirectory(nullptr);
    EXPECT_EQ(hr, DISP_E_EXCEPTION);
    EXPECT_FALSE(info);
    EXPECT_NE(TakeError().description.find("cancel"), std::string::npos);
    return directories;
  }
};

// A working copy with every kind of item, checked out from svnserve, with a second user's copy.
class StatusRoadsEveryKind : public StatusRoads {
 protected:
  void SetUp() override {
    StatusRoads::SetUp();
    repo_ = std::make_unique<ts::SvnRepository>(config_);
    repo_->Import({{"trunk/normal.txt", "normal\n"},
                   {"trunk/modified.txt", "modified\n"},
                   {"trunk/props.txt", "props\n"},
                   {"trunk/deleted.txt", "deleted\n"},
                   {"trunk/kept.txt", "kept\n"},
                   {"trunk/replaced.txt", "replaced\n"},
                   {"trunk/missing.txt", "missing\n"},
                   {"trunk/conflicted.txt", "first line\nsecond line\n"},
                   {"trunk/unmarked.txt", "first line\nsecond line\n"},
                   {"trunk/propconflict.txt", "props\n"},
                   {"trunk/treeconflict.txt", "tree\n"},
                   {"trunk/locked.txt", "locked\n"},
                   {"trunk/stolen.txt", "stolen\n"},
                   {"trunk/broken.txt", "broken\n"},
                   {"trunk/theirs.txt", "theirs\n"},
                   {"trunk/source.txt", "source\n"},
                   {"trunk/movefrom.txt", "moved\n"},
                   {"trunk/switched.txt", "switched\n"},
                   {"trunk/listed.txt", "listed\n"},
                   {"trunk/special.txt", "special\n"},
                   {"trunk/filenode.txt", "file node\n"},
                   {"trunk/obstructed/inside.txt", "inside\n"},
                   {"trunk/tree/a.txt", "a\n"},
                   {"trunk/tree/sub/b.txt", "b\n"},
                   {"trunk/switchdir/x.txt", "x\n"},
                   {"trunk/gone/g.txt", "g\n"},
                   {"trunk/keptdir/k.txt", "k\n"},
                   {"trunk/movedir/v.txt", "v\n"},
                   {"trunk/replaceddir/old.txt", "old\n"},
                   {"trunk/removed/r.txt", "r\n"},
                   {"trunk/ext/deep/file.txt", "deep\n"},
                   {"trunk/empty/e.txt", "e\n"},
                   {"trunk/empty/d/e2.txt", "e2\n"},
                   {"trunk/files/f.txt", "f\n"},
                   {"trunk/files/d/f2.txt", "f2\n"},
                   {"trunk/immediates/i.txt", "i\n"},
                   {"trunk/immediates/d/i2.txt", "i2\n"},
                   {"trunk/excluded/x.txt", "x\n"},
                   {"trunk/mixed/m.txt", "m\n"},
                   {"trunk/incomplete/i.txt", "i\n"},
                   {"trunk/wclocked/l.txt", "l\n"},
                   {"branches/other/b.txt", "b\n"},
                   {"lib/l.txt", "library\n"},
                   {"lib/shared.txt", "shared\n"}});
    const long imported = repo_->Head();
    serve_ = std::make_unique<ts::SvnServe>(*repo_, std::vector<ts::SvnUser>{{"alice", "secret"}}, "read");
    config_.SetCredentials("alice", "secret");
    wc_ = std::make_unique<ts::SvnWorkingCopy>(config_, serve_->Url("trunk"));
    bobConfig_.SetCredentials("bob", "unused");
    bob_ = std::make_unique<ts::SvnWorkingCopy>(bobConfig_, repo_->Url("trunk"), -1, "bob");

    // Changes that reach the repository first.
    wc_->MakeSymlink("link.txt", "normal.txt");
    wc_->Add("link.txt");
    wc_->Commit("a versioned symlink");
    wc_->MakeConflicted("conflicted.txt");
    wc_->MakeConflictWithoutMarkers("unmarked.txt");
    wc_->MakePropConflicted("propconflict.txt", "color");
    wc_->MakeTreeConflicted("treeconflict.txt");
    wc_->MakeExternal("ext", "dirext", "^/lib");
    wc_->MakeExternal("ext", "fileext.txt", "^/lib/shared.txt");
    // Locks: held here, taken over and broken by bob, and bob's own.
    wc_->MakeLocked("locked.txt");
    wc_->MakeLocked("stolen.txt");
    wc_->MakeLocked("broken.txt");
    bob_->Update();
    bob_->StealLock("stolen.txt");
    bob_->BreakLock("broken.txt");
    bob_->MakeLocked("theirs.txt");
    repo_->Put("trunk/mixed/m.txt", "m changed\n");
    wc_->Update(-1, "mixed");
    wc_->Update(imported, "mixed/m.txt");

    // Local changes.
    wc_->MakeModified("modified.txt");
    wc_->PropSet("props.txt", "color", "red");
    wc_->PropSet("tree", "color", "blue");
    wc_->MakeAdded("added.txt");
    wc_->MakeDir("addeddir/inner");
    wc_->Write("addeddir/inner/new.txt", "new\n");
    wc_->Add("addeddir");
    wc_->MakeDeleted("deleted.txt");
    wc_->MakeDeletedKeepingLocal("kept.txt");
    wc_->MakeDeleted("removed");
    wc_->MakeDeletedKeepingLocal("keptdir");
    wc_->MakeDeleted("replaceddir");
    wc_->Write("replaceddir/new.txt", "new\n");
    wc_->Add("replaceddir");
    wc_->MakeReplaced("replaced.txt");
    wc_->MakeMissing("missing.txt");
    wc_->MakeMissing("gone");
    wc_->MakeUnversioned("unversioned.txt");
    wc_->Write("loose/u.txt", "loose\n");
    wc_->MakeIgnored("ignored.log");
    wc_->MakeCopied("source.txt", "copied.txt");
    wc_->MakeCopied("tree", "treecopy");
    wc_->MakeCopied("mixed/m.txt", "oldcopy.txt", imported);
    wc_->Move("movefrom.txt", "moveto.txt");
    wc_->Move("movedir", "movedto");
    wc_->MakeSwitched("switched.txt", serve_->Url("branches/other/b.txt"));
    wc_->MakeSwitched("switchdir", serve_->Url("branches/other"));
    wc_->MakeChangelist("listed.txt", "my list");
    wc_->MakeModified("listed.txt");
    wc_->MakeObstructed("obstructed");
    wc_->Remove("filenode.txt");
    wc_->MakeDir("filenode.txt");
    wc_->Remove("special.txt");
    wc_->MakeSymlink("special.txt", "normal.txt");
    wc_->MakeSymlink("dirlink", "tree");
    wc_->MakeSymlink("dangling", "nowhere");
    wc_->SetDepth("empty", "empty");
    wc_->SetDepth("files", "files");
    wc_->SetDepth("immediates", "immediates");
    wc_->SetDepth("excluded", "exclude");
    wc_->MakeIncomplete("incomplete");
    wc_->MakeWcLocked("wclocked");
  }

  ts::SvnConfigDir bobConfig_;
  std::unique_ptr<ts::SvnRepository> repo_;
  std::unique_ptr<ts::SvnServe> serve_;
  std::unique_ptr<ts::SvnWorkingCopy> wc_;
  std::unique_ptr<ts::SvnWorkingCopy> bob_;
};

TEST_F(StatusRoadsEveryKind, EveryRecordAsTheCompatibleCallMakesIt) {
  // The working copy does hold every kind: the command line sees each of them.
  std::map<std::string, int> seen;
  for (const auto& e : wc_->StatusXml()) ++seen[e.item];
  for (const char* kind : {"normal", "modified", "added", "deleted", "replaced", "missing", "unversioned", "ignored",
                           "conflicted", "obstructed", "external", "incomplete"})
    EXPECT_GT(seen[kind], 0) << kind;

  struct Case {
    const char* what;
    std::string path;
    Flags flags;
  };
  const std::string root = wc_->path();
  Flags shallow, interesting, hidden, noExternals, updates, shallowUpdates;
  shallow.recurse = false;
  interesting.getAll = false;
  hidden.noIgnore = false;
  noExternals.ignoreExternals = true;
  updates.update = true;
  shallowUpdates.update = true;
  shallowUpdates.recurse = false;
  const Case cases[] = {
      {"the whole copy", root, Flags()},
      {"immediates", root, shallow},
      {"interesting items only", root, interesting},
      {"ignored items hidden", root, hidden},
      {"externals ignored", root, noExternals},
      {"a copied directory", wc_->Path("treecopy"), Flags()},
      {"a switched directory", wc_->Path("switchdir"), Flags()},
      {"a directory external", wc_->Path("ext/dirext"), Flags()},
      {"a depth-empty directory", wc_->Path("empty"), Flags()},
      {"a deleted directory", wc_->Path("removed"), Flags()},
      {"a deleted directory kept on disk", wc_->Path("keptdir"), Flags()},
      {"a replaced directory", wc_->Path("replaceddir"), Flags()},
      {"a moved directory", wc_->Path("movedto"), Flags()},
      {"a missing directory", wc_->Path("gone"), Flags()},
      {"a file", wc_->Path("conflicted.txt"), Flags()},
      {"a file node obstructed by a directory", wc_->Path("filenode.txt"), Flags()},
      {"a file external", wc_->Path("ext/fileext.txt"), Flags()},
      {"an unversioned file", wc_->Path("unversioned.txt"), Flags()},
      {"a path that is not there", wc_->Path("nothing-here"), Flags()},
      {"out of date against svnserve", root, updates},
      {"out of date, immediates", root, shallowUpdates},
      {"out of date, a file", wc_->Path("stolen.txt"), updates},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Compare(c.path, c.flags);
  }

  // Relative targets, as the paths reach the records relative too.
  InDirectory parent(std::filesystem::path(root).parent_path().string());
  const std::string name = std::filesystem::path(root).filename().string();
  for (const std::string& relative : {name, name + "/tree", name + "/modified.txt", name + "/filenode.txt"}) {
    Compare(relative);
    Flags withUpdates;
    withUpdates.update = true;
    Compare(relative, withUpdates);
  }
}

// Names outside ASCII, in a process that never set a locale.
TEST_F(StatusRoads, NamesOutsideAscii) {
  ts::SvnRepository repo(config_);
  repo.Import({{"caf\xc3\xa9.txt", "nfc\n"},
               {"\xe6\x97\xa5\xe6\x9c\xac/\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab.txt", "cjk\n"},
               {"with space/a b.txt", "space\n"}});
  ts::SvnWorkingCopy wc(config_, repo.url());
  wc.MakeModified("caf\xc3\xa9.txt");
  wc.MakeUnversioned("\xc3\xbc" "ber.txt");
  wc.MakeAdded("\xe6\x97\xa5\xe6\x9c\xac/\xe6\x96\xb0.txt");
  for (const std::string& path : {wc.path(), wc.Path("\xe6\x97\xa5\xe6\x9c\xac")}) {
    Outcome outcome = Compare(path);
    EXPECT_EQ(outcome.hr, S_OK) << outcome.error;
  }
}

// A symlink to a working copy's root: the compatible call looks for the link's entry in the
// directory holding the link, which is no working copy, and fails; GetStatus gives the records of
// the working copy itself.
TEST_F(StatusRoads, AWorkingCopyReachedThroughASymlinkToItsRoot) {
  ts::SvnRepository repo(config_);
  repo.Import({{"a.txt", "a\n"}, {"dir/b.txt", "b\n"}});
  ts::SvnWorkingCopy wc(config_, repo.url());
  wc.MakeModified("dir/b.txt");
  ts::TempDir links("status-links");
  const std::string link = links.path() + "/link";
  std::filesystem::create_symlink(wc.path(), link);

  Outcome oldRoad = OldRoad(link, Flags(), config_.path());
  EXPECT_EQ(oldRoad.hr, DISP_E_EXCEPTION);
  EXPECT_NE(oldRoad.error.find("is not a working copy"), std::string::npos) << oldRoad.error;

  Outcome throughLink = NewRoad(client_, link, Flags());
  Outcome direct = NewRoad(client_, wc.path(), Flags());
  ASSERT_EQ(throughLink.hr, S_OK) << throughLink.error;
  ASSERT_EQ(direct.hr, S_OK);
  // Paths aside, the records are those of the working copy itself.
  ASSERT_EQ(throughLink.dump.size(), direct.dump.size());
  for (size_t i = 0; i < direct.dump.size(); ++i) {
    std::string expected = direct.dump[i];
    for (size_t at; (at = expected.find(wc.path())) != std::string::npos;) expected.replace(at, wc.path().size(), link);
    EXPECT_EQ(throughLink.dump[i], expected);
  }
}

// Clients walking at once on several threads, one of them shared, get what one walk alone gets.
TEST_F(StatusRoads, WalksOnSeveralThreadsAtOnce) {
  ts::SvnRepository repo(config_);
  ts::FileTree tree;
  for (int d = 0; d < 5; ++d)
    for (int f = 0; f < 20; ++f) tree["d" + std::to_string(d) + "/f" + std::to_string(f) + ".txt"] = "x\n";
  repo.Import(tree);
  ts::SvnWorkingCopy wc(config_, repo.url());
  wc.MakeModified("d1/f3.txt");
  wc.MakeDeleted("d2");
  const Outcome alone = NewRoad(client_, wc.path(), Flags());
  ASSERT_EQ(alone.hr, S_OK);

  constexpr int kThreads = 6;
  std::vector<Outcome> outcomes(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      {
        // Every other thread shares the test's client; the rest have one of their own.
        CComPtr<ISVNClient6> own;
        if (t % 2) {
          own = NewClient();
          own->SetOption(SvnClientOptionConfigDir, CComVariant(Bstr(config_.path())));
        }
        outcomes[t] = NewRoad(own ? own.p : client_.p, wc.path(), Flags());
      }
      CoUninitialize();
    });
  }
  for (auto& thread : threads) thread.join();
  for (const Outcome& outcome : outcomes) {
    EXPECT_EQ(outcome.hr, S_OK) << outcome.error;
    EXPECT_EQ(outcome.dump, alone.dump);
  }
}

// A cancellation asked for from another thread while the walk is in a directory of 20,000 items
// ends the walk there, although the library looks at the flag only once per directory.
TEST_F(StatusRoads, ACancellationFromAnotherThreadEndsTheWalkInsideADirectory) {
  ts::SvnRepository repo(config_);
  repo.Import({{"readme.txt", "r\n"}});
  ts::SvnWorkingCopy wc(config_, repo.url());
  for (int i = 0; i < 20000; ++i) wc.Write("f" + std::to_string(i) + ".txt", "");

  EXPECT_EQ(WalkCancelledAtDirectory(wc.path(), 1), 1);

  // Without a request the same walk reports every item.
  CComPtr<ISVNWcStatusInfo> info;
  ASSERT_EQ(WalkAll(wc.path(), info), S_OK);
  CComPtr<IStringVector> files;
  info->get_Files(&files);
  LONG count = 0;
  files->get_Count(&count);
  EXPECT_EQ(count, 20002);
}

// In a tree of directories, whose entries are read ahead of the walk, a cancellation asked for
// from another thread ends the walk and the reading ahead with it; the same walk uncancelled
// reports every item as the compatible call does.
TEST_F(StatusRoads, ACancellationInATreeEndsTheWalkAndWhatReadsAhead) {
  ts::SvnRepository repo(config_);
  ts::FileTree files;
  for (int d = 0; d < 30; ++d)
    for (int f = 0; f < 20; ++f) files["d" + std::to_string(d) + "/f" + std::to_string(f) + ".txt"] = "";
  repo.Import(files);
  ts::SvnWorkingCopy wc(config_, repo.url());

  EXPECT_LT(WalkCancelledAtDirectory(wc.path(), 3), 31);

  Outcome outcome = Compare(wc.path());
  EXPECT_EQ(outcome.hr, S_OK) << outcome.error;
}

}  // namespace
}  // namespace client_test
