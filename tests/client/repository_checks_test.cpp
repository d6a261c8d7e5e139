// The repository checks against file://, svnserve and https, compared with what the command line
// says of the same URLs, and the working-copy helpers on real working copies.
#include <gtest/gtest.h>

#include <atl.h>

#include <apr_general.h>
#include <apr_pools.h>
#include <svn_dirent_uri.h>
#include <svn_path.h>
#include <svn_pools.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client_test_util.h"
#include "interposers.h"
#include "support/read_only_setting.h"
#include "support/svn_fixtures.h"
#include "wcrules/svn_internals.h"

namespace client_test {
namespace {

namespace ts = testing_support;
using rilo_test::Utf8;

constexpr char kNeitherValid[] = "Connection to server exists, but URL is neiver folder neither file.";
constexpr char kNeitherKind[] = "Connection to server exists but URL is neiver folder neither file";
constexpr char kLocalPathExpected[] = "A local path is expected, not a URL";
const std::string kNonAscii = "\xc5\x81\xc3\xb3" "d\xc5\xba.txt";

std::string Trim(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// A pool for the test's own calls into the library, which may come before the module's first.
apr_pool_t* NewPool() {
  static const bool started = apr_initialize() == APR_SUCCESS;
  EXPECT_TRUE(started);
  return svn_pool_create(nullptr);
}

// The URL as a reader sees it, escapes decoded once.
std::string Decoded(const std::string& url) {
  apr_pool_t* pool = NewPool();
  std::string decoded = svn_path_uri_decode(url.c_str(), pool);
  svn_pool_destroy(pool);
  return decoded;
}

void ClearError() { SetErrorInfo(0, nullptr); }

const ts::SvnUser kAlice = {"alice", "secret one"};

// A repository whose name holds a blank, so that its root URL carries an escape.
class RepositoryChecks : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    repo_ = std::make_unique<ts::SvnRepository>(config_, "checks repo");
    repo_->Import({{"trunk/a.txt", "alpha\n"},
                   {"trunk/dir/deep/file.txt", "deep\n"},
                   {"trunk/" + kNonAscii, "non-ASCII\n"},
                   {"trunk/secret/hidden.txt", "hidden\n"}});
    later_ = repo_->Put("trunk/later.txt", "later\n");
  }

  // The client and the command line authenticate as alice and trust the fixture's certificate.
  void UseCredentials(const std::string& certificate = "") {
    ASSERT_EQ(client_->SetOption(SvnClientOptionDefUserName, CComVariant(Bstr(kAlice.name))), S_OK);
    ASSERT_EQ(client_->SetOption(SvnClientOptionDefPassword, CComVariant(Bstr(kAlice.password))), S_OK);
    ASSERT_EQ(client_->SetOption(SvnClientOptionAuthNonInteractive, CComVariant(true)), S_OK);
    if (!certificate.empty()) config_.SetServers("global", "ssl-authority-files", certificate);
    config_.SetCredentials(kAlice.name, kAlice.password);
  }

  // What `svn info --show-item item URL` prints, or "" when it fails.
  std::string Info(const std::string& item, const std::string& url) {
    std::vector<std::string> argv = {"svn", "info", "--show-item", item, url};
    for (const auto& arg : config_.Args()) argv.push_back(arg);
    ts::Command command;
    command.argv = argv;
    command.env = ts::SvnConfigDir::Env();
    ts::CommandResult result = ts::RunCommand(command);
    return result.exit_code == 0 ? Trim(result.out) : "";
  }

