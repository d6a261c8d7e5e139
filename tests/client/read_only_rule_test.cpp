// The read-only checkout rule through the operations that write, commit or re-synchronise files:
// which files each leaves read-only with the setting on, and what a failure of the rule does.
#include <gtest/gtest.h>

#include <atl.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client_test_util.h"
#include "event_sink.h"
#include "interposers.h"
#include "support/read_only_setting.h"
#include "support/svn_fixtures.h"

namespace client_test {
namespace {

namespace ts = testing_support;
namespace fs = std::filesystem;

const std::string kNonAscii = "\xc5\x81\xc3\xb3" "d\xc5\xba.txt";

// Every file of a working copy, by path relative to its root, with whether it is writable.
std::map<std::string, bool> FileModes(const std::string& root) {
  std::map<std::string, bool> modes;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    if (it->path().filename() == ".svn") {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file()) modes[fs::relative(it->path(), root).string()] = ts::Writable(it->path().string());
  }
  return modes;
}

// The setting as text; none deletes the value.
void SetSetting(const char* text) {
  if (text)
    ts::SetReadOnlySetting(text);
  else
    ts::DeleteReadOnlySetting();
}

class ReadOnlyRule : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    repo_ = std::make_unique<ts::SvnRepository>(config_);
    repo_->Import({{"trunk/a.txt", "alpha\n"},
                   {"trunk/b.txt", "beta\n"},
                   {"trunk/dir/c.txt", "gamma\n"},
                   {"trunk/" + kNonAscii, "non-ASCII\n"},
                   {"trunk/needs-lock.txt", "lock me\n"}});
    repo_->PropSet("trunk/needs-lock.txt", "svn:needs-lock", "*");
  }
  void TearDown() override {
    ts::DeleteReadOnlySettingKey();
    ClientTest::TearDown();
  }

  HRESULT CheckOut(const std::string& url, const std::string& path) {
    return client_->CheckOut(MakeVector({url, path}), CComBSTR(u""), CComBSTR(u"HEAD"), VARIANT_TRUE, VARIANT_FALSE);
  }
  std::unique_ptr<ts::SvnWorkingCopy> WorkingCopy(const std::string& name = "wc") {
    return std::make_unique<ts::SvnWorkingCopy>(config_, repo_->Url("trunk"), -1, name);
  }

  std::unique_ptr<ts::SvnRepository> repo_;
};

