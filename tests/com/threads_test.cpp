// Events, waits and the per-thread message queue.
#include <platform.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

// One row of the event table: the two CreateEventW flags and the results of two zero-timeout waits
// made back to back, so the second shows whether the first consumed the signal.
struct EventCase {
  BOOL manual;
  BOOL initial;
  DWORD firstWait;   // with no SetEvent
  DWORD secondWait;  // right after the first
};

TEST(Events, ResetModesAndInitialState) {
  const EventCase cases[] = {
      {TRUE, TRUE, WAIT_OBJECT_0, WAIT_OBJECT_0},   // manual stays signalled
      {FALSE, TRUE, WAIT_OBJECT_0, WAIT_TIMEOUT},   // auto-reset lets one wait through
      {TRUE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT},
      {FALSE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT},
  };
  for (const auto& c : cases) {
    HANDLE e = CreateEventW(nullptr, c.manual, c.initial, nullptr);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(c.firstWait, WaitForSingleObject(e, 0)) << c.manual << c.initial;
    EXPECT_EQ(c.secondWait, WaitForSingleObject(e, 0)) << c.manual << c.initial;
    EXPECT_TRUE(SetEvent(e));
    // The SetEvent just before gives ResetEvent something to clear even in the rows that start
    // unsignalled, so the timeout below is due to the reset in every row.
    EXPECT_TRUE(ResetEvent(e));
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(e, 0));
    EXPECT_TRUE(CloseHandle(e));
  }
}

TEST(Events, BadHandlesFail) {
  HANDLE e = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  ASSERT_TRUE(CloseHandle(e));
  // No handle is created between the two closes, so the stale value is not handed out again for
  // another object by this test.
  EXPECT_FALSE(CloseHandle(e));
  EXPECT_EQ(DWORD(ERROR_INVALID_HANDLE), GetLastError());
  EXPECT_FALSE(SetEvent(e));
  EXPECT_EQ(WAIT_FAILED, WaitForSingleObject(e, 0));
  // A count of zero is an error, not a timeout, even with a zero wait.
  EXPECT_EQ(WAIT_FAILED, WaitForMultipleObjects(0, nullptr, FALSE, 0));
}

TEST(Events, WaitAnyGivesLowestSignalledAndWaitAllNeedsEvery) {
  HANDLE h[3];
  for (auto& x : h) x = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  // Signalled in the order 2, then 1, so a result of 1 below shows that array position decides and
  // not the time of signalling.
  SetEvent(h[2]);
  SetEvent(h[1]);
  // Wait-any consumes only the event it reports: event 1 is reset here and event 2 stays signalled
  // for the waits that follow.
  EXPECT_EQ(WAIT_OBJECT_0 + 1, WaitForMultipleObjects(3, h, FALSE, 0));
  // Wait-all consumes nothing while one is missing.
  EXPECT_EQ(WAIT_TIMEOUT, WaitForMultipleObjects(3, h, TRUE, 10));
  // Event 2 still has its signal after the failed wait-all. Taking it here leaves all three clear
  // before they are set again.
  EXPECT_EQ(WAIT_OBJECT_0 + 2, WaitForMultipleObjects(3, h, FALSE, 0));
  SetEvent(h[0]);
  SetEvent(h[1]);
  SetEvent(h[2]);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(3, h, TRUE, 0));
  EXPECT_EQ(WAIT_TIMEOUT, WaitForMultipleObjects(3, h, FALSE, 0));  // all auto-reset, all consumed
  for (auto x : h) CloseHandle(x);
}

TEST(Events, SetFromAnotherThreadWakesTheWaiter) {
  HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  auto start = std::chrono::steady_clock::now();
  // The lambda uses the handle by reference, so the thread must be joined before the handle is
  // closed.
  std::thread t([&] {
    Sleep(30);
    SetEvent(e);
  });
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(e, INFINITE));
  // The bound is 5 ms below the sleep, which leaves room for coarse timers; a wait that returned
  // without blocking would still fail it.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(25));
  t.join();
  start = std::chrono::steady_clock::now();
  // The wake above consumed the auto-reset signal, so this wait has to run its full 40 ms.
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(e, 40));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(35));
  CloseHandle(e);
}

