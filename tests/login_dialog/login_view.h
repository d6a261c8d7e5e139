// The login dialog as a person sees it: where its controls are on the screen, which of them show,
// and clicks into them. Positions come from the template (dialog units) at Windows' base units for
// "MS Sans Serif" 8 point, 6 by 13.
#pragma once

#include <filesystem>
#include <string>

#include "support/x_session.h"

namespace prompt_test {

struct Units {
  int x, y, cx, cy;
};

// Rectangles of the template, in dialog units.
constexpr Units kLoginEdit{135, 61, 128, 14};
constexpr Units kPasswordEdit{135, 87, 128, 14};
constexpr Units kPasswordLabel{4, 90, 125, 8};
constexpr Units kRealmEdit{11, 17, 298, 14};
constexpr Units kFileEdit{72, 61, 220, 14};
constexpr Units kBrowseButton{297, 61, 15, 14};
constexpr Units kMaySaveBox{121, 110, 104, 10};
constexpr Units kOkButton{102, 128, 50, 16};
constexpr Units kCancelButton{168, 128, 50, 16};
// The left end of the file edit, where neither the user-name edit nor its label draws.
constexpr Units kFileOnly{74, 63, 10, 10};

inline int PixelX(int dlu) { return (dlu * 6 + 2) / 4; }
inline int PixelY(int dlu) { return (dlu * 13 + 4) / 8; }

inline void Click(const testing_support::XWindow& window, Units u) {
  testing_support::ClickAt(window, PixelX(u.x + u.cx / 2), PixelY(u.y + u.cy / 2));
}

// Clicks into an edit and replaces its text by typing.
inline void TypeInto(const testing_support::XWindow& window, Units edit, const std::string& text) {
  Click(window, edit);
  testing_support::PressKeys("ctrl+a BackSpace");
  if (!text.empty()) testing_support::TypeText(text);
}

class LoginView {
 public:
  explicit LoginView(const testing_support::XWindow& window)
      : pixels_(testing_support::CaptureWindow(window)), background_(pixels_.At(2, 2)) {}

  // Something is drawn there: a control's frame, its text.
  bool Shows(Units u) const { return Fraction(u, [&](uint32_t p) { return p != background_; }) > 0.03; }
  // An edit that takes typing is white inside; a read-only one has the dialog's colour.
  bool Editable(Units u) const { return pixels_.At(PixelX(u.x + u.cx / 2), PixelY(u.y + u.cy / 2)) == 0xFFFFFF; }

 private:
  template <typename Test>
  double Fraction(Units u, Test test) const {
    int hits = 0, all = 0;
    for (int y = PixelY(u.y); y < PixelY(u.y + u.cy); ++y)
      for (int x = PixelX(u.x); x < PixelX(u.x + u.cx); ++x, ++all) hits += test(pixels_.At(x, y)) ? 1 : 0;
    return all ? static_cast<double>(hits) / all : 0;
  }

  testing_support::XPixels pixels_;
  uint32_t background_;
};

inline void SaveScreen(const std::string& name) {
  std::filesystem::create_directories(SCREENSHOT_DIR);
  testing_support::Screenshot(std::string(SCREENSHOT_DIR) + "/" + name + ".png");
}

}  // namespace prompt_test
