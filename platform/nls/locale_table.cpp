/*
 * Maps between LCIDs, locale names and ICU ids, with a built-in table asked first and ICU for what
 * the table lacks. LookupLocale goes from LCID to description and LcidFromName from name to LCID;
 * the latter calls the former to confirm what ICU answered. A neutral LCID, which carries a
 * language but no country, borrows the first table entry of that language, so the order of the
 * table is part of the behavior. ICU results count only if they convert back to what was asked.
 */
#include <unicode/uloc.h>

#include <cstring>
#include <string>

#include "nls/locales.h"
#include "nls/nls_cache.h"

namespace platform::nls {
namespace {

struct LocaleEntry {
  LCID lcid;
  const char* name;
  UINT ansiCodePage;
};

// The common locales; for the others ICU's LCID mapping answers. The first entry of a language is
// the one its neutral LCID stands for.
constexpr LocaleEntry kLocales[] = {
    {0x0409, "en-US", 1252}, {0x0809, "en-GB", 1252}, {0x0c09, "en-AU", 1252}, {0x1009, "en-CA", 1252},
    {0x1409, "en-NZ", 1252}, {0x1809, "en-IE", 1252}, {0x1c09, "en-ZA", 1252}, {0x4009, "en-IN", 1252},
    {0x0407, "de-DE", 1252}, {0x0c07, "de-AT", 1252}, {0x0807, "de-CH", 1252}, {0x040c, "fr-FR", 1252},
    {0x080c, "fr-BE", 1252}, {0x0c0c, "fr-CA", 1252}, {0x100c, "fr-CH", 1252}, {0x0c0a, "es-ES", 1252},
    {0x080a, "es-MX", 1252}, {0x0410, "it-IT", 1252}, {0x0413, "nl-NL", 1252}, {0x0813, "nl-BE", 1252},
    {0x041d, "sv-SE", 1252}, {0x0406, "da-DK", 1252}, {0x0414, "nb-NO", 1252}, {0x0814, "nn-NO", 1252},
    {0x040b, "fi-FI", 1252}, {0x040f, "is-IS", 1252}, {0x0403, "ca-ES", 1252}, {0x0416, "pt-BR", 1252},
    {0x0816, "pt-PT", 1252}, {0x0415, "pl-PL", 1250}, {0x0405, "cs-CZ", 1250}, {0x041b, "sk-SK", 1250},
    {0x0424, "sl-SI", 1250}, {0x041a, "hr-HR", 1250}, {0x040e, "hu-HU", 1250}, {0x0418, "ro-RO", 1250},
    {0x0419, "ru-RU", 1251}, {0x0422, "uk-UA", 1251}, {0x0402, "bg-BG", 1251}, {0x041f, "tr-TR", 1254},
    {0x0408, "el-GR", 1253}, {0x040d, "he-IL", 1255}, {0x0401, "ar-SA", 1256}, {0x0427, "lt-LT", 1257},
    {0x0426, "lv-LV", 1257}, {0x0425, "et-EE", 1257}, {0x042a, "vi-VN", 1258}, {0x041e, "th-TH", 874},
    {0x0411, "ja-JP", 932},  {0x0804, "zh-CN", 936},  {0x0404, "zh-TW", 950},  {0x0c04, "zh-HK", 950},
    {0x0412, "ko-KR", 949},
};

// Widens char by char without decoding, which is right only for ASCII; the table's names and ICU's
// language tags are ASCII.
std::u16string Widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::string IcuIdOf(const std::string& name) {
  std::string id = name;
  for (char& c : id) {
    if (c == '-') c = '_';
  }
  return id;
}

void Fill(const LocaleEntry& e, LocaleInfo* info) {
  info->lcid = e.lcid;
  info->name = Widen(e.name);
  info->icuId = IcuIdOf(e.name);
  info->ansiCodePage = e.ansiCodePage;
}

// ASCII only, lowered; nullopt-like empty result for anything else.
bool ToAsciiLower(std::u16string_view in, std::string* out) {
  // A NUL is refused along with non-ASCII units because LcidFromName later hands the result to ICU
  // as a C string, which would end at the NUL.
  out->clear();
  for (char16_t c : in) {
    if (c >= 0x80 || c == 0) return false;
    out->push_back(static_cast<char>(c >= u'A' && c <= u'Z' ? c + 32 : c));
  }
  return true;
}

// Lowers only the table's side, so the second argument must already have been through
// ToAsciiLower. Both strings must end together: "de" does not match "de-DE".
bool SameName(const char* a, const std::string& lowered) {
  size_t i = 0;
  for (; a[i] && i < lowered.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != lowered[i]) return false;
  }
  return !a[i] && i == lowered.size();
}

// Table order decides: primary language 0x09 gives en-US because it stands before en-GB.
const LocaleEntry* FirstOfLanguage(WORD primary) {
  for (const auto& e : kLocales) {
    if (PRIMARYLANGID(e.lcid) == primary) return &e;
  }
  return nullptr;
}

bool LookupThroughIcu(LCID lcid, LocaleInfo* info) {
  char id[ULOC_FULLNAME_CAPACITY];
  UErrorCode status = U_ZERO_ERROR;
  uloc_getLocaleForLCID(lcid, id, sizeof(id), &status);
  // ICU may answer an LCID it does not know with a related locale, so the id must map back to the
  // same LCID. The not-terminated warning is no failure to U_FAILURE, yet it leaves the buffer
  // without a NUL, hence the separate test.
  if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING || uloc_getLCID(id) != lcid) return false;
  char tag[ULOC_FULLNAME_CAPACITY];
  status = U_ZERO_ERROR;
  uloc_toLanguageTag(id, tag, sizeof(tag), true, &status);
  if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING) return false;
  info->lcid = lcid;
  info->name = Widen(tag);
  info->icuId = id;
  // ICU's LCID mapping gives no Windows code page; 0 sends ThreadAnsiCodePage to the process's.
  info->ansiCodePage = 0;
  return true;
}

}  // namespace

