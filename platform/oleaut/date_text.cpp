#include "oleaut/date_text.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <string>
#include <vector>

namespace oleaut {
namespace {

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
long DaysFromCivil(long y, unsigned m, unsigned d) {
  y -= m <= 2;
  long era = (y >= 0 ? y : y - 399) / 400;
  unsigned yoe = static_cast<unsigned>(y - era * 400);
  unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long>(doe) - 719468;
}

void CivilFromDays(long z, long* y, unsigned* m, unsigned* d) {
  z += 719468;
  long era = (z >= 0 ? z : z - 146096) / 146097;
  unsigned doe = static_cast<unsigned>(z - era * 146097);
  unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<long>(yoe) + era * 400 + (*m <= 2);
}

// 1899-12-30, day 0 of DATE, counted from 1970-01-01.
const long kEpochOffset = DaysFromCivil(1899, 12, 30);

bool IsLeap(long y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
unsigned DaysInMonth(long y, unsigned m) {
  static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

void AppendNumber(std::u16string* out, long value, int width) {
  std::u16string digits;
  do {
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + value % 10));
    value /= 10;
  } while (value > 0);
  while (static_cast<int>(digits.size()) < width) digits.insert(digits.begin(), u'0');
  out->append(digits);
}

// ---- reading ----

// One element of a date text: a number, a month name or an AM/PM mark, with the separator that
// stood before it.
enum class Sep { None, Blank, Date, Time };
struct Element {
  enum Kind { Number, Month, Meridiem } kind;
  long value;  // Number: its value; Month: 1 to 12; Meridiem: 0 for AM, 1 for PM
  Sep before;
  bool time = false;  // part of the time of day
};

constexpr int kMaxNumberDigits = 9;

bool IsBlank(OLECHAR c) { return c == u' ' || c == u'\t' || c == 0x00A0 || c == 0x3000; }
bool IsDigit(OLECHAR c) { return c >= u'0' && c <= u'9'; }
OLECHAR Lower(OLECHAR c) { return c >= u'A' && c <= u'Z' ? OLECHAR(c + 32) : c; }
bool IsLetter(OLECHAR c) { return Lower(c) >= u'a' && Lower(c) <= u'z'; }

// Whether the n letters at w spell `word` (lower case), ignoring case.
bool Spells(const OLECHAR* w, size_t n, const char* word) {
  size_t i = 0;
  for (; i < n && word[i]; ++i)
    if (Lower(w[i]) != OLECHAR(word[i])) return false;
  return i == n && !word[i];
}

// 1 to 12 for an English month name, whole or in its first three letters; 0 otherwise.
int MonthOf(const OLECHAR* w, size_t n) {
  static const char* const kMonths[] = {"january", "february", "march",     "april",   "may",      "june",
                                        "july",    "august",   "september", "october", "november", "december"};
  for (int m = 0; m < 12; ++m) {
    const char* name = kMonths[m];
    size_t len = std::char_traits<char>::length(name);
    if (n != 3 && n != len) continue;
    size_t i = 0;
    while (i < n && Lower(w[i]) == OLECHAR(name[i])) ++i;
    if (i == n) return m + 1;
  }
  return 0;
}

// Splits the text into elements. Blanks, one date separator (/ - ,) or one time separator (: .)
// may stand between two elements; a time separator only between two numbers, and AM/PM only
// right after a number.
bool Lex(const OLECHAR* p, const OLECHAR* end, std::vector<Element>* out) {
  Sep sep = Sep::None;
  auto add = [&](Element::Kind kind, long value) {
    bool after_number = !out->empty() && out->back().kind == Element::Number;
    if (sep == Sep::Time && (kind != Element::Number || !after_number)) return false;
    if (kind == Element::Meridiem && (!after_number || sep == Sep::Date)) return false;
    out->push_back({kind, value, out->empty() ? Sep::None : sep});
    sep = Sep::None;
    return true;
  };
  while (p != end) {
    OLECHAR c = *p;
    if (IsBlank(c)) {
      if (sep == Sep::None) sep = Sep::Blank;
      ++p;
    } else if (c == u'/' || c == u'-' || c == u',' || c == u':' || c == u'.') {
      if (out->empty() || sep == Sep::Date || sep == Sep::Time) return false;
      sep = (c == u':' || c == u'.') ? Sep::Time : Sep::Date;
      ++p;
    } else if (IsDigit(c)) {
      long v = 0;
      int digits = 0;
      for (; p != end && IsDigit(*p); ++p, ++digits) {
        if (digits == kMaxNumberDigits) return false;
        v = v * 10 + (*p - u'0');
      }
      if (!add(Element::Number, v)) return false;
    } else if (IsLetter(c)) {
      const OLECHAR* word = p;
      while (p != end && IsLetter(*p)) ++p;
      size_t n = size_t(p - word);
      // "T" between the date and the time of the ISO form.
      if (n == 1 && Lower(*word) == u't' && sep == Sep::None && !out->empty() &&
          out->back().kind == Element::Number && p != end && IsDigit(*p)) {
        sep = Sep::Blank;
        continue;
      }
      bool ok;
      if (int month = MonthOf(word, n)) {
        ok = add(Element::Month, month);
      } else if (Spells(word, n, "am") || Spells(word, n, "a")) {
        ok = add(Element::Meridiem, 0);
      } else if (Spells(word, n, "pm") || Spells(word, n, "p")) {
        ok = add(Element::Meridiem, 1);
      } else {
        ok = false;
      }
      if (!ok) return false;
    } else {
      return false;
    }
  }
  return sep != Sep::Date && sep != Sep::Time;  // no separator at the end
}

// The time of day: numbers joined by time separators (h:m, h:m:s), or a number with AM/PM.
// Marks its elements; at most one may stand in the text. No time: *seconds stays 0.
bool ReadTime(std::vector<Element>& e, long* seconds) {
  bool found = false;
  for (size_t i = 0; i < e.size();) {
    size_t j = i + 1;
    if (e[i].kind == Element::Meridiem) return false;  // not claimed by a number before it
    if (e[i].kind == Element::Number) {
      while (j < e.size() && e[j].kind == Element::Number && e[j].before == Sep::Time) ++j;
      bool meridiem = j < e.size() && e[j].kind == Element::Meridiem;
      if (j - i > 1 || meridiem) {
        if (found || j - i > 3) return false;
        found = true;
        long parts[3] = {0, 0, 0};
        for (size_t k = i; k < j; ++k) {
          parts[k - i] = e[k].value;
          e[k].time = true;
        }
        long h = parts[0];
        // AM and PM count only for hours up to 12.
        if (meridiem && h <= 12) h = h % 12 + (e[j].value ? 12 : 0);
        if (meridiem) e[j++].time = true;
        if (h > 23 || parts[1] > 59 || parts[2] > 59) return false;
        *seconds = h * 3600 + parts[1] * 60 + parts[2];
      }
    }
    i = j;
  }
  return true;
}

// A two-digit year is 1930 to 2029.
long FullYear(long y) { return y < 100 ? y + (y < 30 ? 2000 : 1900) : y; }

// The day number of y-m-d when that is a valid date.
bool DayOf(long y, long m, long d, long* day_number) {
  y = FullYear(y);
  if (y < 100 || y > 9999 || m < 1 || m > 12 || d < 1 || d > long(DaysInMonth(y, unsigned(m)))) return false;
  *day_number = DaysFromCivil(y, unsigned(m), unsigned(d)) - kEpochOffset;
  return true;
}

long CurrentYear() {
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  return local.tm_year + 1900L;
}

// The date of two or three elements (numbers and at most one month name), tried in the orders
// the en-US form prefers: month before day before year, then year first, then day first. Two
// numbers are a month and a day of this year, or failing that a month of a year.
bool ReadDate(const std::vector<long>& n, int month, long* out) {
  if (!month && n.size() == 2) {
    long y = CurrentYear();
    return DayOf(y, n[0], n[1], out) || DayOf(y, n[1], n[0], out) || DayOf(n[0], n[1], 1, out) ||
           DayOf(n[1], n[0], 1, out);
  }
  if (!month && n.size() == 3)
    return DayOf(n[2], n[0], n[1], out) || DayOf(n[0], n[1], n[2], out) || DayOf(n[2], n[1], n[0], out);
  // With a month name the other numbers are the day and the year, or the year alone.
  if (month && n.size() == 1) return DayOf(CurrentYear(), month, n[0], out) || DayOf(n[0], month, 1, out);
  if (month && n.size() == 2) return DayOf(n[1], month, n[0], out) || DayOf(n[0], month, n[1], out);
  return false;
}

}  // namespace

bool FormatDate(DATE value, std::u16string* out) {
  if (!IsValidDate(value)) return false;
  double whole = std::trunc(value);
  long seconds = std::lround(std::fabs(value - whole) * 86400.0);
  long days = static_cast<long>(whole);
  if (seconds >= 86400) {
    seconds -= 86400;
    days += value < 0 ? -1 : 1;
  }
  out->clear();
  // Midnight shows only the date; day 0 only the time (and 0.0 is "12:00:00 AM").
  if (days != 0) {
    long y;
    unsigned m, d;
    CivilFromDays(days + kEpochOffset, &y, &m, &d);
    AppendNumber(out, m, 1);
    out->push_back(u'/');
    AppendNumber(out, d, 1);
    out->push_back(u'/');
    AppendNumber(out, y, 4);
    if (seconds == 0) return true;
    out->push_back(u' ');
  }
  long h = seconds / 3600;
  AppendNumber(out, h % 12 == 0 ? 12 : h % 12, 1);
  out->push_back(u':');
  AppendNumber(out, seconds / 60 % 60, 2);
  out->push_back(u':');
  AppendNumber(out, seconds % 60, 2);
  out->append(h < 12 ? u" AM" : u" PM");
  return true;
}

bool ParseDate(const OLECHAR* text, size_t length, DATE* out) {
  if (!text) return false;
  std::vector<Element> e;
  long seconds = 0;
  if (!Lex(text, text + length, &e) || e.empty() || !ReadTime(e, &seconds)) return false;
  // The date's elements stand together, before or after the time.
  std::vector<long> numbers;
  int month = 0;
  size_t first = e.size(), last = 0;
  for (size_t i = 0; i < e.size(); ++i) {
    if (e[i].time) continue;
    first = std::min(first, i);
    last = i;
    if (e[i].kind == Element::Number) {
      numbers.push_back(e[i].value);
    } else if (month) {
      return false;
    } else {
      month = int(e[i].value);
    }
  }
  long days = 0;
  if (first != e.size()) {
    for (size_t i = first; i <= last; ++i)
      if (e[i].time) return false;
    if (!ReadDate(numbers, month, &days)) return false;
  }
  double fraction = seconds / 86400.0;
  *out = days < 0 ? days - fraction : days + fraction;
  return true;
}

}  // namespace oleaut
