// The Trade Size calculator: opening texts and values, Calculate results,
// and rule lines that never outlive the Calculate that set them.
#include "dialogs/tools/core/trade_size_calc.h"

#include <gtest/gtest.h>

#include "engine/ps_method.h"
#include "support/german_locale.h"
#include "support/market_system_fixtures.h"

namespace keq::tools {
namespace {

using test::LoadFreshTrades;
using test::T;

class TradeSizeCalcTest : public ::testing::Test {
protected:
    MarketSystem ms;
    void SetUp() override
    {
        // The second trade's risk of 400 covers two contracts in a currency worth 1.5. The account
        // is US, sized at 3 fixed units.
        LoadFreshTrades(ms, {T().pl(100).size(1), T().pl(-50).size(2).risk(400).cf(1.5)});
        ms.accountLcid = kLcidEnglishUS;
        ms.analysis.psMethod = kPSFixedSize;
        ms.analysis.fixedUnits = 3;
    }
};

TEST_F(TradeSizeCalcTest, OpeningTextsAndTheLastTradesRisk)
{
    // 400 for the two-contract trade in a currency worth 1.5: 300 per contract.
    EXPECT_DOUBLE_EQ(LastTradeRiskPerUnit(ms), 300.0);
    TradeSizeOpening o = OpenTradeSize(ms);
    EXPECT_DOUBLE_EQ(o.risk, 300.0);
    EXPECT_EQ(o.riskLabel, "Trade Risk per Contract ($):");
    EXPECT_EQ(o.equityLabel, "Current Account Equity ($):");
    EXPECT_EQ(o.unitWord, "contracts");
    EXPECT_EQ(o.lines[1], kNoDependencyRulesText);
    EXPECT_EQ(o.lines[2], kNoCrossoverRulesText);
    // With no size-below-equity rule the line is a single space.
    EXPECT_EQ(o.lines[3], " ");
    EXPECT_FALSE(o.atrEnabled);

    ms.analysis.vehicle = 1;
    ms.analysis.roundLots = 1;
    ms.analysis.lotSize = 100;
    ms.analysis.minSizeOn = 1;
    ms.analysis.minSize = 2;
    ms.analysis.marginLimitOn = 1;
    ms.analysis.marginLimitPercent = 50;
    ms.analysis.openPositionLimitOn = 1;
    ms.analysis.maxOpenPositions = 4;
    ms.analysis.fixedSizeBelowEquityOn = 1;
    ms.analysis.fixedSizeBelowEquity = 5;
    ms.analysis.fixedSizeEquityLevel = 25000;
    o = OpenTradeSize(ms);
    EXPECT_EQ(o.riskLabel, "Trade Risk per Unit ($):");
    EXPECT_DOUBLE_EQ(o.risk, 300.0 * 100);
    EXPECT_EQ(o.lines[3], "Trade 5 shares until equity is $25,000.");
    EXPECT_EQ(o.lines[4], "Trade at least 2 shares per trade.");
    EXPECT_EQ(o.lines[5], "Trade in units of 100 shares.");
    EXPECT_EQ(o.lines[6], "Limit number of open postions to 4.");
    EXPECT_EQ(o.lines[7], "Skip if total margin would exceed 50.00% of equity.");
}

TEST_F(TradeSizeCalcTest, CalculateAndNonPositiveEquity)
{
    const TradeSizeOpening o = OpenTradeSize(ms);
    // With zero equity the size is 0 and the leverage still prints.
    TradeSizeResult r = CalculateTradeSize(ms, o, 0.0, o.risk, 100.0, 0.0);
    EXPECT_EQ(r.size, 0);
    EXPECT_EQ(r.leverage, "0.000 : 1");
    // A negative risk still gives positive amounts. 3 units × 300 = $900 risk and 3 × 100 = $300
    // value, so the leverage is 300 / 100000 = 0.003.
    r = CalculateTradeSize(ms, o, 100000.0, -o.risk, 100.0, 0.0);
    EXPECT_EQ(r.size, 3);
    EXPECT_EQ(r.sizeText, "3");
    EXPECT_EQ(r.positionRisk, "$900.00");
    EXPECT_EQ(r.positionValue, "$300.00");
    EXPECT_EQ(r.leverage, "0.003 : 1");
}

TEST_F(TradeSizeCalcTest, GermanDesktopKeepsThePointBesideUsMoney)
{
    test::ScopedGermanLocale german;
    KEQ_NEED_GERMAN_LOCALE(german);
    ms.analysis.marginLimitOn = 1;
    ms.analysis.marginLimitPercent = 37.5;
    ms.analysis.fixedUnits = 2469;
    const TradeSizeOpening o = OpenTradeSize(ms);
    EXPECT_EQ(o.lines[7], "Skip if total margin would exceed 37.50% of equity.");
    // 2469 units × 0.1 = 246.90, and 246.9 / 100 equity = 2.469, both with a point under the
    // German locale.
    const TradeSizeResult r = CalculateTradeSize(ms, o, 100.0, o.risk, 0.1, 0.0);
    EXPECT_EQ(r.positionValue, "$246.90");
    EXPECT_EQ(r.leverage, "2.469 : 1");
}

TEST_F(TradeSizeCalcTest, RuleLinesDoNotOutliveTheirCalculate)
{
    ms.analysis.dependRules.type = 5; // units after wins
    ms.analysis.dependRules.unitsWinCount = 1;
    ms.analysis.dependRules.unitsWinChange = 2;
    const TradeSizeOpening o = OpenTradeSize(ms);
    EXPECT_EQ(o.lines[1], kDependencyPrefix);
    TradeSizeResult r = CalculateTradeSize(ms, o, 100000.0, 300.0, 100.0, 0.0);
    // A Calculate with positive equity replaces the bare prefix with a full rule line.
    EXPECT_NE(r.dependencyLine, o.lines[1]);
    // Negative equity gives back the opening lines, so no line from the earlier Calculate remains.
    r = CalculateTradeSize(ms, o, -5.0, 300.0, 100.0, 0.0);
    EXPECT_EQ(r.dependencyLine, o.lines[1]);
    EXPECT_EQ(r.crossoverLine, kNoCrossoverRulesText);
}

} // namespace
} // namespace keq::tools
