// When the registry puts its hives on disk: not on every write, but on RegFlushKey and when a
// batch commits. The disk syncs are counted by interposing the calls SQLite makes for them.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "registry_test_util.h"

using namespace registry_test;

namespace {

std::atomic<int> g_syncs{0};

template <class Fn>
Fn Next(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

}  // namespace

// The executable exports these, so the libraries' calls come here first.
extern "C" __attribute__((visibility("default"))) int fdatasync(int fd) {
  static auto next = Next<int (*)(int)>("fdatasync");
  ++g_syncs;
  return next(fd);
}
extern "C" __attribute__((visibility("default"))) int fsync(int fd) {
  static auto next = Next<int (*)(int)>("fsync");
  ++g_syncs;
  return next(fd);
}

namespace {

LONG SetDword(HKEY key, const std::string& name, DWORD value) {
  std::u16string wide(name.begin(), name.end());
  return RegSetValueExW(key, wide.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

TEST(Flush, WritesNeedNoDiskSyncOfTheirOwnAndRegFlushKeySyncs) {
  Key key(CreateKey(HKEY_CURRENT_USER, u"Software\\Flush"));
  ASSERT_NE(key.get(), nullptr);
  ASSERT_EQ(SetDword(key.get(), "warm", 1), ERROR_SUCCESS);  // the log exists from here on
  ASSERT_EQ(RegFlushKey(key.get()), ERROR_SUCCESS);

  const int before = g_syncs;
  for (int i = 0; i < 100; ++i) ASSERT_EQ(SetDword(key.get(), "v" + std::to_string(i), DWORD(i)), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteValueW(key.get(), u"v0"), ERROR_SUCCESS);
  EXPECT_EQ(g_syncs - before, 0) << "writes reach the operating system, not the disk";

  ASSERT_EQ(RegFlushKey(key.get()), ERROR_SUCCESS);
  EXPECT_GT(g_syncs - before, 0);

  // The predefined roots and the merged classes view flush too; a bad handle is refused.
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT}) {
    const int at = g_syncs;
    EXPECT_EQ(RegFlushKey(root), ERROR_SUCCESS);
    EXPECT_GT(g_syncs - at, 0);
  }
  EXPECT_EQ(RegFlushKey(nullptr), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegFlushKey(reinterpret_cast<HKEY>(uintptr_t(0x1234))), ERROR_INVALID_HANDLE);
}

TEST(Flush, ABatchThatWroteIsOnDiskWhenItCommits) {
  Key key(CreateKey(HKEY_LOCAL_MACHINE, u"Software\\Batch"));
  ASSERT_NE(key.get(), nullptr);
  const int before = g_syncs;
  {
    platform::RegistryTransaction batch;
    for (int i = 0; i < 20; ++i) ASSERT_EQ(SetDword(key.get(), "b" + std::to_string(i), DWORD(i)), ERROR_SUCCESS);
    EXPECT_EQ(g_syncs - before, 0);
    ASSERT_EQ(batch.Commit(), ERROR_SUCCESS);
  }
  EXPECT_GT(g_syncs - before, 0);
  DWORD values = 0;
  ASSERT_EQ(RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                             nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(values, 20u);
}

}  // namespace
