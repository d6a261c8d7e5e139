// The process-wide defaults (code pages, user and system locale), read once from the registry and
// the environment, and the hook that makes the next call read them again.
#pragma once

#include <cstdint>

#include <platform/nls.h>

namespace platform::nls {

// Forgets the cached defaults and collators: the next call reads the registry and the
// environment again. Tests call it after they change a value.
PLATFORM_API void ResetCaches();

struct Defaults {
  UINT acp;
  UINT oemcp;
  LCID userLcid;
  LCID systemLcid;
};

// This thread's copy of the current defaults; refreshed after ResetCaches.
const Defaults& CurrentDefaults();

// Bumped by every ResetCaches; caches built from the defaults compare it to know they are stale.
uint32_t CacheGeneration();

}  // namespace platform::nls
