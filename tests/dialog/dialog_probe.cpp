#include "dialog_probe.h"

#include <map>
#include <mutex>
#include <stdexcept>

namespace dialog_test {
namespace {

std::mutex g_mutex;
std::map<HWND, ProbeHooks*> g_hooks;  // g_mutex

ProbeHooks* HooksOf(HWND hwnd) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_hooks.find(hwnd);
  return it == g_hooks.end() ? nullptr : it->second;
}

INT_PTR CALLBACK ProbeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    auto* hooks = reinterpret_cast<ProbeHooks*>(lParam);
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      g_hooks[hwnd] = hooks;
    }
    if (hooks->init) hooks->init(hwnd);
    return TRUE;
  }
  ProbeHooks* hooks = HooksOf(hwnd);
  if (msg != WM_COMMAND || !hooks) return FALSE;
  int id = LOWORD(wParam);
  if (hooks->command && hooks->command(hwnd, id, HIWORD(wParam), reinterpret_cast<HWND>(lParam))) return TRUE;
  if (id == IDOK || id == IDCANCEL) {
    EndDialog(hwnd, id);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

INT_PTR RunProbe(ProbeHooks hooks, HWND owner) {
  return DialogBoxParamW(nullptr, MAKEINTRESOURCEW(kProbeDialog), owner, ProbeProc,
                         reinterpret_cast<LPARAM>(&hooks));
}

std::future<INT_PTR> RunProbeAsync(ProbeHooks hooks) {
  return std::async(std::launch::async, [hooks] { return RunProbe(hooks); });
}

DialogUnits ProbeUnits(int id) {
  switch (id) {
    case IDOK: return {40, 76, 50, 16};
    case IDCANCEL: return {110, 76, 50, 16};
    case kNameLabel: return {4, 12, 40, 8};
    case kNameEdit: return {50, 10, 140, 14};
    case kPasswordEdit: return {50, 30, 140, 14};
    case kRememberBox: return {50, 52, 100, 10};
    default: throw std::logic_error("no such control in the probe");
  }
}

RECT ProbePixels(int id) {
  DialogUnits u = ProbeUnits(id);
  LONG left = MulDiv(u.x, 6, 4), top = MulDiv(u.y, 13, 8);
  return {left, top, left + MulDiv(u.cx, 6, 4), top + MulDiv(u.cy, 13, 8)};
}

}  // namespace dialog_test
