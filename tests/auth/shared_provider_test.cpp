// Clients that share one authentication provider through its cookie, running at once against
// svnserve with a password: many clients' updates, commits and queries on threads of both kinds of
// apartment, their credential requests answered one at a time by a host sink, each with its own
// realm's answer, parameter puts while operations run, what the clients share (the parameters)
// and what each keeps of its own, and the two waits for another client's request that must not
// last for ever.
#include <gtest/gtest.h>

#include <atl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "auth_test_util.h"
#include "client_test_util.h"
#include "rilo_fixture.h"
#include "support/svn_fixtures.h"

namespace auth_test {
namespace {

namespace ts = testing_support;

constexpr char kUser[] = "alice";
constexpr char kPassword[] = "s3cret pass";
constexpr int kClients = 12;
constexpr int kRounds = 3;

// Lets the threads of a test start their operations together.
class StartLine {
 public:
  explicit StartLine(int threads) : left_(threads) {}
  void ArriveAndWait() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (--left_ == 0) all_.notify_all();
    all_.wait(lock, [this] { return left_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable all_;
  int left_;  // mutex_
};

// Answers every request with the user and password of the realm it names, one request at a time:
// counts how many requests are being answered at once, and whether a request's RealM is still its
// own once its answers are in.
class RealmAnswers {
 public:
  void Add(const std::string& realm, const ts::SvnUser& user) { users_[realm] = user; }

  void operator()(SVNAuthProviderAsk ask, ISVNAuthProvider* provider) {
    const int inside = ++inside_;
    for (int most = most_; inside > most && !most_.compare_exchange_weak(most, inside);) {
    }
    const std::string realm = RealM(provider);
    auto user = users_.find(realm);
    if (user == users_.end()) {
      ADD_FAILURE() << "a request for " << realm;
    } else {
      if (ask == SVNAuthProviderAskUser || ask == SVNAuthProviderAskUserAndPassword)
        provider->put_DefUserName(Bstr(user->second.name));
      provider->put_DefPassword(Bstr(user->second.password));
    }
    // Room for another request to come in, were the requests not kept apart.
    for (int i = 0; i < 100; ++i) std::this_thread::yield();
    if (RealM(provider) != realm) ++overwritten_;
    --inside_;
  }

  int most() const { return most_; }
  int overwritten() const { return overwritten_; }

 private:
  static std::string RealM(ISVNAuthProvider* provider) {
    CComBSTR text;
    provider->get_RealM(&text);
    return Text(text);
  }

  std::map<std::string, ts::SvnUser> users_;  // set before the requests, read-only while they come
  std::atomic<int> inside_{0};
  std::atomic<int> most_{0};
  std::atomic<int> overwritten_{0};
};

// A repository with a few files behind an svnserve of its own realm, and the realm text that
// Subversion's requests name.
struct Served {
  Served(const ts::SvnConfigDir& cli, const std::string& name, const std::string& realmName, const ts::SvnUser& user,
         ts::FileTree files = {{"a.txt", "a\n"}, {"dir/b.txt", "b\n"}, {"dir/c/", ""}})
      : user(user), repo(cli, name) {
    repo.Import(files);
    server = std::make_unique<ts::SvnServe>(repo, std::vector<ts::SvnUser>{user}, "none", realmName);
    const std::string url = server->url();
    realm = "<" + url.substr(0, url.rfind('/')) + "> " + realmName;
  }

  ts::SvnUser user;
  ts::SvnRepository repo;
  std::unique_ptr<ts::SvnServe> server;
  std::string realm;
};

HRESULT StatusCount(ISVNClient6* client, const std::string& path, LONG* count) {
  CComPtr<ISVNWcStatusInfo> info;
  HRESULT hr = client->GetStatus(Bstr(path), VARIANT_TRUE, CComBSTR(u"HEAD"), VARIANT_TRUE, VARIANT_TRUE,
                                 VARIANT_FALSE, VARIANT_FALSE, &info);
  if (FAILED(hr)) return hr;
  CComPtr<IStringVector> files;
  info->get_Files(&files);
  return files->get_Count(count);
}

HRESULT LogCount(ISVNClient6* client, const std::string& url, LONG* count) {
  CComPtr<ISVNWcLogVector> logs;
  HRESULT hr = client->Log(client_test::MakeVector({url}), CComBSTR(u"HEAD"), CComBSTR(u"1"), 0, VARIANT_FALSE,
                           VARIANT_FALSE, &logs);
  if (FAILED(hr)) return hr;
  return logs->get_Count(count);
}

HRESULT List(ISVNClient6* client, const std::string& url, std::vector<std::string>* names) {
  CComPtr<IStringVector> listing;
  HRESULT hr = client->List(Bstr(url), CComBSTR(u"HEAD"), CComBSTR(u"HEAD"), VARIANT_TRUE, &listing);
  if (SUCCEEDED(hr)) *names = client_test::ReadVector(listing);
  return hr;
}

// What `svn list -R` prints, one name a line.
std::vector<std::string> CommandLineList(const ts::SvnConfigDir& cli, const std::string& url) {
  std::istringstream lines(ts::RunSvn(cli, {"list", "-R", url}));
  std::vector<std::string> names;
  for (std::string line; std::getline(lines, line);) names.push_back(line);
  return names;
}

// Runs body(i) on one thread per client, a thread of a single-threaded apartment for every odd i,
// all starting together.
template <class Body>
void OnThreadsAtOnce(int count, Body body) {
  StartLine start(count);
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i) {
    threads.emplace_back([&, i] {
      ASSERT_EQ(CoInitializeEx(nullptr, i % 2 ? COINIT_APARTMENTTHREADED : COINIT_MULTITHREADED), S_OK);
      start.ArriveAndWait();
      body(i);
      CoUninitialize();
    });
  }
  for (std::thread& thread : threads) thread.join();
}

// Clients on one configuration directory that share the provider of the first, and a host's sink
// connected to that provider.
class SharedProvider : public rilo_test::RegisteredRilo {
 protected:
  void TearDown() override {
    if (provider_) {
      EXPECT_EQ(PointOf(provider_)->Unadvise(advise_), S_OK);
    }
    provider_.Release();
    clients_.clear();
    RegisteredRilo::TearDown();
  }

