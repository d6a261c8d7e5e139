// Sixteen clients that share one authentication cookie, each on a thread of its own, run rounds of
// operations on working copies of their own: an update, a commit of a file of their own, a status
// with updates and a log against svnserve with a password (network 1), or a status of the working
// copy alone (network 0). They
// run at once, as they do, and one operation at a time (one_at_a_time 1), which is what
// serialising the operations of a provider's clients would give. The provider's defaults hold the
// credentials, so nobody is asked.
#include <atl.h>
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TarvikSvn.h"
#include "support/svn_fixtures.h"

namespace {

namespace ts = testing_support;

constexpr int kClients = 16;
constexpr int kRounds = 4;
constexpr char kUser[] = "alice";
constexpr char kPassword[] = "s3cret";

CComBSTR Bstr(const std::string& text) { return CComBSTR(text.c_str()); }

// The file client i commits to.
std::string Own(int i) { return "own" + std::to_string(i) + ".txt"; }

CComPtr<IStringVector> Vector(const std::string& item) {
  CComPtr<IStringVector> vector;
  CoCreateInstance(CLSID_StringVector, nullptr, CLSCTX_INPROC_SERVER, IID_IStringVector,
                   reinterpret_cast<void**>(&vector));
  if (vector) vector->Add(Bstr(item));
  return vector;
}

// The module in a registry of the benchmark's own, a repository of a hundred files behind
// svnserve, a working copy and a client for each thread, and COM up in the multithreaded
// apartment.
struct Setup {
  ts::TempDir registry{"shared-cookie-bench-registry"};
  ts::SvnConfigDir cli;
  std::unique_ptr<ts::SvnRepository> repo;
  std::unique_ptr<ts::SvnServe> server;
  std::vector<std::unique_ptr<ts::SvnWorkingCopy>> wcs;
  ts::TempDir clientConfig{"shared-cookie-bench-config"};
  std::vector<CComPtr<ISVNClient6>> clients;
  bool ready = false;

  Setup() {
    setenv("PLATFORM_REGISTRY_DIR", registry.path().c_str(), 1);
    HMODULE module = LoadLibraryA(RILO_PATH);
    auto registerServer = module ? reinterpret_cast<HRESULT (*)()>(GetProcAddress(module, "DllRegisterServer")) : nullptr;
    const bool registered = registerServer && SUCCEEDED(registerServer());
    if (module) FreeLibrary(module);
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (!registered) return;

    cli.SetCredentials(kUser, kPassword);
    repo = std::make_unique<ts::SvnRepository>(cli);
    ts::FileTree files;
    for (int i = 0; i < 100; ++i) files["dir" + std::to_string(i % 10) + "/file" + std::to_string(i) + ".txt"] = "text\n";
    for (int i = 0; i < kClients; ++i) files[Own(i)] = "new\n";
    repo->Import(files);
    server = std::make_unique<ts::SvnServe>(*repo, std::vector<ts::SvnUser>{{kUser, kPassword}});
    LONG cookie = 0;
    for (int i = 0; i < kClients; ++i) {
      wcs.push_back(std::make_unique<ts::SvnWorkingCopy>(cli, server->url(), -1, "wc" + std::to_string(i)));
      CComPtr<ISVNClient6> client;
      if (FAILED(CoCreateInstance(CLSID_SVNClient, nullptr, CLSCTX_INPROC_SERVER, IID_ISVNClient6,
                                  reinterpret_cast<void**>(&client))))
        return;
      client->SetOption(SvnClientOptionConfigDir, CComVariant(Bstr(clientConfig.path())));
      client->SetOption(SvnClientOptionDefUserName, CComVariant(Bstr(kUser)));
      client->SetOption(SvnClientOptionDefPassword, CComVariant(Bstr(kPassword)));
      LONG used = 0;
      if (FAILED(client->SetupAuth(cookie, &used))) return;
      cookie = used;
      clients.push_back(client);
    }
    ready = true;
  }
};

Setup& TheSetup() {
  static Setup setup;
  return setup;
}

// One round of client i's operations; false when one fails.
bool Round(ISVNClient6* client, int i, int round, const ts::SvnWorkingCopy& wc, const std::string& url, bool network,
           std::mutex* oneAtATime) {
  auto run = [oneAtATime](auto operation) {
    std::unique_lock<std::mutex> lock;
    if (oneAtATime) lock = std::unique_lock<std::mutex>(*oneAtATime);
    return SUCCEEDED(operation());
  };
  auto status = [&] {
    CComPtr<ISVNWcStatusInfo> info;
    return client->GetStatus(Bstr(wc.path()), VARIANT_TRUE, CComBSTR(u"HEAD"), VARIANT_TRUE,
                             network ? VARIANT_TRUE : VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE, &info);
  };
  if (!network) return run(status);
  const std::string text = "round " + std::to_string(round) + "\n";
  return run([&] {
           CComPtr<ISVNWcNotifyVector> notifications;
           return client->GetFiles(Vector(wc.path()), CComBSTR(u"HEAD"), VARIANT_TRUE, 0, &notifications);
         }) &&
         run([&] {
           wc.Write(Own(i), text);
           return client->Commit(Vector(wc.Path(Own(i))), Bstr(text), VARIANT_TRUE, 0);
         }) &&
         run(status) && run([&] {
           CComPtr<ISVNWcLogVector> logs;
           return client->Log(Vector(url), CComBSTR(u"HEAD"), CComBSTR(u"1"), 0, VARIANT_TRUE, VARIANT_FALSE, &logs);
         });
}

void BM_SharedCookie(benchmark::State& state) {
  Setup& setup = TheSetup();
  if (!setup.ready) return state.SkipWithError("no clients on a served repository");
  const bool oneAtATime = state.range(0) != 0;
  const bool network = state.range(1) != 0;
  std::mutex serial;
  std::atomic<int> failures{0};
  for (auto _ : state) {
    std::vector<std::thread> threads;
    for (int i = 0; i < kClients; ++i) {
      threads.emplace_back([&, i] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        for (int round = 0; round < kRounds; ++round)
          if (!Round(setup.clients[i], i, round, *setup.wcs[i], setup.server->url(), network,
                     oneAtATime ? &serial : nullptr))
            ++failures;
        CoUninitialize();
      });
    }
    for (std::thread& thread : threads) thread.join();
  }
  if (failures) return state.SkipWithError("an operation failed");
  const int perRound = network ? 4 : 1;
  state.counters["operations_per_s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kClients * kRounds * perRound, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SharedCookie)
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 0})
    ->Args({1, 0})
    ->ArgNames({"one_at_a_time", "network"})
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
