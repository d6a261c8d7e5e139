// One credential request at a time on each provider. A request writes the provider's RealM and
// MaySave, raises AskEvent and reads the answers back from the same properties, so two requests
// at once would read each other's answers; the prompt lock is held from the request's first put
// to its last read, with the sinks running inside it. The order is the client's lock, the prompt
// lock, the manager's lock, a provider's lock: no thread waits for a prompt lock while it holds
// the manager's or a provider's, and both are only held briefly inside a request.
#pragma once

#include <platform.h>

#include <memory>

namespace tarvik {

struct PromptLock;

// A provider's prompt lock, registered under the provider's Global Interface Table cookie, by
// which the prompts find it as they find the provider.
class PromptLockRegistration {
 public:
  PromptLockRegistration() = default;
  ~PromptLockRegistration() { Unregister(); }
  PromptLockRegistration(const PromptLockRegistration&) = delete;
  PromptLockRegistration& operator=(const PromptLockRegistration&) = delete;

  // E_OUTOFMEMORY when the lock cannot be made.
  HRESULT Register(DWORD cookie) noexcept;
  // Before the cookie is revoked: a provider made later may be given the same one.
  void Unregister() noexcept;

 private:
  friend class PromptRaising;
  std::shared_ptr<PromptLock> m_lock;  // set by Register, kept to the end
  DWORD m_cookie = 0;
};

// Holds the prompt lock of the provider registered under cookie for a scope (none when no lock is
// registered). The holding thread enters again at once, as a request raised from inside one of its
// own sinks does; another waits as long as it takes, serving the calls into its single-threaded
// apartment meanwhile, since a sink of the request it waits for may live there.
class PromptTurn {
 public:
  explicit PromptTurn(DWORD cookie);
  ~PromptTurn();
  PromptTurn(const PromptTurn&) = delete;
  PromptTurn& operator=(const PromptTurn&) = delete;

 private:
  std::shared_ptr<PromptLock> m_lock;
};

// The calling thread raises its provider's AskEvent for a scope.
class PromptRaising {
 public:
  explicit PromptRaising(const PromptLockRegistration& registration) noexcept;
  ~PromptRaising();
  PromptRaising(const PromptRaising&) = delete;
  PromptRaising& operator=(const PromptRaising&) = delete;

 private:
  PromptLock* m_lock = nullptr;  // NULL when nothing was recorded
};

// True when thread waits for a prompt lock whose request the calling thread may be answering: the
// lock's holder, or a thread raising the request's event, is the calling thread or is blocked in a
// call into its apartment. Waiting for a lock that thread holds would then never end.
bool WaitsForPromptOfCaller(DWORD thread) noexcept;

}  // namespace tarvik
