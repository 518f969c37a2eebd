#include "engine/market_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "support/allocation_counter.h"
#include "support/market_system_fixtures.h"

namespace keq {
namespace {

// ---- helpers -----------------------------------------------------------------

using test::D;
using test::gAllocations;
using test::gCountAllocations;
using test::Head;
using test::Long;
using test::TradeBuilder;

TradeBuilder Pl(double v)
{
    return Long().pl(v);
}

using Settings = std::function<void(AnalysisSettings&)>;

// A system holding `trades` in stored order with the identity order, sized
// for a run, Fixed Size 1 on futures without margin and starting equity S.
void LoadRun(MarketSystem& ms, const std::vector<Trade>& trades, int32_t chronological, double S,
             const Settings& settings = {})
{
    test::LoadFreshTrades(ms, trades, chronological);
    AnalysisSettings& s = ms.analysis;
    s.startingEquity = S;
    s.psMethod = kPSFixedSize;
    s.fixedUnits = 1;
    if (settings)
        settings(s);
}

struct RunResult {
    int32_t result = 99;
    int32_t sizingError = 99;
};

RunResult Calc(MarketSystem& ms)
{
    RunResult r;
    r.result = ms.CalcEquity(r.sizingError);
    return r;
}

using test::Curve;
using test::EntryEquity;
using test::FirstPass;
using test::Net;
using test::OpenCounts;
using test::Streaks;
using test::TotalValues;
using test::Units;

// ---- walk order, overlap and settlement ------------------------------------------

TEST(EquityRun, NoTradesReturnsZero)
{
    MarketSystem ms;
    LoadRun(ms, {}, 0, 1000);
    const RunResult r = Calc(ms);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.sizingError, 0);
}

TEST(EquityRun, UndatedTradesRunOneAfterAnotherSoThePositionLimitNeverBites)
{
    MarketSystem ms;
    LoadRun(ms, {Pl(100), Pl(-50), Pl(30)}, 0, 1000, [](AnalysisSettings& s) {
        s.fixedUnits = 2;
        s.openPositionLimitOn = 1;
        s.maxOpenPositions = 1;
    });
    const RunResult r = Calc(ms);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.sizingError, 0);
    EXPECT_EQ(ms.pointCount, 4);
    EXPECT_EQ(Curve(ms), (std::vector<double>{1000, 1200, 1100, 1160}));
    EXPECT_EQ(Units(ms), (std::vector<int32_t>{2, 2, 2}));
    EXPECT_EQ(Net(ms), (std::vector<double>{200, -100, 60}));
    EXPECT_EQ(EntryEquity(ms), (std::vector<double>{1000, 1200, 1100}));
    EXPECT_EQ(OpenCounts(ms), (std::vector<int32_t>{1, 1, 1}));
    EXPECT_EQ(Head(ms.tradePSParameters, 3), (std::vector<double>{2, 2, 2}));
    EXPECT_EQ(ms.equity, 1160);
    EXPECT_EQ(ms.openPositions, 0);
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(ms.pointDates[k].isNull()) << k;
}

// A (days 1-3, +100) and B (days 2-4, -40) overlap; C (days 5-6, +10) comes
// after both. Entry prices 10, 20, 30 give the position values.
struct OverlapCase {
    const char* name;
    int32_t positionLimit;
    std::vector<double> curve;
    std::vector<int32_t> units;
    std::vector<double> entryEquity;
    std::vector<int32_t> openCounts;
    std::vector<double> totalValues;
};

void PrintTo(const OverlapCase& c, std::ostream* os)
{
    *os << c.name;
}

class OverlappingTrades : public ::testing::TestWithParam<OverlapCase> { };

TEST_P(OverlappingTrades, SizeAtEntryAndBookAtExit)
{
    const OverlapCase& c = GetParam();
    MarketSystem ms;
    LoadRun(ms,
            {Pl(100).entry(10).dates(D(1), D(3)), Pl(-40).entry(20).dates(D(2), D(4)),
             Pl(10).entry(30).dates(D(5), D(6))},
            1, 1000, [&](AnalysisSettings& s) {
                s.openPositionLimitOn = c.positionLimit > 0;
                s.maxOpenPositions = c.positionLimit;
            });
    EXPECT_EQ(Calc(ms).result, 1);
    EXPECT_EQ(Curve(ms), c.curve);
    EXPECT_EQ(Units(ms), c.units);
    EXPECT_EQ(EntryEquity(ms), c.entryEquity);
    EXPECT_EQ(OpenCounts(ms), c.openCounts);
    EXPECT_EQ(TotalValues(ms), c.totalValues);
    EXPECT_EQ(ms.openPositions, 0);
    EXPECT_TRUE(ms.pointDates[0] == D(1));
    EXPECT_TRUE(ms.pointDates[3] == D(6));
}

