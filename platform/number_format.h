#pragma once
// GetNumberFormatW / GetCurrencyFormatW semantics over the locale table.
// The input is the plain decimal text of a value ("-?digits(.digits)?",
// '.' as the point, as printf's "%lf" writes it). Rounding is done on that
// decimal string, half away from zero ("2353.119" -> "2,353.12"; "0.125000"
// with two digits -> "0.13"). Results longer than `maxChars` fail.
#include <optional>
#include <string>
#include <string_view>

#include "platform/locale_info.h"

namespace keq {

// NUMBERFMT: grouping 0 = none, 3 = threes repeating, 32 = 3 then 2
// repeating, 30 = one group of three only (as Windows encodes it: the
// digits are the group sizes from the point leftwards, a final 0 stops the
// repetition). A negative value that rounds to zero is shown without sign.
struct NumberFormatSpec {
    int numDigits = 2;
    int leadingZero = 1;
    int grouping = 3;
    std::string decimalSep = ".";
    std::string thousandSep = ",";
    int negativeOrder = 1; // 0 "(1.1)", 1 "-1.1", 2 "- 1.1", 3 "1.1-", 4 "1.1 -"
};

// CURRENCYFMT.
struct CurrencyFormatSpec {
    int numDigits = 2;
    int leadingZero = 1;
    int grouping = 3;
    std::string decimalSep = ".";
    std::string thousandSep = ",";
    int negativeOrder = 0; // 0..15 as Windows numbers them
    int positiveOrder = 0; // 0 "$1.1", 1 "1.1$", 2 "$ 1.1", 3 "1.1 $"
    std::string currencySymbol = "$";
};

// The locale's default format (IDIGITS, ILZERO, SGROUPING, SDECIMAL,
// STHOUSAND, INEGNUMBER / the monetary fields); nothing when unsupported.
std::optional<NumberFormatSpec> DefaultNumberFormat(Lcid lcid);
std::optional<CurrencyFormatSpec> DefaultCurrencyFormat(Lcid lcid);

// Formats `valueText`; `fmt` null means the locale's defaults. Nothing on
// bad input text, an unsupported locale or a result over `maxChars`
// characters (UTF-16 units, the caller's buffer less the terminator).
std::optional<std::string> FormatNumberText(Lcid lcid, std::string_view valueText,
                                            const NumberFormatSpec* fmt, int maxChars = 29);
std::optional<std::string> FormatCurrencyText(Lcid lcid, std::string_view valueText,
                                              const CurrencyFormatSpec* fmt, int maxChars = 29);

} // namespace keq
