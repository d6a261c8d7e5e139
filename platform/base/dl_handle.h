// An owned dlopen handle: closed when the holder goes.
#pragma once

#include <dlfcn.h>

#include <memory>

namespace platform {

struct DlClose {
  void operator()(void* h) const { dlclose(h); }
};
using DlHandle = std::unique_ptr<void, DlClose>;

}  // namespace platform
