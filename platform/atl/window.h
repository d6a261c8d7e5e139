// CWindow: a window handle with the window calls as members.
#pragma once

#include <platform.h>

namespace ATL {

class CWindow {
 public:
  HWND m_hWnd;

  CWindow(HWND hWnd = nullptr) : m_hWnd(hWnd) {}
  operator HWND() const { return m_hWnd; }

  BOOL IsWindow() const { return ::IsWindow(m_hWnd); }
  HWND GetDlgItem(int nID) const { return ::GetDlgItem(m_hWnd, nID); }
  BOOL SetDlgItemText(int nID, LPCTSTR lpszString) { return ::SetDlgItemTextW(m_hWnd, nID, lpszString); }
  UINT GetDlgItemText(int nID, LPTSTR lpStr, int nMaxCount) const {
    return ::GetDlgItemTextW(m_hWnd, nID, lpStr, nMaxCount);
  }
  BOOL CheckDlgButton(int nIDButton, UINT nCheck) { return ::CheckDlgButton(m_hWnd, nIDButton, nCheck); }
  UINT IsDlgButtonChecked(int nIDButton) const { return ::IsDlgButtonChecked(m_hWnd, nIDButton); }
  BOOL SetWindowText(LPCTSTR lpszString) { return ::SetWindowTextW(m_hWnd, lpszString); }
  int GetWindowTextLength() const { return ::GetWindowTextLengthW(m_hWnd); }
  BOOL ShowWindow(int nCmdShow) { return ::ShowWindow(m_hWnd, nCmdShow); }
  BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
  BOOL EnableWindow(BOOL bEnable = TRUE) { return ::EnableWindow(m_hWnd, bEnable); }
  BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return ::SendMessageW(m_hWnd, message, wParam, lParam);
  }
  HWND GetParent() const { return ::GetParent(m_hWnd); }
  HWND GetWindow(UINT nCmd) const { return ::GetWindow(m_hWnd, nCmd); }
  BOOL GetWindowRect(LPRECT lpRect) const { return ::GetWindowRect(m_hWnd, lpRect); }
  BOOL GetClientRect(LPRECT lpRect) const { return ::GetClientRect(m_hWnd, lpRect); }
  BOOL SetWindowPos(HWND hWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags) {
    return ::SetWindowPos(m_hWnd, hWndInsertAfter, x, y, cx, cy, nFlags);
  }

  // Centres a top-level window over hWndCenter, by default its owner, or in the work area of its
  // monitor when there is none (or the owner is hidden); the window is kept inside that area.
  BOOL CenterWindow(HWND hWndCenter = nullptr) {
    if (!hWndCenter) hWndCenter = GetWindow(GW_OWNER);
    if (hWndCenter && !::IsWindowVisible(hWndCenter)) hWndCenter = nullptr;
    RECT window, work, center;
    if (!GetWindowRect(&window)) return FALSE;
    MONITORINFO monitor{sizeof monitor, {}, {}, 0};
    if (!::GetMonitorInfoW(::MonitorFromWindow(hWndCenter ? hWndCenter : m_hWnd, MONITOR_DEFAULTTONEAREST), &monitor))
      return FALSE;
    work = monitor.rcWork;
    if (!hWndCenter || !::GetWindowRect(hWndCenter, &center)) center = work;
    LONG width = window.right - window.left, height = window.bottom - window.top;
    LONG x = (center.left + center.right) / 2 - width / 2;
    LONG y = (center.top + center.bottom) / 2 - height / 2;
    if (x + width > work.right) x = work.right - width;
    if (x < work.left) x = work.left;
    if (y + height > work.bottom) y = work.bottom - height;
    if (y < work.top) y = work.top;
    return SetWindowPos(nullptr, x, y, -1, -1, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
};

}  // namespace ATL
