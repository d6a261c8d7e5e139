#include "oleaut/coerce.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

#include "oleaut/date_text.h"

namespace oleaut {
namespace {

constexpr int kCurrencyScale = 4;
constexpr int kMaxDecimalScale = 28;
const Int128 kDecimalLimit = Int128(1) << 96;

BSTR AllocText(const char16_t* text, size_t length) {
  return SysAllocStringLen(text, static_cast<UINT>(length));
}

// Blank-trimmed comparison with an ASCII word; with fold, the text's case does not count.
bool IsWord(const OLECHAR* text, size_t length, const char* word, bool fold = true) {
  size_t b = 0, e = length;
  while (b < e && (text[b] == u' ' || text[b] == u'\t')) ++b;
  while (e > b && (text[e - 1] == u' ' || text[e - 1] == u'\t')) --e;
  size_t i = 0;
  for (; word[i]; ++i) {
    if (b + i >= e) return false;
    OLECHAR c = text[b + i];
    if (fold && c >= u'A' && c <= u'Z') c += 32;
    if (c != static_cast<OLECHAR>(word[i])) return false;
  }
  return b + i == e;
}

HRESULT ParseText(const Source& s, DecimalText* out) {
  return ParseNumber(s.text, s.length, out) ? S_OK : DISP_E_TYPEMISMATCH;
}

// Integers beyond this lose nothing by going through double and stay clear of Int128's edge.
bool RealToInteger(double x, Int128* out) {
  if (!std::isfinite(x)) return false;
  double r = std::nearbyint(x);  // the default rounding mode rounds half to even
  if (std::fabs(r) > 1e37) return false;
  *out = static_cast<Int128>(r);
  return true;
}

HRESULT Rescale(Int128 value, int from_scale, int to_scale, Int128* out) {
  if (from_scale >= to_scale) {
    *out = DivideRounded(value, from_scale - to_scale);
    return S_OK;
  }
  Int128 factor = PowerOfTen(to_scale - from_scale);
  Int128 limit = (Int128(1) << 120) / factor;
  if (value > limit || value < -limit) return DISP_E_OVERFLOW;
  *out = value * factor;
  return S_OK;
}

HRESULT ToCurrency(const Source& s, LONGLONG* out) {
  Int128 v = 0;
  switch (s.kind) {
    case Source::kInteger:
    case Source::kBool:
      v = s.integer * 10000;
      break;
    case Source::kReal:
      if (!RealToInteger(s.real * 10000.0, &v)) return DISP_E_OVERFLOW;
      break;
    case Source::kScaled: {
      HRESULT hr = Rescale(s.integer, s.scale, kCurrencyScale, &v);
      if (FAILED(hr)) return hr;
      break;
    }
    case Source::kText: {
      DecimalText number;
      HRESULT hr = ParseText(s, &number);
      if (FAILED(hr)) return hr;
      if (!RoundToScale(number, kCurrencyScale, &v)) return DISP_E_OVERFLOW;
      break;
    }
  }
  if (v < INT64_MIN || v > INT64_MAX) return DISP_E_OVERFLOW;
  *out = static_cast<LONGLONG>(v);
  return S_OK;
}

HRESULT DecimalFromText(const DecimalText& number, Int128* mantissa, int* scale) {
  int s = number.exponent < 0 ? -number.exponent : 0;
  if (s > kMaxDecimalScale) s = kMaxDecimalScale;
  for (; s >= 0; --s) {
    Int128 m = 0;
    if (RoundToScale(number, s, &m) && m < kDecimalLimit && m > -kDecimalLimit) {
      *mantissa = m;
      *scale = s;
      return S_OK;
    }
  }
  return DISP_E_OVERFLOW;
}

HRESULT ToDecimal(const Source& s, DECIMAL* out) {
  Int128 m = 0;
  int scale = 0;
  switch (s.kind) {
    case Source::kInteger:
    case Source::kBool:
      m = s.integer;
      break;
    case Source::kScaled:
      m = s.integer;
      scale = s.scale;
      break;
    case Source::kReal: {
      // Through the 15 significant digits that a double is shown with.
      std::u16string text = FormatDouble(s.real, 15);
      DecimalText number;
      if (!ParseNumber(text.data(), text.size(), &number)) return DISP_E_OVERFLOW;
      HRESULT hr = DecimalFromText(number, &m, &scale);
      if (FAILED(hr)) return hr;
      break;
    }
    case Source::kText: {
      DecimalText number;
      HRESULT hr = ParseText(s, &number);
      if (FAILED(hr)) return hr;
      hr = DecimalFromText(number, &m, &scale);
      if (FAILED(hr)) return hr;
      break;
    }
  }
  if (m >= kDecimalLimit || m <= -kDecimalLimit) return DISP_E_OVERFLOW;
  Int128 magnitude = m < 0 ? -m : m;
  DECIMAL d = {};
  d.scale = static_cast<BYTE>(scale);
  d.sign = m < 0 ? DECIMAL_NEG : 0;
  d.Hi32 = static_cast<ULONG>(magnitude >> 64);
  d.Lo64 = static_cast<ULONGLONG>(magnitude);
  *out = d;
  return S_OK;
}

// Correctly rounded: one division of two exact doubles, or else through the decimal text.
HRESULT ScaledToDouble(Int128 value, int scale, double* out) {
  const Int128 exact_limit = Int128(1) << 53;
  if (value == 0) {
    *out = 0.0;
    return S_OK;
  }
  if (scale <= 22 && value < exact_limit && value > -exact_limit) {
    *out = static_cast<double>(value) / static_cast<double>(PowerOfTen(scale));
    return S_OK;
  }
  DecimalText number;
  number.negative = value < 0;
  std::u16string digits = FormatInteger(number.negative ? -value : value);
  for (char16_t c : digits) number.digits.push_back(static_cast<char>(c));
  number.exponent = -scale;
  return ToDouble(number, out) ? S_OK : DISP_E_OVERFLOW;
}

HRESULT ToDate(const Source& s, DATE* out) {
  if (s.kind == Source::kText) {
    return ParseDate(s.text, s.length, out) ? S_OK : DISP_E_TYPEMISMATCH;
  }
  double d = 0.0;
  HRESULT hr = ToDouble(s, &d);
  if (FAILED(hr)) return hr;
  if (!IsValidDate(d)) return DISP_E_OVERFLOW;
  *out = d;
  return S_OK;
}

}  // namespace

HRESULT ReadSource(const VARIANT* v, Source* out) {
  // Filled in place rather than copied: the copy showed in profiles of the hot path.
  Source& s = *out;
  s.kind = Source::kInteger;
  s.vt = V_VT(v);
  switch (V_VT(v)) {
    case VT_EMPTY: s.integer = 0; break;
    case VT_I1: s.integer = V_I1(v); break;
    case VT_UI1: s.integer = V_UI1(v); break;
    case VT_I2: s.integer = V_I2(v); break;
    case VT_UI2: s.integer = V_UI2(v); break;
    case VT_I4: s.integer = V_I4(v); break;
    case VT_INT: s.integer = V_INT(v); break;
    case VT_UI4: s.integer = V_UI4(v); break;
    case VT_UINT: s.integer = V_UINT(v); break;
    case VT_I8: s.integer = V_I8(v); break;
    case VT_UI8: s.integer = V_UI8(v); break;
    case VT_BOOL:
      s.kind = Source::kBool;
      s.integer = V_BOOL(v) ? -1 : 0;
      break;
    case VT_R4: s.kind = Source::kReal; s.real = V_R4(v); break;
    case VT_R8: s.kind = Source::kReal; s.real = V_R8(v); break;
    case VT_DATE: s.kind = Source::kReal; s.real = V_DATE(v); break;
    case VT_CY:
      s.kind = Source::kScaled;
      s.integer = V_CY(v).int64;
      s.scale = kCurrencyScale;
      break;
    case VT_DECIMAL: {
      const DECIMAL& d = V_DECIMAL(v);
      if (d.scale > kMaxDecimalScale) return E_INVALIDARG;
      Int128 magnitude = (Int128(d.Hi32) << 64) | Int128(d.Lo64);
      s.kind = Source::kScaled;
      s.integer = (d.sign & DECIMAL_NEG) ? -magnitude : magnitude;
      s.scale = d.scale;
      break;
    }
    case VT_BSTR:
      s.kind = Source::kText;
      s.text = V_BSTR(v) ? V_BSTR(v) : u"";
      s.length = SysStringLen(V_BSTR(v));
      break;
    default:
      return DISP_E_BADVARTYPE;
  }
  return S_OK;
}

HRESULT ToInteger(const Source& s, Int128 min, Int128 max, Int128* out) {
  Int128 v = 0;
  switch (s.kind) {
    case Source::kInteger:
    case Source::kBool:
      // A boolean counts as the VT_I2 -1 or 0, so true overflows every unsigned type.
      v = s.integer;
      break;
    case Source::kReal:
      if (!RealToInteger(s.real, &v)) return DISP_E_OVERFLOW;
      break;
    case Source::kScaled:
      v = DivideRounded(s.integer, s.scale);
      break;
    case Source::kText: {
      DecimalText number;
      HRESULT hr = ParseText(s, &number);
      if (FAILED(hr)) return hr;
      if (!RoundToScale(number, 0, &v)) return DISP_E_OVERFLOW;
      break;
    }
  }
  if (v < min || v > max) return DISP_E_OVERFLOW;
  *out = v;
  return S_OK;
}

HRESULT ToDouble(const Source& s, double* out) {
  switch (s.kind) {
    case Source::kInteger:
    case Source::kBool:
      *out = static_cast<double>(s.integer);
      return S_OK;
    case Source::kReal:
      *out = s.real;
      return S_OK;
    case Source::kScaled:
      return ScaledToDouble(s.integer, s.scale, out);
    case Source::kText: {
      DecimalText number;
      HRESULT hr = ParseText(s, &number);
      if (FAILED(hr)) return hr;
      return ToDouble(number, out) ? S_OK : DISP_E_OVERFLOW;
    }
  }
  return E_UNEXPECTED;
}

HRESULT ToBool(const Source& s, VARIANT_BOOL* out) {
  bool value = false;
  switch (s.kind) {
    case Source::kInteger:
    case Source::kBool:
      value = s.integer != 0;
      break;
    case Source::kReal:
      value = s.real != 0.0;
      break;
    case Source::kScaled:
      value = s.integer != 0;
      break;
    case Source::kText: {
      // "#TRUE#" and "#FALSE#" are the locale-independent spellings, matched exactly.
      if (IsWord(s.text, s.length, "true") || IsWord(s.text, s.length, "#TRUE#", false)) {
        value = true;
      } else if (IsWord(s.text, s.length, "false") || IsWord(s.text, s.length, "#FALSE#", false)) {
        value = false;
      } else {
        double d = 0.0;
        HRESULT hr = ToDouble(s, &d);
        if (FAILED(hr)) return hr;
        value = d != 0.0;
      }
      break;
    }
  }
  *out = value ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT ToText(const Source& s, bool alpha, BSTR* out) {
  std::u16string text;
  switch (s.kind) {
    case Source::kInteger: {
      if (s.vt == VT_EMPTY) break;
      // The common case without a heap string; every integer type fits in 64 bits plus a sign.
      char16_t buffer[24];
      char16_t* end = buffer + 24;
      char16_t* p = end;
      bool negative = s.integer < 0;
      uint64_t rest = static_cast<uint64_t>(negative ? -s.integer : s.integer);
      do {
        *--p = static_cast<char16_t>(u'0' + rest % 10);
        rest /= 10;
      } while (rest != 0);
      if (negative) *--p = u'-';
      BSTR result = AllocText(p, end - p);
      if (!result) return E_OUTOFMEMORY;
      *out = result;
      return S_OK;
    }
    case Source::kBool:
      if (alpha) {
        text = s.integer ? u"True" : u"False";
      } else {
        text = s.integer ? u"-1" : u"0";
      }
      break;
    case Source::kReal:
      if (s.vt == VT_DATE) {
        if (!FormatDate(s.real, &text)) return E_INVALIDARG;
      } else {
        text = FormatDouble(s.real, s.vt == VT_R4 ? 7 : 15);
      }
      break;
    case Source::kScaled:
      text = FormatScaled(s.integer, s.scale);
      break;
    case Source::kText:
      text.assign(s.text, s.length);
      break;
  }
  BSTR result = AllocText(text.data(), text.size());
  if (!result) return E_OUTOFMEMORY;
  *out = result;
  return S_OK;
}

// An integral target with the range of R, stored into its field of type T.
template <class R, class T>
HRESULT ToIntegral(const Source& s, T* dst) {
  Int128 i = 0;
  HRESULT hr = ToInteger(s, std::numeric_limits<R>::min(), std::numeric_limits<R>::max(), &i);
  if (SUCCEEDED(hr)) *dst = static_cast<T>(i);
  return hr;
}

HRESULT ToScalar(const Source& s, bool alpha, VARTYPE vt, VARIANT* out) {
  HRESULT hr = S_OK;
  switch (vt) {
    case VT_I1:
      hr = ToIntegral<int8_t>(s, &V_I1(out));
      break;
    case VT_UI1:
      hr = ToIntegral<uint8_t>(s, &V_UI1(out));
      break;
    case VT_I2:
      hr = ToIntegral<int16_t>(s, &V_I2(out));
      break;
    case VT_UI2:
      hr = ToIntegral<uint16_t>(s, &V_UI2(out));
      break;
    case VT_I4:
    case VT_INT:
      hr = ToIntegral<int32_t>(s, &V_I4(out));
      break;
    case VT_UI4:
    case VT_UINT:
      hr = ToIntegral<uint32_t>(s, &V_UI4(out));
      break;
    case VT_I8:
      hr = ToIntegral<int64_t>(s, &V_I8(out));
      break;
    case VT_UI8:
      hr = ToIntegral<uint64_t>(s, &V_UI8(out));
      break;
    case VT_R4: {
      double d = 0.0;
      if (SUCCEEDED(hr = ToDouble(s, &d))) {
        if (std::isfinite(d) && std::fabs(d) > FLT_MAX) return DISP_E_OVERFLOW;
        V_R4(out) = static_cast<FLOAT>(d);
      }
      break;
    }
    case VT_R8:
      hr = ToDouble(s, &V_R8(out));
      break;
    case VT_DATE:
      hr = ToDate(s, &V_DATE(out));
      break;
    case VT_CY:
      hr = ToCurrency(s, &V_CY(out).int64);
      break;
    case VT_BOOL:
      hr = ToBool(s, &V_BOOL(out));
      break;
    case VT_BSTR:
      hr = ToText(s, alpha, &V_BSTR(out));
      break;
    case VT_DECIMAL: {
      DECIMAL d;
      if (SUCCEEDED(hr = ToDecimal(s, &d))) {
        V_DECIMAL(out) = d;
      }
      break;
    }
    default:
      return DISP_E_BADVARTYPE;
  }
  if (SUCCEEDED(hr)) V_VT(out) = vt;
  return hr;
}

}  // namespace oleaut
