/*
 * Parses and formats dates and times as text, following a locale's Windows-style short-date and
 * time pictures. LocaleFor builds, once per locale id, a DateLocale holding the pictures,
 * separators, names and a longest-first list of name keys. ParseDateText case-folds the input.
 * Tokenize turns it into numbers, months, separators and AM/PM marks, and BuildChains groups the
 * items joined by separators. Interpret then picks the time chain and the date fields, and
 * ResolveDate and ResolveTime check their values before an OleDate is built. FormatDateText walks
 * the same pictures through SplitPattern to write a date, a time or both.
 */
#include "platform/date_text.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace keq {
namespace {

// ---- Patterns ------------------------------------------------------------

// One piece of a GetDateFormat / GetTimeFormat picture: a run of one
// specifier letter, or literal text (quoted or not).
struct PatternPiece {
    char letter = 0; // 0 for literal text
    int count = 0;
    std::string literal;
};

// A doubled quote gives a literal quote, and a single quote toggles quoting. Unquoted specifier
// letters are grouped into runs, and adjacent literal characters merge into one piece. For
// example, "d.M.yyyy" gives d×1, ".", M×1, ".", y×4.
std::vector<PatternPiece> SplitPattern(const std::string& pattern, const char* specifiers)
{
    std::vector<PatternPiece> pieces;
    auto addLiteral = [&pieces](char c) {
        if (pieces.empty() || pieces.back().letter != 0)
            pieces.push_back({});
        pieces.back().literal += c;
    };
    bool quoted = false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '\'') {
            if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
                addLiteral('\'');
                ++i;
            } else {
                quoted = !quoted;
            }
            continue;
        }
        // strchr also finds the terminating NUL, so without c != 0 a NUL in the pattern would
        // count as a specifier.
        if (!quoted && std::strchr(specifiers, c) != nullptr && c != 0) {
            size_t n = 1;
            while (i + n < pattern.size() && pattern[i + n] == c)
                ++n;
            pieces.push_back({c, static_cast<int>(n), {}});
            i += n - 1;
            continue;
        }
        addLiteral(c);
    }
    return pieces;
}

constexpr const char* kDateSpecifiers = "dMyg";
constexpr const char* kTimeSpecifiers = "hHmst";

// ---- Text helpers --------------------------------------------------------

bool DecodeUtf8(std::string_view text, std::u32string& out)
{
    out.clear();
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < length) {
        UChar32 c = 0;
        U8_NEXT(s, i, length, c);
        if (c < 0)
            return false;
        out.push_back(static_cast<char32_t>(c));
    }
    return true;
}

std::u32string Folded(const std::string& utf8)
{
    // Malformed UTF-8 gives an empty key. A name that is empty after folding is later dropped from
    // the token list.
    std::u32string cps;
    if (!DecodeUtf8(utf8, cps))
        return {};
    for (char32_t& c : cps)
        c = static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
    return cps;
}

bool IsBlank(char32_t c)
{
    return c == U'\u3000' || u_isUWhiteSpace(static_cast<UChar32>(c));
}

// Direction marks and other invisible format characters carry no meaning
// in a date.
bool IsInvisible(char32_t c)
{
    return u_charType(static_cast<UChar32>(c)) == U_FORMAT_CHAR;
}

bool IsAsciiDigit(char32_t c)
{
    return c >= U'0' && c <= U'9';
}

std::u32string TrimmedVisible(const std::u32string& s)
{
    std::u32string out;
    for (char32_t c : s)
        if (!IsBlank(c) && !IsInvisible(c))
            out.push_back(c);
    return out;
}

// A name as the parser matches it: case-folded, without invisible
// characters, trimmed, inner blanks reduced to one ' ' ("Tháng 1").
std::u32string NameKey(const std::string& utf8)
{
    std::u32string out;
    // blank is set only once something has been written. Leading blanks therefore vanish, and a
    // trailing blank is never emitted.
    bool blank = false;
    for (char32_t c : Folded(utf8)) {
        if (IsInvisible(c))
            continue;
        if (IsBlank(c)) {
            blank = !out.empty();
            continue;
        }
        if (blank)
            out.push_back(U' ');
        blank = false;
        out.push_back(c);
    }
    return out;
}

