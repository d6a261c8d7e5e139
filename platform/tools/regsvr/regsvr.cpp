// regsvr: registers or unregisters a module through its DllRegisterServer/DllUnregisterServer.
//   regsvr [/u] [/s] MODULE
// Exit codes: 0 done, 1 bad arguments, 3 the module did not load, 4 it lacks the entry point,
// 5 the entry point failed.
#include <platform.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

typedef HRESULT(STDAPICALLTYPE* RegisterFn)();

// Options are a slash or dash and one letter; anything longer is a module path (paths here
// start with a slash too).
bool IsOptionLike(const char* arg) { return (arg[0] == '/' || arg[0] == '-') && arg[1] && !arg[2]; }
bool IsOption(const char* arg, char letter) {
  return IsOptionLike(arg) && (arg[1] == letter || arg[1] == (letter - 'a' + 'A'));
}

int Usage() {
  std::fprintf(stderr, "usage: regsvr [/u] [/s] MODULE\n  /u  unregister\n  /s  print nothing\n");
  return 1;
}

// Keeps COM initialised on this thread while the module runs its registration.
class ComScope {
 public:
  ComScope() : hr_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ComScope() {
    if (SUCCEEDED(hr_)) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  HRESULT hr_;
};

}  // namespace

int main(int argc, char** argv) {
  bool unregister = false, silent = false;
  const char* module = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (IsOption(argv[i], 'u')) {
      unregister = true;
    } else if (IsOption(argv[i], 's')) {
      silent = true;
    } else if (IsOptionLike(argv[i])) {
      return Usage();
    } else if (!module) {
      module = argv[i];
    } else {
      return Usage();
    }
  }
  if (!module) return Usage();

  const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  ComScope com;
  HMODULE h = LoadLibraryA(module);
  if (!h) {
    if (!silent) std::fprintf(stderr, "regsvr: the module \"%s\" failed to load (error %u).\n", module, GetLastError());
    return 3;
  }
  auto fn = reinterpret_cast<RegisterFn>(GetProcAddress(h, entry));
  if (!fn) {
    if (!silent) std::fprintf(stderr, "regsvr: the module \"%s\" has no entry point %s.\n", module, entry);
    FreeLibrary(h);
    return 4;
  }
  HRESULT hr = fn();
  FreeLibrary(h);
  if (FAILED(hr)) {
    if (!silent)
      std::fprintf(stderr, "regsvr: %s in \"%s\" failed with 0x%08X.\n", entry, module, static_cast<unsigned>(hr));
    return 5;
  }
  if (!silent) std::printf("%s in \"%s\" succeeded (0x%08X).\n", entry, module, static_cast<unsigned>(hr));
  return 0;
}
