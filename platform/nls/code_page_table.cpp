#include <algorithm>
#include <iterator>

#include "nls/code_pages.h"
#include "nls/icu_convert.h"
#include "nls/locales.h"

namespace platform::nls {
namespace {

// Sorted by id. The ICU names are the converters whose tables match the Windows pages.
constexpr CodePage kCodePages[] = {
    {437, "ibm-437_P100-1995", 1, u'?'},
    {720, "ibm-720_P100-1997", 1, u'?'},
    {737, "ibm-737_P100-1997", 1, u'?'},
    {775, "ibm-775_P100-1996", 1, u'?'},
    {850, "ibm-850_P100-1995", 1, u'?'},
    {852, "ibm-852_P100-1995", 1, u'?'},
    {855, "ibm-855_P100-1995", 1, u'?'},
    {857, "ibm-857_P100-1995", 1, u'?'},
    {858, "ibm-858_P100-1997", 1, u'?'},
    {860, "ibm-860_P100-1995", 1, u'?'},
    {861, "ibm-861_P100-1995", 1, u'?'},
    {862, "ibm-862_P100-1995", 1, u'?'},
    {863, "ibm-863_P100-1995", 1, u'?'},
    {864, "ibm-864_X110-1999", 1, u'?'},
    {865, "ibm-865_P100-1995", 1, u'?'},
    {866, "ibm-866_P100-1995", 1, u'?'},
    {869, "ibm-869_P100-1995", 1, u'?'},
    {874, "windows-874-2000", 1, u'?'},
    {932, "ibm-943_P15A-2003", 2, u'\u30FB'},
    {936, "windows-936-2000", 2, u'?'},
    {949, "windows-949-2000", 2, u'?'},
    {950, "windows-950-2000", 2, u'?'},
    {1250, "windows-1250", 1, u'?'},
    {1251, "windows-1251", 1, u'?'},
    {1252, "windows-1252", 1, u'?'},
    {1253, "windows-1253", 1, u'?'},
    {1254, "windows-1254", 1, u'?'},
    {1255, "windows-1255", 1, u'?'},
    {1256, "windows-1256", 1, u'?'},
    {1257, "windows-1257", 1, u'?'},
    {1258, "windows-1258", 1, u'?'},
    {10000, "macintosh", 1, u'?'},
    {10007, "x-mac-cyrillic", 1, u'?'},
    {10029, "x-mac-ce", 1, u'?'},
    {20127, "US-ASCII", 1, u'?'},
    {20866, "KOI8-R", 1, u'?'},
    {21866, "KOI8-U", 1, u'?'},
    {28591, "ISO-8859-1", 1, u'?'},
    {28592, "ISO-8859-2", 1, u'?'},
    {28593, "ISO-8859-3", 1, u'?'},
    {28594, "ISO-8859-4", 1, u'?'},
    {28595, "ISO-8859-5", 1, u'?'},
    {28596, "ISO-8859-6", 1, u'?'},
    {28597, "ISO-8859-7", 1, u'?'},
    {28598, "ISO-8859-8", 1, u'?'},
    {28599, "ISO-8859-9", 1, u'?'},
    {28603, "ISO-8859-13", 1, u'?'},
    {28605, "ISO-8859-15", 1, u'?'},
    {51932, "euc-jp-2007", 3, u'?'},
    {51949, "ibm-970_P110_P110-2006_U2", 2, u'?'},
    {54936, "gb18030", 4, u'?'},
    {65000, "UTF-7", 5, u'?'},
    {65001, nullptr, 4, u'\uFFFD'},
};

}  // namespace

const CodePage* FindCodePage(UINT resolved) {
  auto it = std::lower_bound(std::begin(kCodePages), std::end(kCodePages), resolved,
                             [](const CodePage& cp, UINT id) { return cp.id < id; });
  return it != std::end(kCodePages) && it->id == resolved ? it : nullptr;
}

UINT ResolveCodePage(UINT codePage) {
  switch (codePage) {
    case CP_ACP:
      return GetACP();
    case CP_OEMCP:
      return GetOEMCP();
    case CP_MACCP:
      return 10000;
    case CP_THREAD_ACP:
      return ThreadAnsiCodePage();
    default:
      return codePage;
  }
}

}  // namespace platform::nls

using platform::nls::CodePage;

BOOL WINAPI IsValidCodePage(UINT CodePage) {
  // The symbolic pages are not code pages of their own.
  if (CodePage <= CP_THREAD_ACP) return FALSE;
  return platform::nls::FindCodePage(CodePage) != nullptr;
}

BOOL WINAPI GetCPInfo(UINT CodePage, LPCPINFO lpCPInfo) {
  const auto* cp = platform::nls::FindCodePage(platform::nls::ResolveCodePage(CodePage));
  if (!cp || !lpCPInfo) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  CPINFO info = {};
  info.MaxCharSize = cp->maxCharSize;
  info.DefaultChar[0] = '?';
  if (cp->maxCharSize == 2 && !platform::nls::LeadByteRanges(*cp, info.LeadByte, MAX_LEADBYTES)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *lpCPInfo = info;
  return TRUE;
}
