// LCIDs, locale names and the locales' ANSI code pages.
#pragma once

#include <string>
#include <string_view>

#include <platform/nls.h>

namespace platform::nls {

struct LocaleInfo {
  LCID lcid = 0;
  std::u16string name;   // "de-DE"
  std::string icuId;     // "de_DE"; "" for the invariant locale
  UINT ansiCodePage = 0; // 0: the locale has none of its own, use the process's
};

// LOCALE_USER_DEFAULT, LOCALE_SYSTEM_DEFAULT, LOCALE_NEUTRAL and the custom defaults become the
// LCID they stand for; other LCIDs stay as they are.
LCID ResolveLcid(LCID lcid);

// Describes a concrete LCID (after ResolveLcid); false when it is not a known locale.
bool LookupLocale(LCID lcid, LocaleInfo* info);

// The LCID of a locale name ("de-DE", case-insensitive); 0 when unknown. With allowNeutral a
// language alone ("de") gives its neutral LCID, else that of its main country.
LCID LcidFromName(std::u16string_view name, bool allowNeutral);

// The LCID of a POSIX locale value ("de_DE.UTF-8"); "C" and "POSIX" are en-US; 0 when unknown.
LCID LcidFromPosixLocale(const char* value);

// The ANSI code page of CP_THREAD_ACP: the process's unless the thread chose another locale.
UINT ThreadAnsiCodePage();

}  // namespace platform::nls
