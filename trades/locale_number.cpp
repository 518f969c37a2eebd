/*
 * Converts doubles to locale-formatted text and back for screen, editor and trade-file use, and
 * builds the list of locale ids behind the locale choices. Screen formatting hands C-locale text
 * to the platform formatter, either with a spec built from locale fields or with the locale's own
 * format, retrying with a larger buffer and then without the spec; significant-digit text is
 * assembled here. Parsing strips the currency symbol, thousands separators and spaces, then reads
 * the longest leading number with ConvertNumber, whose decimal point comes from MakeCrtLocale.
 * EnumInstalledLocales fills LocaleIdList before GetLocaleNames sorts the names and reorders the
 * list to match.
 */
#include "trades/locale_number.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <system_error>

#include "platform/codec_1252.h"
#include "platform/number_format.h"

namespace keq {

std::vector<Lcid> LocaleIdList;

namespace {

// Buffer rules of the lookups, in characters including the terminator.
constexpr int kRoomCustomFormat = 4;
constexpr int kRoomSignificant = 5;
constexpr int kRoomThousandSeparator = 5;
constexpr int kRoomCurrencySymbol = 7;
constexpr int kRoomNames = 89;

// Buffer for the first formatting attempt; FormatLocaleNumber retries with kUnlimitedChars when
// the text does not fit.
constexpr int kScreenTextChars = 29;
// Long enough for any double in fixed notation with grouping.
constexpr int kUnlimitedChars = 4096;
// Most UTF-16 units ParseLocaleNumber reads after its removals; a longer text reports TooLong.
constexpr int kEditorParseChars = 49;
// Above this, FormatSignificant switches to the exponent form.
constexpr double kSignificantFixedLimit = 214748364.7;

bool IsBlankOrSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string Trim(std::string_view s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && IsBlankOrSpace(s[b]))
        ++b;
    while (e > b && IsBlankOrSpace(s[e - 1]))
        --e;
    return std::string(s.substr(b, e - b));
}

// The trimmed lookup, or `fallback` when it failed or is blank.
std::string TrimmedOr(const std::optional<std::string>& value, char fallback)
{
    std::string t = value ? Trim(*value) : std::string();
    if (t.empty())
        t.push_back(fallback);
    return t;
}

// Unlike Trim, this keeps line breaks and the other white space; only the editor's cell text is
// trimmed this way.
std::string TrimBlanksAndTabs(std::string_view s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t'))
        --e;
    return std::string(s.substr(b, e - b));
}

// _wtoi: leading white space, an optional sign, then decimal digits; 0
// when there are none.
int ToInt(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size() && IsBlankOrSpace(s[i]))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    long long v = 0;
    // Digits stop being taken once the value reaches 10^9, so the long long stays below 10^10
    // however many digits follow.
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && v < 1000000000LL)
        v = v * 10 + (s[i++] - '0');
    return static_cast<int>(negative ? -v : v);
}

// Length in bytes of the UTF-8 sequence starting with lead byte c; a stray
// continuation or invalid byte counts as one character.
std::size_t Utf8SequenceLength(unsigned char c)
{
    // 0xC0, 0xC1 and 0xF5 to 0xFF never begin a valid sequence and fall through to length 1.
    if (c >= 0xF0 && c <= 0xF4)
        return 4;
    if (c >= 0xE0)
        return c <= 0xEF ? 3 : 1;
    if (c >= 0xC2)
        return 2;
    return 1;
}

// Splits UTF-8 text into its characters (each as its own byte sequence).
std::vector<std::string_view> Characters(std::string_view s)
{
    std::vector<std::string_view> out;
    for (std::size_t i = 0; i < s.size();) {
        // A sequence cut off by the end of the text keeps only the bytes that remain, e.g. a
        // three-byte lead with one byte after it yields two bytes.
        std::size_t n =
            std::min(Utf8SequenceLength(static_cast<unsigned char>(s[i])), s.size() - i);
        out.push_back(s.substr(i, n));
        i += n;
    }
    return out;
}

