// Log of 2,000 revisions with their changed paths, Annotate of a 2,000-line file changed in 500
// revisions, and Cat of files of 5 and 50 MB, each side by side with the command line (`svn log -v
// --xml`, `svn blame --xml`, `svn cat`) and with query_calls, which makes the same library calls
// alone. The repositories are loaded once from generated dumps and kept in the build tree.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "TarvikSvn.h"
#include "bench/support/bench_support.h"

namespace {

namespace fs = std::filesystem;
using bench_support::Run;

constexpr int kLogRevisions = 2000;
constexpr int kBlameLines = 2000;
constexpr int kBlameRevisions = 500;
constexpr int kBlameLinesPerRevision = 4;

// ---- Repositories from dumps ----

std::string Props(const std::vector<std::pair<std::string, std::string>>& props) {
  std::string out;
  for (const auto& [name, value] : props)
    out += "K " + std::to_string(name.size()) + "\n" + name + "\nV " + std::to_string(value.size()) + "\n" + value + "\n";
  return out + "PROPS-END\n";
}

class Dump {
 public:
  explicit Dump(const std::string& path) : out_(path, std::ios::binary) {
    out_ << "SVN-fs-dump-format-version: 2\n\n";
  }

  void Revision(long number, const std::string& log) {
    std::time_t when = 1700000000 + number * 60;
    char date[64];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S.000000Z", std::gmtime(&when));
    const std::string props = Props({{"svn:author", "bench"}, {"svn:date", date}, {"svn:log", log}});
    out_ << "Revision-number: " << number << "\nProp-content-length: " << props.size()
         << "\nContent-length: " << props.size() << "\n\n"
         << props << "\n";
  }

  void AddDir(const std::string& path) {
    const std::string props = Props({});
    out_ << "Node-path: " << path << "\nNode-kind: dir\nNode-action: add\nProp-content-length: " << props.size()
         << "\nContent-length: " << props.size() << "\n\n"
         << props << "\n\n";
  }

  // A file's whole text, added or changed.
  void File(const std::string& path, const std::string& text, bool add) {
    const std::string props = add ? Props({}) : "";
    out_ << "Node-path: " << path << "\nNode-kind: file\nNode-action: " << (add ? "add" : "change") << "\n";
    if (add) out_ << "Prop-content-length: " << props.size() << "\n";
    out_ << "Text-content-length: " << text.size() << "\nContent-length: " << props.size() + text.size() << "\n\n"
         << props << text << "\n\n";
  }

 private:
  std::ofstream out_;
};

struct Repositories {
  std::string root = QUERIES_BENCH_CACHE;
  std::string config = root + "/config";
  std::string logUrl = "file://" + root + "/log";
  std::string blameUrl = "file://" + root + "/blame/trunk/file.txt";
  std::string catUrl = "file://" + root + "/cat/";

