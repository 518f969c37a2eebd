// Field texts of the settings sheets: C-locale parsing whatever the
// process locale, the shortest number forms, and the fixed messages.
#include <gtest/gtest.h>

#include "dialogs/core/field_values.h"
#include "support/german_locale.h"

namespace keq::dlg {
namespace {

// 1/3 comes out with fifteen significant digits, and a large value such as 1e20 switches to
// exponent form.
TEST(FieldValues, FormatsIntegersPlainAndNumbersShortest)
{
    EXPECT_EQ(FormatIntField(-42), "-42");
    EXPECT_EQ(FormatIntField(2147483647), "2147483647");
    EXPECT_EQ(FormatDoubleField(95), "95");
    EXPECT_EQ(FormatDoubleField(0.1), "0.1");
    EXPECT_EQ(FormatDoubleField(1.0 / 3.0), "0.333333333333333");
    EXPECT_EQ(FormatDoubleField(1e20), "1e+20");
}

// Each bound is printed in the same shortest form the fields use, so the high bound of 100 reads
// 100 and not 100.000000.
TEST(FieldValues, RangeMessagesUseTheShortestBounds)
{
    EXPECT_EQ(IntRangeMessage(kPositiveInt), "Enter an integer between 1 and 2147483647.");
    EXPECT_EQ(IntRangeMessage(kCount100000), "Enter an integer between 0 and 100000.");
    EXPECT_EQ(DoubleRangeMessage(kPercent100), "Enter a number between 0 and 100.");
    EXPECT_EQ(DoubleRangeMessage(kPercent10000), "Enter a number between 0 and 10000.");
}

// A text for ParseIntField, whether it must be accepted, and the value expected when it is.
struct IntCase {
    const char* text;
    bool ok;
    int32_t value;
};

TEST(FieldValues, ParsesIntegersStrictly)
{
    // Surrounding spaces and a single leading sign are accepted, while anything outside the 32-bit
    // signed range is refused. The minimum is written as -2147483647 - 1 so the expression stays
    // an int.
    const IntCase cases[] = {
        {"12", true, 12},
        {"  -7 ", true, -7},
        {"+3", true, 3},
        {"", false, 0},
        {"-", false, 0},
        {"1.5", false, 0},
        {"12abc", false, 0},
        {"2147483647", true, 2147483647},
        {"2147483648", false, 0},
        {"-2147483648", true, -2147483647 - 1},
        // A sign appears at most once.
        {"+-5", false, 0},
        {"-+5", false, 0},
        {"++5", false, 0},
        {"--5", false, 0},
        {" + 5", false, 0},
    };
    for (const IntCase& c : cases) {
        // The trace adds the text under test to any failure, since every case in the loop reports
        // from the same line.
        SCOPED_TRACE(c.text);
        const auto v = ParseIntField(c.text);
        // A wrong acceptance ends the test here, before the value could be read from an empty
        // optional.
        ASSERT_EQ(v.has_value(), c.ok);
        if (c.ok) {
            EXPECT_EQ(*v, c.value);
        }
    }
}

struct DoubleCase {
    const char* text;
    bool ok;
    double value;
};

TEST(FieldValues, ParsesNumbersWithAPointOnly)
{
    // Only a point separates decimals, so a comma is refused. nan and inf are refused although
    // strtod reads them, and short forms such as .5, 3. and 1e3 are accepted.
    const DoubleCase cases[] = {
        {"1.5", true, 1.5}, {" -2.25 ", true, -2.25}, {".5", true, 0.5},   {"1e3", true, 1000},
        {"1,5", false, 0},  {"abc", false, 0},        {"", false, 0},      {"nan", false, 0},
        {"inf", false, 0},  {"3.", true, 3},          {"+4.5", true, 4.5}, {"1.5x", false, 0},
        {"+-5", false, 0},  {"-+5", false, 0},        {"++5", false, 0},   {"--5", false, 0},
        {"+-.5", false, 0},
    };
    for (const DoubleCase& c : cases) {
        SCOPED_TRACE(c.text);
        const auto v = ParseDoubleField(c.text);
        ASSERT_EQ(v.has_value(), c.ok);
        if (c.ok) {
            // EXPECT_DOUBLE_EQ allows a few units in the last place, so 1000 read from 1e3 need
            // not be bit-exact.
            EXPECT_DOUBLE_EQ(*v, c.value);
        }
    }
}

TEST(FieldValues, CommaLocaleOfTheProcessChangesNothing)
{
    // A German user's locale makes printf and strtod use a decimal comma;
    // the fields must keep reading and writing points.
    test::ScopedGermanLocale german;
    KEQ_NEED_GERMAN_LOCALE(german);
    // A point is written and read even under the comma locale, and a comma is still refused there.
    EXPECT_EQ(FormatDoubleField(97.5), "97.5");
    EXPECT_EQ(ParseDoubleField("97.5"), 97.5);
    EXPECT_FALSE(ParseDoubleField("97,5").has_value());
    // LeadingNumber reads 99.9 in full here, whereas strtod under this locale would stop at the
    // point and give 99.
    EXPECT_DOUBLE_EQ(LeadingNumber("99.9"), 99.9);
}

// Leading spaces are skipped and as much number as possible is read, the rest being ignored. When
// no number starts the text the result is 0, as with a lone sign or two signs.
TEST(FieldValues, LeadingNumberReadsAsTheCLibraryDoes)
{
    EXPECT_DOUBLE_EQ(LeadingNumber("99.5"), 99.5);
    EXPECT_DOUBLE_EQ(LeadingNumber("  33abc"), 33);
    EXPECT_DOUBLE_EQ(LeadingNumber("-5"), -5);
    EXPECT_DOUBLE_EQ(LeadingNumber("abc"), 0);
    EXPECT_DOUBLE_EQ(LeadingNumber(""), 0);
    EXPECT_DOUBLE_EQ(LeadingNumber("-"), 0);
    EXPECT_DOUBLE_EQ(LeadingNumber("+-5"), 0);
    EXPECT_DOUBLE_EQ(LeadingNumber("--5"), 0);
    EXPECT_DOUBLE_EQ(LeadingNumber("+5"), 5);
}

// Each ranged field of the sheets: just inside and just outside each
// bound, and a text that is no number.
struct RangedInt {
    // The label SCOPED_TRACE prints to tell the fields apart in a failure.
    const char* field;
    IntRange range;
};

TEST(FieldValues, RangedIntegerFieldsAtTheirBounds)
{
    const RangedInt fields[] = {
        {"default trade size 1499", kPositiveInt},
        {"reload hours 1310", kNonNegativeInt},
        {"trade size limit 1315", kPositiveInt},
        {"minimum size 1470", kPositiveInt},
        {"open positions 1122", kNonNegativeInt},
        {"runs window 1240", kCount100000},
        {"rules 1249", kCount100000},
        {"samples 1053", kPositiveInt},
        {"MA length 1282", kCount100000},
        {"win count 1456", kCount100000},
    };
    for (const RangedInt& f : fields) {
        SCOPED_TRACE(f.field);
        // -99 lies outside every range, so a check that succeeds without writing out would show
        // up.
        int32_t out = -99;
        EXPECT_TRUE(CheckInt(std::to_string(f.range.low), out, f.range).ok);
        EXPECT_EQ(out, f.range.low);
        EXPECT_TRUE(CheckInt(std::to_string(f.range.high), out, f.range).ok);
        EXPECT_EQ(out, f.range.high);
        // The bound is widened to 64 bits before one is subtracted, so no int arithmetic
        // overflows. The texts are 0 for the positive ranges and -1 for the others.
        const FieldCheck below = CheckInt(std::to_string(int64_t(f.range.low) - 1), out, f.range);
        EXPECT_FALSE(below.ok);
        EXPECT_EQ(below.message, IntRangeMessage(f.range));
        // A high bound of 2147483647 has no integer above it. For such a field the case instead
        // checks that 2147483648 is refused as no integer at all, not as out of range.
        if (f.range.high < 2147483647) {
            const FieldCheck above =
                CheckInt(std::to_string(int64_t(f.range.high) + 1), out, f.range);
            EXPECT_EQ(above.message, IntRangeMessage(f.range));
        } else {
            EXPECT_EQ(CheckInt("2147483648", out, f.range).message, kEnterInteger);
        }
        EXPECT_EQ(CheckInt("x", out, f.range).message, kEnterInteger);
        EXPECT_EQ(CheckInt("+-5", out, f.range).message, kEnterInteger);
        // out still holds the high bound from the second accepted check, because every text after
        // it was refused.
        EXPECT_EQ(out, f.range.high) << "a refused text leaves the value alone";
    }
}

struct RangedDouble {
    const char* field;
    DoubleRange range;
    const char* justBelow;
    const char* justAbove;
};

TEST(FieldValues, RangedNumberFieldsAtTheirBounds)
{
    const RangedDouble fields[] = {
        {"increase percent 1279", kPercent10000, "-0.001", "10000.001"},
        {"decrease percent 1281", kPercent100, "-0.001", "100.001"},
        {"Monte Carlo confidence 1161", kPercent100, "-0.5", "100.5"},
    };
    for (const RangedDouble& f : fields) {
        SCOPED_TRACE(f.field);
        double out = -1;
        EXPECT_TRUE(CheckDouble("0", out, f.range).ok);
        // The high bound goes through FormatDoubleField, so the exact text a field would show is
        // accepted back at the bound.
        EXPECT_TRUE(CheckDouble(FormatDoubleField(f.range.high), out, f.range).ok);
        EXPECT_EQ(out, f.range.high);
        EXPECT_EQ(CheckDouble(f.justBelow, out, f.range).message, DoubleRangeMessage(f.range));
        EXPECT_EQ(CheckDouble(f.justAbove, out, f.range).message, DoubleRangeMessage(f.range));
        // A comma text fails as no number at all, not as out of range, so it gets the general
        // message rather than the range message.
        EXPECT_EQ(CheckDouble("1,5", out, f.range).message, kEnterNumber);
        EXPECT_EQ(CheckDouble("+-5", out, f.range).message, kEnterNumber);
    }
}

} // namespace
} // namespace keq::dlg
