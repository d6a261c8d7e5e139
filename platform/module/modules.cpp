// Module handles (load base addresses), file names and loading.
#include <platform/module.h>
#include <platform/sync.h>

#include <dlfcn.h>
#include <link.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "module/module_list.h"
#include "nls/utf8.h"

namespace platform {

namespace {

struct FindBase {
  std::string wanted;  // full path, or a file name when it has no '/'
  const void* base = nullptr;
  std::string path;
};

// readlink() adds no terminator, so the string is built from the returned length. Empty when the
// link cannot be read.
std::string MainProgramPath() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::string();
  return std::string(buf, static_cast<size_t>(n));
}

// The loader reports the main program with an empty name, so a null or empty name means that
// program. realpath() resolves symlinks and relative parts; a name it cannot resolve comes back as
// given.
std::string FullPath(const char* name) {
  if (!name || !*name) return MainProgramPath();
  char buf[PATH_MAX];
  if (realpath(name, buf)) return buf;
  return name;
}

// The address where the object's first segment is mapped, which is what dladdr calls dli_fbase.
const void* BaseOf(const dl_phdr_info* info) {
  // ELF keeps the PT_LOAD headers in ascending address order, so the first one is the lowest
  // mapping.
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type == PT_LOAD) {
      ElfW(Addr) page = static_cast<ElfW(Addr)>(sysconf(_SC_PAGESIZE));
      // Rounded down to the page, as the mapping starts there: with dlpi_addr 0x7f0000000000,
      // p_vaddr 0x1234 and 4096-byte pages the base is 0x7f0000001000.
      return reinterpret_cast<const void*>(info->dlpi_addr + (ph.p_vaddr & ~(page - 1)));
    }
  }
  return reinterpret_cast<const void*>(info->dlpi_addr);
}

std::string BaseName(const std::string& p) {
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

}  // namespace

// Walks the loaded objects with dl_iterate_phdr, whose callback returns 1 to stop at the first
// match and 0 to go on. Either output pointer may be null, and both outputs are left untouched
// when nothing matches.
bool FindLoadedModule(const void* base, std::string* path, const std::string* wanted, const void** foundBase) {
  struct Ctx {
    const void* base;
    const std::string* wanted;
    std::string path;
    const void* found = nullptr;
    // The main program is the first object dl_iterate_phdr reports. Its name is empty like that of
    // some other objects, so its position is what identifies it.
    bool first = true;
  } ctx{base, wanted, {}};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) -> int {
        Ctx& c = *static_cast<Ctx*>(data);
        bool isMain = c.first;
        c.first = false;
        const void* b = BaseOf(info);
        if (c.wanted) {
          // The vDSO and other nameless objects besides the main program are never asked for.
          if (!isMain && (!info->dlpi_name || !*info->dlpi_name)) return 0;
          std::string full = isMain ? MainProgramPath() : FullPath(info->dlpi_name);
          // With a '/', the resolved path or the loader's own name may match, so a path that
          // realpath() could not resolve still finds its module. Without one, the file name of the
          // resolved path decides: a module reached through a symlink libx.so to libx.so.1 matches
          // "libx.so.1".
          bool match = c.wanted->find('/') != std::string::npos
                           ? (full == *c.wanted || info->dlpi_name == *c.wanted)
                           : BaseName(full) == *c.wanted;
          if (!match) return 0;
          c.path = full;
          c.found = b;
          return 1;
        }
        if (b != c.base) return 0;
        c.path = isMain ? MainProgramPath() : FullPath(info->dlpi_name);
        c.found = b;
        return 1;
      },
      &ctx);
  if (!ctx.found) return false;
  if (path) *path = ctx.path;
  if (foundBase) *foundBase = ctx.found;
  return true;
}

const void* MainProgramBase() {
  const void* b = nullptr;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) -> int {
        *static_cast<const void**>(data) = BaseOf(info);
        // Stops after the first object, which is the main program.
        return 1;
      },
      &b);
  return b;
}

// Gives the same base address that BaseOf() computes, so the result can be used as a key for the
// load-handle and resource tables. Null when the address lies in no loaded object.
HMODULE ModuleFromAddress(const void* anyAddressInModule) {
  Dl_info info;
  if (!dladdr(anyAddressInModule, &info) || !info.dli_fbase) return nullptr;
  return reinterpret_cast<HMODULE>(info.dli_fbase);
}

}  // namespace platform

