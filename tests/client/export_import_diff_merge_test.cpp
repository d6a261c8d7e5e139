// ExportFiles, ImportFiles, Diff, DiffPeg, Merge and MergePeg on real repositories and working
// copies, against what the command line makes of the same sources: exported trees, commits, diff
// files and merged working copies.
#include <gtest/gtest.h>

#include <atl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client_test_util.h"
#include "event_sink.h"
#include "support/svn_fixtures.h"

namespace client_test {
namespace {

namespace fs = std::filesystem;
namespace ts = testing_support;
using rilo_test::Utf8;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

// Every file and directory below root ("dir/" for a directory) with its content.
std::map<std::string, std::string> Tree(const std::string& root) {
  std::map<std::string, std::string> tree;
  if (!fs::exists(root)) return tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string rel = fs::relative(entry.path(), root).string();
    if (entry.is_directory()) tree[rel + "/"] = "";
    else tree[rel] = ReadFile(entry.path().string());
  }
  return tree;
}

// Runs the test's body in another current directory, for the arguments that default to "0".
class ScopedCurrentDirectory {
 public:
  explicit ScopedCurrentDirectory(const std::string& dir) : saved_(fs::current_path()) { fs::current_path(dir); }
  ~ScopedCurrentDirectory() { fs::current_path(saved_); }

 private:
  fs::path saved_;
};

// A call through IDispatch by name with the leading arguments only, so that the rest take the type
// library's defaults. args are in the caller's order; *error receives the exception's description.
HRESULT InvokeByName(IUnknown* object, const char16_t* name, std::vector<CComVariant> args, std::string* error) {
  CComQIPtr<IDispatch> dispatch(object);
  DISPID dispid = DISPID_UNKNOWN;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  HRESULT hr = dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &dispid);
  if (FAILED(hr)) return hr;
  std::vector<CComVariant> reversed(args.rbegin(), args.rend());
  DISPPARAMS params = {reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
  CComVariant result;
  EXCEPINFO exception = {};
  hr = dispatch->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, &exception, nullptr);
  *error = Utf8(exception.bstrDescription);
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrDescription);
  SysFreeString(exception.bstrHelpFile);
  return hr;
}

class TreeTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    config_.SetCredentials("alice", "");
    repo_ = std::make_unique<ts::SvnRepository>(config_);
    repo_->Import({{"trunk/a.txt", "a\n"}, {"trunk/my file.txt", "blank\n"}, {"trunk/sub/b.txt", "b c\n"}});
    repo_->Put("trunk/a.txt", "a2\n", "second");
  }

  std::unique_ptr<ts::SvnRepository> repo_;
  ts::TempDir out_{"export-out"};
};

// ---- ExportFiles ----

TEST_F(TreeTest, ExportPairsAsTheCommandLine) {
  ts::SvnWorkingCopy wc(config_, repo_->Url("trunk"));
  wc.Write("a.txt", "changed in the copy\n");
  ASSERT_EQ(client_->ExportFiles(MakeVector({repo_->Url("trunk"), wc.path()}),
                                 MakeVector({out_.path() + "/url", out_.path() + "/wc"}), CComBSTR(u""),
                                 CComBSTR(u""), VARIANT_TRUE, VARIANT_FALSE, VARIANT_FALSE),
            S_OK)
      << TakeError().description;
  ts::TempDir cli("export-cli");
  ts::RunSvn(config_, {"export", repo_->Url("trunk"), cli.path() + "/url"});
  ts::RunSvn(config_, {"export", wc.path(), cli.path() + "/wc"});
  EXPECT_EQ(Tree(out_.path()), Tree(cli.path()));
  EXPECT_EQ(ReadFile(out_.path() + "/wc/a.txt"), "changed in the copy\n");

  // At a revision, and without recursion (depth files).
  ASSERT_EQ(client_->ExportFiles(MakeVector({repo_->Url("trunk")}), MakeVector({out_.path() + "/r1"}),
                                 CComBSTR(u"HEAD"), CComBSTR(u"1"), 1, VARIANT_FALSE, VARIANT_FALSE),
            S_OK);
  ts::RunSvn(config_, {"export", "--depth", "files", "-r", "1", repo_->Url("trunk"), cli.path() + "/r1"});
  EXPECT_EQ(Tree(out_.path() + "/r1"), Tree(cli.path() + "/r1"));
  EXPECT_EQ(ReadFile(out_.path() + "/r1/a.txt"), "a\n");
}