  // count clients, the first setting up a new provider, every other taking its cookie.
  void OpenClients(int count, const std::vector<std::pair<SvnClientOption, CComVariant>>& options = {}) {
    LONG cookie = 0;
    for (int i = 0; i < count; ++i) {
      CComPtr<ISVNClient6> client = client_test::NewClient();
      ASSERT_TRUE(client);
      ASSERT_EQ(client->SetOption(SvnClientOptionConfigDir, CComVariant(Bstr(clientConfig_.path()))), S_OK);
      for (const auto& [option, value] : options) ASSERT_EQ(client->SetOption(option, value), S_OK);
      LONG used = 0;
      ASSERT_EQ(client->SetupAuth(cookie, &used), S_OK);
      if (i == 0) cookie = used;
      EXPECT_EQ(used, cookie);
      clients_.push_back(client);
    }
    CComPtr<ISVNAuthManager> manager = Manager();
    ASSERT_EQ(manager->RetrieveAuthProvider(cookie, &provider_), S_OK);
    ASSERT_EQ(manager->ReleaseAuthProvider(cookie), S_OK);
    sink_.source = Identity(provider_);
    ASSERT_EQ(PointOf(provider_)->Advise(&sink_, &advise_), S_OK);
  }

  ts::SvnConfigDir cli_;
  ts::TempDir clientConfig_{"client-config"};
  AuthSink sink_;  // declared before the provider and the clients: outlives them
  std::vector<CComPtr<ISVNClient6>> clients_;
  CComPtr<ISVNAuthProvider> provider_;
  DWORD advise_ = 0;
};

HRESULT Update(ISVNClient6* client, const std::string& path) {
  CComPtr<ISVNWcNotifyVector> notifications;
  return client->GetFiles(client_test::MakeVector({path}), CComBSTR(u"HEAD"), VARIANT_TRUE, 0, &notifications);
}

// Rounds of update, commit, status with updates, log and listing, each client committing a file of
// its own: every operation succeeds while the requests come one at a time, and in the end the
// repository holds every commit, and each client's status and log are the command line's.
TEST_F(SharedProvider, ClientsOperateAtOnceAndTheirRequestsComeOneAtATime) {
  cli_.SetCredentials(kUser, kPassword);
  ts::FileTree files = {{"dir/b.txt", "b\n"}};
  auto own = [](int i) { return "own" + std::to_string(i) + ".txt"; };
  for (int i = 0; i < kClients; ++i) files[own(i)] = "new\n";
  Served served(cli_, "repo", "fixture-realm", {kUser, kPassword}, files);
  const long imported = served.repo.Head();
  std::vector<std::unique_ptr<ts::SvnWorkingCopy>> wcs;
  for (int i = 0; i < kClients; ++i)
    wcs.push_back(std::make_unique<ts::SvnWorkingCopy>(cli_, served.server->url(), -1, "wc" + std::to_string(i)));
  const std::string url = served.server->url();
  const std::vector<std::string> listing = CommandLineList(cli_, url);
  auto text = [&](int i, int round) { return "client " + std::to_string(i) + " round " + std::to_string(round) + "\n"; };

  RealmAnswers answers;
  answers.Add(served.realm, served.user);
  sink_.answer = std::ref(answers);
  OpenClients(kClients);
  OnThreadsAtOnce(kClients, [&](int i) {
    ISVNClient6* client = clients_[i];
    for (int round = 0; round < kRounds; ++round) {
      EXPECT_EQ(Update(client, wcs[i]->path()), S_OK) << client_test::TakeError().description;
      wcs[i]->Write(own(i), text(i, round));
      EXPECT_EQ(client->Commit(client_test::MakeVector({wcs[i]->Path(own(i))}), Bstr(text(i, round)), VARIANT_TRUE, 0),
                S_OK)
          << client_test::TakeError().description;
      LONG count = 0;
      EXPECT_EQ(StatusCount(client, wcs[i]->path(), &count), S_OK) << client_test::TakeError().description;
      EXPECT_EQ(LogCount(client, url, &count), S_OK) << client_test::TakeError().description;
      std::vector<std::string> names;
      EXPECT_EQ(List(client, url, &names), S_OK) << client_test::TakeError().description;
      EXPECT_EQ(names, listing);
    }
  });
  EXPECT_FALSE(sink_.Requests().empty());
  EXPECT_EQ(answers.most(), 1);
  EXPECT_EQ(answers.overwritten(), 0);

  EXPECT_EQ(served.repo.Head(), imported + kClients * kRounds);
  ts::StatusOptions updates;
  updates.show_updates = true;
  updates.no_ignore = false;
  for (int i = 0; i < kClients; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ts::RunSvn(cli_, {"cat", served.server->Url(own(i))}), text(i, kRounds - 1));
    LONG count = 0;
    ASSERT_EQ(StatusCount(clients_[i], wcs[i]->path(), &count), S_OK) << client_test::TakeError().description;
    EXPECT_EQ(count, static_cast<LONG>(wcs[i]->StatusXml(updates).size()));
    ASSERT_EQ(LogCount(clients_[i], url, &count), S_OK) << client_test::TakeError().description;
    EXPECT_EQ(count, served.repo.Head());
  }
}

// Three servers of three realms, each with a user of its own: whatever defaults the answers for
// the other realms left behind, every request is answered with its own realm's user.
TEST_F(SharedProvider, EveryRequestGetsItsOwnRealmsAnswer) {
  const ts::SvnUser users[] = {{"ann", "first pass"}, {"ben", "second pass"}, {"cat", "third pass"}};
  std::vector<std::unique_ptr<Served>> servers;
  RealmAnswers answers;
  for (int i = 0; i < 3; ++i) {
    servers.push_back(
        std::make_unique<Served>(cli_, "repo" + std::to_string(i), "realm " + std::to_string(i), users[i]));
    answers.Add(servers[i]->realm, users[i]);
  }
  std::vector<std::vector<std::string>> listings;
  for (const auto& served : servers) listings.push_back(CommandLineList(cli_, served->repo.url()));

  sink_.answer = std::ref(answers);
  OpenClients(9);
  OnThreadsAtOnce(9, [&](int i) {
    const Served& served = *servers[i % 3];
    for (int round = 0; round < kRounds; ++round) {
      std::vector<std::string> names;
      EXPECT_EQ(List(clients_[i], served.server->url(), &names), S_OK) << client_test::TakeError().description;
      EXPECT_EQ(names, listings[i % 3]);
      LONG count = 0;
      EXPECT_EQ(LogCount(clients_[i], served.server->url(), &count), S_OK) << client_test::TakeError().description;
      EXPECT_EQ(count, served.repo.Head());
    }
  });
  std::vector<std::string> realms;
  for (const Request& request : sink_.Requests()) realms.push_back(request.realm);
  for (const auto& served : servers) EXPECT_NE(std::find(realms.begin(), realms.end(), served->realm), realms.end());
  EXPECT_EQ(answers.most(), 1);
  EXPECT_EQ(answers.overwritten(), 0);
}

// The defaults put into the provider while the operations run reach each client's baton, and
// nobody is asked.
TEST_F(SharedProvider, ParameterPutsWhileOperationsRun) {
  cli_.SetCredentials(kUser, kPassword);
  Served served(cli_, "repo", "fixture-realm", {kUser, kPassword});
  const std::vector<std::string> listing = CommandLineList(cli_, served.server->url());
  OpenClients(8);
  // Each client's baton opens before the defaults are put, so they reach it only by following.
  for (const CComPtr<ISVNClient6>& client : clients_) {
    CComPtr<ISVNWcStatusInfo> info;
    client->GetStatus(CComBSTR(u"/nonexistent/copy"), VARIANT_FALSE, CComBSTR(u""), VARIANT_FALSE, VARIANT_FALSE,
                      VARIANT_FALSE, VARIANT_FALSE, &info);
    client_test::TakeError();
  }
  ASSERT_EQ(provider_->put_DefUserName(Bstr(kUser)), S_OK);
  ASSERT_EQ(provider_->put_DefPassword(Bstr(kPassword)), S_OK);

  std::atomic<bool> done{false};
  std::thread putter([&] {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    while (!done) {
      EXPECT_EQ(provider_->put_DefUserName(Bstr(kUser)), S_OK);
      EXPECT_EQ(provider_->put_DefPassword(Bstr(kPassword)), S_OK);
      EXPECT_EQ(provider_->put_OptConfigDir(Bstr(clientConfig_.path())), S_OK);
    }
    CoUninitialize();
  });
  OnThreadsAtOnce(8, [&](int i) {
    for (int round = 0; round < kRounds; ++round) {
      std::vector<std::string> names;
      EXPECT_EQ(List(clients_[i], served.server->url(), &names), S_OK) << client_test::TakeError().description;
      EXPECT_EQ(names, listing);
      LONG count = 0;
      EXPECT_EQ(LogCount(clients_[i], served.server->url(), &count), S_OK) << client_test::TakeError().description;
    }
  });
  done = true;
  putter.join();
  EXPECT_EQ(sink_.Requests().size(), 0u);
}

// What a request's answers leave in the provider reaches the other clients as defaults.
TEST_F(SharedProvider, AnswersBecomeTheOtherClientsDefaults) {
  Served served(cli_, "repo", "fixture-realm", {kUser, kPassword});
  sink_.answer = Answering(kUser, kPassword);
  OpenClients(2);
  LONG count = 0;
  ASSERT_EQ(LogCount(clients_[0], served.server->url(), &count), S_OK) << client_test::TakeError().description;
  EXPECT_EQ(sink_.Asks(), (std::vector<SVNAuthProviderAsk>{SVNAuthProviderAskPassword,
                                                          SVNAuthProviderAskUserAndPassword}));
  sink_.Clear();
  ASSERT_EQ(LogCount(clients_[1], served.server->url(), &count), S_OK) << client_test::TakeError().description;
  EXPECT_EQ(count, served.repo.Head());
  EXPECT_TRUE(sink_.Asks().empty());
}

// A sink answering one client's request calls another client that waits for its own request on
// the same provider: the call is refused rather than waiting for ever, and both operations go on.
TEST_F(SharedProvider, ASinkCallingAClientThatWaitsForItsRequestIsRefused) {
  Served served(cli_, "repo", "fixture-realm", {kUser, kPassword});
  OpenClients(2);
  std::promise<void> asking;
  std::atomic<bool> first{true};
  HRESULT refused = S_OK;
  sink_.answer = [&](SVNAuthProviderAsk ask, ISVNAuthProvider* provider) {
    if (first.exchange(false)) {
      asking.set_value();
      // Until the other client's operation waits for this request.
      CComVariant value;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      do {
        value.Clear();
        refused = clients_[0]->GetOption(SvnClientOptionDefUserName, &value);
      } while (refused == S_OK && std::chrono::steady_clock::now() < deadline);
      client_test::TakeError();
    }
    Answering(kUser, kPassword)(ask, provider);
  };
  std::thread waiting([&] {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    asking.get_future().wait();
    LONG count = 0;
    EXPECT_EQ(LogCount(clients_[0], served.server->url(), &count), S_OK) << client_test::TakeError().description;
    CoUninitialize();
  });
  LONG count = 0;
  EXPECT_EQ(LogCount(clients_[1], served.server->url(), &count), S_OK) << client_test::TakeError().description;
  waiting.join();
  EXPECT_EQ(refused, RPC_E_CALL_REJECTED);
}

// A sink that lives in a single-threaded apartment, connected as a proxy into it, answers the
// requests of two clients: the apartment's thread, whose own operation waits for the other
// client's request, serves that request's call into the apartment meanwhile.
TEST_F(SharedProvider, AnApartmentWaitingForARequestServesItsSink) {
  Served served(cli_, "repo", "fixture-realm", {kUser, kPassword});
  OpenClients(2);
  // Connected before the apartment's sink, so it hears of the other client's request first.
  AuthSink herald;
  std::promise<void> asking;
  std::atomic<bool> first{true};
  herald.answer = [&](SVNAuthProviderAsk, ISVNAuthProvider*) {
    if (first.exchange(false)) asking.set_value();
  };
  DWORD heraldAdvise = 0;
  ASSERT_EQ(PointOf(provider_)->Advise(&herald, &heraldAdvise), S_OK);
  AuthSink apartmentSink;
  apartmentSink.answer = Answering(kUser, kPassword);
  CComGITPtr<_ISVNAuthProviderEvents> registered;
  std::promise<void> inTable;
  CHandle connected(CreateEventW(nullptr, TRUE, FALSE, nullptr));

  DWORD advise = 0;
  std::thread other([&] {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    inTable.get_future().wait();
    CComPtr<_ISVNAuthProviderEvents> proxy;
    ASSERT_EQ(registered.CopyTo(&proxy), S_OK);
    ASSERT_EQ(PointOf(provider_)->Advise(proxy, &advise), S_OK);
    SetEvent(connected);
    LONG count = 0;
    EXPECT_EQ(LogCount(clients_[1], served.server->url(), &count), S_OK) << client_test::TakeError().description;
    CoUninitialize();
  });
  DWORD apartment = 0;
  StaThread sta(
      [&] {
        apartment = GetCurrentThreadId();
        ASSERT_EQ(registered.Attach(&apartmentSink), S_OK);
        inTable.set_value();
        // The connection calls into this apartment.
        DWORD index = 0;
        ASSERT_EQ(CoWaitForMultipleHandles(0, INFINITE, 1, &connected.m_h, &index), S_OK);
        // The other client's request now waits for this apartment, which serves no calls meanwhile.
        asking.get_future().wait();
        LONG count = 0;
        EXPECT_EQ(LogCount(clients_[0], served.server->url(), &count), S_OK) << client_test::TakeError().description;
      },
      [&] { EXPECT_EQ(registered.Revoke(), S_OK); });
  other.join();
  EXPECT_EQ(PointOf(provider_)->Unadvise(advise), S_OK);
  EXPECT_EQ(PointOf(provider_)->Unadvise(heraldAdvise), S_OK);
  const auto requests = apartmentSink.Requests();
  ASSERT_GE(requests.size(), 2u);
  for (const Request& request : requests) EXPECT_EQ(request.thread, apartment);
}

}  // namespace
}  // namespace auth_test
