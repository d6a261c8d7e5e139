// Windows, modal dialog boxes over DIALOG templates, their controls and message boxes.
//
// Windows are shown by the platform's user-interface thread (started on first use); a caller of
// DialogBoxParam or MessageBox runs the modal loop on its own thread, so its dialog procedure runs
// there too, and dialogs of different threads are shown at once. Without a display nothing is
// shown: DialogBoxParam returns -1 and MessageBox 0.
#pragma once
#include "base.h"
#include "sync.h"
#include "threads.h"

#define ERROR_CONTROL_ID_NOT_FOUND 1421L
#define ERROR_INVALID_MSGBOX_STYLE 1438L

// ---- words of a 32-bit value ----
#define LOWORD(l) ((WORD)(((DWORD_PTR)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((DWORD_PTR)(l)) >> 16) & 0xffff))
#define MAKELONG(a, b) ((LONG)(((WORD)(((DWORD_PTR)(a)) & 0xffff)) | ((DWORD)((WORD)(((DWORD_PTR)(b)) & 0xffff))) << 16))
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))

// nNumber * nNumerator / nDenominator through 64 bits, rounded half away from zero; -1 when the
// denominator is 0 or the result does not fit.
EXTERN_C PLATFORM_API int WINAPI MulDiv(int nNumber, int nNumerator, int nDenominator);

typedef struct tagRECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
} RECT, *PRECT, *LPRECT;
typedef const RECT* LPCRECT;

// ---- window styles ----
#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_MAXIMIZE 0x01000000L
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L

#define WS_EX_DLGMODALFRAME 0x00000001L
#define WS_EX_TOPMOST 0x00000008L
#define WS_EX_CLIENTEDGE 0x00000200L

// ---- dialog styles ----
#define DS_ABSALIGN 0x01L
#define DS_SYSMODAL 0x02L
#define DS_LOCALEDIT 0x20L
#define DS_SETFONT 0x40L
#define DS_MODALFRAME 0x80L
#define DS_NOIDLEMSG 0x100L
#define DS_SETFOREGROUND 0x200L
#define DS_3DLOOK 0x0004L
#define DS_FIXEDSYS 0x0008L
#define DS_NOFAILCREATE 0x0010L
#define DS_CONTROL 0x0400L
#define DS_CENTER 0x0800L
#define DS_CENTERMOUSE 0x1000L
#define DS_CONTEXTHELP 0x2000L
#define DS_SHELLFONT (DS_SETFONT | DS_FIXEDSYS)

// ---- control styles ----
#define BS_PUSHBUTTON 0x00000000L
#define BS_DEFPUSHBUTTON 0x00000001L
#define BS_CHECKBOX 0x00000002L
#define BS_AUTOCHECKBOX 0x00000003L
#define BS_RADIOBUTTON 0x00000004L
#define BS_3STATE 0x00000005L
#define BS_AUTO3STATE 0x00000006L
#define BS_GROUPBOX 0x00000007L
#define BS_USERBUTTON 0x00000008L
#define BS_AUTORADIOBUTTON 0x00000009L
#define BS_TYPEMASK 0x0000000FL
#define BS_LEFTTEXT 0x00000020L

#define ES_LEFT 0x0000L
#define ES_CENTER 0x0001L
#define ES_RIGHT 0x0002L
#define ES_MULTILINE 0x0004L
#define ES_UPPERCASE 0x0008L
#define ES_LOWERCASE 0x0010L
#define ES_PASSWORD 0x0020L
#define ES_AUTOVSCROLL 0x0040L
#define ES_AUTOHSCROLL 0x0080L
#define ES_NOHIDESEL 0x0100L
#define ES_READONLY 0x0800L
#define ES_WANTRETURN 0x1000L
#define ES_NUMBER 0x2000L

#define SS_LEFT 0x00000000L
#define SS_CENTER 0x00000001L
#define SS_RIGHT 0x00000002L
#define SS_LEFTNOWORDWRAP 0x0000000CL
#define SS_TYPEMASK 0x0000001FL
#define SS_NOPREFIX 0x00000080L

