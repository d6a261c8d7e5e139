// The interface and class ids that com.h names, defined once.
#define PLATFORM_DEFINE_GUIDS
#include <platform/com.h>
