/*
 * Answers the Windows locale calls from two sources: the process-wide defaults of CurrentDefaults
 * and one LCID kept per thread. An LCID passed in goes through ResolveLcid first, which turns
 * placeholders such as LOCALE_USER_DEFAULT into concrete LCIDs, and then to LookupLocale, which
 * decides whether it is known. The thread's LCID also picks the code page that ThreadAnsiCodePage
 * returns.
 */
#include "nls/locales.h"
#include "nls/nls_cache.h"

namespace platform::nls {
namespace {

thread_local LCID t_threadLocale = 0;  // 0: the thread follows the user default

}  // namespace

UINT ThreadAnsiCodePage() {
  const LCID lcid = t_threadLocale;
  // A thread on the user's own locale gets GetACP, not the locale's table value, so the process
  // code page wins there even if the two differ.
  if (!lcid || lcid == CurrentDefaults().userLcid) return GetACP();
  LocaleInfo info;
  return LookupLocale(lcid, &info) && info.ansiCodePage ? info.ansiCodePage : GetACP();
}

}  // namespace platform::nls

using platform::nls::CurrentDefaults;
using platform::nls::LocaleInfo;

LCID WINAPI GetUserDefaultLCID(void) { return CurrentDefaults().userLcid; }
LCID WINAPI GetSystemDefaultLCID(void) { return CurrentDefaults().systemLcid; }
LANGID WINAPI GetUserDefaultLangID(void) { return LANGIDFROMLCID(CurrentDefaults().userLcid); }
LANGID WINAPI GetSystemDefaultLangID(void) { return LANGIDFROMLCID(CurrentDefaults().systemLcid); }

LCID WINAPI GetThreadLocale(void) {
  const LCID lcid = platform::nls::t_threadLocale;
  return lcid ? lcid : CurrentDefaults().userLcid;
}

BOOL WINAPI SetThreadLocale(LCID Locale) {
  const LCID lcid = platform::nls::ResolveLcid(Locale);
  LocaleInfo info;
  if (!platform::nls::LookupLocale(lcid, &info)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The resolved LCID is stored, so LOCALE_USER_DEFAULT pins the user default of this moment; it
  // does not put the thread back to 0.
  platform::nls::t_threadLocale = lcid;
  return TRUE;
}

BOOL WINAPI IsValidLocale(LCID Locale, DWORD dwFlags) {
  // Exactly one of the two flags must be given; both lead to the same lookup.
  if (dwFlags != LCID_INSTALLED && dwFlags != LCID_SUPPORTED) return FALSE;
  LocaleInfo info;
  return platform::nls::LookupLocale(platform::nls::ResolveLcid(Locale), &info);
}

int WINAPI LCIDToLocaleName(LCID Locale, LPWSTR lpName, int cchName, DWORD dwFlags) {
  if (dwFlags & ~static_cast<DWORD>(LOCALE_ALLOW_NEUTRAL_NAMES)) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  if (cchName < 0 || (cchName > 0 && !lpName)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  LCID lcid = platform::nls::ResolveLcid(Locale);
  LocaleInfo info;
  if (!platform::nls::LookupLocale(lcid, &info)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // For 0x0007 the lookup above gave "de"; LcidFromName turns that into 0x0407 and the second
  // lookup gives "de-DE". LOCALE_INVARIANT also has a neutral sublanguage, so it has to be
  // excluded explicitly.
  if (!(dwFlags & LOCALE_ALLOW_NEUTRAL_NAMES) && lcid != LOCALE_INVARIANT && SUBLANGID(lcid) == SUBLANG_NEUTRAL &&
      (lcid >> 16) == 0) {
    // A neutral LCID names its main country's locale unless neutral names are asked for.
    lcid = platform::nls::LcidFromName(info.name, false);
    if (!lcid || !platform::nls::LookupLocale(lcid, &info)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
  }
  // The count includes the NUL: "de-DE" needs 6, and a buffer of 5 fails with nothing written.
  const int needed = static_cast<int>(info.name.size()) + 1;
  if (cchName == 0) return needed;
  if (cchName < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  info.name.copy(lpName, info.name.size());
  lpName[info.name.size()] = 0;
  return needed;
}

int WINAPI GetUserDefaultLocaleName(LPWSTR lpLocaleName, int cchLocaleName) {
  return LCIDToLocaleName(LOCALE_USER_DEFAULT, lpLocaleName, cchLocaleName, 0);
}

LCID WINAPI LocaleNameToLCID(LPCWSTR lpName, DWORD dwFlags) {
  if (dwFlags & ~static_cast<DWORD>(LOCALE_ALLOW_NEUTRAL_NAMES)) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  if (!lpName) return CurrentDefaults().userLcid;
  const std::u16string_view name(lpName);
  if (name == LOCALE_NAME_SYSTEM_DEFAULT) return CurrentDefaults().systemLcid;
  const LCID lcid = platform::nls::LcidFromName(name, (dwFlags & LOCALE_ALLOW_NEUTRAL_NAMES) != 0);
  if (!lcid) SetLastError(ERROR_INVALID_PARAMETER);
  return lcid;
}
