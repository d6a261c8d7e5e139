// Copy, CheckOut, Switch and Relocate against file:// repositories and svnserve: the vector rules
// of Copy, peg revisions, the target table of CheckOut, a cancelled checkout that CleanUp repairs,
// and what `svn info` and `svn cat` say about the results.
#include <gtest/gtest.h>

#include <atl.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "wc_fixture.h"

namespace client_test {
namespace {

namespace fs = std::filesystem;

CComBSTR Text(const char16_t* text) { return CComBSTR(text); }

class CopyCheckout : public WorkingCopyTest {
 protected:
  void SetUp() override {
    WorkingCopyTest::SetUp();
    // r2: a second text of a.txt, so that peg revisions can be told apart.
    repo_->Put("trunk/a.txt", "a2\n");
  }

  // `svn info --show-item item target`, without its line end.
  std::string Info(const std::string& item, const std::string& target) const {
    std::string out = ts::RunSvn(config_, {"info", "--show-item", item, target});
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
  }

  std::string Cat(const std::string& url) const { return ts::RunSvn(config_, {"cat", url}); }
  std::string Ls(const std::string& url) const { return ts::RunSvn(config_, {"ls", url}); }
};

// The process's current directory for the length of a scope.
class InDirectory {
 public:
  explicit InDirectory(const std::string& dir) : old_(fs::current_path()) { fs::current_path(dir); }
  ~InDirectory() { fs::current_path(old_); }
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  fs::path old_;
};

// ---- Copy ----

TEST_F(CopyCheckout, CopyVectorRules) {
  const CComBSTR head(u"HEAD");
  // Three sources and one destination: one copy holding all three, each under its own name.
  long rev = repo_->Head();
  ASSERT_EQ(client_->Copy(MakeVector({repo_->Url("trunk/a.txt"), repo_->Url("trunk/b.txt"), repo_->Url("trunk/dir")}),
                          MakeVector({repo_->Url("tags/set")}), Text(u"three"), head),
            S_OK)
      << TakeError().description;
  EXPECT_EQ(repo_->Head(), rev + 1);
  EXPECT_EQ(Ls(repo_->Url("tags/set")), "a.txt\nb.txt\ndir/\n");

  // Two and two: two copies, pair by pair.
  rev = repo_->Head();
  ASSERT_EQ(client_->Copy(MakeVector({repo_->Url("trunk/a.txt"), repo_->Url("trunk/b.txt")}),
                          MakeVector({repo_->Url("pairs/one.txt"), repo_->Url("pairs/two.txt")}), Text(u"pairs"), head),
            S_OK);
  EXPECT_EQ(repo_->Head(), rev + 2);
  EXPECT_EQ(Cat(repo_->Url("pairs/one.txt")), "a2\n");
  EXPECT_EQ(Cat(repo_->Url("pairs/two.txt")), "b\n");

  // Vectors that fit neither rule copy nothing.
  rev = repo_->Head();
  struct Row {
    std::vector<std::string> sources, destinations;
    const char* message;
  };
  const Row rows[] = {
      {{repo_->Url("trunk/a.txt"), repo_->Url("trunk/b.txt")},
       {repo_->Url("x1"), repo_->Url("x2"), repo_->Url("x3")},
       "Various lengths of vectors."},
      {{repo_->Url("trunk/a.txt")}, {}, "Various lengths of vectors."},
      {{}, {repo_->Url("x1")}, "Vector of sources cannot be empty"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(client_->Copy(MakeVector(row.sources), MakeVector(row.destinations), Text(u""), head), E_INVALIDARG);
    ErrorText error = TakeError();
    EXPECT_EQ(error.description, row.message);
    EXPECT_EQ(error.guid, IID_ISVNClient);
  }
  for (int which = 0; which < 3; ++which) {
    CComPtr<IStringVector> some = MakeVector({repo_->Url("trunk/a.txt")});
    EXPECT_EQ(client_->Copy(which & 1 ? some.p : nullptr, which & 2 ? some.p : nullptr, Text(u""), head),
              E_INVALIDARG);
    EXPECT_EQ(TakeError().description, "Vector of files cannot be empty");
  }
  EXPECT_EQ(client_->Copy(MakeVector({}), MakeVector({}), Text(u""), head), S_OK);
  EXPECT_EQ(repo_->Head(), rev);
}

// Peg suffixes and the operative revision, each against `svn copy` of the same source.
TEST_F(CopyCheckout, CopyPegAndOperativeRevisionsAgreeWithTheCommandLine) {
  struct Row {
    std::string source;
    const char16_t* revision;
    std::vector<std::string> cliArgs;
    const char* text;
  };
  const std::string a = repo_->Url("trunk/a.txt");
  const Row rows[] = {
      {a + "@1", u"", {a + "@1"}, "a\n"},
      {a + "@1", u"HEAD", {"-r", "HEAD", a + "@1"}, "a2\n"},
      {a, u"1", {"-r", "1", a}, "a\n"},
      {a, u"", {a}, "a2\n"},
      {a + "@HEAD", u"1", {"-r", "1", a + "@HEAD"}, "a\n"},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.source + " -r " + rilo_test::Utf8(row.revision));
    const std::string ours = repo_->Url("copies/ours" + std::to_string(n));
    const std::string theirs = repo_->Url("copies/theirs" + std::to_string(n++));
    ASSERT_EQ(client_->Copy(MakeVector({row.source}), MakeVector({ours}), Text(u"copy"), Text(row.revision)), S_OK)
        << TakeError().description;
    std::vector<std::string> args = {"copy", "--parents", "-m", "cli"};
    args.insert(args.end(), row.cliArgs.begin(), row.cliArgs.end());
    args.push_back(theirs);
    ts::RunSvn(config_, args);
    EXPECT_EQ(Cat(ours), row.text);
    EXPECT_EQ(Cat(ours), Cat(theirs));
  }
}

TEST_F(CopyCheckout, ABadPegSuffixEndsTheCopy) {
  const long rev = repo_->Head();
  const std::vector<std::string> sources = {repo_->Url("trunk/a.txt"), repo_->Url("trunk/b.txt") + "@xyz"};
  // One destination: nothing is copied.
  EXPECT_EQ(client_->Copy(MakeVector(sources), MakeVector({repo_->Url("trunk/dir")}), Text(u""), Text(u"HEAD")),
            DISP_E_EXCEPTION);
  EXPECT_NE(TakeError().description.find("Syntax error parsing peg revision 'xyz'"), std::string::npos);
  EXPECT_EQ(repo_->Head(), rev);
  // Pairs: the first pair is copied before the second fails.
  EXPECT_EQ(client_->Copy(MakeVector(sources), MakeVector({repo_->Url("c1.txt"), repo_->Url("c2.txt")}), Text(u""),
                          Text(u"HEAD")),
            DISP_E_EXCEPTION);
  TakeError();
  EXPECT_EQ(repo_->Head(), rev + 1);
  EXPECT_EQ(Cat(repo_->Url("c1.txt")), "a2\n");
  EXPECT_EQ(client_->Copy(MakeVector({repo_->Url("trunk/a.txt")}), MakeVector({repo_->Url("c3.txt")}), Text(u""),
                          Text(u"later")),
            E_INVALIDARG);
  EXPECT_EQ(TakeError().description, "Revision must be a number, HEAD, BASE, COMMITTED, PREV or a {date}");
}

// Within a working copy: an unspecified revision copies the working file with its changes; an
// existing directory takes the source as its child.
TEST_F(CopyCheckout, CopyInTheWorkingCopy) {
  wc_->Append("b.txt", "local\n");
  ASSERT_EQ(client_->Copy(MakeVector({wc_->Path("b.txt")}), MakeVector({wc_->Path("b-copy.txt")}), Text(u""), Text(u"")),
            S_OK);
  ASSERT_EQ(client_->Copy(MakeVector({wc_->Path("b.txt"), wc_->Path("a.txt")}), MakeVector({wc_->Path("dir")}), Text(u""),
                          nullptr),
            S_OK);
  EXPECT_EQ(wc_->Read("b-copy.txt"), "b\nlocal\n");
  const auto items = Items();
  EXPECT_EQ(items.at("b-copy.txt"), "added");
  EXPECT_EQ(items.at("dir/b.txt"), "added");
  EXPECT_EQ(items.at("dir/a.txt"), "added");
  EXPECT_TRUE(ts::SvnWorkingCopy::Find(wc_->StatusXml(), wc_->Path("dir/a.txt")).copied);
}

// ---- CheckOut ----

TEST_F(CopyCheckout, TheCheckoutTargetTable) {
  repo_->Import({{"my project/p.txt", "p\n"}, {"other/o.txt", "o\n"}});
  const std::string spaced = repo_->url() + "/my%20project";
  const std::string other = repo_->Url("other");
  ts::TempDir cwd("checkout-cwd");
  struct Row {
    const char* name;
    std::vector<std::string> items;
    std::vector<std::pair<std::string, std::string>> copies;  // directory below the current one -> URL
  };
  const Row rows[] = {
      {"one URL: its decoded last component", {spaced}, {{"my project", spaced}}},
      {"a URL and a path with backslashes", {other, "into\\wc"}, {{"into/wc", other}}},
      {"two URLs: each under its own name", {spaced, other + "/"}, {{"my project", spaced}, {"other", other}}},
      {"two URLs and a path: the path joined with each name",
       {spaced, other, "both"},
       {{"both/my project", spaced}, {"both/other", other}}},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string here = cwd.path() + "/" + std::to_string(n++);
    fs::create_directory(here);
    InDirectory in(here);
    ASSERT_EQ(client_->CheckOut(MakeVector(row.items), Text(u"HEAD"), Text(u"HEAD"), VARIANT_TRUE, 0), S_OK)
        << TakeError().description;
    size_t entries = 0;
    for (const auto& [dir, url] : row.copies) {
      EXPECT_EQ(Info("url", here + "/" + dir), url);
      EXPECT_EQ(Info("revision", here + "/" + dir), std::to_string(repo_->Head()));
      entries += dir.find('/') == std::string::npos;
    }
    if (entries == row.copies.size()) {
      EXPECT_EQ(static_cast<size_t>(std::distance(fs::directory_iterator(here), fs::directory_iterator())), entries);
    }
  }

  const std::string here = cwd.path() + "/rest";
  fs::create_directory(here);
  InDirectory in(here);
  EXPECT_EQ(client_->CheckOut(MakeVector({here + "/local"}), Text(u"HEAD"), Text(u"HEAD"), VARIANT_TRUE, 0),
            E_INVALIDARG);
  EXPECT_EQ(TakeError().description,
            "Putting local path as the last path you must provide at least one URL first");
  EXPECT_EQ(client_->CheckOut(nullptr, Text(u"HEAD"), Text(u"HEAD"), VARIANT_TRUE, 0), E_INVALIDARG);
  EXPECT_EQ(TakeError().description, "No any files specified");
  EXPECT_EQ(client_->CheckOut(MakeVector({}), Text(u"bad"), Text(u"bad"), VARIANT_TRUE, 0), S_OK);
  EXPECT_TRUE(fs::is_empty(here));

  // A non-URL among the URLs: those before it are checked out, then the call fails with its text
  // as it was given.
  EXPECT_EQ(client_->CheckOut(MakeVector({other, "C:\\work\\x", here + "/target"}), Text(u"HEAD"), Text(u"HEAD"),
                              VARIANT_TRUE, 0),
            E_FAIL);
  ErrorText error = TakeError();
  EXPECT_EQ(error.description, "Path \"C:\\work\\x\" is not an URL");
  EXPECT_EQ(error.source, "TarvikSvn.SVNClient.1");
  EXPECT_EQ(error.guid, IID_ISVNClient);
  EXPECT_EQ(Info("url", here + "/target/other"), other);
}

TEST_F(CopyCheckout, CheckoutRevisionsDepthAndExternals) {
  repo_->PropSet("trunk", "svn:externals", repo_->Url("ext") + " external");
  ts::TempDir dir("co");
  struct Row {
    const char* name;
    const char16_t *peg, *revision;
    VARIANT_BOOL recurse, ignoreExternals;
    std::string expectedRevision, depth;
    bool external;
  };
  const std::string head = std::to_string(repo_->Head());
  const Row rows[] = {
      {"empty revisions: head", u"", u"", VARIANT_TRUE, VARIANT_FALSE, head, "infinity", true},
      {"revision 1", u"", u"1", VARIANT_TRUE, VARIANT_FALSE, "1", "infinity", false},
      {"peg 1, revision 1", u"1", u"1", VARIANT_TRUE, VARIANT_FALSE, "1", "infinity", false},
      {"not recursive: depth files", u"HEAD", u"HEAD", VARIANT_FALSE, VARIANT_FALSE, head, "files", false},
      {"recursive 1: depth files", u"HEAD", u"HEAD", 1, VARIANT_FALSE, head, "files", false},
      {"externals ignored", u"HEAD", u"HEAD", VARIANT_TRUE, VARIANT_TRUE, head, "infinity", false},
      {"externals flag 1: followed", u"HEAD", u"HEAD", VARIANT_TRUE, 1, head, "infinity", true},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string target = dir.path() + "/wc" + std::to_string(n++);
    ASSERT_EQ(client_->CheckOut(MakeVector({repo_->Url("trunk"), target}), Text(row.peg), Text(row.revision),
                                row.recurse, row.ignoreExternals),
              S_OK)
        << TakeError().description;
    EXPECT_EQ(Info("revision", target), row.expectedRevision);
    EXPECT_EQ(Info("depth", target), row.depth);
    EXPECT_EQ(fs::exists(target + "/external/e.txt"), row.external);
    EXPECT_EQ(fs::exists(target + "/dir/c.txt"), row.depth == "infinity");
  }
  // A peg at which the path did not exist yet.
  EXPECT_EQ(client_->CheckOut(MakeVector({repo_->Url("ext"), dir.path() + "/none"}), Text(u"0"), Text(u"HEAD"), VARIANT_TRUE, 0),
            DISP_E_EXCEPTION);
  TakeError();
}

// The same path checked out, removed behind the client's back and checked out again.
TEST_F(CopyCheckout, CheckoutAgainWhereACopyWasRemoved) {
  ts::TempDir dir("again");
  const std::string target = dir.path() + "/wc";
  for (const char16_t* revision : {u"1", u"HEAD", u"1"}) {
    ASSERT_EQ(client_->CheckOut(MakeVector({repo_->Url("trunk"), target}), Text(u""), Text(revision), VARIANT_TRUE, 0),
              S_OK)
        << TakeError().description;
    EXPECT_EQ(Info("revision", target), revision[0] == u'1' ? "1" : std::to_string(repo_->Head()));
    fs::remove_all(target);
  }
}

// Checked out by the client and by `svn checkout`: the same items at the same revisions, and the
// same notifications as the command line printed.
TEST_F(CopyCheckout, CheckoutAgreesWithTheCommandLine) {
  ts::SvnWorkingCopy twin(config_, repo_->Url("trunk"), -1, "twin");
  ts::TempDir dir("ours");
  const std::string ours = dir.path() + "/wc";
  ASSERT_EQ(client_->CheckOut(MakeVector({repo_->Url("trunk"), ours}), Text(u"HEAD"), Text(u"HEAD"), VARIANT_TRUE, 0),
            S_OK);
  std::map<std::string, long> oursItems, twinItems;
  for (const ts::StatusEntry& e : ts::ParseStatusXml(ts::RunSvn(config_, {"status", "-v", "--xml", ours})))
    oursItems[e.path.substr(ours.size())] = e.revision;
  for (const ts::StatusEntry& e : twin.StatusXml()) twinItems[e.path.substr(twin.path().size())] = e.revision;
  EXPECT_EQ(oursItems, twinItems);
  std::vector<std::string> added;
  for (const Notification& n : Notified())
    if (n.action == SvnWcNotifyActionUpdateAdd) added.push_back(n.path.substr(ours.size()));
  std::sort(added.begin(), added.end());
  std::vector<std::string> expected;
  for (const auto& [path, revision] : twinItems)
    if (!path.empty()) expected.push_back(path);
  EXPECT_EQ(added, expected);
}

// A checkout cancelled from a sink leaves an unfinished working copy; CleanUp repairs it and an
// update completes it, to what `svn checkout` makes.
TEST_F(CopyCheckout, ACancelledCheckoutIsRepairedByCleanUpAndCompletedByAnUpdate) {
  ts::FileTree many;
  for (int d = 0; d < 5; ++d)
    for (int f = 0; f < 20; ++f) many["big/d" + std::to_string(d) + "/f" + std::to_string(f) + ".txt"] = "x\n";
  repo_->Import(many, "many");
  ts::TempDir dir("cancelled");
  const std::string target = dir.path() + "/wc";
  int notifications = 0;
  sink_.onInvoke = [&](const SinkCall& call) {
    if (call.dispid == 2 && ++notifications == 30) client_->RequestCancelation();
  };
  EXPECT_EQ(client_->CheckOut(MakeVector({repo_->Url("big"), target}), Text(u"HEAD"), Text(u"HEAD"), VARIANT_TRUE, 0),
            DISP_E_EXCEPTION);
  sink_.onInvoke = nullptr;
  EXPECT_NE(TakeError().description.find("Client request cancel"), std::string::npos);
  // The command line sees the unfinished copy as such.
  std::vector<std::string> argv = {"svn", "update", target};
  const std::vector<std::string> common = config_.Args();
  argv.insert(argv.end(), common.begin(), common.end());
  const ts::CommandResult unfinished = ts::RunCommand({argv, "", ts::SvnConfigDir::Env()});
  EXPECT_NE(unfinished.exit_code, 0);
  EXPECT_NE(unfinished.err.find("cleanup"), std::string::npos) << unfinished.err;

  ASSERT_EQ(client_->CleanUp(MakeVector({target})), S_OK) << TakeError().description;
  ASSERT_EQ(client_->GetFiles(MakeVector({target}), Text(u"HEAD"), VARIANT_TRUE, 0, nullptr), S_OK)
      << TakeError().description;
  ts::SvnWorkingCopy twin(config_, repo_->Url("big"), -1, "twin");
  std::map<std::string, std::string> oursItems, twinItems;
  for (const ts::StatusEntry& e : ts::ParseStatusXml(ts::RunSvn(config_, {"status", "-v", "--xml", target})))
    oursItems[e.path.substr(target.size())] = e.item + "@" + std::to_string(e.revision);
  for (const ts::StatusEntry& e : twin.StatusXml())
    twinItems[e.path.substr(twin.path().size())] = e.item + "@" + std::to_string(e.revision);
  EXPECT_EQ(oursItems, twinItems);
  EXPECT_EQ(oursItems.size(), 1u + 5 + 100);
}

// A sink in a single-threaded apartment of its own hears the checkout on its thread; a locked
// method it calls from inside an event is refused at once, since the checkout waits for that very
// apartment, and the checkout goes on to its end.
TEST_F(CopyCheckout, ASinkInItsOwnApartmentCallsBackDuringACheckout) {
  ts::TempDir dir("sta");
  std::atomic<int> notifications{0};
  std::atomic<HRESULT> refused{S_OK};
  std::atomic<DWORD> eventThread{0};
  StaSinkThread sta(point_, [&](const SinkCall& call) {
    if (call.dispid != 2) return;
    eventThread = GetCurrentThreadId();
    if (++notifications == 1) {
      VARIANT value;
      refused = client_->GetOption(SvnClientOptionAuthNonInteractive, &value);
    }
  });
  ASSERT_EQ(client_->CheckOut(MakeVector({repo_->Url("trunk"), dir.path() + "/wc"}), Text(u"HEAD"), Text(u"HEAD"),
                              VARIANT_TRUE, 0),
            S_OK)
      << TakeError().description;
  EXPECT_EQ(refused, RPC_E_CALL_REJECTED);
  EXPECT_EQ(eventThread, sta.threadId());
  EXPECT_EQ(notifications, static_cast<int>(Notified().size()));
  EXPECT_EQ(Info("revision", dir.path() + "/wc"), std::to_string(repo_->Head()));
}

// ---- Switch ----

TEST_F(CopyCheckout, SwitchAgreesWithTheCommandLine) {
  repo_->Import({{"dir/deep.txt", "deep\n"}}, "deep", "branches/other");
  struct Row {
    const char* name;
    const char16_t* revision;
    VARIANT_BOOL recurse;
    std::vector<std::string> cliArgs;
  };
  const Row rows[] = {
      {"empty revision: head", u"", VARIANT_TRUE, {}},
      {"revision 1", u"1", VARIANT_TRUE, {"-r", "1"}},
      {"not recursive", u"HEAD", VARIANT_FALSE, {"--depth", "files"}},
      {"recursive 1", u"HEAD", 1, {"--depth", "files"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ts::SvnWorkingCopy ours(config_, repo_->Url("trunk"), -1, "ours");
    ts::SvnWorkingCopy twin(config_, repo_->Url("trunk"), -1, "twin");
    ASSERT_EQ(client_->Switch(Bstr(ours.path()), Bstr(repo_->Url("branches/other")), Text(row.revision), row.recurse),
              S_OK)
        << TakeError().description;
    std::vector<std::string> args = {"switch", "--ignore-ancestry"};
    args.insert(args.end(), row.cliArgs.begin(), row.cliArgs.end());
    args.insert(args.end(), {repo_->Url("branches/other"), twin.path()});
    twin.Svn(args);
    EXPECT_EQ(Info("url", ours.path()), Info("url", twin.path()));
    std::map<std::string, std::string> oursItems, twinItems;
    for (const ts::StatusEntry& e : ours.StatusXml())
      oursItems[e.path.substr(ours.path().size())] = e.item + "@" + std::to_string(e.revision);
    for (const ts::StatusEntry& e : twin.StatusXml())
      twinItems[e.path.substr(twin.path().size())] = e.item + "@" + std::to_string(e.revision);
    EXPECT_EQ(oursItems, twinItems);
  }
}

TEST_F(CopyCheckout, SwitchToWhatIsNoBranchOfTheRepository) {
  ts::SvnRepository elsewhere(config_, "elsewhere");
  elsewhere.Import({{"x.txt", "x\n"}});
  EXPECT_EQ(client_->Switch(Bstr(wc_->path()), Bstr(elsewhere.url()), Text(u""), VARIANT_TRUE), DISP_E_EXCEPTION);
  EXPECT_NE(TakeError().description.find("doesn't match expected UUID"), std::string::npos);
  EXPECT_EQ(client_->Switch(Bstr(repo_->Url("trunk")), Bstr(repo_->Url("branches/other")), Text(u""), VARIANT_TRUE),
            DISP_E_EXCEPTION);
  EXPECT_NE(TakeError().description.find("is not a local path"), std::string::npos);
  EXPECT_EQ(Info("url", wc_->path()), repo_->Url("trunk"));
}

// ---- Relocate ----

TEST_F(CopyCheckout, RelocateToTheSameRepositoryThroughSvnserve) {
  ts::SvnServe serve(*repo_, {}, "write");
  // Not recursive: Subversion does not relocate part of a working copy.
  EXPECT_EQ(client_->Relocate(Bstr(wc_->path()), Bstr(repo_->url()), Bstr(serve.url()), VARIANT_FALSE),
            DISP_E_EXCEPTION);
  EXPECT_FALSE(TakeError().description.empty());
  EXPECT_EQ(Info("url", wc_->path()), repo_->Url("trunk"));
  for (int which = 0; which < 3; ++which) {
    CComBSTR path = Bstr(wc_->path()), from = Bstr(repo_->url()), to = Bstr(serve.url());
    EXPECT_EQ(client_->Relocate(which == 0 ? nullptr : path.m_str, which == 1 ? nullptr : from.m_str,
                                which == 2 ? nullptr : to.m_str, VARIANT_TRUE),
              E_INVALIDARG);
    EXPECT_EQ(TakeError().description, "Path is absent.");
  }
  EXPECT_EQ(Info("url", wc_->path()), repo_->Url("trunk"));

  ASSERT_EQ(client_->Relocate(Bstr(wc_->path()), Bstr(repo_->url()), Bstr(serve.url()), VARIANT_TRUE), S_OK)
      << TakeError().description;
  EXPECT_EQ(Info("url", wc_->path()), serve.Url("trunk"));
  EXPECT_EQ(Info("url", wc_->Path("dir/sub/d.txt")), serve.Url("trunk/dir/sub/d.txt"));
  // The relocated copy now talks to svnserve.
  repo_->Put("trunk/b.txt", "b2\n");
  ASSERT_EQ(client_->GetFiles(MakeVector({wc_->path()}), Text(u"HEAD"), VARIANT_TRUE, 0, nullptr), S_OK)
      << TakeError().description;
  EXPECT_EQ(wc_->Read("b.txt"), "b2\n");
  // A prefix the copy's URL does not start with.
  EXPECT_EQ(client_->Relocate(Bstr(wc_->path()), Bstr(repo_->url()), Bstr(serve.url()), VARIANT_TRUE),
            DISP_E_EXCEPTION);
  EXPECT_NE(TakeError().description.find("Invalid source URL prefix"), std::string::npos);
}

// ---- Names beyond ASCII, in a process that never sets a locale ----

TEST_F(CopyCheckout, NonAsciiNamesThroughCheckoutCopyAndSwitch) {
  const std::string name = "pr\xc3\xb8ject \xe6\x97\xa5";
  repo_->Import({{name + "/f\xc3\xa9.txt", "accent\n"}}, "non-ascii");
  ts::TempDir cwd("checkout-cwd");
  InDirectory in(cwd.path());
  ASSERT_EQ(client_->CheckOut(MakeVector({repo_->Url(name)}), Text(u"HEAD"), Text(u"HEAD"), VARIANT_TRUE, 0), S_OK)
      << TakeError().description;
  const std::string copy = fs::current_path().string() + "/" + name;
  EXPECT_EQ(Info("url", copy), repo_->Url(name));
  ASSERT_EQ(client_->Copy(MakeVector({copy + "/f\xc3\xa9.txt"}), MakeVector({copy + "/\xc3\xa5.txt"}), Text(u""),
                          Text(u"")),
            S_OK)
      << TakeError().description;
  EXPECT_EQ(ts::ParseStatusXml(ts::RunSvn(config_, {"status", "--xml", copy})).at(0).item, "added");
  ASSERT_EQ(client_->Switch(Bstr(wc_->Path("dir")), Bstr(repo_->Url(name)), Text(u""), VARIANT_TRUE), S_OK)
      << TakeError().description;
  EXPECT_EQ(wc_->Read("dir/f\xc3\xa9.txt"), "accent\n");
}

// ---- As a script calls them ----

TEST_F(CopyCheckout, CheckoutThroughIDispatchWithTheDefaults) {
  repo_->PropSet("trunk", "svn:externals", repo_->Url("ext") + " external");
  ts::TempDir dir("by-name");
  const std::string target = dir.path() + "/wc";
  CComQIPtr<IDispatch> dispatch(client_);
  DISPID dispid = DISPID_UNKNOWN;
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"CheckOut")};
  ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &dispid), S_OK);
  EXPECT_EQ(dispid, 15);
  CComVariant paths(static_cast<IDispatch*>(MakeVector({repo_->Url("trunk"), target}).p));
  DISPPARAMS params = {&paths, nullptr, 1, 0};
  ASSERT_EQ(dispatch->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr,
                             nullptr),
            S_OK);
  EXPECT_EQ(Info("revision", target), std::to_string(repo_->Head()));
  EXPECT_EQ(Info("depth", target), "infinity");
  EXPECT_TRUE(fs::exists(target + "/external/e.txt"));
}

}  // namespace
}  // namespace client_test
