// restore_file on real working copies: texts, conflicts, the read-only rule, and the nodes it
// refuses without leaving work behind.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <string>

#include "wcrules/restore_file.h"
#include "wcrules_fixture.h"

namespace wcrules_test {
namespace {

class RestoreFile : public WcRules {
 protected:
  std::string Restore(const std::string& rel, bool resolve) {
    const std::string path = wc_->Path(rel);
    return TakeText(UnderLock(path, [&] { return tarvik::restore_file(db(), path.c_str(), FALSE, resolve, pool_); }));
  }
  const ts::StatusEntry& Status(const std::string& rel) {
    status_ = wc_->StatusXml();
    return ts::SvnWorkingCopy::Find(status_, wc_->Path(rel));
  }
  std::string Base(const std::string& rel) { return wc_->Svn({"cat", "-r", "BASE", wc_->Path(rel)}); }

  std::vector<ts::StatusEntry> status_;
};

// The restored text is the working form (keywords expanded), not the pristine's own form.
TEST_F(RestoreFile, AChangedOrMissingFileGetsItsCheckedOutTextBack) {
  const std::string nonAscii = "\xc5\x81\xc3\xb3" "d\xc5\xba.txt";
  for (const std::string& rel : {std::string("a.txt"), nonAscii}) {
    SCOPED_TRACE(rel);
    const std::string original = wc_->Read(rel);
    wc_->MakeModified(rel);
    ASSERT_EQ(Status(rel).item, "modified");
    EXPECT_EQ(Restore(rel, false), "");
    EXPECT_EQ(wc_->Read(rel), original);
    EXPECT_EQ(Status(rel).item, "normal");
    wc_->MakeMissing(rel);
    EXPECT_EQ(Restore(rel, false), "");
    EXPECT_EQ(wc_->Read(rel), original);
    EXPECT_EQ(Status(rel).item, "normal");
  }
  EXPECT_NE(wc_->Read("a.txt").find("$Rev: "), std::string::npos);
}

TEST_F(RestoreFile, TheRestoredFileFollowsTheReadOnlyRule) {
  wc_->MakeModified("a.txt");
  SetReadOnlySetting("1");
  EXPECT_EQ(Restore("a.txt", false), "");
  EXPECT_FALSE(Writable(wc_->Path("a.txt")));
  // With the setting off the new file is as writable as any the library writes.
  SetReadOnlySetting("0");
  EXPECT_EQ(Restore("a.txt", false), "");
  EXPECT_TRUE(Writable(wc_->Path("a.txt")));
}

// The time is the restore's own, not the commit's.
TEST_F(RestoreFile, TheFileGetsTheTimeOfTheRestore) {
  const std::string path = wc_->Path("b.txt");
  wc_->MakeModified("b.txt");
  struct utimbuf old = {1000000000, 1000000000};
  ASSERT_EQ(utime(path.c_str(), &old), 0);
  EXPECT_EQ(Restore("b.txt", false), "");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_GT(st.st_mtime, time(nullptr) - 600);
}

TEST_F(RestoreFile, ResolvingRemovesATextConflictAndItsFiles) {
  wc_->MakeConflicted("b.txt");
  ASSERT_EQ(Status("b.txt").item, "conflicted");
  auto markers = [&] {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(wc_->path()))
      if (entry.path().filename().string().rfind("b.txt.", 0) == 0) ++count;
    return count;
  };
  ASSERT_EQ(markers(), 3);

  // Without resolving, the text is restored and the conflict stays.
  EXPECT_EQ(Restore("b.txt", false), "");
  EXPECT_EQ(wc_->Read("b.txt"), Base("b.txt"));
  EXPECT_EQ(Status("b.txt").item, "conflicted");
  EXPECT_EQ(markers(), 3);

  SetReadOnlySetting("1");
  EXPECT_EQ(Restore("b.txt", true), "");
  EXPECT_EQ(wc_->Read("b.txt"), Base("b.txt"));
  EXPECT_EQ(Status("b.txt").item, "normal");
  EXPECT_EQ(markers(), 0);
  EXPECT_FALSE(Writable(wc_->Path("b.txt")));
}

// Resolving touches text conflicts only: a file without one is just restored, a property conflict
// stays.
TEST_F(RestoreFile, ResolvingLeavesOtherConflictsAlone) {
  wc_->MakeModified("a.txt");
  EXPECT_EQ(Restore("a.txt", true), "");
  EXPECT_EQ(Status("a.txt").item, "normal");

  ts::SvnWorkingCopy other(config_, repo_->Url("trunk"), -1, "other");
  other.PropSet("dir/c.txt", "color", "blue");
  other.Commit("theirs");
  wc_->PropSet("dir/c.txt", "color", "red");
  wc_->Update();
  ASSERT_EQ(Status("dir/c.txt").props, "conflicted");
  EXPECT_EQ(Restore("dir/c.txt", true), "");
  EXPECT_EQ(Status("dir/c.txt").props, "conflicted");
}

// A node without a pristine text to install is refused, and nothing is left in the work queue: the
// working copy goes on working without a cleanup.
TEST_F(RestoreFile, NodesWithoutAPristineTextAreRefused) {
  wc_->MakeAdded("added.txt");
  wc_->MakeUnversioned("unversioned.txt");
  wc_->Delete("dir/c.txt");
  struct Row {
    const char* rel;
    const char* error;
  };
  const Row rows[] = {{"dir", "can not be restored"},
                      {"added.txt", "can not be restored"},
                      {"dir/c.txt", "can not be restored"},
                      {"unversioned.txt", "was not found"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rel);
    EXPECT_NE(Restore(row.rel, true).find(row.error), std::string::npos);
  }
  EXPECT_EQ(Status("added.txt").item, "added");
  EXPECT_EQ(Status("dir/c.txt").item, "deleted");
  wc_->MakeModified("a.txt");
  EXPECT_EQ(Restore("a.txt", false), "");
  wc_->Update();
}

}  // namespace
}  // namespace wcrules_test
