// Modal dialog boxes: DialogBoxParam, EndDialog, the default dialog handling and MapDialogRect.
#include <platform/module.h>

#include <new>

#include "dialog/dialog_template.h"
#include "dialog/window_text.h"
#include "dialog/windows.h"
#include "nls/utf8.h"

namespace platform::dialog {
namespace {

// The first control that Tab reaches: a visible, enabled tab stop, in template order.
HWND FirstTabStop(Toolkit& toolkit, const Window& dialog) {
  for (HWND c : dialog.controls) {
    WindowPtr w = Lookup(c);
    if (w && (w->style & WS_TABSTOP) && toolkit.IsVisible(c) && toolkit.IsEnabled(c)) return c;
  }
  return nullptr;
}

LRESULT CALLBACK DialogWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DialogMessage(hwnd, msg, wParam, lParam, true);
}

POINT OwnerOrigin(Toolkit& toolkit, HWND owner) {
  RECT r{0, 0, 0, 0};
  if (owner) toolkit.GetRect(owner, &r);
  return {r.left, r.top};
}

// Centres the dialog in the work area of the owner's monitor (DS_CENTER).
POINT Centred(Toolkit& toolkit, HWND owner, int width, int height) {
  RECT ownerRect{0, 0, 0, 0};
  int monitor = owner && toolkit.GetRect(owner, &ownerRect) ? toolkit.MonitorAt(ownerRect) : -1;
  MonitorSpec spec{};
  if (!toolkit.Monitor(monitor >= 0 ? monitor : toolkit.PrimaryMonitor(), &spec)) return {0, 0};
  return {spec.work.left + (spec.work.right - spec.work.left - width) / 2,
          spec.work.top + (spec.work.bottom - spec.work.top - height) / 2};
}

INT_PTR RunDialog(const void* data, size_t size, HWND owner, DLGPROC proc, LPARAM param) {
  DialogTemplate t;
  if (!proc || !data || !ReadDialogTemplate(data, size, &t)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  WindowPtr ownerWindow = owner ? TopLevelOf(owner) : nullptr;
  if (owner && !ownerWindow) return -1;
  Toolkit* toolkit = TheToolkit();
  if (!toolkit) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return -1;
  }

  auto dialog = std::make_shared<Window>();
  dialog->hwnd = NewHandle();
  dialog->kind = WindowKind::kDialog;
  dialog->thread = GetCurrentThreadId();
  dialog->owner = ownerWindow ? ownerWindow->hwnd : nullptr;
  dialog->style = t.style;
  dialog->proc = proc;
  dialog->baseUnits = BaseUnitsOf(t, *toolkit);

  DialogSpec spec{};
  spec.hwnd = dialog->hwnd;
  spec.owner = dialog->owner;
  spec.caption = nls::ToUtf8(t.caption);
  spec.style = t.style;
  RECT client = DialogUnitsToPixels(dialog->baseUnits, t.x, t.y, t.cx, t.cy);
  spec.width = client.right - client.left;
  spec.height = client.bottom - client.top;
  POINT origin = OwnerOrigin(*toolkit, dialog->owner);
  spec.position = (t.style & DS_CENTER) ? Centred(*toolkit, dialog->owner, spec.width, spec.height)
                                        : POINT{origin.x + client.left, origin.y + client.top};
  spec.points = t.hasFont ? t.points : 8;
  spec.defaultId = IDOK;

  std::vector<WindowPtr> controls;
  for (const TemplateItem& item : t.items) {
    auto c = std::make_shared<Window>();
    if (!ControlKindOf(item, &c->control)) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return -1;
    }
    c->hwnd = NewHandle();
    c->kind = WindowKind::kControl;
    c->thread = dialog->thread;
    c->parent = dialog->hwnd;
    c->id = item.id;
    c->style = item.style;
    dialog->controls.push_back(c->hwnd);
    if (c->control == ControlKind::kDefPushButton) spec.defaultId = c->id;
    spec.controls.push_back({c->hwnd, c->control, c->id, item.style, nls::ToUtf8(item.text),
                             DialogUnitsToPixels(dialog->baseUnits, item.x, item.y, item.cx, item.cy)});
    controls.push_back(std::move(c));
  }

