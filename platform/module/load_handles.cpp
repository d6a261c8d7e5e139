#include <platform/module.h>

#include <map>
#include <mutex>
#include <set>

#include "module/module_list.h"

namespace platform {

namespace {

std::mutex& HandlesMutex() {
  static std::mutex m;
  return m;
}

// Guarded by HandlesMutex(). Raw on purpose: a handle never freed stays open through exit, as the
// modules' own static destructors may still run code of theirs.
std::multimap<const void*, void*>& Handles() {
  static std::multimap<const void*, void*> h;
  return h;
}

// Modules whose DllMain refused DLL_PROCESS_ATTACH. Guarded by HandlesMutex().
std::set<const void*>& FailedAttaches() {
  static std::set<const void*> f;
  return f;
}

}  // namespace

void ReportModuleAttach(HMODULE module, BOOL succeeded) {
  std::lock_guard<std::mutex> lock(HandlesMutex());
  if (succeeded)
    FailedAttaches().erase(module);
  else
    FailedAttaches().insert(module);
}

BOOL ModuleAttachFailed(HMODULE module) {
  std::lock_guard<std::mutex> lock(HandlesMutex());
  return FailedAttaches().count(module) ? TRUE : FALSE;
}

void RememberLoadHandle(const void* base, DlHandle handle) {
  std::lock_guard<std::mutex> lock(HandlesMutex());
  Handles().emplace(base, handle.get());
  handle.release();
}

DlHandle TakeLoadHandle(const void* base) {
  std::lock_guard<std::mutex> lock(HandlesMutex());
  auto it = Handles().find(base);
  if (it == Handles().end()) return nullptr;
  DlHandle h(it->second);
  Handles().erase(it);
  return h;
}

void* PeekLoadHandle(const void* base) {
  std::lock_guard<std::mutex> lock(HandlesMutex());
  auto it = Handles().find(base);
  return it == Handles().end() ? nullptr : it->second;
}

}  // namespace platform
