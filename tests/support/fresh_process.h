// Statements that must run in a process of their own: the first start-up of the process, a host
// that never set its locale. The test executable is started again with only the current test, and
// the body runs there, in a process that has run nothing else; the test fails unless it passes
// there. The new process gets the environment as it is at the call.
#pragma once

#include <functional>

namespace testing_support {

// Call from a test's body; the body may hold ASSERTs.
void ExpectInFreshProcess(const std::function<void()>& body);

}  // namespace testing_support