TEST_F(TreeTest, ExportOverwritesOnlyWhenAsked) {
  const CComBSTR head(u"HEAD");
  auto exportTo = [&](VARIANT_BOOL overwrite) {
    return client_->ExportFiles(MakeVector({repo_->Url("trunk")}), MakeVector({out_.path()}), head, head,
                                VARIANT_TRUE, overwrite, VARIANT_FALSE);
  };
  for (VARIANT_BOOL overwrite : {VARIANT_FALSE, static_cast<VARIANT_BOOL>(1)}) {
    EXPECT_EQ(exportTo(overwrite), DISP_E_EXCEPTION);
    EXPECT_NE(TakeError().description.find("already exists"), std::string::npos);
  }
  EXPECT_EQ(exportTo(VARIANT_TRUE), S_OK);
  EXPECT_EQ(ReadFile(out_.path() + "/sub/b.txt"), "b c\n");
}

// The source is the caller's text: backslashes stay and a blank in a URL is not encoded by us (the
// canonical form the library needs encodes it); the destination's backslashes become "/".
TEST_F(TreeTest, ExportSourceAndDestinationForms) {
  ts::SvnWorkingCopy wc(config_, repo_->Url("trunk"));
  const CComBSTR head(u"HEAD");
  EXPECT_EQ(client_->ExportFiles(MakeVector({wc.path() + "\\sub"}), MakeVector({out_.path() + "/x"}), head, head,
                                 VARIANT_TRUE, VARIANT_FALSE, VARIANT_FALSE),
            DISP_E_EXCEPTION);
  EXPECT_NE(TakeError().description.find("\\sub"), std::string::npos);
  EXPECT_FALSE(fs::exists(out_.path() + "/x"));

  fs::create_directories(out_.path() + "/deep");
  ASSERT_EQ(client_->ExportFiles(MakeVector({repo_->url() + "/trunk/my file.txt", wc.Path("sub")}),
                                 MakeVector({out_.path() + "\\deep\\file.txt", out_.path() + "\\deep\\sub"}), head,
                                 CComBSTR(u""), VARIANT_TRUE, VARIANT_FALSE, VARIANT_FALSE),
            S_OK)
      << TakeError().description;
  EXPECT_EQ(ReadFile(out_.path() + "/deep/file.txt"), "blank\n");
  EXPECT_EQ(ReadFile(out_.path() + "/deep/sub/b.txt"), "b c\n");
}

// Argument errors come before any work; a failing pair ends the call, earlier pairs stay done.
TEST_F(TreeTest, ExportAndImportVectorRules) {
  const CComBSTR head(u"HEAD");
  const auto two = MakeVector({repo_->Url("trunk/a.txt"), repo_->Url("trunk/sub")});
  const auto three = MakeVector({out_.path() + "/1", out_.path() + "/2", out_.path() + "/3"});
  struct Row {
    const char* what;
    IStringVector *sources, *destinations;
    const char *exportMessage, *importMessage;
  };
  const Row rows[] = {
      {"lengths differ", two, three, "Various lengths of vectors.", "Various lengths of vectors."},
      {"no destinations", two, nullptr, "Vector(s) is Absent", "Vector(s) is absent"},
      {"no sources", nullptr, three, "Vector(s) is Absent", "Vector(s) is absent"},
  };
  const long head0 = repo_->Head();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(client_->ExportFiles(row.sources, row.destinations, head, head, VARIANT_TRUE, VARIANT_FALSE,
                                   VARIANT_FALSE),
              E_INVALIDARG);
    ErrorText error = TakeError();
    EXPECT_EQ(error.description, row.exportMessage);
    EXPECT_EQ(error.guid, IID_ISVNClient);
    // The vectors are checked before the comment.
    EXPECT_EQ(client_->ImportFiles(row.sources, row.destinations, nullptr, VARIANT_FALSE, VARIANT_FALSE),
              E_INVALIDARG);
    EXPECT_EQ(TakeError().description, row.importMessage);
  }
  EXPECT_TRUE(Tree(out_.path()).empty());
  EXPECT_EQ(repo_->Head(), head0);

  EXPECT_EQ(client_->ExportFiles(MakeVector({repo_->Url("trunk/a.txt"), repo_->Url("none"), repo_->Url("trunk")}),
                                 three, head, head, VARIANT_TRUE, VARIANT_FALSE, VARIANT_FALSE),
            DISP_E_EXCEPTION);
  EXPECT_EQ(Tree(out_.path()), (std::map<std::string, std::string>{{"1", "a2\n"}}));
  EXPECT_EQ(client_->ExportFiles(MakeVector({}), MakeVector({}), head, head, VARIANT_TRUE, VARIANT_FALSE,
                                 VARIANT_FALSE),
            S_OK);
}

