// Numbers as text in the invariant (en-US) form: parsing into an exact decimal, rounding to a
// fixed scale, and formatting.
#pragma once

#include <platform/base.h>

#include <string>

namespace oleaut {

typedef __int128 Int128;

// value = (negative ? -1 : 1) * digits * 10^exponent; digits holds no leading zeros ("" is 0).
struct DecimalText {
  bool negative = false;
  std::string digits;
  int exponent = 0;
};

// Parses blanks, an optional sign, digits with "," group separators, an optional "." fraction
// and an optional exponent, then blanks; or "&H" hex / "&O" octal digits. False when the text
// is no number.
bool ParseNumber(const OLECHAR* text, size_t length, DecimalText* out);

// The value rounded half to even to `scale` decimal places, as an integer count of 10^-scale
// units; false when that does not fit in about 38 digits.
bool RoundToScale(const DecimalText& value, int scale, Int128* out);

// The value as the nearest double; false when it is beyond the double range.
bool ToDouble(const DecimalText& value, double* out);

// An integer divided by 10^scale, rounded half to even.
Int128 DivideRounded(Int128 value, int scale);

// 10^n for 0 <= n <= 38.
Int128 PowerOfTen(int n);

std::u16string FormatInteger(Int128 value);
// 15 significant digits for doubles, 7 for floats; exponent form beyond those, "1E+20", "1E-05".
std::u16string FormatDouble(double value, int significant_digits);
// A scaled integer (currency, decimal) with its trailing fraction zeros dropped: 12345/10^4 is
// "1.2345", 10000/10^4 is "1".
std::u16string FormatScaled(Int128 value, int scale);

}  // namespace oleaut