TEST_F(ReadOnlyRule, CheckOutLeavesEveryFileAsTheSettingSays) {
  struct Row {
    const char* what;
    const char* setting;
    bool readOnly;
  };
  const Row rows[] = {{"string 1", "1", true}, {"string 0", "0", false}, {"value deleted", nullptr, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    SetSetting(row.setting);
    ts::TempDir target("checkout");
    ASSERT_EQ(CheckOut(repo_->Url("trunk"), target.path() + "/wc"), S_OK);
    const auto modes = FileModes(target.path() + "/wc");
    const auto listed = ts::RunSvn(config_, {"list", "-R", repo_->Url("trunk")});
    for (const auto& [rel, writable] : modes) {
      SCOPED_TRACE(rel);
      EXPECT_NE(listed.find(rel), std::string::npos);
      // svn:needs-lock keeps its own rule whatever the setting.
      EXPECT_EQ(writable, !(row.readOnly || rel == "needs-lock.txt"));
    }
    EXPECT_EQ(modes.size(), 5u);
  }
}

// An update writes the changed and the new files; a file holding a lock token keeps its mode and
// an added file is not written at all.
TEST_F(ReadOnlyRule, GetFilesSkipsLockedAndAddedFiles) {
  // The locked file is taken back to an older text, so that the update writes it again.
  const long before = repo_->Head();
  repo_->Put("trunk/b.txt", "beta changed\n");
  auto wc = WorkingCopy();
  wc->MakeLocked("b.txt");
  wc->Update(before, "b.txt");
  wc->MakeAdded("added.txt");
  repo_->Put("trunk/a.txt", "alpha changed\n");
  repo_->Put("trunk/dir/new.txt", "new\n");
  SetSetting("1");
  CComPtr<ISVNWcNotifyVector> notifications;
  ASSERT_EQ(client_->GetFiles(MakeVector({wc->path()}), CComBSTR(u"HEAD"), VARIANT_TRUE, VARIANT_FALSE, &notifications),
            S_OK);
  EXPECT_EQ(wc->Read("b.txt"), "beta changed\n");
  EXPECT_FALSE(ts::SvnWorkingCopy::Find(wc->StatusXml(), wc->Path("b.txt")).lock_token.empty());
  EXPECT_FALSE(ts::Writable(wc->Path("a.txt")));
  EXPECT_FALSE(ts::Writable(wc->Path("dir/new.txt")));
  EXPECT_TRUE(ts::Writable(wc->Path("b.txt")));
  EXPECT_TRUE(ts::Writable(wc->Path("added.txt")));
  // Files the update did not write keep their mode.
  EXPECT_TRUE(ts::Writable(wc->Path("dir/c.txt")));
}

TEST_F(ReadOnlyRule, CommitLeavesCommittedFilesReadOnlyUnlessTheyKeepTheirLock) {
  auto wc = WorkingCopy();
  wc->MakeModified("a.txt");
  wc->MakeAdded("added.txt");
  wc->MakeLocked("b.txt");
  wc->MakeModified("b.txt");
  wc->MakeLocked("dir/c.txt");
  wc->MakeModified("dir/c.txt");
  SetSetting("1");
  ASSERT_EQ(client_->Commit(MakeVector({wc->Path("b.txt")}), CComBSTR(u"keep"), VARIANT_FALSE, VARIANT_TRUE), S_OK);
  ASSERT_EQ(client_->Commit(MakeVector({wc->path()}), CComBSTR(u"all"), VARIANT_TRUE, VARIANT_FALSE), S_OK);
  const auto status = wc->StatusXml();
  for (const char* rel : {"a.txt", "added.txt", "b.txt", "dir/c.txt"})
    EXPECT_EQ(ts::SvnWorkingCopy::Find(status, wc->Path(rel)).item, "normal") << rel;
  EXPECT_FALSE(ts::Writable(wc->Path("a.txt")));
  EXPECT_FALSE(ts::Writable(wc->Path("added.txt")));
  EXPECT_FALSE(ts::Writable(wc->Path("dir/c.txt")));  // its lock went with the commit
  EXPECT_TRUE(ts::Writable(wc->Path("b.txt")));        // kept its lock
}

TEST_F(ReadOnlyRule, RevertAndSwitch) {
  repo_->Copy("trunk", "branches/other");
  repo_->Put("branches/other/a.txt", "alpha on the branch\n");
  auto wc = WorkingCopy();
  wc->MakeModified("b.txt");
  wc->MakeAdded("added.txt");
  SetSetting("1");
  ASSERT_EQ(client_->Revert(MakeVector({wc->Path("b.txt"), wc->Path("added.txt")}), VARIANT_FALSE), S_OK);
  EXPECT_FALSE(ts::Writable(wc->Path("b.txt")));
  EXPECT_TRUE(ts::Writable(wc->Path("added.txt")));  // no longer versioned
  EXPECT_TRUE(ts::Writable(wc->Path("a.txt")));
  ASSERT_EQ(client_->Switch(Bstr(wc->path()), Bstr(repo_->Url("branches/other")), CComBSTR(u"HEAD"), VARIANT_TRUE),
            S_OK);
  EXPECT_EQ(wc->Read("a.txt"), "alpha on the branch\n");
  EXPECT_FALSE(ts::Writable(wc->Path("a.txt")));
}

// A merge writes the merged files; one it adds is scheduled for addition and stays writable; a
// dry run writes nothing.
TEST_F(ReadOnlyRule, MergesWriteTheMergedFiles) {
  repo_->Copy("trunk", "branches/other");
  const long change = repo_->Put("branches/other/a.txt", "alpha merged\n");
  repo_->Put("branches/other/merged-in.txt", "new on the branch\n");
  auto wc = WorkingCopy();
  SetSetting("1");
  const CComBSTR branch = Bstr(repo_->Url("branches/other"));
  ASSERT_EQ(client_->MergePeg(branch, CComBSTR(u"HEAD"), Bstr(std::to_string(change - 1)), CComBSTR(u"HEAD"),
                              Bstr(wc->path()), VARIANT_TRUE, VARIANT_FALSE, VARIANT_FALSE, VARIANT_TRUE),
            S_OK);
  EXPECT_EQ(wc->Read("a.txt"), "alpha\n");
  EXPECT_TRUE(ts::Writable(wc->Path("a.txt")));
  ASSERT_EQ(client_->Merge(Bstr(repo_->Url("trunk")), CComBSTR(u"HEAD"), branch, CComBSTR(u"HEAD"), Bstr(wc->path()),
                           VARIANT_TRUE, VARIANT_TRUE, VARIANT_FALSE, VARIANT_FALSE),
            S_OK);
  EXPECT_EQ(wc->Read("a.txt"), "alpha merged\n");
  EXPECT_FALSE(ts::Writable(wc->Path("a.txt")));
  EXPECT_TRUE(ts::Writable(wc->Path("merged-in.txt")));
  EXPECT_TRUE(ts::Writable(wc->Path("b.txt")));
}

// Setting or deleting svn:needs-lock or svn:executable re-synchronises the file; other properties
// do not.
TEST_F(ReadOnlyRule, FlagPropertiesResynchroniseTheFile) {
  auto wc = WorkingCopy();
  SetSetting("1");
  ASSERT_EQ(client_->PropSet(Bstr(wc->Path("b.txt")), CComBSTR(u"color"), CComBSTR(u"blue"), VARIANT_FALSE,
                             VARIANT_FALSE),
            S_OK);
  EXPECT_TRUE(ts::Writable(wc->Path("b.txt")));
  ASSERT_EQ(client_->PropSet(Bstr(wc->Path("a.txt")), CComBSTR(u"svn:executable"), CComBSTR(u"*"), VARIANT_FALSE,
                             VARIANT_FALSE),
            S_OK);
  EXPECT_FALSE(ts::Writable(wc->Path("a.txt")));
  // The library makes the file writable once it needs no lock; the setting makes it read-only again.
  ASSERT_EQ(client_->PropDel(Bstr(wc->Path("needs-lock.txt")), CComBSTR(u"svn:needs-lock"), VARIANT_FALSE), S_OK);
  EXPECT_FALSE(ts::Writable(wc->Path("needs-lock.txt")));
  SetSetting("0");
  ASSERT_EQ(client_->PropSet(Bstr(wc->Path("needs-lock.txt")), CComBSTR(u"svn:needs-lock"), CComBSTR(u"*"),
                             VARIANT_FALSE, VARIANT_FALSE),
            S_OK);
  ASSERT_EQ(client_->PropDel(Bstr(wc->Path("needs-lock.txt")), CComBSTR(u"svn:needs-lock"), VARIANT_FALSE), S_OK);
  EXPECT_TRUE(ts::Writable(wc->Path("needs-lock.txt")));
}

// A file that cannot be made read-only fails the operation; the checkout itself is complete.
TEST_F(ReadOnlyRule, AFailureOfTheRuleFailsTheOperationAfterItsWork) {
  SetSetting("1");
  ts::TempDir target("checkout");
  const std::string path = target.path() + "/wc";
  FailSetReadOnly("b.txt");
  HRESULT hr = CheckOut(repo_->Url("trunk"), path);
  FailSetReadOnly("");
  EXPECT_EQ(hr, DISP_E_EXCEPTION);
  EXPECT_EQ(TakeError().description, "Can't set file '" + path + "/b.txt' read-only: Operation not permitted");
  const auto status = ts::ParseStatusXml(ts::RunSvn(config_, {"status", "--xml", "-v", path}));
  EXPECT_EQ(status.size(), 7u);  // the root, a directory and five files
  for (const auto& entry : status) EXPECT_EQ(entry.item, "normal") << entry.path;
}

// A sink that calls the client from inside the operation's events runs a call of its own; the
// operation's files still follow the rule afterwards.
TEST_F(ReadOnlyRule, ACallFromASinkDoesNotTakeTheOperationsFiles) {
  auto wc = WorkingCopy();
  repo_->Put("trunk/a.txt", "alpha changed\n");
  repo_->Put("trunk/" + kNonAscii, "changed\n");
  SetSetting("1");
  EventClient c = EventClient::Create();
  ASSERT_EQ(c.client->SetOption(SvnClientOptionConfigDir, CComVariant(Bstr(config_.path()))), S_OK);
  RecordingSink sink;
  int nested = 0;
  sink.onInvoke = [&](const SinkCall& call) {
    if (call.dispid != 2) return;
    CComBSTR url;
    if (c.client->GetSvnUrl(Bstr(wc->Path("b.txt")), &url) == S_OK) ++nested;
  };
  const DWORD cookie = c.Advise(&sink);
  EXPECT_EQ(c.client->GetFiles(MakeVector({wc->path()}), CComBSTR(u"HEAD"), VARIANT_TRUE, VARIANT_FALSE, nullptr),
            S_OK);
  EXPECT_EQ(c.point->Unadvise(cookie), S_OK);
  EXPECT_GE(nested, 2);
  EXPECT_FALSE(ts::Writable(wc->Path("a.txt")));
  EXPECT_FALSE(ts::Writable(wc->Path(kNonAscii)));
  EXPECT_TRUE(ts::Writable(wc->Path("b.txt")));
}

}  // namespace
}  // namespace client_test
