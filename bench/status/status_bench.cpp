// GetStatus with bGetAll and bRecurse, side by side with `svn status -v --xml` and the libsvn-only
// walks of status_walk (through the 1.6-compatible call and through the current one) on the same
// copies: 20,000 files in 200 directories ("tree"), 20,000 files in one directory ("flat"), and
// 2,000 files in one directory ("flat2k", against which "flat" shows how the cost of a directory
// grows with its items). Each reports its median over the repetitions and the peak resident
// memory of the process that ran it (peak_rss_MB); GetStatus also reports how much its first call
// raised this process's peak (growth_MB), the memory of one walk and the result it hands out.
#include <atl.h>
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "TarvikSvn.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Shape {
  const char* name;
  int directories;
  int filesPerDirectory;
};
constexpr Shape kTree = {"tree", 200, 100};
constexpr Shape kFlat = {"flat", 1, 20000};
constexpr Shape kFlat2k = {"flat2k", 1, 2000};

// Runs argv without a shell; stdout is kept, stderr goes to /dev/null; throws on failure.
std::string Run(const std::vector<std::string>& argv, bool keepOutput = false) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int pipeFds[2];
  if (pipe(pipeFds) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  if (rc != 0) {
    close(pipeFds[0]);
    throw std::runtime_error("cannot start " + argv[0]);
  }
  std::string out;
  char buffer[65536];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
    if (keepOutput) out.append(buffer, static_cast<size_t>(n));
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(argv[0] + " failed");
  return out;
}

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

// The module registered in a registry of the benchmark's own, COM up in the MTA.
struct Com {
  std::string dir;
  Com() {
    char tmpl[] = "/tmp/status-bench-XXXXXX";
    dir = mkdtemp(tmpl);
    setenv("PLATFORM_REGISTRY_DIR", dir.c_str(), 1);
    void* module = dlopen(RILO_PATH, RTLD_NOW);
    if (!module) throw std::runtime_error(dlerror());
    if (FAILED(reinterpret_cast<HRESULT (*)()>(dlsym(module, "DllRegisterServer"))()))
      throw std::runtime_error("DllRegisterServer failed");
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  }
  ~Com() { fs::remove_all(dir); }
};

void TheCom() { static Com com; }

long PeakRssKb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

// Lets the peak start again from the current size.
void ResetPeakRss() { std::ofstream("/proc/self/clear_refs") << "5"; }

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