namespace {

// The module's static constructors, and with them its DllMain, run inside dlopen(), so the outcome
// of the attach is known when it returns. Until RememberLoadHandle() takes it over, `handle` owns
// the reference and the early returns close it. Loading a module that is already loaded runs no
// constructors; it adds a reference.
HMODULE Load(const std::string& path) {
  if (path.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // RTLD_NOW makes a missing symbol fail here instead of at the first call; RTLD_LOCAL keeps the
  // module's symbols from resolving references in objects loaded later.
  platform::DlHandle handle(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
  if (!handle) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // The link map names the object that was loaded, whatever path or name found it.
  link_map* map = nullptr;
  if (dlinfo(handle.get(), RTLD_DI_LINKMAP, &map) != 0 || !map) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  std::string full;
  const void* base = nullptr;
  // The link map's name is empty for the main program; the requested path stands in then.
  // realpath() follows because FindLoadedModule() compares against resolved paths.
  std::string name = map->l_name && *map->l_name ? map->l_name : path;
  char buf[PATH_MAX];
  std::string key = realpath(name.c_str(), buf) ? std::string(buf) : name;
  if (!platform::FindLoadedModule(nullptr, &full, &key, &base)) {
    handle.reset();  // closed first: an unload runs module code that may set the error
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  HMODULE module = reinterpret_cast<HMODULE>(const_cast<void*>(base));
  // ModuleEntry records a refusal before dlopen() returns. Its destructor clears the record on
  // unload, so a module later mapped at the same base does not inherit the failure.
  if (platform::ModuleAttachFailed(module)) {
    // As on Windows: the module is unloaded again (its DllMain sees DLL_PROCESS_DETACH).
    handle.reset();
    SetLastError(ERROR_DLL_INIT_FAILED);
    return nullptr;
  }
  // One entry per successful call, even for the same base: two loads need two FreeLibrary calls.
  platform::RememberLoadHandle(base, std::move(handle));
  return module;
}

// A null name becomes an empty one, which Load() refuses with ERROR_INVALID_PARAMETER.
std::string NarrowPath(LPCWSTR s) { return s ? platform::nls::ToUtf8(std::u16string(s)) : std::string(); }

// `n` counts characters, terminator included. For the 7 characters of "/a/b.so", n = 8 copies them
// all and returns 7 with ERROR_SUCCESS; n = 7 copies 6 and a terminator and returns 7 with
// ERROR_INSUFFICIENT_BUFFER. A result equal to `n` therefore means the text was cut.
template <class Ch>
DWORD CopyOut(const std::basic_string<Ch>& s, Ch* out, DWORD n) {
  if (n == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (s.size() >= n) {
    std::memcpy(out, s.data(), (n - 1) * sizeof(Ch));
    out[n - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return n;
  }
  std::memcpy(out, s.data(), s.size() * sizeof(Ch));
  out[s.size()] = 0;
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(s.size());
}

// A null handle stands for the main program. False when no loaded object has that base.
bool ModulePath(HMODULE h, std::string* path) {
  const void* base = h ? static_cast<const void*>(h) : platform::MainProgramBase();
  return platform::FindLoadedModule(base, path, nullptr, nullptr);
}

// Takes no reference and records no load handle, so a result from here must not be balanced with
// FreeLibrary.
HMODULE Handle(const std::string& name) {
  std::string key = name;
  if (name.find('/') != std::string::npos) {
    char buf[PATH_MAX];
    if (realpath(name.c_str(), buf)) key = buf;
  }
  const void* base = nullptr;
  if (!platform::FindLoadedModule(nullptr, nullptr, &key, &base)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<HMODULE>(const_cast<void*>(base));
}

}  // namespace

HMODULE WINAPI LoadLibraryW(LPCWSTR name) { return Load(NarrowPath(name)); }
HMODULE WINAPI LoadLibraryA(LPCSTR name) { return Load(name ? name : ""); }
// The flags are ignored; a file handle is refused.
HMODULE WINAPI LoadLibraryExW(LPCWSTR name, HANDLE hFile, DWORD) {
  if (hFile) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return Load(NarrowPath(name));
}
HMODULE WINAPI LoadLibraryExA(LPCSTR name, HANDLE hFile, DWORD) {
  if (hFile) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return Load(name ? name : "");
}

BOOL WINAPI FreeLibrary(HMODULE h) {
  // The returned DlHandle is a temporary that closes at the end of this condition, so module
  // destructors may run here. A base with no recorded load, null included, is refused.
  if (!platform::TakeLoadHandle(h)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

FARPROC WINAPI GetProcAddress(HMODULE h, LPCSTR procName) {
  // Peek leaves the handle in the table, which keeps owning it.
  void* handle = platform::PeekLoadHandle(h);
  platform::DlHandle opened;  // a NOLOAD reference, only for the lookup (it never unloads)
  if (!handle) {
    // A module loaded by other means (linked, or dlopen'ed by the COM runtime).
    std::string path;
    if (!ModulePath(h, &path)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    // RTLD_NOLOAD opens the object only if it is already in memory. A null handle asks dlopen()
    // for the main program. `opened` is declared outside this block so that the reference lasts
    // through dlsym().
    opened.reset(h ? dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD) : dlopen(nullptr, RTLD_NOW));
    handle = opened.get();
  }
  // Lookups by ordinal are refused, as dlsym() takes names; a null name counts as an ordinal here
  // too.
  if (!handle || IS_INTRESOURCE(procName)) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  // dlsym() also searches the libraries the module depends on, so the symbol may come from one of
  // those.
  void* sym = dlsym(handle, procName);
  if (!sym) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(sym);
}

HMODULE WINAPI GetModuleHandleW(LPCWSTR name) {
  if (!name) return reinterpret_cast<HMODULE>(const_cast<void*>(platform::MainProgramBase()));
  return Handle(NarrowPath(name));
}

HMODULE WINAPI GetModuleHandleA(LPCSTR name) {
  if (!name) return reinterpret_cast<HMODULE>(const_cast<void*>(platform::MainProgramBase()));
  return Handle(name);
}

DWORD WINAPI GetModuleFileNameW(HMODULE h, LPWSTR out, DWORD n) {
  std::string path;
  if (!ModulePath(h, &path)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  // Converted before copying, so the size, the cut and the result are in UTF-16 units; the A form
  // counts bytes.
  return CopyOut(platform::nls::ToUtf16(path), out, n);
}

DWORD WINAPI GetModuleFileNameA(HMODULE h, LPSTR out, DWORD n) {
  std::string path;
  if (!ModulePath(h, &path)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  return CopyOut(path, out, n);
}
