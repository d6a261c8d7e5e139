// UTF-8 <-> UTF-16 for the whole platform: the loops behind CP_UTF8 (no ICU on this path: it is
// the hot one) and whole-string conversions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::nls {

enum class ConvertResult { kOk, kInvalid, kOverflow };

// Converts n bytes. With dst == nullptr only counts. Ill-formed input becomes U+FFFD (one per
// maximal ill-formed subpart) unless strict, which stops with kInvalid. *written gets the count of
// UTF-16 units produced (or needed when counting).
ConvertResult Utf8ToUtf16(const char* src, size_t n, char16_t* dst, size_t cap, bool strict, size_t* written);

// Converts n UTF-16 units. Unpaired surrogates become U+FFFD unless strict (kInvalid).
ConvertResult Utf16ToUtf8(const char16_t* src, size_t n, char* dst, size_t cap, bool strict, size_t* written);

// Whole strings (file names, resource and source texts); ill-formed input becomes U+FFFD.
std::u16string ToUtf16(std::string_view s);
std::string ToUtf8(std::u16string_view s);
// False, with out untouched, for ill-formed input.
bool ToUtf16Strict(std::string_view s, std::u16string& out);

}  // namespace platform::nls
