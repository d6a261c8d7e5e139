// Code pages, locales and collation: MultiByteToWideChar, WideCharToMultiByte, CompareStringW, VarBstrCmp.
#pragma once
#include "base.h"
