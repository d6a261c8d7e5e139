// The client's object lock. It is re-entrant, as ATL's critical section is; in addition a thread
// that waits for it can be refused when its holder is blocked on a call into that thread's own
// apartment (a running operation delivering an event to a sink there), or waits for a credential
// request that the thread may be answering (the prompt lock of another client's request on a
// shared provider), where waiting would never end: the sink's thread would wait for the
// operation, and the operation for the sink.
#pragma once

#include <platform.h>

#include <condition_variable>
#include <mutex>

namespace tarvik {

class CallLock {
 public:
  CallLock() = default;
  CallLock(const CallLock&) = delete;
  CallLock& operator=(const CallLock&) = delete;

  // Waits for the lock (the holder's own thread enters again at once), but gives up, holding
  // nothing, once the holder is blocked on a call into the calling thread's apartment or on a
  // request it answers, when the call starts or while it waits. True when the lock is held.
  bool EnterUnlessHolderWaitsOnCaller();
  void Leave();

 private:
  std::mutex m_mutex;
  std::condition_variable m_released;  // notified when the lock is free
  DWORD m_holder = 0;                  // m_mutex: the holding thread, 0 for none
  int m_depth = 0;                     // m_mutex: how often the holder entered
};

// Holds the lock for the scope of a locked method of the client, unless the wait for it would
// never end; then it holds nothing and the method returns Refusal().
class LockedCall {
 public:
  explicit LockedCall(CallLock& lock) : m_lock(lock), m_held(lock.EnterUnlessHolderWaitsOnCaller()) {}
  ~LockedCall() {
    if (m_held) m_lock.Leave();
  }
  LockedCall(const LockedCall&) = delete;
  LockedCall& operator=(const LockedCall&) = delete;

  explicit operator bool() const { return m_held; }
  // RPC_E_CALL_REJECTED, with the client's error information saying why.
  static HRESULT Refusal();

 private:
  CallLock& m_lock;
  bool m_held;
};

}  // namespace tarvik
