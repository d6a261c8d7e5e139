// Open keys: what an HKEY stands for, and the table that hands them out.
#include "registry/key_handle.h"

#include <mutex>
#include <unordered_map>

#include "registry/names.h"

namespace platform::registry {
namespace {

// Maps HKEY values to shared, immutable OpenKey objects and resolves the sides those objects hold.
// LookupKey tries the predefined roots first, then a process-wide table whose map and counter
// share one mutex. It returns shared ownership, so a key removed by another thread stays alive for
// a caller that already holds it.
struct HandleTable {
  std::mutex mu;
  std::unordered_map<uintptr_t, KeyPtr> keys;  // guarded by mu
  uintptr_t next = 0x10000;                     // guarded by mu; handle values are never reused
};

HandleTable& Handles() {
  static HandleTable table;
  return table;
}

// Builds a new object on each call, so a root follows whatever Hive::Current gives at that moment.
// Null tells LookupKey to search the table instead.
KeyPtr Predefined(HKEY h) {
  auto key = std::make_shared<OpenKey>();
  key->predefined = true;
  key->access = KEY_ALL_ACCESS;
  if (h == HKEY_CURRENT_USER) {
    key->plain = {Hive::Current(HiveKind::User), kRootId};
  } else if (h == HKEY_LOCAL_MACHINE) {
    key->plain = {Hive::Current(HiveKind::Machine), kRootId};
  } else if (h == HKEY_USERS) {
    key->plain = {Hive::Current(HiveKind::Users), kRootId};
  } else if (h == HKEY_CLASSES_ROOT) {
    key->merged = true;
    key->user = {Hive::Current(HiveKind::User), kClassesRootId};
    key->machine = {Hive::Current(HiveKind::Machine), kClassesRootId};
  } else {
    return nullptr;
  }
  return key;
}

}  // namespace

KeyPtr LookupKey(HKEY h) {
  if (!h) return nullptr;
  if (KeyPtr root = Predefined(h)) return root;
  HandleTable& table = Handles();
  std::lock_guard<std::mutex> lock(table.mu);
  auto it = table.keys.find(reinterpret_cast<uintptr_t>(h));
  return it == table.keys.end() ? nullptr : it->second;
}

HKEY AddHandle(OpenKey key) {
  auto shared = std::make_shared<const OpenKey>(std::move(key));
  HandleTable& table = Handles();
  std::lock_guard<std::mutex> lock(table.mu);
  uintptr_t value = table.next;
  // The first handles are 0x10000, 0x10008 and 0x10010; RemoveHandle does not give a value back.
  table.next += 8;
  table.keys.emplace(value, std::move(shared));
  return reinterpret_cast<HKEY>(value);
}

bool RemoveHandle(HKEY h) {
  HandleTable& table = Handles();
  std::lock_guard<std::mutex> lock(table.mu);
  return table.keys.erase(reinterpret_cast<uintptr_t>(h)) != 0;
}

REGSAM MapAccess(REGSAM sam) {
  REGSAM out = sam & ~(KEY_WOW64_RES | SYNCHRONIZE);
  if (sam & (MAXIMUM_ALLOWED | GENERIC_ALL)) out |= KEY_ALL_ACCESS;
  if (sam & GENERIC_READ) out |= KEY_READ;
  if (sam & GENERIC_WRITE) out |= KEY_WRITE;
  if (sam & GENERIC_EXECUTE) out |= KEY_EXECUTE;
  // The tests above read sam, not out, so several generic rights add up before their bits are
  // dropped here.
  return out & ~(MAXIMUM_ALLOWED | GENERIC_ALL | GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE);
}

int64_t ResolveSide(Db& db, int64_t id) {
  // This id is no real row: the key is found by name, and a missing Software or Classes gives 0.
  if (id == kClassesRootId) {
    int64_t sw = db.FindChild(kRootId, FoldName(u"Software"));
    return sw ? db.FindChild(sw, FoldName(u"Classes")) : 0;
  }
  return id && db.KeyExists(id) ? id : 0;
}

}  // namespace platform::registry