// ---- Locale data ---------------------------------------------------------

enum class SepKind { Date, Time };

struct NameToken {
    enum class Kind { Month, Am, Pm, Ignore };
    std::u32string folded;
    Kind kind;
    // For Month this is 1..12; for the other kinds it is 0.
    int value;
    bool dayNameToo = false; // a month name that is also a day name ("mar")
};

struct DateLocale {
    std::string shortDate, timeFormat, am, pm;
    // This value chooses which field order ResolveDate tries first: 0 tries month-day-year, 1
    // day-month-year, 2 year-month-day.
    int idate = 0;
    std::array<std::string, 12> months, abbrevMonths;
    std::array<std::string, 7> days, abbrevDays; // [0] = Monday
    char32_t dateSep = U'/', timeSep = U':';
    char32_t dateTrailer = 0;
    std::vector<NameToken> tokens; // longest first
};

// The first visible character of a separator field ("/" of "/", "." of ". ").
char32_t SeparatorChar(const std::string& field, char32_t fallback)
{
    const std::u32string s = TrimmedVisible(Folded(field));
    return s.empty() ? fallback : s.front();
}

// The separator a short date picture ends with ("d.M.yyyy." -> '.'), which
// the reader accepts after the last date field; 0 when there is none.
char32_t DateTrailer(const std::string& shortDate, char32_t dateSep)
{
    const std::vector<PatternPiece> pieces = SplitPattern(shortDate, kDateSpecifiers);
    if (pieces.empty() || pieces.back().letter != 0)
        return 0;
    const std::u32string text = TrimmedVisible(Folded(pieces.back().literal));
    if (text.size() != 1)
        return 0;
    const char32_t c = text[0];
    return (c == U'.' || c == U'/' || c == U'-' || c == dateSep) ? c : 0;
}

DateLocale BuildLocale(Lcid lcid)
{
    // get falls back on a missing or empty value. getMaybeEmpty keeps an empty designator, which
    // then gives an empty key that is removed below.
    auto get = [lcid](LocaleField f, const char* fallback) {
        std::optional<std::string> v = LocaleInfo(lcid, f);
        return (v && !v->empty()) ? *v : std::string(fallback);
    };
    auto getMaybeEmpty = [lcid](LocaleField f, const char* fallback) {
        std::optional<std::string> v = LocaleInfo(lcid, f);
        return v ? *v : std::string(fallback);
    };
    static constexpr const char* kMonths[12] = {"January",   "February", "March",    "April",
                                                "May",       "June",     "July",     "August",
                                                "September", "October",  "November", "December"};
    static constexpr const char* kAbbrevMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    static constexpr const char* kDays[7] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                             "Friday", "Saturday", "Sunday"};
    static constexpr const char* kAbbrevDays[7] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

    DateLocale loc;
    loc.shortDate = get(LocaleField::SSHORTDATE, "M/d/yyyy");
    loc.timeFormat = get(LocaleField::STIMEFORMAT, "h:mm:ss tt");
    loc.am = getMaybeEmpty(LocaleField::S1159, "AM");
    loc.pm = getMaybeEmpty(LocaleField::S2359, "PM");
    loc.idate = LocaleInfoInt(lcid, LocaleField::IDATE, 0);
    if (loc.idate < 0 || loc.idate > 2)
        loc.idate = 0;
    loc.dateSep = SeparatorChar(get(LocaleField::SDATE, "/"), U'/');
    loc.timeSep = SeparatorChar(get(LocaleField::STIME, ":"), U':');
    for (int i = 0; i < 12; ++i) {
        loc.months[i] = get(
            static_cast<LocaleField>(static_cast<int>(LocaleField::SMONTHNAME1) + i), kMonths[i]);
        loc.abbrevMonths[i] =
            get(static_cast<LocaleField>(static_cast<int>(LocaleField::SABBREVMONTHNAME1) + i),
                kAbbrevMonths[i]);
    }
    for (int i = 0; i < 7; ++i) {
        loc.days[i] =
            get(static_cast<LocaleField>(static_cast<int>(LocaleField::SDAYNAME1) + i), kDays[i]);
        loc.abbrevDays[i] =
            get(static_cast<LocaleField>(static_cast<int>(LocaleField::SABBREVDAYNAME1) + i),
                kAbbrevDays[i]);
    }

    // Names: months first, so that a month wins over a day name of the
    // same length.
    for (int i = 0; i < 12; ++i) {
        loc.tokens.push_back({NameKey(loc.months[i]), NameToken::Kind::Month, i + 1});
        loc.tokens.push_back({NameKey(loc.abbrevMonths[i]), NameToken::Kind::Month, i + 1});
    }
    loc.tokens.push_back({NameKey(loc.am), NameToken::Kind::Am, 0});
    loc.tokens.push_back({NameKey(loc.pm), NameToken::Kind::Pm, 0});
    loc.dateTrailer = DateTrailer(loc.shortDate, loc.dateSep);
    for (int i = 0; i < 7; ++i) {
        loc.tokens.push_back({NameKey(loc.days[i]), NameToken::Kind::Ignore, 0});
        loc.tokens.push_back({NameKey(loc.abbrevDays[i]), NameToken::Kind::Ignore, 0});
    }
    loc.tokens.erase(std::remove_if(loc.tokens.begin(), loc.tokens.end(),
                                    [](const NameToken& t) { return t.folded.empty(); }),
                     loc.tokens.end());
    // This marks each month whose key equals a day key, so that ParseDateText can retry without
    // it. There are at most 40 tokens, so the nested loop stays small.
    for (NameToken& month : loc.tokens)
        if (month.kind == NameToken::Kind::Month)
            for (const NameToken& other : loc.tokens)
                if (other.kind == NameToken::Kind::Ignore && other.folded == month.folded)
                    month.dayNameToo = true;
    std::stable_sort(
        loc.tokens.begin(), loc.tokens.end(),
        [](const NameToken& a, const NameToken& b) { return a.folded.size() > b.folded.size(); });
    return loc;
}

