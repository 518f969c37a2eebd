#pragma once
// Numbers as text in a Windows locale and back: the account locale's
// screen texts (money, counts, significant digits), the file locale's
// trade-file texts, and the list of locales the settings dialogs offer.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/locale_info.h"

namespace keq {

// The one process-wide list of installed locale ids behind every locale
// combo box. After GetLocaleNames, entry i is the locale of name i.
// User-interface thread only.
extern std::vector<Lcid> LocaleIdList;

// Enumeration callback: localeText is a locale id in hexadecimal without a
// prefix ("00000409"). Appends it to LocaleIdList and returns true so that
// the enumeration goes on; a text that is no hexadecimal id is skipped.
bool EnumLocalesProc(const std::string& localeText);

// Empties LocaleIdList and enumerates the installed locales into it
// through EnumLocalesProc, in ascending id order.
void EnumInstalledLocales();

// Fills names (cleared first) with "<language>, <currency symbol>" for each
// entry of LocaleIdList ("Unknown" / "?" when a lookup fails), sorted by
// UTF-16 code units (ordinal, case-sensitive, stable), and reorders
// LocaleIdList to match.
void GetLocaleNames(std::vector<std::string>& names);

// The value as number text (isCurrency false) or money text in the locale.
// useLocaleDefaults: the locale's own format and decimals. Otherwise no
// decimals, the locale's leading zero, number negative order (also used as
// the currency negative order for money), grouping and number separators,
// plus currency symbol and positive order for money; the locale's own
// format when any of those cannot be read. Blanks trimmed at both ends.
std::string FormatLocaleNumber(double value, bool isCurrency, bool useLocaleDefaults, Lcid lcid);

// The value rounded to `digits` significant digits:
//   e = floor(digits - log10|v|),  u = 0.1^e,  f = floor(|v|/u + 0.5) * u
// written without grouping with the locale's decimal separator (always
// written, "100."), at most six fraction digits, "%e" above 214748364.7,
// and the locale's negative sign before the number, or after it when the
// locale's negative-number order is above 2.
std::string FormatSignificant(double value, int digits, Lcid lcid);
// The same with the locale's values given: separator, negative sign and
// negative-number order (0 to 4).
std::string FormatSignificantText(double value, int digits, const std::string& decimalSeparator,
                                  const std::string& negativeSign, int negativeForm);

// The locale's monetary thousands separator (at most 4 characters); empty
// when it cannot be read.
std::string GetLocaleThousandSeparator(Lcid lcid);
// The locale's currency symbol (at most 6 characters, not trimmed); empty
// when it cannot be read.
std::string GetLocaleCurrencySymbol(Lcid lcid);

// What number parsing needs of a runtime locale: its decimal point, one
// character as UTF-8.
struct CrtLocale {
    std::string decimalPoint = ".";
};

// The runtime locale matching a Windows locale: the first character of
// its decimal separator. None for a locale without an English language
// name or a country abbreviation (parsing then uses '.').
std::optional<CrtLocale> MakeCrtLocale(Lcid lcid);

// Removes from text (in place) the currency symbol and every character
// that occurs in it other than the decimal point, then every character of
// thousandsSeparator, then every blank, and reads the longest number at
// the start of the rest with crtLocale's decimal point ('.' when none):
// [sign] digits [point digits] [e [sign] digits].
// A text without a number reads as 0 and succeeds. Fails (out unchanged)
// on an empty text, a value beyond the range of a double (overflow, or a
// non-zero value that underflows to zero), and on texts that begin with
// "inf", "nan" or a hexadecimal "0x" number.
bool ParseNumberForLocale(std::string& text, const std::string& currencySymbol,
                          const std::string& thousandsSeparator,
                          const std::optional<CrtLocale>& crtLocale, double& out);

// How the trade editor read a typed cell (ParseLocaleNumber).
enum class LocaleNumberRead {
    Ok,         // value is the number typed (0 for a text without digits)
    TooLong,    // more than 49 characters remain after the removals
    OutOfRange, // beyond the range of a double: overflow, or a non-zero
                // value that underflows to zero
    Unreadable, // nothing to read, or "inf", "nan" or a "0x" number
};

struct LocaleNumber {
    LocaleNumberRead read = LocaleNumberRead::Unreadable;
    double value = 0.0; // 0 unless read is Ok
};

// The trade editor's parser of a typed cell, in the account locale `lcid`:
// trims blanks and tabs, removes '"', '%' and ')', turns '(' into '-' (so
// "(12.5%)" is -12.5), then reads as ParseNumberForLocale does with the
// locale's currency symbol and monetary thousands separator. A text longer
// than 49 characters after the removals, or a number out of range, would
// read as another number than the one typed: the editor refuses those.
LocaleNumber ParseLocaleNumber(std::string_view text, Lcid lcid);

// Trade-file text of a value: the shortest text that ParseNumberForLocale
// reads back to the same double in this locale. Plain decimal notation,
// the locale's decimal point, no grouping, '-' for negatives. A value that
// is not finite gives the empty text, which readers take as "not given".
std::string FormatFileNumber(double value, Lcid lcid);

} // namespace keq
