// CoInitializeEx and friends, calls into apartments, and the host threads of activation.
#include "com/apartment.h"

#include <platform/sync.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <thread>
#include <unistd.h>
#include <vector>

#include "com/call_waits.h"

namespace platform::com {
namespace {

struct Process {
  std::mutex mutex;
  std::shared_ptr<Apartment> mta;       // mutex: the process's MTA while it has members
  int mtaMembers = 0;                    // mutex: threads that entered the MTA explicitly
  std::weak_ptr<Apartment> mainSta;      // mutex: the first STA, while it lives
};
Process& Proc() {
  static Process* p = new Process;  // never destroyed: threads may leave COM during exit
  return *p;
}

struct ThreadState {
  int initCount = 0;                  // this thread only
  std::shared_ptr<Apartment> apt;     // this thread only: explicit apartment
  ~ThreadState();
};
thread_local ThreadState t_state;

void LeaveApartment(ThreadState& t) {
  auto apt = std::move(t.apt);
  t.initCount = 0;
  if (apt->kind == AptKind::STA) {
    apt->ended = true;
    StopAcceptingCalls(*apt->queue);
    DisconnectProxies(*apt);
    DisconnectApartment(*apt);
    return;
  }
  std::shared_ptr<Apartment> ending;
  {
    std::lock_guard<std::mutex> lock(Proc().mutex);
    if (--Proc().mtaMembers == 0) ending = std::move(Proc().mta);
  }
  if (ending) {
    ending->ended = true;
    DisconnectProxies(*ending);
    DisconnectApartment(*ending);
  }
}

ThreadState::~ThreadState() {
  if (initCount > 0 && apt) LeaveApartment(*this);
}

// Worker threads of the MTA: they run calls made into the MTA from other apartments. A pool that
// grows when every worker is busy, so that a call which calls back out cannot starve another.
class MtaWorkers {
 public:
  void Submit(const std::shared_ptr<CallTask>& task) {
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.push_back(task);
    if (idle_ == 0) {
      threads_.emplace_back([this] { Loop(); });
      ++idle_;
    }
    cv_.notify_one();
  }
  // Makes sure the MTA exists by keeping one worker in it.
  void EnsureOne() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!threads_.empty()) {
      cv_started_.wait(lock, [this] { return started_ > 0; });
      return;
    }
    threads_.emplace_back([this] { Loop(); });
    ++idle_;
    cv_started_.wait(lock, [this] { return started_ > 0; });
  }
  // At exit: idle workers end; one still busy in a call (blocked on an apartment that no longer
  // pumps) is left behind rather than hanging the process.
  ~MtaWorkers() {
    std::unique_lock<std::mutex> lock(mutex_);
    stop_ = true;
    cv_.notify_all();
    bool ended = cv_started_.wait_for(lock, std::chrono::seconds(2), [this] { return running_ == 0; });
    auto threads = std::move(threads_);
    lock.unlock();
    for (auto& t : threads) ended ? t.join() : t.detach();
  }