  // The three checks of one URL against the command line's view of it.
  void ExpectAsTheCommandLine(const std::function<std::string(const std::string&)>& url) {
    for (const std::string& rel : {std::string("trunk"), std::string("trunk/dir/deep/file.txt"),
                                   "trunk/" + kNonAscii, std::string("trunk/missing.txt")}) {
      SCOPED_TRACE(url(rel));
      const std::string kind = Info("kind", url(rel));
      CComBSTR u = Bstr(url(rel));
      SvnNodeKind got = static_cast<SvnNodeKind>(77);
      if (kind.empty()) {
        EXPECT_EQ(client_->RaCheckUrlValid(u, CComBSTR(u"HEAD")), E_FAIL);
        EXPECT_EQ(TakeError().description, kNeitherValid);
        EXPECT_EQ(client_->RaCheckUrlKind(u, CComBSTR(u"HEAD"), &got), E_FAIL);
        EXPECT_EQ(TakeError().description, kNeitherKind);
        EXPECT_EQ(got, static_cast<SvnNodeKind>(77));
      } else {
        EXPECT_EQ(client_->RaCheckUrlValid(u, CComBSTR(u"HEAD")), S_OK);
        EXPECT_EQ(client_->RaCheckUrlKind(u, CComBSTR(u"HEAD"), &got), S_OK);
        EXPECT_EQ(got, kind == "file" ? SvnNodeKindFile : SvnNodeKindDir) << kind;
      }
      CComBSTR root;
      EXPECT_EQ(client_->RaGetReposiotryRoot(u, &root), S_OK);
      EXPECT_EQ(Utf8(root), Info("repos-root-url", url("trunk")));
    }
  }

