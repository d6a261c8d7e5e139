#include "oleaut/number_text.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace oleaut {
namespace {

// Exponents beyond this make every target overflow or round to zero anyway.
constexpr int kExponentClamp = 100000;
constexpr size_t kMaxInt128Digits = 38;

bool IsBlank(OLECHAR c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == 0x00A0;
}
bool IsDigit(OLECHAR c) { return c >= u'0' && c <= u'9'; }

int DigitValue(OLECHAR c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return 99;
}

void Normalize(DecimalText* value) {
  size_t lead = value->digits.find_first_not_of('0');
  if (lead == std::string::npos) {
    value->digits.clear();
    value->exponent = 0;
    return;
  }
  value->digits.erase(0, lead);
  size_t last = value->digits.find_last_not_of('0');
  value->exponent += static_cast<int>(value->digits.size() - 1 - last);
  value->digits.erase(last + 1);
}

// "&H1F" or "&O17": the digits after the prefix, as an unsigned value.
bool ParseRadix(const OLECHAR* p, const OLECHAR* end, int radix, DecimalText* out) {
  if (p == end) return false;
  Int128 value = 0;
  const Int128 saturate = Int128(1) << 100;
  for (; p != end; ++p) {
    int d = DigitValue(*p);
    if (d >= radix) return false;
    if (value < saturate) value = value * radix + d;
  }
  out->negative = false;
  out->exponent = 0;
  out->digits.clear();
  std::u16string text = FormatInteger(value);
  for (char16_t c : text) out->digits.push_back(static_cast<char>(c));
  Normalize(out);
  return true;
}

}  // namespace

