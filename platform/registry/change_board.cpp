// The change board shared by the processes of one registry directory.
#include "registry/change_board.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace platform::registry {
namespace {

constexpr size_t kBoardSize = 4096;

struct Boards {
  std::mutex mu;
  std::map<std::string, std::unique_ptr<ChangeBoard>> by_dir;  // guarded by mu; never shrinks
};

Boards& AllBoards() {
  static Boards boards;
  return boards;
}

}  // namespace

ChangeBoard* ChangeBoard::Open(const std::string& dir) {
  Boards& boards = AllBoards();
  std::lock_guard<std::mutex> lock(boards.mu);
  auto it = boards.by_dir.find(dir);
  if (it != boards.by_dir.end()) return it->second.get();
  static_assert(sizeof(Shared) <= kBoardSize);
  int fd = open((dir + "/changes").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  struct stat st;
  // A new file is all zeros: sequence 0, every slot free.
  bool sized = fstat(fd, &st) == 0 && (st.st_size >= off_t(kBoardSize) || ftruncate(fd, kBoardSize) == 0);
  void* map = sized ? mmap(nullptr, kBoardSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
  close(fd);
  if (map == MAP_FAILED) return nullptr;
  auto board = std::make_unique<ChangeBoard>(static_cast<Shared*>(map));
  ChangeBoard* raw = board.get();
  boards.by_dir.emplace(dir, std::move(board));
  return raw;
}

int ChangeBoard::Enter() {
  const int32_t pid = int32_t(getpid());
  for (;;) {
    for (int i = 0; i < kSlots; ++i) {
      int32_t expected = 0;
      if (shared_->writers[i].compare_exchange_strong(expected, pid)) {
        shared_->seq.fetch_add(1);
        return i;
      }
    }
    std::this_thread::yield();  // every slot taken: commits are short
  }
}

void ChangeBoard::Leave(int slot) {
  shared_->seq.fetch_add(1);
  shared_->writers[slot].store(0);
}

bool ChangeBoard::Quiet(uint64_t* seq) {
  uint64_t before = shared_->seq.load();
  for (auto& w : shared_->writers) {
    int32_t pid = w.load();
    if (pid == 0) continue;
    // A writer that died inside its commit leaves its slot taken; clear it once it is gone.
    if (kill(pid, 0) == -1 && errno == ESRCH) {
      w.compare_exchange_strong(pid, 0);
      continue;
    }
    return false;
  }
  if (shared_->seq.load() != before) return false;
  *seq = before;
  return true;
}

}  // namespace platform::registry
