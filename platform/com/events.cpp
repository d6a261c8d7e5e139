// Event objects, their handles and the common wait.
#include <platform/com.h>
#include <platform/sync.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <unordered_map>
#include <vector>

#include "com/wait_core.h"

namespace platform::com {
namespace {

// Keeps event objects in a process-wide handle table and blocks threads until events are
// signalled, window input arrives or time runs out. The waits exported here end in WaitCore, which
// resolves handles to events, checks them, and registers the thread's Waiter on them before it
// sleeps. SetEvent marks the event and wakes the registered threads, which then check again for
// themselves. One lock, WaitMutex, covers the table, the event states and the waiter lists, so a
// signal cannot slip in between a thread's check and its sleep.
struct Event {
  bool manualReset = false;       // read-only after construction
  bool signaled = false;          // WaitMutex
  std::vector<Waiter*> waiters;   // WaitMutex: threads blocked on this event
};

// Handles are small numbers that index this table; a handle closed while a thread waits on it keeps
// its event alive until the wait ends.
struct HandleTable {
  std::unordered_map<uintptr_t, std::shared_ptr<Event>> events;  // WaitMutex
  uintptr_t next = 0x104;                                         // WaitMutex
};
HandleTable& Handles() {
  static HandleTable* table = new HandleTable;  // never destroyed: handles outlive static destruction
  return *table;
}

// The caller holds WaitMutex. The shared pointer returned keeps the event alive even if
// CloseHandle then drops it from the table.
std::shared_ptr<Event> Lookup(HANDLE h) {
  auto& events = Handles().events;
  auto it = events.find(reinterpret_cast<uintptr_t>(h));
  return it == events.end() ? nullptr : it->second;
}

// Wakes the registered threads even for an auto-reset event: the first to retake WaitMutex clears
// the signal, and the others find it unset and sleep again.
void Notify(Event& e) {
  for (Waiter* w : e.waiters) w->cv.notify_one();
}

bool InputMatches(const MessageQueue& q, DWORD wakeMask, bool inputAvailable) {
  // A mask with none of these three bits ignores the queue altogether.
  if (!(wakeMask & (QS_POSTMESSAGE | QS_ALLPOSTMESSAGE | QS_SENDMESSAGE))) return false;
  bool any = !q.messages.empty() || q.quitPosted;
  // Without inputAvailable, messages that were already queued do not count unless newInput is set
  // too.
  return any && (inputAvailable || q.newInput);
}

}  // namespace

std::mutex& WaitMutex() {
  static std::mutex* m = new std::mutex;  // never destroyed: used by threads still ending at exit
  return *m;
}

Waiter& ThisThreadWaiter() {
  thread_local Waiter waiter;
  return waiter;
}

DWORD WaitCore(DWORD count, const HANDLE* handles, bool waitAll, DWORD timeout, DWORD wakeMask, bool inputAvailable,
               bool serviceCalls) {
  if (count > MAXIMUM_WAIT_OBJECTS || (count && !handles)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::shared_ptr<MessageQueue> queue;
  // A plain event wait asks for neither input nor calls, so it does not touch the thread's queue.
  if (wakeMask || serviceCalls) queue = ThisThreadQueue();
  Waiter& self = ThisThreadWaiter();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);

  std::unique_lock<std::mutex> lock(WaitMutex());
  std::vector<std::shared_ptr<Event>> events;
  events.reserve(count);
  // All handles are resolved before anything is consumed, so one bad handle fails the wait with
  // the events unchanged.
  for (DWORD i = 0; i < count; ++i) {
    auto e = Lookup(handles[i]);
    if (!e) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    events.push_back(std::move(e));
  }
  for (;;) {
    // After running calls, start over: they may have signalled an event or queued more calls.
    if (serviceCalls && queue && RunQueuedCalls(*queue, lock)) continue;
    if (waitAll && count) {
      // Auto-reset events are cleared only once the whole set is signalled; a partial set leaves
      // them for other waiters.
      bool all = std::all_of(events.begin(), events.end(), [](const auto& e) { return e->signaled; });
      if (all) {
        for (auto& e : events)
          if (!e->manualReset) e->signaled = false;
        return WAIT_OBJECT_0;
      }
    } else {
      // The lowest index wins: with events 1 and 2 of three signalled, the result is WAIT_OBJECT_0
      // + 1 and event 2 keeps its signal.
      for (DWORD i = 0; i < count; ++i) {
        if (events[i]->signaled) {
          if (!events[i]->manualReset) events[i]->signaled = false;
          return WAIT_OBJECT_0 + i;
        }
      }
    }
    // Input is reported as the index just past the handles, so 3 handles give WAIT_OBJECT_0 + 3.
    if (queue && InputMatches(*queue, wakeMask, inputAvailable)) return WAIT_OBJECT_0 + count;
    if (timeout == 0) return WAIT_TIMEOUT;

    for (auto& e : events) e->waiters.push_back(&self);
    if (queue) queue->waiter = &self;
    bool timedOut = false;
    if (timeout == INFINITE)
      self.cv.wait(lock);
    else
      timedOut = self.cv.wait_until(lock, deadline) == std::cv_status::timeout;
    // Erases one entry per push, so a handle listed twice is also balanced.
    for (auto& e : events) e->waiters.erase(std::find(e->waiters.begin(), e->waiters.end(), &self));
    if (queue) queue->waiter = nullptr;
    if (timedOut) timeout = 0;  // one last look before giving up
  }
}

}  // namespace platform::com

using namespace platform::com;

HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCWSTR lpName) {
  if (lpName) {  // named events would need a namespace shared across processes
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  auto e = std::make_shared<Event>();
  e->manualReset = bManualReset != FALSE;
  e->signaled = bInitialState != FALSE;
  std::lock_guard<std::mutex> lock(WaitMutex());
  auto& table = Handles();
  uintptr_t h = table.next;
  // Handles run 0x104, 0x108, 0x10c; a closed number is not handed out again by this step.
  table.next += 4;
  table.events.emplace(h, std::move(e));
  return reinterpret_cast<HANDLE>(h);
}

BOOL WINAPI SetEvent(HANDLE hEvent) {
  std::lock_guard<std::mutex> lock(WaitMutex());
  auto e = Lookup(hEvent);
  if (!e) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  e->signaled = true;
  Notify(*e);
  return TRUE;
}

BOOL WINAPI ResetEvent(HANDLE hEvent) {
  std::lock_guard<std::mutex> lock(WaitMutex());
  auto e = Lookup(hEvent);
  if (!e) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  e->signaled = false;
  return TRUE;
}

BOOL WINAPI CloseHandle(HANDLE hObject) {
  std::lock_guard<std::mutex> lock(WaitMutex());
  if (Handles().events.erase(reinterpret_cast<uintptr_t>(hObject)) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
  return WaitCore(1, &hHandle, false, dwMilliseconds, 0, false, false);
}

DWORD WINAPI WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds) {
  if (nCount == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  return WaitCore(nCount, lpHandles, bWaitAll != FALSE, dwMilliseconds, 0, false, false);
}

void WINAPI Sleep(DWORD dwMilliseconds) {
  if (dwMilliseconds == INFINITE) {
    // INFINITE must not return, hence the endless loop.
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
  }
  if (dwMilliseconds == 0)
    std::this_thread::yield();
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(dwMilliseconds));
}
