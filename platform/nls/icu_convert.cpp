#include "nls/icu_convert.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "nls/ascii_runs.h"

namespace platform::nls {
namespace {

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// A converter keeps conversion state, so every thread has its own, one per page it used.
thread_local std::vector<std::pair<UINT, ConverterPtr>> t_converters;

UConverter* ConverterFor(const CodePage& cp) {
  for (auto& [id, converter] : t_converters) {
    if (id == cp.id) {
      ucnv_reset(converter.get());
      return converter.get();
    }
  }
  UErrorCode status = U_ZERO_ERROR;
  ConverterPtr converter(ucnv_open(cp.icuName, &status));
  if (U_FAILURE(status)) return nullptr;
  t_converters.emplace_back(cp.id, std::move(converter));
  return t_converters.back().second.get();
}

struct ToUnicodeContext {
  bool strict;
  UChar replacement;
};

// Implements UConverterToUCallback: undecodable bytes become the page's replacement character,
// or stop the conversion when the caller asked for MB_ERR_INVALID_CHARS.
void ToUnicodeCallback(const void* context, UConverterToUnicodeArgs* args, const char*, int32_t,
                       UConverterCallbackReason reason, UErrorCode* err) {
  if (reason > UCNV_IRREGULAR) return;
  const auto* ctx = static_cast<const ToUnicodeContext*>(context);
  if (ctx->strict) return;
  *err = U_ZERO_ERROR;
  ucnv_cbToUWriteUChars(args, &ctx->replacement, 1, 0, err);
}

struct FromUnicodeContext {
  const char* bytes;
  int32_t length;
  bool used;
};

// Implements UConverterFromUCallback: a character the page cannot hold becomes the default
// character, and the caller learns that one was used.
void FromUnicodeCallback(const void* context, UConverterFromUnicodeArgs* args, const UChar*, int32_t, UChar32,
                         UConverterCallbackReason reason, UErrorCode* err) {
  if (reason > UCNV_IRREGULAR) return;
  auto* ctx = static_cast<FromUnicodeContext*>(const_cast<void*>(context));
  ctx->used = true;
  *err = U_ZERO_ERROR;
  ucnv_cbFromUWriteBytes(args, ctx->bytes, ctx->length, 0, err);
}

// Runs the whole input through the converter; without dst it counts through a scratch buffer.
template <class From, class To, class Step>
UErrorCode Run(const From* src, size_t n, To* dst, size_t cap, size_t* count, Step step) {
  const From* s = src;
  const From* end = src + n;
  To scratch[512];
  size_t total = 0;
  for (;;) {
    To* begin = dst ? dst : scratch;
    To* t = begin;
    To* tEnd = dst ? dst + cap : scratch + 512;
    UErrorCode status = U_ZERO_ERROR;
    step(&t, tEnd, &s, end, &status);
    total += t - begin;
    if (status == U_BUFFER_OVERFLOW_ERROR && !dst) continue;
    *count = total;
    return status;
  }
}

int Fail(DWORD error) {
  SetLastError(error);
  return -1;
}

int Finish(UErrorCode status, size_t count) {
  if (status == U_BUFFER_OVERFLOW_ERROR) return Fail(ERROR_INSUFFICIENT_BUFFER);
  if (U_FAILURE(status)) return Fail(ERROR_NO_UNICODE_TRANSLATION);
  if (count > 0x7FFFFFFF) return Fail(ERROR_INVALID_PARAMETER);
  return static_cast<int>(count);
}

int Normalize(const UNormalizer2* form, const char16_t* src, size_t n, char16_t* dst, size_t cap) {
  UErrorCode status = U_ZERO_ERROR;
  const int32_t len = unorm2_normalize(form, src, static_cast<int32_t>(n), dst,
                                       dst ? static_cast<int32_t>(std::min<size_t>(cap, 0x7FFFFFFF)) : 0, &status);
  if (status == U_BUFFER_OVERFLOW_ERROR && !dst) return len;
  return Finish(status, len);
}

// The marks left over after composition: dropped (WC_DISCARDNS), or the base with its marks
// becomes one character that no code page holds, so that it turns into the default character.
void SettleMarks(std::u16string* text, bool discard) {
  constexpr char16_t kUnmappable = 0xFFFF;
  std::u16string out;
  out.reserve(text->size());
  for (size_t i = 0; i < text->size();) {
    UChar32 c;
    const size_t start = i;
    U16_NEXT(text->data(), i, text->size(), c);
    if (u_charType(c) != U_NON_SPACING_MARK || out.empty()) {
      out.append(*text, start, i - start);
    } else if (!discard && out.back() != kUnmappable) {
      out.back() = kUnmappable;
      if (out.size() >= 2 && U16_IS_LEAD(out[out.size() - 2])) out.erase(out.size() - 2, 1);
    }
  }
  text->swap(out);
}

void PrepareToUnicode(UConverter* converter, ToUnicodeContext* ctx) {
  UErrorCode status = U_ZERO_ERROR;
  ucnv_setToUCallBack(converter, ToUnicodeCallback, ctx, nullptr, nullptr, &status);
  ucnv_setFallback(converter, TRUE);
}

// What each byte of a single-byte page decodes to with flags 0: the one unit ICU makes of the
// byte on its own. Large texts then decode by lookup, several times faster than through ICU.
struct ByteTable {
  char16_t units[256];
  bool keepsAscii;  // every byte below 0x80 decodes to itself
};

// Built once per page and never freed; nullptr for a page where some byte makes other than one
// unit. The lock guards the map only: a table is read-only once built.
const ByteTable* ByteTableFor(const CodePage& cp) {
  if (cp.maxCharSize != 1) return nullptr;
  static std::mutex mutex;
  static auto* tables = new std::map<UINT, const ByteTable*>;
  std::lock_guard<std::mutex> lock(mutex);
  auto found = tables->find(cp.id);
  if (found != tables->end()) return found->second;
  UConverter* converter = ConverterFor(cp);
  if (!converter) return nullptr;
  ToUnicodeContext ctx{false, cp.invalidChar};
  PrepareToUnicode(converter, &ctx);
  auto table = std::make_unique<ByteTable>();
  for (int b = 0; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    const char* s = &byte;
    UChar units[4];
    UChar* t = units;
    UErrorCode status = U_ZERO_ERROR;
    ucnv_reset(converter);
    ucnv_toUnicode(converter, &t, units + 4, &s, &byte + 1, nullptr, TRUE, &status);
    if (U_FAILURE(status) || t - units != 1) {
      table.reset();
      break;
    }
    table->units[b] = units[0];
  }
  if (table) {
    table->keepsAscii = true;
    for (int b = 0; b < 0x80; ++b) table->keepsAscii = table->keepsAscii && table->units[b] == b;
  }
  return (*tables)[cp.id] = table.release();
}

int DecodeByTable(const ByteTable& table, const char* src, size_t n, char16_t* dst, size_t cap) {
  if (n > 0x7FFFFFFF) return Fail(ERROR_INVALID_PARAMETER);
  if (!dst) return static_cast<int>(n);
  const size_t count = std::min(n, cap);
  const auto* bytes = reinterpret_cast<const unsigned char*>(src);
  for (size_t i = 0; i < count;) {
    if (table.keepsAscii) i += WidenAscii(bytes + i, count - i, dst + i, count - i);
    if (i < count) {
      dst[i] = table.units[bytes[i]];
      ++i;
    }
  }
  return count < n ? Fail(ERROR_INSUFFICIENT_BUFFER) : static_cast<int>(n);
}

}  // namespace

int IcuToUnicode(const CodePage& cp, DWORD flags, const char* src, size_t n, char16_t* dst, size_t cap) {
  if (!(flags & (MB_ERR_INVALID_CHARS | MB_COMPOSITE))) {
    if (const ByteTable* table = ByteTableFor(cp)) return DecodeByTable(*table, src, n, dst, cap);
  }
  UConverter* converter = ConverterFor(cp);
  if (!converter) return Fail(ERROR_INVALID_PARAMETER);
  ToUnicodeContext ctx{(flags & MB_ERR_INVALID_CHARS) != 0, cp.invalidChar};
  PrepareToUnicode(converter, &ctx);
  auto step = [converter](UChar** t, UChar* tEnd, const char** s, const char* end, UErrorCode* st) {
    ucnv_toUnicode(converter, t, tEnd, s, end, nullptr, TRUE, st);
  };
  size_t count = 0;
  if (!(flags & MB_COMPOSITE)) {
    const UErrorCode converted = Run(src, n, dst, cap, &count, step);
    return Finish(converted, count);
  }

  // Decomposed output: convert in full, then decompose.
  Run(src, n, static_cast<char16_t*>(nullptr), 0, &count, step);
  std::u16string composed(count, u'\0');
  ucnv_reset(converter);
  const UErrorCode converted = Run(src, n, composed.data(), composed.size(), &count, step);
  if (Finish(converted, count) < 0) return -1;
  UErrorCode nstatus = U_ZERO_ERROR;
  return Normalize(unorm2_getNFDInstance(&nstatus), composed.data(), composed.size(), dst, cap);
}

int IcuFromUnicode(const CodePage& cp, DWORD flags, const char16_t* src, size_t n, char* dst, size_t cap,
                   const char* defaultChar, size_t defaultLen, BOOL* usedDefault) {
  UConverter* converter = ConverterFor(cp);
  if (!converter) return Fail(ERROR_INVALID_PARAMETER);
  std::u16string composed;
  if (flags & WC_COMPOSITECHECK) {
    // Base characters with combining marks are first composed where Unicode has one character.
    UErrorCode nstatus = U_ZERO_ERROR;
    const UNormalizer2* nfc = unorm2_getNFCInstance(&nstatus);
    const int len = Normalize(nfc, src, n, nullptr, 0);
    if (len < 0) return len;
    composed.resize(len);
    if (Normalize(nfc, src, n, composed.data(), composed.size()) < 0) return -1;
    if (flags & (WC_DISCARDNS | WC_DEFAULTCHAR)) SettleMarks(&composed, (flags & WC_DISCARDNS) != 0);
    src = composed.data();
    n = composed.size();
  }
  FromUnicodeContext ctx{defaultChar, static_cast<int32_t>(defaultLen), false};
  UErrorCode status = U_ZERO_ERROR;
  ucnv_setFromUCallBack(converter, FromUnicodeCallback, &ctx, nullptr, nullptr, &status);
  ucnv_setFallback(converter, (flags & WC_NO_BEST_FIT_CHARS) ? FALSE : TRUE);
  auto step = [converter](char** t, char* tEnd, const UChar** s, const UChar* end, UErrorCode* st) {
    ucnv_fromUnicode(converter, t, tEnd, s, end, nullptr, TRUE, st);
  };
  size_t count = 0;
  const UErrorCode converted = Run(src, n, dst, cap, &count, step);
  const int result = Finish(converted, count);
  if (result >= 0 && usedDefault) *usedDefault = ctx.used ? TRUE : FALSE;
  return result;
}

bool LeadByteRanges(const CodePage& cp, BYTE* out, size_t cap) {
  UConverter* converter = ConverterFor(cp);
  if (!converter) return false;
  UBool starters[256] = {};
  UErrorCode status = U_ZERO_ERROR;
  ucnv_getStarters(converter, starters, &status);
  if (U_FAILURE(status)) return false;
  size_t o = 0;
  for (int b = 0x80; b < 256;) {
    if (!starters[b]) {
      ++b;
      continue;
    }
    int last = b;
    while (last + 1 < 256 && starters[last + 1]) ++last;
    if (o + 4 > cap) break;  // keep room for the closing zero pair
    out[o++] = static_cast<BYTE>(b);
    out[o++] = static_cast<BYTE>(last);
    b = last + 1;
  }
  return true;
}

bool IsLeadByte(const CodePage& cp, unsigned char b) {
  if (cp.maxCharSize != 2 || b < 0x80) return false;
  BYTE ranges[MAX_LEADBYTES] = {};
  if (!LeadByteRanges(cp, ranges, MAX_LEADBYTES)) return false;
  for (size_t i = 0; i + 1 < MAX_LEADBYTES && ranges[i]; i += 2) {
    if (b >= ranges[i] && b <= ranges[i + 1]) return true;
  }
  return false;
}

}  // namespace platform::nls
