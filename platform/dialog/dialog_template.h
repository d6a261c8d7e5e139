// DIALOG templates (DLGTEMPLATE with its DLGITEMTEMPLATEs) read into a layout in pixels.
#pragma once

#include <platform/dialog.h>

#include <cstddef>
#include <string>
#include <vector>

#include "dialog/toolkit.h"

namespace platform::dialog {

struct TemplateItem {
  DWORD style = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  WORD id = 0;
  WORD classAtom = 0;         // 0x80 Button, 0x81 Edit, 0x82 Static...; 0 when named
  std::u16string className;   // when not an atom
  std::u16string text;
};

struct DialogTemplate {
  DWORD style = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  std::u16string caption;
  bool hasFont = false;
  WORD points = 0;
  std::u16string face;
  std::vector<TemplateItem> items;
};

// False for a template that ends early, an extended template or a menu (neither is drawn here).
bool ReadDialogTemplate(const void* data, size_t size, DialogTemplate* out);

// The control a template item asks for; false for one this layer does not draw.
bool ControlKindOf(const TemplateItem& item, ControlKind* kind);

// Windows' base units at 96 DPI: the system font's without DS_SETFONT, "MS Sans Serif" 8 point's
// for that font, and otherwise those of the font the toolkit draws.
POINT BaseUnitsOf(const DialogTemplate& dialog, Toolkit& toolkit);

// Dialog units to pixels, as MapDialogRect does.
RECT DialogUnitsToPixels(POINT baseUnits, short x, short y, short cx, short cy);

}  // namespace platform::dialog
