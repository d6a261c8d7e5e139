// Loading type libraries from files and modules, finding registered ones, and the load caches.
#include <platform/guid.h>
#include <platform/module.h>
#include <platform/oleauto.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <new>

#include "base/reg_key.h"
#include "nls/utf8.h"
#include "oleaut/owned_bstr.h"
#include "typelib/type_lib.h"

namespace platform::typelib {
namespace {

// Turns a file path, or a registered libid with version and locale, into a shared TypeLibImpl. A
// registered lookup goes through FindRegisteredLib, which asks QueryPathOfRegTypeLib for a path
// and hands that to LoadCached; LoadTypeLibEx enters at LoadCached directly. LoadFromPath then
// decides whether the bytes are a bare type library or a resource inside a module. Both caches
// share one mutex, which is released during registry and file work.
struct RegisteredKey {
  GUID libid;
  WORD major, minor;
  LCID lcid;
  // Compares the version as requested, not as found: requests for 1.0 and 1.2 that both resolve to
  // 1.5 make two entries sharing one library.
  bool operator==(const RegisteredKey& o) const {
    return libid == o.libid && major == o.major && minor == o.minor && lcid == o.lcid;
  }
};

struct Cache {
  std::mutex mu;  // guards byPath and byRegistration
  std::map<std::u16string, RefPtr<TypeLibImpl>> byPath;
  std::vector<std::pair<RegisteredKey, RefPtr<TypeLibImpl>>> byRegistration;
};

Cache& TheCache() {
  // Never destroyed: dispatch tables point into imported libraries that only the cache holds,
  // and objects released during exit may still use them.
  alignas(Cache) static unsigned char storage[sizeof(Cache)];
  // The static pointer gives one thread-safe construction, and placement new registers no
  // destructor for exit.
  static Cache* const cache = new (storage) Cache();
  return *cache;
}

// Lowercase without padding, the spelling RegisterTypeLib uses for locale keys: 0x409 gives "409".
std::u16string Hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%x", v);
  return std::u16string(buf, buf + std::strlen(buf));
}

// Reads the half-open range [from, to). The limit of eight digits keeps the value within 32 bits;
// "1a" gives 1 * 16 + 10 = 26. After a false return, out may hold a partial value.
bool ParseHex(const std::u16string& s, size_t from, size_t to, uint32_t& out) {
  if (from >= to || to - from > 8) return false;
  out = 0;
  for (size_t i = from; i < to; ++i) {
    char16_t c = s[i];
    uint32_t d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    out = out * 16 + d;
  }
  return true;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& data) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
  // fread returns 0 both at the end and on an error, so ferror has to tell them apart.
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

bool FileExists(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f) std::fclose(f);
  return f != nullptr;
}

// TYPELIB resource `id` of a module file, through the module's own resources.
HRESULT LoadFromModule(const std::u16string& path, WORD id, tlb::TypeLib& out) {
  // GetModuleHandleW adds no reference, so only a handle obtained from LoadLibraryExW below may be
  // freed.
  HMODULE h = GetModuleHandleW(path.c_str());
  bool loaded = false;
  if (!h) {
    h = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!h) return TYPE_E_CANTLOADLIBRARY;
    loaded = true;
  }
  // This result stands when the resource is absent or cannot be locked.
  HRESULT hr = TYPE_E_CANTLOADLIBRARY;
  if (HRSRC res = FindResourceW(h, MAKEINTRESOURCEW(id), u"TYPELIB")) {
    HGLOBAL g = LoadResource(h, res);
    const void* data = g ? LockResource(g) : nullptr;
    if (data) hr = tlb::Deserialize(data, SizeofResource(h, res), out);  // copies what it keeps
  }
  if (loaded) FreeLibrary(h);
  return hr;
}

