// RegistryTransaction: a batch of one thread's calls that others see whole at Commit or never.
#include <gtest/gtest.h>

#include <thread>

#include "registry_test_util.h"

using namespace registry_test;

namespace {

// Whether HKCU\path exists, asked from another thread (its own connection and snapshot).
bool SeenElsewhere(const char16_t* path) {
  bool seen = false;
  std::thread([&] {
    Key k;
    seen = RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, k.put()) == ERROR_SUCCESS;
  }).join();
  return seen;
}

std::u16string ReadString(HKEY root, const char16_t* path, const char16_t* name) {
  Key k;
  if (RegOpenKeyExW(root, path, 0, KEY_READ, k.put()) != ERROR_SUCCESS) return u"<no key>";
  DWORD type = 0;
  std::vector<BYTE> data;
  if (ReadValue(k.get(), name, &type, &data) != ERROR_SUCCESS) return u"<no value>";
  return std::u16string(reinterpret_cast<const char16_t*>(data.data()), data.size() / 2 - 1);
}

TEST(RegistryTransaction, OthersSeeTheBatchOnlyOnceCommitted) {
  const uint64_t before = platform::RegistryChangeCounter();
  {
    platform::RegistryTransaction batch;
    Key k(CreateKey(HKEY_CURRENT_USER, u"Software\\Tx\\Committed"));
    ASSERT_EQ(ERROR_SUCCESS, SetString(k.get(), u"v", u"1"));
    Key m(CreateKey(HKEY_LOCAL_MACHINE, u"Software\\Tx\\Committed"));
    ASSERT_EQ(ERROR_SUCCESS, SetString(m.get(), u"v", u"2"));
    // The batch's own thread reads what it wrote.
    EXPECT_EQ(u"1", ReadString(HKEY_CURRENT_USER, u"Software\\Tx\\Committed", u"v"));
    EXPECT_FALSE(SeenElsewhere(u"Software\\Tx\\Committed"));
    EXPECT_EQ(ERROR_SUCCESS, batch.Commit());
  }
  EXPECT_TRUE(SeenElsewhere(u"Software\\Tx\\Committed"));
  EXPECT_EQ(u"2", ReadString(HKEY_LOCAL_MACHINE, u"Software\\Tx\\Committed", u"v"));
  EXPECT_NE(before, platform::RegistryChangeCounter());
}

TEST(RegistryTransaction, AScopeEndingWithoutCommitLeavesNothing) {
  Key k;
  {
    platform::RegistryTransaction batch;
    *k.put() = CreateKey(HKEY_CURRENT_USER, u"Software\\Tx\\Abandoned");
    ASSERT_EQ(ERROR_SUCCESS, SetString(k.get(), u"v", u"1"));
  }
  EXPECT_FALSE(SeenElsewhere(u"Software\\Tx\\Abandoned"));
  Key again;
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Tx\\Abandoned", 0, KEY_READ, again.put()));
  EXPECT_EQ(ERROR_KEY_DELETED, SetString(k.get(), u"v", u"2"));  // the handle names a key that never was
}

TEST(RegistryTransaction, AFailedCallKeepsTheEarlierCallsOfTheBatch) {
  platform::RegistryTransaction batch;
  Key k(CreateKey(HKEY_CURRENT_USER, u"Software\\Tx\\Partial"));
  ASSERT_EQ(ERROR_SUCCESS, SetString(k.get(), u"kept", u"1"));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteKeyW(k.get(), u"missing"));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, RegSetValueExW(k.get(), u"odd", 0, REG_SZ, nullptr, 3));
  EXPECT_EQ(ERROR_SUCCESS, batch.Commit());
  EXPECT_EQ(u"1", ReadString(HKEY_CURRENT_USER, u"Software\\Tx\\Partial", u"kept"));
}

TEST(RegistryTransaction, AnInnerScopeJoinsAndAnAbandonedOneCancelsTheBatch) {
  {
    platform::RegistryTransaction outer;
    Key k(CreateKey(HKEY_CURRENT_USER, u"Software\\Tx\\Nested"));
    {
      platform::RegistryTransaction inner;
      ASSERT_EQ(ERROR_SUCCESS, SetString(k.get(), u"inner", u"1"));
      EXPECT_EQ(ERROR_SUCCESS, inner.Commit());
    }
    EXPECT_FALSE(SeenElsewhere(u"Software\\Tx\\Nested"));  // the outer scope commits
    EXPECT_EQ(ERROR_SUCCESS, outer.Commit());
  }
  EXPECT_EQ(u"1", ReadString(HKEY_CURRENT_USER, u"Software\\Tx\\Nested", u"inner"));

  platform::RegistryTransaction outer;
  {
    platform::RegistryTransaction inner;
    Key k(CreateKey(HKEY_CURRENT_USER, u"Software\\Tx\\Cancelled"));
  }
  EXPECT_EQ(ERROR_CANCELLED, outer.Commit());
  EXPECT_FALSE(SeenElsewhere(u"Software\\Tx\\Cancelled"));
}

}  // namespace