  std::unique_ptr<ts::SvnRepository> repo_;
  long later_ = 0;
};

TEST_F(RepositoryChecks, OverFileUrlsAsTheCommandLine) {
  ExpectAsTheCommandLine([&](const std::string& rel) { return repo_->Url(rel); });
  // The root keeps its escape: it is handed on as the library gives it.
  CComBSTR root;
  ASSERT_EQ(client_->RaGetReposiotryRoot(Bstr(repo_->Url("trunk/a.txt")), &root), S_OK);
  EXPECT_NE(Utf8(root).find("checks%20repo"), std::string::npos) << Utf8(root);
}

TEST_F(RepositoryChecks, OverSvnserveAsTheCommandLine) {
  ts::SvnServe serve(*repo_, {kAlice}, "read");
  ExpectAsTheCommandLine([&](const std::string& rel) { return serve.Url(rel); });
}

TEST_F(RepositoryChecks, OverHttpsAsTheCommandLine) {
  ts::HttpdDav dav(*repo_, {kAlice});
  UseCredentials(dav.certificate_path());
  ExpectAsTheCommandLine([&](const std::string& rel) { return dav.Url(rel); });
}

// The node is looked for in the revision asked for; the root is always taken at head.
TEST_F(RepositoryChecks, TheRevisionDecides) {
  CComBSTR url = Bstr(repo_->Url("trunk/later.txt"));
  const CComBSTR before = Bstr(std::to_string(later_ - 1));
  EXPECT_EQ(client_->RaCheckUrlValid(url, before), E_FAIL);
  EXPECT_EQ(TakeError().description, kNeitherValid);
  EXPECT_EQ(client_->RaCheckUrlValid(url, CComBSTR(u"HEAD")), S_OK);
  SvnNodeKind kind = static_cast<SvnNodeKind>(77);
  EXPECT_EQ(client_->RaCheckUrlKind(url, before, &kind), E_FAIL);
  EXPECT_EQ(kind, static_cast<SvnNodeKind>(77));
  // A file gone at head still names its repository.
  repo_->Mkdir({"gone"});
  const std::string gone = repo_->Url("gone");
  ts::RunSvn(config_, {"rm", "-m", "gone", gone});
  CComBSTR root;
  EXPECT_EQ(client_->RaGetReposiotryRoot(Bstr(gone), &root), S_OK);
  EXPECT_EQ(Utf8(root), repo_->url());
  // A text that is no revision is refused before any server is asked.
  EXPECT_EQ(client_->RaCheckUrlValid(url, CComBSTR(u"yesterday")), E_INVALIDARG);
}

TEST_F(RepositoryChecks, AServerThatCannotBeReachedIsASubversionError) {
  const std::string url = "svn://127.0.0.1:" + std::to_string(ts::PickLoopbackPort()) + "/repo/a.txt";
  SvnNodeKind kind = static_cast<SvnNodeKind>(77);
  CComBSTR root(u"untouched");
  EXPECT_EQ(client_->RaCheckUrlValid(Bstr(url), CComBSTR(u"HEAD")), DISP_E_EXCEPTION);
  EXPECT_NE(TakeError().description.find("127.0.0.1"), std::string::npos);
  EXPECT_EQ(client_->RaCheckUrlKind(Bstr(url), CComBSTR(u"HEAD"), &kind), DISP_E_EXCEPTION);
  EXPECT_EQ(kind, static_cast<SvnNodeKind>(77));
  EXPECT_EQ(client_->RaGetReposiotryRoot(Bstr(url), &root), DISP_E_EXCEPTION);
  EXPECT_EQ(Utf8(root), "untouched");
  // A NULL place for the kind is refused before the server is contacted.
  EXPECT_EQ(client_->RaCheckUrlKind(Bstr(url), CComBSTR(u"HEAD"), nullptr), E_INVALIDARG);
  ErrorText error = TakeError();
  EXPECT_EQ(error.description, "Return value cannot be empty");
  EXPECT_EQ(error.source, "TarvikSvn.SVNClient.1");
  EXPECT_EQ(error.guid, IID_ISVNClient);
}

// A node the user may not read: the server was reached but says nothing about the node. The
// validity check fails with E_FAIL and the library's own text; the kind check takes the error road.
TEST_F(RepositoryChecks, RefusedAccessToTheNode) {
  ts::SvnServe serve(*repo_, {kAlice}, "none", "fixture-realm", "[/]\nalice = rw\n[/trunk/secret]\nalice =\n");
  UseCredentials();
  CComBSTR secret = Bstr(serve.Url("trunk/secret/hidden.txt"));
  EXPECT_EQ(client_->RaCheckUrlValid(Bstr(serve.Url("trunk/a.txt")), CComBSTR(u"HEAD")), S_OK);
  EXPECT_EQ(client_->RaCheckUrlValid(secret, CComBSTR(u"HEAD")), E_FAIL);
  ErrorText error = TakeError();
  EXPECT_NE(error.description.find("Authorization failed"), std::string::npos) << error.description;
  EXPECT_EQ(error.guid, IID_ISVNClient);
  SvnNodeKind kind = static_cast<SvnNodeKind>(77);
  EXPECT_EQ(client_->RaCheckUrlKind(secret, CComBSTR(u"HEAD"), &kind), DISP_E_EXCEPTION);
  EXPECT_NE(TakeError().description.find("Authorization failed"), std::string::npos);
  EXPECT_EQ(kind, static_cast<SvnNodeKind>(77));
}

// A working-copy path stands for its URL.
TEST_F(RepositoryChecks, AWorkingCopyPathStandsForItsUrl) {
  ts::SvnWorkingCopy wc(config_, repo_->Url("trunk"));
  SvnNodeKind kind = static_cast<SvnNodeKind>(77);
  EXPECT_EQ(client_->RaCheckUrlKind(Bstr(wc.Path("dir")), CComBSTR(u"HEAD"), &kind), S_OK);
  EXPECT_EQ(kind, SvnNodeKindDir);
  CComBSTR root;
  EXPECT_EQ(client_->RaGetReposiotryRoot(Bstr(wc.Path("a.txt")), nullptr), S_OK);
  EXPECT_EQ(client_->RaGetReposiotryRoot(Bstr(wc.Path("a.txt")), &root), S_OK);
  EXPECT_EQ(Utf8(root), repo_->url());
}

// ---- Working-copy helpers ----

class WcHelpers : public RepositoryChecks {
 protected:
  void SetUp() override {
    RepositoryChecks::SetUp();
    wc_ = std::make_unique<ts::SvnWorkingCopy>(config_, repo_->Url("trunk"));
  }
  void TearDown() override {
    ts::DeleteReadOnlySettingKey();
    ClientTest::TearDown();
  }