 private:
  void Loop() {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    std::unique_lock<std::mutex> lock(mutex_);
    ++started_;
    ++running_;
    cv_started_.notify_all();
    for (;;) {
      cv_.wait(lock, [this] { return stop_ || !tasks_.empty(); });
      if (tasks_.empty()) break;
      auto task = std::move(tasks_.front());
      tasks_.pop_front();
      --idle_;
      lock.unlock();
      task->run();
      lock.lock();
      ++idle_;  // idle again before the caller learns of it, so its next call finds this worker
      lock.unlock();
      {
        std::lock_guard<std::mutex> wl(WaitMutex());
        task->done = true;
        task->finished.store(true, std::memory_order_release);
        task->caller->cv.notify_one();
      }
      lock.lock();
    }
    lock.unlock();
    CoUninitialize();
    lock.lock();
    --running_;
    cv_started_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable cv_;
  std::condition_variable cv_started_;  // started_ and running_ changed
  std::deque<std::shared_ptr<CallTask>> tasks_;  // mutex_
  std::vector<std::thread> threads_;             // mutex_
  int idle_ = 0;                                 // mutex_
  int started_ = 0;                              // mutex_
  int running_ = 0;                              // mutex_
  bool stop_ = false;                            // mutex_
};
MtaWorkers& Workers() {
  static MtaWorkers workers;
  return workers;
}

// A single-threaded apartment of the runtime's own, for objects that need one.
class HostSta {
 public:
  std::shared_ptr<Apartment> Get() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!thread_.joinable()) {
      thread_ = std::thread([this] { Loop(); });
    }
    cv_.wait(lock, [this] { return apt_ != nullptr; });
    return apt_;
  }
  ~HostSta() {
    DWORD tid = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!thread_.joinable()) return;
      tid = apt_->threadId;
    }
    for (int i = 0; i < 1000 && !PostThreadMessageW(tid, WM_QUIT, 0, 0); ++i) Sleep(1);
    std::unique_lock<std::mutex> lock(mutex_);
    bool ended = cv_.wait_for(lock, std::chrono::seconds(2), [this] { return finished_; });
    lock.unlock();
    ended ? thread_.join() : thread_.detach();
  }

 private:
  void Loop() {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      apt_ = CurrentApartment();
      cv_.notify_all();
    }
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    CoUninitialize();
    std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
    cv_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable cv_;
  std::shared_ptr<Apartment> apt_;  // mutex_
  std::thread thread_;              // mutex_
  bool finished_ = false;           // mutex_
};
HostSta& Host() {
  static HostSta host;
  return host;
}

}  // namespace

std::shared_ptr<Apartment> CurrentApartment() {
  if (t_state.initCount > 0) return t_state.apt;
  std::lock_guard<std::mutex> lock(Proc().mutex);
  return Proc().mta;
}

bool IsInApartment(const Apartment& apt) {
  if (t_state.initCount > 0) return t_state.apt.get() == &apt;
  std::lock_guard<std::mutex> lock(Proc().mutex);
  return Proc().mta.get() == &apt;
}

HRESULT RunInApartment(const std::shared_ptr<Apartment>& apt, const std::function<void()>& fn) {
  if (!apt || apt->ended) return RPC_E_DISCONNECTED;
  if (IsInApartment(*apt)) {
    fn();
    return S_OK;
  }
  auto task = std::make_shared<CallTask>();
  task->run = fn;
  task->caller = &ThisThreadWaiter();
  OutgoingCall waiting(*apt);  // from before the target can start on it
  if (apt->kind == AptKind::STA) {
    if (!PostCall(*apt->queue, task)) return RPC_E_DISCONNECTED;
  } else {
    Workers().Submit(task);
  }
  return WaitForCall(task) ? S_OK : RPC_E_DISCONNECTED;
}

std::shared_ptr<Apartment> ActivationMta() {
  {
    std::lock_guard<std::mutex> lock(Proc().mutex);
    if (Proc().mta) return Proc().mta;
  }
  Workers().EnsureOne();
  std::lock_guard<std::mutex> lock(Proc().mutex);
  return Proc().mta;
}

std::shared_ptr<Apartment> ActivationSta() { return Host().Get(); }

std::shared_ptr<Apartment> ActivationMainSta() {
  {
    std::lock_guard<std::mutex> lock(Proc().mutex);
    if (auto main = Proc().mainSta.lock()) return main;
  }
  auto host = Host().Get();
  std::lock_guard<std::mutex> lock(Proc().mutex);
  if (auto main = Proc().mainSta.lock()) return main;
  Proc().mainSta = host;
  return host;
}

}  // namespace platform::com

using namespace platform::com;

