// The read-only checkout rule: the setting's values, and which nodes of a real working copy it
// makes read-only.
#include <gtest/gtest.h>

#include <svn_dirent_uri.h>

#include <functional>
#include <string>
#include <vector>

#include "wcrules/read_only_rule.h"
#include "wcrules_fixture.h"

namespace wcrules_test {
namespace {

TEST(ReadOnlySetting, OnlyDataOfAtMostFourBytesBeginningWithOneIsOn) {
  struct Row {
    const char* what;
    std::function<void()> set;
    bool on;
  };
  const Row rows[] = {
      {"string 1", [] { SetReadOnlySetting("1"); }, true},
      {"string 0", [] { SetReadOnlySetting("0"); }, false},
      {"two characters beginning with 1", [] { SetReadOnlySetting("1x"); }, true},
      {"three characters beginning with 1", [] { SetReadOnlySetting("10x"); }, true},
      {"four characters beginning with 1", [] { SetReadOnlySetting("1000"); }, false},
      {"a string beginning otherwise", [] { SetReadOnlySetting("yes"); }, false},
      {"empty string", [] { SetReadOnlySetting(""); }, false},
      {"DWORD 1", [] { SetReadOnlySetting(REG_DWORD, {1, 0, 0, 0}); }, false},
      {"DWORD 49", [] { SetReadOnlySetting(REG_DWORD, {49, 0, 0, 0}); }, true},
      {"one byte '1' of binary data", [] { SetReadOnlySetting(REG_BINARY, {'1'}); }, true},
      {"no data", [] { SetReadOnlySetting(REG_BINARY, {}); }, false},
      {"value deleted", [] {
         SetReadOnlySetting("1");
         DeleteReadOnlySetting();
       }, false},
      {"no key", [] { DeleteReadOnlySettingKey(); }, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    DeleteReadOnlySettingKey();
    row.set();
    EXPECT_EQ(tarvik::ReadOnlyCheckoutIsOn(), row.on);
  }
  DeleteReadOnlySettingKey();
}

class ReadOnlyRule : public WcRules {
 protected:
  std::string Apply(const std::string& path) {
    return TakeText(tarvik::ApplyReadOnlyRule(db(), path.c_str(), pool_));
  }
};

// With the setting on, only files in their normal state without a lock token become read-only.
TEST_F(ReadOnlyRule, NormalFilesOnlyWithTheSettingOn) {
  const std::string nonAscii = "\xc5\x81\xc3\xb3" "d\xc5\xba.txt";
  wc_->MakeModified("b.txt");
  wc_->MakeAdded("added.txt");
  wc_->MakeLocked("dir/c.txt");
  wc_->MakeCopied("a.txt", "copied.txt");
  wc_->MakeUnversioned("unversioned.txt");
  const auto status = wc_->StatusXml();
  ASSERT_EQ(ts::SvnWorkingCopy::Find(status, wc_->Path("b.txt")).item, "modified");
  ASSERT_EQ(ts::SvnWorkingCopy::Find(status, wc_->Path("copied.txt")).item, "added");
  ASSERT_FALSE(ts::SvnWorkingCopy::Find(status, wc_->Path("dir/c.txt")).lock_token.empty());

  SetReadOnlySetting("1");
  struct Row {
    const char* rel;
    bool writable;
  };
  const Row rows[] = {{"a.txt", false},    {"b.txt", false},     {nonAscii.c_str(), false},
                      {"added.txt", true}, {"dir/c.txt", true},  {"copied.txt", true},
                      {"unversioned.txt", true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rel);
    EXPECT_EQ(Apply(wc_->Path(row.rel)), "");
    EXPECT_EQ(Writable(wc_->Path(row.rel)), row.writable);
  }
  // Neither a directory nor a path outside every working copy is touched, and neither is an error.
  EXPECT_EQ(Apply(wc_->Path("dir")), "");
  EXPECT_TRUE(Writable(wc_->Path("dir")));
  ts::TempDir outside("outside");
  EXPECT_EQ(Apply(outside.path() + "/nothing.txt"), "");
}

TEST_F(ReadOnlyRule, OffLeavesFilesAsTheyAre) {
  const std::function<void()> offs[] = {[] { SetReadOnlySetting("0"); }, DeleteReadOnlySetting};
  for (const auto& off : offs) {
    off();
    EXPECT_EQ(Apply(wc_->Path("a.txt")), "");
    EXPECT_TRUE(Writable(wc_->Path("a.txt")));
  }
}

// Nothing is cached: a change of the setting holds from the next file on.
TEST_F(ReadOnlyRule, TheSettingIsReadForEveryFile) {
  SetReadOnlySetting("1");
  EXPECT_EQ(Apply(wc_->Path("a.txt")), "");
  SetReadOnlySetting("0");
  EXPECT_EQ(Apply(wc_->Path("b.txt")), "");
  EXPECT_FALSE(Writable(wc_->Path("a.txt")));
  EXPECT_TRUE(Writable(wc_->Path("b.txt")));
}

// A file the working copy records but the disk lacks cannot be made read-only: that is an error.
TEST_F(ReadOnlyRule, AMissingFileIsAnError) {
  SetReadOnlySetting("1");
  wc_->MakeMissing("a.txt");
  const std::string path = wc_->Path("a.txt");
  EXPECT_EQ(Apply(path), "Can't set file '" + path + "' read-only: No such file or directory");
}

}  // namespace
}  // namespace wcrules_test
