// Text to VT_DATE in the en-US forms: month names, bare numbers in the preferred orders, times with
// and without AM/PM, and the forms that are no date.
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <string>

#include "oleaut_test_util.h"

using oleaut_test::Var;

namespace {

// The DATE of a day, counted independently of the code under test.
double DayOf(int year, int month, int day) {
  struct tm t = {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = 12;  // clear of any leap-second or zone edge
  return std::floor(double(timegm(&t)) / 86400.0) + 25569.0;  // 25569: 1970-01-01
}

int ThisYear() {
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  return local.tm_year + 1900;
}

std::string Ascii(const char16_t* s) {
  std::string out;
  for (; *s; ++s) out.push_back(*s < 128 ? char(*s) : '?');
  return out;
}

HRESULT ToDate(const char16_t* text, DATE* out) {
  Var src;
  V_VT(&src) = VT_BSTR;
  V_BSTR(&src) = SysAllocString(text);
  Var dest;
  V_VT(&dest) = VT_I4;
  V_I4(&dest) = 0x5eed;
  HRESULT hr = VariantChangeTypeEx(&dest, &src, 0x409, 0, VT_DATE);
  if (hr == S_OK) {
    EXPECT_EQ(V_VT(&dest), VT_DATE);
    *out = V_DATE(&dest);
  } else {
    EXPECT_EQ(V_VT(&dest), VT_I4);
    EXPECT_EQ(V_I4(&dest), 0x5eed) << "a failed conversion leaves the destination alone";
  }
  return hr;
}

struct Row {
  const char16_t* text;
  double expect;
};

void ExpectDates(const Row* rows, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    SCOPED_TRACE(Ascii(rows[i].text));
    DATE d = -1e9;
    ASSERT_EQ(ToDate(rows[i].text, &d), S_OK);
    EXPECT_NEAR(d, rows[i].expect, 1e-9);
  }
}

constexpr double kHour = 1.0 / 24, kMinute = kHour / 60, kSecond = kMinute / 60;

TEST(TextToDate, MonthNamesAndFullDates) {
  const Row rows[] = {
      {u"2 January, 1970", 25570},
      {u"2 January 1970", 25570},
      {u"2 Jan 1970", 25570},
      {u"2/Jan/1970", 25570},
      {u"2-Jan-1970", 25570},
      {u"January 2, 1970", 25570},
      {u"jan 2 1970", 25570},
      {u"1970 Jan 2", 25570},
      {u"1 2 1970", 25570},
      {u"1/2/1970", 25570},
      {u"1-2-1970", 25570},
      {u"13-1-1970", 25581},
      {u"1970-1-13", 25581},
      {u"2173-10-14", 100000},
      {u"6/30/2011 01:20:34", 40724.05594907407},
      {u"6/30/2011 01:20:34 AM", 40724.05594907407},
      {u"6/30/2011 01:20:34 PM", 40724.55594907407},
      {u"2013-05-14 02:04:12", 41408.08625000001},
      {u"6/30/2011\u300001:20:34", 40724.05594907407},  // an ideographic space
      {u"2000-01-01T18:00:00", 36526.75},
  };
  ExpectDates(rows, std::size(rows));
}

TEST(TextToDate, BareNumbersInThePreferredOrders) {
  const Row rows[] = {
      // Three numbers: month, day, year; else year, month, day; else day, month, year.
      {u"1 2 3", 37623},   // 2003-01-02
      {u"14 2 3", 41673},  // 2014-02-03
      {u"2 14 3", 37666},  // 2003-02-14
      {u"2 3 14", 41673},
      {u"32 2 3", 11722},  // 1932-02-03
      {u"2 3 32", 11722},
      // Two-digit years: up to 29 in this century, from 30 in the last.
      {u"1 2 29", 47120},
      {u"1 2 30", 10960},
      {u"1 2 31", 11325},
      // Two numbers that cannot be a day and a month are a year and a month.
      {u"30 2", 10990},
      {u"2 30", 10990},
      // A month name with a number that can be no day: the number is the year.
      {u"Jan 35", 12785},
      {u"35 Jan", 12785},
      {u"Jan-35", 12785},
      {u"35-Jan", 12785},
      {u"Jan/35", 12785},
      {u"35/Jan", 12785},
  };
  ExpectDates(rows, std::size(rows));
}

TEST(TextToDate, DatesOfThisYear) {
  const int y = ThisYear();
  const Row rows[] = {
      {u"1 2", DayOf(y, 1, 2)},
      {u"2 1", DayOf(y, 2, 1)},
      {u"14 1", DayOf(y, 1, 14)},
      {u"1 14", DayOf(y, 1, 14)},
      {u"Jan 2", DayOf(y, 1, 2)},
      {u"2 Jan", DayOf(y, 1, 2)},
      {u"3 am 1 2", DayOf(y, 1, 2) + 3 * kHour},
      {u"1 2 3 am", DayOf(y, 1, 2) + 3 * kHour},
      {u"1.2 3 4", DayOf(y, 3, 4) + kHour + 2 * kMinute},
      {u"3 4 1.2", DayOf(y, 3, 4) + kHour + 2 * kMinute},
      {u"1.2.3 4 5", DayOf(y, 4, 5) + kHour + 2 * kMinute + 3 * kSecond},
  };
  ExpectDates(rows, std::size(rows));
}

TEST(TextToDate, TimesOfDay) {
  const Row rows[] = {
      {u"1 am", 0.04166666666666666},
      {u"0.1", 0.0006944444444444445},
      {u"0.40", 0.02777777777777778},
      {u"2.5", 0.08680555555555555},
      {u"0:1", 0.0006944444444444445},
      {u"0:20", 0.01388888888888889},
      {u"3:5", 0.1284722222222222},
      {u"0.1.0", 0.0006944444444444445},
      {u"1.5.2", 0.04516203703703704},
      {u"00:00 AM", 0.0},
      {u"00:00 a", 0.0},
      {u"12:59 AM", 0.04097222222222222},
      {u"12:59 A", 0.04097222222222222},
      {u"00:00 pm", 0.5},
      {u"00:00 p", 0.5},
      {u"12:59 pm", 0.5409722222222222},
      {u"13:00 AM", 0.5416666666666666},  // AM and PM are ignored past 12
      {u"13:00 PM", 0.5416666666666666},
      {u"9AM", 9 * kHour},
      // A date and a time with more elements.
      {u"1.2 3 4 5", 38415.04305555556},
      {u"1 2 3 4.5", 37623.17013888889},
      {u"1.2.3 4 5 6", 38812.04309027778},
      {u"1 2 3 4.5.6", 37623.17020833334},
      // Before day 0 the time counts away from it.
      {u"12/29/1899 6:00 AM", -1.25},
  };
  ExpectDates(rows, std::size(rows));
}

TEST(TextToDate, TextsThatAreNoDate) {
  const char16_t* const texts[] = {
      u"True", u"False", u"0.", u".0", u"-1.1", u"1.1-",
      u"1;2;3", u"1*2*3", u"1@2@3", u"1#2#3", u"(1:2)", u"<1:2>", u"1|2|3",
      u"0", u"1",
      u"0.60", u"24.00", u"0:60", u"24:00", u"1 2 am", u"1 am 2",
      u"1.5 2", u"1 5.2", u"2 32 3", u"1 2 am 3",
      u"1 2.3 4", u"1.2.3 4", u"1 2.3.4", u"1.2 3.4", u"1.2.3.4", u"1 2 3 4",
      u"1 am 2 3.4", u"1 2 am 3.4", u"1.2 3 am 4", u"1.2 3 4 am",
      u"1.2.3.4.5", u"1.2.3.4 5", u"1.2.3 4.5", u"1.2 3.4.5", u"1.2 3.4 5", u"1.2 3 4.5",
      u"1 2.3.4.5", u"1 2.3.4 5", u"1 2.3 4.5", u"1 2.3 4 5", u"1 2 3.4 5", u"1 2 3 4 5",
      u"1.2.3 4 am 5", u"1.2.3 4 5 am", u"1.2 3 am 4 5", u"1.2 3 4 am 5", u"1.2 3 4 5 am",
      u"1 am 2 3.4.5", u"1 2 am 3.4.5", u"1 am 2 3 4.5", u"1 2 am 3 4.5", u"1 2 3 am 4.5",
      u"1.2.3.4.5.6", u"1.2.3.4.5 6", u"1.2.3.4 5.6", u"1.2.3.4 5 6", u"1.2.3 4.5.6",
      u"1.2.3 4.5 6", u"1.2.3 4 5.6", u"1.2 3.4.5.6", u"1.2 3.4.5 6", u"1.2 3.4 5.6",
      u"1.2 3.4 5 6", u"1.2 3 4.5.6", u"1.2 3 4.5 6", u"1.2 3 4 5.6", u"1.2 3 4 5 6",
      u"1 2.3.4.5.6", u"1 2.3.4.5 6", u"1 2.3.4 5.6", u"1 2.3.4 5 6", u"1 2.3 4.5.6",
      u"1 2 3.4 5.6", u"1 2 3.4 5 6", u"1 2 3 4.5 6", u"1 2 3 4 5.6", u"1 2 3 4 5 6",
      u"1 2 am 3 4.5.6", u"1 2 3 am 4.5.6",
      u"32 49", u"0 49", u"Jan", u"Jan Feb 2", u"2 Jan am", u"2013-05-14 02:04:12.017000000",
      u"02.01.1970", u"02.01.1970 00:00:00", u"2/29/2001", u"1/1/2000 25:00", u"yesterday",
      u"1//2/2000", u"1/2/2000/", u"", u"   ", u"1234567890 1 2",
  };
  for (const char16_t* text : texts) {
    SCOPED_TRACE(Ascii(text));
    DATE d = 0;
    EXPECT_EQ(ToDate(text, &d), DISP_E_TYPEMISMATCH);
  }
}

}  // namespace
