// Automation dates (days since 1899-12-30, the fraction the time of day) as en-US text.
#pragma once

#include <platform/base.h>

#include <string>

namespace oleaut {

// The range of a valid DATE: 1 January 100 to 31 December 9999, 23:59:59.
constexpr double kMinDate = -657434.0;
constexpr double kMaxDate = 2958465.99999;
inline bool IsValidDate(double d) { return d >= kMinDate && d < 2958466.0; }

// "M/D/YYYY h:mm:ss AM"; the date alone when the time is midnight, the time alone on
// 12/30/1899. False for a value outside the DATE range.
bool FormatDate(DATE value, std::u16string* out);

// Reads a date, a time of day or both, in the manner of the en-US form: numbers and English month
// names separated by blanks, "/", "-" or ","; a time as "h:mm[:ss]" (or with ".") or an hour,
// with AM or PM; "T" between an ISO date and its time. A date without a year is of this year.
// False when the text is no such date.
bool ParseDate(const OLECHAR* text, size_t length, DATE* out);

}  // namespace oleaut