LCID ResolveLcid(LCID lcid) {
  switch (lcid) {
    case LOCALE_NEUTRAL:
    case LOCALE_USER_DEFAULT:
    case LOCALE_CUSTOM_DEFAULT:
    case LOCALE_CUSTOM_UNSPECIFIED:
    case LOCALE_CUSTOM_UI_DEFAULT:
      return CurrentDefaults().userLcid;
    case LOCALE_SYSTEM_DEFAULT:
      return CurrentDefaults().systemLcid;
    default:
      return lcid;
  }
}

bool LookupLocale(LCID lcid, LocaleInfo* info) {
  if (lcid == LOCALE_INVARIANT) {
    *info = LocaleInfo{LOCALE_INVARIANT, u"", "", 1252};
    return true;
  }
  // Bits 16 to 19 hold the sort order and the bits above are reserved, so an LCID that uses those
  // is refused. One with a sort order skips the table, whose entries have none, and goes to ICU.
  if (lcid >> 20) return false;
  if ((lcid >> 16) == 0) {
    for (const auto& e : kLocales) {
      if (e.lcid == lcid) {
        Fill(e, info);
        return true;
      }
    }
    if (SUBLANGID(lcid) == SUBLANG_NEUTRAL && PRIMARYLANGID(lcid) != LANG_NEUTRAL) {
      if (const LocaleEntry* e = FirstOfLanguage(PRIMARYLANGID(lcid))) {
        Fill(*e, info);
        // Name and ICU id differ only in '-' against '_', so one position cuts both: 0x0007
        // borrows "de-DE" and "de_DE" and leaves "de" in each. The code page stays that of the
        // borrowed entry, and the LCID is set back to the neutral one.
        const size_t dash = info->icuId.find('_');
        info->lcid = lcid;
        info->icuId.resize(dash);
        info->name.resize(dash);
        return true;
      }
    }
  }
  return LookupThroughIcu(lcid, info);
}

LCID LcidFromName(std::u16string_view name, bool allowNeutral) {
  if (name.empty()) return LOCALE_INVARIANT;
  std::string lowered;
  if (!ToAsciiLower(name, &lowered)) return 0;
  for (const auto& e : kLocales) {
    if (SameName(e.name, lowered)) return e.lcid;
  }
  if (lowered.find('-') == std::string::npos) {
    for (const auto& e : kLocales) {
      const char* dash = std::strchr(e.name, '-');
      // The language part of the table's names is already lower case, so it compares directly.
      // "de" gives 0x0007 when neutral names are allowed and 0x0407 otherwise.
      if (static_cast<size_t>(dash - e.name) == lowered.size() && lowered.compare(0, lowered.size(), e.name, lowered.size()) == 0) {
        return allowNeutral ? MAKELANGID(PRIMARYLANGID(e.lcid), SUBLANG_NEUTRAL) : e.lcid;
      }
    }
  }
  char id[ULOC_FULLNAME_CAPACITY];
  UErrorCode status = U_ZERO_ERROR;
  int32_t parsed = 0;
  uloc_forLanguageTag(lowered.c_str(), id, sizeof(id), &parsed, &status);
  // ICU can stop at the first part it cannot read and still report success; the parsed length
  // shows whether it took the whole name.
  if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING || parsed != static_cast<int32_t>(lowered.size()))
    return 0;
  const LCID lcid = uloc_getLCID(id);
  LocaleInfo info;
  // ICU reads much more than locale names ("no-such-locale" is Norwegian with variants): only a
  // name that is the LCID's own name counts.
  if (!lcid || !LookupLocale(lcid, &info)) return 0;
  std::string own;
  if (!ToAsciiLower(info.name, &own) || own != lowered) return 0;
  // A bare language that only ICU knows has no main country in the table, so without allowNeutral
  // it is unknown.
  if (!allowNeutral && SUBLANGID(lcid) == SUBLANG_NEUTRAL) {
    const LocaleEntry* e = FirstOfLanguage(PRIMARYLANGID(lcid));
    return e ? e->lcid : 0;
  }
  return lcid;
}

// Cuts the value at the first '.' or '@', so "de_DE.UTF-8" becomes "de-DE" and then 0x0407. The
// value must not be null. Bytes above 0x7F widen to units that ToAsciiLower refuses, which gives
// 0.
LCID LcidFromPosixLocale(const char* value) {
  std::string name(value, std::strcspn(value, ".@"));
  if (name == "C" || name == "POSIX") return 0x0409;
  for (char& c : name) {
    if (c == '_') c = '-';
  }
  return LcidFromName(std::u16string(name.begin(), name.end()), false);
}

}  // namespace platform::nls
