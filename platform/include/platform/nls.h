// Code pages, locales and collation: MultiByteToWideChar, WideCharToMultiByte, CompareStringW, VarBstrCmp.
#pragma once
#include "base.h"

#ifdef __cplusplus
#include <string>
#endif

typedef const CHAR* LPCCH;
typedef const CHAR* PCCH;
typedef const WCHAR* LPCWCH;
typedef const WCHAR* PCWCH;
typedef const CHAR* PCNZCH;
typedef const WCHAR* PCNZWCH;

// ---- code pages ----
#define CP_ACP 0
#define CP_OEMCP 1
#define CP_MACCP 2
#define CP_THREAD_ACP 3
#define CP_SYMBOL 42
#define CP_UTF7 65000
#define CP_UTF8 65001

#define MB_PRECOMPOSED 0x00000001
#define MB_COMPOSITE 0x00000002
#define MB_USEGLYPHCHARS 0x00000004
#define MB_ERR_INVALID_CHARS 0x00000008

#define WC_DISCARDNS 0x00000010
#define WC_SEPCHARS 0x00000020
#define WC_DEFAULTCHAR 0x00000040
#define WC_ERR_INVALID_CHARS 0x00000080
#define WC_COMPOSITECHECK 0x00000200
#define WC_NO_BEST_FIT_CHARS 0x00000400

#define MAX_LEADBYTES 12
#define MAX_DEFAULTCHAR 2

typedef struct _cpinfo {
  UINT MaxCharSize;
  BYTE DefaultChar[MAX_DEFAULTCHAR];
  BYTE LeadByte[MAX_LEADBYTES];
} CPINFO, *LPCPINFO;

EXTERN_C PLATFORM_API int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCCH lpMultiByteStr,
                                                     int cbMultiByte, LPWSTR lpWideCharStr, int cchWideChar);
EXTERN_C PLATFORM_API int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWCH lpWideCharStr,
                                                     int cchWideChar, LPSTR lpMultiByteStr, int cbMultiByte,
                                                     LPCCH lpDefaultChar, LPBOOL lpUsedDefaultChar);
EXTERN_C PLATFORM_API UINT WINAPI GetACP(void);
EXTERN_C PLATFORM_API UINT WINAPI GetOEMCP(void);
EXTERN_C PLATFORM_API BOOL WINAPI IsValidCodePage(UINT CodePage);
EXTERN_C PLATFORM_API BOOL WINAPI GetCPInfo(UINT CodePage, LPCPINFO lpCPInfo);

// ---- locales ----
#define LOCALE_CUSTOM_DEFAULT 0x0c00
#define LOCALE_CUSTOM_UNSPECIFIED 0x1000
#define LOCALE_CUSTOM_UI_DEFAULT 0x1400
#define LOCALE_NAME_MAX_LENGTH 85
#define LOCALE_ALLOW_NEUTRAL_NAMES 0x08000000
#define LOCALE_NAME_USER_DEFAULT NULL
#define LOCALE_NAME_INVARIANT u""
#define LOCALE_NAME_SYSTEM_DEFAULT u"!x-sys-default-locale"

EXTERN_C PLATFORM_API LCID WINAPI GetUserDefaultLCID(void);
EXTERN_C PLATFORM_API LCID WINAPI GetSystemDefaultLCID(void);
EXTERN_C PLATFORM_API LANGID WINAPI GetUserDefaultLangID(void);
EXTERN_C PLATFORM_API LANGID WINAPI GetSystemDefaultLangID(void);
EXTERN_C PLATFORM_API LCID WINAPI GetThreadLocale(void);
EXTERN_C PLATFORM_API BOOL WINAPI SetThreadLocale(LCID Locale);
EXTERN_C PLATFORM_API BOOL WINAPI IsValidLocale(LCID Locale, DWORD dwFlags);
EXTERN_C PLATFORM_API int WINAPI GetUserDefaultLocaleName(LPWSTR lpLocaleName, int cchLocaleName);
EXTERN_C PLATFORM_API int WINAPI LCIDToLocaleName(LCID Locale, LPWSTR lpName, int cchName, DWORD dwFlags);
EXTERN_C PLATFORM_API LCID WINAPI LocaleNameToLCID(LPCWSTR lpName, DWORD dwFlags);

