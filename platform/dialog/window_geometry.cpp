// Window rectangles, moving top-level windows, and monitors (HMONITOR is the toolkit's monitor
// index + 1).
#include "dialog/windows.h"

using namespace platform::dialog;

namespace {

Toolkit* ToolkitOrNull() {
  Toolkit* toolkit = TheToolkit();
  if (!toolkit) SetLastError(ERROR_NOT_SUPPORTED);
  return toolkit;
}

HMONITOR MonitorHandle(int index) {
  return index < 0 ? nullptr : reinterpret_cast<HMONITOR>(static_cast<uintptr_t>(index) + 1);
}

}  // namespace

BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect) {
  if (!lpRect || !Lookup(hWnd)) return FALSE;
  Toolkit* toolkit = ToolkitOrNull();
  return toolkit && toolkit->GetRect(hWnd, lpRect) ? TRUE : FALSE;
}

BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect) {
  RECT r;
  if (!GetWindowRect(hWnd, &r)) return FALSE;
  *lpRect = {0, 0, r.right - r.left, r.bottom - r.top};
  return TRUE;
}

BOOL WINAPI SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags) {
  WindowPtr w = Lookup(hWnd);
  if (!w) return FALSE;
  if (w->kind == WindowKind::kControl) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  Toolkit* toolkit = ToolkitOrNull();
  if (!toolkit) return FALSE;
  if (!(uFlags & SWP_NOMOVE)) toolkit->Move(hWnd, X, Y);
  if (!(uFlags & SWP_NOSIZE)) toolkit->Resize(hWnd, cx, cy);
  return TRUE;
}

HMONITOR WINAPI MonitorFromWindow(HWND hwnd, DWORD dwFlags) {
  Toolkit* toolkit = ToolkitOrNull();
  if (!toolkit) return nullptr;
  RECT r;
  int index = hwnd && GetWindowRect(hwnd, &r) ? toolkit->MonitorAt(r) : -1;
  if (index < 0 && dwFlags != MONITOR_DEFAULTTONULL) index = toolkit->PrimaryMonitor();
  return MonitorHandle(index);
}

BOOL WINAPI GetMonitorInfoW(HMONITOR hMonitor, LPMONITORINFO lpmi) {
  if (!lpmi || lpmi->cbSize < sizeof(MONITORINFO) || !hMonitor) return FALSE;
  Toolkit* toolkit = ToolkitOrNull();
  MonitorSpec spec;
  int index = static_cast<int>(reinterpret_cast<uintptr_t>(hMonitor) - 1);
  if (!toolkit || !toolkit->Monitor(index, &spec)) return FALSE;
  lpmi->rcMonitor = spec.monitor;
  lpmi->rcWork = spec.work;
  lpmi->dwFlags = spec.primary ? MONITORINFOF_PRIMARY : 0;
  return TRUE;
}