  HRESULT Restore(const std::vector<std::string>& rels, VARIANT_BOOL resolve = VARIANT_FALSE) {
    std::vector<std::string> paths;
    for (const auto& rel : rels) paths.push_back(rel.find("://") == std::string::npos ? wc_->Path(rel) : rel);
    return client_->WcRestoreFiles(MakeVector(paths), resolve);
  }
  const ts::StatusEntry& Status(const std::string& rel) {
    status_ = wc_->StatusXml();
    return ts::SvnWorkingCopy::Find(status_, wc_->Path(rel));
  }

  std::unique_ptr<ts::SvnWorkingCopy> wc_;
  std::vector<ts::StatusEntry> status_;
};

// Another client's write lock on a directory of the working copy, held for the fixture's life.
class ForeignLock {
 public:
  explicit ForeignLock(const std::string& dir) : dir_(dir) {
    pool_ = NewPool();
    EXPECT_EQ(svn_wc_context_create(&ctx_, nullptr, pool_, pool_), nullptr);
    EXPECT_EQ(svn_wc__db_wclock_obtain(tarvik::WcDb(ctx_), dir_.c_str(), 0, FALSE, pool_), nullptr);
  }
  ~ForeignLock() {
    svn_error_clear(svn_wc__db_wclock_release(tarvik::WcDb(ctx_), dir_.c_str(), pool_));
    svn_error_clear(svn_wc_context_destroy(ctx_));
    svn_pool_destroy(pool_);
  }