  Repositories() {
    if (fs::exists(root + "/ready")) return;
    fs::remove_all(root);
    fs::create_directories(root);
    Load("log", [](Dump& dump) {
      // Each revision adds a file, changes a shared one and the one added before it.
      dump.Revision(1, "tree");
      dump.AddDir("trunk");
      for (int d = 0; d < 20; ++d) dump.AddDir("trunk/d" + std::to_string(d));
      dump.File("trunk/common.txt", "rev 1\n", true);
      for (int r = 2; r <= kLogRevisions; ++r) {
        dump.Revision(r, "change " + std::to_string(r) + "\nwith a second line");
        dump.File("trunk/d" + std::to_string(r % 20) + "/f" + std::to_string(r) + ".txt", "new\n", true);
        dump.File("trunk/common.txt", "rev " + std::to_string(r) + "\n", false);
        if (r > 2) dump.File("trunk/d" + std::to_string((r - 1) % 20) + "/f" + std::to_string(r - 1) + ".txt",
                             "changed\n", false);
      }
    });
    Load("blame", [](Dump& dump) {
      std::vector<std::string> lines(kBlameLines);
      for (int i = 0; i < kBlameLines; ++i) lines[i] = "line " + std::to_string(i) + " as first written\n";
      auto text = [&] {
        std::string all;
        for (const std::string& line : lines) all += line;
        return all;
      };
      dump.Revision(1, "first");
      dump.AddDir("trunk");
      dump.File("trunk/file.txt", text(), true);
      for (int r = 2; r <= kBlameRevisions; ++r) {
        for (int k = 0; k < kBlameLinesPerRevision; ++k) {
          const int line = (r * 7 + k * (kBlameLines / kBlameLinesPerRevision)) % kBlameLines;
          lines[line] = "line " + std::to_string(line) + " changed in r" + std::to_string(r) + "\n";
        }
        dump.Revision(r, "change");
        dump.File("trunk/file.txt", text(), false);
      }
    });
    Load("cat", [](Dump& dump) {
      dump.Revision(1, "big files");
      for (int mb : {5, 50}) {
        std::string text;
        text.reserve(static_cast<size_t>(mb) << 20);
        char line[64];
        for (long i = 0; text.size() < (static_cast<size_t>(mb) << 20); ++i) {
          std::snprintf(line, sizeof line, "line %09ld of a big file, plain text\n", i);
          text += line;
        }
        text.resize(static_cast<size_t>(mb) << 20);
        dump.File("big" + std::to_string(mb) + ".txt", text, true);
      }
    });
    std::ofstream(root + "/ready") << "ok\n";
  }

