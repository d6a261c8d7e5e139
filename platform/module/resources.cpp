// Resources compiled into modules: the per-module tables, FindResource, LoadResource, LoadString.
#include <platform/module.h>
#include <platform/nls.h>
#include <platform/sync.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "module/module_list.h"
#include "nls/utf8.h"

namespace platform {

namespace {

// Function-local, like the map below, so that it is built on first use: modules register from
// static constructors, which may run before this file's own globals would be ready.
std::mutex& TablesMutex() {
  static std::mutex m;
  return m;
}

// Module base -> its table. Guarded by TablesMutex(); the tables themselves are read-only data of
// the modules and live while the module is loaded.
std::map<const void*, const ResourceTable*>& Tables() {
  static std::map<const void*, const ResourceTable*> t;
  return t;
}

// A null handle means the main program. The lock covers the lookup alone; the caller must keep the
// module loaded while it uses the table.
const ResourceTable* TableOf(HMODULE h) {
  const void* base = h ? static_cast<const void*>(h) : MainProgramBase();
  std::lock_guard<std::mutex> lock(TablesMutex());
  auto it = Tables().find(base);
  return it == Tables().end() ? nullptr : it->second;
}

// Folds ASCII letters only. Applied to the requested name alone, so stored names must already be
// in upper case, as platform_rescomp writes them.
char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

bool SameName(const char16_t* stored, WORD storedId, LPCWSTR wanted) {
  // An integer request carries its id in the pointer value and must not be dereferenced. It
  // matches entries stored without a name.
  if (IS_INTRESOURCE(wanted)) return !stored && storedId == static_cast<WORD>(reinterpret_cast<ULONG_PTR>(wanted));
  if (!stored) {
    // "#101" names integer 101, as on Windows.
    if (wanted[0] != u'#') return false;
    unsigned long v = 0;
    const char16_t* p = wanted + 1;
    if (!*p) return false;
    for (; *p; ++p) {
      if (*p < u'0' || *p > u'9') return false;
      v = v * 10 + (*p - u'0');
      // Checked at every digit so that `v` cannot overflow: "#70000" fails at its fifth digit,
      // while "#0101" still means 101.
      if (v > 0xFFFF) return false;
    }
    return v == storedId;
  }
  for (; *stored && *wanted; ++stored, ++wanted) {
    if (*stored != Upper(*wanted)) return false;
  }
  // Both must end together, or "ICON" would match "ICONS".
  return *stored == 0 && *wanted == 0;
}

// The first matching entry wins. The last error tells apart a module without a table, a type that
// does not occur and a name missing under a known type.
const ResourceEntry* Find(HMODULE h, LPCWSTR name, LPCWSTR type) {
  const ResourceTable* table = TableOf(h);
  if (!table) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  bool typeSeen = false;
  for (size_t i = 0; i < table->count; ++i) {
    const ResourceEntry& e = table->entries[i];
    if (!SameName(e.typeName, e.typeId, type)) continue;
    typeSeen = true;
    if (SameName(e.name, e.id, name)) return &e;
  }
  SetLastError(typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
  return nullptr;
}

// A string-table block holds 16 strings, each a WORD count and that many UTF-16 units.
bool FindString(HINSTANCE h, UINT id, const char16_t** text, int* len) {
  // Blocks are numbered from 1: string 100 is in block (100 >> 4) + 1 = 7, at slot 100 & 15 = 4.
  const ResourceEntry* e = Find(h, MAKEINTRESOURCEW((id >> 4) + 1), RT_STRING);
  if (!e) return false;
  const char16_t* p = static_cast<const char16_t*>(e->data);
  const char16_t* end = p + e->size / sizeof(char16_t);
  // Steps over a count and its text for each earlier slot; an empty slot is a lone zero count.
  for (UINT i = 0; i < (id & 15) && p < end; ++i) p += 1 + *p;
  // An empty slot counts as not found, so an empty string cannot be told from a missing one.
  if (p >= end || *p == 0) return false;
  *len = *p;
  *text = p + 1;
  return true;
}

std::u16string Widen(LPCSTR s) { return nls::ToUtf16(s); }

}  // namespace

// The table is kept by pointer and must stay valid until it is unregistered. A second registration
// for the same module replaces the first.
void RegisterModuleResources(const void* anyAddressInModule, const ResourceTable* table) {
  HMODULE base = ModuleFromAddress(anyAddressInModule);
  if (!base) return;
  std::lock_guard<std::mutex> lock(TablesMutex());
  Tables()[base] = table;
}

// Must run while the module is still mapped, since the address is looked up again. If that gives
// null, erase does nothing, as null is never stored as a key.
void UnregisterModuleResources(const void* anyAddressInModule) {
  HMODULE base = ModuleFromAddress(anyAddressInModule);
  std::lock_guard<std::mutex> lock(TablesMutex());
  Tables().erase(base);
}

}  // namespace platform

// The HRSRC is a pointer to the module's own ResourceEntry, so it needs no release and is valid
// while the module stays loaded. Integer id 0 is the same as null and is refused.
HRSRC WINAPI FindResourceW(HMODULE h, LPCWSTR name, LPCWSTR type) {
  if (!name || !type) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return reinterpret_cast<HRSRC>(const_cast<platform::ResourceEntry*>(platform::Find(h, name, type)));
}

// Takes type before name, the reverse of FindResourceW. The language is ignored.
HRSRC WINAPI FindResourceExW(HMODULE h, LPCWSTR type, LPCWSTR name, WORD) { return FindResourceW(h, name, type); }

HRSRC WINAPI FindResourceA(HMODULE h, LPCSTR name, LPCSTR type) {
  if (!name || !type) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // These hold the converted names until FindResourceW returns; integer ids pass through
  // unconverted.
  std::u16string n, t;
  LPCWSTR wn = IS_INTRESOURCE(name) ? reinterpret_cast<LPCWSTR>(name) : (n = platform::Widen(name)).c_str();
  LPCWSTR wt = IS_INTRESOURCE(type) ? reinterpret_cast<LPCWSTR>(type) : (t = platform::Widen(type)).c_str();
  return FindResourceW(h, wn, wt);
}

// Nothing is copied or allocated: the result is the data inside the module, which is why
// LockResource returns it unchanged and FreeResource has nothing to release.
HGLOBAL WINAPI LoadResource(HMODULE, HRSRC res) {
  if (!res) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return const_cast<void*>(reinterpret_cast<const platform::ResourceEntry*>(res)->data);
}

LPVOID WINAPI LockResource(HGLOBAL data) { return data; }

DWORD WINAPI SizeofResource(HMODULE, HRSRC res) {
  if (!res) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return reinterpret_cast<const platform::ResourceEntry*>(res)->size;
}

BOOL WINAPI FreeResource(HGLOBAL) { return FALSE; }

int WINAPI LoadStringW(HINSTANCE h, UINT id, LPWSTR buffer, int cchBufferMax) {
  if (!buffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const char16_t* text = nullptr;
  int len = 0;
  if (!platform::FindString(h, id, &text, &len)) {
    if (cchBufferMax > 0) buffer[0] = 0;
    return 0;
  }
  // With size 0, `buffer` is really the address of a pointer, which receives the text inside the
  // resource. That text has no terminator, so the caller must use the returned length.
  if (cchBufferMax == 0) {
    *reinterpret_cast<const char16_t**>(buffer) = text;
    return len;
  }
  // Leaves room for the terminator: 10 units into a buffer of 8 copies 7.
  int n = len < cchBufferMax - 1 ? len : cchBufferMax - 1;
  std::memcpy(buffer, text, n * sizeof(char16_t));
  buffer[n] = 0;
  return n;
}

int WINAPI LoadStringA(HINSTANCE h, UINT id, LPSTR buffer, int cchBufferMax) {
  if (!buffer || cchBufferMax <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const char16_t* text = nullptr;
  int len = 0;
  if (!platform::FindString(h, id, &text, &len)) {
    buffer[0] = 0;
    return 0;
  }
  // In the ANSI code page, cut to the buffer (at a character boundary when that is UTF-8).
  std::string s;
  // The first call measures, the second converts. The explicit length is needed because the stored
  // text has no terminator, and `need` counts none.
  int need = WideCharToMultiByte(CP_ACP, 0, text, len, nullptr, 0, nullptr, nullptr);
  if (need > 0) {
    s.resize(static_cast<size_t>(need));
    WideCharToMultiByte(CP_ACP, 0, text, len, &s[0], need, nullptr, nullptr);
  }
  size_t n = s.size() < static_cast<size_t>(cchBufferMax - 1) ? s.size() : static_cast<size_t>(cchBufferMax - 1);
  // s[n] is the first byte left out; if it continues a character, the cut moves back to that
  // character's start. For the bytes 61 C3 A9 and a buffer of 3, n goes from 2 to 1 and only 61 is
  // copied.
  if (GetACP() == CP_UTF8)
    while (n > 0 && n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  std::memcpy(buffer, s.data(), n);
  buffer[n] = 0;
  return static_cast<int>(n);
}
