// Modules and resources: GetModuleFileName, FindResource, LoadString, DllMain.
#pragma once
#include "base.h"
