#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "oleaut_test_util.h"

using oleaut_test::CountingObject;
using oleaut_test::Text;
using oleaut_test::UniqueBstr;
using oleaut_test::Var;

namespace {

constexpr LONG kSentinel = static_cast<LONG>(0xdeadbeef);

// A source value of a table row.
struct Src {
  VARTYPE vt;
  LONGLONG i = 0;
  double r = 0.0;
  const char16_t* s = nullptr;
  int scale = 0;  // VT_DECIMAL: i is the magnitude, r < 0 the sign
};
Src I1(LONGLONG v) { return {VT_I1, v}; }
Src UI1(LONGLONG v) { return {VT_UI1, v}; }
Src I4(LONGLONG v) { return {VT_I4, v}; }
Src UI4(LONGLONG v) { return {VT_UI4, v}; }
Src I8(LONGLONG v) { return {VT_I8, v}; }
Src UI8(ULONGLONG v) { return {VT_UI8, static_cast<LONGLONG>(v)}; }
Src Cy(LONGLONG raw) { return {VT_CY, raw}; }
Src Bool(bool v) { return {VT_BOOL, v ? -1 : 0}; }
Src Err(LONGLONG v) { return {VT_ERROR, v}; }
Src R4(double v) { return {VT_R4, 0, v}; }
Src R8(double v) { return {VT_R8, 0, v}; }
Src Date(double v) { return {VT_DATE, 0, v}; }
Src Str(const char16_t* v) { return {VT_BSTR, 0, 0.0, v}; }
Src Dec(LONGLONG magnitude, int scale, bool negative = false) {
  return {VT_DECIMAL, magnitude, negative ? -1.0 : 0.0, nullptr, scale};
}
Src Empty() { return {VT_EMPTY}; }
Src Null() { return {VT_NULL}; }

void Build(const Src& src, VARIANT* v) {
  V_VT(v) = src.vt;
  switch (src.vt) {
    case VT_I1: V_I1(v) = static_cast<CHAR>(src.i); break;
    case VT_UI1: V_UI1(v) = static_cast<BYTE>(src.i); break;
    case VT_I2: V_I2(v) = static_cast<SHORT>(src.i); break;
    case VT_I4: V_I4(v) = static_cast<LONG>(src.i); break;
    case VT_UI4: V_UI4(v) = static_cast<ULONG>(src.i); break;
    case VT_I8: V_I8(v) = src.i; break;
    case VT_UI8: V_UI8(v) = static_cast<ULONGLONG>(src.i); break;
    case VT_CY: V_CY(v).int64 = src.i; break;
    case VT_BOOL: V_BOOL(v) = static_cast<VARIANT_BOOL>(src.i); break;
    case VT_ERROR: V_ERROR(v) = static_cast<SCODE>(src.i); break;
    case VT_R4: V_R4(v) = static_cast<float>(src.r); break;
    case VT_R8: V_R8(v) = src.r; break;
    case VT_DATE: V_DATE(v) = src.r; break;
    case VT_BSTR: V_BSTR(v) = SysAllocString(src.s); break;
    case VT_DECIMAL: {
      DECIMAL d = {};
      d.Lo64 = static_cast<ULONGLONG>(src.i);
      d.scale = static_cast<BYTE>(src.scale);
      d.sign = src.r < 0 ? DECIMAL_NEG : 0;
      V_DECIMAL(v) = d;
      V_VT(v) = VT_DECIMAL;
      break;
    }
    default: break;
  }
}

std::string Ascii(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out.push_back(c < 128 ? static_cast<char>(c) : '?');
  return out;
}

// A VARIANT as "TYPE:value".
std::string Describe(const VARIANT* v) {
  char buffer[96];
  switch (V_VT(v)) {
    case VT_EMPTY: return "EMPTY";
    case VT_NULL: return "NULL";
    case VT_I1: return "I1:" + std::to_string(V_I1(v));
    case VT_UI1: return "UI1:" + std::to_string(V_UI1(v));
    case VT_I2: return "I2:" + std::to_string(V_I2(v));
    case VT_UI2: return "UI2:" + std::to_string(V_UI2(v));
    case VT_I4: return "I4:" + std::to_string(V_I4(v));
    case VT_UI4: return "UI4:" + std::to_string(V_UI4(v));
    case VT_INT: return "INT:" + std::to_string(V_INT(v));
    case VT_UINT: return "UINT:" + std::to_string(V_UINT(v));
    case VT_I8: return "I8:" + std::to_string(V_I8(v));
    case VT_UI8: return "UI8:" + std::to_string(V_UI8(v));
    case VT_CY: return "CY:" + std::to_string(V_CY(v).int64);
    case VT_BOOL: return "BOOL:" + std::to_string(V_BOOL(v));
    case VT_R4: std::snprintf(buffer, sizeof(buffer), "R4:%.9g", V_R4(v)); return buffer;
    case VT_R8: std::snprintf(buffer, sizeof(buffer), "R8:%.17g", V_R8(v)); return buffer;
    case VT_DATE: std::snprintf(buffer, sizeof(buffer), "DATE:%.17g", V_DATE(v)); return buffer;
    case VT_BSTR: return V_BSTR(v) ? "BSTR:" + Ascii(Text(V_BSTR(v))) : "BSTR(null)";
    case VT_DECIMAL: {
      const DECIMAL& d = V_DECIMAL(v);
      std::snprintf(buffer, sizeof(buffer), "DEC:%s%llu/10^%u", (d.sign & DECIMAL_NEG) ? "-" : "",
                    static_cast<unsigned long long>(d.Lo64), d.scale);
      return buffer;
    }
    default: return "vt " + std::to_string(V_VT(v));
  }
}

struct Row {
  Src src;
  VARTYPE to;
  HRESULT hr;
  const char* expect;  // Describe() of the result when hr is S_OK
  USHORT flags = 0;
};

void RunRows(const Row* rows, size_t count) {
  for (size_t n = 0; n < count; ++n) {
    const Row& row = rows[n];
    Var src;
    Build(row.src, &src);
    std::string before = Describe(&src);
    SCOPED_TRACE(before + " -> vt " + std::to_string(row.to) + " flags " + std::to_string(row.flags));
    Var dest;
    V_VT(&dest) = VT_I4;
    V_I4(&dest) = kSentinel;
    HRESULT hr = VariantChangeTypeEx(&dest, &src, LOCALE_USER_DEFAULT, row.flags, row.to);
    EXPECT_EQ(hr, row.hr);
    if (row.hr == S_OK) {
      EXPECT_EQ(Describe(&dest), row.expect);
    } else {
      EXPECT_EQ(Describe(&dest), "I4:" + std::to_string(kSentinel));
    }
    EXPECT_EQ(Describe(&src), before);
  }
}

TEST(ChangeType, RealsRoundHalfToEvenAndOverflow) {
  const Row rows[] = {
      {R8(2.5), VT_I4, S_OK, "I4:2"},
      {R8(3.5), VT_I4, S_OK, "I4:4"},
      {R8(-2.5), VT_I4, S_OK, "I4:-2"},
      {R8(2.4999), VT_I4, S_OK, "I4:2"},
      {R8(2.5000001), VT_I4, S_OK, "I4:3"},
      {R8(-0.5), VT_I2, S_OK, "I2:0"},
      {R4(1.5), VT_UI1, S_OK, "UI1:2"},
      {R8(2147483647.4), VT_I4, S_OK, "I4:2147483647"},
      {R8(2147483647.5), VT_I4, DISP_E_OVERFLOW, nullptr},
      {R8(-2147483648.5), VT_I4, S_OK, "I4:-2147483648"},
      {R8(-2147483649.0), VT_I4, DISP_E_OVERFLOW, nullptr},
      {R8(255.5), VT_UI1, DISP_E_OVERFLOW, nullptr},
      {R8(-0.6), VT_UI4, DISP_E_OVERFLOW, nullptr},
      {R8(std::nan("")), VT_I4, DISP_E_OVERFLOW, nullptr},
      {R8(1e300), VT_I8, DISP_E_OVERFLOW, nullptr},
      {R8(1e39), VT_R4, DISP_E_OVERFLOW, nullptr},
      {R8(0.4), VT_BOOL, S_OK, "BOOL:-1"},
      {R8(0.0), VT_BOOL, S_OK, "BOOL:0"},
      {R8(1.5), VT_CY, S_OK, "CY:15000"},
      {R8(0.00005), VT_CY, S_OK, "CY:0"},
      {R8(1e300), VT_CY, DISP_E_OVERFLOW, nullptr},
      {Cy(25000), VT_I4, S_OK, "I4:2"},
      {Cy(35000), VT_I4, S_OK, "I4:4"},
      {Cy(-15000), VT_I2, S_OK, "I2:-2"},
      {{VT_I2, -300}, VT_I1, DISP_E_OVERFLOW, nullptr},
      {Cy(12345), VT_R8, S_OK, "R8:1.2344999999999999"},
      {Date(36526.75), VT_I4, S_OK, "I4:36527"},
      {Dec(15, 1), VT_I4, S_OK, "I4:2"},
      {Dec(25, 1), VT_I4, S_OK, "I4:2"},
      {Dec(12345, 2, true), VT_R8, S_OK, "R8:-123.45"},
      {Dec(1, 28), VT_R8, S_OK, "R8:9.9999999999999997e-29"},
      {Dec(150, 2), VT_BSTR, S_OK, "BSTR:1.5"},
      {Dec(5, 5, true), VT_BSTR, S_OK, "BSTR:-0.00005"},
      {Dec(123456, 4), VT_CY, S_OK, "CY:123456"},
      {Dec(5, 29), VT_I4, E_INVALIDARG, nullptr},
      {R8(0.1), VT_DECIMAL, S_OK, "DEC:1/10^1"},
  };
  RunRows(rows, std::size(rows));
}

TEST(ChangeType, IntegerRanges) {
  const Row rows[] = {
      {I4(255), VT_UI1, S_OK, "UI1:255"},
      {I4(256), VT_UI1, DISP_E_OVERFLOW, nullptr},
      {I4(-1), VT_UI1, DISP_E_OVERFLOW, nullptr},
      {I4(-128), VT_I1, S_OK, "I1:-128"},
      {I4(-129), VT_I1, DISP_E_OVERFLOW, nullptr},
      {I4(32768), VT_I2, DISP_E_OVERFLOW, nullptr},
      {I4(65535), VT_UI2, S_OK, "UI2:65535"},
      {I1(-1), VT_UI2, DISP_E_OVERFLOW, nullptr},
      {UI4(4294967295u), VT_I4, DISP_E_OVERFLOW, nullptr},
      {UI4(4294967295u), VT_UINT, S_OK, "UINT:4294967295"},
      {I4(-5), VT_INT, S_OK, "INT:-5"},
      {I8(-1), VT_UI8, DISP_E_OVERFLOW, nullptr},
      {UI8(18446744073709551615ull), VT_I8, DISP_E_OVERFLOW, nullptr},
      {UI8(18446744073709551615ull), VT_R8, S_OK, "R8:1.8446744073709552e+19"},
      {I8(9223372036854775807ll), VT_UI8, S_OK, "UI8:9223372036854775807"},
      {I8(922337203685477ll), VT_CY, S_OK, "CY:9223372036854770000"},
      {I8(922337203685478ll), VT_CY, DISP_E_OVERFLOW, nullptr},
      {I4(7), VT_DATE, S_OK, "DATE:7"},
      {I4(100000000), VT_DATE, DISP_E_OVERFLOW, nullptr},
      {I4(0), VT_BOOL, S_OK, "BOOL:0"},
      {I4(5), VT_BOOL, S_OK, "BOOL:-1"},
      {UI1(200), VT_DECIMAL, S_OK, "DEC:200/10^0"},
      {Cy(-12345), VT_DECIMAL, S_OK, "DEC:-12345/10^4"},
  };
  RunRows(rows, std::size(rows));
}

TEST(ChangeType, Booleans) {
  const Row rows[] = {
      {Bool(true), VT_I4, S_OK, "I4:-1"},
      {Bool(true), VT_I2, S_OK, "I2:-1"},
      {Bool(true), VT_UI1, DISP_E_OVERFLOW, nullptr},
      {Bool(true), VT_UINT, DISP_E_OVERFLOW, nullptr},
      {Bool(true), VT_UI8, DISP_E_OVERFLOW, nullptr},
      {Bool(true), VT_R8, S_OK, "R8:-1"},
      {Bool(true), VT_CY, S_OK, "CY:-10000"},
      {Bool(false), VT_UI1, S_OK, "UI1:0"},
      {Bool(true), VT_BSTR, S_OK, "BSTR:-1"},
      {Bool(false), VT_BSTR, S_OK, "BSTR:0"},
      {Bool(true), VT_BSTR, S_OK, "BSTR:True", VARIANT_ALPHABOOL},
      {Bool(false), VT_BSTR, S_OK, "BSTR:False", VARIANT_ALPHABOOL},
      {Bool(true), VT_BSTR, S_OK, "BSTR:True", VARIANT_LOCALBOOL},
      {Str(u"True"), VT_BOOL, S_OK, "BOOL:-1"},
      {Str(u" false "), VT_BOOL, S_OK, "BOOL:0"},
      {Str(u"TRUE"), VT_BOOL, S_OK, "BOOL:-1"},
      {Str(u"0"), VT_BOOL, S_OK, "BOOL:0"},
      {Str(u"-2.5"), VT_BOOL, S_OK, "BOOL:-1"},
      {Str(u"yes"), VT_BOOL, DISP_E_TYPEMISMATCH, nullptr},
      {Str(u"True"), VT_I4, DISP_E_TYPEMISMATCH, nullptr},
  };
  RunRows(rows, std::size(rows));
}

TEST(ChangeType, TextToNumbers) {
  const Row rows[] = {
      {Str(u"42"), VT_I4, S_OK, "I4:42"},
      {Str(u" \t-7 "), VT_I4, S_OK, "I4:-7"},
      {Str(u"+8"), VT_I2, S_OK, "I2:8"},
      {Str(u"1,234"), VT_I4, S_OK, "I4:1234"},
      {Str(u"2.5"), VT_I4, S_OK, "I4:2"},
      {Str(u"3.5"), VT_I4, S_OK, "I4:4"},
      {Str(u"1e3"), VT_I4, S_OK, "I4:1000"},
      {Str(u"1.5E-1"), VT_R8, S_OK, "R8:0.14999999999999999"},
      {Str(u".5"), VT_R8, S_OK, "R8:0.5"},
      {Str(u"&HFF"), VT_I4, S_OK, "I4:255"},
      {Str(u"&o17"), VT_I4, S_OK, "I4:15"},
      {Str(u"9223372036854775807"), VT_I8, S_OK, "I8:9223372036854775807"},
      {Str(u"-9223372036854775808"), VT_I8, S_OK, "I8:-9223372036854775808"},
      {Str(u"9223372036854775808"), VT_I8, DISP_E_OVERFLOW, nullptr},
      {Str(u"18446744073709551615"), VT_UI8, S_OK, "UI8:18446744073709551615"},
      {Str(u"99999999999"), VT_I4, DISP_E_OVERFLOW, nullptr},
      {Str(u"-1"), VT_UI4, DISP_E_OVERFLOW, nullptr},
      {Str(u"1e400"), VT_R8, DISP_E_OVERFLOW, nullptr},
      {Str(u"1e-400"), VT_R8, S_OK, "R8:0"},
      {Str(u"1e999999999999"), VT_I4, DISP_E_OVERFLOW, nullptr},
      {Str(u"12.34567"), VT_CY, S_OK, "CY:123457"},
      {Str(u"0.00015"), VT_CY, S_OK, "CY:2"},
      {Str(u"0.00025"), VT_CY, S_OK, "CY:2"},
      {Str(u"3.25"), VT_R4, S_OK, "R4:3.25"},
      {Str(u"-1.50"), VT_DECIMAL, S_OK, "DEC:-15/10^1"},
      {Str(u""), VT_I4, DISP_E_TYPEMISMATCH, nullptr},
      {Str(u"   "), VT_R8, DISP_E_TYPEMISMATCH, nullptr},
      {Str(u"abc"), VT_I4, DISP_E_TYPEMISMATCH, nullptr},
      {Str(u"12abc"), VT_I4, DISP_E_TYPEMISMATCH, nullptr},
      {Str(u"1e"), VT_R8, DISP_E_TYPEMISMATCH, nullptr},
      {Str(u"--1"), VT_I4, DISP_E_TYPEMISMATCH, nullptr},
      {Str(u","), VT_I4, DISP_E_TYPEMISMATCH, nullptr},
      {Str(u"&HZ"), VT_I4, DISP_E_TYPEMISMATCH, nullptr},
  };
  RunRows(rows, std::size(rows));
}

TEST(ChangeType, NumbersToText) {
  const Row rows[] = {
      {I4(42), VT_BSTR, S_OK, "BSTR:42"},
      {I4(-2147483647 - 1), VT_BSTR, S_OK, "BSTR:-2147483648"},
      {I8(-9223372036854775807ll - 1), VT_BSTR, S_OK, "BSTR:-9223372036854775808"},
      {UI8(18446744073709551615ull), VT_BSTR, S_OK, "BSTR:18446744073709551615"},
      {UI1(0), VT_BSTR, S_OK, "BSTR:0"},
      {R8(0.1), VT_BSTR, S_OK, "BSTR:0.1"},
      {R8(0.1 + 0.2), VT_BSTR, S_OK, "BSTR:0.3"},
      {R8(-2.5), VT_BSTR, S_OK, "BSTR:-2.5"},
      {R8(1e20), VT_BSTR, S_OK, "BSTR:1E+20"},
      {R8(1.5e-7), VT_BSTR, S_OK, "BSTR:1.5E-07"},
      {R8(0.0001), VT_BSTR, S_OK, "BSTR:0.0001"},
      {R8(123456789012345.0), VT_BSTR, S_OK, "BSTR:123456789012345"},
      {R8(1234567890123456.0), VT_BSTR, S_OK, "BSTR:1.23456789012346E+15"},
      {R8(-0.0), VT_BSTR, S_OK, "BSTR:0"},
      {R4(0.1), VT_BSTR, S_OK, "BSTR:0.1"},
      {R4(16777216.0), VT_BSTR, S_OK, "BSTR:1.677722E+07"},
      {R4(1234567.0), VT_BSTR, S_OK, "BSTR:1234567"},
      {Cy(12345), VT_BSTR, S_OK, "BSTR:1.2345"},
      {Cy(10000), VT_BSTR, S_OK, "BSTR:1"},
      {Cy(-5000), VT_BSTR, S_OK, "BSTR:-0.5"},
      {Cy(0), VT_BSTR, S_OK, "BSTR:0"},
  };
  RunRows(rows, std::size(rows));
}

TEST(ChangeType, Dates) {
  const Row rows[] = {
      {Date(36526.0), VT_BSTR, S_OK, "BSTR:1/1/2000"},
      {Date(36526.5), VT_BSTR, S_OK, "BSTR:1/1/2000 12:00:00 PM"},
      {Date(36526.0 + 13.0 / 24 + 5.0 / 1440 + 9.0 / 86400), VT_BSTR, S_OK, "BSTR:1/1/2000 1:05:09 PM"},
      {Date(0.25), VT_BSTR, S_OK, "BSTR:6:00:00 AM"},
      {Date(0.0), VT_BSTR, S_OK, "BSTR:12:00:00 AM"},
      {Date(-1.25), VT_BSTR, S_OK, "BSTR:12/29/1899 6:00:00 AM"},
      {Date(2958465.0), VT_BSTR, S_OK, "BSTR:12/31/9999"},
      {Date(-657434.0), VT_BSTR, S_OK, "BSTR:1/1/0100"},
      {Date(3e6), VT_BSTR, E_INVALIDARG, nullptr},
      {Str(u"1/1/2000"), VT_DATE, S_OK, "DATE:36526"},
      {Str(u"2000-01-01 12:00"), VT_DATE, S_OK, "DATE:36526.5"},
      {Str(u"2000-01-01T18:00:00"), VT_DATE, S_OK, "DATE:36526.75"},
      {Str(u"12/31/99 6:00 PM"), VT_DATE, S_OK, "DATE:36525.75"},
      {Str(u"6:00 AM"), VT_DATE, S_OK, "DATE:0.25"},
      {Str(u"2/29/2001"), VT_DATE, DISP_E_TYPEMISMATCH, nullptr},
      {Str(u"13/1/2000"), VT_DATE, S_OK, "DATE:36538"},  // no month 13: day, month, year
      {Str(u"1/1/2000 25:00"), VT_DATE, DISP_E_TYPEMISMATCH, nullptr},
      {Str(u"yesterday"), VT_DATE, DISP_E_TYPEMISMATCH, nullptr},
      {R8(-657435.0), VT_DATE, DISP_E_OVERFLOW, nullptr},
      {Bool(true), VT_DATE, S_OK, "DATE:-1"},
  };
  RunRows(rows, std::size(rows));
}

TEST(ChangeType, EmptyNullErrorAndBadTypes) {
  const Row rows[] = {
      {Empty(), VT_I4, S_OK, "I4:0"},
      {Empty(), VT_R8, S_OK, "R8:0"},
      {Empty(), VT_BOOL, S_OK, "BOOL:0"},
      {Empty(), VT_BSTR, S_OK, "BSTR:"},
      {Empty(), VT_CY, S_OK, "CY:0"},
      {Empty(), VT_DATE, S_OK, "DATE:0"},
      {Empty(), VT_NULL, S_OK, "NULL"},
      {Empty(), VT_DISPATCH, DISP_E_TYPEMISMATCH, nullptr},
      {Null(), VT_NULL, S_OK, "NULL"},
      {Null(), VT_EMPTY, DISP_E_TYPEMISMATCH, nullptr},
      {Null(), VT_I4, DISP_E_TYPEMISMATCH, nullptr},
      {Null(), VT_BSTR, DISP_E_TYPEMISMATCH, nullptr},
      {Null(), VT_BOOL, DISP_E_TYPEMISMATCH, nullptr},
      {I4(3), VT_EMPTY, S_OK, "EMPTY"},
      {I4(3), VT_NULL, S_OK, "NULL"},
      {R8(2.5), VT_NULL, S_OK, "NULL"},
      {Cy(1), VT_NULL, S_OK, "NULL"},
      {Date(1.5), VT_NULL, S_OK, "NULL"},
      {Bool(true), VT_NULL, S_OK, "NULL"},
      {Dec(15, 1), VT_NULL, S_OK, "NULL"},
      {UI8(7), VT_NULL, S_OK, "NULL"},
      {Str(u"x"), VT_NULL, S_OK, "NULL"},
      {Err(5), VT_NULL, DISP_E_TYPEMISMATCH, nullptr},
      {Err(5), VT_EMPTY, DISP_E_TYPEMISMATCH, nullptr},
      {Err(5), VT_ERROR, S_OK, "vt 10"},
      {Err(5), VT_I4, DISP_E_TYPEMISMATCH, nullptr},
      {I4(5), VT_ERROR, DISP_E_TYPEMISMATCH, nullptr},
      {I4(5), VT_UNKNOWN, DISP_E_TYPEMISMATCH, nullptr},
      {Str(u"x"), VT_DISPATCH, DISP_E_TYPEMISMATCH, nullptr},
      {I4(5), VT_I4, S_OK, "I4:5"},
      {Str(u"same"), VT_BSTR, S_OK, "BSTR:same"},
      {I4(5), VT_VARIANT, DISP_E_TYPEMISMATCH, nullptr},
      {I4(5), VT_RECORD, DISP_E_TYPEMISMATCH, nullptr},
      {Null(), VT_VARIANT, DISP_E_TYPEMISMATCH, nullptr},
      {I4(5), VT_VOID, DISP_E_BADVARTYPE, nullptr},
      {I4(5), VT_HRESULT, DISP_E_BADVARTYPE, nullptr},
      {I4(5), VT_SAFEARRAY, DISP_E_BADVARTYPE, nullptr},
      {I4(5), VT_LPWSTR, DISP_E_BADVARTYPE, nullptr},
      {I4(5), VT_INT_PTR, DISP_E_BADVARTYPE, nullptr},
      {I4(5), VT_CLSID, DISP_E_BADVARTYPE, nullptr},
      {I4(5), 15, DISP_E_BADVARTYPE, nullptr},
      {I4(5), 0x7F, DISP_E_BADVARTYPE, nullptr},
      {I4(5), VT_I4 | VT_VECTOR, DISP_E_BADVARTYPE, nullptr},
      {I4(5), VT_I4 | VT_BYREF, DISP_E_TYPEMISMATCH, nullptr},
      {I4(5), VT_ARRAY | VT_I4, DISP_E_TYPEMISMATCH, nullptr},
      {{0x7F}, VT_I4, DISP_E_BADVARTYPE, nullptr},
  };
  RunRows(rows, std::size(rows));
}

TEST(ChangeType, ArgumentsReferencesAndInPlace) {
  Var dest;
  Var src;
  EXPECT_EQ(VariantChangeType(nullptr, &src, 0, VT_I4), E_INVALIDARG);
  EXPECT_EQ(VariantChangeType(&dest, nullptr, 0, VT_I4), E_INVALIDARG);

  LONG value = 42;
  V_VT(&src) = VT_I4 | VT_BYREF;
  V_I4REF(&src) = &value;
  ASSERT_EQ(VariantChangeType(&dest, &src, 0, VT_BSTR), S_OK);
  EXPECT_EQ(Describe(&dest), "BSTR:42");
  // A reference to the same type is dereferenced too.
  ASSERT_EQ(VariantChangeType(&dest, &src, 0, VT_I4), S_OK);
  EXPECT_EQ(Describe(&dest), "I4:42");

  VARIANT inner;
  V_VT(&inner) = VT_R8;
  V_R8(&inner) = 6.5;
  V_VT(&src) = VT_VARIANT | VT_BYREF;
  V_VARIANTREF(&src) = &inner;
  ASSERT_EQ(VariantChangeType(&dest, &src, 0, VT_I2), S_OK);
  EXPECT_EQ(Describe(&dest), "I2:6");

  // In place: the BSTR is replaced by the number.
  Var same;
  V_VT(&same) = VT_BSTR;
  V_BSTR(&same) = SysAllocString(u"17");
  ASSERT_EQ(VariantChangeType(&same, &same, 0, VT_UI1), S_OK);
  EXPECT_EQ(Describe(&same), "UI1:17");
  ASSERT_EQ(VariantChangeType(&same, &same, 0, VT_BSTR), S_OK);
  EXPECT_EQ(Describe(&same), "BSTR:17");
  EXPECT_EQ(VariantChangeType(&same, &same, 0, VT_BOOL), S_OK);
  EXPECT_EQ(Describe(&same), "BOOL:-1");
}

TEST(ChangeType, DispatchDefaultValueBalancesReferences) {
  struct Case {
    Src value;
    HRESULT invoke_result;
    USHORT flags;
    VARTYPE to;
    HRESULT hr;
    const char* expect;
    int invokes;
  };
  const Case cases[] = {
      {I4(7), S_OK, 0, VT_BSTR, S_OK, "BSTR:7", 1},
      {Str(u"2.5"), S_OK, 0, VT_R8, S_OK, "R8:2.5", 1},
      {Str(u"abc"), S_OK, 0, VT_I4, DISP_E_TYPEMISMATCH, nullptr, 1},
      {I4(1), S_OK, VARIANT_NOVALUEPROP, VT_I4, DISP_E_TYPEMISMATCH, nullptr, 0},
      {I4(1), DISP_E_MEMBERNOTFOUND, 0, VT_I4, DISP_E_MEMBERNOTFOUND, nullptr, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expect ? c.expect : "failure");
    CountingObject object;
    Build(c.value, &object.value);
    object.invoke_result = c.invoke_result;
    {
      Var src;
      object.PutInto(&src, VT_DISPATCH);
      Var dest;
      V_VT(&dest) = VT_I4;
      V_I4(&dest) = kSentinel;
      EXPECT_EQ(VariantChangeTypeEx(&dest, &src, LOCALE_USER_DEFAULT, c.flags, c.to), c.hr);
      if (c.hr == S_OK) {
        EXPECT_EQ(Describe(&dest), c.expect);
      } else {
        EXPECT_EQ(Describe(&dest), "I4:" + std::to_string(kSentinel));
      }
      EXPECT_EQ(object.invokes, c.invokes);
      if (c.invokes) {
        EXPECT_EQ(object.last_dispid, DISPID_VALUE);
        EXPECT_EQ(object.last_flags, DISPATCH_PROPERTYGET);
        EXPECT_EQ(object.last_arg_count, 0);
      }
      EXPECT_EQ(object.refs, 2u);
    }
    EXPECT_EQ(object.refs, 1u);
    EXPECT_EQ(object.addrefs, 1);
    EXPECT_EQ(object.releases, 1);
  }
}

TEST(ChangeType, ObjectValuesAreFollowedButDoNotLoop) {
  // An object whose value is another object: the value of the inner one is taken.
  CountingObject inner, outer;
  Build(I4(5), &inner.value);
  V_VT(&outer.value) = VT_DISPATCH;
  V_DISPATCH(&outer.value) = inner.dispatch();
  inner.AddRef();
  // One whose value is itself gives up instead of recursing without end.
  CountingObject self;
  V_VT(&self.value) = VT_DISPATCH;
  V_DISPATCH(&self.value) = self.dispatch();
  self.AddRef();
  {
    Var src;
    V_VT(&src) = VT_DISPATCH;
    V_DISPATCH(&src) = outer.dispatch();
    outer.AddRef();
    Var dest;
    ASSERT_EQ(VariantChangeType(&dest, &src, 0, VT_BSTR), S_OK);
    EXPECT_EQ(Describe(&dest), "BSTR:5");
    EXPECT_EQ(outer.invokes, 1);
    EXPECT_EQ(inner.invokes, 1);

    V_DISPATCH(&src) = self.dispatch();
    self.AddRef();
    outer.Release();
    EXPECT_EQ(VariantChangeType(&dest, &src, 0, VT_I4), DISP_E_TYPEMISMATCH);
    EXPECT_GE(self.invokes, 1);
    EXPECT_LE(self.invokes, 16);
  }
  VariantClear(&outer.value);
  VariantClear(&self.value);
  EXPECT_EQ(inner.refs, 1u);
  EXPECT_EQ(outer.refs, 1u);
  EXPECT_EQ(self.refs, 1u);
}

TEST(ChangeType, UnknownAndDispatchThroughQueryInterface) {
  struct Case {
    VARTYPE from;
    VARTYPE to;
    bool is_dispatch;
    HRESULT hr;
    int queries;
  };
  const Case cases[] = {
      {VT_UNKNOWN, VT_DISPATCH, true, S_OK, 1},
      {VT_UNKNOWN, VT_DISPATCH, false, DISP_E_TYPEMISMATCH, 1},
      {VT_DISPATCH, VT_UNKNOWN, true, S_OK, 1},
      {VT_DISPATCH, VT_DISPATCH, true, S_OK, 0},
      {VT_UNKNOWN, VT_I4, true, DISP_E_TYPEMISMATCH, 0},
      {VT_UNKNOWN, VT_BSTR, true, DISP_E_TYPEMISMATCH, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
    CountingObject object;
    object.is_dispatch = c.is_dispatch;
    {
      Var src;
      object.PutInto(&src, c.from);
      Var dest;
      EXPECT_EQ(VariantChangeType(&dest, &src, 0, c.to), c.hr);
      EXPECT_EQ(object.queries, c.queries);
      if (c.hr == S_OK) {
        EXPECT_EQ(V_VT(&dest), c.to);
        EXPECT_EQ(V_UNKNOWN(&dest), object.unknown());
        EXPECT_EQ(object.refs, 3u);
      } else {
        EXPECT_EQ(object.refs, 2u);
      }
    }
    EXPECT_EQ(object.refs, 1u);
    EXPECT_EQ(object.invokes, 0);
  }

  // NULL interfaces convert to NULL.
  Var null_unknown;
  V_VT(&null_unknown) = VT_UNKNOWN;
  V_UNKNOWN(&null_unknown) = nullptr;
  Var dest;
  ASSERT_EQ(VariantChangeType(&dest, &null_unknown, 0, VT_DISPATCH), S_OK);
  EXPECT_EQ(V_VT(&dest), VT_DISPATCH);
  EXPECT_EQ(V_DISPATCH(&dest), nullptr);
  V_VT(&null_unknown) = VT_DISPATCH;
  EXPECT_EQ(VariantChangeType(&dest, &null_unknown, 0, VT_I4), DISP_E_TYPEMISMATCH);
}

TEST(ChangeType, ArraysConvertOnlyToTheirOwnType) {
  Var src;
  V_VT(&src) = VT_ARRAY | VT_I4;
  V_ARRAY(&src) = SafeArrayCreateVector(VT_I4, 0, 3);
  Var dest;
  ASSERT_EQ(VariantChangeType(&dest, &src, 0, VT_ARRAY | VT_I4), S_OK);
  EXPECT_NE(V_ARRAY(&dest), V_ARRAY(&src));
  EXPECT_EQ(VariantChangeType(&dest, &src, 0, VT_ARRAY | VT_BSTR), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(VariantChangeType(&dest, &src, 0, VT_I4), DISP_E_TYPEMISMATCH);
}

TEST(ChangeType, NullReferencesAreNoValue) {
  Var src;
  V_VT(&src) = VT_BYREF | VT_VARIANT;
  V_BYREF(&src) = nullptr;
  const struct {
    VARTYPE to;
    HRESULT hr;
  } cases[] = {
      {VT_I4, DISP_E_TYPEMISMATCH},
      {VT_VARIANT, DISP_E_TYPEMISMATCH},
      {VT_BYREF | VT_I4, DISP_E_TYPEMISMATCH},
      {0x3847, DISP_E_BADVARTYPE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.to);
    Var dest;
    V_VT(&dest) = VT_I4;
    V_I4(&dest) = 123;
    EXPECT_EQ(VariantChangeTypeEx(&dest, &src, 0, 0, c.to), c.hr);
    EXPECT_EQ(Describe(&dest), "I4:123");
  }
  V_VT(&src) = VT_BYREF | VT_I4;
  Var dest;
  EXPECT_EQ(VariantChangeType(&dest, &src, 0, VT_BSTR), DISP_E_TYPEMISMATCH);
  V_VT(&src) = VT_EMPTY;
}

TEST(ChangeType, ObjectsGiveWayToEmptyAndNullWithoutKeepingAReference) {
  for (VARTYPE from : {VT_UNKNOWN, VT_DISPATCH}) {
    for (VARTYPE to : {VT_EMPTY, VT_NULL}) {
      SCOPED_TRACE(std::to_string(from) + " -> " + std::to_string(to));
      CountingObject object;
      {
        Var src;
        object.PutInto(&src, from);
        Var dest;
        V_VT(&dest) = VT_I4;
        ASSERT_EQ(VariantChangeType(&dest, &src, 0, to), S_OK);
        EXPECT_EQ(V_VT(&dest), to);
        EXPECT_EQ(object.refs, 2u);
      }
      EXPECT_EQ(object.refs, 1u);
      EXPECT_EQ(object.invokes, 0);
    }
  }
}

// Bytes and text change into each other through VT_ARRAY | VT_UI1; other arrays do not.
TEST(ChangeType, ByteArraysAndTextCopyTheBytes) {
  const char hello[] = "Hello World";  // with its NUL: 12 bytes
  Var bytes;
  V_VT(&bytes) = VT_ARRAY | VT_UI1;
  V_ARRAY(&bytes) = SafeArrayCreateVector(VT_UI1, 0, sizeof hello);
  std::memcpy(V_ARRAY(&bytes)->pvData, hello, sizeof hello);

  Var text;
  ASSERT_EQ(VariantChangeTypeEx(&text, &bytes, 0, 0, VT_BSTR), S_OK);
  ASSERT_EQ(V_VT(&text), VT_BSTR);
  EXPECT_EQ(SysStringByteLen(V_BSTR(&text)), sizeof hello);
  EXPECT_STREQ(reinterpret_cast<const char*>(V_BSTR(&text)), hello);

  Var back;
  ASSERT_EQ(VariantChangeTypeEx(&back, &text, 0, 0, VT_ARRAY | VT_UI1), S_OK);
  ASSERT_EQ(V_VT(&back), VT_ARRAY | VT_UI1);
  SAFEARRAY* array = V_ARRAY(&back);
  EXPECT_EQ(SafeArrayGetDim(array), 1u);
  EXPECT_EQ(array->rgsabound[0].lLbound, 0);
  ASSERT_EQ(array->rgsabound[0].cElements, sizeof hello);
  EXPECT_EQ(std::memcmp(array->pvData, hello, sizeof hello), 0);

  // An odd byte count survives the way through the BSTR, and so does nothing at all.
  for (UINT size : {3u, 0u}) {
    Var odd;
    V_VT(&odd) = VT_BSTR;
    V_BSTR(&odd) = SysAllocStringByteLen("abc", size);
    Var vector;
    ASSERT_EQ(VariantChangeType(&vector, &odd, 0, VT_ARRAY | VT_UI1), S_OK);
    EXPECT_EQ(V_ARRAY(&vector)->rgsabound[0].cElements, size);
  }

  // In place: the array makes way for its text.
  ASSERT_EQ(VariantChangeTypeEx(&bytes, &bytes, 0, 0, VT_BSTR), S_OK);
  ASSERT_EQ(V_VT(&bytes), VT_BSTR);
  EXPECT_STREQ(reinterpret_cast<const char*>(V_BSTR(&bytes)), hello);

  const struct {
    VARTYPE element;
    VARTYPE to;
    HRESULT hr;
  } refused[] = {
      {VT_I1, VT_BSTR, DISP_E_TYPEMISMATCH},   {VT_I2, VT_BSTR, DISP_E_TYPEMISMATCH},
      {VT_BSTR, VT_BSTR, DISP_E_TYPEMISMATCH}, {VT_VARIANT, VT_BSTR, DISP_E_TYPEMISMATCH},
      {VT_UI1, VT_ARRAY | VT_I1, DISP_E_TYPEMISMATCH}, {VT_UI1, VT_NULL, DISP_E_TYPEMISMATCH},
      {VT_UI1, VT_EMPTY, DISP_E_TYPEMISMATCH}, {VT_UI1, VT_I4, DISP_E_TYPEMISMATCH},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(std::to_string(r.element) + " -> " + std::to_string(r.to));
    Var array_src;
    V_VT(&array_src) = VT_ARRAY | r.element;
    V_ARRAY(&array_src) = SafeArrayCreateVector(r.element, 0, 1);
    Var dest;
    V_VT(&dest) = VT_I4;
    V_I4(&dest) = kSentinel;
    EXPECT_EQ(VariantChangeTypeEx(&dest, &array_src, 0, 0, r.to), r.hr);
    EXPECT_EQ(Describe(&dest), "I4:" + std::to_string(kSentinel));
  }
}

TEST(VarFrom, BooleanText) {
  const struct {
    const char16_t* text;
    HRESULT hr;
    VARIANT_BOOL value;
  } rows[] = {
      {u"#TRUE#", S_OK, VARIANT_TRUE},   {u"#FALSE#", S_OK, VARIANT_FALSE},
      {u"#False#", DISP_E_TYPEMISMATCH, 0}, {u"#true#", DISP_E_TYPEMISMATCH, 0},
      {u"false", S_OK, VARIANT_FALSE},   {u"False", S_OK, VARIANT_FALSE},
      {u"TRUE", S_OK, VARIANT_TRUE},     {u"On", DISP_E_TYPEMISMATCH, 0},
      {u"Yes", DISP_E_TYPEMISMATCH, 0},  {u"0", S_OK, VARIANT_FALSE},
      {u"-1", S_OK, VARIANT_TRUE},       {u"+1", S_OK, VARIANT_TRUE},
      {u"0.1", S_OK, VARIANT_TRUE},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(Ascii(r.text));
    VARIANT_BOOL b = 0x5a5a;
    EXPECT_EQ(VarBoolFromStr(r.text, 0x409, 0, &b), r.hr);
    EXPECT_EQ(b, r.hr == S_OK ? r.value : VARIANT_BOOL(0x5a5a));
    // The same text through VariantChangeTypeEx.
    Var src;
    V_VT(&src) = VT_BSTR;
    V_BSTR(&src) = SysAllocString(r.text);
    Var dest;
    EXPECT_EQ(VariantChangeTypeEx(&dest, &src, 0x409, 0, VT_BOOL), r.hr);
    if (r.hr == S_OK) {
      EXPECT_EQ(V_BOOL(&dest), r.value);
    }
  }
}

TEST(VarFrom, NullTextIsNoNumber) {
  LONG i4 = kSentinel;
  EXPECT_EQ(VarI4FromStr(nullptr, 0x409, 0, &i4), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(i4, kSentinel);
  LONG64 i8 = kSentinel;
  EXPECT_EQ(VarI8FromStr(nullptr, 0x409, 0, &i8), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(i8, kSentinel);
  double r8 = 7.0;
  EXPECT_EQ(VarR8FromStr(nullptr, 0x409, 0, &r8), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(r8, 7.0);
  VARIANT_BOOL b = 3;
  EXPECT_EQ(VarBoolFromStr(nullptr, 0x409, 0, &b), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(b, 3);
  // A missing out-parameter is still an invalid argument.
  EXPECT_EQ(VarI4FromStr(u"1", 0, 0, nullptr), E_INVALIDARG);
}

TEST(VarFrom, TextConversionsLeaveOutputsOnFailure) {
  LONG i4 = kSentinel;
  EXPECT_EQ(VarI4FromStr(u"123", 0, 0, &i4), S_OK);
  EXPECT_EQ(i4, 123);
  i4 = kSentinel;
  EXPECT_EQ(VarI4FromStr(u"x", 0, 0, &i4), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(VarI4FromStr(u"3000000000", 0, 0, &i4), DISP_E_OVERFLOW);
  EXPECT_EQ(i4, kSentinel);
  EXPECT_EQ(VarI4FromStr(u"1", 0, 0, nullptr), E_INVALIDARG);

  LONG64 i8 = 0;
  EXPECT_EQ(VarI8FromStr(u"-9000000000", 0, 0, &i8), S_OK);
  EXPECT_EQ(i8, -9000000000ll);
  double r8 = 0;
  EXPECT_EQ(VarR8FromStr(u"1.25e2", 0, 0, &r8), S_OK);
  EXPECT_EQ(r8, 125.0);
  VARIANT_BOOL b = 7;
  EXPECT_EQ(VarBoolFromStr(u"maybe", 0, 0, &b), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(b, 7);
  EXPECT_EQ(VarBoolFromStr(u"false", 0, 0, &b), S_OK);
  EXPECT_EQ(b, VARIANT_FALSE);

  struct Case {
    HRESULT (*format)(BSTR*);
    const char16_t* expect;
  };
  const Case cases[] = {
      {[](BSTR* out) { return VarBstrFromI4(-15, 0, 0, out); }, u"-15"},
      {[](BSTR* out) { return VarBstrFromI8(1ll << 40, 0, 0, out); }, u"1099511627776"},
      {[](BSTR* out) { return VarBstrFromR8(0.5, 0, 0, out); }, u"0.5"},
      {[](BSTR* out) { return VarBstrFromBool(VARIANT_TRUE, 0, 0, out); }, u"True"},
      {[](BSTR* out) { return VarBstrFromBool(VARIANT_FALSE, 0, 0, out); }, u"False"},
  };
  for (const Case& c : cases) {
    BSTR raw = nullptr;
    ASSERT_EQ(c.format(&raw), S_OK);
    UniqueBstr owner(raw);
    EXPECT_EQ(Text(raw), c.expect);
  }
  EXPECT_EQ(VarBstrFromI4(1, 0, 0, nullptr), E_INVALIDARG);
}

}  // namespace
