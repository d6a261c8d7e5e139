// The main of every test executable: each process runs against a registry of its own, and without
// a display unless a test starts one (support/x_session.h), so that no window waits for a person.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/temp_dir.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing_support::TempDir registry("tarvik-registry");
  setenv("PLATFORM_REGISTRY_DIR", registry.path().c_str(), 1);
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  return RUN_ALL_TESTS();
}
