// Type libraries: ITypeLib, ITypeInfo, their registration and dispatch through them.
#pragma once
#include "base.h"