// Removes every character of `set` from text.
void RemoveCharactersOf(std::string& text, std::string_view set)
{
    if (set.empty() || text.empty())
        return;
    // Matching whole characters, not bytes, keeps a multi-byte separator such as a non-breaking
    // space from stripping other characters that share one of its bytes.
    const auto remove = Characters(set);
    std::string kept;
    kept.reserve(text.size());
    for (std::string_view c : Characters(text))
        if (std::find(remove.begin(), remove.end(), c) == remove.end())
            kept += c;
    text.swap(kept);
}

// Removes the currency symbol wherever it stands whole, then every other
// character of it, except the decimal point: many symbols end in a point
// ("B/.", "Rs."), and with the point gone "0.5" would read as 5.
void RemoveCurrencySymbol(std::string& text, std::string_view symbol, std::string_view decimalPoint)
{
    if (symbol.empty())
        return;
    // The search resumes where the removed symbol began, so "$$5" with symbol "$" loses both
    // signs.
    for (std::size_t at = text.find(symbol); at != std::string::npos; at = text.find(symbol, at))
        text.erase(at, symbol.size());
    std::string rest;
    for (std::string_view c : Characters(symbol))
        if (c != decimalPoint)
            rest += c;
    RemoveCharactersOf(text, rest);
}

// printf's "%lf" / "%e" in the C locale, whatever the process locale is
// (a GUI toolkit may have set LC_NUMERIC from the environment).
std::string PrintFixed6(double v)
{
    // 512 bytes hold any finite double with six decimals: the largest needs 309 integer digits, a
    // sign, the point and the decimals.
    char buf[512];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    return std::string(buf, r.ptr);
}

std::string PrintExponent6(double v)
{
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 6);
    return std::string(buf, r.ptr);
}

std::string NonFiniteText(double v)
{
    if (std::isnan(v))
        return "nan";
    return v < 0 ? "-inf" : "inf";
}

std::optional<std::string> FormatWith(Lcid lcid, const std::string& valueText, bool isCurrency,
                                      const NumberFormatSpec* number,
                                      const CurrencyFormatSpec* money, int maxChars)
{
    // A null spec leaves the formatter to the locale's own format; maxChars is the buffer size the
    // text must fit.
    return isCurrency ? FormatCurrencyText(lcid, valueText, money, maxChars)
                      : FormatNumberText(lcid, valueText, number, maxChars);
}

// SGROUPING as the custom format reads it: "3;0" -> 3.
int ParseCustomGrouping(const std::string& text)
{
    std::string g;
    for (char c : text)
        if (c != ';')
            g += c;
    g = Trim(g);
    // Zeros at both ends are dropped before reading: "3;2;0" becomes "320" and reads 32, and "0;0"
    // reads 0.
    std::size_t b = g.find_first_not_of('0');
    if (b == std::string::npos)
        return 0;
    std::size_t e = g.find_last_not_of('0');
    return ToInt(std::string_view(g).substr(b, e - b + 1));
}

std::string DecimalPointOf(Lcid lcid)
{
    // This is the same point ParseNumberForLocale reads in this locale, so FormatFileNumber's text
    // reads back; it is '.' without a runtime locale.
    auto crt = MakeCrtLocale(lcid);
    return crt ? crt->decimalPoint : std::string(".");
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool StartsWithNoCase(std::string_view s, std::size_t at, std::string_view word)
{
    // Callers pass at no greater than s.size(), so the unsigned difference never wraps; word must
    // be lower case, as only the text is folded.
    if (s.size() - at < word.size())
        return false;
    for (std::size_t k = 0; k < word.size(); ++k) {
        char c = s[at + k];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != word[k])
            return false;
    }
    return true;
}

