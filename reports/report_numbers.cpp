/*
 * Wraps each locale or printf formatter so that a value whose text shows only zero digits before
 * any exponent is formatted again from 0.0. This drops a leading minus or accounting parentheses:
 * -0.004 at two decimals prints "0.00", not "-0.00".
 */
#include "reports/report_numbers.h"

#include <cmath>

#include "platform/c_format.h"
#include "trades/locale_number.h"

namespace keq {

namespace {

// True when the text shows no digit but zeros before any exponent.
bool ShowsZero(const std::string& text)
{
    for (char c : text) {
        if (c == 'e' || c == 'E')
            break;
        if (c >= '1' && c <= '9')
            return false;
    }
    return true;
}

template <typename Format>
std::string Unsigned(double value, Format format)
{
    std::string text = format(value);
    // NaN and infinities keep their own text, since their texts hold no digit 1 to 9 either.
    if (std::isfinite(value) && ShowsZero(text))
        text = format(0.0);
    return text;
}

} // namespace

std::string MoneyText(double value, Lcid lcid)
{
    return Unsigned(value, [lcid](double v) { return FormatLocaleNumber(v, true, true, lcid); });
}

std::string NumberText(double value, Lcid lcid)
{
    return Unsigned(value, [lcid](double v) { return FormatLocaleNumber(v, false, true, lcid); });
}

std::string CountText(double value, Lcid lcid)
{
    return Unsigned(value, [lcid](double v) { return FormatLocaleNumber(v, false, false, lcid); });
}

std::string SignificantText(double value, int digits, Lcid lcid)
{
    return Unsigned(value, [digits, lcid](double v) { return FormatSignificant(v, digits, lcid); });
}

std::string FixedText(double value, int decimals)
{
    // Adding 0.0 turns a negative zero into positive zero before printf sees it.
    return Unsigned(value, [decimals](double v) { return CFormat("%.*f", decimals, v + 0.0); });
}

} // namespace keq
