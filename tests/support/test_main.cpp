// The main of every test executable: each process runs against a registry of its own.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/temp_dir.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Static, so that a process that ends through exit (a fresh process of EXPECT_IN_FRESH_PROCESS)
  // removes it too.
  static testing_support::TempDir registry("tarvik-registry");
  setenv("PLATFORM_REGISTRY_DIR", registry.path().c_str(), 1);
  return RUN_ALL_TESTS();
}
