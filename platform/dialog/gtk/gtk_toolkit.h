// The toolkit of the dialog layer made with GTK 3. Every method hands its work to the UI thread;
// the widget table below is touched on that thread only.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <unordered_map>

#include "dialog/gtk/ui_thread.h"
#include "dialog/toolkit.h"

namespace platform::dialog::gtk {

enum class TopKind { kNone, kDialog, kMessageBox, kFileDialog };

// One window or control. Owned by the table; the widgets by GTK (a top-level window's destruction
// takes its controls along).
struct Widget {
  GtkWidget* widget = nullptr;
  HWND top = nullptr;  // the top-level window itself, or a control's dialog
  TopKind topKind = TopKind::kNone;
  ControlKind control = ControlKind::kStatic;
  int id = 0;
  std::string text;      // as the caller set it ('&' marks included), for all but edits
  RECT rect{0, 0, 0, 0};  // a control: pixels in its dialog's client area
  bool noPrefix = false;      // a static that shows '&' as it is
  gulong clickedHandler = 0;  // check boxes: blocked while the caller sets the state
  // Top-level windows.
  GtkWidget* inputShield = nullptr;  // a dialog's event box that takes the input while disabled
  bool enabled = true;
  POINT position{0, 0};
  int width = 0, height = 0;
  HWND cancelButton = nullptr;
  HWND defaultButton = nullptr;
  int defaultId = IDOK;
  FileDialogResult fileChoice;
};

class GtkToolkit final : public Toolkit {
 public:
  bool Start() { return ui_.Start(); }

  POINT MeasureBaseUnits(int points) override;
  bool CreateDialogWindow(const DialogSpec& spec) override;
  bool CreateMessageBox(const MessageBoxSpec& spec) override;
  bool CreateFileDialog(const FileDialogSpec& spec) override;
  FileDialogResult FileDialogChoice(HWND hwnd) override;
  void Present(HWND hwnd) override;
  void DestroyWindow(HWND hwnd) override;
  void SetVisible(HWND hwnd, bool visible) override;
  bool IsVisible(HWND hwnd) override;
  void SetEnabled(HWND hwnd, bool enabled) override;
  bool IsEnabled(HWND hwnd) override;
  void SetText(HWND hwnd, const std::string& utf8) override;
  std::string GetText(HWND hwnd) override;
  void SetReadOnly(HWND hwnd, bool readOnly) override;
  void SetCheck(HWND hwnd, UINT state) override;
  UINT GetCheck(HWND hwnd) override;
  void Focus(HWND hwnd) override;
  bool GetRect(HWND hwnd, RECT* rect) override;
  void Move(HWND hwnd, int x, int y) override;
  void Resize(HWND hwnd, int width, int height) override;
  int MonitorAt(const RECT& rect) override;
  int PrimaryMonitor() override;
  bool Monitor(int index, MonitorSpec* spec) override;

  // UI thread only.
  Widget* Find(HWND hwnd);
  Widget& Add(HWND hwnd, Widget widget);
  // Runs work with the widget on the UI thread; nothing when the window is gone.
  template <typename Work>
  void With(HWND hwnd, Work work) {
    ui_.Run([&] {
      if (Widget* w = Find(hwnd)) work(*w);
    });
  }
  // Enters a top-level window with the signals all of them share (the close box, moves).
  Widget& AddTopLevel(HWND hwnd, GtkWidget* window, TopKind kind, const std::string& text);

 private:
  std::unordered_map<HWND, Widget> widgets_;  // UI thread
  UiThread ui_;  // last: stopped before the table goes
};

// The one toolkit of the process (its destructor stops the UI thread at exit).
GtkToolkit& Instance();

// Windows' "&x" marks the mnemonic x ("&&" is a plain "&"); GTK marks it "_x".
std::string MnemonicText(const std::string& text);
// Edits that are read-only keep the dialog's colour, which tells them from the ones that take typing.
void SetEntryReadOnly(GtkWidget* entry, bool readOnly);
// Posts to a window of the dialog layer (the toolkit's only way back to it).
void Post(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace platform::dialog::gtk