bool IsHexDigit(char c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// wcstod over the longest valid prefix, with decimalPoint as the point.
// `outOfRange`, when given, tells a number beyond the range of a double
// from the other failures.
bool ConvertNumber(std::string_view s, std::string_view decimalPoint, double& out,
                   bool* outOfRange = nullptr)
{
    std::size_t i = 0;
    while (i < s.size() && IsBlankOrSpace(s[i]))
        ++i;
    std::string buf;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        if (s[i] == '-')
            buf += '-';
        ++i;
    }
    // This is checked before the digit scan, which would find no digits in "inf" or "nan" and
    // report 0 as a success.
    if (StartsWithNoCase(s, i, "inf") || StartsWithNoCase(s, i, "nan"))
        return false;
    // A hexadecimal number would otherwise read as its leading 0, the scan stopping at 'x'; "0x"
    // without a hex digit after it still reads as 0.
    if (i + 2 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X') &&
        IsHexDigit(s[i + 2]))
        return false;

    std::size_t digits = 0;
    while (i < s.size() && IsDigit(s[i])) {
        buf += s[i++];
        ++digits;
    }
    // The point counts only with a digit on some side: "5." and ".5" read, while "." or "-." reads
    // as 0.
    if (!decimalPoint.empty() && s.substr(i, decimalPoint.size()) == decimalPoint) {
        std::size_t j = i + decimalPoint.size();
        std::string fraction;
        while (j < s.size() && IsDigit(s[j]))
            fraction += s[j++];
        if (digits + fraction.size() > 0) {
            // The buffer always takes '.', the only point from_chars accepts, whatever the
            // locale's point was.
            buf += '.';
            buf += fraction;
            digits += fraction.size();
            i = j;
        }
    }
    // Text without digits, such as "abc" or "-", reads as 0 and succeeds; anything after a number
    // is ignored.
    if (digits == 0) {
        out = 0.0;
        return true;
    }
    // An 'e' with no digits after it is left out, so "1e" and "1e+" read as 1.
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        std::string exponent = "e";
        if (j < s.size() && (s[j] == '+' || s[j] == '-'))
            exponent += s[j++];
        if (j < s.size() && IsDigit(s[j])) {
            while (j < s.size() && IsDigit(s[j]))
                exponent += s[j++];
            buf += exponent;
        }
    }
    double v = 0.0;
    // from_chars reports result_out_of_range both for "1e999" and for a non-zero value too small
    // for a double such as "1e-999"; out is left unchanged.
    auto r = std::from_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::general);
    if (r.ec != std::errc()) {
        if (outOfRange)
            *outOfRange = r.ec == std::errc::result_out_of_range;
        return false;
    }
    out = v;
    return true;
}

std::string_view DecimalPointFor(const std::optional<CrtLocale>& crtLocale)
{
    // The view points into crtLocale, which must outlive it; both callers keep the locale alive
    // through the whole parse.
    return crtLocale ? std::string_view(crtLocale->decimalPoint) : ".";
}

// What a number is read from: the text without the currency
// symbol, the separators and the blanks.
void StripNumberText(std::string& text, const std::string& currencySymbol,
                     const std::string& thousandsSeparator, std::string_view decimalPoint)
{
    // The symbol is searched for before any separator character is removed, while it is still
    // whole.
    RemoveCurrencySymbol(text, currencySymbol, decimalPoint);
    RemoveCharactersOf(text, thousandsSeparator);
    // Only ASCII spaces go here; other white space before the number is skipped by ConvertNumber,
    // and any after it ends the number.
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
}

// The trade editor's removals before the number is read.
std::string EditorCellText(std::string_view typed)
{
    const std::string text = TrimBlanksAndTabs(typed);
    std::string cleaned;
    cleaned.reserve(text.size());
    for (char c : text) {
        if (c == '"' || c == '%' || c == ')')
            continue;
        // A lone ')' is simply dropped, so "12)" reads as 12.
        cleaned += c == '(' ? '-' : c;
    }
    return cleaned;
}

} // namespace

