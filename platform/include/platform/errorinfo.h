// Error information: IErrorInfo, ICreateErrorInfo, ISupportErrorInfo and the per-thread slot.
#pragma once
#include "base.h"
