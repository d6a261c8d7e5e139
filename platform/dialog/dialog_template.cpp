// Reading DIALOG templates and mapping their dialog units to pixels.
#include "dialog/dialog_template.h"

#include <cstring>

namespace platform::dialog {
namespace {

// A bounded reader of the template's WORDs; every read past the end fails the whole template.
class Reader {
 public:
  Reader(const void* data, size_t size) : base_(static_cast<const unsigned char*>(data)), size_(size) {}

  bool Word(WORD* v) {
    if (size_ < 2 || pos_ > size_ - 2) return false;
    std::memcpy(v, base_ + pos_, 2);
    pos_ += 2;
    return true;
  }
  bool Bytes(void* out, size_t n) {
    if (n > size_ || pos_ > size_ - n) return false;
    std::memcpy(out, base_ + pos_, n);
    pos_ += n;
    return true;
  }
  bool Skip(size_t n) {
    if (n > size_ || pos_ > size_ - n) return false;
    pos_ += n;
    return true;
  }
  // Items start on a DWORD boundary of the template.
  bool AlignDword() { return Skip((4 - pos_ % 4) % 4); }
  bool String(std::u16string* s) {
    for (WORD c; Word(&c);) {
      if (c == 0) return true;
      s->push_back(static_cast<char16_t>(c));
    }
    return false;
  }
  // A string, or 0xFFFF and an ordinal.
  bool StringOrOrdinal(std::u16string* s, WORD* ordinal) {
    WORD first;
    if (!Word(&first)) return false;
    *ordinal = 0;
    if (first == 0xFFFF) return Word(ordinal);
    if (first == 0) return true;
    s->push_back(static_cast<char16_t>(first));
    return String(s);
  }

 private:
  const unsigned char* base_;
  size_t size_;
  size_t pos_ = 0;
};

bool EqualsAscii(const std::u16string& s, const char* ascii) {
  size_t n = std::strlen(ascii);
  if (s.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    char16_t a = s[i] >= u'a' && s[i] <= u'z' ? s[i] - 32 : s[i];
    char b = ascii[i] >= 'a' && ascii[i] <= 'z' ? ascii[i] - 32 : ascii[i];
    if (a != static_cast<char16_t>(b)) return false;
  }
  return true;
}

WORD AtomOf(const TemplateItem& item) {
  if (item.classAtom) return item.classAtom;
  if (EqualsAscii(item.className, "Button")) return 0x80;
  if (EqualsAscii(item.className, "Edit")) return 0x81;
  if (EqualsAscii(item.className, "Static")) return 0x82;
  return 0;
}

}  // namespace

bool ReadDialogTemplate(const void* data, size_t size, DialogTemplate* out) {
  Reader r(data, size);
  DLGTEMPLATE head;
  if (!r.Bytes(&head, sizeof head)) return false;
  // DLGTEMPLATEEX starts with version 1 and the signature 0xFFFF.
  if ((head.style & 0xFFFF0000u) == 0xFFFF0000u && (head.style & 0xFFFF) == 1) return false;
  out->style = head.style;
  out->x = head.x;
  out->y = head.y;
  out->cx = head.cx;
  out->cy = head.cy;
  std::u16string menu, cls;
  WORD menuId, classId;
  if (!r.StringOrOrdinal(&menu, &menuId) || !menu.empty() || menuId) return false;
  if (!r.StringOrOrdinal(&cls, &classId) || !r.String(&out->caption)) return false;
  if (head.style & DS_SETFONT) {
    out->hasFont = true;
    if (!r.Word(&out->points) || !r.String(&out->face)) return false;
  }
  out->items.resize(head.cdit);
  for (TemplateItem& item : out->items) {
    DLGITEMTEMPLATE t;
    WORD textOrdinal, extra;
    if (!r.AlignDword() || !r.Bytes(&t, sizeof t)) return false;
    item.style = t.style;
    item.x = t.x;
    item.y = t.y;
    item.cx = t.cx;
    item.cy = t.cy;
    item.id = t.id;
    if (!r.StringOrOrdinal(&item.className, &item.classAtom)) return false;
    if (!r.StringOrOrdinal(&item.text, &textOrdinal) || !r.Word(&extra) || !r.Skip(extra)) return false;
  }
  return true;
}

bool ControlKindOf(const TemplateItem& item, ControlKind* kind) {
  switch (AtomOf(item)) {
    case 0x80:
      switch (item.style & BS_TYPEMASK) {
        case BS_PUSHBUTTON: *kind = ControlKind::kPushButton; return true;
        case BS_DEFPUSHBUTTON: *kind = ControlKind::kDefPushButton; return true;
        case BS_CHECKBOX: *kind = ControlKind::kCheckBox; return true;
        case BS_AUTOCHECKBOX: *kind = ControlKind::kAutoCheckBox; return true;
        case BS_GROUPBOX: *kind = ControlKind::kGroupBox; return true;
        default: return false;
      }
    case 0x81:
      *kind = ControlKind::kEdit;
      return (item.style & ES_MULTILINE) == 0;
    case 0x82:
      switch (item.style & SS_TYPEMASK) {
        case SS_LEFT:
        case SS_CENTER:
        case SS_RIGHT:
        case SS_LEFTNOWORDWRAP: *kind = ControlKind::kStatic; return true;
        default: return false;
      }
    default:
      return false;
  }
}

POINT BaseUnitsOf(const DialogTemplate& dialog, Toolkit& toolkit) {
  if (!dialog.hasFont) return {8, 16};
  if (dialog.points == 8 && (EqualsAscii(dialog.face, "MS Sans Serif") || EqualsAscii(dialog.face, "MS Shell Dlg")))
    return {6, 13};
  return toolkit.MeasureBaseUnits(dialog.points);
}

RECT DialogUnitsToPixels(POINT baseUnits, short x, short y, short cx, short cy) {
  LONG left = MulDiv(x, baseUnits.x, 4), top = MulDiv(y, baseUnits.y, 8);
  return {left, top, left + MulDiv(cx, baseUnits.x, 4), top + MulDiv(cy, baseUnits.y, 8)};
}

}  // namespace platform::dialog
