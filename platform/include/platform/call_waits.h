// The runtime's own hook for servers, outside the SDK's API: whether a thread is blocked in a call
// into the caller's apartment. A server that holds a lock while it calls out (an event delivered to
// a sink's apartment) can refuse a call from that apartment instead of letting both threads wait
// on each other for ever.
#pragma once

#include "base.h"

namespace platform {

// TRUE when thread threadId is blocked in a call into the calling thread's apartment, the call it
// waits for or one it waits for further out; FALSE when it is not, or the caller is outside COM.
PLATFORM_API BOOL IsThreadWaitingOnCallerApartment(DWORD threadId);

}  // namespace platform
