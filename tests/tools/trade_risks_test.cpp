// Loss statistics and risk application of the Trade Risks dialog.
#include "dialogs/tools/core/trade_risks.h"

#include <gtest/gtest.h>

#include "support/market_system_fixtures.h"

namespace keq::tools {
namespace {

using test::LoadFreshTrades;
using test::T;

TEST(TradeRisks, StatisticsOfRegularLosses)
{
    MarketSystem ms;
    LoadFreshTrades(ms,
                    {T().pl(-100).size(1), T().pl(50).size(1), T().pl(-200).size(1),
                     T().pl(-300).size(1), T().pl(-1000).size(1).type(TradeCostFee)});
    // The win and the cost/fee entry are left out. Losses of 100, 200 and 300 give an average of
    // 200 and a sample standard deviation of 100.
    const LossStatistics s = ComputeLossStatistics(ms);
    EXPECT_EQ(s.count, 3);
    EXPECT_DOUBLE_EQ(s.largest, 300);
    EXPECT_DOUBLE_EQ(s.average, 200);
    EXPECT_DOUBLE_EQ(s.stdDev, 100);
    // The average plus two deviations: 200 + 2 × 100 = 400.
    EXPECT_DOUBLE_EQ(ComputedRisk(s, 2), 400);
    // Derived choices come back as negative amounts, while a typed value is used as given.
    EXPECT_DOUBLE_EQ(RiskForChoice(RiskStdDevs, s, 400, 0), -400);
    EXPECT_DOUBLE_EQ(RiskForChoice(RiskLargestLoss, s, 0, 0), -300);
    EXPECT_DOUBLE_EQ(RiskForChoice(RiskAverageLoss, s, 0, 0), -200);
    EXPECT_DOUBLE_EQ(RiskForChoice(RiskTypedValue, s, 0, 250), 250);

    // A zero result counts as a loss of 0.
    MarketSystem z;
    LoadFreshTrades(z, {T().pl(0).size(1), T().pl(-100).size(1)});
    EXPECT_EQ(ComputeLossStatistics(z).count, 2);
    // A zero result and a loss of 100 average (0 + 100) / 2 = 50.
    EXPECT_DOUBLE_EQ(ComputeLossStatistics(z).average, 50);

    MarketSystem empty;
    EXPECT_EQ(ComputeLossStatistics(empty).orderLength, 0);
}

TEST(TradeRisks, ApplyToAllOrOnlyMissingKeepsTheOrder)
{
    for (int mode : {0, 1}) {
        MarketSystem ms;
        LoadFreshTrades(ms,
                        {T().pl(-100).size(2), T().pl(50).size(1).risk(7),
                         T().pl(-200).size(1).type(TradeCostFee), T().pl(10).size(1)});
        const std::vector<int32_t> order{3, 2, 1};
        ms.sequence.SetOrder(3, order.data(), 1, 3);
        ms.sequence.riskCount = 2;
        // Mode 0 sets every trade and mode 1 only those without a risk. In both, the order 3,2,1,
        // the range 1..3 and a risk count of 4 must come out the same.
        ApplyRisk(ms, -50, mode);
        const auto& t = ms.sequence.trades;
        EXPECT_DOUBLE_EQ(t[0].risk, -100) << mode; // per unit x 2 units
        EXPECT_DOUBLE_EQ(t[1].risk, mode == 0 ? -50 : 7) << mode;
        EXPECT_DOUBLE_EQ(t[2].risk, -50) << mode; // cost entries receive it too
        EXPECT_DOUBLE_EQ(t[3].risk, -50) << mode;
        EXPECT_EQ(ms.sequence.riskCount, 4);
        EXPECT_EQ(test::OrderOf(ms.sequence), order);
        EXPECT_EQ(ms.sequence.firstIndex, 1);
        EXPECT_EQ(ms.sequence.lastIndex, 3);
    }
}

TEST(TradeRisks, MarkChanged)
{
    MarketSystem ms;
    ms.analysis.psMethod = 2;
    ms.analysis.monteCarloValid = 1;
    // With method 2 the Monte Carlo results are invalidated; with method 0 they stay valid. Both
    // add the risk column and mark the trades unsaved.
    MarkRisksChanged(ms);
    EXPECT_EQ(ms.analysis.monteCarloValid, 0);
    EXPECT_TRUE(ms.tradesFileFormat.HasColumn(ColRisk));
    EXPECT_EQ(ms.tradesUnsaved, 1);
    ms.analysis.psMethod = 0;
    ms.analysis.monteCarloValid = 1;
    MarkRisksChanged(ms);
    EXPECT_EQ(ms.analysis.monteCarloValid, 1);
}

} // namespace
} // namespace keq::tools
