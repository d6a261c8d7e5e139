// The loaded-module helpers shared by the module and resource sources.
#pragma once

#include <string>

#include "base/dl_handle.h"

namespace platform {

// With wanted NULL: the object whose base is `base`. Otherwise the object named by *wanted (a full
// path, or a file name when it has no '/'). Gives its full path and base.
bool FindLoadedModule(const void* base, std::string* path, const std::string* wanted, const void** foundBase);
const void* MainProgramBase();

// dlopen handles of LoadLibrary calls, one per call, so each FreeLibrary closes one. The table
// keeps them open until then, process exit included.
void RememberLoadHandle(const void* base, DlHandle handle);
DlHandle TakeLoadHandle(const void* base);
void* PeekLoadHandle(const void* base);

}  // namespace platform
