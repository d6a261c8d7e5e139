// A module that carries two type libraries as TYPELIB resources 1 and 2.
#include <platform/base.h>

extern "C" PLATFORM_API int TypelibTestModuleMarker() { return 1; }