 private:
  std::string dir_;
  apr_pool_t* pool_ = nullptr;
  svn_wc_context_t* ctx_ = nullptr;
};

TEST_F(WcHelpers, RestoreWritesChangedAndMissingFilesAnew) {
  const std::string a = wc_->Read("a.txt"), other = wc_->Read(kNonAscii);
  wc_->MakeModified("a.txt");
  wc_->MakeMissing(kNonAscii);
  ts::SetReadOnlySetting("1");
  ASSERT_EQ(Restore({"a.txt", kNonAscii}), S_OK);
  EXPECT_EQ(wc_->Read("a.txt"), a);
  EXPECT_EQ(wc_->Read(kNonAscii), other);
  EXPECT_EQ(Status("a.txt").item, "normal");
  EXPECT_EQ(Status(kNonAscii).item, "normal");
  EXPECT_FALSE(ts::Writable(wc_->Path("a.txt")));
  EXPECT_FALSE(ts::Writable(wc_->Path(kNonAscii)));
  EXPECT_EQ(Restore({}), S_OK);
}

// VARIANT_TRUE resolves a text conflict; 1 is not VARIANT_TRUE.
TEST_F(WcHelpers, RestoreResolvesATextConflictOnlyWhenAskedWithVariantTrue) {
  wc_->MakeConflicted("a.txt");
  const std::string base = wc_->Svn({"cat", "-r", "BASE", wc_->Path("a.txt")});
  ASSERT_EQ(Restore({"a.txt"}, 1), S_OK);
  EXPECT_EQ(Status("a.txt").item, "conflicted");
  EXPECT_EQ(wc_->Read("a.txt"), base);
  ASSERT_EQ(Restore({"a.txt"}, VARIANT_TRUE), S_OK);
  EXPECT_EQ(Status("a.txt").item, "normal");
  EXPECT_EQ(wc_->Read("a.txt"), base);
  for (const auto& entry : std::filesystem::directory_iterator(wc_->path()))
    EXPECT_NE(entry.path().filename().string().rfind("a.txt.", 0), 0u) << entry.path();
}

// Items before a failing one stay restored, later ones are not touched, and no lock is left.
TEST_F(WcHelpers, RestoreStopsAtTheFirstFailingItem) {
  wc_->MakeModified("a.txt");
  wc_->MakeModified("dir/deep/file.txt");
  wc_->MakeModified(kNonAscii);
  {
    ForeignLock lock(wc_->Path("dir/deep"));
    EXPECT_EQ(Restore({"a.txt", "dir/deep/file.txt", kNonAscii}), DISP_E_EXCEPTION);
    EXPECT_NE(TakeError().description.find("locked"), std::string::npos);
  }
  EXPECT_EQ(Status("a.txt").item, "normal");
  EXPECT_EQ(Status("dir/deep/file.txt").item, "modified");
  EXPECT_EQ(Status(kNonAscii).item, "modified");
  for (const auto& entry : wc_->StatusXml()) EXPECT_FALSE(entry.wc_locked) << entry.path;

  // A URL is refused before the library sees it; so is a node without a pristine text.
  EXPECT_EQ(Restore({kNonAscii, repo_->Url("trunk/a.txt")}), E_INVALIDARG);
  EXPECT_EQ(TakeError().description, kLocalPathExpected);
  EXPECT_EQ(Status(kNonAscii).item, "normal");
  EXPECT_EQ(Restore({"dir"}), DISP_E_EXCEPTION);
  EXPECT_NE(TakeError().description.find("can not be restored"), std::string::npos);
  EXPECT_EQ(client_->WcRestoreFiles(nullptr, VARIANT_FALSE), E_INVALIDARG);
  EXPECT_EQ(TakeError().description, "Vector of files cannot be empty");
  wc_->Update();
}

// A file the rule cannot make read-only fails the call; the file is restored all the same.
TEST_F(WcHelpers, AFileThatCannotBeMadeReadOnlyFailsTheRestore) {
  const std::string a = wc_->Read("a.txt");
  wc_->MakeModified("a.txt");
  ts::SetReadOnlySetting("1");
  FailSetReadOnly("a.txt");
  HRESULT hr = Restore({"a.txt"});
  FailSetReadOnly("");
  EXPECT_EQ(hr, DISP_E_EXCEPTION);
  EXPECT_EQ(TakeError().description,
            "Can't set file '" + wc_->Path("a.txt") + "' read-only: Operation not permitted");
  EXPECT_EQ(wc_->Read("a.txt"), a);
  EXPECT_EQ(Status("a.txt").item, "normal");
}

// The directory is recorded as added; what is in it stays unversioned.
TEST_F(WcHelpers, LinkRecordsADirectoryAsAddedWithoutItsContents) {
  wc_->MakeDir("linked");
  wc_->Write("linked/inside.txt", "inside\n");
  ASSERT_EQ(client_->LinkWithParentFolder(Bstr(wc_->Path("linked"))), S_OK);
  EXPECT_EQ(Status("linked").item, "added");
  EXPECT_EQ(Status("linked/inside.txt").item, "unversioned");
  for (const auto& entry : status_) EXPECT_FALSE(entry.wc_locked) << entry.path;
  // The same as the command line's shallow add of a twin directory.
  wc_->MakeDir("twin");
  wc_->Svn({"add", "--depth", "empty", wc_->Path("twin")});
  const std::string twin = Status("twin").item;
  EXPECT_EQ(twin, Status("linked").item);
  // Nothing holds the parent's lock: a second link into it goes through.
  wc_->MakeDir("second");
  EXPECT_EQ(client_->LinkWithParentFolder(Bstr(wc_->Path("second") + "/")), S_OK);
  EXPECT_EQ(Status("second").item, "added");
  EXPECT_EQ(client_->LinkWithParentFolder(Bstr(repo_->Url("trunk/dir"))), E_INVALIDARG);
  EXPECT_EQ(TakeError().description, kLocalPathExpected);
}

// The bare names of the three files Subversion wrote beside the conflicted file, as the command
// line names them.
TEST_F(WcHelpers, ConflictFileNamesOfARealTextConflict) {
  wc_->MakeConflicted(kNonAscii);
  const std::string info = wc_->Svn({"info", wc_->Path(kNonAscii)});
  auto named = [&](const std::string& label) {
    const auto at = info.find(label + ": ");
    if (at == std::string::npos) return "(no " + label + " in) " + info;
    const auto start = at + label.size() + 2;
    return std::filesystem::path(info.substr(start, info.find('\n', start) - start)).filename().string();
  };
  CComBSTR oldName, newName, workingName;
  ASSERT_EQ(client_->GetConflictRev(Bstr(wc_->Path(kNonAscii)), &oldName, &newName, &workingName), S_OK);
  EXPECT_EQ(Utf8(oldName), named("Conflict Previous Base File"));
  EXPECT_EQ(Utf8(newName), named("Conflict Current Base File"));
  EXPECT_EQ(Utf8(workingName), named("Conflict Previous Working File"));
  EXPECT_TRUE(std::filesystem::exists(wc_->Path(Utf8(workingName))));
  EXPECT_EQ(client_->GetConflictRev(Bstr(wc_->Path(kNonAscii)), nullptr, nullptr, nullptr), S_OK);
}

TEST_F(WcHelpers, ConflictFileNamesWithoutAConflictOrANode) {
  // Each out argument starts as a text of the test's own, so that a NULL written over it is seen.
  CComBSTR sentinel(u"x");
  BSTR oldName = sentinel.m_str, newName = sentinel.m_str, workingName = sentinel.m_str;
  ASSERT_EQ(client_->GetConflictRev(Bstr(wc_->Path("a.txt")), &oldName, &newName, &workingName), S_OK);
  EXPECT_EQ(oldName, nullptr);
  EXPECT_EQ(newName, nullptr);
  EXPECT_EQ(workingName, nullptr);

  // A failure after the lock was taken leaves no lock behind: the next call on the directory works.
  wc_->MakeUnversioned("stray.txt");
  CComBSTR untouched(u"untouched");
  BSTR old = untouched.m_str;
  EXPECT_EQ(client_->GetConflictRev(Bstr(wc_->Path("stray.txt")), &old, nullptr, nullptr), DISP_E_EXCEPTION);
  EXPECT_NE(TakeError().description.find("stray.txt"), std::string::npos);
  EXPECT_EQ(old, untouched.m_str);
  for (const auto& entry : wc_->StatusXml()) EXPECT_FALSE(entry.wc_locked) << entry.path;
  EXPECT_EQ(client_->GetConflictRev(Bstr(wc_->Path("a.txt")), nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(client_->GetConflictRev(Bstr(repo_->Url("trunk/a.txt")), nullptr, nullptr, nullptr), E_INVALIDARG);
  EXPECT_EQ(TakeError().description, kLocalPathExpected);
}

// The URL the working copy records for a path, escapes decoded.
TEST_F(WcHelpers, SvnUrlOfPathsAsTheCommandLineReadsThem) {
  ts::SvnWorkingCopy root(config_, repo_->url(), -1, "root");
  std::string backslashed = wc_->Path("dir/deep");
  for (char& c : backslashed)
    if (c == '/') c = '\\';
  // The command line names the root's URL without the "/" the join gives it.
  struct Row {
    std::string path, commandLinePath, suffix;
  };
  const Row rows[] = {
      {wc_->Path("dir/deep"), wc_->Path("dir/deep"), ""},
      {wc_->Path("dir/deep") + "/", wc_->Path("dir/deep"), ""},
      {backslashed, wc_->Path("dir/deep"), ""},
      {wc_->Path(kNonAscii), wc_->Path(kNonAscii), ""},
      {root.path(), root.path(), "/"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    CComBSTR url;
    ASSERT_EQ(client_->GetSvnUrl(Bstr(row.path), &url), S_OK);
    EXPECT_EQ(Utf8(url), Decoded(Info("url", row.commandLinePath)) + row.suffix);
  }
  CComBSTR deep;
  ASSERT_EQ(client_->GetSvnUrl(Bstr(wc_->Path("dir/deep")), &deep), S_OK);
  EXPECT_EQ(Utf8(deep), Decoded(repo_->Url("trunk/dir/deep")));
  // The joined text is decoded as a whole, so an escape in a file's own name is decoded too.
  wc_->Write("a%41b.txt", "escape\n");
  wc_->Add("a%41b.txt");
  CComBSTR url;
  ASSERT_EQ(client_->GetSvnUrl(Bstr(wc_->Path("a%41b.txt")), &url), S_OK);
  EXPECT_EQ(Utf8(url), Decoded(repo_->Url("trunk")) + "/aAb.txt");
  EXPECT_EQ(client_->GetSvnUrl(Bstr(wc_->Path("a.txt")), nullptr), S_OK);
}

TEST_F(WcHelpers, SvnUrlRefusals) {
  ClearError();
  CComBSTR url(u"untouched");
  BSTR out = url.m_str;
  EXPECT_EQ(client_->GetSvnUrl(CComBSTR(u""), &out), E_UNEXPECTED);
  EXPECT_EQ(client_->GetSvnUrl(nullptr, &out), E_UNEXPECTED);
  CComPtr<IErrorInfo> info;
  EXPECT_EQ(GetErrorInfo(0, &info), S_FALSE);
  EXPECT_EQ(client_->GetSvnUrl(Bstr(repo_->Url("trunk")), &out), E_INVALIDARG);
  EXPECT_EQ(TakeError().description, kLocalPathExpected);
  ts::TempDir plain("plain");
  EXPECT_EQ(client_->GetSvnUrl(Bstr(plain.path()), &out), DISP_E_EXCEPTION);
  EXPECT_NE(TakeError().description.find("is not a working copy"), std::string::npos);
  EXPECT_EQ(out, url.m_str);
}

// Clients on threads of their own restore in their own working copies at once, while one shared
// client answers every thread.
TEST_F(WcHelpers, ClientsOnManyThreadsAtOnce) {
  constexpr int kThreads = 4;
  std::vector<std::unique_ptr<ts::SvnWorkingCopy>> copies;
  for (int i = 0; i < kThreads; ++i) {
    copies.push_back(std::make_unique<ts::SvnWorkingCopy>(config_, repo_->Url("trunk"), -1, "wc" + std::to_string(i)));
    copies.back()->MakeModified("a.txt");
    copies.back()->MakeModified(kNonAscii);
  }
  std::vector<HRESULT> restored(kThreads, E_FAIL), shared(kThreads, E_FAIL);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      {
        CComPtr<ISVNClient6> own = NewClient();
        const ts::SvnWorkingCopy& wc = *copies[i];
        restored[i] = own->WcRestoreFiles(MakeVector({wc.Path("a.txt"), wc.Path(kNonAscii)}), VARIANT_FALSE);
        CComBSTR url;
        shared[i] = client_->GetSvnUrl(Bstr(wc.Path(kNonAscii)), &url);
        if (Utf8(url) != Decoded(repo_->Url("trunk/" + kNonAscii))) shared[i] = E_FAIL;
      }
      CoUninitialize();
    });
  }
  for (auto& thread : threads) thread.join();
  for (int i = 0; i < kThreads; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(restored[i], S_OK);
    EXPECT_EQ(shared[i], S_OK);
    for (const auto& entry : copies[i]->StatusXml()) EXPECT_EQ(entry.item, "normal") << entry.path;
  }
}

// A returning assertion inside the library fails the operation; the host process goes on.
TEST_F(WcHelpers, ALibraryAssertionFailsTheOperationOnly) {
  AssertInWcStatus(true);
  CComBSTR url(u"untouched");
  BSTR out = url.m_str;
  HRESULT hr = client_->GetSvnUrl(Bstr(wc_->Path("a.txt")), &out);
  AssertInWcStatus(false);
  EXPECT_EQ(hr, DISP_E_EXCEPTION);
  EXPECT_NE(TakeError().description.find("assertion"), std::string::npos);
  EXPECT_EQ(out, url.m_str);
  CComBSTR again;
  EXPECT_EQ(client_->GetSvnUrl(Bstr(wc_->Path("a.txt")), &again), S_OK);
  EXPECT_EQ(Utf8(again), Decoded(repo_->Url("trunk/a.txt")));
}

}  // namespace
}  // namespace client_test
