// MessageBox: a modal box of text, an optional icon and one of the standard button sets.
#include <new>

#include "dialog/window_text.h"
#include "dialog/windows.h"

using namespace platform::dialog;

namespace {

struct ButtonSet {
  std::vector<int> ids;
  int escapeId;  // what Escape and the close box choose; 0: neither works
};

// Indexed by uType & MB_TYPEMASK.
const ButtonSet kButtonSets[] = {
    {{IDOK}, IDOK},
    {{IDOK, IDCANCEL}, IDCANCEL},
    {{IDABORT, IDRETRY, IDIGNORE}, 0},
    {{IDYES, IDNO, IDCANCEL}, IDCANCEL},
    {{IDYES, IDNO}, 0},
    {{IDRETRY, IDCANCEL}, IDCANCEL},
    {{IDCANCEL, IDTRYAGAIN, IDCONTINUE}, IDCANCEL},
};

const char* ButtonLabel(int id) {
  switch (id) {
    case IDOK: return "OK";
    case IDCANCEL: return "Cancel";
    case IDABORT: return "_Abort";
    case IDRETRY: return "_Retry";
    case IDIGNORE: return "_Ignore";
    case IDYES: return "_Yes";
    case IDNO: return "_No";
    case IDTRYAGAIN: return "_Try Again";
    default: return "_Continue";
  }
}

// Themed icon names for MB_ICONHAND, MB_ICONQUESTION, MB_ICONEXCLAMATION and MB_ICONASTERISK.
bool IconName(UINT icon, const char** name) {
  switch (icon) {
    case 0: *name = nullptr; return true;
    case MB_ICONHAND: *name = "dialog-error"; return true;
    case MB_ICONQUESTION: *name = "dialog-question"; return true;
    case MB_ICONEXCLAMATION: *name = "dialog-warning"; return true;
    case MB_ICONASTERISK: *name = "dialog-information"; return true;
    default: return false;
  }
}

// The button ids each box answers to, by its HWND; set before the box is shown.
LRESULT CALLBACK MessageBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WindowPtr box = Lookup(hwnd);
  if (!box) return 0;
  const ButtonSet& set = kButtonSets[box->style & MB_TYPEMASK];
  if (msg == WM_COMMAND) {
    for (int id : set.ids)
      if (id == LOWORD(wParam)) EndModal(*box, id);
  } else if (msg == WM_CLOSE && set.escapeId) {
    EndModal(*box, set.escapeId);
  }
  return 0;
}

int ShowMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) {
  const char* icon;
  if ((type & MB_TYPEMASK) >= std::size(kButtonSets) || !IconName(type & MB_ICONMASK, &icon)) {
    SetLastError(ERROR_INVALID_MSGBOX_STYLE);
    return 0;
  }
  WindowPtr ownerWindow = owner ? TopLevelOf(owner) : nullptr;
  if (owner && !ownerWindow) return 0;
  Toolkit* toolkit = TheToolkit();
  if (!toolkit) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
  }
  auto box = std::make_shared<Window>();
  box->hwnd = NewHandle();
  box->kind = WindowKind::kMessageBox;
  box->thread = GetCurrentThreadId();
  box->owner = ownerWindow ? ownerWindow->hwnd : nullptr;
  box->style = type;

  MessageBoxSpec spec{box->hwnd, box->owner, text, caption, icon, {}, 0};
  const ButtonSet& set = kButtonSets[type & MB_TYPEMASK];
  for (int id : set.ids) spec.buttons.push_back({id, ButtonLabel(id)});
  size_t def = (type & MB_DEFMASK) >> 8;
  spec.defaultButton = def < spec.buttons.size() ? def : 0;

  TopLevelScope scope(*toolkit, box, {}, MessageBoxProc);
  if (!toolkit->CreateMessageBox(spec)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
  }
  return static_cast<int>(RunModal(*toolkit, *box));
}

// Running out of memory shows no box.
template <typename Show>
int Guarded(Show show) {
  try {
    return show();
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
}

}  // namespace

int WINAPI MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType) {
  return Guarded([&] {
    return ShowMessageBox(hWnd, TextFromWide(lpText), lpCaption ? TextFromWide(lpCaption) : "Error", uType);
  });
}

int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
  return Guarded([&] {
    return ShowMessageBox(hWnd, TextFromAnsi(lpText), lpCaption ? TextFromAnsi(lpCaption) : "Error", uType);
  });
}