// Built once per locale id; trade files parse thousands of dates in one.
const DateLocale& LocaleFor(Lcid lcid)
{
    static std::mutex mutex;
    static std::map<Lcid, std::unique_ptr<const DateLocale>> cache;
    // Unsupported ids fall back to US English and share that cache entry. Entries are never
    // erased, and unique_ptr keeps each DateLocale at one address, so the returned reference stays
    // valid after the lock is released.
    const Lcid id = IsSupportedLcid(lcid) ? lcid : kLcidEnglishUS;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = cache.find(id);
    if (it == cache.end())
        it = cache.emplace(id, std::make_unique<const DateLocale>(BuildLocale(id))).first;
    return *it->second;
}

// ---- Parsing: tokens -----------------------------------------------------

struct Token {
    enum class Type { Number, Month, Sep, Am, Pm } type;
    int value = 0;
    char32_t sepChar = 0;
    SepKind sepKind = SepKind::Date;
    bool dayNameToo = false;
};

std::optional<SepKind> ClassifySeparator(char32_t c, const DateLocale& loc)
{
    // '.' counts as a time separator only when the locale does not write dates with it. A
    // character that could be both is a date separator.
    const bool date = c == U'/' || c == U'-' || c == loc.dateSep;
    const bool time = c == U':' || c == loc.timeSep || (c == U'.' && loc.dateSep != U'.');
    // A locale whose time separator is also a date separator writes times
    // that read as dates; none of the supported locales does.
    if (date)
        return SepKind::Date;
    if (time)
        return SepKind::Time;
    return std::nullopt;
}

