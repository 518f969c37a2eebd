// Progress texts of the optimisation dialogs and their setting limits.
#include "dialogs/tools/core/optim_progress.h"

#include <gtest/gtest.h>

#include "engine/market_system.h"
#include "portfolio/portfolio.h"
#include "support/german_locale.h"

namespace keq::tools {
namespace {

TEST(OptimProgressTexts, RunTimesShowDays)
{
    struct Case {
        double days;
        const char* text;
    };
    // Runs under a day show no day part. One day reads "1 day", more read "days", and the hours
    // always take two digits.
    const Case cases[] = {
        {0.0, "00 hr 00 min 00 sec"},
        {(3600.0 + 62.0) / 86400.0, "01 hr 01 min 02 sec"},
        {1.0 + 2.0 / 24, "1 day 02 hr 00 min 00 sec"},
        {3.5, "3 days 12 hr 00 min 00 sec"},
        // Hours beyond 32 bits of seconds still split right.
        {30000.25, "30000 days 06 hr 00 min 00 sec"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatRunTime(OleDateSpan(c.days)), c.text) << c.days;
}

TEST(OptimProgressTexts, MarketFormatsByMethodAndObjective)
{
    OptimProgress p;
    p.iteration = 7;
    p.window = 2;
    p.currentParameter = 3.14159;
    p.bestParameter = 2.5;
    p.currentValue = 1234.5678;
    p.bestValue = 1.23456;
    p.currentDrawdown = 12.34567;
    p.bestDrawdown = 1;
    // With 0 and 0, the parameter is rounded to a whole number and the objective keeps two
    // decimals. The drawdown always shows three decimals.
    auto t = FormatMarketOptimProgress(p, 0, 0, true);
    EXPECT_EQ(t.iteration, "7");
    EXPECT_EQ(t.window, "2");
    EXPECT_EQ(t.parameterCurrent, "3");
    EXPECT_EQ(t.parameterBest, "2"); // "%.0lf" rounds half to even
    EXPECT_EQ(t.objectiveCurrent, "1234.57");
    EXPECT_EQ(t.drawdownCurrent, "12.346");
    // Until estimateValid is set, the remaining time shows the estimating text rather than a time.
    EXPECT_EQ(t.remaining, kOptimEstimatingText);
    // With 2 and 3, the parameter takes three decimals and the objective follows the third
    // argument, three here and two in the next line.
    t = FormatMarketOptimProgress(p, 2, 3, true);
    EXPECT_EQ(t.parameterCurrent, "3.142");
    EXPECT_EQ(t.objectiveBest, "1.235");
    EXPECT_EQ(FormatMarketOptimProgress(p, 2, 2, true).objectiveBest, "1.23");
    p.estimateValid = 1;
    p.remaining = OleDateSpan(1.0 / 24);
    EXPECT_EQ(FormatMarketOptimProgress(p, 2, 2, true).remaining, "01 hr 00 min 00 sec");
    // The last argument turns the remaining text off even when the estimate is valid.
    EXPECT_EQ(FormatMarketOptimProgress(p, 2, 2, false).remaining, "");
}

TEST(OptimProgressTexts, GermanDesktopKeepsThePoint)
{
    test::ScopedGermanLocale german;
    KEQ_NEED_GERMAN_LOCALE(german);
    OptimProgress p;
    p.currentParameter = 2.5;
    p.currentValue = 12345.678;
    p.currentDrawdown = 12.34567;
    // Under a German locale the decimal separator stays a point and 12345.68 takes no grouping.
    const MarketOptimTexts t = FormatMarketOptimProgress(p, 2, 0, false);
    EXPECT_EQ(t.parameterCurrent, "2.500");
    EXPECT_EQ(t.objectiveCurrent, "12345.68");
    EXPECT_EQ(t.drawdownCurrent, "12.346");
    PortOptProgress q;
    q.improved = 1;
    q.currentFitness = 1.5;
    EXPECT_EQ(FormatPortfolioOptimProgress(q, 1, OleDate::fromParts(2024, 1, 1, 0, 0, 0), false)
                  .fitnessCurrent,
              "1.500");
}

// Fitness and drawdown read "NA" until improved is set.
TEST(OptimProgressTexts, PortfolioNaUntilAFitnessIsRecorded)
{
    PortOptProgress p;
    p.startTime = OleDate::fromParts(2024, 1, 1, 10, 0, 0);
    const OleDate now = OleDate::fromParts(2024, 1, 2, 11, 0, 5);
    auto t = FormatPortfolioOptimProgress(p, 2, now, true);
    EXPECT_EQ(t.fitnessCurrent, "NA");
    EXPECT_EQ(t.drawdownBest, "NA");
    // The elapsed time is now minus startTime: 2 Jan 11:00:05 less 1 Jan 10:00:00 gives 1 day 1 h
    // 0 min 5 s.
    EXPECT_EQ(t.elapsed, "1 day 01 hr 00 min 05 sec");
    p.improved = 1;
    p.currentFitness = 1.23456;
    p.bestFitness = 2;
    t = FormatPortfolioOptimProgress(p, 2, now, true);
    EXPECT_EQ(t.fitnessCurrent, "1.235");
    // The second argument sets the fitness decimals: 2 gives three, 0 gives two.
    EXPECT_EQ(FormatPortfolioOptimProgress(p, 0, now, true).fitnessCurrent, "1.23");
}

TEST(OptimSettings, Clamps)
{
    // The window length is held to 0..20 here.
    EXPECT_EQ(ClampWindowLength(50, 20), 20);
    EXPECT_EQ(ClampWindowLength(-3, 20), 0);
    EXPECT_EQ(ClampWindowLength(7, 20), 7);
    // A negative typed drawdown becomes positive (-5 to 5) and is capped at 100. The percent has a
    // floor of 0, the population of 1, and the generations of 0.
    EXPECT_EQ(ClampDrawdownTyped(-5), 5);
    EXPECT_EQ(ClampDrawdownTyped(250), 100);
    EXPECT_EQ(ClampPercentTyped(-1), 0);
    EXPECT_EQ(ClampPopulationTyped(0), 1);
    EXPECT_EQ(ClampGenerationsTyped(-4), 0);
}

} // namespace
} // namespace keq::tools