// An existing file wins over the "module\N" reading, so a file whose own name is a number still
// loads as a file. Otherwise "dir\a.dll\3" splits at the last backslash into module "dir\a.dll"
// and resource 3.
HRESULT LoadFromPath(const std::u16string& path, tlb::TypeLib& out) {
  std::string file = nls::ToUtf8(path);
  WORD resource = 1;
  if (!FileExists(file)) {
    // "module\N" names TYPELIB resource N of the module.
    size_t slash = path.find_last_of(u'\\');
    uint32_t n = 0;
    bool digits = slash != std::u16string::npos && slash + 1 < path.size();
    for (size_t i = slash + 1; digits && i < path.size(); ++i) {
      // Testing n before multiplying bounds it at 65535 * 10 + 9, so a long digit string cannot
      // wrap around to a valid id.
      if (path[i] < '0' || path[i] > '9' || n > 0xFFFF) digits = false;
      else n = n * 10 + uint32_t(path[i] - '0');
    }
    if (!digits || n == 0 || n > 0xFFFF) return TYPE_E_CANTLOADLIBRARY;
    resource = WORD(n);
    file = nls::ToUtf8(path.substr(0, slash));
    if (!FileExists(file)) return TYPE_E_CANTLOADLIBRARY;
    return LoadFromModule(path.substr(0, slash), resource, out);
  }
  std::vector<uint8_t> data;
  if (!ReadFile(file, data)) return TYPE_E_CANTLOADLIBRARY;
  static const uint8_t kElf[4] = {0x7f, 'E', 'L', 'F'};
  // An ELF image is a module, so its library is taken from resource 1; other contents are parsed
  // as a bare type library.
  if (data.size() >= 4 && std::memcmp(data.data(), kElf, 4) == 0) return LoadFromModule(path, resource, out);
  return tlb::Deserialize(data.data(), data.size(), out);
}

}  // namespace

// The key is the path text exactly as given, so two spellings of one file load twice. Failures are
// not cached and the next call tries again.
HRESULT LoadCached(const std::u16string& path, RefPtr<TypeLibImpl>& out) {
  Cache& c = TheCache();
  {
    std::lock_guard<std::mutex> lock(c.mu);
    auto it = c.byPath.find(path);
    if (it != c.byPath.end()) {
      out = it->second;
      return S_OK;
    }
  }
  tlb::TypeLib data;
  HRESULT hr = LoadFromPath(path, data);
  if (FAILED(hr)) return hr;
  RefPtr<TypeLibImpl> lib = TypeLibImpl::Create(std::move(data));
  std::lock_guard<std::mutex> lock(c.mu);
  auto inserted = c.byPath.emplace(path, lib);  // a racing load of the same path keeps the first
  // Takes the stored entry rather than lib, so racing callers end up sharing one object.
  out = inserted.first->second;
  return S_OK;
}

void ForgetRegistered(REFGUID libid) {
  Cache& c = TheCache();
  std::lock_guard<std::mutex> lock(c.mu);
  auto& v = c.byRegistration;
  // Walking backwards means an erase shifts only entries already visited.
  for (size_t i = v.size(); i-- > 0;)
    if (v[i].first.libid == libid) v.erase(v.begin() + long(i));
}

HRESULT FindRegisteredLib(REFGUID libid, WORD major, WORD minor, LCID lcid, RefPtr<TypeLibImpl>& out) {
  // Any minor version or locale of stdole 2 is served from the built-in library, without touching
  // the registry.
  if (libid == kLibidStdOle && major == 2) {
    out = RefPtr<TypeLibImpl>(StdOleLib());
    return S_OK;
  }
  Cache& c = TheCache();
  const RegisteredKey key{libid, major, minor, lcid};
  {
    // This lock must end before LoadCached runs, because that function takes the same
    // non-recursive mutex.
    std::lock_guard<std::mutex> lock(c.mu);
    for (const auto& e : c.byRegistration)
      if (e.first == key) {
        out = e.second;
        return S_OK;
      }
  }
  oleaut::OwnedBstr path;
  HRESULT hr = QueryPathOfRegTypeLib(libid, major, minor, lcid, path.Receive());
  if (FAILED(hr)) return hr;
  const std::u16string p = path.str();
  RefPtr<TypeLibImpl> lib;
  hr = LoadCached(p, lib);
  if (FAILED(hr)) return hr;
  if (lib->data().libid != libid) return TYPE_E_LIBNOTREGISTERED;  // the registered file holds another library
  std::lock_guard<std::mutex> lock(c.mu);
  // Racing threads may append equal keys; the scan returns the first and ForgetRegistered erases
  // them all.
  c.byRegistration.emplace_back(key, lib);
  out = lib;
  return S_OK;
}

}  // namespace platform::typelib

using namespace platform::typelib;
using platform::RegKey;