// Length of `name` at text[i], or 0. A blank in the name matches any run
// of blanks; a name that ends in a digit ("1月") must not run into more
// digits.
size_t MatchName(const std::u32string& text, size_t i, const std::u32string& name)
{
    // Invisible characters in the text are skipped before each name character. name is never
    // empty, because empty keys were erased in BuildLocale.
    size_t j = i;
    for (char32_t c : name) {
        if (c == U' ') {
            if (j >= text.size() || !IsBlank(text[j]))
                return 0;
            while (j < text.size() && (IsBlank(text[j]) || IsInvisible(text[j])))
                ++j;
            continue;
        }
        while (j < text.size() && IsInvisible(text[j]))
            ++j;
        if (j >= text.size() || text[j] != c)
            return 0;
        ++j;
    }
    // For example, with a name ending in "1", the text "…1" followed by "5" yields 0 here, so the
    // 5 is not left behind as a separate number.
    if (IsAsciiDigit(name.back()) && j < text.size() && IsAsciiDigit(text[j]))
        return 0;
    return j - i;
}

bool Tokenize(const std::u32string& text, const DateLocale& loc, std::vector<Token>& tokens)
{
    // The checks run in a fixed order: skipped characters first, then names (so a name that starts
    // with a digit beats a number), then digits, then separators, then a lone a/p. Any other
    // character rejects the whole text. The text must already be case-folded, as the keys are.
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const char32_t c = text[i];
        if (IsBlank(c) || IsInvisible(c) || c == U',') {
            ++i;
            continue;
        }
        const NameToken* match = nullptr;
        size_t matched = 0;
        for (const NameToken& t : loc.tokens)
            if ((matched = MatchName(text, i, t.folded)) > 0) {
                match = &t;
                break;
            }
        if (match) {
            i += matched;
            switch (match->kind) {
                case NameToken::Kind::Month:
                    tokens.push_back({Token::Type::Month, match->value});
                    tokens.back().dayNameToo = match->dayNameToo;
                    break;
                case NameToken::Kind::Am:
                    tokens.push_back({Token::Type::Am});
                    break;
                case NameToken::Kind::Pm:
                    tokens.push_back({Token::Type::Pm});
                    break;
                case NameToken::Kind::Ignore:
                    break;
            }
            continue;
        }
        if (IsAsciiDigit(c)) {
            long value = 0;
            size_t digits = 0;
            while (i < n && IsAsciiDigit(text[i])) {
                // Nine digits at most keep the value within int, since 999999999 < 2^31.
                if (++digits > 9)
                    return false;
                value = value * 10 + static_cast<long>(text[i] - U'0');
                ++i;
            }
            tokens.push_back({Token::Type::Number, static_cast<int>(value)});
            continue;
        }
        if (std::optional<SepKind> kind = ClassifySeparator(c, loc)) {
            tokens.push_back({Token::Type::Sep, 0, c, *kind});
            ++i;
            continue;
        }
        // A lone 'a' or 'p' stands for AM/PM in every locale.
        const bool wordEnds = i + 1 >= n || !u_isalpha(static_cast<UChar32>(text[i + 1]));
        if (wordEnds && (c == U'a' || c == U'p')) {
            tokens.push_back({c == U'p' ? Token::Type::Pm : Token::Type::Am});
            ++i;
            continue;
        }
        return false;
    }
    return true;
}

// ---- Parsing: chains -------------------------------------------------------

// Numbers and month names joined by separators form a chain; blanks end one.
struct Chain {
    std::vector<Token> items;
    int dateLinks = 0, timeLinks = 0;
    bool hasMonth = false;
    int ampm = 0; // 1 AM, 2 PM

    enum class Kind { Date, Time, Loose };
    // Any time link makes the chain a Time. A date link, or a month together with another item,
    // makes it a Date. A single number or a lone month is Loose.
    Kind kind() const
    {
        if (timeLinks > 0)
            return Kind::Time;
        if (dateLinks > 0 || (hasMonth && items.size() > 1))
            return Kind::Date;
        return Kind::Loose;
    }
    bool timeCapable() const
    {
        const Kind k = kind();
        return !hasMonth && (k == Kind::Time || k == Kind::Loose);
    }
};

