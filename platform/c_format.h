#pragma once
// printf-style text in the C locale, whatever locale the process runs in.
// A GUI toolkit sets the process locale from the desktop at start-up, and
// under a German desktop printf then writes "37,50" where the program's
// fixed formats ("%.2f%%", "%.3f : 1", axis labels) mean "37.50" beside
// money that the account locale formats on its own. Every fixed C format
// of the program goes through here.
#include <cstdarg>
#include <string>

namespace keq {

// The text printf would write for format and its arguments in the "C"
// locale (a point as the decimal separator, no grouping). No length limit.
std::string CFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string CFormatV(const char* format, va_list args);

} // namespace keq