  TopLevelScope scope(*toolkit, dialog, std::move(controls), DialogWindowProc);
  if (!toolkit->CreateDialogWindow(spec)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return -1;
  }
  HWND focus = FirstTabStop(*toolkit, *dialog);
  if (proc(dialog->hwnd, WM_INITDIALOG, reinterpret_cast<WPARAM>(focus), param)) {
    // The procedure may have hidden or disabled the control meant for the focus.
    if (HWND first = FirstTabStop(*toolkit, *dialog)) toolkit->Focus(first);
  }
  return RunModal(*toolkit, *dialog);
}

}  // namespace

LRESULT DialogMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool wide) {
  WindowPtr dialog = Lookup(hwnd);
  if (!dialog || msg == WM_NULL) return 0;
  if (dialog->proc(hwnd, msg, wParam, lParam)) return TRUE;
  // What the dialog procedure leaves: the close box stands for the Cancel button, unless that
  // button is disabled.
  if (msg == WM_CLOSE) {
    WindowPtr cancel = FindControl(hwnd, IDCANCEL);
    Toolkit* toolkit = TheToolkit();
    if (cancel && toolkit && !toolkit->IsEnabled(cancel->hwnd)) return 0;
    return DialogMessage(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                         reinterpret_cast<LPARAM>(cancel ? cancel->hwnd : nullptr), wide);
  }
  return DefaultMessage(hwnd, msg, wParam, lParam, wide);
}

}  // namespace platform::dialog

using namespace platform::dialog;

INT_PTR WINAPI DialogBoxIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATEW hDialogTemplate, HWND hWndParent,
                                       DLGPROC lpDialogFunc, LPARAM dwInitParam) {
  try {
    // A template in memory carries no size of its own.
    return RunDialog(hDialogTemplate, static_cast<size_t>(-1) / 2, hWndParent, lpDialogFunc, dwInitParam);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return -1;
  }
}

INT_PTR WINAPI DialogBoxParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                               LPARAM dwInitParam) {
  HRSRC res = FindResourceW(hInstance, lpTemplateName, RT_DIALOG);
  HGLOBAL loaded = res ? LoadResource(hInstance, res) : nullptr;
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data) return -1;
  try {
    return RunDialog(data, SizeofResource(hInstance, res), hWndParent, lpDialogFunc, dwInitParam);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return -1;
  }
}

INT_PTR WINAPI DialogBoxParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                               LPARAM dwInitParam) {
  if (IS_INTRESOURCE(lpTemplateName))
    return DialogBoxParamW(hInstance, reinterpret_cast<LPCWSTR>(lpTemplateName), hWndParent, lpDialogFunc,
                           dwInitParam);
  std::u16string name = WideFromText(TextFromAnsi(lpTemplateName));
  return DialogBoxParamW(hInstance, name.c_str(), hWndParent, lpDialogFunc, dwInitParam);
}

BOOL WINAPI EndDialog(HWND hDlg, INT_PTR nResult) {
  WindowPtr dialog = Lookup(hDlg);
  if (!dialog || dialog->kind != WindowKind::kDialog) return FALSE;
  EndModal(*dialog, nResult);
  return TRUE;
}

BOOL WINAPI MapDialogRect(HWND hDlg, LPRECT lpRect) {
  WindowPtr dialog = Lookup(hDlg);
  if (!dialog || dialog->kind != WindowKind::kDialog || !lpRect) return FALSE;
  RECT r = *lpRect;
  POINT u = dialog->baseUnits;
  *lpRect = {MulDiv(r.left, u.x, 4), MulDiv(r.top, u.y, 8), MulDiv(r.right, u.x, 4), MulDiv(r.bottom, u.y, 8)};
  return TRUE;
}
