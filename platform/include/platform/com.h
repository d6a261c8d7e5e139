// The COM runtime: apartments, activation, marshalling, the Global Interface Table, connection-point and enumerator interfaces.
#pragma once
#include "base.h"

// Task memory (used for strings handed across interfaces).
EXTERN_C PLATFORM_API LPVOID WINAPI CoTaskMemAlloc(SIZE_T cb);
EXTERN_C PLATFORM_API LPVOID WINAPI CoTaskMemRealloc(LPVOID pv, SIZE_T cb);
EXTERN_C PLATFORM_API void WINAPI CoTaskMemFree(LPVOID pv);
