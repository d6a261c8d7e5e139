// Sixteen hosts' threads at once, each with a client of its own and one authentication cookie for
// all, running status, update, log and commit against svnserve round after round, with a sink in
// an apartment of its own per client, while another thread cancels operations at random moments.
// Nothing may deadlock (a watchdog ends the process with what every thread was doing), every
// working copy must come out sound, and the sanitizer builds check for leaks and races.
#include <gtest/gtest.h>

#include <atl.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "client_test_util.h"
#include "event_sink.h"
#include "rilo_fixture.h"
#include "support/svn_fixtures.h"

namespace {

namespace ts = testing_support;
using client_test::Bstr;
using client_test::MakeVector;

constexpr int kThreads = 16;
constexpr char kUser[] = "loader";
constexpr char kPassword[] = "load-pass";

// 50 rounds; the sanitizer runs may ask for fewer, as they run each operation many times slower.
int Rounds() {
  const char* text = std::getenv("TARVIK_LOAD_ROUNDS");
  const int rounds = text ? std::atoi(text) : 0;
  return rounds > 0 ? rounds : 50;
}

std::string Dir(int thread) { return "t" + std::to_string(thread); }

// What the threads did, for the report and for the checks.
struct Tally {
  std::atomic<int> operations{0};
  std::atomic<int> cancelled{0};
  std::atomic<int> outOfDate{0};
  std::atomic<int> cancellations{0};
};

// Which operation each thread is in, and when it started it: the watchdog's view.
class Progress {
 public:
  void Enter(int thread, const char* what) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_what[thread] = what;
    m_since[thread] = std::chrono::steady_clock::now();
  }
  // The thread that has been inside one operation the longest, and for how long.
  std::string Longest(std::chrono::seconds* longest) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::string report;
    *longest = std::chrono::seconds(0);
    const auto now = std::chrono::steady_clock::now();
    for (int t = 0; t < kThreads; ++t) {
      if (!m_what[t]) continue;
      const auto in = std::chrono::duration_cast<std::chrono::seconds>(now - m_since[t]);
      report += "thread " + std::to_string(t) + ": " + m_what[t] + " for " + std::to_string(in.count()) + " s\n";
      if (in > *longest) *longest = in;
    }
    return report;
  }

 private:
  mutable std::mutex m_mutex;
  const char* m_what[kThreads] = {};                     // m_mutex; NULL when between operations
  std::chrono::steady_clock::time_point m_since[kThreads];  // m_mutex
};

// Ends the process, with every thread's operation, when one operation has run for two minutes: a
// deadlock, since no single operation of this test takes more than seconds.
class Watchdog {
 public:
  explicit Watchdog(const Progress& progress) : m_thread([this, &progress] { Run(progress); }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
  }

 private:
  void Run(const Progress& progress) {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_wake.wait_for(lock, std::chrono::seconds(1), [this] { return m_stop; })) {
      std::chrono::seconds longest;
      const std::string report = progress.Longest(&longest);
      if (longest > std::chrono::minutes(2)) {
        std::fprintf(stderr, "no progress, a deadlock:\n%s", report.c_str());
        std::abort();
      }
    }
  }
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_stop = false;  // m_mutex
  std::thread m_thread;
};

class LoadTest : public rilo_test::RegisteredRilo {
 protected:
  void SetUp() override {
    RegisteredRilo::SetUp();
    repo_ = std::make_unique<ts::SvnRepository>(config_);
    ts::FileTree tree;
    for (int t = 0; t < kThreads; ++t) {
      tree[Dir(t) + "/file.txt"] = "first line\n";
      tree[Dir(t) + "/caf\xC3\xA9 " + std::to_string(t) + ".txt"] = "unchanged\n";
    }
    repo_->Import(tree);
    server_ = std::make_unique<ts::SvnServe>(*repo_, std::vector<ts::SvnUser>{{kUser, kPassword}});
  }
  void TearDown() override {
    server_.reset();
    RegisteredRilo::TearDown();
  }

  CComPtr<ISVNClient6> NewClient() {
    CComPtr<ISVNClient6> client = client_test::NewClient();
    EXPECT_EQ(client->SetOption(SvnClientOptionConfigDir, CComVariant(Bstr(config_.path()))), S_OK);
    EXPECT_EQ(client->SetOption(SvnClientOptionAuthNonInteractive, CComVariant(true)), S_OK);
    return client;
  }

  // The first client's provider, made with the user's name and password; its cookie for the rest.
  LONG SharedCookie(ISVNClient6* first) {
    EXPECT_EQ(first->SetOption(SvnClientOptionDefUserName, CComVariant(Bstr(kUser))), S_OK);
    EXPECT_EQ(first->SetOption(SvnClientOptionDefPassword, CComVariant(Bstr(kPassword))), S_OK);
    LONG cookie = 0;
    EXPECT_EQ(first->SetupAuth(0, &cookie), S_OK);
    return cookie;
  }

