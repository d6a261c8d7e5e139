// The main of every test executable: each process runs against a registry of its own, never
// reaches the configuration, password stores or key agent of the user running the tests, and has
// no display unless a test starts one (support/x_session.h), so that no window waits for a person.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/temp_dir.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Static, so that a process that ends through exit (a fresh process of EXPECT_IN_FRESH_PROCESS)
  // removes it too.
  static testing_support::TempDir registry("tarvik-registry");
  setenv("PLATFORM_REGISTRY_DIR", registry.path().c_str(), 1);
  // Subversion's default configuration directory lives under HOME; its gpg-agent store looks in
  // GNUPGHOME; the desktop keyrings are reached over the session bus.
  testing_support::TempDir home("tarvik-home");
  setenv("HOME", home.path().c_str(), 1);
  setenv("GNUPGHOME", (home.path() + "/.gnupg").c_str(), 1);
  unsetenv("GPG_AGENT_INFO");
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + home.path() + "/no-session-bus").c_str(), 1);
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  return RUN_ALL_TESTS();
}