// ---- ImportFiles ----

TEST_F(TreeTest, ImportMakesOneCommitPerPairWithTheComment) {
  ts::TempDir first("import-1"), second("import-2");
  WriteFile(first.path() + "/one.txt", "1\n");
  fs::create_directories(first.path() + "/deep");
  WriteFile(first.path() + "/deep/two.txt", "2\n");
  WriteFile(second.path() + "/three.txt", "3\n");
  const long before = repo_->Head();
  ASSERT_EQ(client_->ImportFiles(MakeVector({first.path(), second.path()}),
                                 MakeVector({repo_->Url("in/first"), repo_->Url("in/second")}),
                                 Bstr("line one\r\nline two\rthree"), VARIANT_FALSE, VARIANT_FALSE),
            S_OK)
      << TakeError().description;
  EXPECT_EQ(repo_->Head(), before + 2);
  const ts::XmlElement log =
      ts::ParseXml(ts::RunSvn(config_, {"log", "--xml", "-r", std::to_string(before + 1) + ":HEAD", repo_->url()}));
  ASSERT_EQ(log.Children("logentry").size(), 2u);
  for (const ts::XmlElement* entry : log.Children("logentry")) EXPECT_EQ(entry->ChildText("msg"), "line one\nline two\nthree");
  EXPECT_EQ(ts::RunSvn(config_, {"list", "-R", repo_->Url("in")}), "first/\nfirst/deep/\nfirst/deep/two.txt\nfirst/one.txt\nsecond/\nsecond/three.txt\n");
}

TEST_F(TreeTest, ImportCommentDepthAndIgnores) {
  ts::TempDir source("import-src");
  WriteFile(source.path() + "/kept.txt", "k\n");
  WriteFile(source.path() + "/built.o", "o\n");
  fs::create_directories(source.path() + "/deep");
  WriteFile(source.path() + "/deep/inner.txt", "i\n");
  const long before = repo_->Head();
  EXPECT_EQ(client_->ImportFiles(MakeVector({source.path()}), MakeVector({repo_->Url("x")}), nullptr, VARIANT_FALSE,
                                 VARIANT_FALSE),
            E_INVALIDARG);
  EXPECT_EQ(TakeError().description, "Coment is absent.");
  EXPECT_EQ(repo_->Head(), before);

  struct Row {
    const char* into;
    VARIANT_BOOL nonRecursive, noIgnore;
    const char* listing;
  };
  const Row rows[] = {
      {"default", VARIANT_FALSE, VARIANT_FALSE, "deep/\ndeep/inner.txt\nkept.txt\n"},
      {"files", VARIANT_TRUE, VARIANT_FALSE, "kept.txt\n"},
      {"flag one", 1, 1, "deep/\ndeep/inner.txt\nkept.txt\n"},
      {"no-ignore", VARIANT_FALSE, VARIANT_TRUE, "built.o\ndeep/\ndeep/inner.txt\nkept.txt\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.into);
    ASSERT_EQ(client_->ImportFiles(MakeVector({source.path()}), MakeVector({repo_->Url(row.into)}), Bstr(""),
                                   row.nonRecursive, row.noIgnore),
              S_OK)
        << TakeError().description;
    EXPECT_EQ(ts::RunSvn(config_, {"list", "-R", repo_->Url(row.into)}), row.listing);
    // An empty comment commits with an empty message.
    EXPECT_EQ(ts::RunSvn(config_, {"propget", "--revprop", "--strict", "-r", "HEAD", "svn:log", repo_->url()}), "");
  }
}

// ---- Diff and DiffPeg ----

class DiffTest : public TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    wc_ = std::make_unique<ts::SvnWorkingCopy>(config_, repo_->Url("trunk"));
    wc_->Write("a.txt", "a2\nmore\n");
    wc_->Write("sub/b.txt", "b   c\n");
    wc_->PropSet("", "color", "blue");
    outFile_ = out_.path() + "/out.diff";
    errFile_ = out_.path() + "/err.txt";
  }

  HRESULT Diff(const std::string& path1, const char16_t* revision1, const std::string& path2,
               const char16_t* revision2, VARIANT_BOOL recursive, const char* options = "") {
    return client_->Diff(Bstr(options), Bstr(path1), CComBSTR(revision1), Bstr(path2), CComBSTR(revision2),
                         Bstr(outFile_), Bstr(errFile_), nullptr, recursive, VARIANT_FALSE, VARIANT_FALSE,
                         VARIANT_FALSE);
  }

  // `svn diff` run where the paths it prints are the same as ours.
  std::string CommandLine(std::vector<std::string> args) {
    args.insert(args.begin(), "diff");
    return ts::RunSvn(config_, args, config_.path());
  }

  std::unique_ptr<ts::SvnWorkingCopy> wc_;
  std::string outFile_, errFile_;
};

