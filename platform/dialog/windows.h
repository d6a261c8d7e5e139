// The windows of the dialog layer, by HWND, and the modal loop that runs them.
#pragma once

#include <platform/dialog.h>

#include <atomic>
#include <memory>
#include <vector>

#include "dialog/toolkit.h"

namespace platform::dialog {

enum class WindowKind { kDialog, kControl, kMessageBox, kFileDialog };

// Fields without a note are set before the window is entered in the table and read-only after.
struct Window {
  HWND hwnd = nullptr;
  WindowKind kind = WindowKind::kDialog;
  DWORD thread = 0;     // the thread whose modal loop runs the window (a control: its dialog's)
  HWND parent = nullptr;  // a control's dialog
  HWND owner = nullptr;   // a top-level window's owner
  int id = 0;             // a control's id
  ControlKind control = ControlKind::kStatic;
  DWORD style = 0;
  // Dialogs.
  DLGPROC proc = nullptr;
  POINT baseUnits{0, 0};
  std::vector<HWND> controls;  // template order
  // Top-level windows.
  std::atomic<bool> ended{false};
  std::atomic<INT_PTR> result{0};
};

using WindowPtr = std::shared_ptr<Window>;

// A new handle, never handed out before in this process.
HWND NewHandle();
void AddWindow(const WindowPtr& window);
void RemoveWindow(HWND hwnd);
// nullptr, with ERROR_INVALID_WINDOW_HANDLE as the last error, for a handle that names no window.
WindowPtr Lookup(HWND hwnd);
// The dialog's control with that id.
WindowPtr FindControl(HWND dialog, int id);
// The window itself, or a control's dialog.
WindowPtr TopLevelOf(HWND hwnd);

// What every window does with WM_SETTEXT, WM_GETTEXT, WM_GETTEXTLENGTH, BM_GETCHECK, BM_SETCHECK
// and EM_SETREADONLY; wide tells the W calls' strings from the A calls'.
LRESULT DefaultMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool wide);
// A message to a dialog on its own thread: its procedure, then the default dialog handling.
LRESULT DialogMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool wide);

// Ends the window's modal loop with the result (from any thread).
void EndModal(Window& window, INT_PTR result);

// Runs the top-level window's modal loop on the calling thread until EndModal: the owner is
// disabled meanwhile, the window is the thread's active window, and the thread's messages and
// incoming calls are dispatched. A WM_QUIT ends the loop with 0 and is posted again.
INT_PTR RunModal(Toolkit& toolkit, Window& window);

// Enters a top-level window and its controls in the table, with the window procedure that its
// thread's loop dispatches to, and takes them out again when it goes, destroying the toolkit's
// window if one was made.
class TopLevelScope {
 public:
  TopLevelScope(Toolkit& toolkit, WindowPtr window, std::vector<WindowPtr> controls, WNDPROC proc);
  ~TopLevelScope();
  TopLevelScope(const TopLevelScope&) = delete;
  TopLevelScope& operator=(const TopLevelScope&) = delete;

 private:
  Toolkit& toolkit_;
  WindowPtr window_;
  std::vector<WindowPtr> controls_;
};

}  // namespace platform::dialog
