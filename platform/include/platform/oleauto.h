// BSTR, VARIANT and SAFEARRAY functions, VarBstrCat.
#pragma once
#include "base.h"
