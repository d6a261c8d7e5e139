#include "auth/client_auth_baton.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace tarvik {
namespace {

// The batons of the operations running on each thread, a nested operation's after the outer's.
// Not a thread_local: the module may be unloaded while its threads live on, and their slots for
// its thread-local storage would outlast it.
struct BatonsInUse {
  std::mutex mutex;
  std::vector<std::pair<DWORD, ClientAuthBaton*>> batons;  // mutex
};

BatonsInUse& TheBatonsInUse() {
  static BatonsInUse inUse;
  return inUse;
}

}  // namespace

svn_auth_baton_t* ClientAuthBaton::Follow() {
  if (!m_opening && m_provider) m_opening = m_provider->CurrentOpening();
  if (!m_opening) return nullptr;
  if (m_baton) {
    m_opening->Follow(m_baton, m_pool.get(), &m_seen);
    return m_baton;
  }
  m_pool = MakeRootPool();
  if (!m_pool) return nullptr;
  m_baton = m_opening->OpenClientBaton(m_pool.get(), &m_seen);
  return m_baton;
}

ClientAuthBaton::InUse::InUse(ClientAuthBaton* baton) {
  BatonsInUse& inUse = TheBatonsInUse();
  std::lock_guard<std::mutex> lock(inUse.mutex);
  inUse.batons.emplace_back(GetCurrentThreadId(), baton);
}

ClientAuthBaton::InUse::~InUse() {
  const DWORD thread = GetCurrentThreadId();
  BatonsInUse& inUse = TheBatonsInUse();
  std::lock_guard<std::mutex> lock(inUse.mutex);
  auto last = std::find_if(inUse.batons.rbegin(), inUse.batons.rend(),
                           [thread](const auto& entry) { return entry.first == thread; });
  inUse.batons.erase(std::next(last).base());
}

void ClientAuthBaton::FollowOnThisThread() {
  const DWORD thread = GetCurrentThreadId();
  ClientAuthBaton* baton = nullptr;
  {
    BatonsInUse& inUse = TheBatonsInUse();
    std::lock_guard<std::mutex> lock(inUse.mutex);
    auto last = std::find_if(inUse.batons.rbegin(), inUse.batons.rend(),
                             [thread](const auto& entry) { return entry.first == thread; });
    if (last != inUse.batons.rend()) baton = last->second;
  }
  // Only this thread's operation uses the baton.
  if (baton) baton->Follow();
}

}  // namespace tarvik
