// The interface between the dialog layer and the toolkit that draws its windows (GTK, in
// libplatform_gtk.so, loaded on the first window). Every call may come from any thread and runs on
// the toolkit's user-interface thread before it returns; windows are named by their HWND, so a
// call for a window that is already gone does nothing. The toolkit reports input by posting to
// the windows' HWNDs: WM_COMMAND (a button's id and BN_CLICKED, the button's HWND) from buttons,
// WM_COMMAND IDCANCEL from Escape in a dialog, WM_CLOSE from the close box and from Escape in a
// message box or file dialog, WM_COMMAND IDOK or IDCANCEL when a file dialog ends.
#pragma once

#include <platform/dialog.h>

#include <string>
#include <vector>

namespace platform::dialog {

enum class ControlKind { kPushButton, kDefPushButton, kCheckBox, kAutoCheckBox, kGroupBox, kEdit, kStatic };

struct ControlSpec {
  HWND hwnd;
  ControlKind kind;
  int id;
  DWORD style;       // the template's window and control styles
  std::string text;  // UTF-8
  RECT rect;         // pixels, in the dialog's client area
};

struct DialogSpec {
  HWND hwnd;
  HWND owner;  // NULL, or a top-level window of the toolkit
  std::string caption;
  DWORD style;
  POINT position;  // screen pixels of the client area's corner
  int width;       // client area, pixels
  int height;
  int points;  // font size; the face is always the toolkit's sans-serif
  std::vector<ControlSpec> controls;
  int defaultId;  // the command Enter sends from an edit
};

struct MessageBoxButton {
  int id;
  std::string label;
};

struct MessageBoxSpec {
  HWND hwnd;
  HWND owner;
  std::string text;
  std::string caption;
  const char* iconName;  // a themed icon, or nullptr for none
  std::vector<MessageBoxButton> buttons;
  size_t defaultButton;
};

struct FileFilter {
  std::string name;
  std::vector<std::string> patterns;
};

struct FileDialogSpec {
  HWND hwnd;
  HWND owner;
  std::string title;
  std::vector<FileFilter> filters;
  size_t filter;           // index of the filter in use
  std::string folder;      // where the dialog starts
  std::string fileName;    // the name it proposes, or empty
};

struct FileDialogResult {
  std::string path;  // UTF-8, absolute; empty when cancelled
  size_t filter;
};

struct MonitorSpec {
  RECT monitor;
  RECT work;
  bool primary;
};

class Toolkit {
 public:
  // Horizontal and vertical dialog base units of the toolkit's sans-serif at this size.
  virtual POINT MeasureBaseUnits(int points) = 0;

  // Each builds a hidden top-level window; false when it cannot.
  virtual bool CreateDialogWindow(const DialogSpec& spec) = 0;
  virtual bool CreateMessageBox(const MessageBoxSpec& spec) = 0;
  virtual bool CreateFileDialog(const FileDialogSpec& spec) = 0;
  virtual FileDialogResult FileDialogChoice(HWND hwnd) = 0;
  // Shows a top-level window and gives it the keyboard.
  virtual void Present(HWND hwnd) = 0;
  virtual void DestroyWindow(HWND hwnd) = 0;

  virtual void SetVisible(HWND hwnd, bool visible) = 0;
  virtual bool IsVisible(HWND hwnd) = 0;
  // A disabled top-level window keeps its look and ignores input.
  virtual void SetEnabled(HWND hwnd, bool enabled) = 0;
  virtual bool IsEnabled(HWND hwnd) = 0;
  // A top-level window's text is its caption.
  virtual void SetText(HWND hwnd, const std::string& utf8) = 0;
  virtual std::string GetText(HWND hwnd) = 0;
  virtual void SetReadOnly(HWND hwnd, bool readOnly) = 0;
  virtual void SetCheck(HWND hwnd, UINT state) = 0;
  virtual UINT GetCheck(HWND hwnd) = 0;
  virtual void Focus(HWND hwnd) = 0;

  // Screen pixels; a control's rectangle follows its dialog.
  virtual bool GetRect(HWND hwnd, RECT* rect) = 0;
  virtual void Move(HWND hwnd, int x, int y) = 0;
  virtual void Resize(HWND hwnd, int width, int height) = 0;
  // Monitors by index; MonitorAt gives the one that holds most of the rectangle, or -1.
  virtual int MonitorAt(const RECT& rect) = 0;
  virtual int PrimaryMonitor() = 0;
  virtual bool Monitor(int index, MonitorSpec* spec) = 0;

 protected:
  ~Toolkit() = default;
};

// The toolkit, started on first use; nullptr when there is no display. Never unloaded.
Toolkit* TheToolkit();

}  // namespace platform::dialog

// The entry point of the toolkit module: starts its thread and opens the display, or returns
// nullptr (and leaves nothing running) when it cannot.
#define PLATFORM_TOOLKIT_ENTRY "PlatformToolkitStart1"
typedef platform::dialog::Toolkit* (*PlatformToolkitStartFn)();
