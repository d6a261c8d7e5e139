// CompareStringW, CompareStringA, CompareStringEx and CompareStringOrdinal.
#include <unicode/uchar.h>

#include <cstring>
#include <string>

#include "nls/collators.h"
#include "nls/locales.h"

namespace {

int Fail(DWORD error) {
  SetLastError(error);
  return 0;
}

int ToCstr(int order) { return order < 0 ? CSTR_LESS_THAN : order > 0 ? CSTR_GREATER_THAN : CSTR_EQUAL; }

bool IsDefaultLocale(LCID lcid) {
  return lcid == LOCALE_NEUTRAL || lcid == LOCALE_USER_DEFAULT || lcid == LOCALE_SYSTEM_DEFAULT ||
         lcid == LOCALE_CUSTOM_DEFAULT || lcid == LOCALE_CUSTOM_UNSPECIFIED || lcid == LOCALE_CUSTOM_UI_DEFAULT;
}

// The code page CompareStringA reads its strings in: the process's for the default locales (its
// own text is in that page), else the locale's ANSI page.
UINT AnsiCodePageOf(LCID lcid) {
  if (IsDefaultLocale(lcid)) return GetACP();
  platform::nls::LocaleInfo info;
  return platform::nls::LookupLocale(lcid, &info) && info.ansiCodePage ? info.ansiCodePage : GetACP();
}

bool Widen(UINT codePage, const char* s, int count, std::u16string* out) {
  const int n = count < 0 ? static_cast<int>(std::strlen(s)) : count;
  out->clear();
  if (n == 0) return true;
  const int len = MultiByteToWideChar(codePage, 0, s, n, nullptr, 0);
  if (len <= 0) return false;
  out->resize(len);
  return MultiByteToWideChar(codePage, 0, s, n, out->data(), len) == len;
}

UChar32 UpperAt(const WCHAR* s, int n, int* i) {
  UChar32 c;
  U16_NEXT(s, *i, n, c);
  return u_toupper(c);
}

}  // namespace

int WINAPI CompareStringW(LCID Locale, DWORD dwCmpFlags, PCNZWCH lpString1, int cchCount1, PCNZWCH lpString2,
                          int cchCount2) {
  if (!lpString1 || !lpString2 || cchCount1 < -1 || cchCount2 < -1) return Fail(ERROR_INVALID_PARAMETER);
  if (dwCmpFlags & ~platform::nls::kCompareFlags) return Fail(ERROR_INVALID_FLAGS);
  UCollator* collator = platform::nls::CollatorFor(platform::nls::ResolveLcid(Locale), dwCmpFlags);
  if (!collator) return 0;
  switch (ucol_strcoll(collator, lpString1, cchCount1, lpString2, cchCount2)) {
    case UCOL_LESS:
      return CSTR_LESS_THAN;
    case UCOL_GREATER:
      return CSTR_GREATER_THAN;
    default:
      return CSTR_EQUAL;
  }
}

int WINAPI CompareStringA(LCID Locale, DWORD dwCmpFlags, PCNZCH lpString1, int cchCount1, PCNZCH lpString2,
                          int cchCount2) {
  if (!lpString1 || !lpString2 || cchCount1 < -1 || cchCount2 < -1) return Fail(ERROR_INVALID_PARAMETER);
  if (dwCmpFlags & ~platform::nls::kCompareFlags) return Fail(ERROR_INVALID_FLAGS);
  const UINT codePage = AnsiCodePageOf(Locale);
  std::u16string s1, s2;
  if (!Widen(codePage, lpString1, cchCount1, &s1) || !Widen(codePage, lpString2, cchCount2, &s2)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  return CompareStringW(Locale, dwCmpFlags, s1.data(), static_cast<int>(s1.size()), s2.data(),
                        static_cast<int>(s2.size()));
}

int WINAPI CompareStringEx(LPCWSTR lpLocaleName, DWORD dwCmpFlags, LPCWCH lpString1, int cchCount1,
                           LPCWCH lpString2, int cchCount2, LPNLSVERSIONINFO lpVersionInformation,
                           LPVOID lpReserved, LPARAM lParam) {
  if (lpReserved || lParam) return Fail(ERROR_INVALID_PARAMETER);
  const LCID lcid = LocaleNameToLCID(lpLocaleName, LOCALE_ALLOW_NEUTRAL_NAMES);
  if (!lcid && lpLocaleName) return Fail(ERROR_INVALID_PARAMETER);
  return CompareStringW(lcid, dwCmpFlags, lpString1, cchCount1, lpString2, cchCount2);
}

int WINAPI CompareStringOrdinal(LPCWCH lpString1, int cchCount1, LPCWCH lpString2, int cchCount2, BOOL bIgnoreCase) {
  if (!lpString1 || !lpString2 || cchCount1 < -1 || cchCount2 < -1) return Fail(ERROR_INVALID_PARAMETER);
  const int n1 = cchCount1 < 0 ? static_cast<int>(std::char_traits<char16_t>::length(lpString1)) : cchCount1;
  const int n2 = cchCount2 < 0 ? static_cast<int>(std::char_traits<char16_t>::length(lpString2)) : cchCount2;
  if (!bIgnoreCase) {
    const int common = n1 < n2 ? n1 : n2;
    for (int i = 0; i < common; ++i) {
      if (lpString1[i] != lpString2[i]) return ToCstr(lpString1[i] < lpString2[i] ? -1 : 1);
    }
    return ToCstr(n1 - n2);
  }
  // Case is folded by upper-casing each character, as ordinal comparisons do.
  int i1 = 0, i2 = 0;
  while (i1 < n1 && i2 < n2) {
    const UChar32 c1 = UpperAt(lpString1, n1, &i1);
    const UChar32 c2 = UpperAt(lpString2, n2, &i2);
    if (c1 != c2) return ToCstr(c1 < c2 ? -1 : 1);
  }
  return ToCstr((n1 - i1) - (n2 - i2));
}
