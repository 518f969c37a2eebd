#pragma once
// Number texts of the reports, in the account locale of the market system:
//   Money  - currency text with the locale's own decimals
//   Number - number text with the locale's own decimals
//   Count  - number text without decimals
//   Significant - FormatSignificant (4 digits for ratios, 7 for prices)
//   Fixed  - printf's "%.Nf" (period, no grouping), for the texts that
//            are fixed whatever the locale
// A value that rounds to zero is written without a sign in every form, so
// a report never shows "-0.00" or "($0.00)".
#include <string>

#include "platform/locale_info.h"

namespace keq {

std::string MoneyText(double value, Lcid lcid);
std::string NumberText(double value, Lcid lcid);
std::string CountText(double value, Lcid lcid);
std::string SignificantText(double value, int digits, Lcid lcid);
inline std::string RatioText(double value, Lcid lcid)
{
    return SignificantText(value, 4, lcid);
}
std::string FixedText(double value, int decimals);

} // namespace keq
