#include <gtest/gtest.h>
#include <platform.h>

#include <thread>
#include <vector>

namespace {

TEST(CriticalSection, ReentrantForOwnerExclusiveForOthers) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EXPECT_TRUE(TryEnterCriticalSection(&cs));
  EXPECT_EQ(2, cs.RecursionCount);
  EXPECT_EQ(GetCurrentThreadId(), cs.OwningThread);
  BOOL otherGotIt = TRUE;
  std::thread([&] { otherGotIt = TryEnterCriticalSection(&cs); }).join();
  EXPECT_FALSE(otherGotIt);
  LeaveCriticalSection(&cs);
  LeaveCriticalSection(&cs);
  std::thread([&] {
    otherGotIt = TryEnterCriticalSection(&cs);
    if (otherGotIt) LeaveCriticalSection(&cs);
  }).join();
  EXPECT_TRUE(otherGotIt);
  DeleteCriticalSection(&cs);
}

TEST(CriticalSection, SerialisesCounters) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  long plain = 0;
  LONG atomic = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        EnterCriticalSection(&cs);
        ++plain;
        LeaveCriticalSection(&cs);
        InterlockedIncrement(&atomic);
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(80000, plain);
  EXPECT_EQ(80000, atomic);
  DeleteCriticalSection(&cs);
}

TEST(Interlocked, CompareExchangeReturnsPrevious) {
  LONG v = 5;
  EXPECT_EQ(5, InterlockedCompareExchange(&v, 7, 4));
  EXPECT_EQ(5, v);
  EXPECT_EQ(5, InterlockedCompareExchange(&v, 7, 5));
  EXPECT_EQ(7, v);
  EXPECT_EQ(7, InterlockedExchange(&v, 1));
  EXPECT_EQ(0, InterlockedDecrement(&v));
}

TEST(LastError, PerThread) {
  SetLastError(ERROR_MORE_DATA);
  DWORD other = 1;
  std::thread([&] { other = GetLastError(); }).join();
  EXPECT_EQ(0u, other);
  EXPECT_EQ(static_cast<DWORD>(ERROR_MORE_DATA), GetLastError());
}

}  // namespace
