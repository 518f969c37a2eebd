/*
 * Tests the number formatters used by reports under the US English and German account locales.
 * Values that round to zero lose their minus sign, counts round to whole numbers, and FixedText
 * ignores locale. A German desktop locale must change none of these results.
 */
#include "reports/report_numbers.h"

#include <cmath>

#include <gtest/gtest.h>

#include "support/german_locale.h"

namespace keq {
namespace {

TEST(ReportNumbers, ValuesThatRoundToZeroHaveNoSign)
{
    struct Case {
        double value;
        Lcid lcid;
        const char* money;
        const char* number;
        const char* count;
        const char* fixed2;
    };
    // Here -0.004 rounds to zero and shows no sign, while -0.4 keeps one. US money puts a negative
    // value in parentheses and German money uses a minus sign with the euro sign after the value.
    // Counts round -1234.5 to -1,235.
    const Case cases[] = {
        {-0.0, kLcidEnglishUS, "$0.00", "0.00", "0", "0.00"},
        {-0.004, kLcidEnglishUS, "$0.00", "0.00", "0", "0.00"},
        {-0.4, kLcidEnglishUS, "($0.40)", "-0.40", "0", "-0.40"},
        {-1234.5, kLcidEnglishUS, "($1,234.50)", "-1,234.50", "-1,235", "-1234.50"},
        {-0.004, kLcidGerman, "0,00 €", "0,00", "0", "0.00"},
        {-1234.5, kLcidGerman, "-1.234,50 €", "-1.234,50", "-1.235", "-1234.50"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(MoneyText(c.value, c.lcid), c.money);
        EXPECT_EQ(NumberText(c.value, c.lcid), c.number);
        EXPECT_EQ(CountText(c.value, c.lcid), c.count);
        EXPECT_EQ(FixedText(c.value, 2), c.fixed2);
    }
}

TEST(ReportNumbers, SignificantDigits)
{
    // Ratios keep three decimals, using the locale's decimal mark.
    EXPECT_EQ(RatioText(1.5, kLcidEnglishUS), "1.500");
    EXPECT_EQ(RatioText(1.5, kLcidGerman), "1,500");
    EXPECT_EQ(RatioText(-0.0, kLcidEnglishUS), RatioText(0.0, kLcidEnglishUS));
    EXPECT_EQ(RatioText(-1e-12, kLcidEnglishUS), RatioText(0.0, kLcidEnglishUS));
    EXPECT_EQ(RatioText(-2.5, kLcidEnglishUS), "-2.500");
    // Seven significant digits: 1234.5678 becomes 1234.568.
    EXPECT_EQ(SignificantText(1234.5678, 7, kLcidEnglishUS), "1234.568");
    // A value that is no number is shown as such, not hidden as zero.
    EXPECT_NE(RatioText(std::nan(""), kLcidEnglishUS), RatioText(0.0, kLcidEnglishUS));
}

TEST(ReportNumbers, GermanDesktopLocaleChangesNoFixedFormat)
{
    // The account locale alone decides money and counts; the fixed formats
    // keep their point whatever the desktop's locale.
    test::ScopedGermanLocale german;
    KEQ_NEED_GERMAN_LOCALE(german);
    EXPECT_EQ(FixedText(37.5, 2), "37.50");
    EXPECT_EQ(FixedText(-1234.5, 2), "-1234.50");
    EXPECT_EQ(MoneyText(1234.5, kLcidEnglishUS), "$1,234.50");
    EXPECT_EQ(RatioText(1.5, kLcidEnglishUS), "1.500");
    EXPECT_EQ(NumberText(-1234.5, kLcidGerman), "-1.234,50");
}

} // namespace
} // namespace keq
