// Modal dialog boxes on a private display, driven through the keyboard and the mouse.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "dialog_probe.h"
#include "support/x_session.h"

using namespace dialog_test;
using namespace testing_support;

namespace {

class DialogBoxTest : public testing::Test {
 protected:
  XSession& session_ = SharedXSession();
};

std::u16string DlgText(HWND dialog, int id) {
  char16_t buffer[256];
  UINT n = GetDlgItemTextW(dialog, id, buffer, 256);
  return std::u16string(buffer, n);
}

RECT ScreenRect(HWND hwnd) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  return r;
}

// Clicks the middle of a probe control.
void ClickControl(const XWindow& window, int id) {
  RECT r = ProbePixels(id);
  ClickAt(window, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

void SaveScreen(const std::string& name) {
  std::filesystem::create_directories(SCREENSHOT_DIR);
  Screenshot(std::string(SCREENSHOT_DIR) + "/" + name + ".png");
}

TEST_F(DialogBoxTest, LaysTheTemplateOutInWindowsPixels) {
  RECT client{}, edit{}, mapped{0, 0, 200, 100};
  auto result = RunProbeAsync({[&](HWND d) {
                                 client = ScreenRect(d);
                                 edit = ScreenRect(GetDlgItem(d, kNameEdit));
                                 MapDialogRect(d, &mapped);
                               },
                               nullptr});
  XWindow window = WaitForWindow(kProbeCaption);
  XGeometry g = WindowGeometry(window);
  SaveScreen("probe");
  PressKeys("Escape");
  EXPECT_EQ(IDCANCEL, result.get());

  // 200 by 100 dialog units at 6 by 13 base units.
  EXPECT_EQ(300, client.right - client.left);
  EXPECT_EQ(163, client.bottom - client.top);
  EXPECT_EQ(300, g.width);
  EXPECT_EQ(163, g.height);
  EXPECT_EQ((RECT{0, 0, 300, 163}).right, mapped.right);
  EXPECT_EQ(163, mapped.bottom);
  RECT expected = ProbePixels(kNameEdit);
  EXPECT_EQ(expected.left, edit.left - client.left);
  EXPECT_EQ(expected.top, edit.top - client.top);
  EXPECT_EQ(expected.right - expected.left, edit.right - edit.left);
  EXPECT_EQ(expected.bottom - expected.top, edit.bottom - edit.top);
}

TEST_F(DialogBoxTest, ControlCallsWorkOnTheDialogsThread) {
  DWORD caller = GetCurrentThreadId();
  DWORD procThread = 0;
  HWND active = nullptr, parent = nullptr, missing = reinterpret_cast<HWND>(1);
  DWORD missingError = 0;
  std::u16string wide, ansiAsWide, template_text;
  char small[4] = "xyz";
  UINT smallCount = 99;
  int length = -1;
  UINT checkedBefore = 9, checkedAfter = 9;
  BOOL wasVisible = FALSE, visibleAfterHide = TRUE, wasDisabled = TRUE, readOnly = FALSE;
  INT_PTR result = RunProbe({[&](HWND d) {
                               procThread = GetCurrentThreadId();
                               active = GetActiveWindow();
                               parent = GetParent(GetDlgItem(d, kNameEdit));
                               missing = GetDlgItem(d, 4242);
                               missingError = GetLastError();
                               template_text = DlgText(d, kNameEdit);
                               SetDlgItemTextW(d, kNameEdit, u"Grüße ✓");
                               wide = DlgText(d, kNameEdit);
                               SetDlgItemTextA(d, kNameEdit, "plain ascii");
                               ansiAsWide = DlgText(d, kNameEdit);
                               smallCount = GetDlgItemTextA(d, kNameEdit, small, sizeof small);
                               length = GetWindowTextLengthW(GetDlgItem(d, kNameEdit));
                               checkedBefore = IsDlgButtonChecked(d, kRememberBox);
                               CheckDlgButton(d, kRememberBox, BST_CHECKED);
                               checkedAfter = IsDlgButtonChecked(d, kRememberBox);
                               wasVisible = ShowWindow(GetDlgItem(d, kPasswordEdit), SW_HIDE);
                               visibleAfterHide = IsWindowVisible(GetDlgItem(d, kPasswordEdit));
                               wasDisabled = EnableWindow(GetDlgItem(d, kNameLabel), FALSE);
                               readOnly = static_cast<BOOL>(
                                   SendMessageW(GetDlgItem(d, kNameEdit), EM_SETREADONLY, TRUE, 0));
                               EndDialog(d, 42);
                             },
                             nullptr});
  EXPECT_EQ(42, result);
  EXPECT_EQ(caller, procThread);
  // Not shown yet, so not active either.
  EXPECT_EQ(nullptr, active);
  EXPECT_NE(nullptr, parent);
  EXPECT_EQ(nullptr, missing);
  EXPECT_EQ(static_cast<DWORD>(ERROR_CONTROL_ID_NOT_FOUND), missingError);
  EXPECT_EQ(u"start", template_text);
  EXPECT_EQ(u"Grüße ✓", wide);
  EXPECT_EQ(u"plain ascii", ansiAsWide);
  EXPECT_EQ(3u, smallCount);
  EXPECT_STREQ("pla", small);
  EXPECT_EQ(11, length);
  EXPECT_EQ(static_cast<UINT>(BST_UNCHECKED), checkedBefore);
  EXPECT_EQ(static_cast<UINT>(BST_CHECKED), checkedAfter);
  EXPECT_TRUE(wasVisible);
  EXPECT_FALSE(visibleAfterHide);
  EXPECT_FALSE(wasDisabled);
  EXPECT_TRUE(readOnly);
  // The dialog and its controls are gone with it.
  EXPECT_FALSE(IsWindow(parent));
  EXPECT_EQ(nullptr, GetActiveWindow());
}

TEST_F(DialogBoxTest, WhatAPersonTypesAndTicksReachesTheProcedure) {
  std::u16string name, password;
  UINT remember = 9;
  std::atomic<int> clicks{0};
  HWND active = nullptr, dialog = nullptr;
  auto result = RunProbeAsync({nullptr, [&](HWND d, int id, int code, HWND control) {
                                 if (id == kRememberBox && code == BN_CLICKED && control == GetDlgItem(d, id)) ++clicks;
                                 if (id != IDOK) return false;
                                 dialog = d;
                                 active = GetActiveWindow();
                                 name = DlgText(d, kNameEdit);
                                 password = DlgText(d, kPasswordEdit);
                                 remember = IsDlgButtonChecked(d, kRememberBox);
                                 return false;
                               }});
  XWindow window = WaitForWindow(kProbeCaption);
  FocusWindow(window);
  ClickControl(window, kNameEdit);
  PressKeys("ctrl+a BackSpace");
  // ASCII: xdotool types other letters by remapping a key for a moment, which GTK may miss.
  TypeText("Juergen");
  ClickControl(window, kPasswordEdit);
  TypeText("s3cret");
  ClickControl(window, kRememberBox);
  ClickControl(window, IDOK);
  EXPECT_EQ(IDOK, result.get());
  EXPECT_EQ(u"Juergen", name);
  EXPECT_EQ(u"s3cret", password);
  EXPECT_EQ(static_cast<UINT>(BST_CHECKED), remember);
  EXPECT_EQ(1, clicks.load());
  EXPECT_EQ(dialog, active);
}

TEST_F(DialogBoxTest, EnterPressesTheDefaultButton) {
  auto result = RunProbeAsync({});
  XWindow window = WaitForWindow(kProbeCaption);
  FocusWindow(window);
  ClickControl(window, kNameEdit);
  PressKeys("Return");
  EXPECT_EQ(IDOK, result.get());
}

TEST_F(DialogBoxTest, EscapeAndTheCloseBoxSendCancel) {
  for (bool closeBox : {false, true}) {
    SCOPED_TRACE(closeBox ? "close box" : "Escape");
    HWND cancelControl = nullptr, expectedControl = nullptr;
    auto result = RunProbeAsync({nullptr, [&](HWND d, int id, int code, HWND control) {
                                   if (id == IDCANCEL && code == BN_CLICKED) {
                                     cancelControl = control;
                                     expectedControl = GetDlgItem(d, IDCANCEL);
                                   }
                                   return false;
                                 }});
    XWindow window = WaitForWindow(kProbeCaption);
    FocusWindow(window);
    if (closeBox)
      PressCloseBox(window);
    else
      PressKeys("Escape");
    EXPECT_EQ(IDCANCEL, result.get());
    EXPECT_NE(nullptr, cancelControl);
    EXPECT_EQ(expectedControl, cancelControl);
    EXPECT_TRUE(WaitForNoWindow(kProbeCaption));
  }
}

TEST_F(DialogBoxTest, DialogsOfTwoThreadsAreShownAtOnceAndEndApart) {
  auto captioned = [](const char16_t* caption) {
    return ProbeHooks{[caption](HWND d) { SetWindowTextW(d, caption); }, nullptr};
  };
  auto first = RunProbeAsync(captioned(u"First"));
  auto second = RunProbeAsync(captioned(u"Second"));
  XWindow one = WaitForWindow("First");
  XWindow two = WaitForWindow("Second");
  SaveScreen("two-threads");

  FocusWindow(two);
  PressKeys("Escape");
  EXPECT_EQ(IDCANCEL, second.get());
  EXPECT_EQ(std::future_status::timeout, first.wait_for(std::chrono::milliseconds(200)));
  EXPECT_EQ("First", WindowTitle(one));

  FocusWindow(one);
  ClickControl(one, IDOK);
  EXPECT_EQ(IDOK, first.get());
}

TEST_F(DialogBoxTest, TheOwnerIgnoresInputWhileItsModalBoxRuns) {
  std::atomic<HWND> dialog{nullptr};
  std::atomic<int> boxResult{-1};
  BOOL enabledAfter = FALSE;
  auto result = RunProbeAsync({[&](HWND d) { dialog = d; }, [&](HWND d, int id, int, HWND) {
                                 if (id != kRememberBox) return false;
                                 boxResult = MessageBoxW(d, u"Nested", u"Nested box", MB_OKCANCEL);
                                 enabledAfter = IsWindowEnabled(d);
                                 return true;
                               }});
  XWindow owner = WaitForWindow(kProbeCaption);
  FocusWindow(owner);
  ClickControl(owner, kRememberBox);
  XWindow box = WaitForWindow("Nested box");
  EXPECT_FALSE(IsWindowEnabled(dialog));
  // Escape and clicks on the owner do nothing while the box is up.
  FocusWindow(owner);
  PressKeys("Escape");
  ClickControl(owner, IDOK);
  EXPECT_EQ(std::future_status::timeout, result.wait_for(std::chrono::milliseconds(200)));
  FocusWindow(box);
  PressKeys("Escape");
  EXPECT_TRUE(WaitForNoWindow("Nested box"));
  FocusWindow(owner);
  ClickControl(owner, IDOK);
  EXPECT_EQ(IDOK, result.get());
  EXPECT_EQ(IDCANCEL, boxResult.load());
  EXPECT_TRUE(enabledAfter);
}

// A template in memory: the header, no menu, the standard class, a caption, then the items.
class TemplateBuilder {
 public:
  TemplateBuilder& Word(WORD w) {
    bytes_.push_back(static_cast<unsigned char>(w));
    bytes_.push_back(static_cast<unsigned char>(w >> 8));
    return *this;
  }
  TemplateBuilder& Dword(DWORD d) { return Word(static_cast<WORD>(d)).Word(static_cast<WORD>(d >> 16)); }
  TemplateBuilder& Text(const std::u16string& s) {
    for (char16_t c : s) Word(c);
    return Word(0);
  }
  TemplateBuilder& Align() {
    while (bytes_.size() % 4) bytes_.push_back(0);
    return *this;
  }
  TemplateBuilder& Dialog(WORD items) {
    Dword(WS_POPUP | WS_CAPTION | WS_SYSMENU).Dword(0).Word(items).Word(0).Word(0).Word(100).Word(50);
    return Word(0).Word(0).Text(u"Built");
  }
  TemplateBuilder& Item(DWORD style, WORD id, WORD atom) {
    Align().Dword(WS_CHILD | WS_VISIBLE | style).Dword(0).Word(5).Word(5).Word(50).Word(14).Word(id);
    return Word(0xFFFF).Word(atom).Text(u"").Word(0);
  }
  const DLGTEMPLATE* get() {
    storage_.assign((bytes_.size() + 3) / 4, 0);
    std::memcpy(storage_.data(), bytes_.data(), bytes_.size());
    return reinterpret_cast<const DLGTEMPLATE*>(storage_.data());
  }

 private:
  std::vector<unsigned char> bytes_;
  std::vector<DWORD> storage_;
};

INT_PTR CALLBACK EndAtOnce(HWND d, UINT msg, WPARAM, LPARAM) {
  if (msg == WM_INITDIALOG) EndDialog(d, 5);
  return FALSE;
}

TEST_F(DialogBoxTest, TemplatesAndOwnersItCannotShowGiveMinusOne) {
  TemplateBuilder good, multiline;
  good.Dialog(1).Item(ES_AUTOHSCROLL, 7, 0x81);
  multiline.Dialog(1).Item(ES_MULTILINE, 7, 0x81);
  EXPECT_EQ(5, DialogBoxIndirectParamW(nullptr, good.get(), nullptr, EndAtOnce, 0));

  SetLastError(0);
  EXPECT_EQ(-1, DialogBoxIndirectParamW(nullptr, multiline.get(), nullptr, EndAtOnce, 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS), GetLastError());
  EXPECT_EQ(-1, DialogBoxParamW(nullptr, MAKEINTRESOURCEW(4711), nullptr, EndAtOnce, 0));
  EXPECT_EQ(-1, DialogBoxParamW(nullptr, MAKEINTRESOURCEW(kProbeDialog), reinterpret_cast<HWND>(0x4711),
                                EndAtOnce, 0));
  EXPECT_EQ(-1, DialogBoxParamW(nullptr, MAKEINTRESOURCEW(kProbeDialog), nullptr, nullptr, 0));
}

}  // namespace
