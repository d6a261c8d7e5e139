#include "support/x_session.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace testing_support {
namespace {

using Clock = std::chrono::steady_clock;

std::string Xdotool(const std::vector<std::string>& args, bool check = true) {
  Command c;
  c.argv = {"xdotool"};
  c.argv.insert(c.argv.end(), args.begin(), args.end());
  c.timeout = std::chrono::seconds(20);
  CommandResult r = RunCommand(c);
  if (check && r.exit_code != 0)
    throw std::runtime_error(DescribeCommand(c.argv) + " failed: " + r.out + r.err);
  return r.out;
}

// xdotool's --name takes a regular expression; the title must match whole.
std::string ExactTitlePattern(const std::string& title) {
  std::string p = "^";
  for (char c : title) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) p += '\\';
    p += c;
  }
  return p + "$";
}

std::vector<XWindow> VisibleWindows(const std::string& title) {
  std::istringstream out(Xdotool({"search", "--onlyvisible", "--name", ExactTitlePattern(title)}, false));
  std::vector<XWindow> ids;
  for (std::string id; out >> id;) ids.push_back(id);
  return ids;
}

// Runs with an X connection of our own; the server is ours, so failing to reach it is fatal.
template <typename Work>
void WithDisplay(Work work) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) throw std::runtime_error("cannot open the X display");
  work(display);
  XCloseDisplay(display);
}

}  // namespace

XSession::XSession() : dir_("tarvik-x") {
  // -displayfd picks a free display number and writes it once the server accepts connections.
  Command c;
  c.argv = {"Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"};
  server_ = std::make_unique<BackgroundProcess>(c, dir_.path() + "/xvfb.log");
  auto deadline = Clock::now() + std::chrono::seconds(20);
  while (Clock::now() < deadline) {
    std::istringstream log(server_->Log());
    std::string line;
    while (std::getline(log, line))
      if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) display_ = ":" + line;
    if (!display_.empty() || !server_->Running()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (display_.empty()) throw std::runtime_error("Xvfb did not start: " + server_->Log());
  setenv("DISPLAY", display_.c_str(), 1);
  // The toolkit reads and writes its settings here, not in the user's home.
  for (const char* dir : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
    std::string path = dir_.path() + "/" + dir;
    std::filesystem::create_directories(path);
    setenv(dir, path.c_str(), 1);
  }
  setenv("GSETTINGS_BACKEND", "memory", 1);
  // No session bus and no desktop file services: the file chooser looks at local files only and
  // starts no bus of its own.
  setenv("GIO_USE_VFS", "local", 1);
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + dir_.path() + "/no-bus").c_str(), 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  setenv("GDK_BACKEND", "x11", 1);
}

XSession::~XSession() {
  unsetenv("DISPLAY");
  server_->Stop();
}

XSession& SharedXSession() {
  static XSession session;
  return session;
}

