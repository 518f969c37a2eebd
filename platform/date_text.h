#pragma once
// Date text in a locale, in place of VarDateFromStr and VarBstrFromDate.
// Texts are UTF-8; the locale's patterns, separators, month and day names
// and AM/PM designators come from LocaleInfo. An unsupported locale id is
// read and written as 1033.
#include <string>
#include <string_view>

#include "platform/locale_info.h"
#include "platform/ole_date.h"

namespace keq {

// VAR_TIMEVALUEONLY / VAR_DATEVALUEONLY.
constexpr unsigned kDateTimeValueOnly = 0x1;
constexpr unsigned kDateDateValueOnly = 0x2;

// Reads a date, a time, or a date with a time (either order), and returns
// true with `out` set (valid) on success; on failure `out` is untouched.
//  - date fields: three numbers in the locale's order (IDATE 0 M/D/Y,
//    1 D/M/Y, 2 Y/M/D), falling back to the other orders (Y/M/D, then D/M/Y
//    or M/D/Y) when the preferred order is no date; two numbers are month
//    and day of the current year, else month and year with day 1; a month
//    name (full or abbreviated, any case) stands for the month;
//  - numbers joined by '-', '/' or the locale's date separator are date
//    fields; numbers joined by ':', by the locale's time separator, and by
//    '.' when '.' is not the date separator are time fields (h, h:m, h:m:s);
//    blanks (U+3000 included) and commas separate freely;
//  - two-digit years: 0..29 -> 2000..2029, 30..99 -> 1930..1999;
//  - AM/PM: the locale's designators or a single 'a'/'p', next to the time
//    or to a lone hour ("1 am"); 12 AM is 0 h, PM adds 12 below 12 h and is
//    ignored above;
//  - day names are read and ignored (the weekday is not checked);
//  - rejected: a lone number, more than 6 numbers, more than two date
//    separators, fractional seconds, 'T' or zone suffixes, hour > 23,
//    minute or second > 59, letters that are no name or designator of the
//    locale, and any other character.
// A time alone gives 30 December 1899 at that time. kDateTimeValueOnly keeps
// only the time of day (day 0), kDateDateValueOnly only the date.
bool ParseDateText(std::string_view utf8, Lcid lcid, unsigned flags, OleDate& out);

// Writes the date with the locale's SSHORTDATE and STIMEFORMAT patterns.
// Flags 0: date, ' ', time; the time is left out at midnight and the date
// when the day is 30 December 1899 (day 0), both after rounding to the
// nearest second. kDateDateValueOnly: the date only; kDateTimeValueOnly:
// the time only. A null date gives "", an invalid one "Invalid DateTime".
std::string FormatDateText(const OleDate& date, Lcid lcid, unsigned flags);

} // namespace keq