  template <class Write>
  void Load(const std::string& name, Write write) {
    const std::string repository = root + "/" + name, dumpFile = root + "/" + name + ".dump";
    {
      Dump dump(dumpFile);
      write(dump);
    }
    Run({"svnadmin", "create", repository});
    Run({"sh", "-c", "svnadmin load -q \"$0\" < \"$1\"", repository, dumpFile});
    fs::remove(dumpFile);
  }
};

const Repositories& TheRepositories() {
  static Repositories repositories;
  return repositories;
}

// ---- The client ----

// A started client on the benchmark's configuration directory, with the ANSI code page of a
// Western Windows host.
// Through the wide calls: an ANSI call would read the code page before it is written.
void SetWesternCodePage() {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage", 0, nullptr, 0,
                      KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return;
  RegSetValueExW(key, u"ACP", 0, REG_SZ, reinterpret_cast<const BYTE*>(u"1252"), sizeof(u"1252"));
  RegCloseKey(key);
}

CComPtr<ISVNClient> StartedClient(const Repositories& repos) {
  bench_support::RegisterModule(RILO_PATH, SetWesternCodePage);
  CComPtr<ISVNClient> client;
  if (FAILED(CoCreateInstance(CLSID_SVNClient, nullptr, CLSCTX_INPROC_SERVER, IID_ISVNClient,
                              reinterpret_cast<void**>(&client))))
    return nullptr;
  client->SetOption(SvnClientOptionConfigDir, CComVariant(CComBSTR(repos.config.c_str())));
  client->InitClient();  // the start-up is not part of the query
  return client;
}

CComPtr<IStringVector> Targets(const std::string& url) {
  CComPtr<IStringVector> targets;
  CoCreateInstance(CLSID_StringVector, nullptr, CLSCTX_INPROC_SERVER, IID_IStringVector,
                   reinterpret_cast<void**>(&targets));
  if (targets) targets->Add(CComBSTR(url.c_str()));
  return targets;
}

std::string CatUrl(const Repositories& repos, int64_t megabytes) {
  return repos.catUrl + "big" + std::to_string(megabytes) + ".txt";
}

// ---- The operations ----

void BM_Log(benchmark::State& state) {
  const Repositories& repos = TheRepositories();
  CComPtr<ISVNClient> client = StartedClient(repos);
  CComPtr<IStringVector> targets = Targets(repos.logUrl);
  CComBSTR head(u"HEAD"), first(u"1");
  LONG entries = 0;
  for (auto _ : state) {
    CComPtr<ISVNWcLogVector> logs;
    if (FAILED(client->Log(targets, head, first, 0, VARIANT_TRUE, VARIANT_FALSE, &logs))) {
      state.SkipWithError("Log failed");
      return;
    }
    logs->get_Count(&entries);
  }
  state.counters["entries"] = entries;
}

void BM_Annotate(benchmark::State& state) {
  const Repositories& repos = TheRepositories();
  CComPtr<ISVNClient> client = StartedClient(repos);
  CComBSTR file(repos.blameUrl.c_str()), head(u"HEAD"), first(u"1");
  LONG lines = 0;
  for (auto _ : state) {
    CComPtr<ISVNWcAnnVector> anns;
    if (FAILED(client->Annotate(file, head, first, head, &anns))) {
      state.SkipWithError("Annotate failed");
      return;
    }
    anns->get_Count(&lines);
  }
  state.counters["lines"] = lines;
}

void BM_Cat(benchmark::State& state) {
  const Repositories& repos = TheRepositories();
  CComPtr<ISVNClient> client = StartedClient(repos);
  CComBSTR file(CatUrl(repos, state.range(0)).c_str()), head(u"HEAD");
  UINT chars = 0;
  for (auto _ : state) {
    CComBSTR text;
    if (FAILED(client->Cat(file, head, head, &text))) {
      state.SkipWithError("Cat failed");
      return;
    }
    chars = text.Length();
  }
  state.counters["chars"] = chars;
}

// ---- The command line and the library alone ----

void RunCommandLine(benchmark::State& state, std::vector<std::string> argv) {
  argv.insert(argv.end(), {"--config-dir", TheRepositories().config});
  for (auto _ : state) Run(argv);
}

void BM_SvnLogXml(benchmark::State& state) { RunCommandLine(state, {"svn", "log", "-v", "--xml", TheRepositories().logUrl}); }
void BM_SvnBlameXml(benchmark::State& state) {
  RunCommandLine(state, {"svn", "blame", "--xml", TheRepositories().blameUrl});
}
void BM_SvnCat(benchmark::State& state) {
  RunCommandLine(state, {"svn", "cat", CatUrl(TheRepositories(), state.range(0))});
}

// The calls' own time as query_calls measured it, without its start-up.
void RunLibrary(benchmark::State& state, const char* query, const std::string& url) {
  long items = 0;
  for (auto _ : state) {
    const std::string out = Run({QUERY_CALLS_PATH, query, url, TheRepositories().config}, true);
    long long ns = 0;
    if (std::sscanf(out.c_str(), "%ld %lld", &items, &ns) != 2) {
      state.SkipWithError("query_calls printed nothing");
      return;
    }
    state.SetIterationTime(static_cast<double>(ns) / 1e9);
  }
  state.counters["items"] = static_cast<double>(items);
}

void BM_LibsvnLog(benchmark::State& state) { RunLibrary(state, "log", TheRepositories().logUrl); }
void BM_LibsvnBlame(benchmark::State& state) { RunLibrary(state, "blame", TheRepositories().blameUrl); }
void BM_LibsvnCat(benchmark::State& state) { RunLibrary(state, "cat", CatUrl(TheRepositories(), state.range(0))); }

// One call per repetition; --benchmark_enable_random_interleaving=true mixes them, which evens out a
// busy machine.
constexpr int kRepetitions = 5;
#define QUERY_BENCHMARK(name) BENCHMARK(name)->Iterations(1)->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond)
QUERY_BENCHMARK(BM_Log)->UseRealTime();
QUERY_BENCHMARK(BM_SvnLogXml)->UseRealTime();
QUERY_BENCHMARK(BM_LibsvnLog)->UseManualTime();
QUERY_BENCHMARK(BM_Annotate)->UseRealTime();
QUERY_BENCHMARK(BM_SvnBlameXml)->UseRealTime();
QUERY_BENCHMARK(BM_LibsvnBlame)->UseManualTime();
QUERY_BENCHMARK(BM_Cat)->Arg(5)->Arg(50)->UseRealTime();
QUERY_BENCHMARK(BM_SvnCat)->Arg(5)->Arg(50)->UseRealTime();
QUERY_BENCHMARK(BM_LibsvnCat)->Arg(5)->Arg(50)->UseManualTime();

}  // namespace
