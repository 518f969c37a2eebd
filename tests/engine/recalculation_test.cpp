// One recalculation as the document runs it (largest loss, Kelly and optimal
// f, the equity run with its statistics) on systems that are reused: a run
// must not read anything an earlier, stopped run left behind, and the
// per-unit results of all trades must be those of the per-trade functions.
#include "engine/market_system.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "support/market_system_fixtures.h"

namespace keq {
namespace {

using test::Curve;
using test::EntryEquity;
using test::FirstPass;
using test::Head;
using test::Long;
using test::Net;
using test::OpenCounts;
using test::Streaks;
using test::TotalValues;
using test::TradeBuilder;
using test::Units;

using Settings = std::function<void(AnalysisSettings&)>;

// Runs the steps of one recalculation in a fixed order and returns only the status from
// CalcEquity; the sizing error it writes is discarded. The tests below expect 1 from a complete
// run and -2 from a run that stops at a trade whose profit is undefined.
int32_t Recalculate(MarketSystem& ms)
{
    ms.CalcLargestLoss();
    ms.CalcKellyAndOptimalF();
    ms.SetDefaultStartingEquity();
    int32_t sizingError = 0;
    return ms.CalcEquity(sizingError);
}

// Compares every result a recalculation writes, not just the final equity. Each per-trade buffer
// is cut to the first n positions by Head, so entries past the order length do not count. The
// drawdown percents take n + 1 points, one more than there are trades.
void ExpectSameRecalculation(const MarketSystem& a, const MarketSystem& b)
{
    // The order length is taken from a only; the Curve and FirstPass checks would fail first if b
    // held a different number of trades.
    const int32_t n = a.sequence.orderLength;
    EXPECT_EQ(Curve(a), Curve(b));
    EXPECT_EQ(FirstPass(a), FirstPass(b));
    EXPECT_EQ(Units(a), Units(b));
    EXPECT_EQ(Net(a), Net(b));
    EXPECT_EQ(EntryEquity(a), EntryEquity(b));
    EXPECT_EQ(OpenCounts(a), OpenCounts(b));
    EXPECT_EQ(Streaks(a), Streaks(b));
    EXPECT_EQ(TotalValues(a), TotalValues(b));
    EXPECT_EQ(Head(a.tradeMargins, n), Head(b.tradeMargins, n));
    EXPECT_EQ(Head(a.totalMargins, n), Head(b.totalMargins, n));
    EXPECT_EQ(Head(a.tradeNetRisks, n), Head(b.tradeNetRisks, n));
    EXPECT_EQ(Head(a.tradeCommissions, n), Head(b.tradeCommissions, n));
    EXPECT_EQ(Head(a.pointDrawdownPercents, n + 1), Head(b.pointDrawdownPercents, n + 1));
    EXPECT_EQ(a.analysis.statsAll.values, b.analysis.statsAll.values);
    EXPECT_EQ(a.analysis.statsLong.values, b.analysis.statsLong.values);
    EXPECT_EQ(a.analysis.statsShort.values, b.analysis.statsShort.values);
    // Only the number of monthly entries is compared, not their contents.
    EXPECT_EQ(a.analysis.statsAll.monthly.size(), b.analysis.statsAll.monthly.size());
    EXPECT_EQ(a.analysis.kellyF, b.analysis.kellyF);
    EXPECT_EQ(a.analysis.optimalF, b.analysis.optimalF);
}

struct ReuseCase {
    std::string name;
    Settings settings;
};

// Lets gtest print a case by its name instead of as raw bytes in failure messages.
void PrintTo(const ReuseCase& c, std::ostream* os)
{
    *os << c.name;
}

class StoppedRunThenFullRun : public ::testing::TestWithParam<ReuseCase> { };

// A run that stops part way (here at a trade whose profit is undefined)
// leaves the run buffers of the positions it reached; the next, complete
// run on the same system must give exactly what a fresh system gives.
TEST_P(StoppedRunThenFullRun, GivesWhatAFreshSystemGives)
{
    // Both systems are built by this same lambda, so they start from identical trades, initial
    // margin and sizing settings before any run.
    const auto load = [](MarketSystem& ms) {
        test::LoadDatedFuturesTrades(ms, 400, -700);
        ms.analysis.initialMargin = 3000;
        GetParam().settings(ms.analysis);
    };
    // The stopped run sizes differently, so what it leaves differs from
    // what the full run computes.
    MarketSystem reused;
    load(reused);
    // A reference into the reused system's own trades, so the flag can be cleared for the first
    // run and set again for the second.
    Trade& broken = reused.sequence.trades[250];
    broken.hasProfitLoss = 0;
    reused.analysis.startingEquity = 30000;
    reused.analysis.commission = 9;
    // ASSERT ends the test here, so the comparison never runs if the first run did not stop the
    // way this test depends on.
    ASSERT_EQ(Recalculate(reused), -2);
    // Puts back the trade flag and the settings the complete run is to use, leaving only the
    // buffers from the stopped run as a difference.
    broken.hasProfitLoss = 1;
    reused.analysis.startingEquity = 100000;
    reused.analysis.commission = 5;
    ASSERT_EQ(Recalculate(reused), 1);

    MarketSystem fresh;
    load(fresh);
    // The fresh system must also finish with status 1, or the comparison below would compare two
    // failed runs.
    ASSERT_EQ(Recalculate(fresh), 1);
    ExpectSameRecalculation(reused, fresh);
}

// The four cases are fixed size, fixed risk with open-position and margin limits, fixed ratio, and
// fixed size with decrease and dependency rules. Each one exercises different sizing state that a
// stopped run could leave behind.
INSTANTIATE_TEST_SUITE_P(Methods, StoppedRunThenFullRun,
                         ::testing::Values(ReuseCase{"FixedSize",
                                                     [](AnalysisSettings& s) {
                                                         s.psMethod = kPSFixedSize;
                                                         s.fixedUnits = 2;
                                                     }},
                                           ReuseCase{"FixedRiskWithLimits",
                                                     [](AnalysisSettings& s) {
                                                         s.psMethod = kPSFixedRisk;
                                                         s.riskPercent = 3;
                                                         s.openPositionLimitOn = 1;
                                                         s.maxOpenPositions = 2;
                                                         s.marginLimitOn = 1;
                                                         s.marginLimitPercent = 40;
                                                     }},
                                           ReuseCase{"FixedRatio",
                                                     [](AnalysisSettings& s) {
                                                         s.psMethod = kPSFixedRatio;
                                                         s.ratioDelta = 2000;
                                                         s.ratioInitialSize = 1;
                                                         s.ratioDecreaseFraction = 0.5;
                                                     }},
                                           // The crossover rule adds the rule-free first pass.
                                           ReuseCase{"CrossoverAndDependencyRules",
                                                     [](AnalysisSettings& s) {
                                                         s.psMethod = kPSFixedSize;
                                                         s.fixedUnits = 4;
                                                         // Halves the size under the decrease rule when the
                                                         // exponential average of length 10 is crossed.
                                                         s.decreaseRuleOn = 1;
                                                         s.decreasePercent = 50;
                                                         s.maType = kMovingAverageExponential;
                                                         s.maLength = 10;
                                                         // Skips one trade after two wins, so some positions
                                                         // are skipped in one run and possibly not in
                                                         // another.
                                                         s.dependRules.type = kDependSkipAfterWins;
                                                         s.dependRules.skipWinCount = 2;
                                                         s.dependRules.skipWinTrades = 1;
                                                     }}),
                         [](const ::testing::TestParamInfo<ReuseCase>& info) {
                             // The case name becomes the test name, so it must stay a valid gtest
                             // identifier.
                             return info.param.name;
                         });

// ---- per-unit results of all trades ------------------------------------------------------

struct UnitResultsCase {
    std::string name;
    std::vector<Trade> trades;
    Settings settings;
};

void PrintTo(const UnitResultsCase& c, std::ostream* os)
{
    *os << c.name;
}

class DataUnitResults : public ::testing::TestWithParam<UnitResultsCase> { };

// Each position the filter takes gets exactly the per-trade functions'
// values; the others keep what the caller had there.
TEST_P(DataUnitResults, MatchTheTradeByTradeResults)
{
    // Both filters are checked, each on a newly loaded system, so output from the first pass
    // cannot leak into the second.
    for (const bool regularOnly : {true, false}) {
        SCOPED_TRACE(regularOnly ? "Regular trades" : "all but additions and withdrawals");
        MarketSystem ms;
        test::LoadFreshTrades(ms, GetParam().trades);
        ms.analysis.startingEquity = 10000;
        GetParam().settings(ms.analysis);
        const int32_t n = ms.sequence.orderLength;
        // A sentinel no real result matches. Any position the filter skips must still hold it
        // after the call, which shows DataUnitResults writes only the positions it takes.
        constexpr double kUntouched = -12345.0;
        std::vector<double> profit(static_cast<std::size_t>(n), kUntouched);
        std::vector<double> net(static_cast<std::size_t>(n), kUntouched);
        ms.DataUnitResults(regularOnly, profit.data(), net.data());

        for (int32_t p = 0; p < n; ++p) {
            SCOPED_TRACE(p);
            const int32_t type = ms.sequence.GetTradeTypeAt(p);
            // With regularOnly, only TradeRegular is taken. Otherwise every type except the two
            // addition types is taken, so a cost or fee entry counts only in the second pass.
            const bool taken = regularOnly
                ? type == TradeRegular
                : type != TradeAddWithAmount && type != TradeAddWithPercent;
            if (!taken) {
                EXPECT_EQ(profit[p], kUntouched);
                EXPECT_EQ(net[p], kUntouched);
                continue;
            }
            double pr, risk, ppu, rpu;
            int32_t units, pu, ru, uu, fromPrices, riskFromPrices;
            // Computes the reference values for the same position with 0.0 as the second argument.
            // The per-unit profit and the from-prices flag feed both expectations below.
            ms.ComputeTradeResult(p, 0.0, pr, risk, units, ppu, rpu, pu, ru, uu, fromPrices,
                                  riskFromPrices);
            // Uses one unit when the units are flagged undefined or fall below one. For example,
            // units 0 gives u = 1, and units 3 with uu 0 gives u = 3.
            const int32_t u = uu || units < 1 ? 1 : units;
            EXPECT_EQ(profit[p], ppu);
            // The expected net per unit is the net profit over u units divided by u, so with u = 3
            // and a net of 276 it is 92. EXPECT_EQ on doubles demands the same arithmetic, not
            // just a close value.
            EXPECT_EQ(net[p], ms.NetTradeProfit(p, u, ppu, fromPrices) / u);
        }
    }
}

// The cases cover given results with per-unit costs, undefined units, futures priced from entry
// and exit, stocks sized by equity, percent results, and special entries. The last case puts a
// cost fee and both addition types between regular trades, so each branch of the filter is tested.
INSTANTIATE_TEST_SUITE_P(
    Kinds, DataUnitResults,
    ::testing::Values(
        UnitResultsCase{"GivenResultsWithCostsPerUnit",
                        {Long().pl(300).size(3), Long().pl(-120).size(2), Long().pl(50)},
                        [](AnalysisSettings& s) {
                            // Per-unit commission and two-sided slippage, on trades of 3, 2 and
                            // default units.
                            s.commission = 4;
                            s.slippage = 6;
                            s.slippageSides = 2;
                        }},
        // No size and no default size: the units are undefined and one unit
        // carries the costs.
        UnitResultsCase{"UndefinedUnits",
                        {Long().pl(300), Long().pl(-80).size(4)},
                        [](AnalysisSettings& s) {
                            // With no default size, the trade given without a size has undefined
                            // units.
                            s.defaultSize = 0;
                            s.commission = 10;
                            s.commissionPerTrade = 1;
                        }},
        UnitResultsCase{"FuturesFromPrices",
                        {Long().entry(100).exit(104).stop(98), Long().entry(50).exit(49.5).dir(-1),
                         Long().pl(70).entry(10).exit(9)},
                        [](AnalysisSettings& s) {
                            // Results come from prices times a point value of 25; the second trade
                            // is short and the third also has a given result.
                            s.pointValue = 25;
                            s.plFromPrices = 1;
                            s.commission = 0.2;
                            s.commissionIsPercent = 3;
                            s.slippage = 3;
                        }},
        // Stocks without sizes buy what the starting equity buys.
        UnitResultsCase{
            "StocksSizedByTheStartingEquity",
            {Long().pl(400).entry(40), Long().pl(-90).entry(0).size(0), Long().entry(20).exit(21)},
            [](AnalysisSettings& s) {
                // The second trade has a zero entry and a zero size, an edge case for equity-based
                // sizing.
                s.vehicle = 1;
                s.defaultSize = 0;
                s.commission = 1;
            }},
        UnitResultsCase{"PercentResults",
                        {Long().pl(2).entry(100), Long().pl(-1.5).size(10), Long().pl(3).risk(1)},
                        [](AnalysisSettings& s) {
                            // Results are percentages; the first trade has an entry, the second a
                            // size and the third a risk.
                            s.plInPercent = 1;
                            s.commission = 5;
                        }},
        UnitResultsCase{"SpecialEntriesBetweenTrades",
                        {Long().pl(200).size(2), Long().pl(-25).type(TradeCostFee).dir(0),
                         Long().pl(1000).type(TradeAddWithAmount).dir(0),
                         Long().pl(-2).type(TradeAddWithPercent).dir(0), Long().pl(-60)},
                        [](AnalysisSettings& s) { s.commission = 3; }}),
    [](const ::testing::TestParamInfo<UnitResultsCase>& info) { return info.param.name; });

} // namespace
} // namespace keq