bool EnumLocalesProc(const std::string& localeText)
{
    std::size_t i = 0;
    while (i < localeText.size() && IsBlankOrSpace(localeText[i]))
        ++i;
    uint64_t v = 0;
    std::size_t digits = 0;
    // The scan stops at the first non-hex character, so "409 x" adds 0x409; an id beyond 32 bits
    // is skipped, still returning true so the enumeration goes on.
    for (; i < localeText.size() && IsHexDigit(localeText[i]); ++i, ++digits) {
        const char c = localeText[i];
        v = v * 16 + static_cast<uint64_t>(IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
        if (v > 0xFFFFFFFFu)
            return true;
    }
    if (digits > 0)
        LocaleIdList.push_back(static_cast<Lcid>(v));
    return true;
}

void EnumInstalledLocales()
{
    LocaleIdList.clear();
    static const char* const kHex = "0123456789ABCDEF";
    for (Lcid id : SupportedLcids()) {
        std::string text(8, '0');
        // Eight upper-case hex digits, most significant first: 0x409 becomes "00000409".
        for (int k = 7; k >= 0; --k, id >>= 4)
            text[static_cast<std::size_t>(k)] = kHex[id & 0xF];
        EnumLocalesProc(text);
    }
}

void GetLocaleNames(std::vector<std::string>& names)
{
    names.clear();
    std::vector<Lcid> ids;
    std::vector<std::u16string> keys;
    for (Lcid id : LocaleIdList) {
        auto currency = LocaleInfoFits(id, LocaleField::SCURRENCY, kRoomNames);
        auto language = LocaleInfoFits(id, LocaleField::SLANGUAGE, kRoomNames);
        std::string name = (language ? Trim(*language) : std::string("Unknown")) + ", " +
            (currency ? Trim(*currency) : std::string("?"));
        // Keys compare by UTF-16 code units, which orders characters above U+FFFF before U+E000 to
        // U+FFFF, unlike a comparison of the UTF-8 bytes.
        std::u16string key = Utf8ToUtf16(name);
        // After every name that compares less or equal: equal names keep
        // the enumeration order.
        const auto at = static_cast<std::size_t>(std::upper_bound(keys.begin(), keys.end(), key) -
                                                 keys.begin());
        // Inserting at the same index in keys, names and ids keeps the reordered ids aligned with
        // the names.
        keys.insert(keys.begin() + static_cast<std::ptrdiff_t>(at), std::move(key));
        names.insert(names.begin() + static_cast<std::ptrdiff_t>(at), std::move(name));
        ids.insert(ids.begin() + static_cast<std::ptrdiff_t>(at), id);
    }
    LocaleIdList = std::move(ids);
}

std::string FormatLocaleNumber(double value, bool isCurrency, bool useLocaleDefaults, Lcid lcid)
{
    if (!std::isfinite(value))
        return NonFiniteText(value);
    // The formatters take the value as C-locale text with six decimals, e.g. 1234.5 as
    // "1234.500000".
    const std::string s = PrintFixed6(value);

    std::optional<NumberFormatSpec> number;
    std::optional<CurrencyFormatSpec> money;
    if (!useLocaleDefaults) {
        auto field = [lcid](LocaleField f) { return LocaleInfoFits(lcid, f, kRoomCustomFormat); };
        auto leadingZero = field(LocaleField::ILZERO);
        auto negativeOrder = field(LocaleField::INEGNUMBER);
        auto grouping = field(LocaleField::SGROUPING);
        auto decimalSep = field(LocaleField::SDECIMAL);
        auto thousandSep = field(LocaleField::STHOUSAND);
        // A custom spec needs all five fields; if any fails, the spec stays empty and the locale's
        // own format is used.
        bool ok = leadingZero && negativeOrder && grouping && decimalSep && thousandSep;
        if (ok && isCurrency) {
            auto symbol = field(LocaleField::SCURRENCY);
            auto positiveOrder = field(LocaleField::ICURRENCY);
            if (symbol && positiveOrder) {
                CurrencyFormatSpec fmt;
                fmt.numDigits = 0;
                fmt.leadingZero = ToInt(*leadingZero);
                fmt.grouping = ParseCustomGrouping(*grouping);
                // Money takes the number separators and the number negative
                // order here, not the monetary ones.
                fmt.decimalSep = *decimalSep;
                fmt.thousandSep = *thousandSep;
                fmt.negativeOrder = ToInt(*negativeOrder);
                fmt.positiveOrder = ToInt(*positiveOrder);
                fmt.currencySymbol = *symbol;
                money = fmt;
            }
        } else if (ok) {
            NumberFormatSpec fmt;
            fmt.numDigits = 0;
            fmt.leadingZero = ToInt(*leadingZero);
            fmt.grouping = ParseCustomGrouping(*grouping);
            fmt.decimalSep = *decimalSep;
            fmt.thousandSep = *thousandSep;
            fmt.negativeOrder = ToInt(*negativeOrder);
            number = fmt;
        }
    }

    // Only with a custom spec does the third attempt differ from the second, so without one it is
    // skipped.
    const bool custom = isCurrency ? money.has_value() : number.has_value();
    const NumberFormatSpec* numberSpec = number ? &*number : nullptr;
    const CurrencyFormatSpec* moneySpec = money ? &*money : nullptr;
    // A text longer than the screen buffer is still the right number: give
    // it whole rather than nothing. A custom format the formatter rejects
    // falls back to the locale's own; an unsupported locale to "%lf".
    std::optional<std::string> text =
        FormatWith(lcid, s, isCurrency, numberSpec, moneySpec, kScreenTextChars);
    if (!text)
        text = FormatWith(lcid, s, isCurrency, numberSpec, moneySpec, kUnlimitedChars);
    if (!text && custom)
        text = FormatWith(lcid, s, isCurrency, nullptr, nullptr, kUnlimitedChars);
    // When every attempt fails, the C text itself is returned, e.g. "1234.500000".
    return Trim(text ? *text : s);
}

std::string FormatSignificant(double value, int digits, Lcid lcid)
{
    auto decimalSep = LocaleInfoFits(lcid, LocaleField::SDECIMAL, kRoomSignificant);
    auto negSign = LocaleInfoFits(lcid, LocaleField::SNEGATIVESIGN, kRoomSignificant);
    // Without a separator 12.5 would read "125", without a sign -3 "3".
    return FormatSignificantText(value, digits, TrimmedOr(decimalSep, '.'), TrimmedOr(negSign, '-'),
                                 LocaleInfoInt(lcid, LocaleField::INEGNUMBER, 0));
}

std::string FormatSignificantText(double value, int digits, const std::string& decimalSeparator,
                                  const std::string& negativeSign, int negativeForm)
{
    std::string text;
    const double m = std::fabs(value);
    // The magnitude is tested, so -inf is written "inf" and gets the locale's sign below like any
    // negative value.
    if (!std::isfinite(m)) {
        text = NonFiniteText(m);
    } else {
        double f = 0.0;
        if (m > 0) {
            // With digits 3, 1234.567 gives e = floor(3 - 3.09) = -1, u = 10 and f = 123 * 10 =
            // 1230, written "1230."; 0.012345 with digits 2 gives e = 3, u = 0.001 and f = 0.012,
            // written "0.012".
            const double e = std::floor(digits - std::log10(m));
            const double u = std::pow(0.1, e);
            f = std::floor(m / u + 0.5) * u;
        }
        // The exponent form keeps to_chars' '.' and six decimals; the locale separator is not
        // applied to it.
        if (f > kSignificantFixedLimit) {
            text = PrintExponent6(f);
        } else {
            const std::string t = PrintFixed6(f);
            const std::size_t point = t.find('.');
            const std::string intPart = t.substr(0, point);
            int count = 0;
            bool seenNonZero = false;
            for (char c : intPart) {
                if (c != '0')
                    seenNonZero = true;
                if (seenNonZero)
                    ++count;
            }
            // Zeros before the first significant digit do not count.
            std::string fraction;
            if (point != std::string::npos) {
                // Fraction digits are taken until the count reaches digits, so an integer part
                // that already holds that many significant digits takes none.
                for (std::size_t k = point + 1; k < t.size() && count < digits; ++k) {
                    const char c = t[k];
                    fraction += c;
                    if (c != '0')
                        seenNonZero = true;
                    if (seenNonZero)
                        ++count;
                }
            }
            // For a value whose six decimals are all zero, no digit is significant and all six are
            // taken; digits 3 then cuts them to two, giving "0.00".
            if (!seenNonZero && digits >= 1 && fraction.size() >= static_cast<std::size_t>(digits))
                fraction.resize(static_cast<std::size_t>(digits - 1));
            text = intPart + decimalSeparator + fraction;
        }
    }
    // -0.0 compares equal to 0 and gets no sign, nor does NaN.
    if (value < 0)
        text = negativeForm > 2 ? text + negativeSign : negativeSign + text;
    return text;
}

std::string GetLocaleThousandSeparator(Lcid lcid)
{
    return LocaleInfoFits(lcid, LocaleField::SMONTHOUSANDSEP, kRoomThousandSeparator)
        .value_or(std::string());
}

std::string GetLocaleCurrencySymbol(Lcid lcid)
{
    return LocaleInfoFits(lcid, LocaleField::SCURRENCY, kRoomCurrencySymbol)
        .value_or(std::string());
}

std::optional<CrtLocale> MakeCrtLocale(Lcid lcid)
{
    auto language = LocaleInfoFits(lcid, LocaleField::SENGLANGUAGE, kRoomNames);
    auto country = LocaleInfoFits(lcid, LocaleField::SABBREVCTRYNAME, kRoomNames);
    if (!language || !country || Trim(*language).empty() || Trim(*country).empty())
        return std::nullopt;
    CrtLocale crt;
    if (auto decimal = LocaleInfo(lcid, LocaleField::SDECIMAL)) {
        const std::string d = Trim(*decimal);
        if (!d.empty())
            crt.decimalPoint = std::string(Characters(d).front());
    }
    return crt;
}

bool ParseNumberForLocale(std::string& text, const std::string& currencySymbol,
                          const std::string& thousandsSeparator,
                          const std::optional<CrtLocale>& crtLocale, double& out)
{
    if (text.empty())
        return false;
    const std::string_view decimalPoint = DecimalPointFor(crtLocale);
    StripNumberText(text, currencySymbol, thousandsSeparator, decimalPoint);
    return ConvertNumber(text, decimalPoint, out);
}

LocaleNumber ParseLocaleNumber(std::string_view text, Lcid lcid)
{
    std::string cleaned = EditorCellText(text);
    // A cell of only blanks, tabs, quotes, '%' and ')' returns the default: Unreadable with value
    // 0.
    if (cleaned.empty())
        return {};
    const std::optional<CrtLocale> crt = MakeCrtLocale(lcid);
    const std::string_view decimalPoint = DecimalPointFor(crt);
    StripNumberText(cleaned, GetLocaleCurrencySymbol(lcid), GetLocaleThousandSeparator(lcid),
                    decimalPoint);
    // Length is counted in UTF-16 units after the removals, so the symbol and separators do not
    // count: "1,234,567" with a comma separator counts 7.
    if (Utf16Length(cleaned) > kEditorParseChars)
        return {LocaleNumberRead::TooLong};
    double v = 0.0;
    bool outOfRange = false;
    if (!ConvertNumber(cleaned, decimalPoint, v, &outOfRange))
        return {outOfRange ? LocaleNumberRead::OutOfRange : LocaleNumberRead::Unreadable};
    return {LocaleNumberRead::Ok, v};
}

std::string FormatFileNumber(double value, Lcid lcid)
{
    if (!std::isfinite(value))
        return std::string();
    char buf[1100];
    // Without a precision, to_chars writes the shortest fixed text that reads back to the same
    // double; 1100 bytes hold even the longest such text.
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    std::string text(buf, r.ptr);
    const std::size_t point = text.find('.');
    // Only that one '.' is replaced and no grouping is added, so 1234.5 in a comma locale becomes
    // "1234,5".
    if (point != std::string::npos)
        text.replace(point, 1, DecimalPointOf(lcid));
    return text;
}

} // namespace keq
