// Loads the toolkit module beside libplatform.so when the first window is made, so that processes
// that never show one (and hosts without a display) never load GTK.
#include <dlfcn.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "dialog/toolkit.h"

namespace platform::dialog {
namespace {

bool DisplayNamed() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

std::string ModulePath() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<const void*>(&TheToolkit), &info) || !info.dli_fname) return {};
  std::string path = info.dli_fname;
  size_t slash = path.rfind('/');
  return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "libplatform_gtk.so";
}

}  // namespace

Toolkit* TheToolkit() {
  static std::mutex mutex;
  static Toolkit* toolkit = nullptr;  // mutex
  static bool failed = false;         // mutex: the display could not be opened once
  std::lock_guard<std::mutex> lock(mutex);
  if (toolkit || failed) return toolkit;
  // Looked at again on every call until a display is named: a host may set it later.
  if (!DisplayNamed()) return nullptr;
  // Never closed: the toolkit's thread runs the module's code until the process ends.
  void* module = dlopen(ModulePath().c_str(), RTLD_NOW | RTLD_LOCAL);
  auto start = module ? reinterpret_cast<PlatformToolkitStartFn>(dlsym(module, PLATFORM_TOOLKIT_ENTRY)) : nullptr;
  toolkit = start ? start() : nullptr;
  failed = toolkit == nullptr;
  return toolkit;
}

}  // namespace platform::dialog
