// RegistryChangeCounter: the directory's change board when no commit is under way; otherwise the
// sum of the hives' change rows, which every write call raises inside its transaction.
#include "platform/registry.h"
#include "registry/hive.h"

namespace platform {

uint64_t RegistryChangeCounter() {
  using namespace registry;
  // Board values and row sums are kept apart by the top bit, so that they never compare equal.
  constexpr uint64_t kFromRows = uint64_t(1) << 63;
  uint64_t seq = 0;
  if (ChangeBoard* board = Hive::Current(HiveKind::Machine)->board(); board && board->Quiet(&seq))
    return seq & ~kFromRows;
  uint64_t total = 0;
  for (HiveKind kind : {HiveKind::Machine, HiveKind::User, HiveKind::Users}) {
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
  return total | kFromRows;
}

}  // namespace platform
