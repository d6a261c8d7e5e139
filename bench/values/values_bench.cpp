// Filling and enumerating the string collections and the status collection with the 20,000 paths
// of a working copy, against a std::map of the same pairs; making 20,000 status records; and a log
// record taking 10,000 to 100,000 changed paths, whose cost must grow linearly.
#include <atl.h>
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "TarvikSvn.h"
#include "bench/support/bench_support.h"

namespace {

constexpr int kPaths = 20000;

void TheSetup() { bench_support::RegisterModule(RILO_PATH); }

// A working copy as a status walk reports it: depth first, directories before their files.
struct Tree {
  std::vector<std::u16string> paths, lines;
  std::vector<CComBSTR> bstrPaths, bstrLines;
  Tree() {
    const char* top[] = {"trunk/src", "trunk/include", "trunk/tests", "trunk/doc", "branches/release-1.7/src"};
    int n = 0;
    for (int t = 0; n < kPaths; t = (t + 1) % 5) {
      for (int module = 0; module < 40 && n < kPaths; ++module) {
        std::string dir = std::string("/home/user/checkouts/project/") + top[t] + "/module" + std::to_string(module) + "_" +
                          std::to_string(n / 1000);
        Add(dir, "        ");
        ++n;
        for (int file = 0; file < 24 && n < kPaths; ++file, ++n)
          Add(dir + "/Source_File" + std::to_string(file) + (file % 3 ? ".cpp" : ".h"),
              file % 7 ? "        " : "M       ");
      }
    }
  }
  void Add(const std::string& path, const std::string& status) {
    paths.emplace_back(path.begin(), path.end());
    std::string line = status + path;
    lines.emplace_back(line.begin(), line.end());
    bstrPaths.emplace_back(paths.back().c_str());
    bstrLines.emplace_back(lines.back().c_str());
  }
};

const Tree& TheTree() {
  static Tree t;
  return t;
}

template <class I>
CComPtr<I> Create(const CLSID& clsid) {
  CComPtr<I> p;
  CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(I), reinterpret_cast<void**>(&p));
  return p;
}

void Walk(IUnknown* unk) {
  CComPtr<IEnumVARIANT> e;
  unk->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&e));
  VARIANT v[64];
  for (VARIANT& x : v) VariantInit(&x);
  ULONG fetched = 0;
  while (e->Next(64, v, &fetched) == S_OK || fetched) {
    benchmark::DoNotOptimize(v[0].vt);
    if (fetched < 64) break;
  }
  for (VARIANT& x : v) VariantClear(&x);
}

void BM_StdMapFill(benchmark::State& state) {
  const Tree& tree = TheTree();
  for (auto _ : state) {
    std::map<std::u16string, std::u16string> m;
    for (int i = 0; i < kPaths; ++i) m.emplace(tree.paths[i], tree.lines[i]);
    benchmark::DoNotOptimize(m.size());
  }
}
BENCHMARK(BM_StdMapFill)->Unit(benchmark::kMillisecond);

void BM_StringMapFill(benchmark::State& state) {
  TheSetup();
  const Tree& tree = TheTree();
  for (auto _ : state) {
    CComPtr<IStringMap> m = Create<IStringMap>(CLSID_StringMap);
    for (int i = 0; i < kPaths; ++i) m->Add(tree.bstrPaths[i], tree.bstrLines[i]);
    state.PauseTiming();
    m.Release();  // freeing is not part of filling
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StringMapFill)->Unit(benchmark::kMillisecond);

void BM_StringMapEnumerate(benchmark::State& state) {
  TheSetup();
  const Tree& tree = TheTree();
  CComPtr<IStringMap> m = Create<IStringMap>(CLSID_StringMap);
  for (int i = 0; i < kPaths; ++i) m->Add(tree.bstrPaths[i], tree.bstrLines[i]);
  for (auto _ : state) {
    CComPtr<IUnknown> e;
    m->get__NewEnum(&e);
    Walk(e);
  }
}
BENCHMARK(BM_StringMapEnumerate)->Unit(benchmark::kMillisecond);

void BM_StringVectorFillAndEnumerate(benchmark::State& state) {
  TheSetup();
  const Tree& tree = TheTree();
  for (auto _ : state) {
    CComPtr<IStringVector> v = Create<IStringVector>(CLSID_StringVector);
    for (int i = 0; i < kPaths; ++i) v->Add(tree.bstrPaths[i]);
    CComPtr<IUnknown> e;
    v->get__NewEnum(&e);
    Walk(e);
  }
}
BENCHMARK(BM_StringVectorFillAndEnumerate)->Unit(benchmark::kMillisecond);

void BM_StatusCollectionFillAndEnumerate(benchmark::State& state) {
  TheSetup();
  const Tree& tree = TheTree();
  CComPtr<ISVNWcStatus> status = Create<ISVNWcStatus>(CLSID_SVNWcStatus);
  for (auto _ : state) {
    CComPtr<ISVNWcStatusCollection> c = Create<ISVNWcStatusCollection>(CLSID_SVNWcStatusCollection);
    for (int i = 0; i < kPaths; ++i) c->Add(tree.bstrPaths[i], status);
    CComPtr<IUnknown> e;
    c->get__NewEnum(&e);
    Walk(e);
  }
}
BENCHMARK(BM_StatusCollectionFillAndEnumerate)->Unit(benchmark::kMillisecond);

// What the status receiver does per path: a status record and its entry, filled.
void BM_StatusRecordsCreateAndFill(benchmark::State& state) {
  TheSetup();
  const Tree& tree = TheTree();
  for (auto _ : state) {
    std::vector<CComPtr<ISVNWcStatus2>> records;
    records.reserve(kPaths);
    for (int i = 0; i < kPaths; ++i) {
      CComPtr<ISVNWcStatus2> status = Create<ISVNWcStatus2>(CLSID_SVNWcStatus);
      CComPtr<ISVNWcEntry> entry = Create<ISVNWcEntry>(CLSID_SVNWcEntry);
      entry->put_Name(tree.bstrPaths[i]);
      entry->put_Url(tree.bstrPaths[i]);
      entry->put_Revision(i);
      entry->put_Kind(SvnNodeKindFile);
      status->put_Entry(entry);
      status->put_TextStatus(SvnWcStatusKindNormal);
      status->put_Url(tree.bstrPaths[i]);
      records.push_back(status);
    }
    benchmark::DoNotOptimize(records.size());
  }
}
BENCHMARK(BM_StatusRecordsCreateAndFill)->Unit(benchmark::kMillisecond);

// One log entry of a commit that changed n paths, as the log receiver fills it.
void BM_LogRecordAddChangedPaths(benchmark::State& state) {
  TheSetup();
  const Tree& tree = TheTree();
  const CComBSTR action(u"M"), noCopy(u"");
  const int64_t n = state.range(0);
  for (auto _ : state) {
    CComPtr<ISVNWcLog> log = Create<ISVNWcLog>(CLSID_SVNWcLog);
    for (int64_t i = 0; i < n; ++i) log->AddChangedPath(tree.bstrPaths[i % kPaths], action, noCopy, 0);
    state.PauseTiming();
    log.Release();  // freeing is not part of filling
    state.ResumeTiming();
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_LogRecordAddChangedPaths)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(40000)
    ->Arg(100000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

}  // namespace