// A separator is held as pending and joins the next item onto the last chain, unless it is the
// locale's trailer. In "1.2.2024. 10:30" with trailer '.', the dot after 2024 closes the
// three-item chain, so 10 starts a new chain.
bool BuildChains(const std::vector<Token>& tokens, const DateLocale& loc,
                 std::vector<Chain>& chains)
{
    const Token* pending = nullptr; // a separator waiting for its right-hand item
    bool lastWasItem = false;
    int ampmAfter = -2; // chain index the designator follows (-1: none)
    int ampmValue = 0;

    // A date separator that closes a complete date is the pattern's trailer.
    auto isTrailer = [&loc](const Token& sep, const Chain& chain) {
        return loc.dateTrailer != 0 && sep.sepChar == loc.dateTrailer &&
            sep.sepKind != SepKind::Time && chain.timeLinks == 0 && chain.items.size() == 3;
    };

    for (const Token& t : tokens) {
        switch (t.type) {
            case Token::Type::Number:
            case Token::Type::Month:
                if (pending && !isTrailer(*pending, chains.back())) {
                    Chain& c = chains.back();
                    if (pending->sepKind == SepKind::Date)
                        ++c.dateLinks;
                    else
                        ++c.timeLinks;
                    c.items.push_back(t);
                } else {
                    chains.push_back({});
                    chains.back().items.push_back(t);
                }
                if (t.type == Token::Type::Month)
                    chains.back().hasMonth = true;
                pending = nullptr;
                lastWasItem = true;
                break;
            case Token::Type::Sep:
                // A separator must follow an item. It may not come first or directly after another
                // separator.
                if (pending || !lastWasItem)
                    return false;
                pending = &t;
                break;
            case Token::Type::Am:
            case Token::Type::Pm:
                // Only one designator is allowed in the whole text.
                if (ampmValue != 0)
                    return false;
                // A designator right after a separator is allowed only when that separator is the
                // trailer.
                if (pending) {
                    if (!isTrailer(*pending, chains.back()))
                        return false;
                    pending = nullptr;
                }
                ampmValue = t.type == Token::Type::Am ? 1 : 2;
                ampmAfter = static_cast<int>(chains.size()) - 1;
                lastWasItem = false;
                break;
        }
    }
    // A separator left dangling at the end rejects the text unless it is the trailer.
    if (pending && !(chains.size() > 0 && isTrailer(*pending, chains.back())))
        return false;

    for (const Chain& c : chains) {
        // A chain that mixes time links with date links or a month is rejected, and so is one
        // longer than three items.
        if (c.timeLinks > 0 && (c.dateLinks > 0 || c.hasMonth))
            return false;
        if (c.items.size() > 3)
            return false;
    }
    if (ampmValue != 0) {
        // The designator belongs to the time before it, or else to the time
        // after it ("tt h:mm:ss" pictures).
        const int before = ampmAfter, after = ampmAfter + 1;
        if (before >= 0 && chains[before].timeCapable())
            chains[before].ampm = ampmValue;
        else if (after < static_cast<int>(chains.size()) && chains[after].timeCapable())
            chains[after].ampm = ampmValue;
        else
            return false;
    }
    return true;
}

// ---- Parsing: fields -------------------------------------------------------

int WindowYear(int y)
{
    // 0..29 map to the 2000s and 30..99 to the 1900s, so 24 becomes 2024 and 85 becomes 1985.
    // Values of 100 and up stay as they are.
    return y < 30 ? y + 2000 : (y < 100 ? y + 1900 : y);
}

bool IsDate(int y, int m, int d)
{
    return y >= 100 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= DaysInMonthOf(y, m);
}

struct Ymd {
    // These defaults are 1899-12-30, the day that FormatDateText treats as day zero and does not
    // write. A parse with no date keeps them.
    int year = 1899, month = 12, day = 30;
};

