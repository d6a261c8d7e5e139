// The registry: Reg* functions over the SQLite hives.
#pragma once
#include "base.h"
