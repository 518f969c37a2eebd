/*
 * Formats a value given as decimal text the way NUMBERFMT and CURRENCYFMT describe, working on
 * digits only so no binary floating-point rounding enters. FormatNumberText and FormatCurrencyText
 * take the caller's spec or the locale's default and check its order index. FormatMagnitude then
 * parses the text, rounds it half away from zero, groups the integer digits and appends the
 * fraction. ApplyTemplate places number, symbol and sign by the chosen order template, and Limit
 * rejects results over maxChars UTF-16 units. Grouping passes from the locale's "3;2;0" text to
 * the integer form through GroupingIntFromLocaleText, and back to sizes through GroupingFromInt.
 */
#include "platform/number_format.h"

#include <vector>

namespace keq {
namespace {

using F = LocaleField;

// Grouping as sizes from the decimal point leftwards; when `repeat` the
// last size applies to all further digits.
struct Grouping {
    // Rightmost group first: GroupingFromInt turns 32 into {3, 2}, and GroupDigits takes sizes[0]
    // for the digits next to the point.
    std::vector<int> sizes;
    bool repeat = false;
};

// The NUMBERFMT integer: its decimal digits are the sizes, most
// significant first; a final 0 stops the repetition (3 = "123,456,789",
// 32 = "12,34,56,789", 30 = "123456,789", 0 = none).
std::optional<Grouping> GroupingFromInt(int value)
{
    // A negative code fails; 0 gives an empty sizes list, which GroupDigits treats as no grouping
    // at all.
    if (value < 0)
        return std::nullopt;
    Grouping g;
    if (value == 0)
        return g;
    const std::string digits = std::to_string(value);
    for (char c : digits)
        g.sizes.push_back(c - '0');
    // Worked cases: 30 gives {3, 0}, the 0 is popped and repeat stays false, so one group of three
    // is cut off ("123456,789"); 32 gives {3, 2} with repeat set.
    if (g.sizes.back() == 0) {
        g.sizes.pop_back();
    } else {
        g.repeat = true;
    }
    return g;
}

// LOCALE_SGROUPING text ("3;0" repeating threes, "3;2;0" Indian, "3" a
// single group) in the NUMBERFMT integer encoding (3, 32, 30).
int GroupingIntFromLocaleText(const std::string& text)
{
    // Non-digits such as the ';' separators are skipped, so "3;2;0" yields {3, 2, 0}; each digit
    // is one group size.
    std::vector<int> sizes;
    for (char c : text)
        if (c >= '0' && c <= '9')
            sizes.push_back(c - '0');
    if (sizes.empty())
        return 0;
    int value = 0;
    const bool repeats = sizes.back() == 0;
    if (repeats)
        sizes.pop_back();
    for (int s : sizes)
        value = value * 10 + s;
    // Traces: "3;0" repeats and gives 3; "3;2;0" gives 32; "3" does not repeat, so it becomes 30,
    // one group only; "0" pops to nothing and gives 0.
    if (!repeats && value != 0)
        value *= 10;
    return value;
}

// The decimal text of a value, split and validated: -?digits(.digits)?
struct Decimal {
    bool negative = false;
    std::string integer; // without leading zeros; may be empty for 0
    std::string fraction;
};

std::optional<Decimal> ParseDecimal(std::string_view text)
{
    Decimal d;
    size_t i = 0;
    // Only one leading '-' is accepted: no '+', spaces or exponent.
    if (i < text.size() && text[i] == '-') {
        d.negative = true;
        ++i;
    }
    const size_t intStart = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        ++i;
    // ".5" fails here because at least one integer digit is required; "1." fails below because a
    // point needs a fraction digit, and any trailing text fails at the end.
    if (i == intStart)
        return std::nullopt;
    d.integer.assign(text.substr(intStart, i - intStart));
    if (i < text.size() && text[i] == '.') {
        ++i;
        const size_t fracStart = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;
        if (i == fracStart)
            return std::nullopt;
        d.fraction.assign(text.substr(fracStart, i - fracStart));
    }
    if (i != text.size())
        return std::nullopt;
    // When every digit is a zero, find_first_not_of gives npos and the whole integer is erased, so
    // "0.25" keeps an empty integer.
    d.integer.erase(0, d.integer.find_first_not_of('0'));
    return d;
}

// Rounds half away from zero to `digits` fraction digits, on the text.
void RoundDecimal(Decimal& d, int digits)
{
    // FormatMagnitude has already limited digits to 0..9, so the cast cannot wrap. A shorter
    // fraction is only padded with zeros.
    const size_t n = static_cast<size_t>(digits);
    if (d.fraction.size() <= n) {
        d.fraction.append(n - d.fraction.size(), '0');
        return;
    }
    // Only the first dropped digit decides, and the sign is kept apart, which makes this half away
    // from zero: "0.125" at 2 digits sees '5' and becomes "0.13".
    const bool up = d.fraction[n] >= '5';
    d.fraction.resize(n);
    if (!up)
        return;
    // The carry runs over integer and fraction joined. "9.995" at 2: "999" turns to "000", a '1'
    // is prepended, giving integer "10" and fraction "00". "0.999" likewise gives integer "1",
    // fraction "00".
    std::string all = d.integer + d.fraction;
    int pos = static_cast<int>(all.size()) - 1;
    while (pos >= 0 && all[pos] == '9')
        all[pos--] = '0';
    if (pos >= 0) {
        ++all[pos];
    } else {
        all.insert(all.begin(), '1');
    }
    d.integer = all.substr(0, all.size() - n);
    d.fraction = all.substr(all.size() - n);
}

bool IsZero(const Decimal& d)
{
    // Checked after rounding: "-0.004" at 2 digits leaves integer "" and fraction "00", so it
    // counts as zero and loses its sign.
    return d.integer.empty() && d.fraction.find_first_not_of('0') == std::string::npos;
}

std::string GroupDigits(const std::string& digits, const Grouping& g, const std::string& sep)
{
    // No sizes or an empty separator returns the digits unchanged.
    if (g.sizes.empty() || sep.empty())
        return digits;
    // Collect the groups from the right, then join.
    std::vector<std::string> parts;
    size_t end = digits.size();
    size_t idx = 0;
    while (end > 0) {
        int size;
        if (idx < g.sizes.size()) {
            size = g.sizes[idx++];
        } else if (g.repeat) {
            size = g.sizes.back();
        } else {
            size = 0;
        }
        // A size of 0, or a group that reaches the front, takes all remaining digits. "123456789"
        // with {3, 2} repeating gives 789, 56, 34, then 12: "12,34,56,789".
        if (size <= 0 || static_cast<size_t>(size) >= end) {
            parts.push_back(digits.substr(0, end));
            break;
        }
        parts.push_back(digits.substr(end - size, size));
        end -= size;
    }
    std::string out;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        if (!out.empty())
            out += sep;
        out += *it;
    }
    return out;
}

// The magnitude, rounded, grouped and with its separators. `negative` is
// false when the rounded value is zero: a zero is shown without a sign.
struct Magnitude {
    std::string text;
    bool negative = false;
};

std::optional<Magnitude> FormatMagnitude(std::string_view valueText, int numDigits, int leadingZero,
                                         int grouping, const std::string& decimalSep,
                                         const std::string& thousandSep)
{
    // Digits outside 0..9 or a leading-zero flag other than 0 or 1 fail rather than being clamped.
    if (numDigits < 0 || numDigits > 9 || (leadingZero != 0 && leadingZero != 1))
        return std::nullopt;
    auto g = GroupingFromInt(grouping);
    if (!g)
        return std::nullopt;
    auto d = ParseDecimal(valueText);
    if (!d)
        return std::nullopt;
    RoundDecimal(*d, numDigits);

    Magnitude m;
    m.negative = d->negative && !IsZero(*d);
    // An empty integer means the magnitude is below one: "0.5" with leadingZero 0 and 2 digits
    // becomes ".50".
    if (d->integer.empty()) {
        // Without fraction digits there is nothing to drop the zero for.
        if (leadingZero == 1 || numDigits == 0)
            m.text = "0";
    } else {
        m.text = GroupDigits(d->integer, *g, thousandSep);
    }
    // No decimal separator at all when numDigits is 0.
    if (numDigits > 0)
        m.text += decimalSep + d->fraction;
    return m;
}

// Replaces the placeholders of an order template: 'N' the number, '$' the
// symbol, '-' the negative sign; everything else is literal.
std::string ApplyTemplate(std::string_view tmpl, const std::string& number,
                          const std::string& symbol, const std::string& minus)
{
    // Each character is handled once, and the inserted number is never scanned again, so a '-' or
    // '$' inside a separator stays literal.
    std::string out;
    for (char c : tmpl) {
        switch (c) {
            case 'N':
                out += number;
                break;
            case '$':
                out += symbol;
                break;
            case '-':
                out += minus;
                break;
            default:
                out += c;
        }
    }
    return out;
}

// The index bounds checked in the two Format functions (0..4, 0..15, 0..3) match these tables'
// sizes of 5, 16 and 4.
constexpr std::string_view kNumberNegative[] = {"(N)", "-N", "- N", "N-", "N -"};
constexpr std::string_view kCurrencyNegative[] = {"($N)", "-$N",  "$-N",   "$N-",  "(N$)", "-N$",
                                                  "N-$",  "N$-",  "-N $",  "-$ N", "N $-", "$ N-",
                                                  "$ -N", "N- $", "($ N)", "(N $)"};
constexpr std::string_view kCurrencyPositive[] = {"$N", "N$", "$ N", "N $"};

std::string NegativeSign(Lcid lcid)
{
    // A missing or empty SNEGATIVESIGN falls back to "-". The sign always comes from the locale,
    // even with a caller's spec, as the specs have no sign field.
    std::string sign = LocaleInfo(lcid, F::SNEGATIVESIGN).value_or("-");
    return sign.empty() ? "-" : sign;
}

std::optional<std::string> Limit(std::string text, int maxChars)
{
    // Measured with Utf16Length, not bytes; a result of exactly maxChars units passes.
    if (Utf16Length(text) > maxChars)
        return std::nullopt;
    return text;
}

} // namespace