// Candidate orders are tried in turn, and the first valid date wins. For example, with idate 0,
// "13/02/24" fails as month-day-year (month 13) but passes as year-month-day, giving 2013-02-24.
// With idate 1 it gives 2024-02-13.
bool ResolveDate(const std::vector<Token>& f, int idate, Ymd& out)
{
    auto attempt = [&out](int y, int m, int d) {
        if (!IsDate(y, m, d))
            return false;
        out = {y, m, d};
        return true;
    };
    int monthAt = -1;
    for (int i = 0; i < static_cast<int>(f.size()); ++i)
        if (f[i].type == Token::Type::Month) {
            if (monthAt >= 0)
                return false;
            monthAt = i;
        }

    if (f.size() == 3 && monthAt >= 0) {
        std::vector<int> rest;
        for (int i = 0; i < 3; ++i)
            if (i != monthAt)
                rest.push_back(f[i].value);
        const int m = f[monthAt].value;
        // With a month name, the two numbers are day and year. idate 2 tries the year first; the
        // other values try the day first. For example, "5 mar 24" gives 2024-03-05.
        if (idate == 2)
            return attempt(WindowYear(rest[0]), m, rest[1]) ||
                attempt(WindowYear(rest[1]), m, rest[0]);
        return attempt(WindowYear(rest[1]), m, rest[0]) || attempt(WindowYear(rest[0]), m, rest[1]);
    }
    if (f.size() == 3) {
        const int a = f[0].value, b = f[1].value, c = f[2].value;
        auto mdy = [&] { return attempt(WindowYear(c), a, b); };
        auto dmy = [&] { return attempt(WindowYear(c), b, a); };
        auto ymd = [&] { return attempt(WindowYear(a), b, c); };
        switch (idate) {
            case 1:
                return dmy() || ymd() || mdy();
            case 2:
                return ymd() || mdy() || dmy();
            default:
                return mdy() || ymd() || dmy();
        }
    }
    // Two fields fall in the current year unless one of them is the year.
    const int currentYear = f.size() == 2 ? OleDate::now().year() : 0;
    if (f.size() == 2 && monthAt >= 0) {
        const int m = f[monthAt].value, v = f[1 - monthAt].value;
        // The value is tried as a day of the current year, and otherwise as a year with day 1. So
        // "mar 2024" gives 2024-03-01.
        return attempt(currentYear, m, v) || attempt(WindowYear(v), m, 1);
    }
    if (f.size() == 2) {
        const int a = f[0].value, b = f[1].value;
        const bool monthDay = idate == 1
            ? (attempt(currentYear, b, a) || attempt(currentYear, a, b))
            : (attempt(currentYear, a, b) || attempt(currentYear, b, a));
        // If neither order fits as month and day, the pair is read as month and year on day 1. So
        // "12/2024" gives 2024-12-01.
        return monthDay || attempt(WindowYear(b), a, 1) || attempt(WindowYear(a), b, 1);
    }
    return false;
}

struct Hms {
    int hour = 0, minute = 0, second = 0;
};

bool ResolveTime(const Chain& c, Hms& out)
{
    if (c.hasMonth)
        return false;
    // A single number is a time only with a designator, so "3 pm" gives 15:00.
    if (c.items.size() < 2 && c.ampm == 0)
        return false;
    int v[3] = {0, 0, 0};
    // BuildChains rejects chains longer than three items, which matches the size of v.
    for (size_t i = 0; i < c.items.size(); ++i)
        v[i] = c.items[i].value;
    // The hour is bounded before the AM/PM shift. "13 pm" stays 13, and "12 am" becomes 0.
    if (v[0] > 23 || v[1] > 59 || v[2] > 59)
        return false;
    if (c.ampm == 2 && v[0] < 12)
        v[0] += 12;
    if (c.ampm == 1 && v[0] == 12)
        v[0] = 0;
    out = {v[0], v[1], v[2]};
    return true;
}

