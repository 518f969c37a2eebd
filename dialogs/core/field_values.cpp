/*
 * Parses and formats the numeric text of dialog fields. Typed text is trimmed of blanks and
 * stripped of one leading '+', then read with from_chars, and it counts only when every remaining
 * character is consumed. CheckInt and CheckDouble add an inclusive range test and return the
 * message to show. LeadingNumber instead reads whatever number begins the text and returns 0 when
 * none does.
 */
#include "dialogs/core/field_values.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

namespace keq::dlg {
namespace {

bool IsBlank(char c)
{
    // These six are the characters the C locale counts as white space.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Text without blanks at both ends.
std::string_view Trimmed(const std::string& text)
{
    std::string_view v(text);
    while (!v.empty() && IsBlank(v.front()))
        v.remove_prefix(1);
    while (!v.empty() && IsBlank(v.back()))
        v.remove_suffix(1);
    return v;
}

bool IsSign(char c)
{
    return c == '+' || c == '-';
}

// The digits of a typed number: blanks trimmed and one leading '+'
// dropped (from_chars takes a '-' but no '+'); nothing when none are left
// or when a second sign follows the '+' ("+-5" is no number).
std::optional<std::string_view> NumberText(const std::string& text)
{
    std::string_view v = Trimmed(text);
    if (!v.empty() && v.front() == '+') {
        v.remove_prefix(1);
        if (!v.empty() && IsSign(v.front()))
            return std::nullopt;
    }
    if (v.empty())
        return std::nullopt;
    return v;
}

} // namespace

std::string FormatIntField(int32_t v)
{
    return std::to_string(v);
}

std::string FormatDoubleField(double v)
{
    // to_chars never looks at the process locale, unlike printf.
    char buf[64];
    // Fifteen significant digits in general form: 0.1 gives "0.1" and 1e20 gives "1e+20".
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
    return std::string(buf, r.ptr);
}

std::string IntRangeMessage(const IntRange& r)
{
    return "Enter an integer between " + FormatIntField(r.low) + " and " + FormatIntField(r.high) +
        ".";
}

std::string DoubleRangeMessage(const DoubleRange& r)
{
    return "Enter a number between " + FormatDoubleField(r.low) + " and " +
        FormatDoubleField(r.high) + ".";
}

std::optional<int32_t> ParseIntField(const std::string& text)
{
    const std::optional<std::string_view> v = NumberText(text);
    if (!v)
        return std::nullopt;
    int32_t value = 0;
    auto r = std::from_chars(v->data(), v->data() + v->size(), value);
    // The whole-text test rejects "12abc" and "1.5", since reading stops at the '.'; values beyond
    // int32_t give an error code.
    if (r.ec != std::errc() || r.ptr != v->data() + v->size())
        return std::nullopt;
    return value;
}

std::optional<double> ParseDoubleField(const std::string& text)
{
    const std::optional<std::string_view> v = NumberText(text);
    if (!v)
        return std::nullopt;
    // "-.5" and ".5" are fine.
    double value = 0.0;
    auto r = std::from_chars(v->data(), v->data() + v->size(), value, std::chars_format::general);
    // An out-of-range value gives an error code, and "inf" or "nan", which from_chars reads, fail
    // the finiteness test.
    if (r.ec != std::errc() || r.ptr != v->data() + v->size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

double LeadingNumber(const std::string& text)
{
    std::string_view v(text);
    while (!v.empty() && IsBlank(v.front()))
        v.remove_prefix(1);
    bool negative = false;
    if (!v.empty() && IsSign(v.front())) {
        negative = v.front() == '-';
        v.remove_prefix(1);
        // One sign only: the C library reads "+-5" as no number.
        if (!v.empty() && IsSign(v.front()))
            return 0.0;
    }
    double value = 0.0;
    // Reading stops at the first character that doesn't fit, so "12.5kg" gives 12.5; empty or
    // non-numeric text leaves ptr at the start and gives 0.
    auto r = std::from_chars(v.data(), v.data() + v.size(), value, std::chars_format::general);
    if (r.ec == std::errc::invalid_argument || r.ptr == v.data())
        return 0.0;
    // A magnitude too large to hold becomes HUGE_VAL, negated after a '-'.
    if (r.ec == std::errc::result_out_of_range)
        value = HUGE_VAL;
    return negative ? -value : value;
}

FieldCheck CheckInt(const std::string& text, int32_t& out, const std::optional<IntRange>& range)
{
    const auto v = ParseIntField(text);
    if (!v)
        return {false, kEnterInteger};
    // The range includes both ends; on any failure out keeps its previous value.
    if (range && (*v < range->low || *v > range->high))
        return {false, IntRangeMessage(*range)};
    out = *v;
    return {};
}

FieldCheck CheckDouble(const std::string& text, double& out,
                       const std::optional<DoubleRange>& range)
{
    const auto v = ParseDoubleField(text);
    if (!v)
        return {false, kEnterNumber};
    if (range && (*v < range->low || *v > range->high))
        return {false, DoubleRangeMessage(*range)};
    out = *v;
    return {};
}

} // namespace keq::dlg
