// A dated trade list whose order has been shuffled, walked and measured end
// to end: each position takes the result, risk and direction of the trade
// its order entry names, while every date (its walk times, the drawdown,
// risk and margin dates, durations and the period rows) stays that of the
// stored trade in its slot. A mix-up of the two keeps every total right and
// moves only the dates and the side records, so the checks look there.
#include "engine/market_system.h"
#include "support/market_system_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace keq {
namespace {

using test::Mean;
using test::SampleSd;

OleDate SlotAt(int month, int day, int hour = 12)
{
    return OleDate::fromParts(2021, month, day, hour, 0, 0);
}

Trade Dated(int32_t direction, double profit, const OleDate& in, const OleDate& out)
{
    Trade t;
    t.direction = direction;
    t.profitLoss = profit;
    t.hasProfitLoss = 1;
    t.entryDate = in;
    t.exitDate = out;
    return t;
}

// Stored by exit date (slots):
//   slot 0  A long  +100, risk 50   Mar 1 -> Mar 3
//   slot 1  B long  +10             Mar 2 -> Mar 5
//   slot 2  C short -40             Mar 8 -> Apr 2
// Order {C, A, B}: position 0 is C in slot 0's dates, position 1 is A in
// slot 1's, position 2 is B in slot 2's. Fixed Size 1 on futures with an
// initial margin of 100 and starting equity 1000:
//   Mar 1 enter C (1000), Mar 2 enter A (1000, C open), Mar 3 C -40 -> 960,
//   Mar 5 A +100 -> 1060, Mar 8 enter B, Apr 2 B +10 -> 1070.
class ShuffledDatedList : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::vector<Trade> stored = {
            Dated(1, 100, SlotAt(3, 1), SlotAt(3, 3)),
            Dated(1, 10, SlotAt(3, 2), SlotAt(3, 5)),
            Dated(-1, -40, SlotAt(3, 8), SlotAt(4, 2)),
        };
        ms.Reset(1, 0, 0, 1, 0, 0);
        ms.sequence.Resize(0, 0, 3);
        for (int i = 0; i < 3; ++i)
            ms.sequence.AddTrade(0, 0, 0, 0, 0, 0, OleDate(), 0, 0, OleDate(), 0, 0, 0, "", 0, 1,
                                 0);
        for (int i = 0; i < 3; ++i)
            ms.sequence.trades[i] = stored[i];
        ms.sequence.trades[0].risk = 50;
        ms.sequence.trades[0].hasRisk = 1;
        ms.sequence.riskCount = 3;
        ms.sequence.chronological = 1;
        ms.Reset(0, 1, 1, 0, 1, 3);
        ms.sequence.order = {2, 0, 1};
        AnalysisSettings& s = ms.analysis;
        s.startingEquity = 1000;
        s.psMethod = kPSFixedSize;
        s.fixedUnits = 1;
        s.initialMargin = 100;
        int32_t sizingError = 0;
        result = ms.CalcEquity(sizingError);
    }

    double All(int metric) const { return ms.analysis.statsAll.GetMetric(metric); }

    MarketSystem ms;
    int32_t result = 0;
};

TEST_F(ShuffledDatedList, WalksTheSlotsTimesWithTheOrdersTrades)
{
    ASSERT_EQ(result, 1);
    const std::vector<double> curve(ms.equityCurve.begin(), ms.equityCurve.begin() + 4);
    EXPECT_EQ(curve, (std::vector<double>{1000, 960, 1060, 1070}));
    EXPECT_EQ(ms.entryEquities[1], 1000); // A entered before C closed
    EXPECT_EQ(ms.tradeNetRisks[1], -50);  // A's risk, at position 1
    EXPECT_EQ(ms.openPositionCounts[1], 2);
    EXPECT_TRUE(ms.pointDates[1] == SlotAt(3, 3));
    EXPECT_TRUE(ms.pointDates[3] == SlotAt(4, 2));
}

