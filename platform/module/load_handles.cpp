#include <map>
#include <mutex>

#include "module/module_list.h"

namespace platform {

namespace {

std::mutex& HandlesMutex() {
  static std::mutex m;
  return m;
}

// Guarded by HandlesMutex().
std::multimap<const void*, void*>& Handles() {
  static std::multimap<const void*, void*> h;
  return h;
}

}  // namespace

void RememberLoadHandle(const void* base, void* handle) {
  std::lock_guard<std::mutex> lock(HandlesMutex());
  Handles().emplace(base, handle);
}

void* TakeLoadHandle(const void* base) {
  std::lock_guard<std::mutex> lock(HandlesMutex());
  auto it = Handles().find(base);
  if (it == Handles().end()) return nullptr;
  void* h = it->second;
  Handles().erase(it);
  return h;
}

void* PeekLoadHandle(const void* base) {
  std::lock_guard<std::mutex> lock(HandlesMutex());
  auto it = Handles().find(base);
  return it == Handles().end() ? nullptr : it->second;
}

}  // namespace platform
