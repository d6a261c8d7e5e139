// Conversions through ICU converters for every code page but UTF-8.
#pragma once

#include <cstddef>

#include "nls/code_pages.h"

namespace platform::nls {

// Both return the number of units written (or needed, when dst is nullptr), or -1 after setting
// the last error. Flags are the caller's, already checked.
int IcuToUnicode(const CodePage& cp, DWORD flags, const char* src, size_t n, char16_t* dst, size_t cap);
int IcuFromUnicode(const CodePage& cp, DWORD flags, const char16_t* src, size_t n, char* dst, size_t cap,
                   const char* defaultChar, size_t defaultLen, BOOL* usedDefault);

// Fills CPINFO.LeadByte: pairs of first and last lead byte, ending with a zero pair.
bool LeadByteRanges(const CodePage& cp, BYTE* out, size_t cap);

// True when b starts a two-byte character of the page.
bool IsLeadByte(const CodePage& cp, unsigned char b);

}  // namespace platform::nls
