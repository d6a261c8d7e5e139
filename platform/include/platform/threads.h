// Events, waits and the per-thread message queue.
#pragma once
#include "base.h"

typedef struct _SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *PSECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

#define INFINITE 0xFFFFFFFF
#define WAIT_OBJECT_0 0x00000000L
#define WAIT_ABANDONED 0x00000080L
#define WAIT_ABANDONED_0 WAIT_ABANDONED
#define WAIT_IO_COMPLETION 0x000000C0L
#define WAIT_TIMEOUT 258L
#define WAIT_FAILED ((DWORD)0xFFFFFFFF)
#define MAXIMUM_WAIT_OBJECTS 64

// ---- events ----
EXTERN_C PLATFORM_API HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset,
                                                 BOOL bInitialState, LPCWSTR lpName);
#define CreateEvent CreateEventW
EXTERN_C PLATFORM_API BOOL WINAPI SetEvent(HANDLE hEvent);
EXTERN_C PLATFORM_API BOOL WINAPI ResetEvent(HANDLE hEvent);
EXTERN_C PLATFORM_API BOOL WINAPI CloseHandle(HANDLE hObject);

// ---- waits ----
EXTERN_C PLATFORM_API DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
EXTERN_C PLATFORM_API DWORD WINAPI WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll,
                                                          DWORD dwMilliseconds);
EXTERN_C PLATFORM_API void WINAPI Sleep(DWORD dwMilliseconds);

// ---- the message queue ----
typedef struct tagPOINT {
  LONG x;
  LONG y;
} POINT, *PPOINT, *LPPOINT;

typedef struct tagMSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
} MSG, *PMSG, *LPMSG;

typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);

#define WM_NULL 0x0000
#define WM_DESTROY 0x0002
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_TIMER 0x0113
#define WM_USER 0x0400
#define WM_APP 0x8000

#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001
#define PM_NOYIELD 0x0002

#define QS_KEY 0x0001
#define QS_MOUSEMOVE 0x0002
#define QS_MOUSEBUTTON 0x0004
#define QS_POSTMESSAGE 0x0008
#define QS_TIMER 0x0010
#define QS_PAINT 0x0020
#define QS_SENDMESSAGE 0x0040
#define QS_HOTKEY 0x0080
#define QS_ALLPOSTMESSAGE 0x0100
#define QS_RAWINPUT 0x0400
#define QS_MOUSE (QS_MOUSEMOVE | QS_MOUSEBUTTON)
#define QS_INPUT (QS_MOUSE | QS_KEY | QS_RAWINPUT)
#define QS_ALLEVENTS (QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY)
#define QS_ALLINPUT (QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY | QS_SENDMESSAGE)

#define MWMO_WAITALL 0x0001
#define MWMO_ALERTABLE 0x0002
#define MWMO_INPUTAVAILABLE 0x0004

// FALSE with ERROR_INVALID_THREAD_ID when the thread has no queue yet (a thread gets one with its
// first GetMessage, PeekMessage or MsgWaitForMultipleObjects call, or when it enters an STA).
EXTERN_C PLATFORM_API BOOL WINAPI PostThreadMessageW(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam);
#define PostThreadMessage PostThreadMessageW
// Posts to the queue of the thread that registered hWnd (NULL: the calling thread's queue).
EXTERN_C PLATFORM_API BOOL WINAPI PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
#define PostMessage PostMessageW
// 0 for WM_QUIT, -1 on error, non-zero otherwise.
EXTERN_C PLATFORM_API BOOL WINAPI GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax);
#define GetMessage GetMessageW
EXTERN_C PLATFORM_API BOOL WINAPI PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax,
                                               UINT wRemoveMsg);
#define PeekMessage PeekMessageW
EXTERN_C PLATFORM_API BOOL WINAPI TranslateMessage(const MSG* lpMsg);
// Calls the window procedure registered for msg.hwnd; does nothing for a NULL hwnd.
EXTERN_C PLATFORM_API LRESULT WINAPI DispatchMessageW(const MSG* lpMsg);
#define DispatchMessage DispatchMessageW
EXTERN_C PLATFORM_API void WINAPI PostQuitMessage(int nExitCode);
EXTERN_C PLATFORM_API DWORD WINAPI MsgWaitForMultipleObjects(DWORD nCount, const HANDLE* pHandles, BOOL fWaitAll,
                                                             DWORD dwMilliseconds, DWORD dwWakeMask);
EXTERN_C PLATFORM_API DWORD WINAPI MsgWaitForMultipleObjectsEx(DWORD nCount, const HANDLE* pHandles,
                                                               DWORD dwMilliseconds, DWORD dwWakeMask, DWORD dwFlags);

namespace platform {
// The hook through which windows of the dialog layer receive DispatchMessage and PostMessage: a
// window handle bound to its procedure and to the thread whose queue it belongs to.
PLATFORM_API void RegisterWindowProc(HWND hwnd, WNDPROC proc, DWORD threadId);
PLATFORM_API void UnregisterWindowProc(HWND hwnd);
}  // namespace platform
