#include <langinfo.h>
#include <locale.h>
#include <strings.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

#include <platform/registry.h>

#include "nls/code_pages.h"
#include "nls/locales.h"
#include "nls/nls_cache.h"

namespace platform::nls {
namespace {

constexpr char16_t kCodePageKey[] = u"SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage";
constexpr char16_t kLanguageKey[] = u"SYSTEM\\CurrentControlSet\\Control\\Nls\\Language";
constexpr char16_t kInternationalKey[] = u"Control Panel\\International";
constexpr LCID kEnglishUS = 0x0409;

std::atomic<uint32_t> g_generation{1};  // atomic; a reset bumps it so that every thread loads again
std::mutex g_mutex;                      // guards the two fields below
std::optional<Defaults> g_defaults;  // guarded by g_mutex
uint32_t g_defaultsGeneration = 0;   // guarded by g_mutex

// Per thread: its copy of the defaults and the generation that copy belongs to.
thread_local Defaults t_defaults;
thread_local uint32_t t_generation = 0;
thread_local bool t_loading = false;  // the registry may convert text while we read it

std::u16string ReadString(HKEY root, const char16_t* key, const char16_t* value) {
  char16_t buf[128];
  DWORD cb = sizeof(buf);
  if (RegGetValueW(root, key, value, RRF_RT_REG_SZ, nullptr, buf, &cb) != ERROR_SUCCESS) return {};
  size_t n = cb / sizeof(char16_t);
  while (n && buf[n - 1] == 0) --n;
  return std::u16string(buf, n);
}

// A number written as text ("1252", "0409"), blanks around it allowed; nullopt when it is not one.
std::optional<uint32_t> ParseNumber(const std::u16string& text, int base) {
  size_t i = 0, end = text.size();
  while (i < end && text[i] == u' ') ++i;
  while (end > i && text[end - 1] == u' ') --end;
  if (i == end || end - i > 8) return std::nullopt;
  uint32_t v = 0;
  for (; i < end; ++i) {
    const char16_t c = text[i];
    int d;
    if (c >= u'0' && c <= u'9') d = c - u'0';
    else if (base == 16 && c >= u'a' && c <= u'f') d = c - u'a' + 10;
    else if (base == 16 && c >= u'A' && c <= u'F') d = c - u'A' + 10;
    else return std::nullopt;
    v = v * base + d;
  }
  return v;
}

UINT CodePageFromCodeset(const char* codeset) {
  static constexpr struct {
    const char* name;
    UINT cp;
  } kCodesets[] = {
      {"UTF-8", 65001},        {"UTF8", 65001},          {"ANSI_X3.4-1968", 20127}, {"ASCII", 20127},
      {"US-ASCII", 20127},     {"ISO-8859-1", 28591},    {"ISO-8859-2", 28592},     {"ISO-8859-3", 28593},
      {"ISO-8859-4", 28594},   {"ISO-8859-5", 28595},    {"ISO-8859-6", 28596},     {"ISO-8859-7", 28597},
      {"ISO-8859-8", 28598},   {"ISO-8859-9", 28599},    {"ISO-8859-13", 28603},    {"ISO-8859-15", 28605},
      {"ISO8859-1", 28591},    {"ISO8859-15", 28605},    {"KOI8-R", 20866},         {"KOI8-U", 21866},
      {"CP1250", 1250},        {"CP1251", 1251},         {"CP1252", 1252},          {"CP1253", 1253},
      {"CP1254", 1254},        {"CP1255", 1255},         {"CP1256", 1256},          {"CP1257", 1257},
      {"CP1258", 1258},        {"CP437", 437},           {"CP850", 850},            {"CP866", 866},
      {"EUC-JP", 51932},       {"EUCJP", 51932},         {"SHIFT_JIS", 932},        {"SJIS", 932},
      {"GB2312", 936},         {"GBK", 936},             {"GB18030", 54936},        {"BIG5", 950},
      {"BIG5-HKSCS", 950},     {"EUC-KR", 51949},        {"EUCKR", 51949},          {"TIS-620", 874},
  };
  for (const auto& c : kCodesets) {
    if (strcasecmp(c.name, codeset) == 0) return c.cp;
  }
  return 0;
}

// The first of LC_ALL, then the category variable, then LANG that is set and not empty.
const char* EnvironmentLocale(const char* category) {
  for (const char* var : {"LC_ALL", category, "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) return v;
  }
  return nullptr;
}

// The code page of the environment's character set. The process locale stays as it is: the
// character set is read from a locale object of our own.
UINT EnvironmentCodePage() {
  UINT cp = 0;
  if (locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0))) {
    cp = CodePageFromCodeset(nl_langinfo_l(CODESET, loc));
    freelocale(loc);
  } else if (const char* value = EnvironmentLocale("LC_CTYPE")) {
    // A locale that is not installed still names its character set ("de_DE.ISO-8859-1").
    std::string name(value);
    const size_t dot = name.find('.');
    if (dot != std::string::npos) cp = CodePageFromCodeset(name.substr(dot + 1, name.find('@', dot) - dot - 1).c_str());
    else cp = 20127;  // what the C locale it falls back to holds
  }
  // A character set without a Windows page: UTF-8 at least loses nothing.
  return cp && FindCodePage(cp) ? cp : 65001;
}

LCID EnvironmentLcid() {
  const char* value = EnvironmentLocale("LC_COLLATE");
  const LCID lcid = value ? LcidFromPosixLocale(value) : 0;
  return lcid ? lcid : kEnglishUS;
}

Defaults LoadDefaults(bool useRegistry) {
  Defaults d{};
  std::u16string acp, oemcp, localeName, language;
  if (useRegistry) {
    acp = ReadString(HKEY_LOCAL_MACHINE, kCodePageKey, u"ACP");
    oemcp = ReadString(HKEY_LOCAL_MACHINE, kCodePageKey, u"OEMCP");
    localeName = ReadString(HKEY_CURRENT_USER, kInternationalKey, u"LocaleName");
    language = ReadString(HKEY_LOCAL_MACHINE, kLanguageKey, u"Default");
  }
  auto pageOr = [](const std::u16string& text, auto fallback) -> UINT {
    const auto v = ParseNumber(text, 10);
    return v && *v > CP_THREAD_ACP && FindCodePage(*v) ? *v : fallback();
  };
  d.acp = pageOr(acp, EnvironmentCodePage);
  d.oemcp = pageOr(oemcp, [] { return 437u; });
  d.userLcid = localeName.empty() ? 0 : LcidFromName(localeName, false);
  if (!d.userLcid) d.userLcid = EnvironmentLcid();
  LocaleInfo info;
  const auto system = ParseNumber(language, 16);
  d.systemLcid = system && LookupLocale(*system, &info) ? *system : EnvironmentLcid();
  return d;
}

}  // namespace

