// The probe dialog of the dialog tests (probe_dialog.dlg, DIALOG 100 of the test program) and a
// dialog procedure made of test hooks.
#pragma once

#include <platform.h>

#include <functional>
#include <future>

namespace dialog_test {

constexpr int kProbeDialog = 100;
constexpr int kNameEdit = 100;
constexpr int kNameLabel = 101;
constexpr int kRememberBox = 102;
constexpr int kPasswordEdit = 104;
constexpr const char* kProbeCaption = "Probe";

struct ProbeHooks {
  std::function<void(HWND)> init;  // WM_INITDIALOG
  // WM_COMMAND; false leaves it to the default: IDOK and IDCANCEL end the dialog with their id.
  std::function<bool(HWND, int id, int code, HWND control)> command;
};

INT_PTR RunProbe(ProbeHooks hooks, HWND owner = nullptr);
// On a thread of its own.
std::future<INT_PTR> RunProbeAsync(ProbeHooks hooks);

// A control's rectangle in the template, in dialog units (left, top, width, height).
struct DialogUnits {
  short x, y, cx, cy;
};
DialogUnits ProbeUnits(int id);
// What Windows draws it at for "MS Sans Serif" 8 point: base units 6 by 13.
RECT ProbePixels(int id);

}  // namespace dialog_test
