// Message boxes on a private display, answered from the keyboard and the close box.
#include <gtest/gtest.h>

#include <platform.h>

#include <filesystem>
#include <future>
#include <string>

#include "support/x_session.h"

using namespace testing_support;

namespace {

class MessageBoxTest : public testing::Test {
 protected:
  XSession& session_ = SharedXSession();
};

std::future<int> ShowAsync(UINT type) {
  return std::async(std::launch::async, [type] { return MessageBoxA(nullptr, "Trust it?", "Question", type); });
}

struct Answer {
  UINT type;
  const char* keys;  // nullptr: the close box
  int expected;
};

TEST_F(MessageBoxTest, ButtonsEscapeAndTheCloseBoxGiveTheirIds) {
  const Answer answers[] = {
      {MB_YESNOCANCEL, "Return", IDYES},
      {MB_YESNOCANCEL, "Tab Return", IDNO},
      {MB_YESNOCANCEL, "Escape", IDCANCEL},
      {MB_YESNOCANCEL, nullptr, IDCANCEL},
      {MB_YESNOCANCEL | MB_DEFBUTTON2, "Return", IDNO},
      {MB_OKCANCEL | MB_ICONWARNING, "Return", IDOK},
      {MB_OKCANCEL | MB_ICONWARNING, "Escape", IDCANCEL},
      {MB_OK, nullptr, IDOK},
      {MB_OK, "Escape", IDOK},
      // A box without Cancel ignores Escape; Return then answers.
      {MB_YESNO, "Escape Return", IDYES},
  };
  for (const Answer& a : answers) {
    SCOPED_TRACE(std::to_string(a.type) + " " + (a.keys ? a.keys : "close box"));
    auto result = ShowAsync(a.type);
    XWindow box = WaitForWindow("Question");
    FocusWindow(box);
    if (a.keys)
      PressKeys(a.keys);
    else
      PressCloseBox(box);
    EXPECT_EQ(a.expected, result.get());
    EXPECT_TRUE(WaitForNoWindow("Question"));
  }
}

TEST_F(MessageBoxTest, TheWarningBoxShowsItsTextAndIcon) {
  auto result = std::async(std::launch::async, [] {
    return MessageBoxW(nullptr, u"Error validating server certificate.\nAccept it?", u"Warning!",
                       MB_OKCANCEL | MB_ICONWARNING);
  });
  XWindow box = WaitForWindow("Warning!");
  std::filesystem::create_directories(SCREENSHOT_DIR);
  Screenshot(std::string(SCREENSHOT_DIR) + "/message-box-warning.png");
  FocusWindow(box);
  PressKeys("Escape");
  EXPECT_EQ(IDCANCEL, result.get());
}

TEST_F(MessageBoxTest, AnUnknownStyleShowsNothing) {
  SetLastError(0);
  EXPECT_EQ(0, MessageBoxW(nullptr, u"x", u"y", 7));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_MSGBOX_STYLE), GetLastError());
  EXPECT_EQ(0, MessageBoxW(nullptr, u"x", u"y", MB_OK | 0x50));
  EXPECT_EQ(0, MessageBoxW(reinterpret_cast<HWND>(0x4711), u"x", u"y", MB_OK));
}

}  // namespace
