// The per-thread message queue, window procedures and incoming calls of single-threaded apartments.
#include <platform/com.h>
#include <platform/sync.h>

#include <chrono>
#include <unordered_map>

#include "com/wait_core.h"

namespace platform::com {
namespace {

// Posting to a window takes two lookups: `windows` gives the owning thread's id, and `byThread`
// gives that thread's queue. A window entry can outlast its thread's queue, so the second lookup
// may fail on its own.
struct QueueDirectory {
  std::unordered_map<DWORD, std::shared_ptr<MessageQueue>> byThread;  // WaitMutex
  std::unordered_map<HWND, std::pair<WNDPROC, DWORD>> windows;        // WaitMutex
};
QueueDirectory& Directory() {
  static QueueDirectory* d = new QueueDirectory;  // never destroyed: threads may end after exit
  return *d;
}

// Owns the thread's queue and takes it out of the directory when the thread ends.
struct QueueHolder {
  std::shared_ptr<MessageQueue> queue;
  // StopAcceptingCalls locks WaitMutex itself and the mutex is not recursive, so it has to run
  // before the lock below. `closed` then turns away posters that still share the queue after it
  // has left the directory.
  ~QueueHolder() {
    if (!queue) return;
    StopAcceptingCalls(*queue);
    std::lock_guard<std::mutex> lock(WaitMutex());
    queue->closed = true;
    Directory().byThread.erase(queue->threadId);
  }
};
thread_local QueueHolder t_queue;

// Milliseconds cut to 32 bits, so the value wraps after about 49.7 days; compare times by unsigned
// difference.
DWORD MessageTime() {
  using namespace std::chrono;
  return static_cast<DWORD>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// A null `hwnd` accepts messages of every window and of none. The range is inclusive, and 0/0
// means no range: 0x100 to 0x108 accepts 0x108 but not 0x109.
bool Matches(const MSG& m, HWND hwnd, UINT minMsg, UINT maxMsg) {
  if (hwnd && m.hwnd != hwnd) return false;
  if (minMsg == 0 && maxMsg == 0) return true;
  return m.message >= minMsg && m.message <= maxMsg;
}

// Looks for a message that fits the filter; WM_QUIT comes once the queue holds nothing else that fits.
bool Take(MessageQueue& q, MSG* out, HWND hwnd, UINT minMsg, UINT maxMsg, bool remove) {
  // A look at the queue marks its input as seen, even when nothing fits or the message stays
  // queued.
  q.newInput = false;
  for (auto it = q.messages.begin(); it != q.messages.end(); ++it) {
    if (!Matches(*it, hwnd, minMsg, maxMsg)) continue;
    *out = *it;
    if (remove) q.messages.erase(it);
    return true;
  }
  // The quit request is a flag, not a queue entry, and `hwnd` plays no part in the test. WM_QUIT
  // is 0x12, so a filter of 0x100 to 0x108 leaves it pending.
  if (q.quitPosted && (minMsg == 0 && maxMsg == 0 ? true : (WM_QUIT >= minMsg && WM_QUIT <= maxMsg))) {
    *out = MSG{};
    out->message = WM_QUIT;
    out->wParam = static_cast<WPARAM>(q.quitCode);
    out->time = MessageTime();
    if (remove) q.quitPosted = false;
    return true;
  }
  return false;
}

// The caller holds WaitMutex, which guards the queue's fields and its `waiter`.
bool Post(MessageQueue& q, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (q.closed) return false;
  MSG m{};
  m.hwnd = hwnd;
  m.message = msg;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = MessageTime();
  q.messages.push_back(m);
  q.newInput = true;
  if (q.waiter) q.waiter->cv.notify_one();
  return true;
}

}  // namespace

// `t_queue` belongs to the calling thread and is read without a lock. The mutex covers the
// directory insert, made once `threadId` is set, so other threads find a complete queue.
std::shared_ptr<MessageQueue> ThisThreadQueue() {
  if (!t_queue.queue) {
    auto q = std::make_shared<MessageQueue>();
    q->threadId = GetCurrentThreadId();
    std::lock_guard<std::mutex> lock(WaitMutex());
    Directory().byThread[q->threadId] = q;
    t_queue.queue = std::move(q);
  }
  return t_queue.queue;
}

MessageQueue* ThisThreadQueueIfAny() { return t_queue.queue.get(); }

// Enter with `lock` held; it is held again on return. It is dropped around each run, so after a
// true result the caller must re-check whatever it read before.
bool RunQueuedCalls(MessageQueue& queue, std::unique_lock<std::mutex>& lock) {
  bool ran = false;
  while (!queue.calls.empty()) {
    auto task = std::move(queue.calls.front());
    // Taken off before unlocking: the task may itself wait for a call and re-enter this function,
    // and must not find itself in the queue.
    queue.calls.pop_front();
    lock.unlock();
    task->run();
    lock.lock();
    // `done` is for a caller sleeping under the mutex, `finished` for one still spinning without
    // it.
    task->done = true;
    task->finished.store(true, std::memory_order_release);
    task->caller->cv.notify_one();
    ran = true;
  }
  return ran;
}

// After false nothing will finish the task, so the caller must not wait for it.
bool PostCall(MessageQueue& queue, const std::shared_ptr<CallTask>& task) {
  std::lock_guard<std::mutex> lock(WaitMutex());
  if (!queue.acceptCalls || queue.closed) return false;
  queue.calls.push_back(task);
  if (queue.waiter) queue.waiter->cv.notify_one();
  return true;
}

// Returns false when the call was cancelled. While asleep, a thread whose queue accepts calls also
// serves them, so a callee that calls back into the waiting thread does not deadlock.
bool WaitForCall(const std::shared_ptr<CallTask>& task) {
  MessageQueue* own = ThisThreadQueueIfAny();
  // Most calls are short: a brief spin saves the caller a sleep and a wake-up.
  const auto spinUntil = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
  while (!task->finished.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < spinUntil) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
  // Needed even when the spin saw the result: `done` and `cancelled` are read under this mutex,
  // and the finishing thread notifies `caller` while holding it.
  std::unique_lock<std::mutex> lock(WaitMutex());
  bool service = own && own->acceptCalls;
  while (!task->done) {
    if (service && RunQueuedCalls(*own, lock)) continue;
    // Completion and new incoming calls now signal the same condition variable, so one wait covers
    // both.
    if (service) own->waiter = task->caller;
    task->caller->cv.wait(lock);
    if (service) own->waiter = nullptr;
  }
  return !task->cancelled;
}

// Takes WaitMutex, so call it without the lock. Refusing new calls and cancelling the queued ones
// happen under one lock, so none slips in between. A task already taken off the queue is not
// cancelled.
void StopAcceptingCalls(MessageQueue& queue) {
  std::lock_guard<std::mutex> lock(WaitMutex());
  queue.acceptCalls = false;
  for (auto& task : queue.calls) {
    task->cancelled = true;
    task->done = true;
    task->finished.store(true, std::memory_order_release);
    task->caller->cv.notify_one();
  }
  queue.calls.clear();
}

}  // namespace platform::com

using namespace platform::com;

BOOL WINAPI PostThreadMessageW(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam) {
  std::lock_guard<std::mutex> lock(WaitMutex());
  auto& threads = Directory().byThread;
  auto it = threads.find(idThread);
  if (it == threads.end() || !Post(*it->second, nullptr, Msg, wParam, lParam)) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  if (!hWnd) {
    // Creates the queue, so that the lookup by thread id finds it. Both calls lock WaitMutex
    // themselves and therefore come before the lock below.
    ThisThreadQueue();
    return PostThreadMessageW(GetCurrentThreadId(), Msg, wParam, lParam);
  }
  std::lock_guard<std::mutex> lock(WaitMutex());
  auto& dir = Directory();
  auto w = dir.windows.find(hWnd);
  if (w == dir.windows.end()) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  auto t = dir.byThread.find(w->second.second);
  if (t == dir.byThread.end() || !Post(*t->second, hWnd, Msg, wParam, lParam)) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
  if (!lpMsg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  auto q = ThisThreadQueue();
  Waiter& self = ThisThreadWaiter();
  std::unique_lock<std::mutex> lock(WaitMutex());
  for (;;) {
    // The lock was released while calls ran, so start over before looking at messages or sleeping.
    if (RunQueuedCalls(*q, lock)) continue;
    if (Take(*q, lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, true)) return lpMsg->message == WM_QUIT ? 0 : 1;
    // Set under the lock that wait() gives up atomically, so a post cannot fall between the look
    // at the queue and the sleep.
    q->waiter = &self;
    self.cv.wait(lock);
    q->waiter = nullptr;
  }
}

BOOL WINAPI PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg) {
  if (!lpMsg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto q = ThisThreadQueue();
  std::unique_lock<std::mutex> lock(WaitMutex());
  RunQueuedCalls(*q, lock);
  return Take(*q, lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, (wRemoveMsg & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL WINAPI TranslateMessage(const MSG* lpMsg) { return FALSE; }  // no keyboard input to translate

LRESULT WINAPI DispatchMessageW(const MSG* lpMsg) {
  if (!lpMsg) return 0;
  {
    // Incoming calls run here too, as a pumping thread expects.
    if (MessageQueue* q = ThisThreadQueueIfAny()) {
      std::unique_lock<std::mutex> lock(WaitMutex());
      RunQueuedCalls(*q, lock);
    }
  }
  if (!lpMsg->hwnd) return 0;
  WNDPROC proc = nullptr;
  {
    // The procedure is copied out and called without the lock, because it may post messages, which
    // takes WaitMutex.
    std::lock_guard<std::mutex> lock(WaitMutex());
    auto& windows = Directory().windows;
    auto it = windows.find(lpMsg->hwnd);
    if (it != windows.end()) proc = it->second.first;
  }
  return proc ? proc(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam) : 0;
}

void WINAPI PostQuitMessage(int nExitCode) {
  auto q = ThisThreadQueue();
  std::lock_guard<std::mutex> lock(WaitMutex());
  q->quitPosted = true;
  q->quitCode = nExitCode;
  // No notify is needed: the queue is the calling thread's own, so its owner is not asleep.
  q->newInput = true;
}

DWORD WINAPI MsgWaitForMultipleObjects(DWORD nCount, const HANDLE* pHandles, BOOL fWaitAll, DWORD dwMilliseconds,
                                       DWORD dwWakeMask) {
  return WaitCore(nCount, pHandles, fWaitAll != FALSE, dwMilliseconds, dwWakeMask, false, true);
}

DWORD WINAPI MsgWaitForMultipleObjectsEx(DWORD nCount, const HANDLE* pHandles, DWORD dwMilliseconds, DWORD dwWakeMask,
                                         DWORD dwFlags) {
  return WaitCore(nCount, pHandles, (dwFlags & MWMO_WAITALL) != 0, dwMilliseconds, dwWakeMask,
                  (dwFlags & MWMO_INPUTAVAILABLE) != 0, true);
}

namespace platform {

void RegisterWindowProc(HWND hwnd, WNDPROC proc, DWORD threadId) {
  std::lock_guard<std::mutex> lock(WaitMutex());
  com::Directory().windows[hwnd] = {proc, threadId};
}

// Messages already queued for the window stay; DispatchMessageW returns 0 for them.
void UnregisterWindowProc(HWND hwnd) {
  std::lock_guard<std::mutex> lock(WaitMutex());
  com::Directory().windows.erase(hwnd);
}

}  // namespace platform
