#include "auth/client_auth_baton.h"

namespace tarvik {
namespace {

// The baton of the operation running on this thread; a nested operation puts back the outer's.
thread_local ClientAuthBaton* t_inUse = nullptr;

}  // namespace

svn_auth_baton_t* ClientAuthBaton::Follow() {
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

ClientAuthBaton::InUse::InUse(ClientAuthBaton* baton) noexcept : m_previous(t_inUse) { t_inUse = baton; }

ClientAuthBaton::InUse::~InUse() { t_inUse = m_previous; }

void ClientAuthBaton::FollowOnThisThread() {
  if (t_inUse) t_inUse->Follow();
}

}  // namespace tarvik
