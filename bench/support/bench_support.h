// What the benchmarks of the registered module share: running a program without a shell (and the
// processor time it used), the module registered in a registry of the benchmark's own, generated
// trees, and the process's processor time and peak memory.
#pragma once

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
#include <string>
#include <vector>

extern char** environ;

namespace bench_support {

inline double Seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// Runs argv without a shell; stdout is kept when asked, stderr goes to /dev/null; throws on failure.
// usage, when given, receives what the program used.
inline std::string Run(const std::vector<std::string>& argv, bool keepOutput = false, rusage* usage = nullptr) {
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
  static char buffer[65536];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
    if (keepOutput) out.append(buffer, static_cast<size_t>(n));
  close(pipeFds[0]);
  int status = 0;
  rusage ignored;
  wait4(pid, &status, 0, usage ? usage : &ignored);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(argv[0] + " failed");
  return out;
}

inline double CpuSeconds(const rusage& usage) {
  return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

// As Run, with the output dropped; the processor time (user and system) the program used.
inline double RunForCpuSeconds(const std::vector<std::string>& argv) {
  rusage usage;
  Run(argv, false, &usage);
  return CpuSeconds(usage);
}

// The processor time this process has used so far.
inline double ProcessCpuSeconds() {
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return CpuSeconds(usage);
}

// dirs directories "dir<d>" of files "file<f>.txt" each, with one line of text, under root.
inline void WriteTree(const std::string& root, int dirs, int files) {
  for (int d = 0; d < dirs; ++d) {
    const std::string dir = root + "/dir" + std::to_string(d);
    std::filesystem::create_directories(dir);
    for (int f = 0; f < files; ++f)
      std::ofstream(dir + "/file" + std::to_string(f) + ".txt") << "line of file " << f << " in " << d << "\n";
  }
}

// The module registered in a registry of the benchmark's own, COM up in the MTA; once a process.
// prepare, when given, writes to that registry before anything has read it.
inline void RegisterModule(const char* modulePath, void (*prepare)() = nullptr) {
  struct Com {
    std::string dir;
    Com(const char* path, void (*prepare)()) {
      std::string tmpl = (std::filesystem::temp_directory_path() / "bench-registry-XXXXXX").string();
      if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot make the registry folder");
      dir = tmpl;
      setenv("PLATFORM_REGISTRY_DIR", dir.c_str(), 1);
      if (prepare) prepare();
      void* module = dlopen(path, RTLD_NOW);
      if (!module) throw std::runtime_error(dlerror());
      if (FAILED(reinterpret_cast<HRESULT (*)()>(dlsym(module, "DllRegisterServer"))()))
        throw std::runtime_error("DllRegisterServer failed");
      CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    }
    ~Com() { std::filesystem::remove_all(dir); }
  };
  static Com com(modulePath, prepare);
}

inline long PeakRssKb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

// Lets the peak start again from the current size.
inline void ResetPeakRss() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace bench_support
