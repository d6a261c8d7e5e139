// The test module's GUIDs, defined once per binary.
#define INITGUID
#include "atl_test_interfaces.h"
