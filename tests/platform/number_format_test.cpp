/*
 * Tests FormatNumberText and FormatCurrencyText, which turn a decimal text, or a double, into a
 * locale's number or currency text for an Lcid. They use either the locale's defaults or a
 * NumberFormatSpec / CurrencyFormatSpec given by the caller, and return an empty optional on any
 * failure. The cases cover locale defaults, rounding done on the decimal text, every negative and
 * positive order, the grouping code, leading zeros, input grammar, unsupported locales and the
 * output length limit. ReadBack checks that every supported locale's number text can be read back
 * to the same value.
 */
#include "platform/number_format.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

namespace keq {
namespace {

// One case: locale, input decimal text and the expected output.
struct TextCase {
    Lcid lcid;
    const char* input;
    const char* expected; // nullptr: the call fails
};

// A null fmt means the locale's default format; the trace names the locale and input of any
// failing case.
void ExpectNumber(const TextCase& c, const NumberFormatSpec* fmt = nullptr)
{
    SCOPED_TRACE(testing::Message() << c.lcid << " \"" << c.input << "\"");
    const auto got = FormatNumberText(c.lcid, c.input, fmt);
    if (c.expected) {
        EXPECT_EQ(got, std::optional<std::string>(c.expected));
    } else {
        // The streamed value is only evaluated when the expectation fails, that is when got does
        // hold a value.
        EXPECT_FALSE(got.has_value()) << *got;
    }
}

void ExpectCurrency(const TextCase& c, const CurrencyFormatSpec* fmt = nullptr)
{
    SCOPED_TRACE(testing::Message() << c.lcid << " \"" << c.input << "\"");
    const auto got = FormatCurrencyText(c.lcid, c.input, fmt);
    if (c.expected) {
        EXPECT_EQ(got, std::optional<std::string>(c.expected));
    } else {
        EXPECT_FALSE(got.has_value()) << *got;
    }
}

TEST(NumberFormat, LocaleDefaultsOfTheReferenceLocales)
{
    // 1033 writes ',' groups and a '.' point with two digits; 1031 swaps the two marks. For
    // example, 2353.119 rounds to 2353.12.
    const TextCase numbers[] = {
        {1033, "2353.119000", "2,353.12"}, {1033, "-1234.500000", "-1,234.50"},
        {1033, "0.500000", "0.50"},        {1033, "1234567.000000", "1,234,567.00"},
        {1033, "100", "100.00"},           {1031, "-1234.500000", "-1.234,50"},
        {1031, "2353.119000", "2.353,12"}, {1031, "1234567.891", "1.234.567,89"},
    };
    for (const auto& c : numbers)
        ExpectNumber(c);

    // 1033 wraps negative money in parentheses, while 1031 puts a sign in front and the euro sign
    // after a space; 0.004999 rounds to 0,00.
    const TextCase money[] = {
        {1033, "-1234.500000", "($1,234.50)"},      {1033, "1000.000000", "$1,000.00"},
        {1033, "2353.000000", "$2,353.00"},         {1033, "-2353.000000", "($2,353.00)"},
        {1031, "-1234.500000", "-1.234,50 \u20AC"}, {1031, "1234.500000", "1.234,50 \u20AC"},
        {1031, "0.004999", "0,00 \u20AC"},
    };
    for (const auto& c : money)
        ExpectCurrency(c);
}

TEST(NumberFormat, LocaleDefaultsOfDerivedLocales)
{
    // 1081 groups three digits then twos, 2055 groups with apostrophes, and 1036 groups with a
    // no-break space.
    const TextCase numbers[] = {
        {2057, "-1234.5", "-1,234.50"},         {1036, "-1234.5", "-1\u00A0234,50"},
        {1081, "12345678.9", "1,23,45,678.90"}, // Indian grouping
        {2055, "1234567.891", "1'234'567.89"},  {1041, "1234.5", "1,234.50"},
    };
    for (const auto& c : numbers)
        ExpectNumber(c);
    // Yen takes no fraction digits, so 1234.5 rounds away from zero to 1,235 and -1234.4 down to
    // 1,234. 1043 writes the symbol, a space, then the signed number.
    const TextCase money[] = {
        {2057, "-1234.5", "-\u00A31,234.50"}, {1036, "-1234.5", "-1\u00A0234,50 \u20AC"},
        {1041, "1234.5", "\u00A51,235"}, // no fraction digits for yen
        {1041, "-1234.4", "-\u00A51,234"},    {1043, "-1234.5", "\u20AC -1.234,50"},
        {1043, "1234.5", "\u20AC 1.234,50"},
    };
    for (const auto& c : money)
        ExpectCurrency(c);
}

// The trade-file reader's view of number text: the monetary grouping mark
// removed, the decimal point turned into '.'.
std::string ReadBack(const std::string& text, const std::string& groupMark,
                     const std::string& point)
{
    // Walks the text once: each occurrence of the group mark is dropped, the point becomes '.',
    // and other characters are copied. Example: "1.234.567,89" with "." and "," gives
    // "1234567.89". An empty group mark is skipped because it would match at every position
    // without advancing i.
    std::string plain;
    for (size_t i = 0; i < text.size();) {
        if (!groupMark.empty() && text.compare(i, groupMark.size(), groupMark) == 0) {
            i += groupMark.size();
        } else if (text.compare(i, point.size(), point) == 0) {
            plain += '.';
            i += point.size();
        } else {
            plain += text[i++];
        }
    }
    return plain;
}

// Every offered locale writes number text that its reader takes back.
TEST(NumberFormat, NumberTextReadsBackInEveryLocale)
{
    // These go through the double overload. The third pair expects 1000 although the double
    // nearest 999.995 lies just below it, so the rounding must work on the decimal text of the
    // value.
    const std::pair<const char*, double> values[] = {
        {"1234567.891", 1234567.89}, {"0.5", 0.5}, {"999.995", 1000.0}};
    for (Lcid id : SupportedLcids()) {
        SCOPED_TRACE(id);
        // The monetary group mark is used for number text too, as the reader expects.
        const std::string groupMark = *LocaleInfo(id, LocaleField::SMONTHOUSANDSEP);
        const std::string point = *LocaleInfo(id, LocaleField::SDECIMAL);
        for (const auto& [value, expected] : values) {
            const auto text = FormatNumberText(id, value, nullptr);
            ASSERT_TRUE(text.has_value()) << value;
            const std::string plain = ReadBack(*text, groupMark, point);
            // Requiring a '.' means every supported locale's default number format has at least
            // one fraction digit.
            ASSERT_NE(plain.find('.'), std::string::npos) << *text;
            EXPECT_DOUBLE_EQ(std::stod(plain), expected) << *text;
        }
        const auto money = FormatCurrencyText(id, "-1234.5", nullptr);
        ASSERT_TRUE(money.has_value());
        // Only checks that the locale's currency symbol appears somewhere, whatever its position.
        EXPECT_NE(money->find(*LocaleInfo(id, LocaleField::SCURRENCY)), std::string::npos)
            << *money;
    }
}

// Rounding works on the decimal text, half away from zero; a double would
// turn 0.125 or 999.995 the other way.
TEST(NumberFormat, RoundsTheDecimalTextHalfAwayFromZero)
{
    struct Case {
        const char* input;
        int digits;
        const char* expected;
    };
    // "1.005" becomes 1.01 here although the nearest double is below 1.005. "9.999" carries into a
    // new integer digit, giving 10.00. "00012.30" loses its leading zeros, and "7" with 9 digits
    // is padded with zeros.
    const Case cases[] = {
        {"0.125000", 2, "0.13"},
        {"0.124999", 2, "0.12"},
        {"2.5", 0, "3"},
        {"-2.5", 0, "-3"},
        {"3.5", 0, "4"},
        {"-0.125", 2, "-0.13"},
        {"999.995", 2, "1,000.00"},
        {"-999.995", 2, "-1,000.00"},
        {"99999.5", 0, "100,000"},
        {"1.005", 2, "1.01"},
        {"1.015", 2, "1.02"},
        {"1.1", 4, "1.1000"},
        {"0.000001", 6, "0.000001"},
        {"7", 9, "7.000000000"},
        {"00012.30", 1, "12.3"},
        {"0.9", 0, "1"},
        {"0.4", 0, "0"},
        {"9.999", 2, "10.00"},
    };
    for (const auto& c : cases) {
        NumberFormatSpec fmt; // 1033-like
        fmt.numDigits = c.digits;
        ExpectNumber({1033, c.input, c.expected}, &fmt);
    }
}

// A negative value that rounds to zero is written without a sign: "-0.00"
// or "(0.00)" would read as a loss of nothing.
TEST(NumberFormat, NegativeValueRoundingToZeroHasNoSign)
{
    const TextCase numbers[] = {
        {1033, "-0.004", "0.00"},
        {1033, "-0.000000", "0.00"},
        {1033, "-0", "0.00"},
        {1031, "-0.001", "0,00"},
    };
    for (const auto& c : numbers)
        ExpectNumber(c);
    const TextCase money[] = {{1033, "-0.004", "$0.00"}, {1031, "-0.001", "0,00 \u20AC"}};
    for (const auto& c : money)
        ExpectCurrency(c);

    // Order 0 wraps negatives in parentheses: -0.4 rounds to 0 and gets none, while -0.5 rounds
    // away from zero to 1 and is wrapped.
    NumberFormatSpec paren;
    paren.negativeOrder = 0;
    paren.numDigits = 0;
    ExpectNumber({1033, "-0.4", "0"}, &paren);
    ExpectNumber({1033, "-0.5", "(1)"}, &paren);
}

TEST(NumberFormat, EveryNumberNegativeOrder)
{
    const char* expected[] = {"(1.1)", "-1.1", "- 1.1", "1.1-", "1.1 -"};
    NumberFormatSpec fmt;
    fmt.numDigits = 1;
    // The five orders in turn: parentheses, leading sign, leading sign and space, trailing sign,
    // and space with trailing sign.
    for (int order = 0; order < 5; ++order) {
        fmt.negativeOrder = order;
        ExpectNumber({1033, "-1.1", expected[order]}, &fmt);
        ExpectNumber({1033, "1.1", "1.1"}, &fmt); // the order only shapes negatives
    }
    // Orders outside 0..4 make the call fail.
    for (int bad : {-1, 5}) {
        fmt.negativeOrder = bad;
        ExpectNumber({1033, "-1.1", nullptr}, &fmt);
    }
}

TEST(NumberFormat, EveryCurrencyOrder)
{
    // All 16 negative orders and 4 positive orders with the symbol "$"; each expected string is
    // indexed by its order number.
    const char* negative[] = {"($1.1)", "-$1.1",  "$-1.1",   "$1.1-",  "(1.1$)", "-1.1$",
                              "1.1-$",  "1.1$-",  "-1.1 $",  "-$ 1.1", "1.1 $-", "$ 1.1-",
                              "$ -1.1", "1.1- $", "($ 1.1)", "(1.1 $)"};
    const char* positive[] = {"$1.1", "1.1$", "$ 1.1", "1.1 $"};
    CurrencyFormatSpec fmt;
    fmt.numDigits = 1;
    for (int order = 0; order < 16; ++order) {
        fmt.negativeOrder = order;
        ExpectCurrency({1033, "-1.1", negative[order]}, &fmt);
    }
    fmt.negativeOrder = 0;
    for (int order = 0; order < 4; ++order) {
        fmt.positiveOrder = order;
        ExpectCurrency({1033, "1.1", positive[order]}, &fmt);
    }
    fmt.positiveOrder = 0;
    // The input here is positive, yet a bad negative order still fails, so the spec is checked
    // whatever the sign.
    for (int bad : {-1, 16}) {
        fmt.negativeOrder = bad;
        ExpectCurrency({1033, "1.1", nullptr}, &fmt);
    }
    fmt.negativeOrder = 0;
    fmt.positiveOrder = 4;
    // Positive orders run 0..3, so 4 fails.
    ExpectCurrency({1033, "1.1", nullptr}, &fmt);
}

// The symbol and separators of a custom format are used as given, with the
// locale's own negative sign.
TEST(NumberFormat, CustomSymbolAndSeparators)
{
    CurrencyFormatSpec fmt;
    fmt.numDigits = 0;
    fmt.decimalSep = ",";
    fmt.thousandSep = ".";
    fmt.currencySymbol = "\u20AC";
    fmt.negativeOrder = 1; // the index the custom path takes from INEGNUMBER
    fmt.positiveOrder = 3;
    // With no fraction digits, 1234.5 rounds to 1235. Negative order 1 puts sign and symbol in
    // front; positive order 3 puts the symbol after a space.
    ExpectCurrency({1031, "-1234.5", "-\u20AC1.235"}, &fmt);
    ExpectCurrency({1031, "1234.5", "1.235 \u20AC"}, &fmt);
    fmt.currencySymbol = "kr.";
    fmt.thousandSep = "\u00A0";
    // A symbol of several characters and a multibyte separator are used as given.
    ExpectCurrency({1031, "1234567", "1\u00A0234\u00A0567 kr."}, &fmt);
}

TEST(NumberFormat, GroupingVariants)
{
    struct Case {
        int grouping;
        const char* expected;
    };
    // The grouping code lists group sizes from the right. A trailing 0 stops repeating, and
    // otherwise the last size repeats. Example: 320 on 123456789 takes 789, then 56, then leaves
    // 1234, giving "1234,56,789". 30 makes one group of three, 32 repeats the two, and 0 does not
    // group.
    const Case cases[] = {
        {0, "123456789.00"},   {3, "123,456,789.00"},   {32, "12,34,56,789.00"},
        {30, "123456,789.00"}, {320, "1234,56,789.00"}, {2, "1,23,45,67,89.00"},
    };
    NumberFormatSpec fmt;
    for (const auto& c : cases) {
        fmt.grouping = c.grouping;
        SCOPED_TRACE(c.grouping);
        ExpectNumber({1033, "123456789", c.expected}, &fmt);
    }
    fmt.grouping = 3;
    ExpectNumber({1033, "999", "999.00"}, &fmt);
    ExpectNumber({1033, "1000", "1,000.00"}, &fmt);
    fmt.grouping = 32;
    ExpectNumber({1033, "100000", "1,00,000.00"}, &fmt);
    // A negative grouping code makes the call fail.
    fmt.grouping = -3;
    ExpectNumber({1033, "1", nullptr}, &fmt);
}

TEST(NumberFormat, LeadingZeroAndNoFractionDigits)
{
    NumberFormatSpec fmt;
    fmt.leadingZero = 0;
    // leadingZero 0 drops the zero in front of the point, for negatives too.
    ExpectNumber({1033, "0.5", ".50"}, &fmt);
    ExpectNumber({1033, "-0.5", "-.50"}, &fmt);
    ExpectNumber({1033, "1.5", "1.50"}, &fmt);
    fmt.numDigits = 0; // no separator, and zero stays a digit
    // With no fraction digits there is no point, so a zero integer part is still written.
    ExpectNumber({1033, "0.2", "0"}, &fmt);
    ExpectNumber({1033, "12.2", "12"}, &fmt);
    // leadingZero takes only 0 or 1, and numDigits only 0..9; the rounding test uses 9 and it
    // works.
    fmt.leadingZero = 2;
    ExpectNumber({1033, "1", nullptr}, &fmt);
    fmt.leadingZero = 1;
    fmt.numDigits = 10;
    ExpectNumber({1033, "1", nullptr}, &fmt);
    fmt.numDigits = -1;
    ExpectNumber({1033, "1", nullptr}, &fmt);
}

TEST(NumberFormat, RejectsTextOutsideTheGrammar)
{
    // The accepted grammar is an optional '-', digits, then an optional '.' followed by at least
    // one digit. Signs after the number, '+', spaces, exponents, group marks and words all fail,
    // for both functions.
    for (const char* bad : {"", "-", ".5", "5.", "-.5", "+5", " 5", "5 ", "1e5", "inf", "nan",
                            "-inf", "1,000", "1.2.3", "--1", "0x10", "1.5-", "\xC2\xB2"}) {
        ExpectNumber({1033, bad, nullptr});
        ExpectCurrency({1033, bad, nullptr});
    }
}

TEST(NumberFormat, UnsupportedLocaleFails)
{
    NumberFormatSpec n;
    CurrencyFormatSpec m;
    // Unknown locale ids fail even when a complete spec is given, and the default-spec getters
    // return nothing for them.
    EXPECT_FALSE(FormatNumberText(9999, "1", nullptr).has_value());
    EXPECT_FALSE(FormatNumberText(9999, "1", &n).has_value());
    EXPECT_FALSE(FormatCurrencyText(0, "1", nullptr).has_value());
    EXPECT_FALSE(FormatCurrencyText(0, "1", &m).has_value());
    EXPECT_FALSE(DefaultNumberFormat(9999).has_value());
    EXPECT_FALSE(DefaultCurrencyFormat(9999).has_value());
}

// Results longer than the caller's room fail instead of being cut.
TEST(NumberFormat, OutputLimit)
{
    // 29 characters exactly: "($999,999,999,999,999,999.00)".
    ExpectCurrency({1033, "-999999999999999999", "($999,999,999,999,999,999.00)"});
    // One more digit pushes the text past 29 characters, so with no limit argument the call fails.
    ExpectCurrency({1033, "-1000000000000000000", nullptr});
    const std::string huge = "1" + std::string(308, '0') + ".000000"; // "%lf" of 1e308
    // A 309-digit integer part is far too long, so this fails instead of being cut.
    EXPECT_FALSE(FormatNumberText(1033, huge, nullptr).has_value());
    // The fourth argument is the room; "12,345.00" is 9 characters, so it fits in 9 but not in 8.
    EXPECT_EQ(FormatNumberText(1033, "12345", nullptr, 9), "12,345.00");
    EXPECT_FALSE(FormatNumberText(1033, "12345", nullptr, 8).has_value());
    // The limit counts UTF-16 units, not UTF-8 bytes.
    EXPECT_EQ(FormatCurrencyText(1031, "1", nullptr, 6), "1,00 \u20AC");
    EXPECT_FALSE(FormatCurrencyText(1031, "1", nullptr, 5).has_value());
}

TEST(NumberFormat, DefaultSpecsComeFromTheLocale)
{
    // 1031's number defaults: two digits, leading zero, groups of three, ',' point, '.' groups and
    // leading-sign order 1.
    const auto n = DefaultNumberFormat(1031);
    ASSERT_TRUE(n);
    EXPECT_EQ(n->numDigits, 2);
    EXPECT_EQ(n->leadingZero, 1);
    EXPECT_EQ(n->grouping, 3);
    EXPECT_EQ(n->decimalSep, ",");
    EXPECT_EQ(n->thousandSep, ".");
    EXPECT_EQ(n->negativeOrder, 1);
    const auto m = DefaultCurrencyFormat(1033);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->negativeOrder, 0);
    EXPECT_EQ(m->positiveOrder, 0);
    EXPECT_EQ(m->currencySymbol, "$");
    const auto e = DefaultCurrencyFormat(1031);
    ASSERT_TRUE(e);
    // Negative order 8 and positive order 3 give "-1.234,50 €" and "1.234,50 €" as in the
    // locale-default test above.
    EXPECT_EQ(e->negativeOrder, 8);
    EXPECT_EQ(e->positiveOrder, 3);
    EXPECT_EQ(e->currencySymbol, "\u20AC");
}

} // namespace
} // namespace keq
