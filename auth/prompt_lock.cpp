#include "auth/prompt_lock.h"

#include <atl.h>
#include <platform/call_waits.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <new>
#include <vector>

namespace tarvik {

// Guarded by the one mutex of every prompt lock: requests are rare and last as long as somebody
// answers them, and one mutex gives WaitsForPromptOfCaller a consistent view of them all.
struct PromptLock {
  DWORD holder = 0;  // 0 when free
  int depth = 0;     // how often the holder entered
  std::vector<DWORD> raisers;  // one entry per AskEvent being raised
};

namespace {

struct Wait {
  DWORD thread;
  const PromptLock* lock;  // alive while the waiting turn holds it
  HANDLE wakeup;           // signalled when the lock is let go
};

struct Prompts {
  std::mutex mutex;
  std::map<DWORD, std::shared_ptr<PromptLock>> byCookie;  // mutex
  std::vector<Wait> waits;  // mutex: every thread waiting for a prompt lock, nested waits in order
};

Prompts& ThePrompts() {
  static Prompts prompts;
  return prompts;
}

bool Taken(const PromptLock& lock, DWORD self) { return lock.holder != 0 && lock.holder != self; }

void WaitFor(HANDLE wakeup) {
  DWORD index = 0;
  // Outside COM there is no apartment to serve.
  if (FAILED(CoWaitForMultipleHandles(0, INFINITE, 1, &wakeup, &index))) WaitForSingleObject(wakeup, INFINITE);
}

void Enter(PromptLock& lock) {
  const DWORD self = GetCurrentThreadId();
  Prompts& prompts = ThePrompts();
  std::unique_lock<std::mutex> guard(prompts.mutex);
  if (Taken(lock, self)) {
    guard.unlock();
    CHandle wakeup(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    if (!wakeup) throw std::bad_alloc();
    guard.lock();
    while (Taken(lock, self)) {
      prompts.waits.push_back({self, &lock, wakeup});
      guard.unlock();
      WaitFor(wakeup);
      guard.lock();
      prompts.waits.erase(std::find_if(prompts.waits.begin(), prompts.waits.end(),
                                       [&](const Wait& wait) { return wait.wakeup == wakeup; }));
    }
  }
  lock.holder = self;
  ++lock.depth;
}

void Leave(PromptLock& lock) {
  Prompts& prompts = ThePrompts();
  std::lock_guard<std::mutex> guard(prompts.mutex);
  if (--lock.depth > 0) return;
  lock.holder = 0;
  for (const Wait& wait : prompts.waits)
    if (wait.lock == &lock) SetEvent(wait.wakeup);
}

}  // namespace

HRESULT PromptLockRegistration::Register(DWORD cookie) noexcept {
  Unregister();
  if (cookie == 0) return S_OK;
  try {
    auto lock = std::make_shared<PromptLock>();
    Prompts& prompts = ThePrompts();
    std::lock_guard<std::mutex> guard(prompts.mutex);
    prompts.byCookie[cookie] = lock;
    m_lock = std::move(lock);
    m_cookie = cookie;
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

void PromptLockRegistration::Unregister() noexcept {
  if (!m_lock) return;
  Prompts& prompts = ThePrompts();
  std::lock_guard<std::mutex> guard(prompts.mutex);
  auto entry = prompts.byCookie.find(m_cookie);
  if (entry != prompts.byCookie.end() && entry->second == m_lock) prompts.byCookie.erase(entry);
  m_cookie = 0;
}

PromptTurn::PromptTurn(DWORD cookie) {
  {
    Prompts& prompts = ThePrompts();
    std::lock_guard<std::mutex> guard(prompts.mutex);
    auto entry = prompts.byCookie.find(cookie);
    if (entry == prompts.byCookie.end()) return;
    m_lock = entry->second;
  }
  Enter(*m_lock);
}

PromptTurn::~PromptTurn() {
  if (m_lock) Leave(*m_lock);
}

PromptRaising::PromptRaising(const PromptLockRegistration& registration) noexcept {
  if (!registration.m_lock) return;
  Prompts& prompts = ThePrompts();
  std::lock_guard<std::mutex> guard(prompts.mutex);
  try {
    registration.m_lock->raisers.push_back(GetCurrentThreadId());
    m_lock = registration.m_lock.get();
  } catch (const std::bad_alloc&) {
    // Unrecorded, a sink of this request that calls a client waiting for it may wait for ever.
  }
}

PromptRaising::~PromptRaising() {
  if (!m_lock) return;
  Prompts& prompts = ThePrompts();
  std::lock_guard<std::mutex> guard(prompts.mutex);
  m_lock->raisers.erase(std::find(m_lock->raisers.begin(), m_lock->raisers.end(), GetCurrentThreadId()));
}

bool WaitsForPromptOfCaller(DWORD thread) noexcept {
  const DWORD self = GetCurrentThreadId();
  auto answers = [self](DWORD t) { return t != 0 && (t == self || platform::IsThreadWaitingOnCallerApartment(t)); };
  Prompts& prompts = ThePrompts();
  std::lock_guard<std::mutex> guard(prompts.mutex);
  for (const Wait& wait : prompts.waits) {
    if (wait.thread != thread) continue;
    if (answers(wait.lock->holder)) return true;
    if (std::any_of(wait.lock->raisers.begin(), wait.lock->raisers.end(), answers)) return true;
  }
  return false;
}

}  // namespace tarvik