#define LCID_INSTALLED 0x00000001
#define LCID_SUPPORTED 0x00000002

// ---- collation ----
#define CSTR_LESS_THAN 1
#define CSTR_EQUAL 2
#define CSTR_GREATER_THAN 3

#define NORM_IGNORECASE 0x00000001
#define NORM_IGNORENONSPACE 0x00000002
#define NORM_IGNORESYMBOLS 0x00000004
#define SORT_DIGITSASNUMBERS 0x00000008
#define LINGUISTIC_IGNORECASE 0x00000010
#define LINGUISTIC_IGNOREDIACRITIC 0x00000020
#define SORT_STRINGSORT 0x00001000
#define NORM_IGNOREKANATYPE 0x00010000
#define NORM_IGNOREWIDTH 0x00020000
#define NORM_LINGUISTIC_CASING 0x08000000

typedef struct _nlsversioninfo {
  DWORD dwNLSVersionInfoSize;
  DWORD dwNLSVersion;
  DWORD dwDefinedVersion;
  DWORD dwEffectiveId;
  GUID guidCustomVersion;
} NLSVERSIONINFO, *LPNLSVERSIONINFO;

EXTERN_C PLATFORM_API int WINAPI CompareStringW(LCID Locale, DWORD dwCmpFlags, PCNZWCH lpString1, int cchCount1,
                                                PCNZWCH lpString2, int cchCount2);
EXTERN_C PLATFORM_API int WINAPI CompareStringA(LCID Locale, DWORD dwCmpFlags, PCNZCH lpString1, int cchCount1,
                                                PCNZCH lpString2, int cchCount2);
EXTERN_C PLATFORM_API int WINAPI CompareStringEx(LPCWSTR lpLocaleName, DWORD dwCmpFlags, LPCWCH lpString1,
                                                 int cchCount1, LPCWCH lpString2, int cchCount2,
                                                 LPNLSVERSIONINFO lpVersionInformation, LPVOID lpReserved,
                                                 LPARAM lParam);
EXTERN_C PLATFORM_API int WINAPI CompareStringOrdinal(LPCWCH lpString1, int cchCount1, LPCWCH lpString2,
                                                      int cchCount2, BOOL bIgnoreCase);

// ---- BSTR comparison (OLE Automation) ----
#ifndef VARCMP_LT
#define VARCMP_LT 0
#define VARCMP_EQ 1
#define VARCMP_GT 2
#define VARCMP_NULL 3
#endif

// Compares the whole SysStringLen of both strings; a NULL BSTR counts as empty. Returns VARCMP_LT,
// VARCMP_EQ or VARCMP_GT; an unknown locale gives E_INVALIDARG, an unknown flag
// HRESULT_FROM_WIN32(ERROR_INVALID_FLAGS).
STDAPI VarBstrCmp(BSTR bstrLeft, BSTR bstrRight, LCID lcid, ULONG dwFlags);

#ifdef __cplusplus
namespace platform {

// The collation sort key of `len` characters of `s` for LOCALE_USER_DEFAULT and flags 0: comparing
// two keys as byte strings (std::string's operator<, memcmp order, a prefix first) gives exactly
// VarBstrCmp's order, and equal keys exactly its VARCMP_EQ. `s` may be NULL when `len` is 0.
PLATFORM_API std::string SortKeyForUserLocale(const OLECHAR* s, UINT len);

// Makes the thread's locale the system default for the scope (registry writes do not follow the
// caller's locale), and gives the old one back at its end.
class SystemLocaleScope {
 public:
  SystemLocaleScope() : saved_(GetThreadLocale()) { SetThreadLocale(GetSystemDefaultLCID()); }
  ~SystemLocaleScope() { SetThreadLocale(saved_); }
  SystemLocaleScope(const SystemLocaleScope&) = delete;
  SystemLocaleScope& operator=(const SystemLocaleScope&) = delete;

 private:
  LCID saved_;  // read-only after construction
};

}  // namespace platform
#endif
