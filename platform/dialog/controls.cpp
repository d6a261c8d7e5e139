// Window texts, check boxes, visibility, enabling and the control messages.
#include "dialog/window_text.h"
#include "dialog/windows.h"

using namespace platform::dialog;

namespace {

// The toolkit, for a window that exists; nullptr (and the last error) otherwise.
Toolkit* ToolkitFor(HWND hwnd) {
  if (!Lookup(hwnd)) return nullptr;
  Toolkit* toolkit = TheToolkit();
  if (!toolkit) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return toolkit;
}

bool IsCheckBox(HWND hwnd) {
  WindowPtr w = Lookup(hwnd);
  return w && (w->control == ControlKind::kCheckBox || w->control == ControlKind::kAutoCheckBox) &&
         w->kind == WindowKind::kControl;
}

HWND ItemOf(HWND hDlg, int id) {
  WindowPtr c = FindControl(hDlg, id);
  return c ? c->hwnd : nullptr;
}

BOOL SetText(HWND hwnd, const std::string& utf8) {
  Toolkit* toolkit = ToolkitFor(hwnd);
  if (!toolkit) return FALSE;
  toolkit->SetText(hwnd, utf8);
  return TRUE;
}

std::string GetText(HWND hwnd) {
  Toolkit* toolkit = ToolkitFor(hwnd);
  return toolkit ? toolkit->GetText(hwnd) : std::string();
}

// A missing item reads as the empty text.
template <typename Char>
UINT ItemText(HWND hDlg, int id, Char* buffer, int max, int(WINAPI* get)(HWND, Char*, int)) {
  HWND item = ItemOf(hDlg, id);
  if (!item) {
    CopyText(std::basic_string<Char>(), buffer, max);
    return 0;
  }
  return static_cast<UINT>(get(item, buffer, max));
}

}  // namespace

namespace platform::dialog {

LRESULT DefaultMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, bool wide) {
  WindowPtr w = Lookup(hWnd);
  if (!w) return 0;
  switch (Msg) {
    case WM_SETTEXT:
      return wide ? SetWindowTextW(hWnd, reinterpret_cast<LPCWSTR>(lParam))
                  : SetWindowTextA(hWnd, reinterpret_cast<LPCSTR>(lParam));
    case WM_GETTEXT:
      return wide ? GetWindowTextW(hWnd, reinterpret_cast<LPWSTR>(lParam), static_cast<int>(wParam))
                  : GetWindowTextA(hWnd, reinterpret_cast<LPSTR>(lParam), static_cast<int>(wParam));
    case WM_GETTEXTLENGTH:
      return wide ? GetWindowTextLengthW(hWnd) : GetWindowTextLengthA(hWnd);
    case BM_GETCHECK:
      if (Toolkit* toolkit = ToolkitFor(hWnd); toolkit && IsCheckBox(hWnd)) return toolkit->GetCheck(hWnd);
      return 0;
    case BM_SETCHECK:
      if (Toolkit* toolkit = ToolkitFor(hWnd); toolkit && IsCheckBox(hWnd))
        toolkit->SetCheck(hWnd, static_cast<UINT>(wParam));
      return 0;
    case EM_SETREADONLY:
      if (Toolkit* toolkit = ToolkitFor(hWnd); toolkit && w->control == ControlKind::kEdit) {
        toolkit->SetReadOnly(hWnd, wParam != 0);
        return TRUE;
      }
      return FALSE;
    default:
      return 0;
  }
}

}  // namespace platform::dialog


namespace {

// A dialog's own thread sends straight to its procedure, as the dialog manager does.
LRESULT SendToWindow(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, bool wide) {
  WindowPtr w = Lookup(hWnd);
  if (w && w->kind == WindowKind::kDialog && w->thread == GetCurrentThreadId())
    return DialogMessage(hWnd, Msg, wParam, lParam, wide);
  return DefaultMessage(hWnd, Msg, wParam, lParam, wide);
}

}  // namespace

