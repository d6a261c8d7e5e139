// A private X display for the dialog tests (Xvfb on a free display number), and a person at it
// (xdotool): finding windows by their title, clicking, typing, and screenshots.
#pragma once

#include <chrono>
#include <memory>
#include <cstdint>
#include <string>
#include <vector>

#include "support/svn_fixtures.h"
#include "support/temp_dir.h"

namespace testing_support {

// Starts Xvfb and points DISPLAY at it, with a throw-away home for the toolkit's settings; stops it
// and unsets DISPLAY again when it goes.
class XSession {
 public:
  XSession();
  ~XSession();
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  const std::string& display() const { return display_; }

 private:
  TempDir dir_;
  std::string display_;
  std::unique_ptr<BackgroundProcess> server_;
};

// The process's session, started on first use (before anything shows a window) and stopped at
// exit, after the platform has closed its connection: GTK ends a process whose display goes away.
XSession& SharedXSession();

struct XGeometry {
  int x = 0, y = 0, width = 0, height = 0;
};

// An X window id, as xdotool prints it.
using XWindow = std::string;

// Waits for a visible window whose title is exactly this; throws when none comes in time.
XWindow WaitForWindow(const std::string& title, std::chrono::milliseconds timeout = std::chrono::seconds(10));
// Waits until no visible window has this title.
bool WaitForNoWindow(const std::string& title, std::chrono::milliseconds timeout = std::chrono::seconds(10));
XGeometry WindowGeometry(const XWindow& window);
std::string WindowTitle(const XWindow& window);

// Raises the window and gives it the keyboard, as a click on its title would.
void FocusWindow(const XWindow& window);
// A left click at a point of the window (pixels from its top-left corner).
void ClickAt(const XWindow& window, int x, int y);
// Types text into the focused control.
void TypeText(const std::string& text);
// Presses keys: "Return", "Escape", "Tab", "ctrl+l", "ctrl+a BackSpace"...
void PressKeys(const std::string& keys);
// Chooses path in the file chooser titled title, as a person would: the location field, the path and
// Return, again while the chooser stays open (the completion pop-up may take a Return, a busy
// machine may show the field after the first letters). False when the chooser stays open.
bool ChooseInFileChooser(const std::string& title, const std::string& path);
// What the window manager's close box sends.
void PressCloseBox(const XWindow& window);
// Presses the close box of every visible window with a title: what a failed test does, so that no
// dialog it left open keeps its thread waiting.
void CloseEveryWindow();

// The whole screen as a PNG file.
void Screenshot(const std::string& png_path);

// What a window shows, pixel by pixel (0xRRGGBB).
struct XPixels {
  int width = 0, height = 0;
  std::vector<uint32_t> rgb;
  uint32_t At(int x, int y) const { return rgb[static_cast<size_t>(y) * width + x]; }
};
// An empty window is the whole screen.
XPixels CaptureWindow(const XWindow& window);

}  // namespace testing_support