void ResetCaches() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_defaults.reset();
  g_generation.fetch_add(1, std::memory_order_acq_rel);
}

uint32_t CacheGeneration() { return g_generation.load(std::memory_order_acquire); }

const Defaults& CurrentDefaults() {
  const uint32_t generation = CacheGeneration();
  if (t_generation == generation) return t_defaults;
  if (t_loading) {
    // Called back from the registry while it is read: answer from the environment alone.
    thread_local Defaults fallback;
    fallback = LoadDefaults(false);
    return fallback;
  }
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_defaults && g_defaultsGeneration == generation) {
      t_defaults = *g_defaults;
      t_generation = generation;
      return t_defaults;
    }
  }
  // Loaded without the lock: the registry may call back into this library.
  t_loading = true;
  const Defaults loaded = LoadDefaults(true);
  t_loading = false;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (CacheGeneration() == generation) {
      g_defaults = loaded;
      g_defaultsGeneration = generation;
    }
  }
  t_defaults = loaded;
  t_generation = generation;  // a reset that raced with the load makes the next call load again
  return t_defaults;
}

}  // namespace platform::nls

UINT WINAPI GetACP(void) { return platform::nls::CurrentDefaults().acp; }
UINT WINAPI GetOEMCP(void) { return platform::nls::CurrentDefaults().oemcp; }
