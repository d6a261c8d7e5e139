#include "client/process/svn_process.h"

#include <sasl/sasl.h>
#include <svn_dso.h>
#include <svn_fs.h>
#include <svn_error.h>
#include <svn_pools.h>
#include <svn_ra.h>
#include <svn_utf.h>

#include <apr_general.h>

#include <dlfcn.h>

#include <cstring>
#include <mutex>
#include <string>

#include "base/reg_key.h"
#include "values/conversions.h"

namespace tarvik {
namespace {

constexpr char kSaslKey[] = "SOFTWARE\\Tarvik Software\\KORVEX\\SASL";
constexpr DWORD kSaslValueSize = 260;  // with the terminator

// A REG_SZ or REG_EXPAND_SZ value as stored, terminator included; false leaves text alone.
bool ReadSaslValue(HKEY key, const char* name, std::string* text) {
  char buffer[kSaslValueSize];
  DWORD type = 0;
  DWORD size = sizeof buffer;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS)
    return false;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
  if (size == 0 || buffer[size - 1] != '\0') return false;
  text->assign(buffer, size - 1);
  return true;
}

// The directory of the module's file. '/' never occurs inside a multi-byte character of the ANSI
// code pages, so a plain search from the end is safe.
std::string ModuleDirectory(HMODULE module) {
  char path[4096];
  DWORD n = GetModuleFileNameA(module, path, sizeof path);
  if (n == 0 || n >= sizeof path) return std::string();
  const char* slash = std::strrchr(path, '/');
  return slash ? std::string(path, static_cast<size_t>(slash - path)) : std::string();
}

bool SetupSaslPaths(HMODULE module) {
  std::string pluginPath = ModuleDirectory(module);
  std::string configPath = pluginPath;
  platform::RegKey key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSaslKey, 0, KEY_READ, key.put()) == ERROR_SUCCESS) {
    ReadSaslValue(key.get(), "SearchPath", &pluginPath);
    ReadSaslValue(key.get(), "ConfFile", &configPath);
  }
  std::string plugin = AnsiToUtf8(pluginPath.c_str());
  std::string config = AnsiToUtf8(configPath.c_str());
  // Their results are not examined: SASL falls back to its own defaults.
  sasl_set_path(SASL_PATH_TYPE_PLUGIN, plugin.data());
  sasl_set_path(SASL_PATH_TYPE_CONFIG, config.data());
  return true;
}

// All below is guarded by Guard(): the lock every client's first start-up takes, whatever its
// thread; a library of the process that is never unloaded holds it.
std::mutex& Guard() {
  static std::mutex guard;
  return guard;
}
bool g_pinned = false;
bool g_malfunctionDone = false;
bool g_saslDone = false;
bool g_aprDone = false;
bool g_raDone = false;
bool g_utfDone = false;
bool g_dsoDone = false;
bool g_fsDone = false;
apr_pool_t* g_processPool = nullptr;  // made once APR runs; lives as long as the process

// Keeps this library, and with it every library it links (Subversion's, APR's, SASL's), loaded
// for the rest of the process: what they made for the process stays valid and is never made twice.
void PinLibraries() {
  if (g_pinned) return;
  Dl_info self;
  if (dladdr(reinterpret_cast<const void*>(&StartSubversionProcess), &self) && self.dli_fname)
    g_pinned = dlopen(self.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
}

// A failed assertion inside Subversion that can return an error fails the running operation with
// that error; the library's default handler would end the host's process.
void RaiseOnMalfunctionLocked() {
  if (g_malfunctionDone) return;
  svn_error_set_malfunction_handler(svn_error_raise_on_malfunction);
  g_malfunctionDone = true;
}

// What every start of the process's Subversion state does first, whichever way in.
void EnterLocked() {
  PinLibraries();
  RaiseOnMalfunctionLocked();
}

bool InitializeAprLocked() {
  if (g_aprDone) return true;
  if (apr_initialize() != APR_SUCCESS) return false;
  g_processPool = svn_pool_create(nullptr);
  g_aprDone = g_processPool != nullptr;
  return g_aprDone;
}

bool InitializeRaLocked() {
  if (g_raDone) return true;
  svn_error_t* error = svn_ra_initialize(g_processPool);
  if (error) {
    svn_error_clear(error);
    return false;
  }
  g_raDone = true;
  return true;
}

// Path names reach Subversion as UTF-8 for every host, whatever its locale, as they do on the
// platform the system was first written for. Subversion's default would convert them from and to
// the locale's encoding, which is plain ASCII in a host that never calls setlocale, and the module
// must not set its host's locale.
void InitializeUtf8Locked() {
  if (g_utfDone) return;
  svn_utf_initialize2(TRUE, g_processPool);
  g_utfDone = true;
}

// The lock and pool under which Subversion loads the password stores' libraries on demand: made
// lazily by the first load, they would not be made safely when two threads load at once.
bool InitializeDsoLocked() {
  if (g_dsoDone) return true;
  svn_error_t* error = svn_dso_initialize2();
  g_dsoDone = error == nullptr;
  svn_error_clear(error);
  return g_dsoDone;
}

// The file-system library's data common to every repository opened (file:// access, SVNAdmin):
// made lazily, it would not be made safely when two threads open or create repositories at once.
bool InitializeFsLocked() {
  if (g_fsDone) return true;
  svn_error_t* error = svn_fs_initialize(g_processPool);
  g_fsDone = error == nullptr;
  svn_error_clear(error);
  return g_fsDone;
}

}  // namespace

bool StartSubversionProcess(HMODULE module) {
  std::lock_guard<std::mutex> lock(Guard());
  EnterLocked();
  if (!g_saslDone) g_saslDone = SetupSaslPaths(module);
  if (!InitializeAprLocked()) return false;
  if (!InitializeDsoLocked()) return false;
  if (!InitializeFsLocked()) return false;
  if (!InitializeRaLocked()) return false;
  InitializeUtf8Locked();
  return true;
}

bool StartApr() {
  std::lock_guard<std::mutex> lock(Guard());
  EnterLocked();
  return InitializeAprLocked();
}

bool StartLibraryLoading() {
  std::lock_guard<std::mutex> lock(Guard());
  EnterLocked();
  return InitializeAprLocked() && InitializeDsoLocked();
}

bool StartRepositoryAdministration() {
  std::lock_guard<std::mutex> lock(Guard());
  EnterLocked();
  if (!InitializeAprLocked() || !InitializeDsoLocked() || !InitializeFsLocked()) return false;
  InitializeUtf8Locked();
  return true;
}

}  // namespace tarvik
