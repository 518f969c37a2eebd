/*
 * Checks how MarketSystem sets itself up, resets, copies, appends and reads its series. The
 * RunSystem fixture fills every series and run field as a finished three-trade run would, so the
 * copy and assignment tests can tell which fields carry over, which are rebuilt zero-filled, and
 * which the target keeps. ScopedEnv sets LC_ALL around the tests that depend on the user's default
 * locale. The accessor and date-lookup tests rely on the fixture's numbers: four points on 1 to 4
 * January with equity 1000 to 1030. The cache tests trace the conversion of percentage trades into
 * money against the running equity.
 */
#include "engine/market_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/locale_info.h"
#include "support/market_system_fixtures.h"

namespace keq {
namespace {

// ---- helpers -----------------------------------------------------------------

using test::LoadTrades;
using test::T;

// Sets an environment variable for the lifetime of the object.
class ScopedEnv {
public:
    // Saves any earlier value before overwriting it, so the destructor can put the environment
    // back the way it was; the last argument 1 makes setenv replace an existing value.
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        // The getenv pointer can go stale once setenv runs, so the old value is copied into a
        // string here.
        if (const char* old = std::getenv(name))
            old_ = old;
        setenv(name, value, 1);
    }
    ~ScopedEnv()
    {
        // A variable that had no value before is unset rather than set to an empty string, so
        // later tests see the same environment as before.
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive this object; the tests pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

// Builds a date at hour h, with minutes and seconds zero; the fixture's points and the lookup
// queries both use it.
OleDate Day(int y, int m, int d, int h = 0)
{
    return OleDate::fromParts(y, m, d, h, 0, 0);
}

// A system as a finished run of three trades leaves it: every series holds
// values, the run state is set, and everything that copies must not carry
// over is set as well.
class RunSystem : public ::testing::Test {
protected:
    // Three trades give four points: point 0 is the start, and point k follows trade k-1.
    void SetUp() override
    {
        LoadTrades(ms, {T().pl(100).size(1), T().pl(-50).size(2), T().pl(70).size(1)});
        ms.pointCount = 4;
        for (int k = 0; k < 4; ++k) {
            // Equity 1000, 1010, 1020, 1030 on 1 to 4 January; the accessor, interpolation and
            // nearest-point tests all read these values.
            ms.equityCurve[k] = 1000.0 + 10 * k;
            ms.firstPassEquity[k] = 2000.0 + k;
            // Drawdowns 0, -1, -2, -3 and percents of exactly half of them, which the accessor
            // test checks as drawdown times 0.5.
            ms.pointDrawdowns[k] = -1.0 * k;
            ms.pointDrawdownPercents[k] = -0.5 * k;
            ms.pointDates[k] = Day(2024, 1, 1 + k);
        }
        for (int p = 0; p < 3; ++p) {
            // Units 1, 2, 3, parameters 0.25, 0.5, 0.75 and net profits 5, 10, 15, so each
            // parameter equals its profit divided by 20.
            ms.tradeUnits[p] = p + 1;
            ms.tradePSParameters[p] = 0.25 * (p + 1);
            ms.tradeNetProfits[p] = 5.0 * (p + 1);
            ms.tradeNetRisks[p] = -2.0;
            ms.tradeMargins[p] = 7.0;
            ms.streakCounts[p] = 1;
            ms.openPositionCounts[p] = 1;
        }
        ms.name = "Breakout";
        ms.tradesFilePath = "/data/breakout.csv";
        ms.tradesFromFile = 1;
        ms.tradesUnsaved = 1;
        ms.autoReload = 1;
        ms.reloadDays = OleDateSpan(0.5);
        ms.tradesFileFormat.SetDefault();
        ms.accountLcid = kLcidGerman;
        ms.fileLcid = kLcidEnglishUS;
        ms.isCombined = 1;
        // Each run flag is set to 1 so the copy test can separate flags that are copied (busy,
        // cancel) from those that are not (saveBest, changedOnLoad).
        ms.busy = 1;
        ms.cancel = 1;
        ms.saveBest = 1;
        ms.changedOnLoad = 1;
        ms.monteCarloResult = 1;
        ms.statusText = "Monte Carlo analysis cancelled.";
        ms.largestLossPerUnit = 50.0;
        ms.maxDrawdownPerUnit = 75.0;
        ms.ratioLevel = 3;
        ms.equity = 1030.0;
        ms.portfolioPositions = {4, 9, 11};
        ms.mcHighCurve = {1000, 1100, 1200, 1300};
        ms.mcLowCurve = {1000, 900, 800, 700};
        ms.mcMidCurve = {1000, 1000, 1000, 1000};
        ms.analysis.startingEquity = 1000.0;
        ms.analysis.psMethod = kPSFixedRisk;
        ms.analysis.optimAllTrades[2].resultPresent = 1;
        ms.analysis.optimAllTrades[2].optimalParameter = 1.75;
        // Built last so cachesValid is 1, which lets the copy tests show that the cache is not
        // carried over.
        ms.BuildTradeCache();
    }

    // Each test gets a fresh system from SetUp.
    MarketSystem ms;
};

// ---- construction and reset ----------------------------------------------------

TEST(MarketSystemTest, NewSystemIsEmptyWithDefaults)
{
    // Pins the locale so construction does not depend on the environment running the test.
    ScopedEnv env("LC_ALL", "C");
    MarketSystem ms;
    EXPECT_EQ(ms.name, "NA");
    EXPECT_EQ(ms.tradesFilePath, "Undef");
    EXPECT_EQ(ms.tradesFileFormat.commaDelimiter, 1);
    EXPECT_EQ(ms.tradesFileFormat.columnCount, 0);
    // Index 999 must exist, so the format holds at least 1000 column codes, each defaulting to
    // ColSkip.
    EXPECT_EQ(ms.tradesFileFormat.columnCodes[999], ColSkip);
    EXPECT_EQ(ms.pointCount, 0);
    EXPECT_EQ(ms.sequence.tradeCount, 0);
    EXPECT_TRUE(ms.equityCurve.empty());
    EXPECT_EQ(ms.busy.load() + ms.cancel.load() + ms.saveBest.load(), 0);
    EXPECT_EQ(
        ms.tradesFromFile + ms.tradesUnsaved + ms.autoReload + ms.changedOnLoad + ms.isCombined, 0);
    EXPECT_TRUE(ms.reloadDays.isValid());
    EXPECT_EQ(ms.reloadDays.totalDays(), 0.0);
    EXPECT_TRUE(ms.currentDate.isValid());
    EXPECT_EQ(ms.currentDate.value(), 0.0);
    EXPECT_EQ(ms.cachesValid, 0);
    // The statistics records are usable at once.
    EXPECT_EQ(ms.analysis.statsAll.GetMetric(0), 0.0);
}

TEST(MarketSystemTest, ResetToNoTradesForgetsIdentityAndTakesUserLocale)
{
    // Each locale is paired with the lcid that Reset must take from it; "C" reads as English US.
    for (const auto& [localeName, expected] : std::vector<std::pair<const char*, Lcid>>{
             {"C", kLcidEnglishUS}, {"de_DE.UTF-8", kLcidGerman}}) {
        SCOPED_TRACE(localeName);
        ScopedEnv env("LC_ALL", localeName);
        MarketSystem ms;
        LoadTrades(ms, {T().pl(10), T().pl(20)});
        ms.name = "Trend";
        ms.isCombined = 1;
        ms.busy = 1;
        ms.cancel = 1;
        ms.saveBest = 1;
        // 2057 matches neither expected value, so the checks below show that Reset replaced both
        // locales.
        ms.accountLcid = ms.fileLcid = 2057;
        ms.pointCount = 3;
        ms.portfolioPositions = {1, 2};

        // With the first argument 1, Reset drops the name, the combined flag, the run flags and
        // the trades, and takes the user's default lcid for both locales.
        ms.Reset(1, 0, 0, 1, 0, 0);
        EXPECT_EQ(ms.pointCount, 0);
        EXPECT_EQ(ms.name, "NA");
        EXPECT_EQ(ms.isCombined, 0);
        EXPECT_EQ(ms.busy.load() + ms.cancel.load() + ms.saveBest.load(), 0);
        EXPECT_EQ(ms.accountLcid, expected);
        EXPECT_EQ(ms.fileLcid, expected);
        EXPECT_EQ(ms.accountLcid, UserDefaultLcid());
        EXPECT_EQ(ms.sequence.tradeCount, 0);
        EXPECT_TRUE(ms.portfolioPositions.empty());
        EXPECT_TRUE(ms.equityCurve.empty());
        EXPECT_TRUE(ms.tradeUnits.empty());
        // On empty series, every accessor and the date lookup return 0 instead of reading past the
        // vectors.
        EXPECT_EQ(ms.GetEquityAt(0), 0.0);
        EXPECT_EQ(ms.GetUnitsAt(0), 0);
        EXPECT_EQ(ms.GetDrawdown(0), 0.0);
        EXPECT_EQ(ms.GetTradeProfit(0), 0.0);
        EXPECT_EQ(ms.FindTradeAtDate(Day(2024, 1, 1), 1), 0);
    }
}

TEST(MarketSystemTest, ResetWithTradesSizesZeroFilledSeriesAndKeepsIdentity)
{
    MarketSystem ms;
    LoadTrades(ms, {T().pl(10), T().pl(20), T().pl(30)});
    ms.name = "Trend";
    ms.equityCurve[1] = 5.0;
    ms.tradeUnits[0] = 4;
    ms.portfolioPositions = {1, 2, 3};
    ms.analysis.startingEquity = 25000.0;
    ms.analysis.statsAll.SetMetric(0, 99.0);
    ms.BuildTradeCache();

    // Keeps the name and sizes the series for three trades: four points and three positions, all
    // zero. With the fifth argument 1 the analysis settings survive while the statistics are
    // cleared.
    ms.Reset(0, 1, 1, 1, 1, 3);
    EXPECT_EQ(ms.name, "Trend");
    EXPECT_EQ(ms.sequence.tradeCount, 3);
    for (const auto* points :
         {&ms.equityCurve, &ms.firstPassEquity, &ms.pointDrawdowns, &ms.pointDrawdownPercents}) {
        ASSERT_EQ(points->size(), 4u);
        EXPECT_EQ((*points)[1], 0.0);
    }
    EXPECT_EQ(ms.pointDates.size(), 4u);
    for (const auto* series : {&ms.tradePSParameters, &ms.tradeNetProfits, &ms.tradeNetRisks,
                               &ms.tradeSlippages, &ms.tradeCommissions, &ms.tradeMargins,
                               &ms.totalMargins, &ms.totalPositionValues, &ms.entryEquities})
        EXPECT_EQ(series->size(), 3u);
    EXPECT_EQ(ms.tradeUnits, std::vector<int32_t>(3, 0));
    EXPECT_EQ(ms.streakCounts.size(), 3u);
    EXPECT_EQ(ms.openPositionCounts.size(), 3u);
    EXPECT_TRUE(ms.portfolioPositions.empty());
    EXPECT_EQ(ms.cachesValid, 0);
    EXPECT_TRUE(ms.profitCache.empty());
    // Results cleared, settings kept.
    EXPECT_EQ(ms.analysis.statsAll.GetMetric(0), 0.0);
    EXPECT_EQ(ms.analysis.startingEquity, 25000.0);

    // With the fifth argument 0 the starting equity goes back to the AnalysisSettings default.
    ms.Reset(0, 1, 1, 1, 0, 3);
    EXPECT_EQ(ms.analysis.startingEquity, AnalysisSettings().startingEquity);
}

TEST(MarketSystemTest, ResetForReadKeepsNameAndLocalesOfAnEmptyRead)
{
    MarketSystem ms;
    LoadTrades(ms, {T().pl(10), T().pl(20)});
    ms.name = "Trend";
    ms.accountLcid = kLcidGerman;
    ms.fileLcid = 2057;
    // The trade reader sees the system through this interface, and tradeList hands back the
    // system's own sequence.
    TradeListTarget& target = ms;
    EXPECT_EQ(target.fileLcid(), 2057u);
    EXPECT_EQ(&target.tradeList(), &ms.sequence);

    // Unlike Reset(1, ...), emptying the list for a read keeps the name and both locales.
    target.resetForRead(0, 0);
    EXPECT_EQ(ms.sequence.tradeCount, 0);
    EXPECT_EQ(ms.name, "Trend");
    EXPECT_EQ(ms.accountLcid, kLcidGerman);
    EXPECT_EQ(ms.fileLcid, 2057u);
    EXPECT_EQ(ms.pointCount, 0);

    LoadTrades(ms, {T().pl(10), T().pl(20)});
    ms.analysis.startingEquity = 777.0;
    // Capacity 5 with the second argument 1 keeps the two trades, sizes the equity curve to
    // capacity plus one (6), and leaves the settings alone.
    target.resetForRead(5, 1);
    EXPECT_EQ(ms.sequence.tradeCount, 2);
    EXPECT_EQ(ms.sequence.capacity, 5);
    EXPECT_EQ(ms.equityCurve.size(), 6u);
    EXPECT_EQ(ms.analysis.startingEquity, 777.0);

    // A second argument of 0 drops the trades while still taking the new capacity.
    target.resetForRead(4, 0);
    EXPECT_EQ(ms.sequence.tradeCount, 0);
    EXPECT_EQ(ms.sequence.capacity, 4);

    ms.tradesUnsaved = ms.changedOnLoad = 0;
    // A sort during the read marks the list both unsaved and changed on load.
    target.tradesSortedOnRead();
    EXPECT_EQ(ms.tradesUnsaved, 1);
    EXPECT_EQ(ms.changedOnLoad, 1);
}

TEST(MarketSystemTest, ResetMethodResultsClearsTheChosenRecords)
{
    struct Case {
        int32_t method;
        std::vector<int> cleared; // methods whose two records end without a result
    };
    std::vector<int> all;
    for (int m = 0; m < kPSMethodCount; ++m)
        all.push_back(m);
    // 999 clears every method, and an index in range clears only that method. Out-of-range values
    // such as 17, -1 and 998 clear nothing, so each record stays at 1.
    for (const Case& c :
         std::vector<Case>{{999, all}, {16, {16}}, {0, {0}}, {17, {}}, {-1, {}}, {998, {}}}) {
        SCOPED_TRACE(c.method);
        MarketSystem ms;
        for (int m = 0; m < kPSMethodCount; ++m)
            ms.analysis.optimAllTrades[m].resultPresent =
                ms.analysis.optimWalkForward[m].resultPresent = 1;
        ms.ResetMethodResults(c.method);
        for (int m = 0; m < kPSMethodCount; ++m) {
            const bool cleared =
                std::find(c.cleared.begin(), c.cleared.end(), m) != c.cleared.end();
            EXPECT_EQ(ms.analysis.optimAllTrades[m].resultPresent, cleared ? 0 : 1) << m;
            EXPECT_EQ(ms.analysis.optimWalkForward[m].resultPresent, cleared ? 0 : 1) << m;
        }
    }
}

// ---- copying -----------------------------------------------------------------

TEST_F(RunSystem, CopyTakesSettingsAndTradesButNoResults)
{
    // The copy constructor takes the settings, the trade list and the Monte Carlo curves, but
    // rebuilds the result series instead of copying them.
    const MarketSystem copy(ms);
    EXPECT_EQ(copy.name, "Breakout");
    EXPECT_EQ(copy.tradesFilePath, "/data/breakout.csv");
    EXPECT_EQ(copy.tradesFromFile, 1);
    EXPECT_EQ(copy.tradesUnsaved, 1);
    EXPECT_EQ(copy.autoReload, 1);
    EXPECT_EQ(copy.reloadDays.totalDays(), 0.5);
    EXPECT_TRUE(copy.tradesFileFormat.SameLayout(ms.tradesFileFormat));
    EXPECT_EQ(copy.accountLcid, kLcidGerman);
    EXPECT_EQ(copy.fileLcid, kLcidEnglishUS);
    EXPECT_EQ(copy.isCombined, 1);
    // busy and cancel copy across, while saveBest, checked below, starts at 0.
    EXPECT_EQ(copy.busy.load(), 1);
    EXPECT_EQ(copy.cancel.load(), 1);
    EXPECT_EQ(copy.pointCount, 4);
    EXPECT_EQ(copy.largestLossPerUnit, 50.0);
    EXPECT_EQ(copy.maxDrawdownPerUnit, 75.0);
    ASSERT_EQ(copy.sequence.tradeCount, 3);
    EXPECT_EQ(copy.sequence.trades[1].profitLoss, -50.0);
    EXPECT_EQ(copy.analysis.psMethod, kPSFixedRisk);
    EXPECT_EQ(copy.analysis.optimAllTrades[2].resultPresent, 1);
    EXPECT_EQ(copy.analysis.optimAllTrades[2].optimalParameter, 1.75);
    EXPECT_EQ(copy.mcHighCurve, ms.mcHighCurve);
    EXPECT_EQ(copy.mcLowCurve, ms.mcLowCurve);
    EXPECT_EQ(copy.mcMidCurve, ms.mcMidCurve);

    // Results are sized for the list, zero-filled.
    EXPECT_EQ(copy.equityCurve, std::vector<double>(4, 0.0));
    EXPECT_EQ(copy.firstPassEquity, std::vector<double>(4, 0.0));
    EXPECT_EQ(copy.pointDrawdowns, std::vector<double>(4, 0.0));
    EXPECT_EQ(copy.tradeUnits, std::vector<int32_t>(3, 0));
    EXPECT_EQ(copy.tradeNetProfits, std::vector<double>(3, 0.0));
    EXPECT_EQ(copy.tradeNetRisks, std::vector<double>(3, 0.0));
    EXPECT_EQ(copy.streakCounts, std::vector<int32_t>(3, 0));
    EXPECT_EQ(copy.openPositionCounts, std::vector<int32_t>(3, 0));
    // Dates are sized to the four points but left null, like the other series.
    EXPECT_EQ(copy.pointDates.size(), 4u);
    EXPECT_TRUE(copy.pointDates[1].isNull());

    // Not copied.
    EXPECT_EQ(copy.saveBest.load(), 0);
    // Per-run fields start empty in the copy: change flags, Monte Carlo status, ratio level,
    // equity, the portfolio map and the caches.
    EXPECT_EQ(copy.changedOnLoad, 0);
    EXPECT_EQ(copy.monteCarloResult, 0);
    EXPECT_TRUE(copy.statusText.empty());
    EXPECT_EQ(copy.ratioLevel, 0);
    EXPECT_EQ(copy.equity, 0.0);
    EXPECT_TRUE(copy.portfolioPositions.empty());
    EXPECT_EQ(copy.cachesValid, 0);
    EXPECT_TRUE(copy.profitCache.empty());
}

TEST_F(RunSystem, AssignmentKeepsTheTargetsOwnRunFields)
{
    MarketSystem target;
    LoadTrades(target, {T().pl(1), T().pl(2), T().pl(3), T().pl(4), T().pl(5)});
    target.statusText = "Monte Carlo analysis failed.";
    target.monteCarloResult = 7;
    target.saveBest = 1;
    target.changedOnLoad = 1;
    target.portfolioPositions = {0, 1, 2, 3, 4};
    target.equityCurve[2] = 3.0;

    // Assignment takes settings, trades and curves from the source and resizes the series to its
    // list (4 points, 3 units). It keeps the target's status text, Monte Carlo result, saveBest
    // and changedOnLoad, and it clears the portfolio map and caches.
    target = ms;
    EXPECT_EQ(target.name, "Breakout");
    EXPECT_EQ(target.sequence.tradeCount, 3);
    EXPECT_EQ(target.equityCurve, std::vector<double>(4, 0.0));
    EXPECT_EQ(target.tradeUnits.size(), 3u);
    EXPECT_EQ(target.mcMidCurve, ms.mcMidCurve);
    EXPECT_EQ(target.busy.load(), 1);
    EXPECT_EQ(target.statusText, "Monte Carlo analysis failed.");
    EXPECT_EQ(target.monteCarloResult, 7);
    EXPECT_EQ(target.saveBest.load(), 1);
    EXPECT_EQ(target.changedOnLoad, 1);
    EXPECT_TRUE(target.portfolioPositions.empty());
    EXPECT_EQ(target.cachesValid, 0);
}

TEST_F(RunSystem, CopyOfAnEmptyOrderHasNoMonteCarloCurves)
{
    // SetRange(0, -1) leaves an order of length 0, and that is what stops the Monte Carlo curves
    // from being copied.
    ms.sequence.SetRange(0, -1);
    ASSERT_EQ(ms.sequence.orderLength, 0);
    MarketSystem target;
    target.mcHighCurve = {1.0, 2.0};
    target = ms;
    EXPECT_TRUE(target.mcHighCurve.empty());
    EXPECT_TRUE(target.mcLowCurve.empty());
    EXPECT_TRUE(target.mcMidCurve.empty());
    // The series still follow the list's capacity.
    EXPECT_EQ(target.equityCurve.size(), 4u);
}

// ---- appending -----------------------------------------------------------------

TEST(MarketSystemTest, AppendTradesMergesListsAndFlags)
{
    MarketSystem target;
    LoadTrades(target, {T().pl(10), T().pl(20)});
    target.name = "Base";
    target.busy = 1;
    target.cancel = 1;
    target.equityCurve[1] = 9.0;

    MarketSystem empty;
    // Appending a system with no trades leaves everything untouched, including the flags and the
    // existing curve values.
    target.AppendTrades(empty);
    EXPECT_EQ(target.sequence.tradeCount, 2);
    EXPECT_EQ(target.busy.load(), 1);
    EXPECT_EQ(target.equityCurve[1], 9.0);

    MarketSystem other;
    LoadTrades(other, {T().pl(30), T().pl(40), T().pl(50)});
    other.isCombined = 1;
    // Appending two and three trades gives five, in order. isCombined picks up the source's 1,
    // busy and cancel are cleared, the name stays, and the series are rebuilt zero-filled for 6
    // points.
    target.AppendTrades(other);
    EXPECT_EQ(target.sequence.tradeCount, 5);
    EXPECT_EQ(target.sequence.trades[4].profitLoss, 50.0);
    EXPECT_EQ(target.isCombined, 1);
    EXPECT_EQ(target.busy.load(), 0);
    EXPECT_EQ(target.cancel.load(), 0);
    EXPECT_EQ(target.name, "Base");
    EXPECT_EQ(target.equityCurve, std::vector<double>(6, 0.0));
    EXPECT_EQ(target.tradeUnits.size(), 5u);

    // A combined target stays combined whatever it appends.
    MarketSystem plain;
    LoadTrades(plain, {T().pl(60)});
    // The target was already combined, so appending a plain system does not clear the flag.
    target.AppendTrades(plain);
    EXPECT_EQ(target.isCombined, 1);
    EXPECT_EQ(target.sequence.tradeCount, 6);
}

// ---- accessors -----------------------------------------------------------------

TEST_F(RunSystem, AccessorsReadWithinThePointCountAndTheSeries)
{
    struct Case {
        int32_t index;
        double equity, drawdown, units, profit;
    };
    // Point count 4 (three trades): points 0..3, positions 0..2.
    for (const Case& c : std::vector<Case>{{-1, 0, 0, 0, 0},
                                           {0, 1000, 0, 1, 5},
                                           {2, 1020, -2, 3, 15},
                                           {3, 1030, -3, 0, 0},
                                           {4, 0, 0, 0, 0},
                                           {1000, 0, 0, 0, 0}}) {
        SCOPED_TRACE(c.index);
        // Point readers cover indexes 0 to 3, so index 3 gives 1030, while trade readers cover
        // only 0 to 2. For example, index 2 gives units 3, profit 15 and parameter 15 / 20 = 0.75.
        // Negative and too-large indexes give 0.
        EXPECT_EQ(ms.GetEquityAt(c.index), c.equity);
        EXPECT_EQ(ms.GetDrawdown(c.index), c.drawdown);
        EXPECT_EQ(ms.GetPercentDrawdown(c.index), c.drawdown * 0.5);
        EXPECT_EQ(ms.GetUnitsAt(c.index), c.units);
        EXPECT_EQ(ms.GetTradeProfit(c.index), c.profit);
        EXPECT_EQ(ms.GetTradeParameter(c.index), c.profit / 20.0);
    }

    // A point count the series no longer cover (as after a failed load)
    // reads nothing beyond them.
    ms.pointCount = 50;
    // With pointCount 50, the equity vector still has 4 entries and units 3, so index 10 and units
    // index 3 read 0, and the date clamps to the last stored point.
    EXPECT_EQ(ms.GetEquityAt(10), 0.0);
    EXPECT_EQ(ms.GetUnitsAt(3), 0);
    EXPECT_EQ(ms.GetTradeDate(10), ms.pointDates[3]);
}

TEST_F(RunSystem, TradeDateFallsBackToTheNearestPoint)
{
    // Indexes are clamped to 0..3, so 4 and 99 give the last date and -3 gives the first.
    EXPECT_EQ(ms.GetTradeDate(1), Day(2024, 1, 2));
    EXPECT_EQ(ms.GetTradeDate(4), Day(2024, 1, 4));
    EXPECT_EQ(ms.GetTradeDate(99), Day(2024, 1, 4));
    EXPECT_EQ(ms.GetTradeDate(-3), Day(2024, 1, 1));
    ms.pointCount = 0;
    // With no points the date returned is still valid.
    EXPECT_TRUE(ms.GetTradeDate(0).isValid());
}

TEST_F(RunSystem, EquityAtDateInterpolatesOverThePointDates)
{
    // Interpolation runs only over a chronological list, and otherwise returns 0 with undated set
    // to 1.
    ms.sequence.chronological = 1;
    // Points: 1 Jan 1000, 2 Jan 1010, 3 Jan 1020, 4 Jan 1030 (all at 00:00).
    struct Case {
        OleDate date;
        double equity;
    };
    for (const Case& c : std::vector<Case>{{Day(2024, 1, 2, 12), 1015.0},
                                           {Day(2024, 1, 3), 1020.0},
                                           {Day(2023, 12, 31), 990.0},
                                           {Day(2024, 1, 6), 1050.0},
                                           {Day(2024, 1, 1), 1000.0}}) {
        int32_t undated = -1;
        // Linear over each segment and extended past both ends. For example, 2 Jan 12:00 lies
        // halfway from 1010 to 1020, giving 1015. 31 Dec is one day before the first point, giving
        // 1000 - 10 = 990, and 6 Jan is two days past 4 Jan, giving 1030 + 20 = 1050.
        EXPECT_DOUBLE_EQ(ms.GetEquityAtDate(c.date, undated), c.equity);
        EXPECT_EQ(undated, 0);
    }

    // Equal dates give a flat segment.
    ms.pointDates[3] = ms.pointDates[2];
    // With the last two dates equal, the final segment has no slope, and a later date reads 1020
    // rather than 1030.
    int32_t undated = 0;
    EXPECT_DOUBLE_EQ(ms.GetEquityAtDate(Day(2024, 1, 5), undated), 1020.0);

    // Too few points for a segment.
    ms.pointCount = 1;
    // One point gives its own equity, and no points give 0.
    EXPECT_EQ(ms.GetEquityAtDate(Day(2024, 1, 5), undated), 1000.0);
    ms.pointCount = 0;
    EXPECT_EQ(ms.GetEquityAtDate(Day(2024, 1, 5), undated), 0.0);

    ms.pointCount = 4;
    ms.sequence.chronological = 0;
    EXPECT_EQ(ms.GetEquityAtDate(Day(2024, 1, 2), undated), 0.0);
    EXPECT_EQ(undated, 1);
}

TEST_F(RunSystem, FindTradeAtDateTakesTheNearestPoint)
{
    struct Case {
        OleDate date;
        int32_t tie;
        int32_t point;
    };
    // A tie of 1 takes the earlier point at the exact midpoint and 0 takes the later. 3 Jan 13:00
    // lies 13 hours after point 2 and 11 hours before point 3, so it picks 3. Dates outside the
    // range clamp to the first or last point.
    for (const Case& c : std::vector<Case>{{Day(2024, 1, 2, 12), 1, 1}, // halfway: earlier
                                           {Day(2024, 1, 2, 12), 0, 2}, // halfway: later
                                           {Day(2024, 1, 3, 11), 0, 2},
                                           {Day(2024, 1, 3, 13), 1, 3},
                                           {Day(2024, 1, 3), 0, 2},
                                           {Day(2023, 6, 1), 0, 0},
                                           {Day(2025, 6, 1), 1, 3}}) {
        SCOPED_TRACE(c.point);
        ms.portfolioPositions.clear();
        EXPECT_EQ(ms.FindTradeAtDate(c.date, c.tie), c.point);
        // Through the trade-number map {4, 9, 11}.
        ms.portfolioPositions = {4, 9, 11};
        // Point 0 stays 0, and point p above 0 maps to portfolioPositions[p - 1] + 1; for example,
        // point 2 gives 9 + 1 = 10.
        const int32_t mapped = c.point == 0 ? 0 : ms.portfolioPositions[c.point - 1] + 1;
        EXPECT_EQ(ms.FindTradeAtDate(c.date, c.tie), mapped);
    }
}

TEST_F(RunSystem, FindTradeAtDateWithEqualDatesComparesFirstAndLastOnly)
{
    // When every date is the same, the lookup compares only the first and last points: a tie of 1
    // gives 0, and a tie of 0 or any later date gives 3.
    for (auto& d : ms.pointDates)
        d = Day(2024, 3, 1);
    ms.portfolioPositions.clear();
    EXPECT_EQ(ms.FindTradeAtDate(Day(2024, 3, 1), 1), 0);
    EXPECT_EQ(ms.FindTradeAtDate(Day(2024, 3, 1), 0), 3);
    EXPECT_EQ(ms.FindTradeAtDate(Day(2024, 3, 2), 0), 3);
}

TEST(MarketSystemTest, PortfolioPositionFollowsTheMap)
{
    MarketSystem ms;
    // With an empty map the index comes back unchanged, even when negative. With {3, 5, 8}, index
    // k gives map[k - 1] + 1 (1 gives 4, 3 gives 9), indexes past the map give the last mapping,
    // 9, and 0 stays 0.
    EXPECT_EQ(ms.GetPortfolioPosition(0), 0.0);
    EXPECT_EQ(ms.GetPortfolioPosition(7), 7.0);
    EXPECT_EQ(ms.GetPortfolioPosition(-2), -2.0);
    ms.portfolioPositions = {3, 5, 8};
    EXPECT_EQ(ms.GetPortfolioPosition(0), 0.0);
    EXPECT_EQ(ms.GetPortfolioPosition(1), 4.0);
    EXPECT_EQ(ms.GetPortfolioPosition(3), 9.0);
    EXPECT_EQ(ms.GetPortfolioPosition(4), 9.0);
}

// ---- percent caches -------------------------------------------------------------

TEST(MarketSystemTest, TradeCacheConvertsPercentagesAgainstRunningEquity)
{
    MarketSystem ms;
    LoadTrades(ms,
               {
                   T().pl(10).entry(50).risk(2), // 200 units x 5 = 1000; risk 2 % of 10000
                   T().pl(-5).exit(95).dir(1),   // reference 100: 110 units x -5 = -550
                   T().pl(2).size(10),           // 10 units x 20.9 = 209
                   T().pl(4),                    // no units: 4 % of 10659 = 426.36
                   T().pl(-100).exit(10).dir(1), // no entry price to rebuild: -100 % of equity
                   T().risk(3),                  // no profit/loss
               });
    ms.analysis.startingEquity = 10000.0;
    ms.analysis.vehicle = 1;
    ms.BuildTradeCache();

    // The cache holds one entry per trade, six here.
    ASSERT_EQ(ms.cachesValid, 1);
    ASSERT_EQ(ms.profitCache.size(), 6u);
    EXPECT_EQ(ms.unitsCache, (std::vector<int32_t>{200, 110, 10, 0, 0, 0}));
    EXPECT_DOUBLE_EQ(ms.profitCache[0], 1000.0);
    EXPECT_DOUBLE_EQ(ms.profitCache[1], -550.0);
    EXPECT_DOUBLE_EQ(ms.profitCache[2], 209.0);
    EXPECT_DOUBLE_EQ(ms.profitCache[3], 426.36);
    // The total loss takes all of the running equity, 10659 + 426.36 = 11085.36, which leaves 0.
    // That is why the last trade's risk converts to 0.
    EXPECT_DOUBLE_EQ(ms.profitCache[4], -11085.36);
    EXPECT_EQ(ms.profitCache[5], 0.0);
    EXPECT_DOUBLE_EQ(ms.riskCache[0], 200.0);
    EXPECT_DOUBLE_EQ(ms.riskCache[5], 0.0); // equity 0 after the total loss

    // Freeing empties every cache and marks it invalid, so a later run has to rebuild it.
    ms.FreeTradeCache();
    EXPECT_EQ(ms.cachesValid, 0);
    EXPECT_TRUE(ms.profitCache.empty());
    EXPECT_TRUE(ms.unitsCache.empty());
}

TEST(MarketSystemTest, TradeCacheAdvancesEquityAfterCosts)
{
    MarketSystem ms;
    // Each trade gains 10 % of its entry price 50, so 5 per unit.
    LoadTrades(ms, {T().pl(10).entry(50), T().pl(10).entry(50)});
    ms.analysis.startingEquity = 10000.0;
    ms.analysis.vehicle = 1;
    ms.analysis.commission = 100.0;
    ms.analysis.commissionPerTrade = 1;
    ms.BuildTradeCache();
    // 10000 + 1000 - 100 = 10900 buys 218 units of the second trade.
    EXPECT_EQ(ms.unitsCache[1], 218);
    // The commission is taken off before the second trade is sized: 10900 / 50 = 218 units, and
    // 218 units times 5 gives 1090.
    EXPECT_DOUBLE_EQ(ms.profitCache[1], 1090.0);
}

} // namespace
} // namespace keq
