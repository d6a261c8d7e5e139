// The process's one Global Interface Table, which CoCreateInstance hands out without the registry.
#pragma once

#include <platform/com.h>

namespace platform::com {
IGlobalInterfaceTable* TheGlobalInterfaceTable();
}  // namespace platform::com