HWND WINAPI GetDlgItem(HWND hDlg, int nIDDlgItem) { return ItemOf(hDlg, nIDDlgItem); }

int WINAPI GetDlgCtrlID(HWND hWnd) {
  WindowPtr w = Lookup(hWnd);
  return w && w->kind == WindowKind::kControl ? w->id : 0;
}

BOOL WINAPI SetWindowTextW(HWND hWnd, LPCWSTR lpString) { return SetText(hWnd, TextFromWide(lpString)); }
BOOL WINAPI SetWindowTextA(HWND hWnd, LPCSTR lpString) { return SetText(hWnd, TextFromAnsi(lpString)); }

int WINAPI GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount) {
  return CopyText(WideFromText(GetText(hWnd)), lpString, nMaxCount);
}
int WINAPI GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount) {
  return CopyText(AnsiFromText(GetText(hWnd)), lpString, nMaxCount);
}
int WINAPI GetWindowTextLengthW(HWND hWnd) { return static_cast<int>(WideFromText(GetText(hWnd)).size()); }
int WINAPI GetWindowTextLengthA(HWND hWnd) { return static_cast<int>(AnsiFromText(GetText(hWnd)).size()); }

BOOL WINAPI SetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPCWSTR lpString) {
  HWND item = ItemOf(hDlg, nIDDlgItem);
  return item ? SetWindowTextW(item, lpString) : FALSE;
}
BOOL WINAPI SetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPCSTR lpString) {
  HWND item = ItemOf(hDlg, nIDDlgItem);
  return item ? SetWindowTextA(item, lpString) : FALSE;
}

UINT WINAPI GetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPWSTR lpString, int cchMax) {
  return ItemText(hDlg, nIDDlgItem, lpString, cchMax, GetWindowTextW);
}
UINT WINAPI GetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPSTR lpString, int cchMax) {
  return ItemText(hDlg, nIDDlgItem, lpString, cchMax, GetWindowTextA);
}

BOOL WINAPI CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck) {
  HWND item = ItemOf(hDlg, nIDButton);
  if (!item) return FALSE;
  SendMessageW(item, BM_SETCHECK, uCheck, 0);
  return TRUE;
}

UINT WINAPI IsDlgButtonChecked(HWND hDlg, int nIDButton) {
  HWND item = ItemOf(hDlg, nIDButton);
  return item ? static_cast<UINT>(SendMessageW(item, BM_GETCHECK, 0, 0)) : 0;
}

BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow) {
  Toolkit* toolkit = ToolkitFor(hWnd);
  if (!toolkit) return FALSE;
  BOOL was = toolkit->IsVisible(hWnd);
  toolkit->SetVisible(hWnd, nCmdShow != SW_HIDE);
  return was;
}

BOOL WINAPI IsWindowVisible(HWND hWnd) {
  Toolkit* toolkit = ToolkitFor(hWnd);
  return toolkit && toolkit->IsVisible(hWnd) ? TRUE : FALSE;
}

BOOL WINAPI EnableWindow(HWND hWnd, BOOL bEnable) {
  Toolkit* toolkit = ToolkitFor(hWnd);
  if (!toolkit) return FALSE;
  BOOL wasDisabled = !toolkit->IsEnabled(hWnd);
  toolkit->SetEnabled(hWnd, bEnable != FALSE);
  return wasDisabled;
}

BOOL WINAPI IsWindowEnabled(HWND hWnd) {
  Toolkit* toolkit = ToolkitFor(hWnd);
  return toolkit && toolkit->IsEnabled(hWnd) ? TRUE : FALSE;
}

LRESULT WINAPI SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  return SendToWindow(hWnd, Msg, wParam, lParam, true);
}
LRESULT WINAPI SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  return SendToWindow(hWnd, Msg, wParam, lParam, false);
}
