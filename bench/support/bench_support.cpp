#include "bench_support.h"

#include <atl.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

extern char** environ;

namespace bench {

namespace fs = std::filesystem;

namespace {

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

std::string Spawn(const std::vector<std::string>& argv, bool keepOutput, rusage* usage) {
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
  wait4(pid, &status, 0, usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(argv[0] + " failed");
  return out;
}

}  // namespace

std::string Run(const std::vector<std::string>& argv, bool keepOutput) {
  rusage usage;
  return Spawn(argv, keepOutput, &usage);
}

double RunForCpuSeconds(const std::vector<std::string>& argv) {
  rusage usage;
  Spawn(argv, false, &usage);
  return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

double ProcessCpuSeconds() {
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

namespace {

// The registry lives as long as the process; it is removed at exit.
struct Com {
  std::string dir;
  Com() {
    char tmpl[] = "/tmp/bench-registry-XXXXXX";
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

}  // namespace

void StartCom() { static Com com; }

void WriteTree(const std::string& root, int dirs, int files) {
  for (int d = 0; d < dirs; ++d) {
    const std::string dir = root + "/dir" + std::to_string(d);
    fs::create_directories(dir);
    for (int f = 0; f < files; ++f)
      std::ofstream(dir + "/file" + std::to_string(f) + ".txt") << "line of file " << f << " in " << d << "\n";
  }
}

long PeakRssKb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

void ResetPeakRss() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace bench
