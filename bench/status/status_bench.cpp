// GetStatus with bGetAll and bRecurse on a working copy of 20,000 files in 200 directories, side by
// side with `svn status -v --xml` and a libsvn-only walk (status_walk) of the same copy. Each
// reports its median over the repetitions and the peak resident memory of the process that ran
// it (peak_rss_MB); GetStatus also reports how much its first call raised this process's peak
// (growth_MB), the memory of one walk and the result it hands out.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TarvikSvn.h"
#include "bench/support/bench_support.h"

namespace {

namespace fs = std::filesystem;
using bench_support::PeakRssKb;
using bench_support::ResetPeakRss;
using bench_support::Run;

constexpr int kDirectories = 200;
constexpr int kFilesPerDirectory = 100;

// The repository and its checkout, made on the first run and kept under the build tree.
struct WorkingCopy {
  std::string root = STATUS_BENCH_CACHE;
  std::string config = root + "/config";
  std::string wc = root + "/wc";

  WorkingCopy() {
    if (fs::exists(root + "/ready")) return;
    fs::remove_all(root);
    fs::create_directories(root + "/import");
    for (int d = 0; d < kDirectories; ++d) {
      std::string dir = root + "/import/dir" + std::to_string(d);
      fs::create_directories(dir);
      for (int f = 0; f < kFilesPerDirectory; ++f)
        std::ofstream(dir + "/file" + std::to_string(f) + ".txt") << "line of file " << f << " in " << d << "\n";
    }
    const std::string url = "file://" + root + "/repo";
    Run({"svnadmin", "create", root + "/repo"});
    Run({"svn", "import", "-q", "-m", "tree", root + "/import", url, "--config-dir", config});
    Run({"svn", "checkout", "-q", url, wc, "--config-dir", config});
    fs::remove_all(root + "/import");
    std::ofstream(root + "/ready") << "ok\n";
  }
};

const WorkingCopy& TheWorkingCopy() {
  static WorkingCopy copy;
  return copy;
}

void TheCom() { bench_support::RegisterModule(RILO_PATH); }

LONG Count(ISVNWcStatusInfo* info) {
  CComPtr<IStringVector> files;
  LONG count = 0;
  if (info && SUCCEEDED(info->get_Files(&files)) && files) files->get_Count(&count);
  return count;
}

void BM_GetStatus(benchmark::State& state) {
  const WorkingCopy& copy = TheWorkingCopy();
  TheCom();
  CComPtr<ISVNClient> client;
  if (FAILED(CoCreateInstance(CLSID_SVNClient, nullptr, CLSCTX_INPROC_SERVER, IID_ISVNClient,
                              reinterpret_cast<void**>(&client)))) {
    state.SkipWithError("no client");
    return;
  }
  CComBSTR config(copy.config.c_str());
  client->SetOption(SvnClientOptionConfigDir, CComVariant(config));
  CComBSTR path(copy.wc.c_str());
  CComBSTR head(u"HEAD");
  // The start-up is not part of the walk.
  client->InitClient();
  LONG items = 0;
  static double growthMb = 0;  // the benchmark's thread only
  for (auto _ : state) {
    ResetPeakRss();
    const long before = PeakRssKb();
    CComPtr<ISVNWcStatusInfo> info;
    HRESULT hr = client->GetStatus(path, VARIANT_TRUE, head, VARIANT_TRUE, VARIANT_FALSE, VARIANT_FALSE,
                                   VARIANT_FALSE, &info);
    if (FAILED(hr)) {
      state.SkipWithError("GetStatus failed");
      return;
    }
    items = Count(info);
    // Memory freed by an earlier call is reused by the next, so the first call shows the growth;
    // every repetition reports that one.
    growthMb = std::max(growthMb, static_cast<double>(PeakRssKb() - before) / 1024.0);
    info.Release();  // the records' release is part of the cost
  }
  state.counters["items"] = static_cast<double>(items);
  state.counters["growth_MB"] = growthMb;
  state.counters["peak_rss_MB"] = static_cast<double>(PeakRssKb()) / 1024.0;
}

void BM_SvnStatusXml(benchmark::State& state) {
  const WorkingCopy& copy = TheWorkingCopy();
  double peakMb = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    std::string out =
        Run({STATUS_WALK_PATH, "--peak-of", "svn", "status", "-v", "--xml", "--config-dir", copy.config, copy.wc}, true);
    const size_t tail = out.rfind("\npeak_kb ");
    if (tail == std::string::npos) {
      state.SkipWithError("no peak reported");
      return;
    }
    bytes = tail;
    peakMb = std::atof(out.c_str() + tail + 9) / 1024.0;
  }
  state.counters["xml_bytes"] = static_cast<double>(bytes);
  state.counters["peak_rss_MB"] = peakMb;
}

// The walk's own time as the program measured it, without its start-up.
void BM_LibsvnWalk(benchmark::State& state) {
  const WorkingCopy& copy = TheWorkingCopy();
  double peakMb = 0;
  long items = 0;
  for (auto _ : state) {
    std::string out = Run({STATUS_WALK_PATH, copy.wc, copy.config}, true);
    long long ns = 0;
    long peakKb = 0;
    if (std::sscanf(out.c_str(), "%ld %lld %ld", &items, &ns, &peakKb) != 3) {
      state.SkipWithError("status_walk printed nothing");
      return;
    }
    state.SetIterationTime(static_cast<double>(ns) / 1e9);
    peakMb = static_cast<double>(peakKb) / 1024.0;
  }
  state.counters["items"] = static_cast<double>(items);
  state.counters["peak_rss_MB"] = peakMb;
}

// One walk per repetition; --benchmark_enable_random_interleaving=true mixes the three, which
// evens out a busy machine.
constexpr int kRepetitions = 7;
BENCHMARK(BM_LibsvnWalk)->Iterations(1)->Repetitions(kRepetitions)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetStatus)->Iterations(1)->Repetitions(kRepetitions)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SvnStatusXml)->Iterations(1)->Repetitions(kRepetitions)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