TEST_F(ShuffledDatedList, EveryDateOfTheStatisticsIsTheSlots)
{
    ASSERT_EQ(result, 1);
    // The drawdown of position 0 opens at slot 0's entry and is ended by
    // position 1 at slot 1's exit.
    EXPECT_EQ(All(42), 1);
    EXPECT_DOUBLE_EQ(All(48), SlotAt(3, 3).value());
    EXPECT_DOUBLE_EQ(All(49), 4.0);
    EXPECT_DOUBLE_EQ(All(79), SlotAt(3, 1).value());
    EXPECT_DOUBLE_EQ(All(80), SlotAt(3, 5).value());
    // Risk and margin peak at position 1 (A: 50 at risk, 200 of margin on 1000).
    EXPECT_DOUBLE_EQ(All(94), 5.0);
    EXPECT_DOUBLE_EQ(All(96), SlotAt(3, 2).value());
    EXPECT_DOUBLE_EQ(All(68), 20.0);
    EXPECT_DOUBLE_EQ(All(70), SlotAt(3, 2).value());
    // Durations of the slots: wins 3 and 25 days, the loss 2 days.
    EXPECT_DOUBLE_EQ(All(71), 14.0);
    EXPECT_DOUBLE_EQ(All(72), 2.0);
    EXPECT_NEAR(All(73), SlotAt(4, 2).linear() - ms.pointDates[0].linear(), 1e-9);
}

TEST_F(ShuffledDatedList, TradePercentsUseTheCurvePointBeforeEachPosition)
{
    ASSERT_EQ(result, 1);
    // A was entered at 1000, but the curve stood at 960 after position 0.
    EXPECT_DOUBLE_EQ(All(14), 100.0 * 100 / 960);
    EXPECT_DOUBLE_EQ(All(13), 100.0 * 100 / 960);
    EXPECT_DOUBLE_EQ(All(20), -4.0);
    EXPECT_DOUBLE_EQ(All(29), (-4.0 + 100.0 * 100 / 960 + 10.0 * 100 / 1060) / 3);
}

TEST_F(ShuffledDatedList, SidesFollowTheOrdersTrades)
{
    ASSERT_EQ(result, 1);
    const PerfStats& l = ms.analysis.statsLong;
    const PerfStats& s = ms.analysis.statsShort;
    EXPECT_EQ(l.GetMetric(0), 110);
    EXPECT_EQ(l.GetMetric(8), 2);
    EXPECT_EQ(l.GetMetric(10), 2);
    EXPECT_EQ(s.GetMetric(0), -40);
    EXPECT_EQ(s.GetMetric(9), 1);
    EXPECT_EQ(s.GetMetric(10), 1);
    EXPECT_DOUBLE_EQ(s.GetMetric(36), 4.0);
    EXPECT_DOUBLE_EQ(s.GetMetric(48), SlotAt(3, 3).value());
    // Monthly side returns: long March 1000 -> 1100, April -> 1110; short
    // March -4 %, April nothing.
    const std::vector<double> longReturns = {10.0, 10.0 * 100 / 1100};
    const std::vector<double> shortReturns = {-4.0, 0.0};
    EXPECT_NEAR(l.GetMetric(57), Mean(longReturns) / SampleSd(longReturns), 1e-12);
    EXPECT_NEAR(s.GetMetric(57), Mean(shortReturns) / SampleSd(shortReturns), 1e-12);
}

TEST_F(ShuffledDatedList, PeriodRowsCloseOnTheSlotsExits)
{
    ASSERT_EQ(result, 1);
    const PerfStats& a = ms.analysis.statsAll;
    // Days: the start day, Mar 3, Mar 5, and the last exit Apr 2.
    ASSERT_EQ(a.daily.size(), 4u);
    EXPECT_TRUE(a.daily[1].periodEnd == OleDate::fromParts(2021, 3, 3, 23, 59, 59));
    EXPECT_EQ(a.daily[1].endEquity, 960);
    EXPECT_EQ(a.daily[1].trades, 1);
    EXPECT_EQ(a.daily[1].winPct, 0);
    EXPECT_TRUE(a.daily[2].periodEnd == OleDate::fromParts(2021, 3, 5, 23, 59, 59));
    EXPECT_EQ(a.daily[2].endEquity, 1060);
    EXPECT_TRUE(a.daily[3].periodEnd == SlotAt(4, 2));
    EXPECT_EQ(a.daily[3].endEquity, 1070);
    // Months: March closes at 1060 when the April exit arrives.
    ASSERT_EQ(a.monthly.size(), 2u);
    EXPECT_EQ(a.monthly[0].endEquity, 1060);
    EXPECT_EQ(a.monthly[0].trades, 2);
    EXPECT_EQ(a.monthly[1].endEquity, 1070);
    const std::vector<double> r = {6.0, 10.0 * 100 / 1060};
    EXPECT_NEAR(a.GetMetric(57), Mean(r) / SampleSd(r), 1e-12);
}

} // namespace
} // namespace keq
