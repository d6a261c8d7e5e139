// CheckOut of a tree of 2,000 or 20,000 files (100 per directory) with a sink connected to the
// client's events, next to `svn checkout` of the same repository; Commit of 1,000 changed files
// (10 directories of 100), next to `svn commit` of the same change in a twin repository. Each
// repetition times one operation; the work before it (a fresh target, the files changed) is not
// timed. The command line's time includes its process start, a few milliseconds. Each also reports
// the processor time of the operation (cpu_ms: this process's for the client, the program's own for
// the command line), which a busy machine disturbs less than the elapsed time.
#include <atl.h>
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "TarvikSvn.h"
#include "bench/support/bench_support.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kCache = CHECKOUT_COMMIT_BENCH_CACHE;
const std::string kConfig = kCache + "/config";

// A repository of dirs x 100 files, made on the first run and kept.
std::string TreeRepository(int files) {
  const std::string repo = kCache + "/tree" + std::to_string(files);
  if (fs::exists(repo + ".ready")) return "file://" + repo;
  fs::remove_all(repo);
  const std::string import = kCache + "/import";
  fs::remove_all(import);
  bench_support::WriteTree(import, files / 100, 100);
  bench_support::Run({"svnadmin", "create", repo});
  bench_support::Run({"svn", "import", "-q", "-m", "tree", import, "file://" + repo, "--config-dir", kConfig});
  fs::remove_all(import);
  std::ofstream(repo + ".ready") << "ok\n";
  return "file://" + repo;
}

// Counts the events; owned by the benchmark, so Release never deletes.
class CountingSink : public IDispatch {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IDispatch && riid != DIID__ISVNClientEvents) return E_NOINTERFACE;
    *ppv = static_cast<IDispatch*>(this);
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  STDMETHODIMP Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    if (dispid == 2) ++notifications;
    return S_OK;
  }
  std::atomic<long> notifications{0};
};

// A client with the configuration directory of the benchmark and a sink on its events.
struct Client {
  CComPtr<ISVNClient> client;
  CComPtr<IConnectionPoint> point;
  CountingSink sink;
  DWORD cookie = 0;

  Client() {
    bench_support::RegisterModule(RILO_PATH);
    CoCreateInstance(CLSID_SVNClient, nullptr, CLSCTX_INPROC_SERVER, IID_ISVNClient,
                     reinterpret_cast<void**>(&client));
    if (!client) return;
    client->SetOption(SvnClientOptionConfigDir, CComVariant(kConfig.c_str()));
    client->InitClient();  // the start-up is not part of an operation
    CComQIPtr<IConnectionPointContainer> container(client);
    if (container && SUCCEEDED(container->FindConnectionPoint(DIID__ISVNClientEvents, &point)))
      point->Advise(&sink, &cookie);
  }
  ~Client() {
    if (point) point->Unadvise(cookie);
  }
};

CComPtr<IStringVector> Strings(std::initializer_list<std::string> items) {
  CComPtr<IStringVector> vector;
  CoCreateInstance(CLSID_StringVector, nullptr, CLSCTX_INPROC_SERVER, IID_IStringVector,
                   reinterpret_cast<void**>(&vector));
  for (const std::string& item : items) vector->Add(CComBSTR(item.c_str()));
  return vector;
}

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void BM_CheckOut(benchmark::State& state) {
  const std::string url = TreeRepository(static_cast<int>(state.range(0)));
  Client c;
  if (!c.client || !c.point) {
    state.SkipWithError("no client");
    return;
  }
  int round = 0;
  for (auto _ : state) {
    // A new directory each time: the client keeps the working copies it opened.
    const std::string target = kCache + "/co-ours" + std::to_string(round++);
    fs::remove_all(target);
    CComPtr<IStringVector> paths = Strings({url, target});
    c.sink.notifications = 0;
    const double cpu = bench_support::ProcessCpuSeconds();
    const Clock::time_point start = Clock::now();
    const HRESULT hr = c.client->CheckOut(paths, CComBSTR(u"HEAD"), CComBSTR(u"HEAD"), VARIANT_TRUE, VARIANT_FALSE);
    state.SetIterationTime(Seconds(start));
    state.counters["cpu_ms"] = (bench_support::ProcessCpuSeconds() - cpu) * 1000;
    fs::remove_all(target);
    if (FAILED(hr)) {
      state.SkipWithError("CheckOut failed");
      return;
    }
  }
  state.counters["notifications"] = static_cast<double>(c.sink.notifications);
  state.counters["peak_rss_MB"] = static_cast<double>(bench_support::PeakRssKb()) / 1024.0;
}

