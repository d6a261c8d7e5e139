#include "nls/utf8.h"

#include <cstdint>
#include <cstring>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "nls/ascii_runs.h"

namespace platform::nls {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Narrows a run of ASCII units, eight at a time, while there is room; returns the units taken.
inline size_t NarrowAscii(const char16_t* s, size_t n, char* dst, size_t room) {
  size_t i = 0;
#ifdef __SSE2__
  const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
  while (n - i >= 16 && room - i >= 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 8));
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(_mm_or_si128(a, b), high), _mm_setzero_si128())) != 0xFFFF)
      break;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(a, b));
    i += 16;
  }
#endif
  while (n - i >= 4 && room - i >= 4) {
    uint64_t w;
    std::memcpy(&w, s + i, 8);
    if (w & kNonAsciiBits<char16_t>) break;
    for (int k = 0; k < 4; ++k) dst[i + k] = static_cast<char>(s[i + k]);
    i += 4;
  }
  return i;
}

// Counts the leading ASCII code units (bytes or UTF-16 units), a 64-bit word at a time.
template <class C>
inline size_t CountAscii(const C* s, size_t n) {
  constexpr size_t kPerWord = 8 / sizeof(C);
  size_t i = 0;
  while (n - i >= kPerWord) {
    uint64_t w;
    std::memcpy(&w, s + i, 8);
    if (w & kNonAsciiBits<C>) break;
    i += kPerWord;
  }
  return i;
}

// Appends a code point as UTF-16; with kCount only counts.
template <bool kCount>
inline bool PutUtf16(char32_t cp, char16_t* dst, size_t cap, size_t& o) {
  const size_t units = cp >= 0x10000 ? 2 : 1;
  if constexpr (!kCount) {
    if (cap - o < units) return false;
    if (units == 1) {
      dst[o] = static_cast<char16_t>(cp);
    } else {
      cp -= 0x10000;
      dst[o] = static_cast<char16_t>(0xD800 + (cp >> 10));
      dst[o + 1] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
  }
  o += units;
  return true;
}

template <bool kCount>
ConvertResult Decode(const unsigned char* s, size_t n, char16_t* dst, size_t cap, bool strict, size_t* written) {
  size_t i = 0, o = 0;
  while (i < n) {
    // Paths and most text are ASCII: take it in blocks while it is.
    const size_t run = kCount ? CountAscii(s + i, n - i) : WidenAscii(s + i, n - i, dst + o, cap - o);
    i += run;
    o += run;
    if (i >= n) break;
    const unsigned c = s[i];
    if (c < 0x80) {
      // The rest of an ASCII run, shorter than a block.
      do {
        if (!PutUtf16<kCount>(s[i], dst, cap, o)) return ConvertResult::kOverflow;
        ++i;
      } while (i < n && s[i] < 0x80);
      continue;
    }
    size_t len = 0;
    char32_t cp = 0;
    unsigned lo = 0x80, hi = 0xBF;  // the range of the second byte, which excludes overlongs and surrogates
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0F;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    }
    size_t k = 1;
    if (len) {
      for (; k < len && i + k < n; ++k) {
        const unsigned b = s[i + k];
        if (k == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) break;
        cp = (cp << 6) | (b & 0x3F);
      }
    }
    if (!len || k < len) {
      if (strict) return ConvertResult::kInvalid;
      cp = kReplacement;
      len = k;  // the maximal ill-formed subpart
    }
    if (!PutUtf16<kCount>(cp, dst, cap, o)) return ConvertResult::kOverflow;
    i += len;
  }
  *written = o;
  return ConvertResult::kOk;
}

template <bool kCount>
inline bool PutUtf8(char32_t cp, char* dst, size_t cap, size_t& o) {
  const size_t len = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
  if constexpr (!kCount) {
    if (cap - o < len) return false;
    char* p = dst + o;
    switch (len) {
      case 1:
        p[0] = static_cast<char>(cp);
        break;
      case 2:
        p[0] = static_cast<char>(0xC0 | (cp >> 6));
        p[1] = static_cast<char>(0x80 | (cp & 0x3F));
        break;
      case 3:
        p[0] = static_cast<char>(0xE0 | (cp >> 12));
        p[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        p[2] = static_cast<char>(0x80 | (cp & 0x3F));
        break;
      default:
        p[0] = static_cast<char>(0xF0 | (cp >> 18));
        p[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        p[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        p[3] = static_cast<char>(0x80 | (cp & 0x3F));
        break;
    }
  }
  o += len;
  return true;
}

template <bool kCount>
ConvertResult Encode(const char16_t* s, size_t n, char* dst, size_t cap, bool strict, size_t* written) {
  size_t i = 0, o = 0;
  while (i < n) {
    const size_t run = kCount ? CountAscii(s + i, n - i) : NarrowAscii(s + i, n - i, dst + o, cap - o);
    i += run;
    o += run;
    if (i >= n) break;
    char32_t cp = s[i];
    size_t units = 1;
    if (cp >= 0xD800 && cp <= 0xDFFF) {
      if (cp <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
        units = 2;
      } else {
        if (strict) return ConvertResult::kInvalid;
        cp = kReplacement;
      }
    }
    if (!PutUtf8<kCount>(cp, dst, cap, o)) return ConvertResult::kOverflow;
    i += units;
  }
  *written = o;
  return ConvertResult::kOk;
}

}  // namespace

ConvertResult Utf8ToUtf16(const char* src, size_t n, char16_t* dst, size_t cap, bool strict, size_t* written) {
  const auto* s = reinterpret_cast<const unsigned char*>(src);
  return dst ? Decode<false>(s, n, dst, cap, strict, written) : Decode<true>(s, n, nullptr, 0, strict, written);
}

ConvertResult Utf16ToUtf8(const char16_t* src, size_t n, char* dst, size_t cap, bool strict, size_t* written) {
  return dst ? Encode<false>(src, n, dst, cap, strict, written) : Encode<true>(src, n, nullptr, 0, strict, written);
}

namespace {

template <class Out, class In, class Convert>
bool ConvertWhole(In in, bool strict, Out& out, Convert convert) {
  size_t units = 0;
  if (convert(in.data(), in.size(), nullptr, 0, strict, &units) != ConvertResult::kOk) return false;
  Out result(units, typename Out::value_type());
  convert(in.data(), in.size(), result.data(), result.size(), strict, &units);
  out = std::move(result);
  return true;
}

}  // namespace

std::u16string ToUtf16(std::string_view s) {
  std::u16string out;
  ConvertWhole(s, false, out, Utf8ToUtf16);
  return out;
}

std::string ToUtf8(std::u16string_view s) {
  std::string out;
  ConvertWhole(s, false, out, Utf16ToUtf8);
  return out;
}

bool ToUtf16Strict(std::string_view s, std::u16string& out) { return ConvertWhole(s, true, out, Utf8ToUtf16); }

}  // namespace platform::nls
