// Open keys: what an HKEY stands for, and the table that hands them out.
#pragma once

#include <memory>

#include "platform/registry.h"
#include "registry/hive.h"

namespace platform::registry {

// One side of a key: its row in one hive. id 0: the key does not exist on that side;
// kClassesRootId: the hive's Software\Classes, found anew in each transaction.
struct Side {
  Hive* hive = nullptr;
  int64_t id = 0;
  explicit operator bool() const { return id != 0; }
};
inline constexpr int64_t kClassesRootId = -1;

// An open key. A plain key lives in one hive; a key opened through HKEY_CLASSES_ROOT is merged:
// the user's side is read first, then the machine's. Immutable once handed out, so shared freely
// between threads.
struct OpenKey {
  bool merged = false;
  Side plain;    // plain keys
  Side user;     // merged keys: HKCU\Software\Classes\...
  Side machine;  // merged keys: HKLM\Software\Classes\...
  REGSAM access = 0;
  bool predefined = false;
};
using KeyPtr = std::shared_ptr<const OpenKey>;

// The key behind a handle: a predefined root or an open handle; null for a bad or closed handle.
KeyPtr LookupKey(HKEY h);
// A new handle for the key.
HKEY AddHandle(OpenKey key);
// Forgets a handle; false when it was not open.
bool RemoveHandle(HKEY h);

// The access rights a handle gets for samDesired: generic rights mapped, WOW64 flags dropped.
REGSAM MapAccess(REGSAM sam);

// Resolves a side's id inside a transaction; 0 when that side's key is gone.
int64_t ResolveSide(Db& db, int64_t id);

}  // namespace platform::registry
