/*
 * Checks MarketSystem::ComputeStatistics and CalcRiskOfRuin against hand-worked values.
 * test::BuildRun turns a starting equity and a list of positions, each with side, type, units,
 * result and optional dates, risk, margin and costs, into a run. ComputeStatistics then fills the
 * all-trades PerfStats record, and with argument 1 also the long and short records, read back by
 * numeric id through GetMetric. CheckMetrics compares tables of id and value pairs. The HandWorked
 * fixture carries one seven-entry run through every metric, and the remaining tests isolate edge
 * cases, side equity and risk of ruin.
 */
#include "engine/market_system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/market_system_fixtures.h"

namespace keq {
namespace {

// Giving hour 12 produces the half days, such as 55.5, that appear in the expected spans.
OleDate Day(int y, int m, int d, int h = 0)
{
    return OleDate::fromParts(y, m, d, h, 0, 0);
}

using Pos = test::RunPosition;
using test::BuildRun;
using test::Mean;
using test::SampleSd;

struct Expect {
    int id;
    double value;
};

// The tolerance is 1e-9 relative to the expected value, or absolute below a magnitude of 1, so
// date numbers and equities are not held to an absolute 1e-9. A failure names the record, the id
// and the metric's name.
void CheckMetrics(const PerfStats& s, const std::vector<Expect>& table, const char* record)
{
    for (const Expect& e : table)
        EXPECT_NEAR(s.GetMetric(e.id), e.value, 1e-9 * std::max(1.0, std::fabs(e.value)))
            << record << " metric " << e.id << " (" << PerfStats::GetMetricName(e.id) << ")";
}

// ---- the hand-worked list ---------------------------------------------------------
//
// Starting equity 10000, risk-free rate 0.1 % a month. Position, side, result,
// equity after:
//   0 long   +500  10500  Jan 4  -> Jan 5          risk 250, 2 units
//   1 short  -300  10200  Jan 4 12:00 -> Jan 8     risk 400, entered at 10000
//   2 addition +1000 11200 Jan 11
//   3 long   -200  11000  Jan 12 -> Feb 2          no risk, 3 units
//   4 short  skipped (0 units)  Feb 3 -> Feb 4
//   5 short  +800  11800  Feb 8 -> Mar 1           risk 200, 2 units
//   6 fee    -100  11700  Mar 2 -> Mar 3
// The drawdown opens at position 1 (300 below 10500), is not ended by the
// addition, deepens to 500 at position 3 and ends at position 5; a second
// one (the fee) is still open at the end.
class HandWorked : public ::testing::Test {
protected:
    void SetUp() override
    {
        // 0.1 percent a month is subtracted from the mean monthly return in id 57.
        ms.analysis.riskFreeRate = 0.1;
        std::vector<Pos> ps(7);
        // netRisk is given as a negative number. The R-multiple divides the result by its size:
        // 500 / 250 = 2.
        ps[0] = {.dir = 1,
                 .units = 2,
                 .a = 500,
                 .entry = Day(2021, 1, 4),
                 .exit = Day(2021, 1, 5),
                 .netRisk = -250,
                 .margin = 1000,
                 .value = 20000,
                 .open = 1,
                 .comm = 10,
                 .slip = 5,
                 .pl = 500,
                 .size = 2};
        // entryEquity 10000 is the base for this trade's risk and margin percents (400 / 10000 =
        // 4, 1500 / 10000 = 15). Its trade percent still uses the curve point before it, 10500.
        ps[1] = {.dir = -1,
                 .units = 1,
                 .a = -300,
                 .entry = Day(2021, 1, 4, 12),
                 .exit = Day(2021, 1, 8),
                 .netRisk = -400,
                 .margin = 1500,
                 .value = 25000,
                 .open = 2,
                 .comm = 10,
                 .slip = 5,
                 .entryEquity = 10000,
                 .pl = -300,
                 .size = 1};
        // The addition changes equity but is neither a win nor a loss, and it is not counted as a
        // trade in id 10.
        ps[2] = {.dir = 0,
                 .type = TradeAddWithAmount,
                 .units = 0,
                 .a = 1000,
                 .entry = Day(2021, 1, 11),
                 .exit = Day(2021, 1, 11),
                 .pl = 1000};
        ps[3] = {.dir = 1,
                 .units = 3,
                 .a = -200,
                 .entry = Day(2021, 1, 12),
                 .exit = Day(2021, 2, 2),
                 .margin = 1500,
                 .value = 30000,
                 .open = 1,
                 .comm = 15,
                 .slip = 5,
                 .pl = -200,
                 .size = 3};
        // This trade is skipped with a result of 0, so equity stays at 11000. Id 10 counts it,
        // while ids 8 and 9 do not.
        ps[4] = {.dir = -1,
                 .units = 0,
                 .a = 0,
                 .entry = Day(2021, 2, 3),
                 .exit = Day(2021, 2, 4),
                 .pl = 50,
                 .size = 1};
        ps[5] = {.dir = -1,
                 .units = 2,
                 .a = 800,
                 .entry = Day(2021, 2, 8),
                 .exit = Day(2021, 3, 1),
                 .netRisk = -200,
                 .margin = 1000,
                 .value = 10000,
                 .open = 1,
                 .comm = 10,
                 .slip = 5,
                 .pl = 800,
                 .size = 2};
        // The fee enters the gross loss (id 2 is -600) but not the average loss (id 22 is (-300 -
        // 200) / 2).
        ps[6] = {.dir = 0,
                 .type = TradeCostFee,
                 .units = 0,
                 .a = -100,
                 .entry = Day(2021, 3, 2),
                 .exit = Day(2021, 3, 3),
                 .pl = -100};
        BuildRun(ms, 10000, ps, true);
        // Argument 1 fills the long and short records as well as the all-trades one.
        ms.ComputeStatistics(1);
    }
    MarketSystem ms;
};

TEST_F(HandWorked, AllTradesRecord)
{
    // Trade percents divide by the curve point before each trade: 500 / 10000, -300 / 10500, -200
    // / 11200 (after the addition) and 800 / 11000.
    const double p0 = 5.0, p1 = -300.0 * 100 / 10500, p3 = -200.0 * 100 / 11200,
                 p5 = 800.0 * 100 / 11000;
    const double days = 58.0; // Jan 4 -> Mar 3
    // Jan 4 to Mar 3 is 27 + 28 + 3 = 58 days. Weeks add one to days / 7.
    const double years = days / 365.25, months = years * 12, weeks = days / 7 + 1;
    // Growth takes the ending 11700 less the 1000 added, 10700, against the 10000 start.
    const double growth = 10700.0 / 10000.0;
    const double maxPctDD = 500.0 * 100 / 10500;
    const double annualReturn = (std::pow(growth, 1 / years) - 1) * 100;
    // These are the R-multiples of the three trades that carry risk: 500/250, -300/400 and
    // 800/200. Position 3 has no risk and is left out.
    const double rsd = SampleSd({2.0, -0.75, 4.0});
    const double pctSd = SampleSd({p0, p1, p3, p5});
    // The average win and loss percents, and their ratio in id 27, use only the four taken trades.
    const double aveWinPct = (p0 + p5) / 2, aveLossPct = (p1 + p3) / 2;
    const double avePct = (p0 + p1 + p3 + p5) / 4;
    // Monthly returns: Jan (11200 - 1000 - 10000) / 10000, Feb, Mar.
    const std::vector<double> r = {2.0, -200.0 * 100 / 11200, 700.0 * 100 / 11000};
    // In the downside deviation only February's negative return is squared, but the mean runs over
    // all three months.
    const double dd = std::sqrt(std::pow(r[1] / 100, 2) / 3);
    // The maximum drawdown is dated from the entry of position 1, the trade that opened it.
    const OleDate ddStart = Day(2021, 1, 4, 12);

    // Id 0 is the net 700, which leaves out the addition. Ids 4 to 6 are the highest, lowest and
    // ending equity. Id 10 counts five trades, the skipped one included, while id 11 is 2 wins out
    // of 4 taken. Ids 24 and 25 are the longest losing and winning streaks, 2 and 1, because the
    // addition between the two losses does not break the streak. Ids 66 to 69 average and top the
    // margins. Ids 97 to 99 do the same for value over equity, with the entry date of the largest.
    // Ids 100 to 104 sum commission, slippage and units over the four taken trades, then average
    // and top the open count.
    CheckMetrics(ms.analysis.statsAll,
                 {
                     {0, 700},
                     {1, 1300},
                     {2, -600},
                     {3, 1300.0 / 600},
                     {4, 11800},
                     {5, 10000},
                     {6, 11700},
                     {7, 7},
                     {8, 2},
                     {9, 2},
                     {10, 5},
                     {11, 50},
                     {12, 800},
                     {13, p5},
                     {14, p5},
                     {15, 800},
                     {16, 650},
                     {17, aveWinPct},
                     {18, -300},
                     {19, p1},
                     {20, p1},
                     {21, -300},
                     {22, -250},
                     {23, aveLossPct},
                     {24, 2},
                     {25, 1},
                     {26, 2.6},
                     {27, aveWinPct / -aveLossPct},
                     {28, 200},
                     {29, avePct},
                     {30, SampleSd({500, -300, -200, 800})},
                     {31, pctSd},
                     {32, 3},
                     {33, 1},
                     {34, 2},
                     {35, 500},
                     {36, maxPctDD},
                     {37, maxPctDD},
                     {38, 500},
                     {39, (500.0 + 100) / 2},
                     {40, (maxPctDD + 100.0 * 100 / 11800) / 2},
                     {41, 2},
                     {42, 4},
                     {43, 4},
                     {44, 2},
                     {45, 2},
                     {46, 1},
                     {47, (55.5 + 1) / 2},
                     {48, Day(2021, 2, 2).value()},
                     {49, 55.5},
                     {50, Day(2021, 2, 2).value()},
                     {51, 55.5},
                     {52, 7 / maxPctDD},
                     {53, 700.0 / 500},
                     {54, Mean(r) * 0.01 / dd},
                     {55, annualReturn / maxPctDD},
                     {56, avePct / pctSd},
                     {57, (Mean(r) - 0.1) / SampleSd(r)},
                     {58, 700 / years},
                     {59, annualReturn},
                     {60, 700 / months},
                     {61, (std::pow(growth, 1 / months) - 1) * 100},
                     {62, 700 / weeks},
                     {63, (std::pow(growth, 1 / weeks) - 1) * 100},
                     {64, 700 / days},
                     {65, (std::pow(growth, 1 / days) - 1) * 100},
                     {66, 1250},
                     {67, (10 + 15 + 1500.0 * 100 / 11200 + 1000.0 * 100 / 11000) / 4},
                     {68, 15},
                     {69, 1500},
                     {70, ddStart.value()},
                     {71, (1 + 21) / 2.0},
                     {72, (3.5 + 21) / 2.0},
                     {73, days},
                     {74, years},
                     {75, months},
                     {76, weeks},
                     {77, days},
                     {78, 55.5},
                     {79, ddStart.value()},
                     {80, Day(2021, 3, 1).value()},
                     {81, maxPctDD},
                     {82, 1000},
                     {83, 0},
                     {84, ms.CalcRiskOfRuin(0)},
                     {85, 650 * (2 - std::sqrt(2.0)) / (250 * (2 + std::sqrt(2.0)))},
                     {86, 3},
                     {87, -0.75},
                     {88, 1.75},
                     {89, rsd},
                     {90, 5.25},
                     {91, 1.75 / rsd * std::sqrt(3.0)},
                     {92, 850.0 / 3},
                     {93, (2.5 + 4 + 200.0 * 100 / 11000) / 3},
                     {94, 4},
                     {95, 400},
                     {96, ddStart.value()},
                     {97, (2 + 2.5 + 30000.0 / 11200 + 10000.0 / 11000) / 4},
                     {98, 30000.0 / 11200},
                     {99, Day(2021, 1, 12).value()},
                     {100, 45},
                     {101, 20},
                     {102, 8},
                     {103, 1.25},
                     {104, 2},
                 },
                 "all");
    // hasTrades stays 0 on the all-trades record, while both side records set it to 1.
    EXPECT_EQ(ms.analysis.statsAll.hasTrades, 0);
}

TEST_F(HandWorked, DrawdownSeries)
{
    // There is one value per curve point, the start first. The drawdown is 300 after position 1,
    // unchanged through the addition, 500 after position 3 and the skipped trade, 0 at the 11800
    // peak, and 100 after the fee. Percents are taken against the peak, 10500 or 11800.
    const std::vector<double> dd = {0, 0, 300, 300, 500, 500, 0, 100};
    const std::vector<double> pct = {0,
                                     0,
                                     300.0 * 100 / 10500,
                                     300.0 * 100 / 10500,
                                     500.0 * 100 / 10500,
                                     500.0 * 100 / 10500,
                                     0,
                                     100.0 * 100 / 11800};
    for (int k = 0; k < 8; ++k) {
        EXPECT_NEAR(ms.GetDrawdown(k), dd[k], 1e-9) << k;
        EXPECT_NEAR(ms.GetPercentDrawdown(k), pct[k], 1e-9) << k;
    }
}

TEST_F(HandWorked, LongAndShortRecords)
{
    const double years = 58.0 / 365.25;
    // Each side's equity starts at 10000 and sees only its own trades. Long: Jan +500 on 10000,
    // Feb -200 on 10500, Mar 0. Short: Jan -300 on 10000, Feb 0, Mar +800 on 9700.
    const std::vector<double> longReturns = {5, -200.0 * 100 / 10500, 0};
    const std::vector<double> shortReturns = {-3, 0, 800.0 * 100 / 9700};
    const PerfStats& l = ms.analysis.statsLong;
    const PerfStats& s = ms.analysis.statsShort;
    EXPECT_EQ(l.hasTrades, 1);
    EXPECT_EQ(s.hasTrades, 1);
    // Long equity 10000, 10500, 10300 gives a drawdown of 200 against 10500. The yearly figure, id
    // 58, spreads the side's net over the whole run's 58 days. Equity ids 4 to 6 stay 0 on a side
    // record.
    CheckMetrics(l,
                 {
                     {0, 300},
                     {1, 500},
                     {2, -200},
                     {4, 0},
                     {5, 0},
                     {6, 0},
                     {7, 3},
                     {8, 1},
                     {9, 1},
                     {10, 2},
                     {11, 50},
                     {32, 3},
                     {33, 2},
                     {34, 2.5},
                     {35, 200},
                     {36, 200.0 * 100 / 10500},
                     {41, 1},
                     {42, 4},
                     {44, 1},
                     {49, 50},
                     {57, (Mean(longReturns) - 0.1) / SampleSd(longReturns)},
                     {58, 300 / years},
                     {73, 0},
                     {74, years},
                     {82, 0},
                     {92, 250},
                     {100, 25},
                     {102, 5},
                     {103, 0},
                     {104, 0},
                     {84, ms.CalcRiskOfRuin(1)},
                 },
                 "long");
    // The short side's skipped trade counts in Total Trades only.
    CheckMetrics(s,
                 {
                     {0, 500},
                     {8, 1},
                     {9, 1},
                     {10, 3},
                     {33, 1},
                     {35, 300},
                     {36, 3},
                     {41, 1},
                     {44, 1},
                     {49, 55.5},
                     {57, (Mean(shortReturns) - 0.1) / SampleSd(shortReturns)},
                     {84, ms.CalcRiskOfRuin(-1)},
                 },
                 "short");
    // The side tables serve only the ratios.
    EXPECT_TRUE(l.monthly.empty());
    EXPECT_TRUE(s.monthly.empty());
}

TEST_F(HandWorked, RecomputingGivesTheSameRecords)
{
    // A full copy lets == show that a second ComputeStatistics neither adds to nor disturbs any
    // record.
    const Analysis first = ms.analysis;
    ms.ComputeStatistics(1);
    EXPECT_TRUE(ms.analysis.statsAll == first.statsAll);
    EXPECT_TRUE(ms.analysis.statsLong == first.statsLong);
    EXPECT_TRUE(ms.analysis.statsShort == first.statsShort);
}

TEST_F(HandWorked, WithoutSidesOnlyTheAllTradesRecordIsFilled)
{
    const PerfStats all = ms.analysis.statsAll;
    // With argument 0 the side records are reset but not filled. Of the ids checked, only the
    // 58-day span in id 77 is still set on them.
    ms.ComputeStatistics(0);
    EXPECT_TRUE(ms.analysis.statsAll == all);
    for (const PerfStats* side : {&ms.analysis.statsLong, &ms.analysis.statsShort}) {
        EXPECT_EQ(side->hasTrades, 0);
        EXPECT_EQ(side->GetMetric(10), 0);
        EXPECT_EQ(side->GetMetric(33), 0);
        EXPECT_EQ(side->GetMetric(57), 0);
        EXPECT_EQ(side->GetMetric(77), 58);
        EXPECT_TRUE(side->monthly.empty());
    }
}

// ---- edge cases ---------------------------------------------------------------------

TEST(Statistics, EmptyOrderLeavesResetRecords)
{
    MarketSystem ms;
    // With no entries, every one of the 105 metrics reads 0 in all three records, including the
    // ratios whose denominators are zero.
    BuildRun(ms, 1000, {}, true);
    ms.ComputeStatistics(1);
    for (const PerfStats* s :
         {&ms.analysis.statsAll, &ms.analysis.statsLong, &ms.analysis.statsShort}) {
        ASSERT_EQ(s->values.size(), 105u);
        for (int id = 0; id < 105; ++id)
            EXPECT_EQ(s->GetMetric(id), 0) << id;
    }
}

TEST(Statistics, AllPositiveRunGivesTheNoLossRatios)
{
    MarketSystem ms;
    BuildRun(ms, 1000, {{.a = 10, .pl = 10}, {.a = 20, .pl = 20}, {.a = 30, .pl = 30}}, false);
    ms.ComputeStatistics(1);
    // With no loss, the ratios that would divide by losses or drawdown report 100, and the risk of
    // ruin is 0. Three wins keep the pessimistic ratio's W - sqrt(W) above 0, so it also reports
    // 100.
    CheckMetrics(ms.analysis.statsAll,
                 {
                     {3, 100},
                     {26, 100},
                     {27, 100},
                     {85, 100},
                     {22, 0},
                     {35, 0},
                     {41, 0},
                     {52, 100},
                     {53, 100},
                     {84, 0},
                 },
                 "all");
}

// Nothing won, nothing lost, nothing taken: no ratio can claim 100.
TEST(Statistics, PessimisticReturnRatioNeedsDiscountedWins)
{
    struct Case {
        const char* name;
        std::vector<Pos> ps;
        double prr;
    };
    // The ratio is avgWin x (W - sqrt W) / (avgLoss x (L + sqrt L)). A single win makes the
    // numerator 0, so the no-loss 100 needs at least two wins. In the mixed case, 40 x (2 - 1.414)
    // / (20 x 2) is about 0.586.
    const std::vector<Case> cases = {
        {"no trade taken", {{.units = 0}, {.units = 0}}, 0},
        {"one win, no loss", {{.a = 50}}, 0},
        {"two wins, no loss", {{.a = 50}, {.a = 30}}, 100},
        {"wins and losses",
         {{.a = 50}, {.a = 30}, {.a = -20}},
         40 * (2 - std::sqrt(2.0)) / (20 * (1 + 1))},
    };
    for (const Case& c : cases) {
        MarketSystem ms;
        BuildRun(ms, 1000, c.ps, false);
        ms.ComputeStatistics(1);
        EXPECT_NEAR(ms.analysis.statsAll.GetMetric(85), c.prr, 1e-12) << c.name;
    }
}

TEST(Statistics, CostAndAdditionEntries)
{
    MarketSystem ms;
    // Equity runs 1000, 1100 after the trade, 1000 after the fee, 1500 after the addition and 1300
    // after the percent-type withdrawal.
    BuildRun(ms, 1000,
             {{.a = 100},
              {.dir = 0, .type = TradeCostFee, .units = 0, .a = -100},
              {.dir = 0, .type = TradeAddWithAmount, .units = 0, .a = 500},
              {.dir = 0, .type = TradeAddWithPercent, .units = 0, .a = -200}},
             false);
    ms.ComputeStatistics(1);
    // Only the trade counts in ids 8 and 10. The fee enters the gross loss but not the loss count.
    // Additions and withdrawals are summed separately in ids 82 and 83, and the net in id 0 leaves
    // them out.
    CheckMetrics(ms.analysis.statsAll,
                 {
                     {1, 100},
                     {2, -100},
                     {0, 0},
                     {10, 1},
                     {8, 1},
                     {9, 0},
                     {82, 500},
                     {83, -200},
                     {6, 1300},
                     // The fee opens a drawdown of 100; the addition and withdrawal change
                     // the equity but not the drawdown, which stays open to the end.
                     {35, 100},
                     {41, 1},
                     {46, 0},
                 },
                 "all");
    EXPECT_NEAR(ms.GetDrawdown(3), 100, 1e-12);
    EXPECT_NEAR(ms.GetDrawdown(4), 100, 1e-12);
}

TEST(Statistics, WithdrawalAtAPeakOpensNoDrawdown)
{
    MarketSystem ms;
    // Equity runs 1000, 1100, then 800 after a 300 withdrawal at the peak, then 850. The drop is
    // not a drawdown, yet the lowest equity, id 5, is 800.
    BuildRun(ms, 1000,
             {{.a = 100}, {.dir = 0, .type = TradeAddWithAmount, .units = 0, .a = -300}, {.a = 50}},
             false);
    ms.ComputeStatistics(1);
    CheckMetrics(ms.analysis.statsAll, {{35, 0}, {41, 0}, {0, 150}, {83, -300}, {5, 800}}, "all");
}

TEST(Statistics, StreaksSkipUntakenTradesAndBreakOnZero)
{
    MarketSystem ms;
    // win, skipped loss, win, zero, loss, loss, skipped, loss, win
    BuildRun(ms, 1000,
             {{.a = 10},
              {.units = 0, .a = -5},
              {.a = 10},
              {.a = 0},
              {.a = -10},
              {.a = -10},
              {.units = 0},
              {.a = -10},
              {.a = 10}},
             false);
    ms.ComputeStatistics(1);
    // Wins run 10, skipped, 10 for a streak of 2 until the zero ends it. Losses run -10, -10,
    // skipped, -10 for a streak of 3. Seven of the nine entries are taken, so the win rate is 3 /
    // 7.
    CheckMetrics(ms.analysis.statsAll,
                 {
                     {25, 2},
                     {24, 3},
                     {8, 3},
                     {9, 4},
                     {10, 9},
                     {2, -35},
                     {11, 3 * 100.0 / 7},
                 },
                 "all");
}

TEST(Statistics, TradePercentIsRelativeToTheCurvePointBeforeTheTrade)
{
    MarketSystem ms;
    // Overlapping trades: the second was entered at 1000, before the first
    // closed at 1200.
    BuildRun(ms, 1000,
             {{.a = 200, .netRisk = -100}, {.a = -60, .netRisk = -100, .entryEquity = 1000}},
             false);
    ms.ComputeStatistics(1);
    // The loss is -60 / 1200 = -5 %, measured against the curve after the first trade, not against
    // the 1000 entry equity. Both risk percents are 100 / 1000 = 10: the first against the point
    // before it, the second against its entryEquity. The win is 200 / 1000 = 20 %.
    CheckMetrics(ms.analysis.statsAll,
                 {
                     {20, -5},
                     {19, -5},
                     {14, 20},
                     {94, 10},
                     {93, 10},
                 },
                 "all");
}

TEST(Statistics, OneRiskTradeHasNoRMultipleSpread)
{
    MarketSystem ms;
    BuildRun(ms, 1000, {{.a = 30, .netRisk = -10}, {.a = -5}}, false);
    ms.ComputeStatistics(1);
    // Only the first trade has risk, so there is one R-multiple, 30 / 10 = 3. The count, mean and
    // sum are 3, and the deviation in id 89 and the ratio in id 91 are 0 with a single sample.
    CheckMetrics(ms.analysis.statsAll, {{88, 3}, {89, 0}, {91, 0}, {90, 3}, {86, 3}, {87, 0}},
                 "all");
}

// Dates are not used for a list that is not chronological, except the entry
// dates of the three maxima.
TEST(Statistics, NonChronologicalListUsesNoDates)
{
    MarketSystem ms;
    BuildRun(ms, 1000,
             {{.a = 100,
               .entry = Day(2020, 1, 1),
               .exit = Day(2020, 2, 1),
               .netRisk = -50,
               .margin = 10,
               .value = 500},
              {.a = -50, .entry = Day(2020, 3, 1), .exit = Day(2020, 6, 1)}},
             false);
    ms.ComputeStatistics(1);
    const PerfStats& s = ms.analysis.statsAll;
    // Every period, monthly and date-span metric stays 0 even though both entries carry dates.
    for (int id : {47, 48, 49, 50, 51, 54, 55, 57, 58, 59, 60, 61, 62, 63,
                   64, 65, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81})
        EXPECT_EQ(s.GetMetric(id), 0) << id;
    // Ids 96, 70 and 99 take the entry date of position 0, the only position with risk, margin and
    // value.
    EXPECT_EQ(s.GetMetric(96), Day(2020, 1, 1).value());
    EXPECT_EQ(s.GetMetric(70), Day(2020, 1, 1).value());
    EXPECT_EQ(s.GetMetric(99), Day(2020, 1, 1).value());
    EXPECT_TRUE(s.monthly.empty());
    EXPECT_EQ(s.GetMetric(41), 1);
}

// ---- long and short sides --------------------------------------------------------------

// Two long trades that leave at the same moment move the long equity once.
TEST(SideEquity, SameMomentExitsAreOneChange)
{
    MarketSystem ms;
    const OleDate t = Day(2022, 5, 2);
    // Both long trades exit at t, so their -100 and +300 are booked as one +200 step. Long equity
    // goes 1000, 1200, 1150, a drawdown of 50 against 1200.
    BuildRun(ms, 1000,
             {{.a = -100, .entry = Day(2022, 5, 1), .exit = t},
              {.a = 300, .entry = Day(2022, 5, 1, 6), .exit = t},
              {.a = -50, .entry = Day(2022, 5, 3), .exit = Day(2022, 5, 4)}},
             true);
    ms.ComputeStatistics(1);
    // Without the merge the long side would show a drawdown of 100.
    CheckMetrics(ms.analysis.statsLong, {{0, 150}, {35, 50}, {36, 50 * 100.0 / 1200}, {41, 1}},
                 "long");
}

// Only a taken trade of the same side can hold an amount back; an untaken
// one never books it, which would leave the side's equity short of its
// net profit.
TEST(SideEquity, AnUntakenSameSideExitDoesNotHoldTheAmount)
{
    const OleDate t = Day(2022, 5, 2);
    struct Case {
        const char* name;
        std::vector<Pos> ps;
        double net, maxDD, drawdowns;
    };
    // In case one the untaken trade shares the exit t but books nothing, so the +100 is not held
    // back, and the later -50 gives one drawdown of 50. In case two the -100 is booked even though
    // the last exit at t is untaken. In case three the short trade between the two longs does not
    // split their merge, so -100 and +300 land together as +200, with no drawdown.
    const std::vector<Case> cases = {
        {"untaken trade at the same moment, then a loss",
         {{.a = 100, .entry = Day(2022, 5, 1), .exit = t},
          {.units = 0, .entry = Day(2022, 5, 1), .exit = t},
          {.a = -50, .entry = Day(2022, 5, 3), .exit = Day(2022, 5, 4)}},
         50,
         50,
         1},
        {"untaken trade at the same moment at the end",
         {{.a = -100, .entry = Day(2022, 5, 1), .exit = t},
          {.units = 0, .entry = Day(2022, 5, 1), .exit = t}},
         -100,
         100,
         1},
        {"a short trade between two long trades at the same moment",
         {{.a = -100, .entry = Day(2022, 5, 1), .exit = t},
          {.dir = -1, .a = 40, .entry = Day(2022, 5, 1), .exit = t},
          {.a = 300, .entry = Day(2022, 5, 1, 5), .exit = t}},
         200,
         0,
         0},
    };
    for (const Case& c : cases) {
        MarketSystem ms;
        BuildRun(ms, 1000, c.ps, true);
        ms.ComputeStatistics(1);
        const PerfStats& l = ms.analysis.statsLong;
        EXPECT_NEAR(l.GetMetric(0), c.net, 1e-9) << c.name;
        EXPECT_NEAR(l.GetMetric(35), c.maxDD, 1e-9) << c.name;
        EXPECT_EQ(l.GetMetric(41), c.drawdowns) << c.name;
    }
}

TEST(SideEquity, DirectionZeroSelectsNoSide)
{
    MarketSystem ms;
    // Regular trades with direction 0 count in the all-trades total but select neither side.
    BuildRun(ms, 1000, {{.dir = 0, .a = 10}, {.dir = 0, .a = -5}}, false);
    ms.ComputeStatistics(1);
    for (const PerfStats* s : {&ms.analysis.statsLong, &ms.analysis.statsShort}) {
        EXPECT_EQ(s->hasTrades, 0);
        EXPECT_EQ(s->GetMetric(0), 0);
        EXPECT_EQ(s->GetMetric(33), 0);
        EXPECT_EQ(s->GetMetric(85), 0);
    }
    EXPECT_EQ(ms.analysis.statsAll.GetMetric(10), 2);
}

// ---- risk of ruin -------------------------------------------------------------------------

// Risk of ruin from the per-unit results as the formula in the engine's
// header states it.
double RiskOfRuin(const std::vector<double>& u, double s)
{
    // Results above zero are wins, and everything else, a zero result included, is a loss.
    double winSum = 0, lossSum = 0;
    int wins = 0;
    for (double x : u) {
        if (x > 0) {
            ++wins;
            winSum += x;
        } else {
            lossSum += -x;
        }
    }
    // p is the win fraction. wr and lr are the average win and loss as fractions of the starting
    // equity s. Callers pass lists that hold at least one win and one loss.
    const double p = double(wins) / u.size();
    const double wr = winSum / wins / s, lr = lossSum / (u.size() - wins) / s;
    const double z = std::sqrt(lr * lr * (1 - p) + wr * wr * p);
    // As an example, the mixed list on 2000 gives p 0.6, wr 0.133 and lr 0.1125. That makes z
    // about 0.125 and edge about 0.64, for a ruin chance near 1 %.
    const double edge = ((wr * p - lr * (1 - p)) / z + 1) / 2;
    return std::min(100.0, 100 * std::pow((1 - edge) / edge, 1 / z));
}

TEST(RiskOfRuin, Cases)
{
    struct Case {
        const char* name;
        std::vector<Pos> ps;
        double startEquity;
        int direction;
        double expected;
    };
    const std::vector<Pos> mixed = {{.pl = 300, .size = 1},
                                    {.pl = -200, .size = 1},
                                    {.pl = 100, .size = 1},
                                    {.pl = -250, .size = 1},
                                    {.pl = 400, .size = 1}};
    // Lists with only wins, only losses, no trade on the asked side, or no starting equity have
    // the fixed answers 0, 100, 0 and 100. Direction 0 takes every trade, 1 only long trades and
    // -1 only short ones, and positions without .dir count as long. Per-unit results divide by
    // size: 400 / 4 = 100 and -300 / 2 = -150. The fee and the addition carry -5000, which would
    // swamp the result if they were counted.
    const std::vector<Case> cases = {
        {"mixed", mixed, 2000, 0, RiskOfRuin({300, -200, 100, -250, 400}, 2000)},
        {"mixed, larger account", mixed, 5000, 0, RiskOfRuin({300, -200, 100, -250, 400}, 5000)},
        {"every trade wins", {{.pl = 10, .size = 1}, {.pl = 20, .size = 1}}, 1000, 0, 0},
        {"every trade loses", {{.pl = -10, .size = 1}, {.pl = -20, .size = 1}}, 1000, 0, 100},
        {"no qualifying trade", {{.dir = -1, .pl = -10, .size = 1}}, 1000, 1, 0},
        {"no starting equity", mixed, 0, 0, 100},
        {"per-unit results",
         {{.pl = 400, .size = 4}, {.pl = -300, .size = 2}},
         500,
         0,
         RiskOfRuin({100, -150}, 500)},
        {"long trades only",
         {{.pl = 300, .size = 1}, {.dir = -1, .pl = 900, .size = 1}, {.pl = -200, .size = 1}},
         1000,
         1,
         RiskOfRuin({300, -200}, 1000)},
        {"short trades only",
         {{.pl = 300, .size = 1},
          {.dir = -1, .pl = 900, .size = 1},
          {.dir = -1, .pl = -200, .size = 1}},
         1000,
         -1,
         RiskOfRuin({900, -200}, 1000)},
        {"entries that are not trades are left out",
         {{.pl = 300, .size = 1},
          {.dir = 0, .type = TradeCostFee, .pl = -5000},
          {.dir = 0, .type = TradeAddWithAmount, .pl = -5000},
          {.pl = -200, .size = 1}},
         1000,
         0,
         RiskOfRuin({300, -200}, 1000)},
    };
    for (const Case& c : cases) {
        MarketSystem ms;
        BuildRun(ms, c.startEquity, c.ps, false);
        // The tolerance is relative to the expected percent, and absolute below 1.
        EXPECT_NEAR(ms.CalcRiskOfRuin(c.direction), c.expected, 1e-9 * std::max(1.0, c.expected))
            << c.name;
    }
}

TEST(RiskOfRuin, PerTradeCostsAreSpreadOverTheUnits)
{
    MarketSystem ms;
    BuildRun(ms, 500, {{.pl = 400, .size = 4}, {.pl = -300, .size = 2}}, false);
    // With commissionPerTrade set, the 20 is taken once from each trade's result before dividing
    // by its units: (400 - 20) / 4 = 95 and (-300 - 20) / 2 = -160.
    ms.analysis.commission = 20;
    ms.analysis.commissionPerTrade = 1;
    EXPECT_NEAR(ms.CalcRiskOfRuin(0), RiskOfRuin({(400 - 20) / 4.0, (-300 - 20) / 2.0}, 500), 1e-9);
}

} // namespace
} // namespace keq
