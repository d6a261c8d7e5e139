// Resident memory across the client's life cycles, sampled while they run: ReleaseClient followed
// by a GetStatus, 20,000 times on one client; and the module unloaded (CoFreeUnusedLibraries once
// every object is released) and loaded again by a new client, 1,000 times, each new client started
// (InitClient) or running a GetStatus. Flat: once the first tenth of the cycles has warmed up the
// allocators, resident memory no longer grows (growth_B_per_cycle near 0).
#include <atl.h>
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "TarvikSvn.h"
#include "support/svn_fixtures.h"

namespace {

namespace ts = testing_support;

long ResidentKb() {
  long pages = 0, resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// A registry of the benchmark's own with the module registered, a small working copy, and COM up
// in the multithreaded apartment. Only the clients keep the module loaded.
struct Setup {
  ts::TempDir registry{"lifecycle-bench-registry"};
  ts::SvnConfigDir config;
  ts::SvnRepository repo{config};
  std::unique_ptr<ts::SvnWorkingCopy> wc;
  CComBSTR path, configDir;
  bool ready = false;

  Setup() {
    setenv("PLATFORM_REGISTRY_DIR", registry.path().c_str(), 1);
    repo.Import({{"a.txt", "a\n"}, {"dir/b.txt", "b\n"}});
    wc = std::make_unique<ts::SvnWorkingCopy>(config, repo.url());
    path = wc->path().c_str();
    configDir = config.path().c_str();
    HMODULE module = LoadLibraryA(RILO_PATH);
    auto registerServer = module ? reinterpret_cast<HRESULT (*)()>(GetProcAddress(module, "DllRegisterServer")) : nullptr;
    ready = registerServer && SUCCEEDED(registerServer());
    if (module) FreeLibrary(module);
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  }
};

Setup& TheSetup() {
  static Setup setup;
  return setup;
}

CComPtr<ISVNClient6> NewClient(const Setup& setup) {
  CComPtr<ISVNClient6> client;
  if (FAILED(CoCreateInstance(CLSID_SVNClient, nullptr, CLSCTX_INPROC_SERVER, IID_ISVNClient6,
                              reinterpret_cast<void**>(&client))))
    return nullptr;
  client->SetOption(SvnClientOptionConfigDir, CComVariant(setup.configDir));
  return client;
}

HRESULT Status(ISVNClient6* client, const Setup& setup) {
  CComPtr<ISVNWcStatusInfo> info;
  return client->GetStatus(setup.path, VARIANT_TRUE, CComBSTR(u"HEAD"), VARIANT_TRUE, VARIANT_FALSE, VARIANT_FALSE,
                           VARIANT_FALSE, &info);
}

// Samples resident memory after the warm-up tenth of the cycles and at the end.
class ResidentSamples {
 public:
  explicit ResidentSamples(int cycles) : m_cycles(cycles), m_warm(cycles / 10) {}
  void At(int cycle) {
    if (cycle == m_warm) m_warmKb = ResidentKb();
  }
  void Report(benchmark::State& state) const {
    const long endKb = ResidentKb();
    state.counters["rss_warm_MB"] = static_cast<double>(m_warmKb) / 1024;
    state.counters["rss_end_MB"] = static_cast<double>(endKb) / 1024;
    state.counters["growth_B_per_cycle"] = static_cast<double>(endKb - m_warmKb) * 1024 / (m_cycles - m_warm);
  }

 private:
  int m_cycles, m_warm;
  long m_warmKb = 0;
};

void BM_ReleaseAndReopen(benchmark::State& state) {
  Setup& setup = TheSetup();
  if (!setup.ready) return state.SkipWithError("the module is not registered");
  const int cycles = static_cast<int>(state.range(0));
  for (auto _ : state) {
    CComPtr<ISVNClient6> client = NewClient(setup);
    if (!client) return state.SkipWithError("no client");
    ResidentSamples samples(cycles);
    for (int i = 0; i < cycles; ++i) {
      samples.At(i);
      client->ReleaseClient();
      if (FAILED(Status(client, setup))) return state.SkipWithError("GetStatus failed");
    }
    samples.Report(state);
  }
}
BENCHMARK(BM_ReleaseAndReopen)->Arg(20000)->ArgName("cycles")->Iterations(1)->Unit(benchmark::kSecond);

void BM_UnloadAndLoad(benchmark::State& state) {
  Setup& setup = TheSetup();
  if (!setup.ready) return state.SkipWithError("the module is not registered");
  const int cycles = static_cast<int>(state.range(0));
  const bool status = state.range(1) != 0;
  for (auto _ : state) {
    ResidentSamples samples(cycles);
    for (int i = 0; i < cycles; ++i) {
      samples.At(i);
      {
        CComPtr<ISVNClient6> client = NewClient(setup);
        if (!client) return state.SkipWithError("no client");
        if (FAILED(status ? Status(client, setup) : client->InitClient())) return state.SkipWithError("call failed");
      }
      CoFreeUnusedLibraries();
      if (GetModuleHandleA("rilo.so")) return state.SkipWithError("the module stayed loaded");
    }
    samples.Report(state);
  }
}
BENCHMARK(BM_UnloadAndLoad)
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->ArgNames({"cycles", "status"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
