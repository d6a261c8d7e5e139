#include "com/call_waits.h"

#include <platform/call_waits.h>
#include <platform/sync.h>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace platform::com {
namespace {

struct Wait {
  DWORD thread;
  const Apartment* target;  // alive while the waiting call holds it
};

// Every call that waits on another apartment right now; a thread's nested calls come in order.
struct Waits {
  std::mutex mutex;
  std::vector<Wait> active;  // mutex
};
Waits& TheWaits() {
  static Waits* waits = new Waits;  // never destroyed: threads may still call out during exit
  return *waits;
}

}  // namespace

OutgoingCall::OutgoingCall(const Apartment& target) {
  Waits& waits = TheWaits();
  std::lock_guard<std::mutex> lock(waits.mutex);
  waits.active.push_back({GetCurrentThreadId(), &target});
}

// The innermost wait of this thread is the last of its entries.
OutgoingCall::~OutgoingCall() {
  const DWORD thread = GetCurrentThreadId();
  Waits& waits = TheWaits();
  std::lock_guard<std::mutex> lock(waits.mutex);
  auto last = std::find_if(waits.active.rbegin(), waits.active.rend(),
                           [thread](const Wait& wait) { return wait.thread == thread; });
  if (last != waits.active.rend()) waits.active.erase(std::next(last).base());
}

}  // namespace platform::com

BOOL platform::IsThreadWaitingOnCallerApartment(DWORD threadId) {
  using namespace platform::com;
  std::shared_ptr<Apartment> caller = CurrentApartment();
  if (!caller) return FALSE;
  Waits& waits = TheWaits();
  std::lock_guard<std::mutex> lock(waits.mutex);
  for (const Wait& wait : waits.active)
    if (wait.thread == threadId && wait.target == caller.get()) return TRUE;
  return FALSE;
}