TEST(MessageQueue, PostingNeedsTheTargetsQueue) {
  // The promises fix the order across the two threads: the id is published first, the thread then
  // stays blocked without touching its queue while the post is tried, and only after proceed does
  // it peek.
  std::promise<DWORD> id;
  std::promise<void> proceed;
  std::promise<BOOL> peeked;
  std::thread t([&] {
    id.set_value(GetCurrentThreadId());
    proceed.get_future().wait();
    MSG m;
    peeked.set_value(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  });
  DWORD tid = id.get_future().get();
  // Clearing the last error first means the code read below was set by the failed post and is not
  // left over.
  SetLastError(0);
  EXPECT_FALSE(PostThreadMessageW(tid, WM_APP, 1, 2));
  EXPECT_EQ(DWORD(ERROR_INVALID_THREAD_ID), GetLastError());
  proceed.set_value();
  EXPECT_FALSE(peeked.get_future().get());  // its first queue call made a queue, empty
  t.join();
  EXPECT_FALSE(PostThreadMessageW(tid, WM_APP, 1, 2));  // a thread that has gone has none
}

TEST(MessageQueue, PeekFiltersRemovesAndKeeps) {
  MSG m;
  // Creates this thread's queue before the posts below, which need one, and checks that it starts
  // empty.
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE));
  const DWORD self = GetCurrentThreadId();
  ASSERT_TRUE(PostThreadMessageW(self, WM_APP + 1, 10, 20));
  ASSERT_TRUE(PostThreadMessageW(self, WM_APP + 2, 11, 21));
  ASSERT_TRUE(PostThreadMessageW(self, WM_USER, 12, 22));

  // PM_NOREMOVE leaves WM_APP + 1 at the head, where the GetMessageW near the end finds it again.
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(UINT(WM_APP + 1), m.message);
  EXPECT_EQ(WPARAM(10), m.wParam);
  EXPECT_EQ(LPARAM(20), m.lParam);
  // A range skips what lies outside it, in posting order.
  ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_USER, WM_USER, PM_REMOVE));
  EXPECT_EQ(UINT(WM_USER), m.message);
  EXPECT_FALSE(PeekMessageW(&m, nullptr, WM_USER, WM_USER, PM_REMOVE));
  // The bounds are inclusive, and the match is taken from behind the older WM_APP + 1, which stays
  // queued.
  ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_APP + 2, WM_APP + 5, PM_REMOVE));
  EXPECT_EQ(UINT(WM_APP + 2), m.message);
  // GetMessageW blocks on an empty queue; it returns here because exactly one of the three posted
  // messages is left.
  ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
  EXPECT_EQ(UINT(WM_APP + 1), m.message);
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST(MessageQueue, QuitComesAfterOtherMessagesAndEndsGetMessage) {
  MSG m;
  PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
  // Quit is requested before WM_APP is posted, yet is retrieved after it: it is held back until no
  // posted message remains.
  PostQuitMessage(7);
  ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_APP, 0, 0));
  EXPECT_GT(GetMessageW(&m, nullptr, 0, 0), 0);
  EXPECT_EQ(UINT(WM_APP), m.message);
  EXPECT_EQ(0, GetMessageW(&m, nullptr, 0, 0));
  EXPECT_EQ(UINT(WM_QUIT), m.message);
  EXPECT_EQ(WPARAM(7), m.wParam);
  // An error gives -1, which is also nonzero, so a loop that tests the result only for truth would
  // not stop on it.
  EXPECT_EQ(-1, GetMessageW(nullptr, nullptr, 0, 0));
}

// Holds the sum of the wParam values received, not the number of calls: one dispatch with 5 makes
// it 5.
std::atomic<int> g_procCalls{0};
// Adding wParam shows both that the procedure ran and that its argument arrived; 42 for WM_APP
// lets the test tell its result from the 0 of a dispatch that runs nothing.
LRESULT CALLBACK CountingProc(HWND, UINT msg, WPARAM w, LPARAM) {
  g_procCalls += static_cast<int>(w);
  return msg == WM_APP ? 42 : 0;
}

TEST(MessageQueue, DispatchCallsTheRegisteredWindowProcedure) {
  // No window is created; the registration below is what ties this value to a procedure and to the
  // current thread's queue.
  HWND hwnd = reinterpret_cast<HWND>(0x1234);
  platform::RegisterWindowProc(hwnd, CountingProc, GetCurrentThreadId());
  MSG m;
  PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
  ASSERT_TRUE(PostMessageW(hwnd, WM_APP, 5, 0));
  ASSERT_TRUE(PeekMessageW(&m, hwnd, 0, 0, PM_REMOVE));
  EXPECT_EQ(hwnd, m.hwnd);
  // WM_APP is not a keyboard message, so there is nothing to translate.
  EXPECT_FALSE(TranslateMessage(&m));
  EXPECT_EQ(42, DispatchMessageW(&m));
  EXPECT_EQ(5, g_procCalls.load());
  m.hwnd = nullptr;
  EXPECT_EQ(0, DispatchMessageW(&m));  // no window: nothing runs
  EXPECT_EQ(5, g_procCalls.load());
  platform::UnregisterWindowProc(hwnd);
  EXPECT_FALSE(PostMessageW(hwnd, WM_APP, 1, 0));
}

TEST(MessageQueue, MsgWaitWakesForPostedInputAndForEvents) {
  MSG m;
  PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
  HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  // With one handle, WAIT_OBJECT_0 is the event and WAIT_OBJECT_0 + 1, the handle count, stands
  // for message input.
  EXPECT_EQ(WAIT_TIMEOUT, MsgWaitForMultipleObjects(1, &e, FALSE, 10, QS_ALLINPUT));
  const DWORD self = GetCurrentThreadId();
  std::thread poster([&] {
    Sleep(20);
    PostThreadMessageW(self, WM_APP, 0, 0);
  });
  EXPECT_EQ(WAIT_OBJECT_0 + 1, MsgWaitForMultipleObjects(1, &e, FALSE, 5000, QS_ALLINPUT));
  poster.join();
  // Seen by a peek, the message no longer counts as new; MWMO_INPUTAVAILABLE still sees it.
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(WAIT_TIMEOUT, MsgWaitForMultipleObjects(1, &e, FALSE, 0, QS_ALLINPUT));
  // The Ex form has no wait-all argument: the timeout comes third and the last argument takes
  // flags.
  EXPECT_EQ(WAIT_OBJECT_0 + 1, MsgWaitForMultipleObjectsEx(1, &e, 0, QS_ALLINPUT, MWMO_INPUTAVAILABLE));
  // A wake mask without posted messages ignores them.
  EXPECT_EQ(WAIT_TIMEOUT, MsgWaitForMultipleObjectsEx(1, &e, 0, QS_KEY, MWMO_INPUTAVAILABLE));
  SetEvent(e);
  // The message is still queued, as it was only peeked at, but the event's own index is what comes
  // back.
  EXPECT_EQ(WAIT_OBJECT_0, MsgWaitForMultipleObjects(1, &e, FALSE, 0, QS_ALLINPUT));
  CloseHandle(e);
}

}  // namespace
