#include "support/fresh_process.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace testing_support {
namespace {

// Ends the fresh process through exit, so that its static objects go and the leak check runs:
// status 0 when its test has no failure, 1 otherwise.
[[noreturn]] void RunAndExit(const std::function<void()>& body) {
  body();
  std::exit(::testing::Test::HasFailure() ? 1 : 0);
}

}  // namespace

// The death-test machinery starts the executable again and runs the statement there; the
// "threadsafe" style makes that a new program, not a fork of this one.
void ExpectInFreshProcess(const std::function<void()>& body) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(RunAndExit(body), ::testing::ExitedWithCode(0), "");
}

}  // namespace testing_support