// The chains as one date (2 or 3 fields in one piece) and at most one time.
bool Interpret(const std::vector<Chain>& chains, const DateLocale& loc, Ymd& ymd, Hms& hms)
{
    std::vector<Token> dateFields;
    int timeChain = -1, firstDate = -1, lastDate = -1;
    for (int i = 0; i < static_cast<int>(chains.size()); ++i) {
        const Chain& c = chains[i];
        bool isTime = false;
        switch (c.kind()) {
            case Chain::Kind::Time:
                isTime = true;
                break;
            case Chain::Kind::Date:
                isTime = false;
                break;
            case Chain::Kind::Loose:
                // A loose chain is a time only with a designator. Otherwise it is a date field, so
                // "5 mar 2024" becomes three loose chains and three date fields.
                isTime = c.ampm != 0;
                break;
        }
        if (c.ampm != 0 && !isTime)
            return false;
        if (isTime) {
            if (timeChain >= 0)
                return false;
            timeChain = i;
            continue;
        }
        if (c.dateLinks > 2)
            return false;
        if (firstDate < 0)
            firstDate = i;
        lastDate = i;
        dateFields.insert(dateFields.end(), c.items.begin(), c.items.end());
    }
    // The date fields come in one piece, before or after the time.
    if (timeChain >= 0 && firstDate >= 0 && timeChain > firstDate && timeChain < lastDate)
        return false;
    if (dateFields.size() == 1 || dateFields.size() > 3)
        return false;
    if (dateFields.empty() && timeChain < 0)
        return false;

    hms = {};
    if (timeChain >= 0 && !ResolveTime(chains[timeChain], hms))
        return false;
    ymd = {};
    if (!dateFields.empty()) {
        if (!ResolveDate(dateFields, loc.idate, ymd))
            return false;
    }
    return true;
}

// ---- Formatting ----------------------------------------------------------

std::string Number(int value, int minDigits)
{
    char buf[16];
    // The number is padded with zeros to minDigits, so Number(7, 2) gives "07". A buffer of 16
    // holds any int.
    std::snprintf(buf, sizeof buf, "%0*d", minDigits, value);
    return buf;
}

// The first character of a designator, for the 't' picture.
std::string FirstCharacter(const std::string& utf8)
{
    if (utf8.empty())
        return {};
    const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
    int32_t i = 0;
    UChar32 c = 0;
    U8_NEXT(s, i, static_cast<int32_t>(utf8.size()), c);
    // This returns the whole first UTF-8 character, so a multibyte designator is not cut. A
    // malformed start gives an empty string.
    return c < 0 ? std::string() : utf8.substr(0, static_cast<size_t>(i));
}

std::string FormatDatePicture(const DateParts& p, const DateLocale& loc)
{
    std::string out;
    // dayOfWeek 1 is Sunday. The name arrays start at Monday, so 2 maps to index 0 and 1 maps to
    // index 6.
    const int dayIndex = p.dayOfWeek == 1 ? 6 : p.dayOfWeek - 2; // Sunday is the 7th name
    for (const PatternPiece& piece : SplitPattern(loc.shortDate, kDateSpecifiers)) {
        switch (piece.letter) {
            case 0:
                out += piece.literal;
                break;
            case 'd':
                if (piece.count <= 2)
                    out += Number(p.day, piece.count);
                else
                    out += piece.count == 3 ? loc.abbrevDays[dayIndex] : loc.days[dayIndex];
                break;
            case 'M':
                if (piece.count <= 2)
                    out += Number(p.month, piece.count);
                else
                    out +=
                        piece.count == 3 ? loc.abbrevMonths[p.month - 1] : loc.months[p.month - 1];
                break;
            case 'y':
                if (piece.count <= 2)
                    out += Number(p.year % 100, piece.count);
                else
                    out += Number(p.year, 4);
                break;
            default:
                break; // eras: the Gregorian calendar has one, and it is not written
        }
    }
    return out;
}

std::string FormatTimePicture(const DateParts& p, const DateLocale& loc)
{
    std::string out;
    const std::string& designator = p.hour < 12 ? loc.am : loc.pm;
    for (const PatternPiece& piece : SplitPattern(loc.timeFormat, kTimeSpecifiers)) {
        // Runs longer than two letters still write two digits.
        const int width = piece.count >= 2 ? 2 : 1;
        switch (piece.letter) {
            case 0:
                out += piece.literal;
                break;
            case 'h':
                // The 12-hour clock writes both 0 and 12 as 12. So 13:05 under "h:mm tt" gives
                // "1:05 PM".
                out += Number(p.hour % 12 == 0 ? 12 : p.hour % 12, width);
                break;
            case 'H':
                out += Number(p.hour, width);
                break;
            case 'm':
                out += Number(p.minute, width);
                break;
            case 's':
                out += Number(p.second, width);
                break;
            case 't':
                out += piece.count == 1 ? FirstCharacter(designator) : designator;
                break;
            default:
                break;
        }
    }
    return out;
}

