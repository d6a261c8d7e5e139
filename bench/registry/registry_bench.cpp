// Registry calls on a warm hive: the open + query + close that a per-file setting costs, and a write.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include <platform.h>

namespace {

// The benchmarks run on hives of their own, never the user's.
struct ScratchRegistry {
  std::string dir;
  // Runs before main because the object is a global, so the variable is set before any benchmark
  // opens a key.
  ScratchRegistry() {
    char tmpl[] = "/tmp/tarvik-bench-registry-XXXXXX";
    if (mkdtemp(tmpl)) dir = tmpl;
    setenv("PLATFORM_REGISTRY_DIR", dir.c_str(), 1);
  }
  ~ScratchRegistry() {
    std::error_code ec;
    // The error_code overload reports a failure without throwing, which would end the process if
    // it left a destructor. An empty dir means that no directory was made, so there is nothing to
    // remove.
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }
} scratch;

const char16_t kKey[] = u"Software\\Tarvik Software\\KORVEX\\SVN";

// Can be run again by each benchmark: RegCreateKeyExW opens the key if it already exists, and the
// value is simply written over.
void Prepare() {
  HKEY key = nullptr;
  RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  DWORD v = 49;
  RegSetValueExW(key, u"CHECKOUTREADONLY", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4);
  RegCloseKey(key);
}

void BM_OpenQueryDwordClose(benchmark::State& state) {
  Prepare();
  for (auto _ : state) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
      state.SkipWithError("open failed");
      break;
    }
    BYTE data[4];
    // The query overwrites size with the length of the data, so it is set again on each pass.
    DWORD size = 4;
    LONG err = RegQueryValueExW(key, u"CHECKOUTREADONLY", nullptr, nullptr, data, &size);
    // Closed before the result is checked, so the error path leaves no handle open.
    RegCloseKey(key);
    if (err != ERROR_SUCCESS) {
      state.SkipWithError("query failed");
      break;
    }
    benchmark::DoNotOptimize(data);
  }
}
BENCHMARK(BM_OpenQueryDwordClose);

// The same key and value as the wide benchmark, read through the ANSI calls. A DWORD is not
// converted, so the difference lies in handling the narrow names.
void BM_OpenQueryAnsiClose(benchmark::State& state) {
  Prepare();
  for (auto _ : state) {
    HKEY key = nullptr;
    RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Tarvik Software\\KORVEX\\SVN", 0, KEY_QUERY_VALUE, &key);
    BYTE data[4];
    DWORD size = 4;
    RegQueryValueExA(key, "CHECKOUTREADONLY", nullptr, nullptr, data, &size);
    RegCloseKey(key);
    benchmark::DoNotOptimize(data);
  }
}
BENCHMARK(BM_OpenQueryAnsiClose);

void BM_SetSmallString(benchmark::State& state) {
  Prepare();
  HKEY key = nullptr;
  // Opened once outside the loop, so that only the write is timed.
  RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_ALL_ACCESS, &key);
  const char16_t text[] = u"small";
  for (auto _ : state) {
    // sizeof counts bytes with the terminator, as REG_SZ expects: (5 + 1) * 2 = 12.
    if (RegSetValueExW(key, u"Text", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text) != ERROR_SUCCESS) {
      state.SkipWithError("set failed");
      break;
    }
  }
  RegCloseKey(key);
}
BENCHMARK(BM_SetSmallString);

// No key is opened in the loop: this is the cost of asking for the counter alone, to be set
// against a full open, query and close.
void BM_ChangeCounter(benchmark::State& state) {
  Prepare();
  for (auto _ : state) benchmark::DoNotOptimize(platform::RegistryChangeCounter());
}
BENCHMARK(BM_ChangeCounter);

}  // namespace
