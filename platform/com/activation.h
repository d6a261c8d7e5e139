// Activation internals shared with the proxy/stub side.
#pragma once

#include <platform/com.h>

#include <string>

namespace platform::com {

// Asks every loaded module whether it can go, and unloads those that answer S_OK.
void FreeUnusedLibraries();

}  // namespace platform::com
