// Which apartments the threads of the process wait on in their calls into other apartments.
#pragma once

#include "com/apartment.h"

namespace platform::com {

// The calling thread waits on `target` for as long as the object lives.
class OutgoingCall {
 public:
  explicit OutgoingCall(const Apartment& target);
  ~OutgoingCall();
  OutgoingCall(const OutgoingCall&) = delete;
  OutgoingCall& operator=(const OutgoingCall&) = delete;
};

}  // namespace platform::com