// ---- templates (the layout of a DIALOG resource) ----
#pragma pack(push, 2)
typedef struct {
  DWORD style;
  DWORD dwExtendedStyle;
  WORD cdit;
  short x;
  short y;
  short cx;
  short cy;
} DLGTEMPLATE;
typedef DLGTEMPLATE* LPDLGTEMPLATEW;
typedef const DLGTEMPLATE* LPCDLGTEMPLATEW;
typedef const DLGTEMPLATE* LPCDLGTEMPLATEA;
#define LPCDLGTEMPLATE LPCDLGTEMPLATEW

typedef struct {
  DWORD style;
  DWORD dwExtendedStyle;
  short x;
  short y;
  short cx;
  short cy;
  WORD id;
} DLGITEMTEMPLATE;
#pragma pack(pop)

// ---- messages ----
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111

#define BN_CLICKED 0

#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BST_UNCHECKED 0x0000
#define BST_CHECKED 0x0001
#define BST_INDETERMINATE 0x0002

#define EM_SETREADONLY 0x00CF

#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7
#define IDTRYAGAIN 10
#define IDCONTINUE 11

// A dialog procedure: TRUE when it handled the message, FALSE for the default dialog handling.
typedef INT_PTR(CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);

// ---- modal dialog boxes ----
// Runs a modal dialog on the calling thread and returns the value given to EndDialog; -1 when it
// cannot be created (no display, no such template, a template or control this layer does not
// draw). The owner is disabled while the dialog runs. The dialog procedure gets WM_INITDIALOG
// with dwInitParam, then the WM_COMMAND notifications of its buttons; Escape and the close box
// send WM_COMMAND IDCANCEL. Incoming calls of the thread's apartment keep running meanwhile.
EXTERN_C PLATFORM_API INT_PTR WINAPI DialogBoxParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent,
                                                    DLGPROC lpDialogFunc, LPARAM dwInitParam);
EXTERN_C PLATFORM_API INT_PTR WINAPI DialogBoxParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent,
                                                    DLGPROC lpDialogFunc, LPARAM dwInitParam);
EXTERN_C PLATFORM_API INT_PTR WINAPI DialogBoxIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATEW hDialogTemplate,
                                                            HWND hWndParent, DLGPROC lpDialogFunc,
                                                            LPARAM dwInitParam);
// Ends the modal loop of the dialog once its procedure returns; the dialog box returns nResult.
EXTERN_C PLATFORM_API BOOL WINAPI EndDialog(HWND hDlg, INT_PTR nResult);
EXTERN_C PLATFORM_API HWND WINAPI GetDlgItem(HWND hDlg, int nIDDlgItem);
EXTERN_C PLATFORM_API int WINAPI GetDlgCtrlID(HWND hWnd);
EXTERN_C PLATFORM_API BOOL WINAPI SetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPCWSTR lpString);
EXTERN_C PLATFORM_API BOOL WINAPI SetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPCSTR lpString);
EXTERN_C PLATFORM_API UINT WINAPI GetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPWSTR lpString, int cchMax);
EXTERN_C PLATFORM_API UINT WINAPI GetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPSTR lpString, int cchMax);
EXTERN_C PLATFORM_API BOOL WINAPI CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck);
EXTERN_C PLATFORM_API UINT WINAPI IsDlgButtonChecked(HWND hDlg, int nIDButton);
// Dialog units of the dialog's font to pixels.
EXTERN_C PLATFORM_API BOOL WINAPI MapDialogRect(HWND hDlg, LPRECT lpRect);

// ---- windows ----
EXTERN_C PLATFORM_API BOOL WINAPI IsWindow(HWND hWnd);
EXTERN_C PLATFORM_API BOOL WINAPI SetWindowTextW(HWND hWnd, LPCWSTR lpString);
EXTERN_C PLATFORM_API BOOL WINAPI SetWindowTextA(HWND hWnd, LPCSTR lpString);
EXTERN_C PLATFORM_API int WINAPI GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount);
EXTERN_C PLATFORM_API int WINAPI GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount);
EXTERN_C PLATFORM_API int WINAPI GetWindowTextLengthW(HWND hWnd);
EXTERN_C PLATFORM_API int WINAPI GetWindowTextLengthA(HWND hWnd);

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_SHOWNA 8
// Returns whether the window was visible before.
EXTERN_C PLATFORM_API BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow);
EXTERN_C PLATFORM_API BOOL WINAPI IsWindowVisible(HWND hWnd);
// Returns whether the window was disabled before.
EXTERN_C PLATFORM_API BOOL WINAPI EnableWindow(HWND hWnd, BOOL bEnable);
EXTERN_C PLATFORM_API BOOL WINAPI IsWindowEnabled(HWND hWnd);

