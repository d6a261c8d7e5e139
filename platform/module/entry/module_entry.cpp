// Linked into every module (as objects, after the module's own): runs the module's DllMain with
// DLL_PROCESS_ATTACH once the module's static objects are constructed, and with
// DLL_PROCESS_DETACH before they are destroyed.
#include <platform/module.h>

namespace {

const char anchor = 0;

// A refused attach makes LoadLibrary fail; the module still sees DLL_PROCESS_DETACH when it is
// unloaded, as on Windows.
struct ModuleEntry {
  ModuleEntry() : instance(platform::ModuleFromAddress(&anchor)) {
    platform::ReportModuleAttach(instance, DllMain(instance, DLL_PROCESS_ATTACH, nullptr));
  }
  ~ModuleEntry() {
    DllMain(instance, DLL_PROCESS_DETACH, nullptr);
    platform::ReportModuleAttach(instance, TRUE);
  }
  HINSTANCE instance;
};

ModuleEntry entry;

}  // namespace
