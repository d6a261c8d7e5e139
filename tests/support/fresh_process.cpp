#include "support/fresh_process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace testing_support {
namespace {

// The fresh process prints nothing of its own; its failures go to stderr, which the test shows.
void PrintFailures() {
  const ::testing::TestResult* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
  for (int i = 0; i < result->total_part_count(); ++i) {
    const ::testing::TestPartResult& part = result->GetTestPartResult(i);
    if (part.failed())
      std::fprintf(stderr, "%s:%d: %s\n", part.file_name() ? part.file_name() : "?", part.line_number(),
                   part.message());
  }
}

// Ends the fresh process through exit, so that its static objects go and the leak check runs:
// status 0 when its test has no failure, 1 otherwise.
[[noreturn]] void RunAndExit(const std::function<void()>& body) {
  body();
  PrintFailures();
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