INSTANTIATE_TEST_SUITE_P(
    EquityRun, OverlappingTrades,
    ::testing::Values(OverlapCase{"NoLimit",
                                  0,
                                  {1000, 1100, 1060, 1070},
                                  {1, 1, 1},
                                  {1000, 1000, 1060},
                                  {1, 2, 1},
                                  {10, 30, 30}},
                      // B enters while A is open: no units, nothing booked, no value held.
                      OverlapCase{"OnePosition",
                                  1,
                                  {1000, 1100, 1100, 1110},
                                  {1, 0, 1},
                                  {1000, 1000, 1100},
                                  {1, 0, 1},
                                  {10, 10, 30}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EquityRun, ExitsOfOneMomentSettleTogether)
{
    // A and B exit on day 3; C enters on day 3 (before those exits) and D on
    // day 4, after both.
    MarketSystem ms;
    LoadRun(ms,
            {Pl(100).dates(D(1), D(3)), Pl(50).dates(D(2), D(3)), Pl(10).dates(D(3), D(5)),
             Pl(1).dates(D(4), D(6))},
            1, 1000);
    EXPECT_EQ(Calc(ms).result, 1);
    EXPECT_EQ(EntryEquity(ms), (std::vector<double>{1000, 1000, 1000, 1150}));
    // A's point shows the equity before its moment settled.
    EXPECT_EQ(Curve(ms), (std::vector<double>{1000, 1000, 1150, 1160, 1161}));
    EXPECT_EQ(OpenCounts(ms), (std::vector<int32_t>{1, 2, 3, 2}));
    EXPECT_EQ(ms.equity, 1161);
}

TEST(EquityRun, NestedTradesEnterInTimeOrder)
{
    // Slot i enters at hour 40 - i and exits at hour 41 + i: the stored
    // (exit) order reverses the entry order, and every trade enters before
    // the first exit.
    const int32_t n = 40;
    const double start = D(1).value();
    std::vector<Trade> trades;
    for (int32_t i = 0; i < n; ++i)
        trades.push_back(
            Pl(1).dates(OleDate(start + (n - i) / 24.0), OleDate(start + (n + 1 + i) / 24.0)));
    MarketSystem ms;
    LoadRun(ms, trades, 1, 1000);
    EXPECT_EQ(Calc(ms).result, 1);
    for (int32_t p = 0; p < n; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(ms.openPositionCounts[p], n - p);
        EXPECT_EQ(ms.entryEquities[p], 1000);
        EXPECT_EQ(ms.equityCurve[p + 1], 1001 + p);
    }
}

TEST(EquityRun, ShuffledOrderMovesResultsBetweenFixedTimeSlots)
{
    // Slots: 0 days 1-3, 1 days 2-4, 2 days 5-6. Position p takes the trade
    // order[p] but the dates of slot p.
    MarketSystem ms;
    LoadRun(ms, {Pl(100).dates(D(1), D(3)), Pl(-40).dates(D(2), D(4)), Pl(10).dates(D(5), D(6))}, 1,
            1000);
    ms.sequence.order = {2, 0, 1};
    EXPECT_EQ(Calc(ms).result, 1);
    EXPECT_EQ(Net(ms), (std::vector<double>{10, 100, -40}));
    EXPECT_EQ(EntryEquity(ms), (std::vector<double>{1000, 1000, 1110}));
    EXPECT_EQ(Curve(ms), (std::vector<double>{1000, 1010, 1110, 1070}));
    EXPECT_EQ(OpenCounts(ms), (std::vector<int32_t>{1, 2, 1}));
    EXPECT_TRUE(ms.pointDates[1] == D(3));
    EXPECT_TRUE(ms.pointDates[2] == D(4));
    EXPECT_TRUE(ms.pointDates[3] == D(6));
}

TEST(EquityRun, ExitBeforeEntryIsWalkedEntryFirst)
{
    // A's exit date (day 2) precedes its entry date (day 5). It enters and
    // exits on day 2, so B (days 3-4) finds the only position slot free and
    // A's value released; a second run gives the same.
    MarketSystem ms;
    LoadRun(ms, {Pl(100).entry(10).dates(D(5), D(2)), Pl(50).entry(20).dates(D(3), D(4))}, 1, 1000,
            [](AnalysisSettings& s) {
                s.openPositionLimitOn = 1;
                s.maxOpenPositions = 1;
            });
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        EXPECT_EQ(Calc(ms).result, 1);
        EXPECT_EQ(Units(ms), (std::vector<int32_t>{1, 1}));
        EXPECT_EQ(Net(ms), (std::vector<double>{100, 50}));
        EXPECT_EQ(Curve(ms), (std::vector<double>{1000, 1100, 1150}));
        EXPECT_EQ(EntryEquity(ms), (std::vector<double>{1000, 1100}));
        EXPECT_EQ(TotalValues(ms), (std::vector<double>{10, 20}));
        EXPECT_EQ(ms.openPositions, 0);
    }
}

// ---- Add/With Pct and streaks ----------------------------------------------------------

TEST(EquityRun, PercentAdditionUsesTheEquityAtItsEntry)
{
    // The addition of 10 % enters while the +500 trade is open when dated
    // (10 % of 1000), after it when undated (10 % of 1500).
    for (int32_t chronological : {1, 0}) {
        SCOPED_TRACE(chronological);
        MarketSystem ms;
        LoadRun(
            ms,
            {Pl(500).dates(D(1), D(3)), Pl(10).type(TradeAddWithPercent).dir(0).dates(D(2), D(4))},
            chronological, 1000);
        EXPECT_EQ(Calc(ms).result, 1);
        const double addition = chronological ? 100 : 150;
        EXPECT_EQ(Curve(ms), (std::vector<double>{1000, 1500, 1500 + addition}));
        EXPECT_EQ(Net(ms)[1], addition);
        EXPECT_EQ(Units(ms)[1], 0);
        EXPECT_EQ(ms.tradeMargins[1], 0);
        EXPECT_EQ(Streaks(ms), (std::vector<int32_t>{1, 1}));
    }
}

TEST(EquityRun, StreaksFollowUnsizedResults)
{
    // A leading fee has no predecessor; other non-regular entries repeat the
    // previous count; a result of 0 is a loss. With Fixed Size 0 nothing is
    // taken and the counts are the same.
    const std::vector<Trade> trades = {Pl(-10).type(TradeCostFee).dir(0),
                                       Pl(5),
                                       Pl(7),
                                       Pl(100).type(TradeAddWithAmount).dir(0),
                                       Pl(-3),
                                       Pl(0),
                                       Pl(-1),
                                       Pl(2)};
    for (int32_t units : {1, 0}) {
        SCOPED_TRACE(units);
        MarketSystem ms;
        LoadRun(ms, trades, 0, 1000, [&](AnalysisSettings& s) { s.fixedUnits = units; });
        EXPECT_EQ(Calc(ms).result, 1);
        EXPECT_EQ(Streaks(ms), (std::vector<int32_t>{0, 1, 2, 2, -1, -2, -3, 1}));
        EXPECT_EQ(Units(ms)[0], 0);
        EXPECT_EQ(Net(ms)[0], -10);
    }
}

// ---- stops ---------------------------------------------------------------------------

struct StopCase {
    const char* name;
    double startingEquity;
    std::vector<double> results;
    int32_t expectedResult;
    std::vector<double> curve;
    std::vector<int32_t> units;
};

void PrintTo(const StopCase& c, std::ostream* os)
{
    *os << c.name;
}

class EquityStop : public ::testing::TestWithParam<StopCase> { };

TEST_P(EquityStop, NegativeEquityStopsTheWalk)
{
    const StopCase& c = GetParam();
    std::vector<Trade> trades;
    for (double v : c.results)
        trades.push_back(Pl(v));
    MarketSystem ms;
    // A crossover rule that never acts (average longer than the list) still
    // makes the first pass run.
    LoadRun(ms, trades, 0, c.startingEquity, [](AnalysisSettings& s) {
        s.stopRuleOn = 1;
        s.maLength = 100;
    });
    const RunResult r = Calc(ms);
    EXPECT_EQ(r.result, c.expectedResult);
    EXPECT_EQ(Curve(ms), c.curve);
    EXPECT_EQ(FirstPass(ms), c.curve);
    EXPECT_EQ(Units(ms), c.units);
    const std::size_t n = c.results.size();
    for (std::size_t p = 0; p < n; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(ms.entryEquities[p], c.curve[p]);
        EXPECT_EQ(ms.tradePSParameters[p], 1);
        if (c.units[p] == 0) {
            EXPECT_EQ(ms.tradeNetProfits[p], 0);
            EXPECT_EQ(ms.openPositionCounts[p], 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    EquityRun, EquityStop,
    ::testing::Values(
        StopCase{"BelowZero", 100, {-150, 200, 300}, -1, {100, -50, -50, -50}, {1, 0, 0}},
        StopCase{"ExactlyZeroContinues", 100, {-100, 50}, 1, {100, 0, 50}, {1, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EquityRun, UndefinedProfitStopsAfterItsEntry)
{
    // The middle trade has neither a result nor prices.
    MarketSystem ms;
    LoadRun(ms, {Pl(100), Long(), Pl(50)}, 0, 1000);
    const RunResult r = Calc(ms);
    EXPECT_EQ(r.result, -2);
    EXPECT_EQ(r.sizingError, 0);
    EXPECT_EQ(Curve(ms), (std::vector<double>{1000, 1100, 1100, 1100}));
    EXPECT_EQ(Units(ms), (std::vector<int32_t>{1, 0, 0}));
    EXPECT_EQ(Net(ms), (std::vector<double>{100, 0, 0}));
    EXPECT_EQ(EntryEquity(ms), (std::vector<double>{1000, 1100, 1100}));
}

TEST(EquityRun, CancelledRunReturnsOneWithEverythingCleared)
{
    MarketSystem ms;
    LoadRun(ms, {Pl(100), Pl(50)}, 0, 1000);
    ms.cancel.store(1);
    const RunResult r = Calc(ms);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(Curve(ms), (std::vector<double>{1000, 1000, 1000}));
    EXPECT_EQ(Units(ms), (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(Net(ms), (std::vector<double>{0, 0}));
    EXPECT_EQ(EntryEquity(ms), (std::vector<double>{1000, 1000}));
    EXPECT_EQ(ms.cutShort, 1) << "the run says it stopped short";

    // The next run from a cleared flag is whole, and says so; so is a run
    // stopped by its equity or an undefined result.
    ms.cancel.store(0);
    EXPECT_EQ(Calc(ms).result, 1);
    EXPECT_EQ(Curve(ms), (std::vector<double>{1000, 1100, 1150}));
    EXPECT_EQ(ms.cutShort, 0);
    LoadRun(ms, {Pl(-1500), Pl(50)}, 0, 1000);
    EXPECT_EQ(Calc(ms).result, -1);
    EXPECT_EQ(ms.cutShort, 0);
}

// ---- rules and sizing in the run ----------------------------------------------------------

TEST(EquityRun, FirstPassIgnoresTheRulesTheMainPassApplies)
{
    // Positive dependency skips every trade after a loss until a trade wins;
    // the crossover rule never acts but needs the rule-free first pass.
    MarketSystem ms;
    LoadRun(ms, {Pl(100), Pl(-50), Pl(30), Pl(-20), Pl(10)}, 0, 1000, [](AnalysisSettings& s) {
        s.dependRules.type = kDependPositive;
        s.stopRuleOn = 1;
        s.maLength = 100;
    });
    EXPECT_EQ(Calc(ms).result, 1);
    EXPECT_EQ(FirstPass(ms), (std::vector<double>{1000, 1100, 1050, 1080, 1060, 1070}));
    EXPECT_EQ(Curve(ms), (std::vector<double>{1000, 1100, 1050, 1050, 1030, 1030}));
    EXPECT_EQ(Units(ms), (std::vector<int32_t>{1, 1, 0, 1, 0}));
    EXPECT_EQ(Streaks(ms), (std::vector<int32_t>{1, -1, 1, -1, 1}));
}

TEST(EquityRun, ReportsTheLastSizingErrorAndContinues)
{
    // Fixed Risk needs a risk: the first trade has none, the second has.
    MarketSystem ms;
    LoadRun(ms, {Pl(100), Pl(50).risk(10)}, 0, 1000, [](AnalysisSettings& s) {
        s.psMethod = kPSFixedRisk;
        s.riskPercent = 2;
    });
    const RunResult r = Calc(ms);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.sizingError, 4);
    // 2 % of 1000 over a risk of 10 per unit.
    EXPECT_EQ(Units(ms), (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(Curve(ms), (std::vector<double>{1000, 1000, 1100}));
    EXPECT_EQ(ms.tradeNetRisks[1], -20);
}

TEST(EquityRun, FixedRatioStartsFromTheFirstRegularTrade)
{
    // A leading deposit has no sizing parameters; the level still starts at
    // the initial size 1 (thresholds 11000 and 10000).
    MarketSystem ms;
    LoadRun(ms, {Pl(500).type(TradeAddWithAmount).dir(0), Pl(100), Pl(100)}, 0, 10000,
            [](AnalysisSettings& s) {
                s.psMethod = kPSFixedRatio;
                s.ratioDelta = 1000;
                s.ratioInitialSize = 1;
                s.ratioDecreaseFraction = 1;
            });
    EXPECT_EQ(Calc(ms).result, 1);
    EXPECT_EQ(Units(ms), (std::vector<int32_t>{0, 1, 1}));
    EXPECT_EQ(Curve(ms), (std::vector<double>{10000, 10500, 10600, 10700}));
}

// ---- repeated runs --------------------------------------------------------------------------

void ExpectSameRun(const MarketSystem& a, const MarketSystem& b)
{
    EXPECT_EQ(Curve(a), Curve(b));
    EXPECT_EQ(FirstPass(a), FirstPass(b));
    EXPECT_EQ(Units(a), Units(b));
    EXPECT_EQ(Net(a), Net(b));
    EXPECT_EQ(EntryEquity(a), EntryEquity(b));
    EXPECT_EQ(OpenCounts(a), OpenCounts(b));
    EXPECT_EQ(Streaks(a), Streaks(b));
    EXPECT_EQ(TotalValues(a), TotalValues(b));
    EXPECT_EQ(Head(a.tradeMargins, 6), Head(b.tradeMargins, 6));
    EXPECT_EQ(Head(a.totalMargins, 6), Head(b.totalMargins, 6));
    EXPECT_EQ(Head(a.tradeNetRisks, 6), Head(b.tradeNetRisks, 6));
}

class RepeatedRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Overlapping stock trades with margin, risks, a rule and a position
        // limit: every piece of run state is used.
        LoadRun(ms,
                {Pl(300).entry(10).risk(50).dates(D(1), D(4)),
                 Pl(-200).entry(20).risk(40).dates(D(2), D(4)),
                 Pl(150).entry(15).risk(30).dates(D(3), D(6)),
                 Pl(-100).entry(12).risk(20).dates(D(5), D(8)),
                 Pl(80).entry(11).risk(10).dates(D(7), D(9)),
                 Pl(60).entry(9).risk(10).dates(D(9), D(10))},
                1, 5000, [](AnalysisSettings& s) {
                    s.vehicle = 1;
                    s.psMethod = kPSFixedRisk;
                    s.riskPercent = 2;
                    s.openPositionLimitOn = 1;
                    s.maxOpenPositions = 2;
                    s.dependRules.type = kDependAddUnitsAfterLoss;
                    s.dependRules.addLossCount = 1;
                    s.dependRules.addLossUnits = 1;
                    s.decreaseRuleOn = 1;
                    s.decreasePercent = 50;
                    s.maLength = 2;
                });
    }
    MarketSystem ms;
};

TEST_F(RepeatedRun, SecondRunAndCopyGiveTheSameResults)
{
    ASSERT_EQ(Calc(ms).result, 1);
    MarketSystem first(ms);
    Calc(first);
    ExpectSameRun(ms, first);
    Calc(ms);
    ExpectSameRun(ms, first);
}

TEST_F(RepeatedRun, AllocatesNothingOnceItsBuffersExist)
{
    Calc(ms);
    gAllocations = 0;
    gCountAllocations = true;
    const RunResult r = Calc(ms);
    gCountAllocations = false;
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(gAllocations.load(), 0);
}

} // namespace
} // namespace keq
