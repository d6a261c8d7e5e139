// Runs of ASCII bytes taken a block at a time: text is mostly ASCII, and every decoder that maps
// ASCII to itself shares this loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace platform::nls {

// The bits of a 64-bit word of code units that only non-ASCII units set.
template <class C>
constexpr uint64_t kNonAsciiBits = sizeof(C) == 1 ? 0x8080808080808080ULL : 0xFF80FF80FF80FF80ULL;

// Widens a run of ASCII bytes, sixteen at a time, while there is room; returns the bytes taken.
inline size_t WidenAscii(const unsigned char* s, size_t n, char16_t* dst, size_t room) {
  size_t i = 0;
#ifdef __SSE2__
  const __m128i zero = _mm_setzero_si128();
  while (n - i >= 16 && room - i >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    if (_mm_movemask_epi8(bytes)) break;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_unpacklo_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 8), _mm_unpackhi_epi8(bytes, zero));
    i += 16;
  }
#endif
  while (n - i >= 8 && room - i >= 8) {
    uint64_t w;
    std::memcpy(&w, s + i, 8);
    if (w & kNonAsciiBits<unsigned char>) break;
    for (int k = 0; k < 8; ++k) dst[i + k] = s[i + k];
    i += 8;
  }
  return i;
}

}  // namespace platform::nls
