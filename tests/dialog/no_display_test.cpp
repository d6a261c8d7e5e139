// Without a display nothing is shown, nothing waits, nothing is printed, and GTK is never loaded.
#include <gtest/gtest.h>

#include <platform.h>

#include <link.h>

#include <cstdlib>
#include <string>

#include "dialog_probe.h"

using namespace dialog_test;

namespace {

bool ToolkitLoaded() {
  bool found = false;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        if (info->dlpi_name && std::string(info->dlpi_name).find("libgtk-3") != std::string::npos)
          *static_cast<bool*>(data) = true;
        return 0;
      },
      &found);
  return found;
}

void ExpectNothingShown() {
  testing::internal::CaptureStderr();
  EXPECT_EQ(-1, RunProbe({}));
  EXPECT_EQ(0, MessageBoxA(nullptr, "Trust it?", "Warning!", MB_YESNOCANCEL));
  char file[260] = "";
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.lpstrFile = file;
  ofn.nMaxFile = 259;
  EXPECT_FALSE(GetOpenFileNameA(&ofn));
  EXPECT_EQ(static_cast<DWORD>(CDERR_DIALOGFAILURE), CommDlgExtendedError());
  EXPECT_EQ(nullptr, GetActiveWindow());
  EXPECT_EQ("", testing::internal::GetCapturedStderr());
}

TEST(NoDisplay, NothingIsShownAndGtkIsNotLoaded) {
  ExpectNothingShown();
  EXPECT_FALSE(ToolkitLoaded());
}

TEST(NoDisplay, ADisplayThatCannotBeOpenedShowsNothingEither) {
  setenv("DISPLAY", ":4711", 1);
  ExpectNothingShown();
  // Once failed, the process does not try again.
  ExpectNothingShown();
  unsetenv("DISPLAY");
}

TEST(NoDisplay, BadOpenFileStructuresFailBeforeAnyWindow) {
  char file[16] = "";
  OPENFILENAMEW wide{};
  wide.lStructSize = 12;
  EXPECT_FALSE(GetOpenFileNameW(&wide));
  EXPECT_EQ(static_cast<DWORD>(CDERR_STRUCTSIZE), CommDlgExtendedError());
  OPENFILENAMEA hooked{};
  hooked.lStructSize = sizeof hooked;
  hooked.lpstrFile = file;
  hooked.nMaxFile = sizeof file;
  hooked.Flags = OFN_ENABLEHOOK;
  EXPECT_FALSE(GetOpenFileNameA(&hooked));
  EXPECT_EQ(static_cast<DWORD>(CDERR_INITIALIZATION), CommDlgExtendedError());
}

TEST(MulDiv, RoundsHalfAwayFromZero) {
  struct Row {
    int number, numerator, denominator, expected;
  };
  const Row rows[] = {{151, 13, 8, 245}, {5, 13, 8, 8},      {-5, 13, 8, -8},  {3, 1, 2, 2},
                      {-3, 1, 2, -2},    {3, -1, 2, -2},     {7, 3, 0, -1},    {0x7FFFFFFF, 2, 1, -1},
                      {0x40000000, 4, 2, -1}, {-0x40000000, 4, 2, -0x7FFFFFFF - 1}};
  for (const Row& r : rows)
    EXPECT_EQ(r.expected, MulDiv(r.number, r.numerator, r.denominator)) << r.number << " " << r.numerator;
}

}  // namespace
