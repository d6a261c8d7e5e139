// RegistryTransaction: a batch of one thread's registry calls, committed once per hive.
#include "platform/registry.h"
#include "registry/hive.h"

namespace platform {
namespace registry {
namespace {

thread_local ThreadTransaction t_transaction;  // this thread only

void RollbackAll(ThreadTransaction& tx) {
  for (auto& j : tx.joined) Hive::RollbackJoined(*j.db);
  tx.joined.clear();
  tx.failure = ERROR_SUCCESS;
}

}  // namespace

ThreadTransaction* CurrentTransaction() { return t_transaction.depth > 0 ? &t_transaction : nullptr; }

}  // namespace registry

RegistryTransaction::RegistryTransaction() : outermost_(registry::t_transaction.depth == 0) {
  ++registry::t_transaction.depth;
}

RegistryTransaction::~RegistryTransaction() {
  auto& tx = registry::t_transaction;
  if (!done_) {
    if (outermost_)
      registry::RollbackAll(tx);
    else if (tx.failure == ERROR_SUCCESS)
      tx.failure = ERROR_CANCELLED;  // the outer scope must not commit half a batch
  }
  --tx.depth;
}

LONG RegistryTransaction::Commit() {
  auto& tx = registry::t_transaction;
  if (done_) return ERROR_SUCCESS;
  done_ = true;
  if (!outermost_) return tx.failure;
  if (tx.failure != ERROR_SUCCESS) {
    LONG failure = tx.failure;
    registry::RollbackAll(tx);
    return failure;
  }
  // Hives commit one after another: a failure in one leaves the others' commits done.
  LONG result = ERROR_SUCCESS;
  for (auto& j : tx.joined) {
    if (result == ERROR_SUCCESS)
      result = j.hive->CommitJoined(*j.db, j.wrote);
    else
      registry::Hive::RollbackJoined(*j.db);
  }
  tx.joined.clear();
  return result;
}

}  // namespace platform
