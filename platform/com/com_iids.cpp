// The interface and class ids that com.h names, defined once.
#define INITGUID
#include <platform/com.h>
