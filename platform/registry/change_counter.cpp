// RegistryChangeCounter: the sum of the hives' change rows, which every write call raises.
#include "platform/registry.h"
#include "registry/hive.h"

namespace platform {

uint64_t RegistryChangeCounter() {
  using namespace registry;
  uint64_t total = 0;
  for (HiveKind kind : {HiveKind::Machine, HiveKind::User}) {
    Hive* hive = Hive::Current(kind);
    try {
      hive->Read([&](Db& db) -> LONG {
        Query q = db.Use(Stmt::GetCounter);
        if (q.Step()) total += uint64_t(q.Int(0));
        return ERROR_SUCCESS;
      });
    } catch (...) {
      // An unreadable hive counts as unchanged; its calls report the fault themselves.
    }
  }
  return total;
}

}  // namespace platform
