#include "oleaut/date_text.h"

#include <cmath>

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

class Cursor {
 public:
  Cursor(const OLECHAR* p, const OLECHAR* end) : p_(p), end_(end) {}
  bool AtEnd() const { return p_ == end_; }
  OLECHAR Peek() const { return p_ == end_ ? 0 : *p_; }
  void SkipBlanks() {
    while (p_ != end_ && (*p_ == u' ' || *p_ == u'\t')) ++p_;
  }
  bool Accept(OLECHAR c) {
    if (Peek() != c) return false;
    ++p_;
    return true;
  }
  // 1 to max_digits decimal digits.
  bool Number(int max_digits, long* value, int* count = nullptr) {
    int n = 0;
    long v = 0;
    while (p_ != end_ && *p_ >= u'0' && *p_ <= u'9' && n < max_digits) {
      v = v * 10 + (*p_ - u'0');
      ++p_;
      ++n;
    }
    if (count) *count = n;
    *value = v;
    return n > 0;
  }
  // AM or PM in either case: 1 for PM, 0 for AM, -1 for neither.
  int Meridiem() {
    if (end_ - p_ < 2) return -1;
    OLECHAR a = p_[0] | 0x20, b = p_[1] | 0x20;
    if (b != u'm' || (a != u'a' && a != u'p')) return -1;
    p_ += 2;
    return a == u'p';
  }
  const OLECHAR* position() const { return p_; }
  void Reset(const OLECHAR* p) { p_ = p; }

 private:
  const OLECHAR* p_;
  const OLECHAR* end_;
};

bool ParseDatePart(Cursor* in, long* day_number) {
  const OLECHAR* start = in->position();
  long a = 0, b = 0, c = 0;
  int a_digits = 0, c_digits = 0;
  if (!in->Number(4, &a, &a_digits)) return false;
  long year;
  unsigned month, day;
  if (a_digits == 4 && in->Accept(u'-')) {
    if (!in->Number(2, &b) || !in->Accept(u'-') || !in->Number(2, &c)) return false;
    year = a;
    month = static_cast<unsigned>(b);
    day = static_cast<unsigned>(c);
  } else if (a_digits <= 2 && in->Accept(u'/')) {
    if (!in->Number(2, &b) || !in->Accept(u'/') || !in->Number(4, &c, &c_digits)) return false;
    month = static_cast<unsigned>(a);
    day = static_cast<unsigned>(b);
    year = c;
    if (c_digits <= 2) year += year < 30 ? 2000 : 1900;
  } else {
    in->Reset(start);
    return false;
  }
  if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) {
    return false;
  }
  *day_number = DaysFromCivil(year, month, day) - kEpochOffset;
  return true;
}

bool ParseTimePart(Cursor* in, long* seconds) {
  long h = 0, m = 0, s = 0;
  if (!in->Number(2, &h) || !in->Accept(u':') || !in->Number(2, &m)) return false;
  if (in->Accept(u':') && !in->Number(2, &s)) return false;
  in->SkipBlanks();
  int pm = in->Meridiem();
  if (pm >= 0) {
    if (h < 1 || h > 12) return false;
    h = h % 12 + (pm ? 12 : 0);
  }
  if (h > 23 || m > 59 || s > 59) return false;
  *seconds = h * 3600 + m * 60 + s;
  return true;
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
  Cursor in(text, text + length);
  in.SkipBlanks();
  long days = 0, seconds = 0;
  bool have_date = ParseDatePart(&in, &days);
  bool have_time = false;
  if (have_date) {
    bool separated = in.Accept(u'T');
    if (!separated) {
      const OLECHAR* before = in.position();
      in.SkipBlanks();
      separated = in.position() != before;
    }
    if (separated && !in.AtEnd()) {
      if (!ParseTimePart(&in, &seconds)) return false;
      have_time = true;
    }
  } else {
    have_time = ParseTimePart(&in, &seconds);
  }
  in.SkipBlanks();
  if (!(have_date || have_time) || !in.AtEnd()) return false;
  double fraction = seconds / 86400.0;
  *out = days < 0 ? days - fraction : days + fraction;
  return true;
}

}  // namespace oleaut
