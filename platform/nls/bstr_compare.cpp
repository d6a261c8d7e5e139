// VarBstrCmp and the sort keys that order like it.
#include <platform/oleauto.h>

#include <unicode/ucol.h>

#include <string>

#include "nls/collators.h"
#include "nls/locales.h"

namespace {

UINT LengthOf(BSTR s) { return s ? SysStringLen(s) : 0; }

}  // namespace

HRESULT STDAPICALLTYPE VarBstrCmp(BSTR bstrLeft, BSTR bstrRight, LCID lcid, ULONG dwFlags) {
  // A NULL BSTR is the empty string; the whole length counts, embedded NULs included.
  static const OLECHAR kEmpty[] = u"";
  const UINT leftLen = LengthOf(bstrLeft);
  const UINT rightLen = LengthOf(bstrRight);
  const int result = CompareStringW(lcid, dwFlags, bstrLeft ? bstrLeft : kEmpty, static_cast<int>(leftLen),
                                    bstrRight ? bstrRight : kEmpty, static_cast<int>(rightLen));
  if (!result) return HRESULT_FROM_WIN32(GetLastError());
  return result - CSTR_LESS_THAN;  // VARCMP_LT, VARCMP_EQ, VARCMP_GT
}

namespace platform {

std::string SortKeyForUserLocale(const OLECHAR* s, UINT len) {
  static const OLECHAR kEmpty[] = u"";
  UCollator* collator = nls::CollatorFor(nls::ResolveLcid(LOCALE_USER_DEFAULT), 0);
  if (!collator) return std::string();
  if (!s) s = kEmpty, len = 0;
  uint8_t buf[256];
  int32_t n = ucol_getSortKey(collator, s, static_cast<int32_t>(len), buf, sizeof(buf));
  if (n <= 0) return std::string();
  if (static_cast<size_t>(n) <= sizeof(buf)) {
    // Without its terminating 0 byte: a shorter key that is a prefix sorts first either way.
    return std::string(reinterpret_cast<const char*>(buf), n - 1);
  }
  std::string key(n, '\0');
  ucol_getSortKey(collator, s, static_cast<int32_t>(len), reinterpret_cast<uint8_t*>(key.data()), n);
  key.resize(n - 1);
  return key;
}

}  // namespace platform