Int128 PowerOfTen(int n) {
  Int128 p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

bool ParseNumber(const OLECHAR* text, size_t length, DecimalText* out) {
  if (!text) return false;
  const OLECHAR* p = text;
  const OLECHAR* end = text + length;
  while (p != end && IsBlank(*p)) ++p;
  while (end != p && IsBlank(end[-1])) --end;
  if (p == end) return false;

  if (*p == u'&' && end - p >= 2) {
    OLECHAR r = p[1];
    if (r == u'H' || r == u'h') return ParseRadix(p + 2, end, 16, out);
    if (r == u'O' || r == u'o') return ParseRadix(p + 2, end, 8, out);
    return false;
  }

  DecimalText value;
  if (*p == u'+' || *p == u'-') {
    value.negative = *p == u'-';
    ++p;
  }
  bool any_digit = false;
  for (; p != end; ++p) {
    if (IsDigit(*p)) {
      value.digits.push_back(static_cast<char>(*p));
      any_digit = true;
    } else if (*p == u',' && any_digit) {
      continue;
    } else {
      break;
    }
  }
  int fraction_digits = 0;
  if (p != end && *p == u'.') {
    for (++p; p != end && IsDigit(*p); ++p) {
      value.digits.push_back(static_cast<char>(*p));
      ++fraction_digits;
      any_digit = true;
    }
  }
  if (!any_digit) return false;
  long exponent = 0;
  if (p != end && (*p == u'e' || *p == u'E')) {
    ++p;
    bool negative_exponent = false;
    if (p != end && (*p == u'+' || *p == u'-')) {
      negative_exponent = *p == u'-';
      ++p;
    }
    if (p == end || !IsDigit(*p)) return false;
    for (; p != end && IsDigit(*p); ++p) {
      if (exponent < kExponentClamp) exponent = exponent * 10 + (*p - u'0');
    }
    if (negative_exponent) exponent = -exponent;
  }
  if (p != end) return false;
  value.exponent = static_cast<int>(exponent) - fraction_digits;
  Normalize(&value);
  *out = value;
  return true;
}

bool RoundToScale(const DecimalText& value, int scale, Int128* out) {
  if (value.digits.empty()) {
    *out = 0;
    return true;
  }
  long shift = long(value.exponent) + scale;
  long length = static_cast<long>(value.digits.size());
  Int128 result = 0;
  if (shift >= 0) {
    if (length + shift > long(kMaxInt128Digits)) return false;
    for (char c : value.digits) result = result * 10 + (c - '0');
    result *= PowerOfTen(static_cast<int>(shift));
  } else {
    long keep = length + shift;  // digits left of the rounding point
    if (keep > long(kMaxInt128Digits)) return false;
    if (keep >= 0) {
      for (long i = 0; i < keep; ++i) result = result * 10 + (value.digits[i] - '0');
      char first_dropped = value.digits[keep];
      bool more = length - keep > 1;  // normalized: anything after it is non-zero
      if (first_dropped > '5' || (first_dropped == '5' && (more || (result & 1)))) ++result;
    }
  }
  *out = value.negative ? -result : result;
  return true;
}

bool ToDouble(const DecimalText& value, double* out) {
  if (value.digits.empty()) {
    *out = 0.0;
    return true;
  }
  std::string text = value.digits + "e" + std::to_string(value.exponent);
  double result = 0.0;
  auto parsed = std::from_chars(text.data(), text.data() + text.size(), result);
  if (parsed.ec == std::errc::result_out_of_range) {
    // Below the smallest double the value is zero; above the largest it does not fit.
    if (value.exponent + long(value.digits.size()) > 0) return false;
    result = 0.0;
  } else if (parsed.ec != std::errc()) {
    return false;
  }
  *out = value.negative ? -result : result;
  return true;
}

Int128 DivideRounded(Int128 value, int scale) {
  if (scale <= 0) return value;
  Int128 divisor = PowerOfTen(scale);
  Int128 quotient = value / divisor;
  Int128 remainder = value % divisor;
  Int128 twice = (remainder < 0 ? -remainder : remainder) * 2;
  if (twice > divisor || (twice == divisor && (quotient & 1))) quotient += value < 0 ? -1 : 1;
  return quotient;
}

std::u16string FormatInteger(Int128 value) {
  char16_t buffer[48];
  char16_t* p = buffer + sizeof(buffer) / sizeof(buffer[0]);
  bool negative = value < 0;
  // Work on the negative side, which holds the most negative value too.
  Int128 rest = negative ? value : -value;
  do {
    *--p = static_cast<char16_t>(u'0' - static_cast<int>(rest % 10));
    rest /= 10;
  } while (rest != 0);
  if (negative) *--p = u'-';
  return std::u16string(p, buffer + sizeof(buffer) / sizeof(buffer[0]));
}

std::u16string FormatDouble(double value, int significant_digits) {
  if (value == 0.0) return u"0";
  if (std::isnan(value)) return u"NaN";
  if (std::isinf(value)) return value < 0 ? u"-Infinity" : u"Infinity";
  char buffer[64];
  std::to_chars_result written;
  if (significant_digits <= 7) {
    written = std::to_chars(buffer, buffer + sizeof(buffer), static_cast<float>(value),
                            std::chars_format::general, significant_digits);
  } else {
    written = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::general,
                            significant_digits);
  }
  std::u16string text;
  for (char* p = buffer; p != written.ptr; ++p) text.push_back(*p == 'e' ? u'E' : char16_t(*p));
  return text;
}

std::u16string FormatScaled(Int128 value, int scale) {
  if (scale <= 0) return FormatInteger(value);
  Int128 divisor = PowerOfTen(scale);
  Int128 whole = value / divisor;
  Int128 fraction = value % divisor;
  if (fraction < 0) fraction = -fraction;
  // Fraction digits, most significant first, without trailing zeros.
  char16_t digits[40];
  int count = 0;
  for (int i = scale - 1; i >= 0; --i) digits[count++] = static_cast<char16_t>(u'0' + int(fraction / PowerOfTen(i) % 10));
  while (count > 0 && digits[count - 1] == u'0') --count;
  std::u16string result;
  if (value < 0 && whole == 0 && count > 0) result.push_back(u'-');
  result.append(FormatInteger(whole));
  if (count > 0) {
    result.push_back(u'.');
    result.append(digits, count);
  }
  return result;
}

}  // namespace oleaut