  ts::SvnConfigDir config_;
  std::unique_ptr<ts::SvnRepository> repo_;
  std::unique_ptr<ts::SvnServe> server_;
  testing_support::TempDir copies_{"tarvik-load"};
};

// One host thread: its client, its sink's apartment, its working copy and its rounds.
class Worker {
 public:
  Worker(int index, CComPtr<ISVNClient6> client, std::string url, std::string path, Tally& tally, Progress& progress)
      : m_index(index), m_client(std::move(client)), m_url(std::move(url)), m_path(std::move(path)),
        m_tally(tally), m_progress(progress) {}

  void Run(int rounds) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    {
      CComQIPtr<IConnectionPointContainer> container(m_client);
      CComPtr<IConnectionPoint> point;
      if (container) container->FindConnectionPoint(DIID__ISVNClientEvents, &point);
      // The sink lives in a single-threaded apartment of its own, as a host's user interface would.
      client_test::StaSinkThread sink(point, [this](const client_test::SinkCall&) { ++m_events; });
      CheckOut();
      for (int round = 0; round < rounds; ++round) Round(round);
      m_progress.Enter(m_index, nullptr);
    }
    CoUninitialize();
  }

  int events() const { return m_events; }
  const std::string& path() const { return m_path; }
  // A host does not cancel its own recovery; the canceller leaves a recovering client alone, or
  // under a sanitizer's slowness the recovery could be cancelled round after round.
  bool recovering() const { return m_recovering; }

 private:
  // A host checks out again when its checkout was cancelled, after cleaning up what it left.
  void CheckOut() {
    m_progress.Enter(m_index, "CheckOut");
    for (int attempt = 0; attempt < 10; ++attempt) {
      const HRESULT hr = m_client->CheckOut(MakeVector({m_url, m_path}), CComBSTR(u""), CComBSTR(u"HEAD"),
                                            VARIANT_TRUE, VARIANT_FALSE);
      ++m_tally.operations;
      if (SUCCEEDED(hr)) return;
      const std::string text = client_test::TakeError().description;
      if (!IsCancellation(text)) {
        ADD_FAILURE() << "thread " << m_index << ": CheckOut failed: " << text;
        return;
      }
      ++m_tally.cancelled;
      if (access(m_path.c_str(), F_OK) == 0) Recover();
    }
    ADD_FAILURE() << "thread " << m_index << ": CheckOut cancelled ten times running";
  }

  void Round(int round) {
    const std::string file = m_path + "/file.txt";
    if (FILE* f = std::fopen(file.c_str(), "a")) {
      std::fprintf(f, "round %d\n", round);
      std::fclose(f);
    }
    CComPtr<IStringVector> copy = MakeVector({m_path});
    Step("GetStatus", [&] {
      CComPtr<ISVNWcStatusInfo> info;
      return m_client->GetStatus(Bstr(m_path), VARIANT_TRUE, CComBSTR(u"HEAD"), VARIANT_TRUE, VARIANT_TRUE,
                                 VARIANT_FALSE, VARIANT_FALSE, &info);
    });
    Step("GetFiles", [&] {
      CComPtr<ISVNWcNotifyVector> notifications;
      return m_client->GetFiles(copy, CComBSTR(u"HEAD"), VARIANT_TRUE, VARIANT_FALSE, &notifications);
    });
    Step("Log", [&] {
      CComPtr<ISVNWcLogVector> logs;
      return m_client->Log(MakeVector({m_url}), CComBSTR(u"HEAD"), CComBSTR(u"1"), 5, VARIANT_TRUE, VARIANT_FALSE,
                           &logs);
    });
    Step("Commit", [&] {
      return m_client->Commit(copy, Bstr("round " + std::to_string(round)), VARIANT_TRUE, VARIANT_FALSE);
    });
  }

  // One operation. A cancellation (or an out-of-date refusal, counted apart) may leave the copy
  // locked, or, when it came after the server took a commit, with local changes the repository
  // already has, which the next change and update would turn into a conflict; so a host cleans up,
  // reverts and updates before going on. Any other failure is a fault.
  template <class Call>
  void Step(const char* what, Call call) {
    m_progress.Enter(m_index, what);
    const HRESULT hr = call();
    ++m_tally.operations;
    if (SUCCEEDED(hr)) return;
    const std::string text = client_test::TakeError().description;
    if (IsCancellation(text)) {
      ++m_tally.cancelled;
    } else if (text.find("out of date") != std::string::npos || text.find("out-of-date") != std::string::npos) {
      ++m_tally.outOfDate;
    } else {
      ADD_FAILURE() << "thread " << m_index << ": " << what << " failed (0x" << std::hex << hr << "): " << text;
    }
    Recover();
  }

  // Clean-up, revert and update, as often as a cancellation interrupts one of them: an interrupted
  // step may leave the copy locked again, so the next attempt starts over with the clean-up.
  void Recover() {
    struct Flag {
      std::atomic<bool>& flag;
      explicit Flag(std::atomic<bool>& f) : flag(f) { flag = true; }
      ~Flag() { flag = false; }
    } recovering(m_recovering);
    CComPtr<IStringVector> copy = MakeVector({m_path});
    const std::pair<const char*, std::function<HRESULT()>> steps[] = {
        {"CleanUp", [&] { return m_client->CleanUp(copy); }},
        {"Revert", [&] { return m_client->Revert(copy, VARIANT_TRUE); }},
        {"GetFiles", [&] {
           CComPtr<ISVNWcNotifyVector> notifications;
           return m_client->GetFiles(copy, CComBSTR(u"HEAD"), VARIANT_TRUE, VARIANT_FALSE, &notifications);
         }}};
    for (int attempt = 0; attempt < 10; ++attempt) {
      bool interrupted = false;
      for (const auto& [what, call] : steps) {
        m_progress.Enter(m_index, what);
        if (SUCCEEDED(call())) continue;
        const std::string text = client_test::TakeError().description;
        if (!IsCancellation(text)) {
          ADD_FAILURE() << "thread " << m_index << ": " << what << " failed: " << text;
          return;
        }
        interrupted = true;
        break;
      }
      if (!interrupted) return;
    }
    ADD_FAILURE() << "thread " << m_index << ": the recovery was cancelled ten times running";
  }

  // The client's own cancellation only: a credential prompt that fails ends its operation as
  // cancelled too, with Subversion's own text, and that is a fault here.
  static bool IsCancellation(const std::string& text) {
    return text.find("Client request cancel") != std::string::npos;
  }

  const int m_index;
  CComPtr<ISVNClient6> m_client;  // free-threaded: used from this worker's thread
  const std::string m_url, m_path;
  Tally& m_tally;
  Progress& m_progress;
  std::atomic<int> m_events{0};
  std::atomic<bool> m_recovering{false};
};