std::optional<NumberFormatSpec> DefaultNumberFormat(Lcid lcid)
{
    // Text fields are dereferenced directly, so every supported locale must supply them; only the
    // integer fields are read with a fallback.
    if (!IsSupportedLcid(lcid))
        return std::nullopt;
    NumberFormatSpec s;
    s.numDigits = LocaleInfoInt(lcid, F::IDIGITS, 2);
    s.leadingZero = LocaleInfoInt(lcid, F::ILZERO, 1);
    // Example: the text "3;0" becomes grouping 3, threes repeating.
    s.grouping = GroupingIntFromLocaleText(*LocaleInfo(lcid, F::SGROUPING));
    s.decimalSep = *LocaleInfo(lcid, F::SDECIMAL);
    s.thousandSep = *LocaleInfo(lcid, F::STHOUSAND);
    s.negativeOrder = LocaleInfoInt(lcid, F::INEGNUMBER, 1);
    return s;
}

std::optional<CurrencyFormatSpec> DefaultCurrencyFormat(Lcid lcid)
{
    if (!IsSupportedLcid(lcid))
        return std::nullopt;
    CurrencyFormatSpec s;
    s.numDigits = LocaleInfoInt(lcid, F::ICURRDIGITS, 2);
    // Shares ILZERO with the number format, since no monetary leading-zero field is read.
    s.leadingZero = LocaleInfoInt(lcid, F::ILZERO, 1);
    s.grouping = GroupingIntFromLocaleText(*LocaleInfo(lcid, F::SMONGROUPING));
    s.decimalSep = *LocaleInfo(lcid, F::SMONDECIMALSEP);
    s.thousandSep = *LocaleInfo(lcid, F::SMONTHOUSANDSEP);
    s.negativeOrder = LocaleInfoInt(lcid, F::INEGCURR, 0);
    s.positiveOrder = LocaleInfoInt(lcid, F::ICURRENCY, 0);
    s.currencySymbol = *LocaleInfo(lcid, F::SCURRENCY);
    return s;
}

