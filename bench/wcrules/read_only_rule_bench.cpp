// The read-only checkout rule applied to every file of a working copy, as the hook after a
// checkout applies it: the node read, the registry read and the mode change of each file. With the
// setting off only the node and the registry are read. Items are files; the cost per file should
// stay flat from 1,000 to 10,000 files.
#include <benchmark/benchmark.h>

#include <apr_general.h>
#include <svn_client.h>
#include <svn_dirent_uri.h>
#include <svn_path.h>
#include <svn_pools.h>
#include <svn_repos.h>
#include <svn_utf.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <platform.h>

#include "wcrules/read_only_rule.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFilesPerDirectory = 100;

void Check(svn_error_t* error) {
  if (!error) return;
  std::string text = error->message ? error->message : "Subversion error";
  svn_error_clear(error);
  throw std::runtime_error(text);
}

// The benchmark runs on hives of its own, never the user's; the library on UTF-8 paths.
struct Process {
  std::string registry;
  apr_pool_t* pool = nullptr;
  Process() {
    std::string tmpl = (fs::temp_directory_path() / "tarvik-bench-wcrules-XXXXXX").string();
    if (mkdtemp(tmpl.data())) registry = tmpl;
    setenv("PLATFORM_REGISTRY_DIR", registry.c_str(), 1);
    apr_initialize();
    pool = svn_pool_create(nullptr);
    svn_utf_initialize2(TRUE, pool);
  }
  ~Process() {
    std::error_code ec;
    if (!registry.empty()) fs::remove_all(registry, ec);
  }
} process;

// A checkout of `files` files, made with the library on the first run and kept.
struct WorkingCopy {
  std::string wc;
  std::vector<std::string> files;

  explicit WorkingCopy(int count) {
    const std::string root = std::string(WCRULES_BENCH_CACHE) + "/" + std::to_string(count);
    wc = root + "/wc";
    if (!fs::exists(root + "/ready")) Make(root, count);
    for (const auto& entry : fs::recursive_directory_iterator(wc)) {
      if (entry.path().string().find("/.svn") != std::string::npos) continue;
      if (entry.is_regular_file()) files.push_back(entry.path().string());
    }
  }

  void Make(const std::string& root, int count) {
    fs::remove_all(root);
    fs::create_directories(root + "/import");
    for (int f = 0; f < count; ++f) {
      const std::string dir = root + "/import/dir" + std::to_string(f / kFilesPerDirectory);
      fs::create_directories(dir);
      std::ofstream(dir + "/file" + std::to_string(f) + ".txt") << "line of file " << f << "\n";
    }
    apr_pool_t* pool = svn_pool_create(process.pool);
    svn_repos_t* repos = nullptr;
    Check(svn_repos_create(&repos, (root + "/repo").c_str(), nullptr, nullptr, nullptr, nullptr, pool));
    svn_client_ctx_t* ctx = nullptr;
    Check(svn_client_create_context2(&ctx, nullptr, pool));
    ctx->log_msg_func3 = [](const char** message, const char** tmp, const apr_array_header_t*, void*,
                            apr_pool_t*) -> svn_error_t* {
      *message = "import";
      *tmp = nullptr;
      return SVN_NO_ERROR;
    };
    const char* url = nullptr;
    Check(svn_uri_get_file_url_from_dirent(&url, (root + "/repo").c_str(), pool));
    Check(svn_client_import5((root + "/import").c_str(), url, svn_depth_infinity, FALSE, FALSE, FALSE, nullptr,
                             nullptr, nullptr, nullptr, nullptr, ctx, pool));
    svn_opt_revision_t head = {svn_opt_revision_head, {0}};
    Check(svn_client_checkout3(nullptr, url, wc.c_str(), &head, &head, svn_depth_infinity, FALSE, FALSE, ctx, pool));
    svn_pool_destroy(pool);
    std::ofstream(root + "/ready") << "made\n";
  }
};

const WorkingCopy& Copy(int count) {
  static std::map<int, WorkingCopy> copies;
  auto it = copies.find(count);
  if (it == copies.end()) it = copies.emplace(count, WorkingCopy(count)).first;
  return it->second;
}

void SetSetting(bool on) {
  HKEY key = nullptr;
  RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Tarvik Software\\KORVEX\\SVN", 0, nullptr, 0, KEY_ALL_ACCESS,
                  nullptr, &key, nullptr);
  if (on)
    RegSetValueExA(key, "CHECKOUTREADONLY", 0, REG_SZ, reinterpret_cast<const BYTE*>("1"), 2);
  else
    RegDeleteValueA(key, "CHECKOUTREADONLY");
  RegCloseKey(key);
}

void RunRule(benchmark::State& state, bool on) {
  const WorkingCopy& copy = Copy(static_cast<int>(state.range(0)));
  SetSetting(on);
  apr_pool_t* pool = svn_pool_create(process.pool);
  svn_wc_context_t* wc = nullptr;
  Check(svn_wc_context_create(&wc, nullptr, pool, pool));
  apr_pool_t* iteration = svn_pool_create(pool);
  for (auto _ : state) {
    // Each round starts from writable files, as a checkout leaves them.
    state.PauseTiming();
    for (const std::string& file : copy.files) fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
    state.ResumeTiming();
    for (const std::string& file : copy.files) {
      svn_pool_clear(iteration);
      Check(tarvik::ApplyReadOnlyRule(tarvik::WcDb(wc), file.c_str(), iteration));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(copy.files.size()));
  Check(svn_wc_context_destroy(wc));
  svn_pool_destroy(pool);
}

void BM_ReadOnlyRuleOn(benchmark::State& state) { RunRule(state, true); }
void BM_ReadOnlyRuleOff(benchmark::State& state) { RunRule(state, false); }

BENCHMARK(BM_ReadOnlyRuleOn)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Repetitions(5)
    ->ReportAggregatesOnly();
BENCHMARK(BM_ReadOnlyRuleOff)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Repetitions(5)
    ->ReportAggregatesOnly();

}  // namespace
