// GetStatus with bGetAll and bRecurse, side by side with `svn status -v --xml` and the libsvn-only
// walks of status_walk (through the 1.6-compatible call and through the current one) on the same
// copies: 20,000 files in 200 directories ("tree"), 20,000 files in one directory ("flat"), and
// 2,000 files in one directory ("flat2k", against which "flat" shows how the cost of a directory
// grows with its items). Each reports its median over the repetitions and the peak resident
// memory of the process that ran it (peak_rss_MB); GetStatus also reports how much its first call
// raised this process's peak (growth_MB), the memory of one walk and the result it hands out.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "TarvikSvn.h"
#include "bench/support/bench_support.h"

namespace {

namespace fs = std::filesystem;
using bench_support::PeakRssKb;
using bench_support::ResetPeakRss;
using bench_support::Run;

struct Shape {
  const char* name;
  int directories;
  int filesPerDirectory;
};
constexpr Shape kTree = {"tree", 200, 100};
constexpr Shape kFlat = {"flat", 1, 20000};
constexpr Shape kFlat2k = {"flat2k", 1, 2000};

// The repository and its checkout, made on the first run and kept under the build tree.
struct WorkingCopy {
  std::string root;
  std::string config;
  std::string wc;

  explicit WorkingCopy(const Shape& shape)
      : root(std::string(STATUS_BENCH_CACHE) + "/" + shape.name), config(root + "/config"), wc(root + "/wc") {
    if (fs::exists(root + "/ready")) return;
    fs::remove_all(root);
    fs::create_directories(root + "/import");
    for (int d = 0; d < shape.directories; ++d) {
      std::string dir = root + "/import/dir" + std::to_string(d);
      fs::create_directories(dir);
      for (int f = 0; f < shape.filesPerDirectory; ++f)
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

const WorkingCopy& TheWorkingCopy(const Shape& shape) {
  static std::map<std::string, WorkingCopy> copies;  // the benchmark's thread only
  auto it = copies.find(shape.name);
  if (it == copies.end()) it = copies.emplace(shape.name, WorkingCopy(shape)).first;
  return it->second;
}

void TheCom() { bench_support::RegisterModule(RILO_PATH); }

LONG Count(ISVNWcStatusInfo* info) {
  CComPtr<IStringVector> files;
  LONG count = 0;
  if (info && SUCCEEDED(info->get_Files(&files)) && files) files->get_Count(&count);
  return count;
}

void BM_GetStatus(benchmark::State& state, const Shape& shape) {
  const WorkingCopy& copy = TheWorkingCopy(shape);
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
  static std::map<std::string, double> growthOfShape;  // the benchmark's thread only
  double& growthMb = growthOfShape[shape.name];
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

void BM_SvnStatusXml(benchmark::State& state, const Shape& shape) {
  const WorkingCopy& copy = TheWorkingCopy(shape);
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

// The walk's own time as the program measured it, without its start-up; call is "1.6" or
// "current".
void BM_LibsvnWalk(benchmark::State& state, const Shape& shape, const char* call) {
  const WorkingCopy& copy = TheWorkingCopy(shape);
  double peakMb = 0;
  long items = 0;
  for (auto _ : state) {
    std::string out = Run({STATUS_WALK_PATH, call, copy.wc, copy.config}, true);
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

// One walk per repetition; --benchmark_enable_random_interleaving=true mixes them, which evens
// out a busy machine. The 1.6-compatible walk of the flat copy takes minutes: it runs thrice.
constexpr int kRepetitions = 7;
#define STATUS_BENCHMARKS(shape)                                                                           \
  BENCHMARK_CAPTURE(BM_LibsvnWalk, shape##_current, k##shape, "current")                                   \
      ->Iterations(1)->Repetitions(kRepetitions)->UseManualTime()->Unit(benchmark::kMillisecond);           \
  BENCHMARK_CAPTURE(BM_GetStatus, shape, k##shape)                                                         \
      ->Iterations(1)->Repetitions(kRepetitions)->UseRealTime()->Unit(benchmark::kMillisecond);             \
  BENCHMARK_CAPTURE(BM_SvnStatusXml, shape, k##shape)                                                      \
      ->Iterations(1)->Repetitions(kRepetitions)->UseRealTime()->Unit(benchmark::kMillisecond)
STATUS_BENCHMARKS(Tree);
STATUS_BENCHMARKS(Flat);
STATUS_BENCHMARKS(Flat2k);
BENCHMARK_CAPTURE(BM_LibsvnWalk, Tree_1_6, kTree, "1.6")
    ->Iterations(1)->Repetitions(kRepetitions)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LibsvnWalk, Flat2k_1_6, kFlat2k, "1.6")
    ->Iterations(1)->Repetitions(kRepetitions)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LibsvnWalk, Flat_1_6, kFlat, "1.6")
    ->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