// Base against the working copy, with the depth of the recursion flag: empty when false.
TEST_F(DiffTest, WorkingCopyChangesAsTheCommandLine) {
  struct Row {
    const char* what;
    std::string path;
    VARIANT_BOOL recursive;
    std::vector<std::string> cli;
  };
  const Row rows[] = {
      {"a file", wc_->Path("a.txt"), VARIANT_FALSE, {wc_->Path("a.txt")}},
      {"the tree", wc_->path(), VARIANT_TRUE, {wc_->path()}},
      {"the root alone", wc_->path(), VARIANT_FALSE, {"--depth", "empty", wc_->path()}},
      {"flag one", wc_->path(), 1, {"--depth", "empty", wc_->path()}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_EQ(Diff(row.path, u"", row.path, u"", row.recursive), S_OK) << TakeError().description;
    EXPECT_EQ(ReadFile(outFile_), CommandLine(row.cli));
    EXPECT_EQ(ReadFile(errFile_), "");
  }
  EXPECT_NE(ReadFile(outFile_).find("color"), std::string::npos);
}

// With a URL as the second side, base against head.
TEST_F(DiffTest, BaseAgainstHeadWhenTheSecondSideIsAUrl) {
  ts::SvnWorkingCopy old(config_, repo_->Url("trunk"), 1, "old");
  ASSERT_EQ(Diff(old.Path("a.txt"), u"", repo_->Url("trunk/a.txt"), u"", VARIANT_FALSE), S_OK)
      << TakeError().description;
  const std::string diff = ReadFile(outFile_);
  EXPECT_NE(diff.find("\n-a\n+a2\n"), std::string::npos) << diff;
  EXPECT_EQ(diff, CommandLine({"--old", old.Path("a.txt") + "@BASE", "--new", repo_->Url("trunk/a.txt") + "@HEAD"}));
}

// Blanks, tabs and line breaks all separate options; none of them makes an empty option.
TEST_F(DiffTest, OptionsAreSplitAtWhiteSpace) {
  ASSERT_EQ(Diff(wc_->path(), u"", wc_->path(), u"", VARIANT_TRUE, "  -b \t\r\n --ignore-eol-style\n"), S_OK)
      << TakeError().description;
  EXPECT_EQ(ReadFile(outFile_), CommandLine({"-x", "-b --ignore-eol-style", wc_->path()}));
  EXPECT_EQ(ReadFile(outFile_).find("b.txt"), std::string::npos);
}

TEST_F(DiffTest, TheOutputAndErrorFiles) {
  const CComBSTR empty(u""), path(Bstr(wc_->Path("a.txt")));
  auto diff = [&](BSTR out, BSTR err) {
    return client_->Diff(empty, path, empty, path, empty, out, err, nullptr, VARIANT_FALSE, VARIANT_FALSE,
                         VARIANT_FALSE, VARIANT_FALSE);
  };
  struct Row {
    const char* what;
    std::string out, err;
    bool nullOut;
    const char* message;
  };
  const Row rows[] = {
      {"no output file", "", errFile_, true, "Out file is absent."},
      {"an output file in no folder", out_.path() + "/none/out.diff", errFile_, false, "Error open output file."},
      {"an error file in no folder", outFile_, out_.path() + "/none/err.txt", false, "Error open errfile file."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    WriteFile(outFile_, "old content");
    EXPECT_EQ(diff(row.nullOut ? nullptr : Bstr(row.out).m_str, Bstr(row.err)), E_INVALIDARG);
    ErrorText error = TakeError();
    EXPECT_EQ(error.description, row.message);
    EXPECT_EQ(error.guid, IID_ISVNClient);
  }
  // The output file was opened, and so truncated, before the error file was tried.
  EXPECT_EQ(ReadFile(outFile_), "");

  // No error file at all; a failing diff leaves what it wrote and reports the library's error.
  ASSERT_EQ(diff(Bstr(outFile_), nullptr), S_OK);
  EXPECT_NE(ReadFile(outFile_).find("+more"), std::string::npos);
  EXPECT_EQ(client_->Diff(empty, Bstr(wc_->Path("none.txt")), empty, Bstr(wc_->Path("none.txt")), empty,
                          Bstr(outFile_), nullptr, nullptr, VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE),
            DISP_E_EXCEPTION);
  EXPECT_NE(TakeError().description.find("none.txt"), std::string::npos);
}

// Left out, the error file is "0" in the current directory, and the header encoding the empty name.
TEST_F(DiffTest, TheDefaultsOfTheTypeLibrary) {
  ts::TempDir cwd("diff-cwd");
  ScopedCurrentDirectory in(cwd.path());
  const std::string file = wc_->Path("a.txt"), url = repo_->Url("trunk/a.txt");
  struct Row {
    const char16_t* method;
    std::vector<CComVariant> args;
    std::vector<std::string> cli;
  };
  const Row rows[] = {
      {u"Diff",
       {CComVariant(u""), CComVariant(Bstr(file)), CComVariant(u""), CComVariant(Bstr(file)), CComVariant(u""),
        CComVariant(Bstr(outFile_))},
       {file}},
      {u"DiffPeg",
       {CComVariant(u""), CComVariant(Bstr(url)), CComVariant(u"HEAD"), CComVariant(u"1"), CComVariant(u"2"),
        CComVariant(Bstr(outFile_))},
       {"--depth", "files", "-r", "1:2", url + "@HEAD"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(Utf8(row.method));
    fs::remove(cwd.path() + "/0");
    std::string error;
    ASSERT_EQ(InvokeByName(client_, row.method, row.args, &error), S_OK) << error;
    EXPECT_TRUE(fs::exists(cwd.path() + "/0"));
    EXPECT_EQ(ReadFile(outFile_), CommandLine(row.cli));
  }
}

TEST_F(DiffTest, DiffPegAsTheCommandLine) {
  const long third = repo_->Put("trunk/sub/b.txt", "b3\n", "third");
  struct Row {
    const char* what;
    std::string path;
    VARIANT_BOOL recursive;
    std::vector<std::string> cli;
  };
  const std::string trunk = repo_->Url("trunk");
  const Row rows[] = {
      {"the tree", trunk, VARIANT_TRUE, {"-r", "1:" + std::to_string(third), trunk + "@HEAD"}},
      {"its files", trunk, VARIANT_FALSE, {"--depth", "files", "-r", "1:" + std::to_string(third), trunk + "@HEAD"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_EQ(client_->DiffPeg(CComBSTR(u""), Bstr(row.path), CComBSTR(u"HEAD"), CComBSTR(u"1"),
                               Bstr(std::to_string(third)), Bstr(outFile_), Bstr(errFile_), nullptr, row.recursive,
                               VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE),
              S_OK)
        << TakeError().description;
    EXPECT_EQ(ReadFile(outFile_), CommandLine(row.cli));
  }
  EXPECT_EQ(ReadFile(outFile_).find("b3"), std::string::npos);
}

// ---- Merge and MergePeg ----

class MergeTest : public TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    branched_ = repo_->Copy("trunk", "branch", "branch");
    repo_->Put("trunk/a.txt", "a3\n", "trunk change");
    change_ = repo_->Put("trunk/sub/b.txt", "b3\n", "deep change");
    ours_ = std::make_unique<ts::SvnWorkingCopy>(config_, repo_->Url("branch"), -1, "ours");
    theirs_ = std::make_unique<ts::SvnWorkingCopy>(config_, repo_->Url("branch"), -1, "theirs");
  }

  // The state of a merged copy: its files and its status, relative to its root.
  static std::pair<std::map<std::string, std::string>, std::map<std::string, std::string>> State(
      const ts::SvnWorkingCopy& wc) {
    std::map<std::string, std::string> files, status;
    for (const auto& [rel, content] : Tree(wc.path()))
      if (rel.rfind(".svn", 0) != 0) files[rel] = content;
    ts::StatusOptions options;
    for (const ts::StatusEntry& e : wc.StatusXml(options))
      status[fs::relative(e.path, wc.path()).string()] = e.item + "/" + e.props;
    return {files, status};
  }

  std::unique_ptr<ts::SvnWorkingCopy> ours_, theirs_;
  long branched_ = 0, change_ = 0;
};

TEST_F(MergeTest, MergeAndMergePegAsTheCommandLine) {
  const std::string trunk = repo_->Url("trunk");
  const std::string from = std::to_string(branched_), to = std::to_string(change_);
  ASSERT_EQ(client_->Merge(Bstr(trunk), Bstr(from), Bstr(trunk), Bstr(to), Bstr(ours_->path()), VARIANT_TRUE,
                           VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE),
            S_OK)
      << TakeError().description;
  theirs_->Svn({"merge", trunk + "@" + from, trunk + "@" + to, theirs_->path()});
  EXPECT_EQ(State(*ours_), State(*theirs_));
  EXPECT_EQ(ours_->Read("sub/b.txt"), "b3\n");

  ts::SvnWorkingCopy pegOurs(config_, repo_->Url("branch"), -1, "peg-ours");
  ts::SvnWorkingCopy pegTheirs(config_, repo_->Url("branch"), -1, "peg-theirs");
  ASSERT_EQ(client_->MergePeg(Bstr(trunk), CComBSTR(u"HEAD"), Bstr(from), Bstr(to), Bstr(pegOurs.path()),
                              VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE),
            S_OK)
      << TakeError().description;
  pegTheirs.Svn({"merge", "--depth", "files", "-r", from + ":" + to, trunk + "@HEAD", pegTheirs.path()});
  EXPECT_EQ(State(pegOurs), State(pegTheirs));
  // Without recursion the change below the top level stays out.
  EXPECT_EQ(pegOurs.Read("a.txt"), "a3\n");
  EXPECT_EQ(pegOurs.Read("sub/b.txt"), "b c\n");
}

// A dry run changes nothing while its notifications still reach the sinks.
TEST_F(MergeTest, ADryRunOnlyNotifies) {
  EventClient c = EventClient::Create();
  ASSERT_EQ(c.client->SetOption(SvnClientOptionConfigDir, CComVariant(Bstr(config_.path()))), S_OK);
  RecordingSink sink;
  const DWORD cookie = c.Advise(&sink);
  const auto before = State(*ours_);
  const std::string trunk = repo_->Url("trunk");
  ASSERT_EQ(c.client->MergePeg(Bstr(trunk), CComBSTR(u"HEAD"), Bstr(std::to_string(branched_)),
                               Bstr(std::to_string(change_)), Bstr(ours_->path()), VARIANT_TRUE, VARIANT_FALSE,
                               VARIANT_FALSE, VARIANT_TRUE),
            S_OK);
  ASSERT_EQ(c.client->Merge(Bstr(trunk), Bstr(std::to_string(branched_)), Bstr(trunk), Bstr(std::to_string(change_)),
                            Bstr(ours_->path()), VARIANT_TRUE, VARIANT_FALSE, VARIANT_FALSE, VARIANT_TRUE),
            S_OK);
  EXPECT_EQ(State(*ours_), before);
  std::vector<std::string> notified;
  for (const SinkCall& call : sink.Calls()) {
    if (call.dispid != 2 || call.args.empty() || V_VT(&call.args[0]) != VT_DISPATCH) continue;
    CComQIPtr<ISVNWcNotify> notify(V_DISPATCH(&call.args[0]));
    CComBSTR path;
    if (notify) notify->get_Path(&path);
    notified.push_back(Utf8(path));
  }
  EXPECT_NE(std::find(notified.begin(), notified.end(), ours_->Path("sub/b.txt")), notified.end());
  EXPECT_EQ(c.point->Unadvise(cookie), S_OK);
}

// A sink that runs other queries of the same client from inside the merge's notifications: they
// run nested, and the merge goes on as without them.
TEST_F(MergeTest, QueriesFromInsideTheMergesNotifications) {
  EventClient c = EventClient::Create();
  ASSERT_EQ(c.client->SetOption(SvnClientOptionConfigDir, CComVariant(Bstr(config_.path()))), S_OK);
  RecordingSink sink;
  std::vector<std::string> texts;
  std::vector<HRESULT> results;
  ISVNClient6* client = c.client;
  const CComBSTR file = Bstr(repo_->Url("trunk/a.txt"));
  sink.onInvoke = [&](const SinkCall& call) {
    if (call.dispid != 2) return;
    CComBSTR text;
    results.push_back(client->Cat(file, CComBSTR(u"HEAD"), CComBSTR(u"HEAD"), &text));
    texts.push_back(Utf8(text));
    CComPtr<ISVNWcLogVector> logs;
    results.push_back(client->Log(MakeVector({repo_->url()}), CComBSTR(u"HEAD"), CComBSTR(u"1"), 0, VARIANT_TRUE,
                                  VARIANT_FALSE, &logs));
  };
  const DWORD cookie = c.Advise(&sink);
  const std::string trunk = repo_->Url("trunk");
  const std::string from = std::to_string(branched_), to = std::to_string(change_);
  ASSERT_EQ(c.client->Merge(Bstr(trunk), Bstr(from), Bstr(trunk), Bstr(to), Bstr(ours_->path()), VARIANT_TRUE,
                            VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE),
            S_OK)
      << TakeError().description;
  EXPECT_EQ(c.point->Unadvise(cookie), S_OK);
  theirs_->Svn({"merge", trunk + "@" + from, trunk + "@" + to, theirs_->path()});
  EXPECT_EQ(State(*ours_), State(*theirs_));
  ASSERT_FALSE(texts.empty());
  for (HRESULT hr : results) EXPECT_EQ(hr, S_OK);
  for (const std::string& text : texts) EXPECT_EQ(text, "a3\n");
}

// Left out, the target is a working copy named 0 in the current directory.
TEST_F(MergeTest, TheDefaultTargetIsAWorkingCopyNamedZero) {
  ts::TempDir cwd("merge-cwd");
  ts::RunSvn(config_, {"checkout", repo_->Url("branch"), cwd.path() + "/0"});
  ScopedCurrentDirectory in(cwd.path());
  const std::string trunk = repo_->Url("trunk");
  const std::string from = std::to_string(branched_), to = std::to_string(change_);
  std::string error;
  ASSERT_EQ(InvokeByName(client_, u"Merge",
                         {CComVariant(Bstr(trunk)), CComVariant(Bstr(from)), CComVariant(Bstr(trunk)),
                          CComVariant(Bstr(to))},
                         &error),
            S_OK)
      << error;
  EXPECT_EQ(ReadFile(cwd.path() + "/0/a.txt"), "a3\n");
  ASSERT_EQ(InvokeByName(client_, u"MergePeg",
                         {CComVariant(Bstr(trunk)), CComVariant(u"HEAD"), CComVariant(Bstr(to)),
                          CComVariant(Bstr(from))},
                         &error),
            S_OK)
      << error;
  EXPECT_EQ(ReadFile(cwd.path() + "/0/a.txt"), "a2\n");
}

// The library takes the target for a local path and would end the process on a URL.
TEST_F(MergeTest, AUrlTargetIsRefused) {
  const CComBSTR trunk = Bstr(repo_->Url("trunk")), branch = Bstr(repo_->Url("branch"));
  const CComBSTR from = Bstr(std::to_string(branched_)), to = Bstr(std::to_string(change_));
  const long head = repo_->Head();
  EXPECT_EQ(client_->Merge(trunk, from, trunk, to, branch, VARIANT_TRUE, VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE),
            E_INVALIDARG);
  EXPECT_EQ(TakeError().description, "A local path is expected, not a URL");
  EXPECT_EQ(client_->MergePeg(trunk, CComBSTR(u"HEAD"), from, to, branch, VARIANT_TRUE, VARIANT_FALSE, VARIANT_FALSE,
                              VARIANT_FALSE),
            E_INVALIDARG);
  ErrorText error = TakeError();
  EXPECT_EQ(error.description, "A local path is expected, not a URL");
  EXPECT_EQ(error.guid, IID_ISVNClient);
  EXPECT_EQ(repo_->Head(), head);
}

TEST_F(MergeTest, SubversionsRefusals) {
  // An empty revision is passed unspecified, which the library does not take for a merge.
  EXPECT_EQ(client_->MergePeg(Bstr(repo_->Url("trunk")), CComBSTR(u"HEAD"), CComBSTR(u""), CComBSTR(u""),
                              Bstr(ours_->path()), VARIANT_TRUE, VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE),
            DISP_E_EXCEPTION);
  EXPECT_FALSE(TakeError().description.empty());
  EXPECT_EQ(client_->Merge(Bstr(repo_->Url("none")), CComBSTR(u"1"), Bstr(repo_->Url("none")), CComBSTR(u"2"),
                           Bstr(ours_->path()), VARIANT_TRUE, VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE),
            DISP_E_EXCEPTION);
  EXPECT_NE(TakeError().description.find("none"), std::string::npos);
}

// Names beyond ASCII through export, import, diff and merge, in a process that never set a locale.
// Diff headers are written in UTF-8 when asked: the locale's character set of such a host is ASCII.
TEST_F(ClientTest, NonAsciiNamesThroughTrees) {
  ts::SvnRepository repo(config_);
  const std::string cafe = "caf\xC3\xA9.txt", folder = "\xE6\x97\xA5\xE6\x9C\xAC";
  repo.Import({{"trunk/" + cafe, "1\n"}, {"trunk/" + folder + "/a b.txt", "2\n"}});
  const long branched = repo.Copy("trunk", "branch", "branch");
  const long changed = repo.Put("trunk/" + cafe, "1 changed\n", "change");
  ts::TempDir out("export \xC3\xA9");
  ts::SvnWorkingCopy wc(config_, repo.Url("branch"), -1, "copy \xC3\xA9");

  ASSERT_EQ(client_->ExportFiles(MakeVector({repo.Url("trunk"), wc.path()}),
                                 MakeVector({out.path() + "/url", out.path() + "/wc"}), CComBSTR(u""), CComBSTR(u""),
                                 VARIANT_TRUE, VARIANT_FALSE, VARIANT_FALSE),
            S_OK)
      << TakeError().description;
  EXPECT_EQ(ReadFile(out.path() + "/url/" + cafe), "1 changed\n");
  EXPECT_EQ(ReadFile(out.path() + "/wc/" + folder + "/a b.txt"), "2\n");

  ASSERT_EQ(client_->ImportFiles(MakeVector({out.path() + "/url"}), MakeVector({repo.Url("in " + folder)}),
                                 Bstr("\xC3\xA9t\xC3\xA9"), VARIANT_FALSE, VARIANT_FALSE),
            S_OK)
      << TakeError().description;
  EXPECT_EQ(ts::RunSvn(config_, {"list", "-R", repo.Url("in " + folder)}), cafe + "\n" + folder + "/\n" + folder + "/a b.txt\n");

  const std::string trunk = repo.Url("trunk");
  ASSERT_EQ(client_->Merge(Bstr(trunk), Bstr(std::to_string(branched)), Bstr(trunk), Bstr(std::to_string(changed)),
                           Bstr(wc.path()), VARIANT_TRUE, VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE),
            S_OK)
      << TakeError().description;
  EXPECT_EQ(wc.Read(cafe), "1 changed\n");

  const std::string diff = out.path() + "/out \xC3\xA9.diff";
  ASSERT_EQ(client_->Diff(CComBSTR(u""), Bstr(wc.path()), CComBSTR(u""), Bstr(wc.path()), CComBSTR(u""), Bstr(diff),
                          nullptr, Bstr("UTF-8"), VARIANT_TRUE, VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE),
            S_OK)
      << TakeError().description;
  EXPECT_EQ(ReadFile(diff), ts::RunSvn(config_, {"diff", wc.path()}, config_.path()));
  EXPECT_NE(ReadFile(diff).find(cafe), std::string::npos);
}

}  // namespace
}  // namespace client_test
