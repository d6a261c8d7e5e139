// The file-open dialog on a private display, driven from the keyboard.
#include <gtest/gtest.h>

#include <platform.h>

#include <cstring>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "support/temp_dir.h"
#include "support/x_session.h"

using namespace testing_support;

namespace {

constexpr const char* kTitle = "Pick a certificate";

class OpenFileNameTest : public testing::Test {
 protected:
  OpenFileNameTest() {
    path_ = dir_.path() + "/client cert.p12";
    std::ofstream(path_) << "certificate";
  }

  // The login dialog's request: two filters, 259 of 260 characters, no title buffer.
  OPENFILENAMEA Request() {
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFilter = "All\0*.*\0P12 formatted certificate\0*.p12\0";
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file_;
    ofn.nMaxFile = sizeof file_ - 1;
    ofn.lpstrTitle = kTitle;
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
    ofn.lpstrDefExt = "*.p12";
    return ofn;
  }

  XSession& session_ = SharedXSession();
  TempDir dir_;
  std::string path_;
  char file_[260] = {};
};

TEST_F(OpenFileNameTest, AChosenFileFillsTheStructure) {
  OPENFILENAMEA ofn = Request();
  auto result = std::async(std::launch::async, [&] { return GetOpenFileNameA(&ofn); });
  ASSERT_TRUE(ChooseInFileChooser(kTitle, path_));
  ASSERT_TRUE(result.get());
  EXPECT_EQ(0u, CommDlgExtendedError());
  EXPECT_EQ(path_, std::string(ofn.lpstrFile));
  EXPECT_EQ(path_.size() - std::strlen("client cert.p12"), ofn.nFileOffset);
  EXPECT_EQ(path_.size() - 3, ofn.nFileExtension);
  EXPECT_EQ(1u, ofn.nFilterIndex);
  EXPECT_TRUE(ofn.Flags & OFN_EXTENSIONDIFFERENT);  // "p12" is not "*.p12"
}

TEST_F(OpenFileNameTest, CancelLeavesTheBufferAlone) {
  OPENFILENAMEA ofn = Request();
  std::strcpy(file_, "before");
  auto result = std::async(std::launch::async, [&] { return GetOpenFileNameA(&ofn); });
  XWindow dialog = WaitForWindow(kTitle);
  FocusWindow(dialog);
  PressKeys("Escape");
  EXPECT_FALSE(result.get());
  EXPECT_EQ(0u, CommDlgExtendedError());
  EXPECT_STREQ("before", file_);
}

TEST_F(OpenFileNameTest, ABufferTooSmallTellsTheSizeNeeded) {
  OPENFILENAMEA ofn = Request();
  ofn.nMaxFile = 8;
  auto result = std::async(std::launch::async, [&] {
    BOOL ok = GetOpenFileNameA(&ofn);
    return std::make_pair(ok, CommDlgExtendedError());
  });
  ASSERT_TRUE(ChooseInFileChooser(kTitle, path_));
  auto [ok, error] = result.get();
  EXPECT_FALSE(ok);
  EXPECT_EQ(static_cast<DWORD>(FNERR_BUFFERTOOSMALL), error);
  WORD needed;
  std::memcpy(&needed, file_, sizeof needed);
  EXPECT_EQ(path_.size() + 1, needed);
}

}  // namespace