STDAPI LoadTypeLibEx(LPCOLESTR szFile, REGKIND regkind, ITypeLib** pptlib) {
  if (!pptlib) return E_INVALIDARG;
  *pptlib = nullptr;
  if (!szFile || !*szFile) return E_INVALIDARG;
  std::u16string path(szFile);
  RefPtr<TypeLibImpl> lib;
  HRESULT hr = LoadCached(path, lib);
  if (FAILED(hr)) return hr;
  // Only REGKIND_REGISTER writes to the registry; the other kinds just load.
  if (regkind == REGKIND_REGISTER) {
    hr = RegisterTypeLib(lib.get(), szFile, nullptr);
    if (FAILED(hr)) return hr;
  }
  *pptlib = lib.Detach();
  return S_OK;
}

STDAPI LoadTypeLib(LPCOLESTR szFile, ITypeLib** pptlib) { return LoadTypeLibEx(szFile, REGKIND_DEFAULT, pptlib); }

STDAPI LoadRegTypeLib(REFGUID rguid, WORD wVerMajor, WORD wVerMinor, LCID lcid, ITypeLib** pptlib) {
  if (!pptlib) return E_INVALIDARG;
  *pptlib = nullptr;
  RefPtr<TypeLibImpl> lib;
  HRESULT hr = FindRegisteredLib(rguid, wVerMajor, wVerMinor, lcid, lib);
  if (FAILED(hr)) return hr;
  *pptlib = lib.Detach();
  return S_OK;
}

STDAPI QueryPathOfRegTypeLib(REFGUID guid, USHORT wMaj, USHORT wMin, LCID lcid, BSTR* lpbstrPathName) {
  if (!lpbstrPathName) return E_INVALIDARG;
  *lpbstrPathName = nullptr;
  OLECHAR text[40];
  StringFromGUID2(guid, text, 40);
  RegKey lib;
  if (lib.Open(HKEY_CLASSES_ROOT, u"TypeLib\\" + std::u16string(text)) != ERROR_SUCCESS)
    return TYPE_E_LIBNOTREGISTERED;
  // The same major version with the requested minor version or the highest later one.
  std::u16string best;
  uint32_t bestMinor = 0;
  // Versions compare as hex numbers: a request for 2.1 with keys 2.0, 2.3 and 2.a picks 2.a, minor
  // 10.
  for (const std::u16string& name : lib.SubKeys()) {
    size_t dot = name.find(u'.');
    uint32_t major, minor;
    if (dot == std::u16string::npos || !ParseHex(name, 0, dot, major) || !ParseHex(name, dot + 1, name.size(), minor))
      continue;
    if (major != wMaj || minor < wMin) continue;
    // The empty test admits the first match even when its minor version is 0, which would not
    // exceed bestMinor.
    if (best.empty() || minor > bestMinor) {
      best = name;
      bestMinor = minor;
    }
  }
  if (best.empty()) return TYPE_E_LIBNOTREGISTERED;
  // The locale asked for, then its primary language, then the neutral one, then any registered
  // locale: a library registered for one locale still serves callers asking for the default.
  RegKey version;
  if (version.Open(lib.get(), best) != ERROR_SUCCESS) return TYPE_E_LIBNOTREGISTERED;
  // For lcid 0x409 the list starts "409", "9", "0".
  std::vector<std::u16string> locales = {Hex(lcid), Hex(PRIMARYLANGID(LANGIDFROMLCID(lcid))), u"0"};
  for (const std::u16string& name : version.SubKeys()) {
    uint32_t any;
    // The hex test keeps FLAGS and HELPDIR out of the list. A locale listed twice only costs a
    // repeated lookup.
    if (ParseHex(name, 0, name.size(), any)) locales.push_back(name);
  }
  for (const std::u16string& loc : locales) {
    // Platforms are tried within a locale, so a closer locale with only win32 beats a later one
    // with win64.
    for (const char16_t* sys : {u"win64", u"win32"}) {
      RegKey k;
      std::u16string value;
      if (k.Open(version.get(), loc + u"\\" + sys) == ERROR_SUCCESS && k.GetString(u"", value) &&
          !value.empty()) {
        *lpbstrPathName = AllocBstr(value);
        return *lpbstrPathName ? S_OK : E_OUTOFMEMORY;
      }
    }
  }
  return TYPE_E_LIBNOTREGISTERED;
}
