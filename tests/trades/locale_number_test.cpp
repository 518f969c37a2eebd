#include "trades/locale_number.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/codec_1252.h"

namespace keq {
namespace {

using F = LocaleField;

constexpr Lcid kEn = kLcidEnglishUS;
constexpr Lcid kDe = kLcidGerman;

// An id no table knows, for the lookup-failure paths.
Lcid UnsupportedLcid(Lcid start = 0x7F01)
{
    Lcid id = start;
    while (IsSupportedLcid(id))
        ++id;
    return id;
}

// The first supported locale with a property; 0 when none has it.
Lcid FindLocale(const std::function<bool(Lcid)>& wanted)
{
    for (Lcid id : SupportedLcids())
        if (wanted(id))
            return id;
    return 0;
}

std::string Field(Lcid id, F f)
{
    return LocaleInfo(id, f).value_or("");
}

// ---------------------------------------------------------------- formatting

struct NumberCase {
    Lcid lcid;
    double value;
    bool isCurrency;
    bool useLocaleDefaults;
    const char* text;
};

const NumberCase kNumberCases[] = {
    // Numbers with the locale's two decimals; rounding is on the "%lf" text.
    {kEn, 1234.567, false, true, "1,234.57"},
    {kEn, -1234.567, false, true, "-1,234.57"},
    {kEn, 0.125, false, true, "0.13"},
    {kEn, 0, false, true, "0.00"},
    {kEn, 1234567890.5, false, true, "1,234,567,890.50"},
    // Numbers without decimals: the custom format, half away from zero.
    {kEn, 1234.567, false, false, "1,235"},
    {kEn, -1234.567, false, false, "-1,235"},
    {kEn, 2.5, false, false, "3"},
    {kEn, 999.5, false, false, "1,000"},
    {kEn, 0.4, false, false, "0"},
    {kEn, 12, false, false, "12"},
    // A negative value that rounds to zero loses its sign.
    {kEn, -0.4, false, false, "0"},
    {kEn, -0.4, true, false, "$0"},
    {kEn, -0.001, true, true, "$0.00"},
    // Money with the locale's own format: 1033 puts negatives in parentheses.
    {kEn, 1234.567, true, true, "$1,234.57"},
    {kEn, -1234.567, true, true, "($1,234.57)"},
    {kEn, 1000, true, true, "$1,000.00"},
    // Money without decimals: the number negative order (1) serves as the
    // currency negative order, which puts the minus before the symbol.
    {kEn, 1234.567, true, false, "$1,235"},
    {kEn, -1234.567, true, false, "-$1,235"},

    {kDe, 1234.567, false, true, "1.234,57"},
    {kDe, -1234.567, false, true, "-1.234,57"},
    {kDe, 1234.567, false, false, "1.235"},
    {kDe, -1234.567, false, false, "-1.235"},
    {kDe, 1234.567, true, true, "1.234,57 \u20AC"},
    {kDe, -1234.567, true, true, "-1.234,57 \u20AC"},
    {kDe, 1234.567, true, false, "1.235 \u20AC"},
    // The same quirk: the locale's positive money puts the symbol after the
    // number, but the number negative order 1 read as a currency order is
    // "-$1", so a German negative amount without decimals reads "-€1.235".
    {kDe, -1234.567, true, false, "-\u20AC1.235"},
};

TEST(FormatLocaleNumber, MatchesTheTable)
{
    for (const auto& c : kNumberCases) {
        SCOPED_TRACE(testing::Message() << c.lcid << " " << c.value << " currency " << c.isCurrency
                                        << " defaults " << c.useLocaleDefaults);
        EXPECT_EQ(FormatLocaleNumber(c.value, c.isCurrency, c.useLocaleDefaults, c.lcid), c.text);
    }
}

TEST(FormatLocaleNumber, TextOverTheScreenBufferIsGivenWhole)
{
    // "%lf" of 1e25 is 10000000000000000905969664.000000; grouped with two
    // decimals it needs 37 characters.
    EXPECT_EQ(FormatLocaleNumber(1e25, false, true, kEn), "10,000,000,000,000,000,905,969,664.00");
    EXPECT_EQ(FormatLocaleNumber(-1e25, true, false, kDe),
              "-\u20AC10.000.000.000.000.000.905.969.664");
}

TEST(FormatLocaleNumber, NonFiniteValuesAreNamed)
{
    EXPECT_EQ(FormatLocaleNumber(std::numeric_limits<double>::infinity(), true, true, kEn), "inf");
    EXPECT_EQ(FormatLocaleNumber(-std::numeric_limits<double>::infinity(), false, false, kDe),
              "-inf");
    EXPECT_EQ(FormatLocaleNumber(std::nan(""), false, true, kEn), "nan");
}

TEST(FormatLocaleNumber, UnsupportedLocaleGivesThePlainDecimalText)
{
    EXPECT_EQ(FormatLocaleNumber(-12.5, true, true, UnsupportedLcid()), "-12.500000");
    EXPECT_EQ(FormatLocaleNumber(12.5, false, false, UnsupportedLcid()), "12.500000");
}

TEST(FormatLocaleNumber, GroupingTooLongForTheCustomFormatFallsBackToDefaults)
{
    // "3;2;0" does not fit the custom format's four-character room.
    const Lcid id = FindLocale([](Lcid l) { return Field(l, F::SGROUPING) == "3;2;0"; });
    if (id == 0)
        GTEST_SKIP() << "no locale groups 3;2;0";
    for (double v : {1234567.891, -98765432.1}) {
        const std::string viaDefaults = FormatLocaleNumber(v, false, true, id);
        EXPECT_EQ(FormatLocaleNumber(v, false, false, id), viaDefaults) << id;
        EXPECT_EQ(FormatLocaleNumber(v, true, false, id), FormatLocaleNumber(v, true, true, id))
            << id;
    }
}

TEST(FormatLocaleNumber, LongCurrencySymbolFallsBackToDefaultsForMoneyOnly)
{
    const Lcid id = FindLocale([](Lcid l) {
        return Utf16Length(Field(l, F::SCURRENCY)) > 3 && LocaleInfoFits(l, F::SGROUPING, 4) &&
            LocaleInfoFits(l, F::SDECIMAL, 4) && LocaleInfoFits(l, F::STHOUSAND, 4) &&
            Field(l, F::IDIGITS) != "0";
    });
    if (id == 0)
        GTEST_SKIP() << "no locale with a currency symbol of four or more characters";
    EXPECT_EQ(FormatLocaleNumber(1234.5, true, false, id),
              FormatLocaleNumber(1234.5, true, true, id))
        << id;
    EXPECT_NE(FormatLocaleNumber(1234.5, false, false, id),
              FormatLocaleNumber(1234.5, false, true, id))
        << id;
}

// ---------------------------------------------------------- significant digits

struct SignificantCase {
    Lcid lcid;
    double value;
    int digits;
    const char* text;
};

const SignificantCase kSignificantCases[] = {
    {kEn, 12.5, 3, "12.5"},
    {kEn, 100, 3, "100."}, // the separator is written even with no fraction
    {kEn, 98.7, 2, "99."},
    {kEn, 0, 3, "0.00"},     // all zeros: digits - 1 fraction characters
    {kEn, 0, 8, "0.000000"}, // ... unless "%lf" has fewer
    {kEn, -3.25, 3, "-3.25"},
    {kEn, 0.5, 1, "0.5"},
    {kEn, 0.0123456, 3, "0.0123"},    // leading fraction zeros do not count
    {kEn, 0.00012345, 7, "0.000123"}, // "%lf" stops at six decimals
    {kEn, 1e-9, 3, "0.00"},
    {kEn, 1234.5678, 4, "1235."},
    {kEn, 1234.5678, 7, "1234.568"},
    {kEn, 1.5, 4, "1.500"},
    {kEn, 214748364, 9, "214748364."},
    // The rounding unit is 0.1^e: 0.01 is 0.010000000000000002, so 0.125 /
    // 0.01 falls just below 12.5 and rounds down.
    {kEn, 0.125, 2, "0.12"},
    {kEn, 2.5e9, 7, "2.500000e+09"},
    {kEn, -2.5e9, 4, "-2.500000e+09"},
    {kEn, 300000000, 3, "3.000000e+08"},
    {kDe, 12.5, 3, "12,5"},
    {kDe, -3.25, 3, "-3,25"},
    {kDe, 100, 3, "100,"},
    {kDe, 2.5e9, 7, "2.500000e+09"}, // the exponent form keeps the point
};

TEST(FormatSignificant, MatchesTheTable)
{
    for (const auto& c : kSignificantCases) {
        SCOPED_TRACE(testing::Message() << c.lcid << " " << c.value << " digits " << c.digits);
        EXPECT_EQ(FormatSignificant(c.value, c.digits, c.lcid), c.text);
    }
}

TEST(FormatSignificant, SignFollowsTheNumberWhenTheNegativeOrderIsAboveTwo)
{
    struct Case {
        double value;
        int negativeForm;
        const char* text;
    } const cases[] = {
        {-3.25, 0, "-3.25"},                      // no parentheses even for order 0
        {-3.25, 2, "-3.25"},                      // nor a blank for order 2
        {-3.25, 3, "3.25-"}, {-3.25, 4, "3.25-"}, // nor for order 4
        {3.25, 4, "3.25"},   {-2.5e9, 3, "2.500000e+09-"},
        {-0.0, 3, "0.00"}, // negative zero is not negative
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " order " << c.negativeForm);
        EXPECT_EQ(FormatSignificantText(c.value, 3, ".", "-", c.negativeForm), c.text);
    }
    EXPECT_EQ(FormatSignificantText(-1.5, 2, ",", "\u2212", 1), "\u22121,5");
}

TEST(FormatSignificant, UnreadableLocaleStillWritesPointAndSign)
{
    EXPECT_EQ(FormatSignificant(-12.5, 3, UnsupportedLcid()), "-12.5");
}

TEST(FormatSignificant, NonFiniteValuesAreNamed)
{
    EXPECT_EQ(FormatSignificant(-std::numeric_limits<double>::infinity(), 4, kEn), "-inf");
    EXPECT_EQ(FormatSignificant(std::nan(""), 4, kDe), "nan");
}

// ------------------------------------------------------------- locale lookups

TEST(LocaleLookups, SeparatorSymbolAndDecimalPoint)
{
    EXPECT_EQ(GetLocaleThousandSeparator(kEn), ",");
    EXPECT_EQ(GetLocaleThousandSeparator(kDe), ".");
    EXPECT_EQ(GetLocaleCurrencySymbol(kEn), "$");
    EXPECT_EQ(GetLocaleCurrencySymbol(kDe), "\u20AC");
    EXPECT_EQ(GetLocaleThousandSeparator(UnsupportedLcid()), "");
    EXPECT_EQ(GetLocaleCurrencySymbol(UnsupportedLcid()), "");

    ASSERT_TRUE(MakeCrtLocale(kEn));
    EXPECT_EQ(MakeCrtLocale(kEn)->decimalPoint, ".");
    ASSERT_TRUE(MakeCrtLocale(kDe));
    EXPECT_EQ(MakeCrtLocale(kDe)->decimalPoint, ",");
    EXPECT_FALSE(MakeCrtLocale(UnsupportedLcid()));
}

// --------------------------------------------------------------------- parsing

struct ParseCase {
    const char* text;
    const char* currency;
    const char* separator;
    Lcid crtOf; // 0: no runtime locale
    bool ok;
    double value;
};

constexpr double kUnchanged = -777.0;

const ParseCase kParseCases[] = {
    {"$12.5", "$", ",", kEn, true, 12.5},
    {"1,5", "$", ",", kEn, true, 15}, // the comma goes as a separator
    {"12,5", "\u20AC", ".", kDe, true, 12.5},
    {"1.5", "\u20AC", ".", kDe, true, 15}, // the point goes as a separator
    {"abc", "$", ",", kEn, true, 0},       // no number reads as 0
    {"", "$", ",", kEn, false, kUnchanged},
    {"-$1,234,567.25", "$", ",", kEn, true, -1234567.25},
    {"1.234.567,5 \u20AC", "\u20AC", ".", kDe, true, 1234567.5},
    {" 1 234 ", "", "", kEn, true, 1234}, // blanks go wherever they are
    {"12.5xyz", "", "", kEn, true, 12.5}, // the longest number at the start
    {"12,5", "", "", kEn, true, 12},      // a comma ends a 1033 number
    {"12.5", "", "", kDe, true, 12},      // and a point a 1031 one
    {"12.5", "", "", 0, true, 12.5},      // no runtime locale: the point
    {".5", "", "", kEn, true, 0.5},
    {"5.", "", "", kEn, true, 5},
    {".", "", "", kEn, true, 0},
    {"+7", "", "", kEn, true, 7},
    {"--5", "", "", kEn, true, 0},
    {"1.5e3", "", "", kEn, true, 1500},
    {"2,5E-2", "", "", kDe, true, 0.025},
    {"1e", "", "", kEn, true, 1}, // an exponent needs digits
    {"1e+", "", "", kEn, true, 1},
    {"\t42", "", "", kEn, true, 42},
    {"1e-310", "", "", kEn, true, 1e-310}, // subnormal, still a value
    {"0e-99999", "", "", kEn, true, 0},
    // Range errors fail.
    {"1e400", "", "", kEn, false, kUnchanged},
    {"-1e400", "", "", kEn, false, kUnchanged},
    {"1e-400", "", "", kEn, false, kUnchanged},
    // Named values and hexadecimal are not numbers of this system.
    {"inf", "", "", kEn, false, kUnchanged},
    {"-Infinity", "", "", kEn, false, kUnchanged},
    {"NaN", "", "", kEn, false, kUnchanged},
    {"0x1A", "", "", kEn, false, kUnchanged},
    // Characters of the symbol go wherever they stand, so "kr." also takes
    // the points that group a ','-decimal number ...
    {"kr. 1.234,50", "kr.", "", kDe, true, 1234.5},
    {"kr 12,50", "kr.", ".", kDe, true, 12.5},
    // ... but never the decimal point: in a '.'-decimal locale whose symbol
    // ends in a point, 0.5 must not read as 5.
    {"kr.12.50", "kr.", "", kEn, true, 12.5},
    {"B/. 1,234.50", "B/.", ",", kEn, true, 1234.5},
    {"B/.0.5", "B/.", ",", kEn, true, 0.5},
    {"0.5 B/.", "B/.", ",", kEn, true, 0.5},
    {"B/0.5", "B/.", ",", kEn, true, 0.5},
};

TEST(ParseNumberForLocale, MatchesTheTable)
{
    for (const auto& c : kParseCases) {
        SCOPED_TRACE(testing::Message() << "\"" << c.text << "\" crt " << c.crtOf);
        std::string text = c.text;
        double out = kUnchanged;
        const auto crt = c.crtOf ? MakeCrtLocale(c.crtOf) : std::nullopt;
        EXPECT_EQ(ParseNumberForLocale(text, c.currency, c.separator, crt, out), c.ok);
        EXPECT_EQ(out, c.value);
    }
}

TEST(ParseNumberForLocale, RemovesSymbolSeparatorAndBlanksInPlace)
{
    std::string text = "$ 1,234.5";
    double out = 0;
    ASSERT_TRUE(ParseNumberForLocale(text, "$", ",", MakeCrtLocale(kEn), out));
    EXPECT_EQ(text, "1234.5");
    EXPECT_EQ(out, 1234.5);
}

TEST(ParseNumberForLocale, ReadsLongTextsWhole)
{
    std::string text = "1" + std::string(60, '0');
    double out = 0;
    ASSERT_TRUE(ParseNumberForLocale(text, "", "", MakeCrtLocale(kEn), out));
    EXPECT_EQ(out, 1e60);
}

struct EditorCase {
    Lcid lcid;
    std::string text;
    LocaleNumberRead read;
    double value;
};

TEST(ParseLocaleNumber, MatchesTheTable)
{
    const std::string digits48(48, '0');
    const EditorCase cases[] = {
        {kEn, "(2.5%)", LocaleNumberRead::Ok, -2.5},
        {kEn, " \t$1,234.50\t ", LocaleNumberRead::Ok, 1234.5},
        {kEn, "\"12\"", LocaleNumberRead::Ok, 12},
        {kEn, "($12.50)", LocaleNumberRead::Ok, -12.5},
        {kEn, "12.5%", LocaleNumberRead::Ok, 12.5},
        {kEn, "abc", LocaleNumberRead::Ok, 0},
        {kEn, "", LocaleNumberRead::Unreadable, 0},
        {kEn, " \t ", LocaleNumberRead::Unreadable, 0},
        {kEn, "\"\"", LocaleNumberRead::Unreadable, 0},
        {kEn, "inf", LocaleNumberRead::Unreadable, 0},
        {kEn, "0x1F", LocaleNumberRead::Unreadable, 0},
        {kEn, "1e308", LocaleNumberRead::Ok, 1e308},
        {kEn, "1e999", LocaleNumberRead::OutOfRange, 0},
        {kEn, "-1e999", LocaleNumberRead::OutOfRange, 0},
        {kEn, "1e-400", LocaleNumberRead::OutOfRange, 0},
        {kDe, "(1.234,5 \u20AC)", LocaleNumberRead::Ok, -1234.5},
        {kDe, "12,5%", LocaleNumberRead::Ok, 12.5},
        {kDe, "12.5", LocaleNumberRead::Ok, 125},
        // 49 characters are read after the removals of the symbol and the
        // separators; one more and the text is too long.
        {kEn, "$1" + digits48 + ",,,", LocaleNumberRead::Ok, 1e48},
        {kEn, "$1" + digits48 + "0,,,", LocaleNumberRead::TooLong, 0},
        {kEn, "1" + std::string(399, '0'), LocaleNumberRead::TooLong, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lcid << " \"" << c.text << "\"");
        const LocaleNumber n = ParseLocaleNumber(c.text, c.lcid);
        EXPECT_EQ(n.read, c.read);
        EXPECT_EQ(n.value, c.value);
    }
}

// ----------------------------------------------------------- trade-file texts

struct FileTextCase {
    Lcid lcid;
    double value;
    const char* text;
};

const FileTextCase kFileTextCases[] = {
    {kEn, 1234.5, "1234.5"},
    {kDe, 1234.5, "1234,5"},
    {kEn, -0.001, "-0.001"},
    {kDe, -0.001, "-0,001"},
    {kEn, 1e15, "1000000000000000"},
    {kDe, 2.5e9, "2500000000"},
    {kEn, 0.00012345, "0.00012345"},
    {kEn, 0.1, "0.1"},
    {kEn, 1e-9, "0.000000001"},
    {kEn, 0, "0"},
    {kEn, 7, "7"},
    {kEn, std::nan(""), ""},
    {kDe, std::numeric_limits<double>::infinity(), ""},
};

TEST(FormatFileNumber, PlainDecimalTextInTheLocale)
{
    for (const auto& c : kFileTextCases) {
        SCOPED_TRACE(testing::Message() << c.lcid << " " << c.value);
        EXPECT_EQ(FormatFileNumber(c.value, c.lcid), c.text);
    }
}

// Reads a file text the way the trade-file reader does.
bool ReadBack(const std::string& written, Lcid lcid, double& out)
{
    std::string text = written;
    return ParseNumberForLocale(text, GetLocaleCurrencySymbol(lcid),
                                GetLocaleThousandSeparator(lcid), MakeCrtLocale(lcid), out);
}

std::vector<double> RoundTripValues()
{
    std::vector<double> values = {0.0,
                                  -0.0,
                                  0.1,
                                  1.0 / 3.0,
                                  -2.0 / 3.0,
                                  123456789.123,
                                  214748364.75,
                                  1e15 + 0.5,
                                  DBL_MAX,
                                  -DBL_MAX,
                                  DBL_MIN,
                                  std::numeric_limits<double>::denorm_min(),
                                  std::nextafter(1.0, 2.0),
                                  std::nextafter(1e-9, 0.0)};
    std::mt19937_64 rng(20240611);
    std::uniform_real_distribution<double> exponent(-9.0, 15.0);
    std::uniform_int_distribution<uint64_t> bits;
    for (int i = 0; i < 3000; ++i) {
        const double v = std::pow(10.0, exponent(rng));
        values.push_back(i % 2 ? -v : v);
    }
    for (int i = 0; i < 1000; ++i) { // any finite bit pattern
        double v;
        const uint64_t b = bits(rng);
        std::memcpy(&v, &b, sizeof v);
        if (std::isfinite(v))
            values.push_back(v);
    }
    return values;
}

TEST(FormatFileNumber, ReadsBackToTheSameDouble)
{
    const auto values = RoundTripValues();
    for (Lcid lcid : {kEn, kDe}) {
        for (double v : values) {
            const std::string text = FormatFileNumber(v, lcid);
            ASSERT_EQ(text.find_first_of("eE"), std::string::npos) << text;
            double back = 0;
            ASSERT_TRUE(ReadBack(text, lcid, back)) << lcid << " " << text;
            ASSERT_EQ(back, v) << lcid << " " << text;
            ASSERT_EQ(std::signbit(back), std::signbit(v)) << lcid << " " << text;
        }
    }
}

TEST(FormatFileNumber, ReadsBackInEverySupportedLocale)
{
    const double values[] = {1234567.891, -0.000123456789, 98765.4321, -1e12 - 0.25, 0.5};
    for (Lcid lcid : SupportedLcids()) {
        for (double v : values) {
            const std::string text = FormatFileNumber(v, lcid);
            double back = 0;
            EXPECT_TRUE(ReadBack(text, lcid, back) && back == v)
                << lcid << " wrote \"" << text << "\" read " << back;
        }
    }
}

// ------------------------------------------------------------- locale list

class LocaleListTest : public testing::Test {
protected:
    void SetUp() override { saved_ = LocaleIdList; }
    void TearDown() override { LocaleIdList = saved_; }
    std::vector<Lcid> saved_;
};

TEST_F(LocaleListTest, EnumLocalesProcReadsHexIds)
{
    LocaleIdList.clear();
    EXPECT_TRUE(EnumLocalesProc("00000409"));
    EXPECT_TRUE(EnumLocalesProc("0407"));
    EXPECT_TRUE(EnumLocalesProc("0c0a"));
    EXPECT_TRUE(EnumLocalesProc("zz"));        // not an id: skipped, enumeration goes on
    EXPECT_TRUE(EnumLocalesProc("123456789")); // beyond 32 bits: skipped
    EXPECT_EQ(LocaleIdList, (std::vector<Lcid>{1033, 1031, 0x0C0A}));
}

TEST_F(LocaleListTest, EqualNamesKeepEnumerationOrderAndIdsFollowNames)
{
    const Lcid unknownA = UnsupportedLcid(0x7F01);
    const Lcid unknownB = UnsupportedLcid(unknownA + 1);
    LocaleIdList = {unknownB, kDe, unknownA, kEn};
    std::vector<std::string> names = {"left over"};
    GetLocaleNames(names);
    EXPECT_EQ(names,
              (std::vector<std::string>{"English (United States), $", "German (Germany), \u20AC",
                                        "Unknown, ?", "Unknown, ?"}));
    EXPECT_EQ(LocaleIdList, (std::vector<Lcid>{kEn, kDe, unknownB, unknownA}));
}

TEST_F(LocaleListTest, InstalledLocalesAreSortedOrdinallyWithTheirIds)
{
    EnumInstalledLocales();
    ASSERT_EQ(LocaleIdList.size(), SupportedLcids().size());
    std::vector<std::string> names;
    GetLocaleNames(names);
    ASSERT_EQ(names.size(), LocaleIdList.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        const Lcid id = LocaleIdList[i];
        auto trimmed = [](std::string s) {
            s.erase(0, s.find_first_not_of(' '));
            s.erase(s.find_last_not_of(' ') + 1);
            return s;
        };
        EXPECT_EQ(names[i],
                  trimmed(Field(id, F::SLANGUAGE)) + ", " + trimmed(Field(id, F::SCURRENCY)))
            << id;
        if (i > 0) {
            EXPECT_LE(Utf8ToUtf16(names[i - 1]), Utf8ToUtf16(names[i])) << names[i];
        }
    }
    EXPECT_NE(std::find(LocaleIdList.begin(), LocaleIdList.end(), kDe), LocaleIdList.end());
}

} // namespace
} // namespace keq
