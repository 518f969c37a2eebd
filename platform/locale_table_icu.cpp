// Locales derived from ICU's CLDR data, shaped into what Windows reports:
// Gregorian calendar, Latin digits, four-digit years in the short date, the
// Windows order indexes read off the CLDR patterns, and plain separators
// (no narrow or thin spaces, no U+2212 minus) so that number and date text
// survives the 8-bit trade files. A locale whose dates cannot be written
// with the day/month/year/hour/minute/second elements and plain separators
// is left out: its trade-file dates would not read back.
#include <algorithm>
#include <memory>
#include <set>
#include <string_view>
#include <utility>

#include <unicode/dcfmtsym.h>
#include <unicode/decimfmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/ucurr.h>
#include <unicode/uloc.h>

#include "platform/codec_1252.h"
#include "platform/locale_table.h"

namespace keq::locale_detail {
namespace {

using F = LocaleField;
using U32 = std::u32string;

// ---------------------------------------------------------------- text

U32 ToU32(const icu::UnicodeString& s)
{
    // Walks the UTF-16 string one code point at a time. char32At reads a whole surrogate pair at
    // i, and U16_LENGTH advances by 1 or 2, so a supplementary character becomes a single
    // char32_t.
    U32 out;
    for (int32_t i = 0; i < s.length();) {
        const UChar32 c = s.char32At(i);
        out.push_back(static_cast<char32_t>(c));
        i += U16_LENGTH(c);
    }
    return out;
}

std::string ToUtf8(const U32& s)
{
    // Rebuilds UTF-16 one code point at a time through append, then has ICU write UTF-8. For the
    // strings handled here it is the inverse of ToU32.
    icu::UnicodeString u;
    for (char32_t c : s)
        u.append(static_cast<UChar32>(c));
    std::string out;
    u.toUTF8String(out);
    return out;
}

// Directional marks and embedding or isolate controls are invisible in text, so every cleaner
// below drops them rather than carry them into names, separators or patterns.
bool IsBidiMark(char32_t c)
{
    return c == 0x200E || c == 0x200F || c == 0x061C || (c >= 0x202A && c <= 0x202E) ||
        (c >= 0x2066 && c <= 0x2069);
}

// Treats the ASCII blank, the no-break space, the narrow no-break space, the U+2000..U+200A range
// and the ideographic space as spaces. Each caller decides what they turn into.
bool IsSpaceLike(char32_t c)
{
    return c == 0x20 || c == 0xA0 || c == 0x202F || (c >= 0x2000 && c <= 0x200A) || c == 0x3000;
}

// Only the 52 ASCII letters count. In ICU pattern syntax an unquoted run of one of these is a
// field, and anything else is literal text.
bool IsAsciiLetter(char32_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// True when the UTF-8 text survives a round trip through the 8-bit codec. A character with no
// single-byte form comes back different and fails the comparison.
bool IsWindows1252(const std::string& utf8)
{
    return DecodeWindows1252(EncodeWindows1252(utf8)) == utf8;
}

// Names and symbols: no bidi marks, odd spaces become a no-break space.
U32 CleanText(const U32& s)
{
    // Unlike CleanLiteral, this keeps the plain blank as it is and does not collapse runs. Only
    // the other space kinds become U+00A0, so a name keeps its word breaks.
    U32 out;
    for (char32_t c : s) {
        if (IsBidiMark(c))
            continue;
        if (IsSpaceLike(c) && c != 0x20)
            c = 0xA0;
        out.push_back(c);
    }
    return out;
}

std::string CleanName(const icu::UnicodeString& s)
{
    return ToUtf8(CleanText(ToU32(s)));
}

// Display names in Windows' spelling ("Trinidad and Tobago").
std::string DisplayName(const icu::UnicodeString& s)
{
    // Each search restarts from the beginning after a replacement. The loop still ends because "
    // and " contains no " & ".
    std::string name = CleanName(s);
    for (size_t pos; (pos = name.find(" & ")) != std::string::npos;)
        name.replace(pos, 3, " and ");
    return name;
}

// Number separators and signs as Windows writes them.
std::string CleanSymbol(const icu::UnicodeString& s)
{
    // CleanText runs first, so bidi marks are already gone and odd spaces are already U+00A0
    // before the sign and apostrophe mappings below.
    U32 out;
    for (char32_t c : CleanText(ToU32(s))) {
        // The various dash and minus forms all collapse to the ASCII hyphen, which is the only
        // minus the 8-bit files carry.
        if (c == 0x2212 || c == 0x2012 || c == 0x2013 || c == 0xFE63 || c == 0xFF0D)
            c = '-';
        if (c == 0x2019)
            c = '\''; // Swiss grouping, as Windows writes it
        if (c == 0xFFE5)
            c = 0xA5; // fullwidth yen
        out.push_back(c);
    }
    return ToUtf8(out);
}

// ------------------------------------------------------------- patterns

struct Token {
    // A token is either a field, with letter and count set and text empty, or a literal, with text
    // set. The quoted flag keeps quoted and unquoted literal runs in separate tokens.
    bool field = false;
    char32_t letter = 0; // field letter
    int count = 0;       // field width
    bool quoted = false; // literal from a quoted run
    U32 text;            // literal text
};

// Splits an ICU date pattern into fields and literals ('' is an
// apostrophe, '...' a quoted literal).
std::vector<Token> TokenizeDatePattern(const U32& p)
{
    // Works on code points, so a non-ASCII literal character is one element. Example: "d.MM.y
    // 'г.'" gives field d(1), literal ".", field M(2), literal ".", field y(1), an unquoted " "
    // and a quoted "г.".
    std::vector<Token> tokens;
    // Appends to the last token only when it is a literal with the same quotedness. After a field,
    // or on a switch between quoted and unquoted, a new literal starts, so callers can skip whole
    // quoted runs.
    auto literal = [&](char32_t c, bool quoted) {
        if (tokens.empty() || tokens.back().field || tokens.back().quoted != quoted) {
            Token t;
            t.quoted = quoted;
            tokens.push_back(t);
        }
        tokens.back().text.push_back(c);
    };
    for (size_t i = 0; i < p.size();) {
        const char32_t c = p[i];
        if (c == '\'') {
            // Two apostrophes outside a quoted run are an escaped apostrophe, recorded as quoted
            // text.
            if (i + 1 < p.size() && p[i + 1] == '\'') {
                literal('\'', true);
                i += 2;
                continue;
            }
            ++i;
            // Inside a quoted run, '' is again one apostrophe and a single ' closes the run. A run
            // that is never closed simply ends with the pattern.
            while (i < p.size()) {
                if (p[i] == '\'') {
                    if (i + 1 < p.size() && p[i + 1] == '\'') {
                        literal('\'', true);
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                literal(p[i++], true);
            }
            continue;
        }
        // Any ASCII letter starts a field, and the length of the run of that same letter is its
        // width: "MMMM" gives letter M with count 4.
        if (IsAsciiLetter(c)) {
            size_t j = i;
            while (j < p.size() && p[j] == c)
                ++j;
            Token t;
            t.field = true;
            t.letter = c;
            t.count = static_cast<int>(j - i);
            tokens.push_back(t);
            i = j;
            continue;
        }
        literal(c, false);
        ++i;
    }
    return tokens;
}

// Literal text between pattern fields: bidi marks dropped, every kind of
// space a plain blank, runs of blanks collapsed.
U32 CleanLiteral(const U32& s)
{
    // Unlike CleanText, every space kind becomes ' ', including U+00A0. A blank that directly
    // follows another blank is skipped, so runs of spacing shrink to one blank.
    U32 out;
    for (char32_t c : s) {
        if (IsBidiMark(c))
            continue;
        if (IsSpaceLike(c))
            c = ' ';
        if (c == ' ' && !out.empty() && out.back() == ' ')
            continue;
        out.push_back(c);
    }
    return out;
}

U32 Trim(const U32& s)
{
    // Only the ASCII blank is trimmed; callers run CleanLiteral first, so other spaces are already
    // blanks. An empty or all-blank input returns empty.
    const size_t b = s.find_first_not_of(U' ');
    if (b == U32::npos)
        return U32();
    const size_t e = s.find_last_not_of(U' ');
    return s.substr(b, e - b + 1);
}

bool OnlyChars(const U32& s, std::u32string_view allowed)
{
    // An empty string passes, because all_of over no characters is true.
    return std::all_of(s.begin(), s.end(),
                       [&](char32_t c) { return allowed.find(c) != U32::npos; });
}

// Pattern element kinds after normalisation.
enum class Elem { Day, Month, Year, Hour, Minute, Second, AmPm };

struct Part {
    // When isElem is set, elem and the Windows field text in text describe a field; otherwise text
    // holds a plain literal.
    bool isElem = false;
    Elem elem{};
    std::string text; // the Windows field ("dd", "MMM", "tt") or the literal
};

std::string Join(const std::vector<Part>& parts)
{
    // Concatenates text only and ignores elem, so the result is the Windows pattern string.
    std::string s;
    for (const Part& p : parts)
        s += p.text;
    return s;
}

// Drops literal parts at both ends and merges neighbouring literals.
std::vector<Part> Tidy(std::vector<Part> parts)
{
    // Neighbouring literals are merged into the first of them, so afterwards each pair of elements
    // has at most one literal between them.
    std::vector<Part> out;
    for (Part& p : parts) {
        if (!p.isElem && !out.empty() && !out.back().isElem) {
            out.back().text += p.text;
        } else {
            out.push_back(std::move(p));
        }
    }
    // Leading literals are removed here, while a trailing literal is left for the caller to
    // handle.
    while (!out.empty() && !out.front().isElem)
        out.erase(out.begin());
    return out;
}

struct ShortDate {
    // pattern is the Windows short-date string, separator is the literal between the first two
    // fields, and order is the value stored as IDATE.
    std::string pattern;
    std::string separator;
    int order = 0; // IDATE
};

// Numeric short date with day, month and a four-digit year, each once.
std::optional<ShortDate> NormaliseShortDate(const U32& icuPattern)
{
    // Quoted literals have no branch and are dropped, so quoted text never reaches the Windows
    // pattern. Unquoted literals must reduce, after CleanLiteral, to blanks and the characters / -
    // . ,
    std::vector<Part> parts;
    for (const Token& t : TokenizeDatePattern(icuPattern)) {
        if (t.field) {
            Part p;
            p.isElem = true;
            switch (t.letter) {
                case 'd':
                    p.elem = Elem::Day;
                    // Any width of two or more becomes "dd", so a day field is always numeric.
                    p.text = t.count == 1 ? "d" : "dd";
                    break;
                case 'M':
                case 'L':
                    // A month name would have to survive the 8-bit file; numbers always do.
                    p.elem = Elem::Month;
                    p.text = t.count == 1 ? "M" : "MM";
                    break;
                case 'y':
                    p.elem = Elem::Year;
                    // Every year width becomes yyyy, which is what gives the short date a
                    // four-digit year.
                    p.text = "yyyy";
                    break;
                case 'G':
                case 'E':
                case 'c':
                    // This continue leaves the switch and moves on to the next token, so no part
                    // is pushed for the field. A literal next to it stays and is merged by Tidy.
                    continue; // era and weekday carry nothing a date needs
                default:
                    // Any other field letter makes the pattern unusable here. DeriveLocaleRecord
                    // then tries a skeleton pattern.
                    return std::nullopt;
            }
            parts.push_back(p);
        } else if (!t.quoted) {
            const U32 lit = CleanLiteral(t.text);
            if (!OnlyChars(lit, U" /-.,"))
                return std::nullopt;
            parts.push_back({false, {}, ToUtf8(lit)});
        }
    }
    parts = Tidy(std::move(parts));
    // Trailing literal: keep a closing mark ("yyyy. MM. dd."), drop blanks.
    if (!parts.empty() && !parts.back().isElem) {
        // The part holds UTF-8, so it is turned back into code points to be cleaned and trimmed.
        // Example: in "yyyy. MM. dd." Tidy leaves "." after the day, trimming keeps it, and the
        // pattern keeps its closing point.
        U32 tail = Trim(CleanLiteral(ToU32(icu::UnicodeString::fromUTF8(parts.back().text))));
        // A tail made only of blanks or only of commas is discarded, so a trailing ", " ends the
        // pattern at the last field.
        if (tail.empty() || OnlyChars(tail, U",")) {
            parts.pop_back();
        } else {
            parts.back().text = ToUtf8(tail);
        }
    }

    std::vector<Elem> order;
    // After Tidy, parts alternate element, literal, element. Two adjacent elements mean nothing
    // separates them.
    for (size_t i = 0; i < parts.size(); ++i) {
        if (!parts[i].isElem)
            continue;
        order.push_back(parts[i].elem);
        // Two fields with nothing between them cannot be read back.
        if (i + 1 < parts.size() && parts[i + 1].isElem)
            return std::nullopt;
    }
    // Exactly three elements are needed. A repeated element is rejected by the order test below,
    // because none of the three accepted orders repeats a kind.
    if (order.size() != 3)
        return std::nullopt;

    ShortDate d;
    using E = Elem;
    // Month-day-year gives 0, day-month-year gives 1 and year-month-day gives 2; any other order
    // returns nothing.
    if (order == std::vector<E>{E::Month, E::Day, E::Year})
        d.order = 0;
    else if (order == std::vector<E>{E::Day, E::Month, E::Year})
        d.order = 1;
    else if (order == std::vector<E>{E::Year, E::Month, E::Day})
        d.order = 2;
    else
        return std::nullopt;

    // parts[1] is the literal between the first two fields, because Tidy leaves an element first
    // and adjacent elements were refused. Example: "dd.MM.yyyy" gives "." and "yyyy. MM. dd."
    // gives "." after trimming; a literal of blanks only gives " ".
    const U32 sep = Trim(CleanLiteral(ToU32(icu::UnicodeString::fromUTF8(parts[1].text))));
    d.separator = sep.empty() ? " " : ToUtf8(sep);
    d.pattern = Join(parts);
    return d;
}

struct TimeFormat {
    // pattern uses Windows letters (H, hh, mm, ss, tt), and separator is the single character
    // between hour, minute and second.
    std::string pattern;
    std::string separator;
};

// AM/PM designators a reader can match: letters only. "a.m." and
// "a. m." are taken as "am"; a designator of several words is not usable.
std::optional<std::pair<std::string, std::string>> UsableDesignators(const std::string& am,
                                                                     const std::string& pm)
{
    // The lambda returns the letters of the designator with points, bidi marks and spaces removed,
    // or nothing when the text cannot be used.
    auto clean = [](const std::string& s) -> std::optional<std::string> {
        U32 out;
        // run counts letters since the last space. singleLetters stays true only while every word
        // is a single letter, as in "a. m." once the points are removed.
        bool singleLetters = true; // "a m" once the points are gone
        size_t run = 0;
        for (char32_t c : ToU32(icu::UnicodeString::fromUTF8(s))) {
            if (c == '.' || IsBidiMark(c))
                continue;
            if (IsSpaceLike(c)) {
                run = 0;
                continue;
            }
            // Any character that is not a point, bidi mark, space or letter, such as a digit or a
            // hyphen, rejects the designator.
            if (!u_isalpha(static_cast<UChar32>(c)))
                return std::nullopt;
            if (++run > 1)
                singleLetters = false;
            out.push_back(c);
        }
        if (out.empty())
            return std::nullopt;
        // The original text is cleaned again only to learn whether it had a word break. Example:
        // "a. m." has a blank and single letters, so it gives "am"; "da sera" has a blank and a
        // two-letter word, so it is refused; "a.m." gives "am".
        const U32 raw = CleanLiteral(ToU32(icu::UnicodeString::fromUTF8(s)));
        if (raw.find(U' ') != U32::npos && !singleLetters)
            return std::nullopt;
        std::string utf8 = ToUtf8(out);
        // Each letter needs a single-byte form so the designator can be written and matched in the
        // 8-bit file.
        if (!IsWindows1252(utf8))
            return std::nullopt;
        return utf8;
    };
    auto a = clean(am), p = clean(pm);
    if (!a || !p)
        return std::nullopt;
    icu::UnicodeString ua = icu::UnicodeString::fromUTF8(*a), up = icu::UnicodeString::fromUTF8(*p);
    // A pair that differs only in case could not be told apart when reading, so it is refused.
    if (ua.caseCompare(up, U_FOLD_CASE_DEFAULT) == 0)
        return std::nullopt;
    return std::make_pair(*a, *p);
}

// Hours, minutes and seconds in that order with one separator, and an
// optional AM/PM designator at either end. A 12-hour clock whose
// designators cannot be matched in an 8-bit file becomes a 24-hour clock.
std::optional<TimeFormat> NormaliseTime(const U32& icuPattern, bool designatorsUsable)
{
    std::vector<Part> parts;
    bool twelveHour = false;
    // Once a quoted literal has been seen, any later field rejects the pattern, so quoted text may
    // only follow the fields.
    bool quotedSeen = false; // a unit word ("'ч'") may close the pattern, nothing else
    for (const Token& t : TokenizeDatePattern(icuPattern)) {
        if (t.field) {
            if (quotedSeen)
                return std::nullopt;
            Part p;
            p.isElem = true;
            switch (t.letter) {
                // 'h' marks a 12-hour clock. After the loop, an AM/PM element is required exactly
                // when such an hour occurs. Hour letters other than h and H fall to the default
                // and are refused.
                case 'h':
                    p.elem = Elem::Hour;
                    p.text = t.count == 1 ? "h" : "hh";
                    twelveHour = true;
                    break;
                case 'H':
                    p.elem = Elem::Hour;
                    p.text = t.count == 1 ? "H" : "HH";
                    break;
                case 'm':
                    p.elem = Elem::Minute;
                    p.text = t.count == 1 ? "m" : "mm";
                    break;
                case 's':
                    p.elem = Elem::Second;
                    p.text = t.count == 1 ? "s" : "ss";
                    break;
                // 'a', 'b' and 'B' all become the single Windows designator field "tt".
                case 'a':
                case 'b':
                case 'B':
                    p.elem = Elem::AmPm;
                    p.text = "tt";
                    break;
                default:
                    return std::nullopt;
            }
            parts.push_back(p);
        } else {
            // Quoted literals are dropped rather than kept as parts, so a unit word never reaches
            // the Windows pattern.
            if (t.quoted) {
                quotedSeen = true;
                continue;
            }
            const U32 lit = CleanLiteral(t.text);
            // Unquoted literal text must clean down to blanks, ':' and '.'.
            if (!OnlyChars(lit, U" :."))
                return std::nullopt;
            parts.push_back({false, {}, ToUtf8(lit)});
        }
    }
    bool hasAmPm = std::any_of(parts.begin(), parts.end(),
                               [](const Part& p) { return p.isElem && p.elem == Elem::AmPm; });
    // A 12-hour field without a designator, or a designator on a 24-hour clock, could not be read
    // back unambiguously, so either mismatch returns nothing.
    if (twelveHour != hasAmPm)
        return std::nullopt;
    // The width of h is kept when it becomes H. Example: "h:mm:ss a" with unusable designators
    // becomes "H:mm:ss" followed by a literal " ", which the pop_back loop below removes.
    if (twelveHour && !designatorsUsable) {
        for (Part& p : parts) {
            if (p.isElem && p.elem == Elem::Hour)
                p.text = p.text.size() == 1 ? "H" : "HH";
        }
        // Only the designator element is removed. The literals on either side stay and are merged
        // by Tidy.
        parts.erase(std::remove_if(parts.begin(), parts.end(),
                                   [](const Part& p) { return p.isElem && p.elem == Elem::AmPm; }),
                    parts.end());
        hasAmPm = false;
    }
    parts = Tidy(std::move(parts));
    // Unlike the short date, every trailing literal is dropped here, so seps holds only literals
    // that stand between two elements.
    while (!parts.empty() && !parts.back().isElem)
        parts.pop_back();

    // Expected shape: [tt sep] H sep m sep s [sep tt]
    std::vector<Elem> order;
    std::vector<std::string> seps;
    // Records element kinds and literals separately, each in pattern order, so seps[k] is the
    // literal after the k-th element.
    for (size_t i = 0; i < parts.size(); ++i) {
        if (parts[i].isElem) {
            order.push_back(parts[i].elem);
            if (i + 1 < parts.size() && parts[i + 1].isElem)
                return std::nullopt;
        } else {
            seps.push_back(parts[i].text);
        }
    }
    // first is 1 when the designator leads, so that order[first] through order[first + 2] are then
    // expected to be hour, minute and second.
    size_t first = 0;
    if (hasAmPm && !order.empty() && order.front() == Elem::AmPm)
        first = 1;
    if (order.size() < first + 3)
        return std::nullopt;
    if (order[first] != Elem::Hour || order[first + 1] != Elem::Minute ||
        order[first + 2] != Elem::Second)
        return std::nullopt;
    // At most one element is allowed beyond the hour-minute-second triple: a trailing designator
    // when first is 0, or the leading one already counted in first.
    if (order.size() != first + 3 + ((hasAmPm && first == 0) ? 1 : 0))
        return std::nullopt;

    // Separators between hour, minute and second. A '.' there would be
    // taken for a date separator by the reader in locales that write dates
    // with dots; Windows uses ':' for those locales too.
    U32 sep = Trim(ToU32(icu::UnicodeString::fromUTF8(seps[first])));
    // Both separators must trim to the same single character. Example: "H:mm:ss" gives ":" twice
    // and is accepted; "HH.mm.ss" gives "." twice, is accepted, and is then rewritten to ":".
    const U32 sep2 = Trim(ToU32(icu::UnicodeString::fromUTF8(seps[first + 1])));
    if (sep.empty() || sep != sep2 || sep.size() != 1)
        return std::nullopt;
    if (sep == U".")
        sep = U":";
    const std::string s = ToUtf8(sep);
    seps[first] = s;
    seps[first + 1] = s;
    // When a leading designator is followed only by blanks, exactly one blank is kept so "tt
    // h:mm:ss" keeps its space. Any other text there is left as it is.
    if (first == 1 && Trim(ToU32(icu::UnicodeString::fromUTF8(seps[0]))).empty())
        seps[0] = " ";
    // With a trailing designator, seps[2] is the literal between seconds and tt. When it is blank
    // it is normalised to one blank.
    if (hasAmPm && first == 0 && Trim(ToU32(icu::UnicodeString::fromUTF8(seps[2]))).empty())
        seps[2] = " ";

    TimeFormat tf;
    // Rebuilds the pattern by walking the parts in order. The k-th literal part is replaced by the
    // possibly rewritten seps[k], because seps was collected in that same order.
    size_t sepIndex = 0;
    for (const Part& p : parts)
        tf.pattern += p.isElem ? p.text : seps[sepIndex++];
    tf.separator = s;
    return tf;
}

// Long date in Windows format letters (dddd, d, MMMM, yyyy; literals with
// letters quoted); nothing when the pattern holds anything else.
std::optional<std::string> NormaliseLongDate(const U32& icuPattern)
{
    // Unlike the short date, quoted and unquoted literals are both kept. Day, month and year must
    // each appear at least once.
    std::string out;
    bool day = false, month = false, year = false;
    // Wraps a literal in apostrophes and doubles any apostrophe inside it, the escape that Windows
    // format strings use.
    auto quote = [](const U32& lit) {
        std::string q = "'";
        for (char32_t c : lit) {
            if (c == '\'')
                q += "''";
            else
                q += ToUtf8(U32(1, c));
        }
        return q + "'";
    };
    for (const Token& t : TokenizeDatePattern(icuPattern)) {
        if (t.field) {
            switch (t.letter) {
                case 'E':
                case 'c':
                    // A weekday width of four or more becomes the full name dddd; shorter widths
                    // become the abbreviated ddd.
                    out += t.count >= 4 ? "dddd" : "ddd";
                    break;
                case 'd':
                    out += t.count == 1 ? "d" : "dd";
                    day = true;
                    break;
                case 'M':
                case 'L':
                    // Month widths are capped at four: 1 and 2 stay numeric, 3 is the abbreviated
                    // name, and 4 or 5 both become MMMM.
                    out += std::string(std::min(t.count, 4), 'M');
                    month = true;
                    break;
                case 'y':
                    out += "yyyy";
                    year = true;
                    break;
                case 'G':
                    break; // always AD here
                default:
                    return std::nullopt;
            }
            continue;
        }
        const U32 lit = CleanLiteral(t.text);
        // A literal containing an ASCII letter or a quote mark is quoted so a reader does not take
        // it for format letters. Other text, such as ", " or ".", is written bare.
        const bool needsQuotes = std::any_of(lit.begin(), lit.end(), [](char32_t c) {
            return IsAsciiLetter(c) || c == '\'' || c == '"';
        });
        out += needsQuotes ? quote(lit) : ToUtf8(lit);
    }
    if (!day || !month || !year)
        return std::nullopt;
    // The dropped era leaves a double blank behind.
    for (size_t pos; (pos = out.find("  ")) != std::string::npos;)
        out.erase(pos, 1);
    // Leading and trailing blanks are trimmed as well, for example when the dropped era stood at
    // either end.
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    while (!out.empty() && out.front() == ' ')
        out.erase(0, 1);
    return out;
}

// ---------------------------------------------------- number patterns

struct NumberPattern {
    std::string positive; // template: 'N' number, '$' currency, '-' sign, ' ' blank
    std::string negative;
    std::string grouping; // SGROUPING text
};

std::optional<NumberPattern> ParseNumberPattern(const U32& pattern)
{
    // Split at the unquoted ';'.
    std::vector<U32> subs(1);
    // inQuote flips at every apostrophe, so a ';' inside a quoted run does not split the pattern.
    bool inQuote = false;
    for (char32_t c : pattern) {
        if (c == '\'')
            inQuote = !inQuote;
        if (c == ';' && !inQuote) {
            subs.emplace_back();
            continue;
        }
        subs.back().push_back(c);
    }
    // More than one unquoted ';' is not a positive;negative pair and is refused.
    if (subs.size() > 2)
        return std::nullopt;

    // Digits, '#', '@', ',' and '.' make up the number itself; everything else is affix.
    auto isNumberChar = [](char32_t c) {
        return c == '#' || c == ',' || c == '.' || c == '@' || (c >= '0' && c <= '9');
    };
    std::string grouping;
    // Turns one subpattern into a template. For example, "#,##0.00 ¤" gives "N $" and "¤#,##0.00"
    // gives "$N". When takeGrouping is set, it also writes grouping in the enclosing function.
    auto shape = [&](const U32& sub, bool takeGrouping) -> std::optional<std::string> {
        std::string tmpl;
        bool quoted = false, seenNumber = false;
        U32 number;
        for (size_t i = 0; i < sub.size(); ++i) {
            const char32_t c = sub[i];
            if (c == '\'') {
                quoted = !quoted;
                continue;
            }
            if (!quoted && isNumberChar(c)) {
                // A number character appearing after the number has already ended, with something
                // in between, means a second number in the affixes, so the subpattern is refused.
                if (seenNumber && (i == 0 || !isNumberChar(sub[i - 1])))
                    return std::nullopt;
                if (!seenNumber)
                    tmpl += 'N';
                seenNumber = true;
                number.push_back(c);
                continue;
            }
            if (IsBidiMark(c))
                continue;
            // ICU writes the currency placeholder as U+00A4. Consecutive placeholders collapse to
            // one '$'.
            if (!quoted && c == 0xA4) {
                if (tmpl.empty() || tmpl.back() != '$')
                    tmpl += '$';
                continue;
            }
            // Every space kind in an affix becomes one blank, so narrow, no-break and plain spaces
            // all give the same template.
            if (IsSpaceLike(c)) {
                if (tmpl.empty() || tmpl.back() != ' ')
                    tmpl += ' ';
                continue;
            }
            // A quoted minus or quoted currency sign falls through to the refusal below. A quoted
            // blank or parenthesis is still accepted.
            if (!quoted && c == '-') {
                tmpl += '-';
                continue;
            }
            if (c == '(' || c == ')') {
                tmpl += static_cast<char>(c);
                continue;
            }
            return std::nullopt; // literal text in a number pattern: not a Windows order
        }
        if (!seenNumber)
            return std::nullopt;
        if (takeGrouping) {
            // Grouping uses only the integer part, up to the first '.'. Its characters are read
            // from right to left, and the run length is recorded at each ','.
            const U32 intPart = number.substr(0, number.find(U'.'));
            std::vector<int> sizes; // from the right
            int run = 0;
            for (auto it = intPart.rbegin(); it != intPart.rend(); ++it) {
                if (*it == ',') {
                    sizes.push_back(run);
                    run = 0;
                } else {
                    ++run;
                }
            }
            // Example: "#,##0.###" gives sizes {3} and "3;0"; "#,##,##0.###" gives {3, 2} and
            // "3;2;0"; "#0.###" has no comma and gives "0". Characters left of the last comma are
            // never recorded.
            if (sizes.empty()) {
                grouping = "0";
            } else if (sizes.size() >= 2 && sizes[1] != sizes[0]) {
                grouping = std::to_string(sizes[0]) + ";" + std::to_string(sizes[1]) + ";0";
            } else {
                grouping = std::to_string(sizes[0]) + ";0";
            }
        }
        return tmpl;
    };

    NumberPattern np;
    auto pos = shape(subs[0], true);
    if (!pos)
        return std::nullopt;
    np.positive = *pos;
    np.grouping = grouping;
    if (subs.size() == 2) {
        auto neg = shape(subs[1], false);
        if (!neg)
            return std::nullopt;
        np.negative = *neg;
    } else {
        // Without an explicit negative subpattern, the negative form is the positive template with
        // a leading minus, so "N" gives "-N".
        np.negative = "-" + np.positive;
    }
    return np;
}

// Returns the position of value in the list, or -1 when it is absent. The list order is the
// Windows index order.
int IndexOf(std::string_view value, std::initializer_list<std::string_view> table)
{
    int i = 0;
    for (std::string_view t : table) {
        if (t == value)
            return i;
        ++i;
    }
    return -1;
}

int NumberNegativeOrder(const std::string& negative)
{
    // Example: "-N" gives 1 and "N -" gives 4. Any template not in the list falls back to 1.
    const int i = IndexOf(negative, {"(N)", "-N", "- N", "N-", "N -"});
    return i < 0 ? 1 : i;
}

int CurrencyPositiveOrder(const std::string& positive)
{
    // A form not in the list falls back to 0, the "$N" order.
    const int i = IndexOf(positive, {"$N", "N$", "$ N", "N $"});
    return i < 0 ? 0 : i;
}

int CurrencyNegativeOrder(const std::string& negative, int positiveOrder)
{
    // The position in this list is the INEGCURR value; for example, "-$N" is 1 and "-N $" is 8.
    const int i = IndexOf(negative,
                          {"($N)", "-$N", "$-N", "$N-", "(N$)", "-N$", "N-$", "N$-", "-N $", "-$ N",
                           "N $-", "$ N-", "$ -N", "N- $", "($ N)", "(N $)"});
    if (i >= 0)
        return i;
    // A leading minus in front of the positive form.
    constexpr int kFromPositive[] = {1, 5, 9, 8};
    // positiveOrder is 0 to 3, since CurrencyPositiveOrder returns only list positions or 0. Each
    // entry is the index of '-' placed before that positive form: "$N" gives 1, "N$" gives 5, "$
    // N" gives 9 and "N $" gives 8.
    return kFromPositive[positiveOrder];
}

// ----------------------------------------------------------- code pages

struct CodePages {
    const char* ansi;
    const char* oem;
};

CodePages CodePagesFor(const std::string& language, const std::string& script)
{
    struct Entry {
        const char* language;
        const char* script; // "" any
        CodePages pages;
    };
    static const Entry kTable[] = {
        {"cs", "", {"1250", "852"}},     {"hu", "", {"1250", "852"}},
        {"pl", "", {"1250", "852"}},     {"ro", "", {"1250", "852"}},
        {"sk", "", {"1250", "852"}},     {"sl", "", {"1250", "852"}},
        {"hr", "", {"1250", "852"}},     {"sq", "", {"1250", "852"}},
        {"bs", "Latn", {"1250", "852"}}, {"sr", "Latn", {"1250", "852"}},
        {"bs", "Cyrl", {"1251", "855"}}, {"sr", "Cyrl", {"1251", "855"}},
        {"ru", "", {"1251", "866"}},     {"uk", "", {"1251", "866"}},
        {"be", "", {"1251", "866"}},     {"bg", "", {"1251", "866"}},
        {"mk", "", {"1251", "866"}},     {"kk", "", {"1251", "866"}},
        {"ky", "", {"1251", "866"}},     {"mn", "Cyrl", {"1251", "866"}},
        {"tt", "", {"1251", "866"}},     {"ba", "", {"1251", "866"}},
        {"sah", "", {"1251", "866"}},    {"tg", "", {"1251", "866"}},
        {"uz", "Cyrl", {"1251", "866"}}, {"az", "Cyrl", {"1251", "866"}},
        {"el", "", {"1253", "737"}},     {"tr", "", {"1254", "857"}},
        {"az", "Latn", {"1254", "857"}}, {"uz", "Latn", {"1254", "857"}},
        {"he", "", {"1255", "862"}},     {"ar", "", {"1256", "720"}},
        {"fa", "", {"1256", "720"}},     {"ur", "", {"1256", "720"}},
        {"ug", "", {"1256", "720"}},     {"et", "", {"1257", "775"}},
        {"lv", "", {"1257", "775"}},     {"lt", "", {"1257", "775"}},
        {"vi", "", {"1258", "1258"}},    {"th", "", {"874", "874"}},
        {"ja", "", {"932", "932"}},      {"ko", "", {"949", "949"}},
        {"zh", "Hans", {"936", "936"}},  {"zh", "Hant", {"950", "950"}},
    };
    static const std::set<std::string> kWestern = {
        "af", "br", "ca", "co",  "cy", "da",  "de",  "en",  "es",  "eu", "fi", "fil", "fo",
        "fr", "fy", "ga", "gd",  "gl", "id",  "is",  "it",  "kl",  "lb", "ms", "nb",  "nl",
        "nn", "no", "oc", "pt",  "rm", "smn", "sms", "se",  "sv",  "sw", "wo", "xh",  "zu",
        "ha", "ig", "yo", "quz", "rw", "tn",  "nso", "hsb", "dsb", "mt"};
    // The first matching entry wins. An entry with an empty script matches any script; the others
    // need the likely script to match.
    for (const Entry& e : kTable) {
        if (language == e.language && (*e.script == '\0' || script == e.script))
            return e.pages;
    }
    // Every language in the set gets the same pair. Any language in neither table falls through to
    // the pair described as Unicode-only.
    if (kWestern.count(language))
        return {"1252", "850"};
    return {"0", "1"}; // a Unicode-only locale
}

// ------------------------------------------------------------ overrides

// Where Windows' own data differs from CLDR in a way documents show.
struct Override {
    Lcid lcid;
    LocaleField field;
    const char* value;
};
// Every entry whose lcid matches is written after all derived fields, so it replaces the ICU value
// before the separator checks run.
const Override kOverrides[] = {
    // Numbers and money must share their separators: money text is read
    // back by stripping the monetary grouping mark and taking the number
    // decimal point. Windows uses one set for both in these locales.
    {3079, F::STHOUSAND, "."},
    {4108, F::SDECIMAL, "."},
    {4108, F::STHOUSAND, "'"},
    {4108, F::SMONTHOUSANDSEP, "'"},
    {1034, F::SLANGUAGE, "Spanish (Spain, Traditional Sort)"},
};

// ------------------------------------------------------------- helpers

std::string LocaleName(Lcid lcid)
{
    // The buffer starts zeroed. A failed or truncated lookup returns an empty name, which
    // DeriveLocaleRecord treats as no locale.
    char name[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t len = uloc_getLocaleForLCID(lcid, name, ULOC_FULLNAME_CAPACITY, &status);
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING || len <= 0)
        return {};
    return name;
}

const std::set<std::string>& AvailableLocales()
{
    // Built once on the first call and then reused by HasOwnData and IcuCandidateLcids.
    static const std::set<std::string> names = [] {
        std::set<std::string> s;
        const int32_t n = uloc_countAvailable();
        for (int32_t i = 0; i < n; ++i)
            s.insert(uloc_getAvailable(i));
        return s;
    }();
    return names;
}

// ICU lists "zh_Hans_CN" where the LCID maps to "zh_CN"; either spelling
// means the locale has data of its own rather than the root fallback.
bool HasOwnData(const std::string& base)
{
    if (AvailableLocales().count(base))
        return true;
    // Tries the name with likely subtags added, then the minimised name, and accepts either one
    // that ICU lists. A truncated result is never looked up.
    for (auto transform : {&uloc_addLikelySubtags, &uloc_minimizeSubtags}) {
        char buf[ULOC_FULLNAME_CAPACITY] = {};
        UErrorCode status = U_ZERO_ERROR;
        transform(base.c_str(), buf, ULOC_FULLNAME_CAPACITY, &status);
        if (U_SUCCESS(status) && status != U_STRING_NOT_TERMINATED_WARNING &&
            AvailableLocales().count(buf))
            return true;
    }
    return false;
}

std::string LikelyScript(const std::string& base)
{
    char full[ULOC_FULLNAME_CAPACITY] = {}, script[ULOC_SCRIPT_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    // A base name without a script gets the one ICU considers most likely, which CodePagesFor
    // needs for languages written in more than one script. Any failure returns an empty script.
    uloc_addLikelySubtags(base.c_str(), full, ULOC_FULLNAME_CAPACITY, &status);
    if (U_FAILURE(status))
        return {};
    uloc_getScript(full, script, ULOC_SCRIPT_CAPACITY, &status);
    return U_SUCCESS(status) ? script : "";
}

std::optional<U32> DatePattern(icu::DateFormat::EStyle dateStyle, icu::DateFormat::EStyle timeStyle,
                               const icu::Locale& loc)
{
    std::unique_ptr<icu::DateFormat> f;
    // Only one of the two styles is used: a date-only format when timeStyle is kNone, otherwise a
    // time-only format, with dateStyle ignored.
    if (timeStyle == icu::DateFormat::kNone) {
        f.reset(icu::DateFormat::createDateInstance(dateStyle, loc));
    } else {
        f.reset(icu::DateFormat::createTimeInstance(timeStyle, loc));
    }
    // Only a SimpleDateFormat exposes its pattern, so any other formatter type gives nothing. The
    // unique_ptr owns the formatter, and a null result also fails the cast.
    const auto* sdf = dynamic_cast<const icu::SimpleDateFormat*>(f.get());
    if (!sdf)
        return std::nullopt;
    icu::UnicodeString p;
    sdf->toPattern(p);
    return ToU32(p);
}

std::optional<U32> SkeletonPattern(const char* skeleton, const icu::Locale& loc)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> gen(
        icu::DateTimePatternGenerator::createInstance(loc, status));
    if (U_FAILURE(status))
        return std::nullopt;
    // The skeleton names fields without order or separators. The generator returns the locale's
    // preferred pattern for those fields.
    const icu::UnicodeString p = gen->getBestPattern(icu::UnicodeString(skeleton), status);
    if (U_FAILURE(status))
        return std::nullopt;
    return ToU32(p);
}

std::optional<U32> FormatterPattern(const icu::Locale& loc, UNumberFormatStyle style)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> nf(icu::NumberFormat::createInstance(loc, style, status));
    if (U_FAILURE(status))
        return std::nullopt;
    // As for dates, only a DecimalFormat exposes its pattern; any other formatter type gives
    // nothing.
    const auto* df = dynamic_cast<const icu::DecimalFormat*>(nf.get());
    if (!df)
        return std::nullopt;
    icu::UnicodeString p;
    df->toPattern(p);
    return ToU32(p);
}

bool IsSingleSeparator(const std::string& s)
{
    // The separator must be one UTF-16 unit with a single-byte form. For a non-ASCII separator,
    // s[0] is a UTF-8 lead byte and so never a digit or letter; an ASCII digit or letter is
    // refused because it would read as part of the number.
    if (Utf16Length(s) != 1 || !IsWindows1252(s))
        return false;
    const char c = s[0];
    return !(c >= '0' && c <= '9') && !IsAsciiLetter(static_cast<unsigned char>(c));
}

} // namespace

std::vector<Lcid> IcuCandidateLcids()
{
    // The set removes duplicates when several ICU names map to one id, and it yields ascending
    // order. Names for which uloc_getLCID returns 0 are skipped.
    std::set<Lcid> ids;
    for (const std::string& name : AvailableLocales()) {
        const Lcid id = uloc_getLCID(name.c_str());
        if (id != 0)
            ids.insert(id);
    }
    // Spanish with the traditional sort: same data as es-ES, its own id.
    ids.insert(0x040A);
    return {ids.begin(), ids.end()};
}

std::optional<LocaleRecord> DeriveLocaleRecord(Lcid lcid)
{
    const std::string fullName = LocaleName(lcid);
    if (fullName.empty())
        return std::nullopt;
    char baseBuf[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    // Keywords after '@' are stripped, so the calendar and numbering keywords added below replace
    // any the name carried.
    uloc_getBaseName(fullName.c_str(), baseBuf, ULOC_FULLNAME_CAPACITY, &status);
    if (U_FAILURE(status))
        return std::nullopt;
    const std::string base = baseBuf;
    if (!HasOwnData(base))
        return std::nullopt;

    // A country is needed (a neutral "en" is no user locale), and a variant
    // such as en_US_POSIX is not one either.
    const icu::Locale named(fullName.c_str());
    if (named.isBogus() || *named.getCountry() == '\0' || *named.getVariant() != '\0')
        return std::nullopt;
    // The keywords force the Gregorian calendar and Latin digits in every formatter built from
    // loc. named keeps the plain name for display names and the country check.
    const std::string dataName = base + "@calendar=gregorian;numbers=latn";
    const icu::Locale loc(dataName.c_str());
    const icu::Locale& en = icu::Locale::getEnglish();

    LocaleRecord r;
    r.lcid = lcid;

    // Names.
    icu::UnicodeString s;
    // Each getter writes its result into s and returns it. DisplayName converts the text before
    // the next call reuses s.
    r[F::SLANGUAGE] = DisplayName(named.getDisplayName(en, s));
    r[F::SENGLANGUAGE] = DisplayName(named.getDisplayLanguage(en, s));
    r[F::SENGCOUNTRY] = DisplayName(named.getDisplayCountry(en, s));
    // A country with no three-letter code gives an empty string, and the locale is refused by the
    // check below.
    r[F::SABBREVCTRYNAME] = named.getISO3Country();
    if (r[F::SLANGUAGE].empty() || r[F::SENGLANGUAGE].empty() || r[F::SABBREVCTRYNAME].empty())
        return std::nullopt;
    const CodePages pages = CodePagesFor(named.getLanguage(), LikelyScript(base));
    r[F::IDEFAULTANSICODEPAGE] = pages.ansi;
    r[F::IDEFAULTCODEPAGE] = pages.oem;

    // Number symbols.
    status = U_ZERO_ERROR;
    icu::DecimalFormatSymbols sym(loc, status);
    if (U_FAILURE(status))
        return std::nullopt;
    using S = icu::DecimalFormatSymbols;
    // The zero digit is checked even with numbers=latn, so a locale whose digits are still not
    // ASCII is left out.
    if (sym.getSymbol(S::kZeroDigitSymbol) != icu::UnicodeString(u"0"))
        return std::nullopt;
    r[F::SDECIMAL] = CleanSymbol(sym.getSymbol(S::kDecimalSeparatorSymbol));
    r[F::STHOUSAND] = CleanSymbol(sym.getSymbol(S::kGroupingSeparatorSymbol));
    r[F::SMONDECIMALSEP] = CleanSymbol(sym.getSymbol(S::kMonetarySeparatorSymbol));
    r[F::SMONTHOUSANDSEP] = CleanSymbol(sym.getSymbol(S::kMonetaryGroupingSeparatorSymbol));
    r[F::SNEGATIVESIGN] = CleanSymbol(sym.getSymbol(S::kMinusSignSymbol));
    r[F::SPOSITIVESIGN] = "";
    r[F::SCURRENCY] = CleanSymbol(sym.getSymbol(S::kCurrencySymbol));
    if (r[F::SNEGATIVESIGN] != "-")
        r[F::SNEGATIVESIGN] = "-"; // the only sign files carry
    if (r[F::SCURRENCY].empty())
        return std::nullopt;

    // Number digits and the leading-zero flag are fixed values rather than read from ICU.
    r[F::IDIGITS] = "2";
    r[F::ILZERO] = "1";
    UChar currency[4] = {};
    status = U_ZERO_ERROR;
    // The currency is looked up from the base name. A failed lookup or an empty code keeps two
    // fraction digits, and only values from 0 to 9 are taken from ICU.
    ucurr_forLocale(base.c_str(), currency, 4, &status);
    int currencyDigits = 2;
    if (U_SUCCESS(status) && currency[0]) {
        status = U_ZERO_ERROR;
        const int32_t d = ucurr_getDefaultFractionDigits(currency, &status);
        if (U_SUCCESS(status) && d >= 0 && d <= 9)
            currencyDigits = d;
    }
    r[F::ICURRDIGITS] = std::to_string(currencyDigits);

    // Both the decimal and the currency pattern must exist and parse. Monetary grouping comes from
    // the positive part of the currency pattern.
    const auto numberPattern = FormatterPattern(loc, UNUM_DECIMAL);
    const auto currencyPattern = FormatterPattern(loc, UNUM_CURRENCY);
    if (!numberPattern || !currencyPattern)
        return std::nullopt;
    const auto np = ParseNumberPattern(*numberPattern);
    const auto cp = ParseNumberPattern(*currencyPattern);
    if (!np || !cp)
        return std::nullopt;
    r[F::SGROUPING] = np->grouping;
    r[F::SMONGROUPING] = cp->grouping;
    r[F::INEGNUMBER] = std::to_string(NumberNegativeOrder(np->negative));
    const int positive = CurrencyPositiveOrder(cp->positive);
    r[F::ICURRENCY] = std::to_string(positive);
    r[F::INEGCURR] = std::to_string(CurrencyNegativeOrder(cp->negative, positive));

    // Calendar names, stand-alone forms as Windows lists them.
    status = U_ZERO_ERROR;
    icu::DateFormatSymbols dfs(loc, status);
    if (U_FAILURE(status))
        return std::nullopt;
    using D = icu::DateFormatSymbols;
    int32_t n = 0;
    // Uses stand-alone wide names. Fewer than 12 refuses the locale, and any entries past the
    // twelfth are ignored. The names are written by index into the twelve fields starting at
    // SMONTHNAME1.
    const icu::UnicodeString* months = dfs.getMonths(n, D::STANDALONE, D::WIDE);
    if (n < 12)
        return std::nullopt;
    for (int i = 0; i < 12; ++i)
        r.fields[static_cast<int>(F::SMONTHNAME1) + i] = CleanName(months[i]);
    months = dfs.getMonths(n, D::STANDALONE, D::ABBREVIATED);
    if (n < 12)
        return std::nullopt;
    for (int i = 0; i < 12; ++i)
        r.fields[static_cast<int>(F::SABBREVMONTHNAME1) + i] = CleanName(months[i]);
    const icu::UnicodeString* days = dfs.getWeekdays(n, D::STANDALONE, D::WIDE);
    if (n < 8)
        return std::nullopt; // [1] Sunday .. [7] Saturday
    for (int i = 0; i < 7; ++i)
        r.fields[static_cast<int>(F::SDAYNAME1) + i] = CleanName(days[1 + (i + 1) % 7]);
    days = dfs.getWeekdays(n, D::STANDALONE, D::ABBREVIATED);
    if (n < 8)
        return std::nullopt;
    for (int i = 0; i < 7; ++i)
        r.fields[static_cast<int>(F::SABBREVDAYNAME1) + i] = CleanName(days[1 + (i + 1) % 7]);
    const icu::UnicodeString* ampm = dfs.getAmPmStrings(n);
    if (n < 2)
        return std::nullopt;
    const std::string am = CleanName(ampm[0]), pm = CleanName(ampm[1]);
    // The designators are checked before any time pattern, so NormaliseTime knows whether a
    // 12-hour clock may keep its tt field.
    const auto designators = UsableDesignators(am, pm);

    // Date and time patterns.
    const auto shortPattern = DatePattern(icu::DateFormat::kShort, icu::DateFormat::kNone, loc);
    if (!shortPattern)
        return std::nullopt;
    auto shortDate = NormaliseShortDate(*shortPattern);
    if (!shortDate) {
        // If the locale's own short date cannot be used, the generator's pattern for the "yMMdd"
        // skeleton is tried once. Its result goes through the same normalisation.
        if (auto alt = SkeletonPattern("yMMdd", loc))
            shortDate = NormaliseShortDate(*alt);
    }
    if (!shortDate)
        return std::nullopt;

    std::optional<TimeFormat> time;
    // The medium time style is used because it includes seconds, which NormaliseTime requires.
    if (auto p = DatePattern(icu::DateFormat::kNone, icu::DateFormat::kMedium, loc))
        time = NormaliseTime(*p, designators.has_value());
    if (!time) {
        // The Hms skeleton asks for a 24-hour clock and passes false, so any designator that still
        // appears is removed.
        if (auto p = SkeletonPattern("Hms", loc))
            time = NormaliseTime(*p, false);
    }
    if (!time)
        time = TimeFormat{"HH:mm:ss", ":"}; // unit words around the fields

    std::optional<std::string> longDate;
    if (auto p = DatePattern(icu::DateFormat::kFull, icu::DateFormat::kNone, loc))
        longDate = NormaliseLongDate(*p);

    r[F::SSHORTDATE] = shortDate->pattern;
    r[F::IDATE] = std::to_string(shortDate->order);
    r[F::SDATE] = shortDate->separator;
    // When the full date cannot be expressed in Windows letters, the long date falls back to the
    // numeric short date.
    r[F::SLONGDATE] = longDate.value_or(shortDate->pattern);
    r[F::STIMEFORMAT] = time->pattern;
    r[F::STIME] = time->separator;
    // Designators nobody could match in a file are left empty, as for a
    // 24-hour locale on Windows.
    r[F::S1159] = designators ? designators->first : "";
    r[F::S2359] = designators ? designators->second : "";

    for (const Override& o : kOverrides)
        if (o.lcid == lcid)
            r[o.field] = o.value;

    // Number text must stay unambiguous and 8-bit safe: one character per
    // separator, a decimal point that is not also the grouping mark.
    for (F f : {F::SDECIMAL, F::SMONDECIMALSEP}) {
        // Both decimal separators must be present and single characters. The grouping marks below
        // may be empty, but otherwise must be single characters too.
        if (!IsSingleSeparator(r[f]))
            return std::nullopt;
    }
    for (F f : {F::STHOUSAND, F::SMONTHOUSANDSEP}) {
        if (!r[f].empty() && !IsSingleSeparator(r[f]))
            return std::nullopt;
    }
    if (r[F::SDECIMAL] == r[F::STHOUSAND])
        return std::nullopt;
    // Money text is read with the number decimal point after stripping the
    // monetary grouping mark, so both sets must agree.
    if (r[F::SDECIMAL] != r[F::SMONDECIMALSEP] || r[F::STHOUSAND] != r[F::SMONTHOUSANDSEP])
        return std::nullopt;
    // Checked last, on the final strings, because these two patterns are what trade-file dates and
    // times are written with.
    if (!IsWindows1252(r[F::SSHORTDATE]) || !IsWindows1252(r[F::STIMEFORMAT]))
        return std::nullopt;
    return r;
}

} // namespace keq::locale_detail