std::optional<std::string> FormatNumberText(Lcid lcid, std::string_view valueText,
                                            const NumberFormatSpec* fmt, int maxChars)
{
    std::optional<NumberFormatSpec> defaults;
    // The defaults live in this local optional so that fmt can point into it for the rest of the
    // call. A caller's spec still needs a supported lcid, because the negative sign is looked up
    // from it.
    if (!fmt) {
        defaults = DefaultNumberFormat(lcid);
        if (!defaults)
            return std::nullopt;
        fmt = &*defaults;
    } else if (!IsSupportedLcid(lcid)) {
        return std::nullopt;
    }
    // Checked before kNumberNegative is indexed.
    if (fmt->negativeOrder < 0 || fmt->negativeOrder > 4)
        return std::nullopt;
    auto m = FormatMagnitude(valueText, fmt->numDigits, fmt->leadingZero, fmt->grouping,
                             fmt->decimalSep, fmt->thousandSep);
    if (!m)
        return std::nullopt;
    // Positive and zero results take no template, so no sign is ever added. Example: "-1234.5"
    // with the defaults 2, ",", "." and order 1 gives "1,234.50" as the magnitude, then
    // "-1,234.50".
    if (!m->negative)
        return Limit(std::move(m->text), maxChars);
    return Limit(
        ApplyTemplate(kNumberNegative[fmt->negativeOrder], m->text, "", NegativeSign(lcid)),
        maxChars);
}

std::optional<std::string> FormatCurrencyText(Lcid lcid, std::string_view valueText,
                                              const CurrencyFormatSpec* fmt, int maxChars)
{
    std::optional<CurrencyFormatSpec> defaults;
    if (!fmt) {
        defaults = DefaultCurrencyFormat(lcid);
        if (!defaults)
            return std::nullopt;
        fmt = &*defaults;
    } else if (!IsSupportedLcid(lcid)) {
        return std::nullopt;
    }
    // Both orders are checked because either table may be indexed, depending on the sign.
    if (fmt->negativeOrder < 0 || fmt->negativeOrder > 15 || fmt->positiveOrder < 0 ||
        fmt->positiveOrder > 3)
        return std::nullopt;
    auto m = FormatMagnitude(valueText, fmt->numDigits, fmt->leadingZero, fmt->grouping,
                             fmt->decimalSep, fmt->thousandSep);
    if (!m)
        return std::nullopt;
    // A negative value that rounds to zero takes the positive template. Example: "-5" with order 0
    // gives "($5.00)".
    const std::string_view tmpl =
        m->negative ? kCurrencyNegative[fmt->negativeOrder] : kCurrencyPositive[fmt->positiveOrder];
    // The limit is applied after the template, so brackets, sign and symbol count toward maxChars.
    return Limit(ApplyTemplate(tmpl, m->text, fmt->currencySymbol, NegativeSign(lcid)), maxChars);
}

} // namespace keq