// Handles WM_SETTEXT, WM_GETTEXT, WM_GETTEXTLENGTH, BM_GETCHECK, BM_SETCHECK and EM_SETREADONLY;
// any other message returns 0.
EXTERN_C PLATFORM_API LRESULT WINAPI SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
EXTERN_C PLATFORM_API LRESULT WINAPI SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);

#define GW_OWNER 4
EXTERN_C PLATFORM_API HWND WINAPI GetWindow(HWND hWnd, UINT uCmd);
// A control's dialog, or a top-level window's owner.
EXTERN_C PLATFORM_API HWND WINAPI GetParent(HWND hWnd);
// The calling thread's active window: the innermost modal window it is running, or NULL.
EXTERN_C PLATFORM_API HWND WINAPI GetActiveWindow(void);

// Screen coordinates of a top-level window's client area (the window manager's frame is not
// part of it), or of a control.
EXTERN_C PLATFORM_API BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect);
EXTERN_C PLATFORM_API BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect);

#define HWND_TOP ((HWND)0)
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOACTIVATE 0x0010
// Moves or sizes a top-level window; the z-order is left to the window manager.
EXTERN_C PLATFORM_API BOOL WINAPI SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy,
                                              UINT uFlags);

// ---- monitors ----
DECLARE_HANDLE(HMONITOR);
#define MONITOR_DEFAULTTONULL 0x00000000
#define MONITOR_DEFAULTTOPRIMARY 0x00000001
#define MONITOR_DEFAULTTONEAREST 0x00000002
#define MONITORINFOF_PRIMARY 0x00000001
typedef struct tagMONITORINFO {
  DWORD cbSize;
  RECT rcMonitor;
  RECT rcWork;
  DWORD dwFlags;
} MONITORINFO, *LPMONITORINFO;
// The monitor that holds most of the window (NULL: the primary one, as the flags allow).
EXTERN_C PLATFORM_API HMONITOR WINAPI MonitorFromWindow(HWND hwnd, DWORD dwFlags);
EXTERN_C PLATFORM_API BOOL WINAPI GetMonitorInfoW(HMONITOR hMonitor, LPMONITORINFO lpmi);

// ---- message boxes ----
#define MB_OK 0x00000000L
#define MB_OKCANCEL 0x00000001L
#define MB_ABORTRETRYIGNORE 0x00000002L
#define MB_YESNOCANCEL 0x00000003L
#define MB_YESNO 0x00000004L
#define MB_RETRYCANCEL 0x00000005L
#define MB_CANCELTRYCONTINUE 0x00000006L
#define MB_TYPEMASK 0x0000000FL
#define MB_ICONHAND 0x00000010L
#define MB_ICONQUESTION 0x00000020L
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONASTERISK 0x00000040L
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONMASK 0x000000F0L
#define MB_DEFBUTTON1 0x00000000L
#define MB_DEFBUTTON2 0x00000100L
#define MB_DEFBUTTON3 0x00000200L
#define MB_DEFBUTTON4 0x00000300L
#define MB_DEFMASK 0x00000F00L
#define MB_APPLMODAL 0x00000000L
#define MB_SYSTEMMODAL 0x00001000L
#define MB_TASKMODAL 0x00002000L
#define MB_SETFOREGROUND 0x00010000L
#define MB_TOPMOST 0x00040000L

// Returns the id of the button chosen (IDOK, IDYES, ...); Escape and the close box choose
// IDCANCEL when the box has a Cancel button (IDOK for a box with OK alone). 0 when the box cannot
// be shown (no display, or flags this layer does not know).
EXTERN_C PLATFORM_API int WINAPI MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType);
EXTERN_C PLATFORM_API int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType);

#define DialogBoxParam DialogBoxParamW
#define DialogBoxIndirectParam DialogBoxIndirectParamW
#define SetDlgItemText SetDlgItemTextW
#define GetDlgItemText GetDlgItemTextW
#define SetWindowText SetWindowTextW
#define GetWindowText GetWindowTextW
#define GetWindowTextLength GetWindowTextLengthW
#define SendMessage SendMessageW
#define GetMonitorInfo GetMonitorInfoW
#define MessageBox MessageBoxW
