// Linked into every module (as objects, after the module's own): runs the module's DllMain with
// DLL_PROCESS_ATTACH once the module's static objects are constructed, and with
// DLL_PROCESS_DETACH before they are destroyed.
#include <platform/module.h>

namespace {

const char anchor = 0;

struct ModuleEntry {
  ModuleEntry() : instance(platform::ModuleFromAddress(&anchor)) {
    attached = DllMain(instance, DLL_PROCESS_ATTACH, nullptr) != FALSE;
  }
  ~ModuleEntry() {
    if (attached) DllMain(instance, DLL_PROCESS_DETACH, nullptr);
  }
  HINSTANCE instance;
  bool attached = false;
};

ModuleEntry entry;

}  // namespace
