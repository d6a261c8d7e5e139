// The window table, the modal loop and the calling thread's active window.
#include "dialog/windows.h"

#include <mutex>
#include <unordered_map>

namespace platform::dialog {
namespace {

struct WindowTable {
  std::mutex mutex;
  std::unordered_map<HWND, WindowPtr> windows;  // mutex
  uintptr_t next = 0x10000;                     // mutex; handles step by 4, as Windows' do
};
WindowTable& Table() {
  static WindowTable* table = new WindowTable;  // never destroyed: loops may run past exit
  return *table;
}

// This thread only: the top-level windows whose modal loops run on it, innermost last.
thread_local std::vector<HWND> t_modal;

class ActiveScope {
 public:
  explicit ActiveScope(HWND hwnd) { t_modal.push_back(hwnd); }
  ~ActiveScope() { t_modal.pop_back(); }
  ActiveScope(const ActiveScope&) = delete;
  ActiveScope& operator=(const ActiveScope&) = delete;
};

// Disables a window for the length of a modal loop and gives it back as it was.
class OwnerDisabled {
 public:
  OwnerDisabled(Toolkit& toolkit, HWND owner) : toolkit_(toolkit) {
    if (owner && toolkit.IsEnabled(owner)) {
      owner_ = owner;
      toolkit.SetEnabled(owner, false);
    }
  }
  ~OwnerDisabled() {
    if (owner_) toolkit_.SetEnabled(owner_, true);
  }
  OwnerDisabled(const OwnerDisabled&) = delete;
  OwnerDisabled& operator=(const OwnerDisabled&) = delete;

 private:
  Toolkit& toolkit_;
  HWND owner_ = nullptr;
};

}  // namespace

HWND NewHandle() {
  WindowTable& table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  table.next += 4;
  return reinterpret_cast<HWND>(table.next);
}

void AddWindow(const WindowPtr& window) {
  WindowTable& table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  table.windows[window->hwnd] = window;
}

void RemoveWindow(HWND hwnd) {
  WindowTable& table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  table.windows.erase(hwnd);
}

WindowPtr Lookup(HWND hwnd) {
  WindowTable& table = Table();
  {
    std::lock_guard<std::mutex> lock(table.mutex);
    auto it = table.windows.find(hwnd);
    if (it != table.windows.end()) return it->second;
  }
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return nullptr;
}

WindowPtr FindControl(HWND dialog, int id) {
  WindowPtr d = Lookup(dialog);
  if (!d) return nullptr;
  for (HWND c : d->controls) {
    WindowPtr w = Lookup(c);
    if (w && static_cast<WORD>(w->id) == static_cast<WORD>(id)) return w;
  }
  SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
  return nullptr;
}

WindowPtr TopLevelOf(HWND hwnd) {
  WindowPtr w = Lookup(hwnd);
  return w && w->kind == WindowKind::kControl ? Lookup(w->parent) : w;
}

void EndModal(Window& window, INT_PTR result) {
  window.result.store(result);
  window.ended.store(true);
  // Wakes the loop when another thread ends it; the loop ignores the message.
  PostMessageW(window.hwnd, WM_NULL, 0, 0);
}

INT_PTR RunModal(Toolkit& toolkit, Window& window) {
  WindowPtr owner = window.owner ? TopLevelOf(window.owner) : nullptr;
  OwnerDisabled disabled(toolkit, owner ? owner->hwnd : nullptr);
  ActiveScope active(window.hwnd);
  if (!window.ended.load()) toolkit.Present(window.hwnd);
  MSG msg;
  while (!window.ended.load()) {
    BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      return 0;
    }
    if (got < 0) return 0;
    DispatchMessageW(&msg);
  }
  return window.result.load();
}

TopLevelScope::TopLevelScope(Toolkit& toolkit, WindowPtr window, std::vector<WindowPtr> controls, WNDPROC proc)
    : toolkit_(toolkit), window_(std::move(window)), controls_(std::move(controls)) {
  for (const WindowPtr& c : controls_) AddWindow(c);
  AddWindow(window_);
  RegisterWindowProc(window_->hwnd, proc, window_->thread);
}

TopLevelScope::~TopLevelScope() {
  toolkit_.DestroyWindow(window_->hwnd);
  UnregisterWindowProc(window_->hwnd);
  RemoveWindow(window_->hwnd);
  for (const WindowPtr& c : controls_) RemoveWindow(c->hwnd);
}

}  // namespace platform::dialog

using namespace platform::dialog;

HWND WINAPI GetActiveWindow(void) { return t_modal.empty() ? nullptr : t_modal.back(); }

BOOL WINAPI IsWindow(HWND hWnd) {
  WindowTable& table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  return table.windows.count(hWnd) ? TRUE : FALSE;
}

HWND WINAPI GetParent(HWND hWnd) {
  WindowPtr w = Lookup(hWnd);
  if (!w) return nullptr;
  return w->kind == WindowKind::kControl ? w->parent : w->owner;
}

HWND WINAPI GetWindow(HWND hWnd, UINT uCmd) {
  WindowPtr w = Lookup(hWnd);
  if (!w) return nullptr;
  if (uCmd != GW_OWNER) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return w->kind == WindowKind::kControl ? nullptr : w->owner;
}
