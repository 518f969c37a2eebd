#include "trades/trade_text_reader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <exception>
#include <filesystem>
#include <limits>
#include <optional>
#include <system_error>

#include "platform/codec_1252.h"
#include "platform/date_text.h"
#include "platform/save_file.h"
#include "trades/locale_number.h"
#include "trades/sequence.h"
#include "trades/shared_functions.h"
#include "trades/tokenizer.h"
#include "trades/trade_list_target.h"
#include "trades/xml_trade_reader.h"

namespace keq {

namespace {

// Prices at or below this are no prices at all for the non-trading types.
constexpr double kZeroPrice = 2.220446049250313e-16;
constexpr double kOneSecond = 1.0 / 86400.0;

// Longest field text read as a number or a date. No real number or date
// comes near; the locale parsers hold several copies of what they read,
// so a field of a few hundred megabytes would take gigabytes.
constexpr size_t kMaxNumberText = 4096;
constexpr size_t kMaxDateText = 1024;

constexpr char kEmptyFileText[] = "Trades file is empty.";
constexpr char kNotTextFileText[] = " is not a text file of trades.";
constexpr char kOutOfSequenceText[] =
    "Trades are out of sequence. List of trades will be sorted by exit date.";

bool IsCSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

char AsciiUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string AsciiUpper(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = AsciiUpper(c);
    return out;
}

// The number conventions of the file locale, looked up once per read.
struct NumberContext {
    std::string currencySymbol;
    std::string thousandsSeparator;
    std::optional<CrtLocale> crtLocale;
    // The locale's decimal point when plain numbers may skip the locale
    // parser (see PlainFileNumber); 0 when they may not.
    char plainPoint = 0;
    // Bytes the locale parser removes before reading: the blank and the
    // ASCII characters of the currency symbol and the thousands separator.
    std::array<bool, 256> removed{};
};

// Most fields of a trade file are plain numbers: an optional minus, digits,
// the decimal point with more digits, perhaps with blanks, a currency sign
// or thousands separators. When neither the currency symbol nor the
// thousands separator holds a digit, the minus or the point, the locale
// parser reads such a text as this does: it removes the same characters
// (a text holding any other byte, non-ASCII ones included, is not taken
// here) and converts the rest alike. This skips the parser's copies.
bool PlainFileNumber(std::string_view s, const NumberContext& nc, double& out)
{
    constexpr size_t kMaxChars = 48; // digits far from any range error
    const char point = nc.plainPoint;
    if (point == 0 || s.empty() || s.size() > kMaxChars)
        return false;
    char kept[kMaxChars];
    size_t k = 0;
    for (char c : s)
        if (!nc.removed[static_cast<unsigned char>(c)])
            kept[k++] = c;
    char buf[kMaxChars];
    size_t i = 0, n = 0;
    if (i < k && kept[0] == '-')
        buf[n++] = kept[i++];
    const size_t intStart = i;
    while (i < k && IsDigit(kept[i]))
        buf[n++] = kept[i++];
    if (i == intStart)
        return false;
    if (i < k) {
        if (kept[i] != point)
            return false;
        buf[n++] = '.';
        const size_t fracStart = ++i;
        while (i < k && IsDigit(kept[i]))
            buf[n++] = kept[i++];
        if (i == fracStart || i != k)
            return false;
    }
    double v = 0.0;
    const auto r = std::from_chars(buf, buf + n, v, std::chars_format::general);
    if (r.ec != std::errc())
        return false;
    out = v;
    return true;
}

void PreparePlainNumbers(NumberContext& nc)
{
    nc.plainPoint = 0;
    const std::string point = nc.crtLocale ? nc.crtLocale->decimalPoint : std::string(".");
    if (point.size() != 1 || IsDigit(point[0]) || point[0] == '-' ||
        static_cast<unsigned char>(point[0]) >= 0x80)
        return;
    nc.removed.fill(false);
    nc.removed[' '] = true;
    for (const std::string* set : {&nc.currencySymbol, &nc.thousandsSeparator})
        for (char c : *set) {
            if (IsDigit(c) || c == '-' || c == point[0])
                return;
            if (static_cast<unsigned char>(c) < 0x80)
                nc.removed[static_cast<unsigned char>(c)] = true;
        }
    nc.plainPoint = point[0];
}

// A field as a number: false (value untouched) for an empty field and for
// a text the locale parser rejects; a text without a number reads as 0.
bool ReadNumber(std::string_view field, const NumberContext& nc, double& out)
{
    if (field.empty() || field.size() > kMaxNumberText)
        return false;
    if (PlainFileNumber(field, nc, out))
        return true;
    std::string text(field);
    double v = 0.0;
    if (!ParseNumberForLocale(text, nc.currencySymbol, nc.thousandsSeparator, nc.crtLocale, v))
        return false;
    out = v;
    return true;
}

// Long (+1) when the text says LONG, starts with L, B (buy) or C (cover) or
// its number is 1 or more; short (-1) when it says SHORT, starts with S or
// V (vendre) or its number is -1 or less; else 0. Only the integer part of
// the number counts, so 0.7 is neither.
int32_t DirectionOf(std::string_view text)
{
    const double v = ParsePlainNumber(text);
    const std::string upper = AsciiUpper(text);
    const char first = upper.empty() ? '\0' : upper.front();
    if (upper.find("LONG") != std::string::npos || first == 'L' || first == 'B' || first == 'C' ||
        v >= 1.0)
        return 1;
    if (upper.find("SHORT") != std::string::npos || first == 'S' || first == 'V' || v <= -1.0)
        return -1;
    return 0;
}

// A trade type from its name, its initial or its number. The two
// addition/withdrawal names share their initial, so the percentage one is
// told by its name first. Numbers outside 0..3 are no type and read as 0.
int32_t TradeTypeOf(std::string_view text)
{
    std::string upper;
    upper.reserve(text.size());
    for (char c : text)
        if (c != '\'')
            upper += AsciiUpper(c);
    if (upper.empty())
        return TradeRegular;
    const char first = upper.front();
    if (first >= 'A' && first <= 'Z') {
        if (first == 'A' &&
            (upper.find("PCT") != std::string::npos || upper.find("PERCENT") != std::string::npos))
            return TradeAddWithPercent;
        switch (first) {
            case 'R':
                return TradeRegular;
            case 'F':
            case 'C':
                return TradeCostFee;
            case 'A':
                return TradeAddWithAmount;
            case 'P':
                return TradeAddWithPercent;
            default:
                return TradeRegular;
        }
    }
    if (IsDigit(first)) {
        const double v = std::trunc(ParsePlainNumber(upper));
        return (v >= 0.0 && v <= 3.0) ? static_cast<int32_t>(v) : TradeRegular;
    }
    return TradeRegular;
}

std::string CleanSymbol(std::string_view text)
{
    std::string s;
    s.reserve(text.size());
    for (char c : text)
        if (c != '"')
            s += c;
    auto strip = [](char c) {
        return c == ' ' || c == '\'' || c == '\t' || c == '\n' || c == '\r';
    };
    size_t b = 0, e = s.size();
    while (b < e && strip(s[b]))
        ++b;
    while (e > b && strip(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

// The calendar day of `date` at the time of day of `time`; invalid when
// that is no real date and time.
OleDate CombineDateAndTime(const OleDate& date, const OleDate& time)
{
    DateParts d, t;
    if (!date.parts(d) || !time.parts(t))
        return OleDate::invalid();
    return OleDate::fromParts(d.year, d.month, d.day, t.hour, t.minute, t.second);
}

bool IsReadCode(int32_t code)
{
    return code >= 0 && code < kTradeColumnCodeCount && code != ColSkip;
}

class RecordParser {
public:
    RecordParser(const TextFileFmt& layout, Lcid lcid)
        : layout_(layout), delimiters_(layout.DelimiterSet()), merge_(layout.mergeTwoLines != 0),
          dates_(lcid)
    {
        for (char c : delimiters_)
            delimiter_[static_cast<unsigned char>(c)] = true;
        numbers_.currencySymbol = GetLocaleCurrencySymbol(lcid);
        numbers_.thousandsSeparator = GetLocaleThousandSeparator(lcid);
        numbers_.crtLocale = MakeCrtLocale(lcid);
        PreparePlainNumbers(numbers_);
        // Fields after the last column that is read are never looked at.
        columns_ = 0;
        for (int k = std::min(layout.UsedColumns(), kMaxLineFields) - 1; k >= 0 && columns_ == 0;
             --k)
            if (IsReadCode(layout.columnCodes[k]))
                columns_ = k + 1;
    }

    bool merge() const { return merge_; }
    const std::string& delimiters() const { return delimiters_; }
    const std::array<bool, 256>& delimiterTable() const { return delimiter_; }

    // The record of the logical line text[lineStart, lineEnd).
    ReadTradeFields Parse(std::string_view text, size_t lineStart, size_t lineEnd)
    {
        ReadTradeFields r;
        OleDate entryTime, exitTime;
        size_t p = lineStart;
        for (int k = 0; k < columns_; ++k) {
            // The fields of the line are those that start before its end
            // (the text holds no zero byte: the tokenizer's view ends there).
            if (p >= text.size() || (k > 0 && p >= lineEnd))
                break;
            const int32_t code = layout_.columnCodes[k];
            if (IsReadCode(code)) {
                p = Field(text, p, lineEnd, &field_);
                Handle(code, field_, r, entryTime, exitTime);
            } else {
                p = Field(text, p, lineEnd, nullptr);
            }
        }
        FixUp(r, entryTime, exitTime);
        return r;
    }

private:
    bool IsBreak(char c) const { return c == '\r' || c == '\n'; }
    bool IsDelimiter(char c) const { return delimiter_[static_cast<unsigned char>(c)]; }

    // The cleaned text of the field at `pos` (GetFieldText) into `out`
    // unless it is null, and the start of the next field
    // (NextFieldStartBefore) as the result. Both scan the field alike, a
    // double quote protecting delimiters up to the next one, until a line
    // break comes inside quotes: there GetFieldText looks past the end of
    // the line and NextFieldStartBefore does not. Fields without such a
    // break, all but damaged ones, are read here in one pass without
    // copies; the others are left to the tokenizer.
    size_t Field(std::string_view text, size_t pos, size_t lineEnd, std::string* out) const
    {
        if (out)
            out->clear();
        if (IsDelimiter(text[pos]) || IsBreak(text[pos]))
            return pos + 1;
        bool quoted = false;
        size_t q = pos;
        for (; q < lineEnd; ++q) {
            const char c = text[q];
            if (c == '"')
                quoted = !quoted;
            else if (IsBreak(c) || (!quoted && IsDelimiter(c)))
                break;
        }
        if (quoted) {
            if (out)
                *out = GetFieldText(delimiters_, text, pos, merge_);
            return NextFieldStartBefore(delimiters_, text, pos, lineEnd);
        }
        if (out)
            CleanField(text.substr(pos, q - pos), *out);
        if (q < lineEnd && IsDelimiter(text[q]))
            return q + 1;
        while (q < lineEnd && IsBreak(text[q]))
            ++q;
        return q;
    }

    // GetFieldText's cleaning: trailing, then leading commas, semicolons,
    // blanks, tabs and line breaks trimmed; double quotes, '%' and ')'
    // removed; '(' made a minus; Windows-1252 decoded.
    static void CleanField(std::string_view raw, std::string& out)
    {
        auto trimmed = [](char c) {
            return c == ',' || c == ';' || c == ' ' || c == '\t' || c == '\n' || c == '\r';
        };
        size_t first = 0, last = raw.size();
        while (last > first && trimmed(raw[last - 1]))
            --last;
        while (first < last && trimmed(raw[first]))
            ++first;
        bool ascii = true;
        for (size_t i = first; i < last; ++i) {
            const char c = raw[i];
            if (c == '"' || c == '%' || c == ')')
                continue;
            out += c == '(' ? '-' : c;
            ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        }
        if (!ascii)
            out = DecodeWindows1252(out);
    }

    void Handle(int32_t code, std::string_view field, ReadTradeFields& r, OleDate& entryTime,
                OleDate& exitTime)
    {
        double v = 0.0;
        switch (code) {
            case ColEntryDate:
                ReadDate(field, 0, r.entryDate);
                break;
            case ColExitDate:
                ReadDate(field, 0, r.exitDate);
                break;
            case ColEntryTime:
                ReadDate(field, kDateTimeValueOnly, entryTime);
                break;
            case ColExitTime:
                ReadDate(field, kDateTimeValueOnly, exitTime);
                break;
            case ColEntryPrice:
                if (ReadNumber(field, numbers_, v)) {
                    r.entryPrice = v;
                    r.hasEntryPrice = 1;
                }
                break;
            case ColExitPrice:
                if (ReadNumber(field, numbers_, v)) {
                    r.exitPrice = v;
                    r.hasExitPrice = 1;
                }
                break;
            case ColStopPrice:
                if (ReadNumber(field, numbers_, v)) {
                    r.stopPrice = v;
                    r.hasStopPrice = 1;
                }
                break;
            case ColProfitLoss:
                if (ReadNumber(field, numbers_, v)) {
                    r.profitLoss = v;
                    r.hasProfitLoss = 1;
                }
                break;
            case ColRisk:
                if (ReadNumber(field, numbers_, v))
                    r.risk = v;
                break;
            case ColSize:
                // A size no int32 holds is no size: it would swamp every equity
                // figure it touched.
                if (ReadNumber(field, numbers_, v)) {
                    const double whole = std::trunc(v);
                    if (whole >= -2147483648.0 && whole <= 2147483647.0)
                        r.size = static_cast<int32_t>(whole);
                }
                break;
            case ColAtr:
                if (ReadNumber(field, numbers_, v))
                    r.atr = v;
                break;
            case ColCurrencyConv:
                // A factor of 0 would zero every converted price; a file that
                // leaves the column blank or writes 0 means "no conversion".
                if (ReadNumber(field, numbers_, v) && v != 0.0)
                    r.currencyConv = v;
                break;
            case ColLongShort:
                r.direction = DirectionOf(field);
                break;
            case ColSymbol:
                r.symbol = CleanSymbol(field);
                break;
            case ColTradeType:
                r.tradeType = TradeTypeOf(field);
                break;
            default:
                break;
        }
    }

    void ReadDate(std::string_view field, unsigned flags, OleDate& out)
    {
        OleDate d;
        if (!field.empty() && field.size() <= kMaxDateText && dates_.Read(field, flags, d))
            out = d;
    }

    static void FixUp(ReadTradeFields& r, const OleDate& entryTime, const OleDate& exitTime)
    {
        if (r.entryDate.isValid() && entryTime.isValid())
            r.entryDate = CombineDateAndTime(r.entryDate, entryTime);
        if (r.exitDate.isValid() && exitTime.isValid())
            r.exitDate = CombineDateAndTime(r.exitDate, exitTime);
        if (r.entryDate.isValid() && r.exitDate.isValid() && r.exitDate <= r.entryDate)
            r.entryDate = r.exitDate;
        if (r.tradeType >= TradeCostFee && r.tradeType <= TradeAddWithPercent &&
            std::fabs(r.entryPrice) <= kZeroPrice && std::fabs(r.exitPrice) <= kZeroPrice) {
            r.hasEntryPrice = 0;
            r.hasExitPrice = 0;
            if (std::fabs(r.stopPrice) <= kZeroPrice)
                r.hasStopPrice = 0;
        }
    }

    const TextFileFmt& layout_;
    std::string delimiters_;
    bool merge_;
    std::array<bool, 256> delimiter_{};
    std::string field_;
    TradeDateReader dates_;
    NumberContext numbers_;
    int columns_ = 0;
};

// Sorts the stored trades by exit date (stable, as Sequence::SortByExitDate)
// and moves the order and range with their trades. When the range's trades
// no longer sit side by side no range can hold exactly them; the range
// then becomes the whole list in index order.
void SortByExitDateKeepingRange(Sequence& s)
{
    const int32_t count =
        static_cast<int32_t>(std::min<int64_t>({std::max(s.capacity, 0), std::max(s.tradeCount, 0),
                                                static_cast<int64_t>(s.trades.size())}));
    if (count < 2)
        return;
    std::vector<int32_t> perm(count);
    for (int32_t i = 0; i < count; ++i)
        perm[i] = i;
    std::stable_sort(perm.begin(), perm.end(), [&s](int32_t a, int32_t b) {
        return s.trades[a].exitDate.linear() < s.trades[b].exitDate.linear();
    });

    const bool validOrder = s.HasValidOrder() && s.lastIndex < count;
    std::vector<Trade> sorted;
    sorted.reserve(count);
    for (int32_t from : perm)
        sorted.push_back(std::move(s.trades[from]));
    std::move(sorted.begin(), sorted.end(), s.trades.begin());

    if (s.orderLength == 0 && validOrder)
        return; // an empty range holds no trades to follow
    if (validOrder) {
        std::vector<int32_t> newIndexOf(count);
        for (int32_t k = 0; k < count; ++k)
            newIndexOf[perm[k]] = k;
        bool identity = true;
        int32_t lo = count, hi = -1;
        for (int32_t p = 0; p < s.orderLength; ++p) {
            const int32_t e = s.order[p];
            identity = identity && e == s.firstIndex + p;
            const int32_t m = newIndexOf[e];
            s.order[p] = m;
            lo = std::min(lo, m);
            hi = std::max(hi, m);
        }
        if (hi - lo + 1 == s.orderLength) {
            s.firstIndex = lo;
            s.lastIndex = hi;
            // An order in index order stays so: the equity run then walks
            // the range by exit date.
            if (identity)
                s.ResetOrder();
            return;
        }
    }
    s.firstIndex = 0;
    s.lastIndex = count - 1;
    s.ResetOrder();
    s.orderChanged = 0;
}

// 1 to 4 digits, joined to two or three numbers by '/' or '-'.
bool IsDateHalf(std::string_view s)
{
    size_t i = 0;
    int numbers = 0;
    for (;;) {
        const size_t start = i;
        while (i < s.size() && IsDigit(s[i]))
            ++i;
        if (i == start || i - start > 4)
            return false;
        ++numbers;
        if (i == s.size())
            break;
        if (s[i] != '/' && s[i] != '-')
            return false;
        ++i;
    }
    return numbers == 2 || numbers == 3;
}

// h:m or h:m:s (1 or 2 digits each), then optionally a blank and AM, PM,
// A or P in either case.
bool IsTimeHalf(std::string_view s)
{
    size_t i = 0;
    int numbers = 0;
    for (;;) {
        const size_t start = i;
        while (i < s.size() && IsDigit(s[i]))
            ++i;
        if (i == start || i - start > 2)
            return false;
        ++numbers;
        if (i == s.size() || s[i] != ':' || numbers == 3)
            break;
        ++i;
    }
    if (numbers < 2)
        return false;
    if (i < s.size() && s[i] == ' ')
        ++i;
    if (i < s.size() && (AsciiUpper(s[i]) == 'A' || AsciiUpper(s[i]) == 'P')) {
        ++i;
        if (i < s.size() && AsciiUpper(s[i]) == 'M')
            ++i;
        return i == s.size();
    }
    return i == s.size() && s.back() != ' ';
}

} // namespace

TradeDateReader::Parsed TradeDateReader::Half(Memo& memo, std::string_view text, unsigned flags)
{
    const auto it = memo.find(text);
    if (it != memo.end())
        return it->second;
    constexpr size_t kMemoBound = 4096;
    if (memo.size() >= kMemoBound)
        memo.clear();
    Parsed p;
    if (!ParseDateText(text, lcid_, flags, p.date) || !p.date.parts(p.parts))
        p.date = OleDate();
    memo.emplace(std::string(text), p);
    return p;
}

bool TradeDateReader::Read(std::string_view text, unsigned flags, OleDate& out)
{
    if (flags == 0) {
        const size_t blank = text.find(' ');
        const std::string_view datePart = text.substr(0, blank);
        if (IsDateHalf(datePart)) {
            if (blank == std::string_view::npos) {
                const Parsed d = Half(dates_, datePart, 0);
                if (d.date.isNull())
                    return false;
                out = d.date;
                return true;
            }
            const std::string_view timePart = text.substr(blank + 1);
            if (IsTimeHalf(timePart)) {
                const Parsed d = Half(dates_, datePart, 0);
                const Parsed t = Half(times_, timePart, kDateTimeValueOnly);
                if (d.date.isNull() || t.date.isNull())
                    return false;
                const OleDate both =
                    OleDate::fromParts(d.parts.year, d.parts.month, d.parts.day, t.parts.hour,
                                       t.parts.minute, t.parts.second);
                if (!both.isValid())
                    return false;
                out = both;
                return true;
            }
        }
    } else if (flags == kDateTimeValueOnly && IsTimeHalf(text)) {
        const Parsed t = Half(times_, text, kDateTimeValueOnly);
        if (t.date.isNull())
            return false;
        out = t.date;
        return true;
    }
    OleDate d;
    if (!ParseDateText(text, lcid_, flags, d))
        return false;
    out = d;
    return true;
}

double ParsePlainNumber(std::string_view text, bool* ok)
{
    if (ok)
        *ok = true;
    size_t i = 0;
    while (i < text.size() && IsCSpace(text[i]))
        ++i;
    std::string buf;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-')
            buf += '-';
        ++i;
    }
    size_t digits = 0;
    while (i < text.size() && IsDigit(text[i])) {
        buf += text[i++];
        ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        size_t j = i + 1;
        std::string fraction;
        while (j < text.size() && IsDigit(text[j]))
            fraction += text[j++];
        if (digits + fraction.size() > 0) {
            buf += '.';
            buf += fraction;
            digits += fraction.size();
            i = j;
        }
    }
    if (digits == 0)
        return 0.0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        std::string exponent = "e";
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            exponent += text[j++];
        if (j < text.size() && IsDigit(text[j])) {
            while (j < text.size() && IsDigit(text[j]))
                exponent += text[j++];
            buf += exponent;
        }
    }
    double v = 0.0;
    const auto r =
        std::from_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::general);
    if (r.ec != std::errc() || !std::isfinite(v)) {
        if (ok)
            *ok = false;
        return 0.0;
    }
    return v;
}

int32_t ParsePlainInt(std::string_view text, bool* ok)
{
    if (ok)
        *ok = true;
    size_t i = 0;
    while (i < text.size() && IsCSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int64_t v = 0;
    bool any = false;
    while (i < text.size() && IsDigit(text[i])) {
        any = true;
        v = v * 10 + (text[i++] - '0');
        if (v > int64_t{1} << 31) {
            if (ok)
                *ok = false;
            return 0;
        }
    }
    if (!any)
        return 0;
    if (negative)
        v = -v;
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
        if (ok)
            *ok = false;
        return 0;
    }
    return static_cast<int32_t>(v);
}

namespace {

// How many trades a read may add: the list's bound less the trades an
// appending read keeps.
int64_t ReadRoom(TradeListTarget& target, int replace)
{
    const Sequence& s = target.tradeList();
    const bool keep = (s.tradeCount > 0 || s.riskCount > 0) && !replace;
    const int64_t kept = keep ? std::max({s.capacity, s.tradeCount, s.riskCount}) : 0;
    return kMaxReadTrades - kept;
}

int64_t CountByte(std::string_view text, char c)
{
    int64_t n = 0;
    for (size_t at = text.find(c); at != std::string_view::npos; at = text.find(c, at + 1))
        ++n;
    return n;
}

// A line that holds only delimiters, blanks and line breaks.
bool IsBlankLine(std::string_view text, size_t from, size_t to,
                 const std::array<bool, 256>& delimiter)
{
    for (size_t i = from; i < to; ++i) {
        const char c = text[i];
        if (c != ' ' && c != '\r' && c != '\n' && !delimiter[static_cast<unsigned char>(c)])
            return false;
    }
    return true;
}

} // namespace

bool CheckReadSize(TradeListTarget& target, int64_t records, int replace)
{
    if (records >= 0 && records <= ReadRoom(target, replace))
        return true;
    ShowMessageBox(
        "Could not read the trades file: a market system holds at most 2,000,000 trades.");
    return false;
}

int StoreReadTrades(TradeListTarget& target, const std::vector<ReadTradeFields>& records,
                    int replace, int quiet)
{
    if (!CheckReadSize(target, static_cast<int64_t>(records.size()), replace))
        return 0;
    const Sequence& before = target.tradeList();
    const bool keep = (before.tradeCount > 0 || before.riskCount > 0) && !replace;
    const int64_t kept =
        keep ? std::max({before.capacity, before.tradeCount, before.riskCount}) : 0;
    target.resetForRead(static_cast<int32_t>(kept + static_cast<int64_t>(records.size())),
                        keep ? 1 : 0);

    Sequence& s = target.tradeList();
    for (const ReadTradeFields& r : records)
        s.AddTrade(r.profitLoss, r.hasProfitLoss, r.risk, r.size, r.entryPrice, r.hasEntryPrice,
                   r.entryDate, r.exitPrice, r.hasExitPrice, r.exitDate, r.stopPrice,
                   r.hasStopPrice, r.direction, r.symbol, r.atr, r.currencyConv, r.tradeType);
    CheckTradeDates(target, quiet);
    return 1;
}

void CheckTradeDates(TradeListTarget& target, int quiet)
{
    Sequence& s = target.tradeList();
    s.SetCapacity(std::max(s.tradeCount, s.riskCount));

    const int32_t n =
        static_cast<int32_t>(std::min<int64_t>(s.capacity, static_cast<int64_t>(s.trades.size())));
    bool outOfOrder = false;
    bool entriesValid = true;
    double earliestExit = 0.0, latestExit = 0.0, earliestEntry = 0.0;
    for (int32_t k = 0; k < n; ++k) {
        const Trade& t = s.trades[k];
        if (!t.exitDate.isValid()) {
            s.dateStatus = k + 2;
            s.chronological = 0;
            return;
        }
        const double exit = t.exitDate.linear();
        if (k == 0) {
            earliestExit = latestExit = exit;
        } else {
            outOfOrder = outOfOrder || t.exitDate < s.trades[k - 1].exitDate;
            earliestExit = std::min(earliestExit, exit);
            latestExit = std::max(latestExit, exit);
        }
        if (entriesValid) {
            if (!t.entryDate.isValid())
                entriesValid = false;
            else
                earliestEntry =
                    k == 0 ? t.entryDate.linear() : std::min(earliestEntry, t.entryDate.linear());
        }
    }
    if (n == 0) {
        s.chronological = 0;
        return;
    }

    if (outOfOrder) {
        if (!quiet)
            ShowMessageBox(kOutOfSequenceText, MbOk, MbIconProgram);
        SortByExitDateKeepingRange(s);
        target.tradesSortedOnRead();
    }

    if (latestExit - earliestExit < kOneSecond &&
        (!entriesValid || latestExit - earliestEntry < kOneSecond)) {
        s.dateStatus = 1;
        s.chronological = 0;
        return;
    }
    if (!entriesValid)
        for (int32_t k = 0; k < n; ++k)
            if (!s.trades[k].entryDate.isValid())
                s.trades[k].entryDate = s.trades[k].exitDate;
    s.chronological = 1;
}

int ReadTradesText(TradeListTarget& target, std::string_view bytes, const TextFileFmt& layout,
                   int replace, int quiet)
{
    try {
        if (bytes.empty() && target.tradeList().capacity > 0) {
            ShowMessageBox(kEmptyFileText);
            return 0;
        }
        RecordParser parser(layout, target.fileLcid());
        const std::string_view whole = TokenizerText(bytes);

        // Leading lines that are not records, one physical line each
        // (merging never applies to them). Skipping stops at the end of the
        // text: what lies beyond the last record line is blank and reads as
        // no record whether it is skipped or not.
        size_t start = 0;
        if (layout.skipFirstLines) {
            const int32_t skip = std::max(layout.linesToSkip, 0);
            for (int32_t i = 0; i < skip && start < whole.size(); ++i)
                start = SkipLogicalLine(whole, start, false);
        }
        const std::string_view text = whole.substr(start);

        // Every logical line is a record, except the blank lines at the end
        // of the text. Blank lines hold no value, so a run of them becomes
        // records with nothing given once a line with content follows.
        const int64_t room = ReadRoom(target, replace);
        // A text with more line breaks than the list has room for may hold
        // too many records: count them first rather than parse them all
        // only to refuse the file.
        const int64_t breaks = CountByte(text, '\n') + CountByte(text, '\r');
        int64_t expected = breaks + 1;
        if (expected > room) {
            const int lines = CountTextLines(parser.delimiters(), text, parser.merge());
            if (!CheckReadSize(target, lines, replace))
                return 0;
            expected = lines;
        }
        std::vector<ReadTradeFields> records;
        records.reserve(static_cast<size_t>(parser.merge() ? expected / 2 + 1 : expected));
        size_t blankRun = 0;
        for (size_t lineStart = 0; lineStart < text.size();) {
            const size_t lineEnd = SkipLogicalLine(text, lineStart, parser.merge());
            if (IsBlankLine(text, lineStart, lineEnd, parser.delimiterTable())) {
                ++blankRun;
            } else {
                const int64_t lines = static_cast<int64_t>(records.size() + blankRun) + 1;
                if (lines > room && !CheckReadSize(target, lines, replace))
                    return 0;
                records.resize(records.size() + blankRun);
                blankRun = 0;
                records.push_back(parser.Parse(text, lineStart, lineEnd));
            }
            lineStart = lineEnd;
        }
        return StoreReadTrades(target, records, replace, quiet);
    } catch (const std::exception& e) {
        ShowMessageBox(std::string("Could not read the trades file: ") + e.what());
        return 0;
    }
}

int ReadTradesFile(TradeListTarget& target, const std::string& path, const TextFileFmt& layout,
                   int replace, int quiet)
{
    if (GetFileExtension(path) == "xml")
        return ReadXmlTrades(target, path, replace, quiet);

    // Devices and pipes are no trade files; reading one could block or run
    // on without end.
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::is_regular_file(status))
        return 0;
    std::string bytes;
    if (!ReadWholeFile(path, bytes, nullptr)) {
        const auto size = std::filesystem::file_size(path, ec);
        if (!ec && size > kReadWholeFileLimit)
            ShowMessageBox("Could not read the trades file: it is larger than 1 GB.");
        return 0;
    }
    if (!ToTradeText(bytes)) {
        ShowMessageBox(path + kNotTextFileText);
        return 0;
    }
    return ReadTradesText(target, bytes, layout, replace, quiet);
}

bool ToTradeText(std::string& bytes)
{
    const auto startsWith = [&bytes](std::string_view mark) {
        return bytes.size() >= mark.size() &&
            std::string_view(bytes).substr(0, mark.size()) == mark;
    };
    if (startsWith("\xEF\xBB\xBF")) {
        bytes = EncodeWindows1252(std::string_view(bytes).substr(3));
        return true;
    }
    const bool little = startsWith("\xFF\xFE");
    if (little || startsWith("\xFE\xFF")) {
        // An odd last byte is half a unit: nothing to decode.
        std::u16string units((bytes.size() - 2) / 2, u'\0');
        for (size_t k = 0; k < units.size(); ++k) {
            const auto a = static_cast<uint8_t>(bytes[2 + 2 * k]);
            const auto b = static_cast<uint8_t>(bytes[3 + 2 * k]);
            units[k] = static_cast<char16_t>(little ? a | b << 8 : a << 8 | b);
        }
        bytes = EncodeWindows1252(Utf16ToUtf8(units));
        return true;
    }
    return bytes.find('\0') == std::string::npos;
}

} // namespace keq
