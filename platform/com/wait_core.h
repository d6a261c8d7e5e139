// The waiting machinery under events, message queues and calls into apartments.
//
// One process-wide mutex guards every event's state, every queue's content and the links of
// waiting threads; each thread waits on a condition variable of its own, so a signal wakes only the
// threads that wait for it.
#pragma once

#include <platform/threads.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace platform::com {

std::mutex& WaitMutex();

// A thread's wake-up point; notified (under WaitMutex) by whatever it waits for.
struct Waiter {
  std::condition_variable cv;
};
Waiter& ThisThreadWaiter();

// A unit of work run on an apartment's thread on behalf of a waiting caller.
struct CallTask {
  std::function<void()> run;  // read-only after construction; runs on the target thread
  bool done = false;          // WaitMutex
  std::atomic<bool> finished{false};  // mirrors done, for the caller's short spin before it blocks
  bool cancelled = false;     // WaitMutex: the target ended before running it
  Waiter* caller = nullptr;   // read-only after construction
};

// A thread's message queue.
struct MessageQueue {
  DWORD threadId = 0;                            // read-only after construction
  std::deque<MSG> messages;                      // WaitMutex
  std::deque<std::shared_ptr<CallTask>> calls;   // WaitMutex: incoming calls of the thread's STA
  bool acceptCalls = false;                      // WaitMutex: the thread is an STA that takes calls
  bool quitPosted = false;                       // WaitMutex
  int quitCode = 0;                              // WaitMutex
  bool newInput = false;                         // WaitMutex: input arrived since the last look
  bool closed = false;                           // WaitMutex: the thread has gone
  Waiter* waiter = nullptr;                      // WaitMutex: the owner while it waits
};

// The calling thread's queue, made on first use.
std::shared_ptr<MessageQueue> ThisThreadQueue();
// The queue of the calling thread if it has one already.
MessageQueue* ThisThreadQueueIfAny();

// Runs the queued incoming calls of `queue` (the calling thread's own). Takes and returns with
// `lock` held; returns whether it ran any.
bool RunQueuedCalls(MessageQueue& queue, std::unique_lock<std::mutex>& lock);

// Queues `task` to run on the thread that owns `queue`; false when that thread takes no calls.
bool PostCall(MessageQueue& queue, const std::shared_ptr<CallTask>& task);
// Waits until `task` has run (or was cancelled), running incoming calls of the caller's own
// apartment meanwhile when it has one; returns false when the task was cancelled.
bool WaitForCall(const std::shared_ptr<CallTask>& task);
// Cancels every queued call of `queue` and makes it refuse new ones.
void StopAcceptingCalls(MessageQueue& queue);

// The common wait: for events (any or all), for input in the caller's queue (wakeMask != 0), and
// with incoming calls serviced when serviceCalls. Returns WAIT_OBJECT_0 + i, WAIT_OBJECT_0 + n for
// input, WAIT_TIMEOUT or WAIT_FAILED.
DWORD WaitCore(DWORD count, const HANDLE* handles, bool waitAll, DWORD timeout, DWORD wakeMask, bool inputAvailable,
               bool serviceCalls);

}  // namespace platform::com
