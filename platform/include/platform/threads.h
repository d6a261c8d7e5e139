// Events, waits and the per-thread message queue.
#pragma once
#include "base.h"