XWindow WaitForWindow(const std::string& title, std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  for (;;) {
    std::vector<XWindow> ids = VisibleWindows(title);
    if (!ids.empty()) return ids.front();
    if (Clock::now() >= deadline) throw std::runtime_error("no window titled \"" + title + "\"");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool WaitForNoWindow(const std::string& title, std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (!VisibleWindows(title).empty()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

bool ChooseInFileChooser(const std::string& title, const std::string& path) {
  XWindow chooser = WaitForWindow(title);
  // Each key goes to a chooser that may close at any moment; a key that finds it gone did its job.
  auto keys = [&](const std::string& what) {
    try {
      FocusWindow(chooser);
      PressKeys(what);
    } catch (const std::runtime_error&) {
    }
  };
  // A busy machine may show the location field after the first letters were typed, or let the
  // completion pop-up take a Return: a person then types the path again and presses Return again.
  for (int round = 0; round < 3; ++round) {
    if (WaitForNoWindow(title, std::chrono::milliseconds(0))) return true;
    keys("ctrl+l");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    keys("ctrl+a");
    // A leading "/" opens the chooser's own location pop-up, which takes a moment to show.
    try {
      TypeText(path.substr(0, 1));
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      TypeText(path.substr(1));
    } catch (const std::runtime_error&) {
    }
    for (int press = 0; press < 2; ++press) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      keys("Return");
      if (WaitForNoWindow(title, std::chrono::seconds(3))) return true;
    }
  }
  return false;
}

XGeometry WindowGeometry(const XWindow& window) {
  XGeometry g;
  std::istringstream out(Xdotool({"getwindowgeometry", "--shell", window}));
  for (std::string line; std::getline(out, line);) {
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq);
    int value = std::atoi(line.c_str() + eq + 1);
    if (key == "X") g.x = value;
    if (key == "Y") g.y = value;
    if (key == "WIDTH") g.width = value;
    if (key == "HEIGHT") g.height = value;
  }
  return g;
}

std::string WindowTitle(const XWindow& window) {
  std::string title = Xdotool({"getwindowname", window});
  if (!title.empty() && title.back() == '\n') title.pop_back();
  return title;
}

// Without a window manager nothing raises a window that gets the keyboard: clicks would land on
// whatever lies above it.
void FocusWindow(const XWindow& window) {
  Xdotool({"windowraise", window});
  Xdotool({"windowfocus", "--sync", window});
}

void ClickAt(const XWindow& window, int x, int y) {
  // No --sync: it waits for a motion that never comes when the pointer is there already.
  Xdotool({"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"});
}

void TypeText(const std::string& text) { Xdotool({"type", "--delay", "5", text}); }

void PressKeys(const std::string& keys) {
  std::vector<std::string> args = {"key", "--delay", "20"};
  std::istringstream in(keys);
  for (std::string k; in >> k;) args.push_back(k);
  Xdotool(args);
}

void PressCloseBox(const XWindow& window) {
  WithDisplay([&](Display* display) {
    Window w = static_cast<Window>(std::stoul(window));
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, w, False, NoEventMask, &e);
    XSync(display, False);
  });
}

XPixels CaptureWindow(const XWindow& window) {
  XPixels pixels;
  WithDisplay([&](Display* display) {
    Window w = window.empty() ? DefaultRootWindow(display) : static_cast<Window>(std::stoul(window));
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, w, &attributes)) throw std::runtime_error("no window " + window);
    XImage* image = XGetImage(display, w, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (!image) throw std::runtime_error("cannot read window " + window);
    pixels.width = attributes.width;
    pixels.height = attributes.height;
    pixels.rgb.resize(static_cast<size_t>(pixels.width) * pixels.height);
    for (int y = 0; y < pixels.height; ++y)
      for (int x = 0; x < pixels.width; ++x)
        pixels.rgb[static_cast<size_t>(y) * pixels.width + x] = static_cast<uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF);
    XDestroyImage(image);
  });
  return pixels;
}

void CloseEveryWindow() {
  std::istringstream out(Xdotool({"search", "--onlyvisible", "--name", "."}, false));
  for (std::string id; out >> id;) PressCloseBox(id);
}

void Screenshot(const std::string& png_path) {
  XPixels screen = CaptureWindow("");
  std::vector<guchar> rgb(screen.rgb.size() * 3);
  for (size_t i = 0; i < screen.rgb.size(); ++i) {
    rgb[i * 3] = static_cast<guchar>(screen.rgb[i] >> 16);
    rgb[i * 3 + 1] = static_cast<guchar>(screen.rgb[i] >> 8);
    rgb[i * 3 + 2] = static_cast<guchar>(screen.rgb[i]);
  }
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(rgb.data(), GDK_COLORSPACE_RGB, FALSE, 8, screen.width, screen.height,
                                               screen.width * 3, nullptr, nullptr);
  GError* error = nullptr;
  gboolean saved = gdk_pixbuf_save(pixbuf, png_path.c_str(), "png", &error, nullptr);
  g_object_unref(pixbuf);
  if (!saved) {
    std::string message = error ? error->message : "unknown error";
    g_clear_error(&error);
    throw std::runtime_error("cannot save " + png_path + ": " + message);
  }
}

}  // namespace testing_support
