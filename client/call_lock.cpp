#include "client/call_lock.h"

#include <platform/call_waits.h>

#include <chrono>

#include "auth/prompt_lock.h"
#include "client/svn_error_report.h"

namespace tarvik {
namespace {

constexpr char kWaitingForThisApartment[] = "The client is running an operation that is waiting for this apartment";

// How often a refusable waiter looks again whether the holder has started waiting on its
// apartment meanwhile; the release of the lock wakes it at once.
constexpr std::chrono::milliseconds kRecheck(10);

}  // namespace

bool CallLock::EnterUnlessHolderWaitsOnCaller() {
  const DWORD self = GetCurrentThreadId();
  std::unique_lock<std::mutex> lock(m_mutex);
  if (m_holder == self) {
    ++m_depth;
    return true;
  }
  while (m_holder != 0) {
    if (platform::IsThreadWaitingOnCallerApartment(m_holder) || WaitsForPromptOfCaller(m_holder)) return false;
    m_released.wait_for(lock, kRecheck);
  }
  m_holder = self;
  m_depth = 1;
  return true;
}

void CallLock::Leave() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (--m_depth > 0) return;
  m_holder = 0;
  m_released.notify_one();
}

HRESULT LockedCall::Refusal() { return ReportMessage(kWaitingForThisApartment, RPC_E_CALL_REJECTED); }

}  // namespace tarvik
