// MultiByteToWideChar and WideCharToMultiByte: argument rules, then UTF-8's own loops or ICU.
#include <cstring>

#include "nls/code_pages.h"
#include "nls/icu_convert.h"
#include "nls/utf8.h"

namespace {

using platform::nls::CodePage;
using platform::nls::ConvertResult;

constexpr DWORD kMultiByteFlags = MB_PRECOMPOSED | MB_COMPOSITE | MB_USEGLYPHCHARS | MB_ERR_INVALID_CHARS;
// WC_ERR_INVALID_CHARS is left out because WideCharToMultiByte accepts it for UTF-8 alone.
constexpr DWORD kWideCharFlags = WC_COMPOSITECHECK | WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR | WC_NO_BEST_FIT_CHARS;

// Returns the 0 that both API functions use for failure, so a check can set the error and leave in
// one statement.
int Fail(DWORD error) {
  SetLastError(error);
  return 0;
}

// Treats both as half-open ranges, so buffers that merely touch do not overlap: 4 bytes at 100 and
// a buffer at 104 pass, while one at 103 is refused.
bool Overlap(const void* a, size_t aBytes, const void* b, size_t bBytes) {
  const auto* pa = static_cast<const char*>(a);
  const auto* pb = static_cast<const char*>(b);
  return pa < pb + bBytes && pb < pa + aBytes;
}

int FromResult(ConvertResult result, size_t written) {
  switch (result) {
    case ConvertResult::kInvalid:
      return Fail(ERROR_NO_UNICODE_TRANSLATION);
    case ConvertResult::kOverflow:
      return Fail(ERROR_INSUFFICIENT_BUFFER);
    case ConvertResult::kOk:
      break;
  }
  // Counting can go past what an int holds though the input length could not: 800 million units of
  // U+20AC need 2.4 billion UTF-8 bytes.
  return written > 0x7FFFFFFF ? Fail(ERROR_INVALID_PARAMETER) : static_cast<int>(written);
}

// Null for a page that FindCodePage does not know; both callers turn that into
// ERROR_INVALID_PARAMETER before they look at the flags.
const CodePage* LookUp(UINT codePage) {
  static const CodePage* const utf8 = platform::nls::FindCodePage(CP_UTF8);  // the common case, looked up once
  if (codePage == CP_UTF8) return utf8;
  return platform::nls::FindCodePage(platform::nls::ResolveCodePage(codePage));
}

size_t WideLength(const WCHAR* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

}  // namespace

int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCCH lpMultiByteStr, int cbMultiByte,
                               LPWSTR lpWideCharStr, int cchWideChar) {
  // An empty input is an error, not a count of 0, and -1 is the only negative length allowed. A
  // null output buffer is accepted only with size 0, which asks for the needed size.
  if (!lpMultiByteStr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
      (cchWideChar > 0 && !lpWideCharStr)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  const auto* cp = LookUp(CodePage);
  if (!cp) return Fail(ERROR_INVALID_PARAMETER);
  // The flags allowed depend on the page: UTF-8 takes only MB_ERR_INVALID_CHARS, UTF-7 none, and
  // the others the whole mask, except MB_PRECOMPOSED and MB_COMPOSITE together, which contradict
  // each other.
  if (cp->id == CP_UTF8 ? (dwFlags & ~static_cast<DWORD>(MB_ERR_INVALID_CHARS)) != 0
      : cp->id == CP_UTF7 ? dwFlags != 0
                          : (dwFlags & ~kMultiByteFlags) != 0 ||
                                (dwFlags & (MB_PRECOMPOSED | MB_COMPOSITE)) == (MB_PRECOMPOSED | MB_COMPOSITE)) {
    return Fail(ERROR_INVALID_FLAGS);
  }
  // With -1 the terminating NUL is converted too, and counted.
  const size_t n = cbMultiByte == -1 ? std::strlen(lpMultiByteStr) + 1 : static_cast<size_t>(cbMultiByte);
  // The converters take a null destination as the request to count, so a size of 0 must drop the
  // caller's pointer even when it is valid.
  char16_t* out = cchWideChar ? lpWideCharStr : nullptr;
  const size_t cap = static_cast<size_t>(cchWideChar);
  // The whole capacity is tested, in bytes, not just the part that will be written: room for 10
  // units covers 20 bytes. A counting call writes nothing and skips the test.
  if (out && Overlap(lpMultiByteStr, n, out, cap * sizeof(WCHAR))) return Fail(ERROR_INVALID_PARAMETER);

  if (!cp->icuName) {
    size_t written = 0;
    const ConvertResult result = platform::nls::Utf8ToUtf16(lpMultiByteStr, n, out, cap,
                                                            (dwFlags & MB_ERR_INVALID_CHARS) != 0, &written);
    return FromResult(result, written);
  }
  const int count = platform::nls::IcuToUnicode(*cp, dwFlags, lpMultiByteStr, n, out, cap);
  // IcuToUnicode has already set the last error when it returns -1, so only the return value is
  // translated here.
  return count < 0 ? 0 : count;
}

int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWCH lpWideCharStr, int cchWideChar,
                               LPSTR lpMultiByteStr, int cbMultiByte, LPCCH lpDefaultChar, LPBOOL lpUsedDefaultChar) {
  if (!lpWideCharStr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
      (cbMultiByte > 0 && !lpMultiByteStr)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  const auto* cp = LookUp(CodePage);
  if (!cp) return Fail(ERROR_INVALID_PARAMETER);
  const bool unicodePage = cp->id == CP_UTF8 || cp->id == CP_UTF7;
  // Every character has a UTF-8 and UTF-7 form: there is no default character to ask about.
  if (unicodePage && (lpDefaultChar || lpUsedDefaultChar)) return Fail(ERROR_INVALID_PARAMETER);
  if (cp->id == CP_UTF8 ? (dwFlags & ~static_cast<DWORD>(WC_ERR_INVALID_CHARS)) != 0
      : cp->id == CP_UTF7 ? dwFlags != 0
                          : (dwFlags & ~kWideCharFlags) != 0) {
    return Fail(ERROR_INVALID_FLAGS);
  }
  // With -1 the input must end in a NUL, which is converted and counted as well.
  const size_t n = cchWideChar == -1 ? WideLength(lpWideCharStr) + 1 : static_cast<size_t>(cchWideChar);
  char* out = cbMultiByte ? lpMultiByteStr : nullptr;
  const size_t cap = static_cast<size_t>(cbMultiByte);
  if (out && Overlap(lpWideCharStr, n * sizeof(WCHAR), out, cap)) return Fail(ERROR_INVALID_PARAMETER);

  if (!cp->icuName) {
    size_t written = 0;
    const ConvertResult result = platform::nls::Utf16ToUtf8(lpWideCharStr, n, out, cap,
                                                            (dwFlags & WC_ERR_INVALID_CHARS) != 0, &written);
    return FromResult(result, written);
  }
  // The default character is one byte unless its first byte is a lead byte of the page and a
  // second one follows. On page 932 the bytes 0x81 0x45 form a single default of length 2, while
  // "A" stays at 1. The second byte is read only after a lead byte.
  size_t defaultLen = 1;
  if (!lpDefaultChar) {
    lpDefaultChar = "?";
  } else if (platform::nls::IsLeadByte(*cp, static_cast<unsigned char>(lpDefaultChar[0])) && lpDefaultChar[1]) {
    defaultLen = 2;  // a double-byte default character
  }
  const int count =
      platform::nls::IcuFromUnicode(*cp, dwFlags, lpWideCharStr, n, out, cap, lpDefaultChar, defaultLen, lpUsedDefaultChar);
  return count < 0 ? 0 : count;
}
