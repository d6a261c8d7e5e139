// The change board: a small file shared by every process of one registry directory, through which
// RegistryChangeCounter sees writes without opening a transaction.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace platform::registry {

class ChangeBoard {
 public:
  // Maps dir/changes, creating it; null when that fails. Boards live as long as the process.
  static ChangeBoard* Open(const std::string& dir);

  struct Shared;
  explicit ChangeBoard(Shared* shared) : shared_(shared) {}

  // Brackets a commit: the sequence rises before and after it, and the writer's slot marks it as
  // under way meanwhile. Returns the slot for Leave.
  int Enter();
  void Leave(int slot);

  // The sequence when no commit is under way (dead writers' slots are cleared); false otherwise.
  bool Quiet(uint64_t* seq);

 private:
  static constexpr int kSlots = 120;

 public:
  struct Shared {
    std::atomic<uint64_t> seq;
    std::atomic<int32_t> writers[kSlots];  // pids of processes inside a commit; 0: free
  };
  static_assert(std::atomic<uint64_t>::is_always_lock_free && std::atomic<int32_t>::is_always_lock_free,
                "the board is shared between processes");

 private:

  Shared* shared_;  // a MAP_SHARED mapping, kept for the process's life; every field atomic
};

}  // namespace platform::registry