HRESULT STDAPICALLTYPE CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit) {
  if (pvReserved) return E_INVALIDARG;
  const DWORD known = COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE | COINIT_SPEED_OVER_MEMORY;
  if (dwCoInit & ~known) return E_INVALIDARG;
  AptKind kind = (dwCoInit & COINIT_APARTMENTTHREADED) ? AptKind::STA : AptKind::MTA;
  ThreadState& t = t_state;
  if (t.initCount > 0) {
    if (t.apt->kind != kind) return RPC_E_CHANGED_MODE;
    ++t.initCount;
    return S_FALSE;
  }
  if (kind == AptKind::STA) {
    auto apt = std::make_shared<Apartment>();
    apt->kind = AptKind::STA;
    apt->threadId = GetCurrentThreadId();
    apt->queue = ThisThreadQueue();
    {
      std::lock_guard<std::mutex> lock(WaitMutex());
      apt->queue->acceptCalls = true;
    }
    {
      std::lock_guard<std::mutex> lock(Proc().mutex);
      if (!Proc().mainSta.lock()) Proc().mainSta = apt;
    }
    t.apt = std::move(apt);
  } else {
    std::lock_guard<std::mutex> lock(Proc().mutex);
    if (!Proc().mta) {
      Proc().mta = std::make_shared<Apartment>();
      Proc().mta->kind = AptKind::MTA;
    }
    ++Proc().mtaMembers;
    t.apt = Proc().mta;
  }
  t.initCount = 1;
  return S_OK;
}

HRESULT STDAPICALLTYPE CoInitialize(LPVOID pvReserved) { return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED); }

void STDAPICALLTYPE CoUninitialize(void) {
  ThreadState& t = t_state;
  if (t.initCount == 0) return;
  if (--t.initCount == 0) {
    t.initCount = 1;  // still inside while its objects are let go
    LeaveApartment(t);
  }
}

HRESULT STDAPICALLTYPE CoGetApartmentType(APTTYPE* pAptType, APTTYPEQUALIFIER* pAptQualifier) {
  if (!pAptType || !pAptQualifier) return E_INVALIDARG;
  *pAptType = APTTYPE_CURRENT;
  *pAptQualifier = APTTYPEQUALIFIER_NONE;
  ThreadState& t = t_state;
  if (t.initCount > 0) {
    if (t.apt->kind == AptKind::MTA) {
      *pAptType = APTTYPE_MTA;
    } else {
      std::lock_guard<std::mutex> lock(Proc().mutex);
      *pAptType = Proc().mainSta.lock() == t.apt ? APTTYPE_MAINSTA : APTTYPE_STA;
    }
    return S_OK;
  }
  std::lock_guard<std::mutex> lock(Proc().mutex);
  if (!Proc().mta) return CO_E_NOTINITIALIZED;
  *pAptType = APTTYPE_MTA;
  *pAptQualifier = APTTYPEQUALIFIER_IMPLICIT_MTA;
  return S_OK;
}

DWORD STDAPICALLTYPE CoGetCurrentProcess(void) {
  static std::atomic<DWORD> value{static_cast<DWORD>(getpid())};
  return value;
}

HRESULT STDAPICALLTYPE CoWaitForMultipleHandles(DWORD dwFlags, DWORD dwTimeout, ULONG cHandles, LPHANDLE pHandles,
                                                LPDWORD lpdwindex) {
  if (!lpdwindex) return E_INVALIDARG;
  *lpdwindex = 0;
  if (cHandles == 0 || !pHandles) return E_INVALIDARG;
  if (!CurrentApartment()) return CO_E_NOTINITIALIZED;
  MessageQueue* q = ThisThreadQueueIfAny();
  bool sta = false;
  {
    std::lock_guard<std::mutex> lock(WaitMutex());
    sta = q && q->acceptCalls;
  }
  DWORD r = WaitCore(cHandles, pHandles, (dwFlags & COWAIT_WAITALL) != 0, dwTimeout, 0, false, sta);
  if (r == WAIT_TIMEOUT) return RPC_S_CALLPENDING;
  if (r == WAIT_FAILED) return HRESULT_FROM_WIN32(GetLastError());
  *lpdwindex = r - WAIT_OBJECT_0;
  return S_OK;
}