TEST_F(LoadTest, SixteenClientsSharingACookieAgainstSvnserve) {
  const int rounds = Rounds();
  std::vector<CComPtr<ISVNClient6>> clients;
  for (int t = 0; t < kThreads; ++t) clients.push_back(NewClient());
  const LONG cookie = SharedCookie(clients[0]);
  ASSERT_GT(cookie, 0);
  for (int t = 1; t < kThreads; ++t) {
    LONG used = 0;
    ASSERT_EQ(clients[t]->SetupAuth(cookie, &used), S_OK);
    ASSERT_EQ(used, cookie);
  }

  Tally tally;
  Progress progress;
  std::vector<std::unique_ptr<Worker>> workers;
  for (int t = 0; t < kThreads; ++t)
    workers.push_back(std::make_unique<Worker>(t, clients[t], server_->Url(Dir(t)),
                                               copies_.path() + "/" + Dir(t), tally, progress));
  {
    Watchdog watchdog(progress);
    std::atomic<bool> done{false};
    // Cancellations from a thread of their own, at random moments, on random clients.
    std::thread canceller([&] {
      std::mt19937 random(std::random_device{}());
      std::uniform_int_distribution<int> pause_ms(0, 400), which(0, kThreads - 1);
      while (!done) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms(random)));
        const auto target = static_cast<size_t>(which(random));
        if (workers[target]->recovering()) continue;
        clients[target]->RequestCancelation();
        ++tally.cancellations;
      }
    });
    std::vector<std::thread> threads;
    for (auto& worker : workers) threads.emplace_back([&worker, rounds] { worker->Run(rounds); });
    for (std::thread& thread : threads) thread.join();
    done = true;
    canceller.join();
  }

  // Every working copy is sound afterwards: the command line reads it, and CleanUp has nothing to
  // refuse.
  int events = 0;
  for (int t = 0; t < kThreads; ++t) {
    SCOPED_TRACE(Dir(t));
    events += workers[static_cast<size_t>(t)]->events();
    EXPECT_NO_THROW(ts::RunSvn(config_, {"status", workers[static_cast<size_t>(t)]->path()}));
    EXPECT_EQ(clients[static_cast<size_t>(t)]->CleanUp(MakeVector({workers[static_cast<size_t>(t)]->path()})),
              S_OK);
  }
  std::printf("%d threads x %d rounds: %d operations, %d cancelled (%d cancellations asked), %d out of date, "
              "%d events\n",
              kThreads, rounds, tally.operations.load(), tally.cancelled.load(), tally.cancellations.load(),
              tally.outOfDate.load(), events);
  EXPECT_EQ(tally.outOfDate.load(), 0) << "each thread commits to its own directory";
  EXPECT_GT(events, 0);
}

}  // namespace
