// Message maps and the dialog classes: CAxDialogImpl runs a modal dialog from a DIALOG resource of
// this module and hands its messages to the class's message map. (The dialogs host no ActiveX
// controls here: their templates hold the standard controls only.)
#pragma once

#include <platform.h>

#include <map>
#include <mutex>
#include <vector>

#include "module_base.h"
#include "window.h"

namespace ATL {

class CMessageMap {
 public:
  virtual BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                    DWORD dwMsgMapID) = 0;

 protected:
  ~CMessageMap() = default;
};

#define BEGIN_MSG_MAP(theClass)                                                                       \
 public:                                                                                              \
  BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,     \
                            DWORD dwMsgMapID = 0) override {                                          \
    BOOL bHandled = TRUE;                                                                             \
    (void)hWnd;                                                                                       \
    (void)bHandled;                                                                                   \
    switch (dwMsgMapID) {                                                                             \
      case 0:

#define MESSAGE_HANDLER(msg, func)                       \
  if (uMsg == (msg)) {                                   \
    bHandled = TRUE;                                     \
    lResult = func(uMsg, wParam, lParam, bHandled);      \
    if (bHandled) return TRUE;                           \
  }

#define COMMAND_HANDLER(id, code, func)                                                                \
  if (uMsg == WM_COMMAND && LOWORD(wParam) == (id) && HIWORD(wParam) == (code)) {                      \
    bHandled = TRUE;                                                                                   \
    lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled);          \
    if (bHandled) return TRUE;                                                                         \
  }

#define COMMAND_ID_HANDLER(id, func)                                                                   \
  if (uMsg == WM_COMMAND && LOWORD(wParam) == (id)) {                                                  \
    bHandled = TRUE;                                                                                   \
    lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled);          \
    if (bHandled) return TRUE;                                                                         \
  }

#define END_MSG_MAP() \
  break;              \
  default:            \
    break;            \
    }                 \
    return FALSE;     \
    }

// Which dialog object a dialog handle belongs to, for the one dialog procedure of all of them.
class CDialogMapper {
 public:
  static void Add(HWND hwnd, CMessageMap* dialog) {
    std::lock_guard<std::mutex> lock(Mutex());
    Map()[hwnd] = dialog;
  }
  static void Remove(HWND hwnd) {
    std::lock_guard<std::mutex> lock(Mutex());
    Map().erase(hwnd);
  }
  static CMessageMap* Find(HWND hwnd) {
    std::lock_guard<std::mutex> lock(Mutex());
    auto it = Map().find(hwnd);
    return it == Map().end() ? nullptr : it->second;
  }
  // The dialogs this thread is creating, innermost last: the first message of a new dialog
  // belongs to the last of them.
  static std::vector<CMessageMap*>& Creating() {
    static thread_local std::vector<CMessageMap*> creating;
    return creating;
  }

 private:
  static std::mutex& Mutex() {
    static std::mutex mutex;
    return mutex;
  }
  static std::map<HWND, CMessageMap*>& Map() {  // Mutex()
    static std::map<HWND, CMessageMap*> map;
    return map;
  }
};

template <class TBase = CWindow>
class CDialogImplBaseT : public TBase, public CMessageMap {
 public:
  // The first message binds the handle to the object DoModal is creating on this thread.
  static INT_PTR CALLBACK StartDialogProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    std::vector<CMessageMap*>& creating = CDialogMapper::Creating();
    if (!CDialogMapper::Find(hWnd) && !creating.empty()) {
      auto* self = static_cast<CDialogImplBaseT*>(creating.back());
      creating.pop_back();
      self->m_hWnd = hWnd;
      CDialogMapper::Add(hWnd, self);
    }
    return DialogProc(hWnd, uMsg, wParam, lParam);
  }

  static INT_PTR CALLBACK DialogProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    CMessageMap* self = CDialogMapper::Find(hWnd);
    LRESULT lResult = 0;
    if (!self || !self->ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, 0)) return FALSE;
    // WM_INITDIALOG answers whether the dialog manager sets the focus.
    return uMsg == WM_INITDIALOG ? static_cast<INT_PTR>(lResult) : TRUE;
  }

 protected:
  ~CDialogImplBaseT() = default;
};

template <class T, class TBase = CWindow>
class CAxDialogImpl : public CDialogImplBaseT<TBase> {
 public:
  // Runs the dialog T::IDD of this module; returns what EndDialog was given, or -1.
  INT_PTR DoModal(HWND hWndParent = ::GetActiveWindow(), LPARAM dwInitParam = 0) {
    CDialogMapper::Creating().push_back(this);
    INT_PTR result = ::DialogBoxParamW(_AtlGetModuleInstance(), MAKEINTRESOURCEW(T::IDD), hWndParent,
                                       CDialogImplBaseT<TBase>::StartDialogProc, dwInitParam);
    std::vector<CMessageMap*>& creating = CDialogMapper::Creating();
    if (!creating.empty() && creating.back() == this) creating.pop_back();  // never created
    if (this->m_hWnd) CDialogMapper::Remove(this->m_hWnd);
    this->m_hWnd = nullptr;
    return result;
  }
  BOOL EndDialog(int nRetCode) { return ::EndDialog(this->m_hWnd, nRetCode); }

 protected:
  ~CAxDialogImpl() = default;
};

}  // namespace ATL
