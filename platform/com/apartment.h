// Apartments: the single-threaded ones (one per STA thread, with its call queue) and the one
// multithreaded apartment of the process.
#pragma once

#include <platform/com.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "com/wait_core.h"

namespace platform::com {

struct Stub;
class ProxyManager;

enum class AptKind { STA, MTA };

struct Apartment {
  AptKind kind = AptKind::STA;            // read-only after construction
  DWORD threadId = 0;                     // read-only after construction (STA)
  std::shared_ptr<MessageQueue> queue;    // read-only after construction (STA)
  std::atomic<bool> ended{false};         // atomic: set once, when the apartment ends

  std::mutex mutex;
  // Objects of this apartment that other apartments reach through proxies.
  std::unordered_map<IUnknown*, std::shared_ptr<Stub>> stubs;  // mutex
  // Proxies living in this apartment, one per object they reach.
  std::unordered_map<Stub*, ProxyManager*> proxies;  // mutex
};

// The calling thread's apartment (explicit, or the implicit MTA); null outside COM.
std::shared_ptr<Apartment> CurrentApartment();
// Whether the calling thread belongs to `apt` (an MTA member or the STA's own thread).
bool IsInApartment(const Apartment& apt);

// Runs `fn` inside `apt`: on the STA's thread (the caller waits, servicing its own STA meanwhile),
// directly for an MTA caller, on a worker thread of the MTA otherwise. RPC_E_DISCONNECTED when
// the apartment has ended.
HRESULT RunInApartment(const std::shared_ptr<Apartment>& apt, const std::function<void()>& fn);

// Where objects of a threading model that does not fit the caller are made.
std::shared_ptr<Apartment> ActivationMta();   // starts an MTA worker when the process has no MTA
std::shared_ptr<Apartment> ActivationSta();   // the host STA thread, started on first use
std::shared_ptr<Apartment> ActivationMainSta();  // the main STA, or the host STA made main

// Drops every object the ending apartment exported (marshal.cpp).
void DisconnectApartment(Apartment& apt);
// Lets go of the objects that the ending apartment's proxies reach; the proxies then answer
// CO_E_OBJNOTCONNECTED (proxy.cpp).
void DisconnectProxies(Apartment& apt);

}  // namespace platform::com