void BM_SvnCheckout(benchmark::State& state) {
  const std::string url = TreeRepository(static_cast<int>(state.range(0)));
  const std::string target = kCache + "/co-svn";
  for (auto _ : state) {
    fs::remove_all(target);
    const Clock::time_point start = Clock::now();
    const double cpu = bench_support::RunForCpuSeconds({"svn", "checkout", url, target, "--config-dir", kConfig});
    state.SetIterationTime(Seconds(start));
    state.counters["cpu_ms"] = cpu * 1000;
  }
  fs::remove_all(target);
}

constexpr int kCommitDirectories = 10;

// A working copy of a fresh repository of 1,000 files, made once per run; every file is changed
// again before each commit.
struct CommitCopy {
  std::string wc;
  int round = 0;
  explicit CommitCopy(const std::string& name) : wc(kCache + "/" + name + "-wc") {
    const std::string repo = kCache + "/" + name + "-repo";
    fs::remove_all(repo);
    fs::remove_all(wc);
    bench_support::WriteTree(kCache + "/import", kCommitDirectories, 100);
    bench_support::Run({"svnadmin", "create", repo});
    bench_support::Run({"svn", "import", "-q", "-m", "tree", kCache + "/import", "file://" + repo, "--config-dir", kConfig});
    fs::remove_all(kCache + "/import");
    bench_support::Run({"svn", "checkout", "-q", "file://" + repo, wc, "--config-dir", kConfig});
  }
  void ChangeEveryFile() {
    ++round;
    for (int d = 0; d < kCommitDirectories; ++d)
      for (int f = 0; f < 100; ++f)
        std::ofstream(wc + "/dir" + std::to_string(d) + "/file" + std::to_string(f) + ".txt", std::ios::app)
            << "round " << round << "\n";
  }
};

void BM_Commit(benchmark::State& state) {
  Client c;
  if (!c.client) {
    state.SkipWithError("no client");
    return;
  }
  static CommitCopy copy("commit-ours");
  for (auto _ : state) {
    copy.ChangeEveryFile();
    CComPtr<IStringVector> paths = Strings({copy.wc});
    c.sink.notifications = 0;
    const double cpu = bench_support::ProcessCpuSeconds();
    const Clock::time_point start = Clock::now();
    const HRESULT hr = c.client->Commit(paths, CComBSTR(u"every file"), VARIANT_TRUE, VARIANT_FALSE);
    state.SetIterationTime(Seconds(start));
    state.counters["cpu_ms"] = (bench_support::ProcessCpuSeconds() - cpu) * 1000;
    if (FAILED(hr)) {
      state.SkipWithError("Commit failed");
      return;
    }
  }
  state.counters["notifications"] = static_cast<double>(c.sink.notifications);
}

void BM_SvnCommit(benchmark::State& state) {
  static CommitCopy copy("commit-svn");
  for (auto _ : state) {
    copy.ChangeEveryFile();
    const Clock::time_point start = Clock::now();
    const double cpu = bench_support::RunForCpuSeconds({"svn", "commit", "-m", "every file", copy.wc, "--config-dir", kConfig});
    state.SetIterationTime(Seconds(start));
    state.counters["cpu_ms"] = cpu * 1000;
  }
}

// One operation per repetition; --benchmark_enable_random_interleaving=true mixes them, which
// evens out a busy machine.
constexpr int kRepetitions = 5;
BENCHMARK(BM_CheckOut)->Arg(2000)->Arg(20000)->Iterations(1)->Repetitions(kRepetitions)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SvnCheckout)->Arg(2000)->Arg(20000)->Iterations(1)->Repetitions(kRepetitions)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Commit)->Iterations(1)->Repetitions(kRepetitions)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SvnCommit)->Iterations(1)->Repetitions(kRepetitions)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