bool ReadTokens(const std::vector<Token>& tokens, const DateLocale& loc, Ymd& ymd, Hms& hms)
{
    int numbers = 0;
    for (const Token& t : tokens)
        if (t.type == Token::Type::Number || t.type == Token::Type::Month)
            ++numbers;
    // Three date fields plus three time fields allow at most six items.
    if (numbers == 0 || numbers > 6)
        return false;

    // A decimal zero ("0.0") is a number placeholder, not midnight.
    if (tokens.size() == 3 && tokens[0].type == Token::Type::Number && tokens[0].value == 0 &&
        tokens[1].type == Token::Type::Sep && tokens[1].sepChar == U'.' &&
        tokens[2].type == Token::Type::Number && tokens[2].value == 0)
        return false;

    std::vector<Chain> chains;
    if (!BuildChains(tokens, loc, chains))
        return false;

    return Interpret(chains, loc, ymd, hms);
}

} // namespace

bool ParseDateText(std::string_view utf8, Lcid lcid, unsigned flags, OleDate& out)
{
    const DateLocale& loc = LocaleFor(lcid);
    std::u32string text;
    if (!DecodeUtf8(utf8, text))
        return false;
    // The whole text is folded once so that it compares directly with the folded name keys.
    for (char32_t& c : text)
        c = static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));

    std::vector<Token> tokens;
    if (!Tokenize(text, loc, tokens))
        return false;
    Ymd ymd;
    Hms hms;
    if (!ReadTokens(tokens, loc, ymd, hms)) {
        // A name that is a month and a weekday is the month unless that
        // gives no date; then it is the weekday, and ignored.
        const auto dayName = [](const Token& t) { return t.dayNameToo; };
        // The retry happens only when some month token is also a day name. The text is then read
        // again with those tokens dropped.
        if (std::none_of(tokens.begin(), tokens.end(), dayName))
            return false;
        tokens.erase(std::remove_if(tokens.begin(), tokens.end(), dayName), tokens.end());
        if (!ReadTokens(tokens, loc, ymd, hms))
            return false;
    }

    // The flags discard the unwanted half after parsing. A time-only value therefore keeps day
    // zero.
    if (flags & kDateTimeValueOnly)
        ymd = {};
    else if (flags & kDateDateValueOnly)
        hms = {};
    const OleDate result =
        OleDate::fromParts(ymd.year, ymd.month, ymd.day, hms.hour, hms.minute, hms.second);
    if (!result.isValid())
        return false;
    out = result;
    return true;
}

std::string FormatDateText(const OleDate& date, Lcid lcid, unsigned flags)
{
    // A null date gives empty text, and a date whose parts cannot be taken gives the fixed text
    // "Invalid DateTime".
    if (date.isNull())
        return {};
    DateParts p;
    if (!date.parts(p))
        return "Invalid DateTime";
    const DateLocale& loc = LocaleFor(lcid);

    bool withDate = true, withTime = true;
    if (flags & kDateTimeValueOnly) {
        withDate = false;
    } else if (flags & kDateDateValueOnly) {
        withTime = false;
    } else {
        // Without flags, day zero writes only the time and midnight writes only the date. Day zero
        // at midnight writes the time alone, for example "12:00:00 AM" under the fallback picture.
        const bool dayZero = p.year == 1899 && p.month == 12 && p.day == 30;
        const bool midnight = p.hour == 0 && p.minute == 0 && p.second == 0;
        if (dayZero)
            withDate = false;
        else if (midnight)
            withTime = false;
    }
    std::string out;
    if (withDate)
        out = FormatDatePicture(p, loc);
    if (withTime) {
        // The space goes in only when both a date and a time are written.
        if (!out.empty())
            out += ' ';
        out += FormatTimePicture(p, loc);
    }
    return out;
}

} // namespace keq
