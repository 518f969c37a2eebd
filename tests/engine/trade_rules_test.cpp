/*
 * Checks the sizing rules of MarketSystem: dependency rules driven by win/loss streak counts,
 * periodic profit/loss rules over days to years, period-change counting across year ends, and
 * equity-crossover rules against a moving average of the first-pass equity curve. The RulesTest
 * fixture loads n plain trades and resets the run. Each test then writes the run state the rules
 * read, such as streakCounts, addedUnits, currentDate and firstPassEquity, directly before calling
 * a rule. Table cases hold hand-worked results. Two tests compare the rules on random data with a
 * direct recomputation.
 */
#include "engine/market_system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace keq {
namespace {

// A market system with n plain trades in identity order and its series
// sized; the tests then write the run state the rules read.
class RulesTest : public ::testing::Test {
protected:
    // Resizes the sequence for n trades, adds n identical ones, sets the chronology flag and
    // resets the run for n positions. The ASSERT only ends this helper, so the calling test
    // carries on after a failure here.
    void Load(int32_t n, int32_t chronological)
    {
        ms.sequence.Resize(0, 0, n);
        for (int32_t i = 0; i < n; ++i)
            ms.sequence.AddTrade(100, 1, 0, 1, 0, 0, OleDate(), 0, 0, OleDate(), 0, 0, 1, "", 0, 1,
                                 0);
        ms.sequence.chronological = chronological;
        ms.Reset(0, 1, 1, 0, 1, n);
        ASSERT_EQ(ms.sequence.GetOrderLength(), n);
    }
    // Turns on lot rounding with the given lot size; unit changes from the rules then come in
    // multiples of it, e.g. 2 units x lot 100 = 200.
    void TradeInUnits(int32_t lot)
    {
        ms.analysis.roundLots = 1;
        ms.analysis.lotSize = lot;
    }

    MarketSystem ms;
};

// ---- dependency rules ------------------------------------------------------------

struct DependOutcome {
    double adjustment = 0;
    int32_t skip = 0;
};

// Clears dependencySkip first so the flag check below covers only this call; the equity argument
// is 0.
DependOutcome CheckDependency(MarketSystem& ms, int32_t lastExit, double base)
{
    DependOutcome out;
    ms.dependencySkip = 0;
    ms.CheckDependencyRule(0.0, lastExit, base, out.adjustment, out.skip);
    EXPECT_EQ(ms.dependencySkip, out.skip) << "the flag follows the skip";
    return out;
}

using DependSetup = std::function<void(DependRules&)>;

struct DependCase {
    const char* name;
    DependSetup setup;
    int32_t lot; // > 0: trade in units of this size
    // Position whose streak count the rules read; 6, one past the list, and -1 get no rule.
    int32_t lastExit;
    double base;
    // addedUnits before the call and the value expected after it; only cases involving rule 9
    // change it.
    int32_t addedBefore;
    double adjustment;
    int32_t skip;
    int32_t addedAfter;
};

// Streak counts of positions 0..5: W, W, L, L, L, W.
const std::vector<int32_t> kStreaks = {1, 2, -1, -2, -3, 1};

// Sets the rule type, then lets more fill in that rule's counts and, where needed, a second rule.
DependSetup Rule(
    int32_t type, DependSetup more = [](DependRules&) {})
{
    return [=](DependRules& d) {
        d.type = type;
        more(d);
    };
}

// Worked examples. Rule 3 with N 2 and M 3 at last exit 3 scans positions 3, 2 and 1, finds count
// 2 and skips, while M 2 stops before position 1. Rule 6 takes 50 % of base 8 = 4. Rule 9 at last
// exit 3 (count -2) raises addedUnits from 2 to 3 and returns 3, or 15 in lots of 5.
const DependCase kDependCases[] = {
    {"no rule", Rule(0), 0, 2, 8, 0, 0, 0, 0},
    {"1 after a loss skips", Rule(1), 0, 2, 8, 0, 0, 1, 0},
    {"1 after a win takes", Rule(1), 0, 1, 8, 0, 0, 0, 0},
    {"2 after a win skips", Rule(2), 0, 0, 8, 0, 0, 1, 0},
    {"2 after a loss takes", Rule(2), 0, 3, 8, 0, 0, 0, 0},
    {"3 N=2 M=1 after two wins",
     Rule(3,
          [](DependRules& d) {
              // Last exit 1 holds count 2, a second win, meeting N 2.
              d.skipWinCount = 2;
              d.skipWinTrades = 1;
          }),
     0, 1, 8, 0, 0, 1, 0},
    {"3 N=2 M=1 after one win",
     Rule(3,
          [](DependRules& d) {
              // Last exit 5 holds count 1, short of 2, and a window of 1 looks at nothing else.
              d.skipWinCount = 2;
              d.skipWinTrades = 1;
          }),
     0, 5, 8, 0, 0, 0, 0},
    {"3 N=2 M=3 sees position 1",
     Rule(3,
          [](DependRules& d) {
              d.skipWinCount = 2;
              d.skipWinTrades = 3;
          }),
     0, 3, 8, 0, 0, 1, 0},
    {"3 N=2 M=2 misses position 1",
     Rule(3,
          [](DependRules& d) {
              d.skipWinCount = 2;
              d.skipWinTrades = 2;
          }),
     0, 3, 8, 0, 0, 0, 0},
    {"3 window stops at position 0",
     Rule(3,
          [](DependRules& d) {
              d.skipWinCount = 2;
              // The window of 50 would run past position 0 and stops there; its count 1 is short
              // of 2.
              d.skipWinTrades = 50;
          }),
     0, 0, 8, 0, 0, 0, 0},
    {"4 N=3 M=1 after three losses",
     Rule(4,
          [](DependRules& d) {
              // Position 4 holds -3, three losses, meeting N 3.
              d.skipLossCount = 3;
              d.skipLossTrades = 1;
          }),
     0, 4, 8, 0, 0, 1, 0},
    {"4 N=3 M=1 after two losses",
     Rule(4,
          [](DependRules& d) {
              d.skipLossCount = 3;
              d.skipLossTrades = 1;
          }),
     0, 3, 8, 0, 0, 0, 0},
    {"4 N=3 M=2 one trade later",
     Rule(4,
          [](DependRules& d) {
              // With M 2, the window at last exit 5 reaches back to position 4's -3.
              d.skipLossCount = 3;
              d.skipLossTrades = 2;
          }),
     0, 5, 8, 0, 0, 1, 0},
    {"5 after N wins adds units",
     Rule(5,
          [](DependRules& d) {
              d.unitsWinCount = 2;
              d.unitsWinChange = 3;
          }),
     0, 1, 8, 0, 3, 0, 0},
    {"5 short of N wins",
     Rule(5,
          [](DependRules& d) {
              d.unitsWinCount = 2;
              d.unitsWinChange = 3;
          }),
     0, 0, 8, 0, 0, 0, 0},
    {"5 decrease",
     Rule(5,
          [](DependRules& d) {
              d.unitsWinCount = 2;
              d.unitsWinChange = 3;
              d.unitsWinDecrease = 1;
          }),
     0, 1, 8, 0, -3, 0, 0},
    {"5 in units of 100",
     Rule(5,
          [](DependRules& d) {
              // 3 units x lot 100 = 300.
              d.unitsWinCount = 2;
              d.unitsWinChange = 3;
          }),
     100, 1, 8, 0, 300, 0, 0},
    {"6 increase by percent",
     Rule(6,
          [](DependRules& d) {
              d.pctWinCount = 1;
              d.pctWinChange = 50;
          }),
     0, 0, 8, 0, 4, 0, 0},
    {"6 decrease by percent",
     Rule(6,
          [](DependRules& d) {
              d.pctWinCount = 1;
              d.pctWinChange = 50;
              d.pctWinDecrease = 1;
          }),
     0, 0, 8, 0, -4, 0, 0},
    {"6 decrease capped at 100",
     Rule(6,
          [](DependRules& d) {
              d.pctWinCount = 1;
              // 250 % of 8 would be 20; the decrease stops at 100 %, all 8 units.
              d.pctWinChange = 250;
              d.pctWinDecrease = 1;
          }),
     0, 0, 8, 0, -8, 0, 0},
    {"6 increase floored at -100",
     Rule(6,
          [](DependRules& d) {
              d.pctWinCount = 1;
              // A -150 % increase is floored at -100 %, also -8.
              d.pctWinChange = -150;
          }),
     0, 0, 8, 0, -8, 0, 0},
    {"6 percent ignores the unit size",
     Rule(6,
          [](DependRules& d) {
              d.pctWinCount = 1;
              d.pctWinChange = 50;
          }),
     100, 0, 8, 0, 4, 0, 0},
    {"6 after a loss",
     Rule(6,
          [](DependRules& d) {
              d.pctWinCount = 1;
              d.pctWinChange = 50;
          }),
     0, 2, 8, 0, 0, 0, 0},
    {"7 after N losses",
     Rule(7,
          [](DependRules& d) {
              d.unitsLossCount = 2;
              d.unitsLossChange = 2;
          }),
     0, 3, 8, 0, 2, 0, 0},
    {"7 short of N losses",
     Rule(7,
          [](DependRules& d) {
              d.unitsLossCount = 2;
              d.unitsLossChange = 2;
          }),
     0, 2, 8, 0, 0, 0, 0},
    {"7 decrease in units of 10",
     Rule(7,
          [](DependRules& d) {
              d.unitsLossCount = 2;
              d.unitsLossChange = 2;
              // Last exit 4 (-3) meets N 2: 2 units x lot 10 = 20, taken off.
              d.unitsLossDecrease = 1;
          }),
     10, 4, 8, 0, -20, 0, 0},
    {"8 after N losses",
     Rule(8,
          [](DependRules& d) {
              d.pctLossCount = 3;
              // 25 % of base 8 = 2, once position 4's -3 meets N 3.
              d.pctLossChange = 25;
          }),
     0, 4, 8, 0, 2, 0, 0},
    {"8 decrease",
     Rule(8,
          [](DependRules& d) {
              d.pctLossCount = 3;
              d.pctLossChange = 25;
              d.pctLossDecrease = 1;
          }),
     0, 4, 8, 0, -2, 0, 0},
    {"9 a loss of the streak raises",
     Rule(9,
          [](DependRules& d) {
              // Count -2 at last exit 3 meets 2, so addedUnits goes from 2 to 3, and that is
              // returned as the adjustment.
              d.addLossCount = 2;
              d.addLossUnits = 1;
          }),
     0, 3, 8, 2, 3, 0, 3},
    {"9 in units of 5",
     Rule(9,
          [](DependRules& d) {
              d.addLossCount = 2;
              d.addLossUnits = 1;
          }),
     5, 3, 8, 2, 15, 0, 3},
    {"9 a win lowers by the step",
     Rule(9,
          [](DependRules& d) {
              // A win lowers addedUnits by the step: 3 - 2 = 1.
              d.addLossCount = 2;
              d.addLossUnits = 2;
          }),
     0, 1, 8, 3, 1, 0, 1},
    {"9 never below 0",
     Rule(9,
          [](DependRules& d) {
              // 1 - 2 would be -1; addedUnits stops at 0.
              d.addLossCount = 2;
              d.addLossUnits = 2;
          }),
     0, 1, 8, 1, 0, 0, 0},
    {"9 a short loss streak keeps",
     Rule(9,
          [](DependRules& d) {
              d.addLossCount = 2;
              // Count -1 at last exit 2 is short of 2, so addedUnits stays at 2.
              d.addLossUnits = 1;
          }),
     0, 2, 8, 2, 2, 0, 2},
    {"last exit at n: no rule", Rule(1), 0, 6, 8, 0, 0, 0, 0},
    {"negative last exit: no rule", Rule(2), 0, -1, 8, 0, 0, 0, 0},
    // Counts come from the document unchecked: extreme values must neither
    // overflow nor wrap the added units (a count below 0 asks for no loss,
    // so every streak meets it).
    {"4 with the lowest count and window",
     Rule(4,
          [](DependRules& d) {
              d.skipLossCount = INT32_MIN;
              d.skipLossTrades = INT32_MIN;
          }),
     0, 4, 8, 0, 0, 0, 0},
    {"7 with the lowest count",
     Rule(7,
          [](DependRules& d) {
              d.unitsLossCount = INT32_MIN;
              d.unitsLossChange = 2;
          }),
     0, 4, 8, 0, 2, 0, 0},
    {"8 with the lowest count",
     Rule(8,
          [](DependRules& d) {
              d.pctLossCount = INT32_MIN;
              d.pctLossChange = 50;
          }),
     0, 4, 8, 0, 4, 0, 0},
    {"9 huge step saturates",
     Rule(9,
          [](DependRules& d) {
              d.addLossCount = 2;
              // INT32_MAX + INT32_MAX would overflow int32_t; addedUnits stays at INT32_MAX.
              d.addLossUnits = INT32_MAX;
          }),
     0, 3, 8, INT32_MAX, INT32_MAX, 0, INT32_MAX},
    {"9 lowest count always raises",
     Rule(9,
          [](DependRules& d) {
              d.addLossCount = INT32_MIN;
              d.addLossUnits = 1;
          }),
     0, 3, 8, 2, 3, 0, 3},
    // A second loss rule runs after the first and its adjustment wins.
    {"5 + 9: rule 9's 0 replaces rule 5",
     Rule(5,
          [](DependRules& d) {
              // At last exit 1 (a win), rule 5 gives +4; rule 9 then sees a win with no added
              // units, and its 0 replaces the 4.
              d.unitsWinCount = 1;
              d.unitsWinChange = 4;
              d.lossType = 9;
              d.addLossCount = 2;
              d.addLossUnits = 1;
          }),
     0, 1, 8, 0, 0, 0, 0},
    {"6 + 7: rule 7 idle keeps rule 6",
     Rule(6,
          [](DependRules& d) {
              d.pctWinCount = 1;
              d.pctWinChange = 50;
              // Last exit 1 is a win, so rule 7 does not act and rule 6's 50 % of 8 = 4 stands.
              d.lossType = 7;
              d.unitsLossCount = 2;
              d.unitsLossChange = 2;
          }),
     0, 1, 8, 0, 4, 0, 0},
    {"6 + 7: rule 7 acts",
     Rule(6,
          [](DependRules& d) {
              // Last exit 3 (-2): rule 6 is idle after a loss, and rule 7 adds 2.
              d.pctWinCount = 1;
              d.pctWinChange = 50;
              d.lossType = 7;
              d.unitsLossCount = 2;
              d.unitsLossChange = 2;
          }),
     0, 3, 8, 0, 2, 0, 0},
    {"5 + 8: decrease after a loss",
     Rule(5,
          [](DependRules& d) {
              // Last exit 2 (-1) meets one loss: rule 8 takes 50 % of 8 = 4 off.
              d.unitsWinCount = 1;
              d.unitsWinChange = 4;
              d.lossType = 8;
              d.pctLossCount = 1;
              d.pctLossChange = 50;
              d.pctLossDecrease = 1;
          }),
     0, 2, 8, 0, -4, 0, 0},
    {"3 + 4: the loss rule skips",
     Rule(3,
          [](DependRules& d) {
              d.skipWinCount = 2;
              d.skipWinTrades = 1;
              // Last exit 3 (-2) meets the loss rule's count of 2.
              d.lossType = 4;
              d.skipLossCount = 2;
              d.skipLossTrades = 1;
          }),
     0, 3, 8, 0, 0, 1, 0},
    {"3 + 4: the win rule skips",
     Rule(3,
          [](DependRules& d) {
              // Last exit 1 (count 2) meets the win rule's count of 2.
              d.skipWinCount = 2;
              d.skipWinTrades = 1;
              d.lossType = 4;
              d.skipLossCount = 2;
              d.skipLossTrades = 1;
          }),
     0, 1, 8, 0, 0, 1, 0},
    {"a win rule as second rule is ignored",
     Rule(0,
          [](DependRules& d) {
              // Type 5 in the loss slot adds nothing, even though last exit 1 is a win meeting N
              // 1.
              d.lossType = 5;
              d.unitsWinCount = 1;
              d.unitsWinChange = 4;
          }),
     0, 1, 8, 0, 0, 0, 0},
};

// One six-trade system serves all cases; before each check the rules are reset and the lot
// settings, streaks and addedUnits are rewritten.
TEST_F(RulesTest, DependencyRulesByType)
{
    Load(6, 0);
    for (const DependCase& c : kDependCases) {
        SCOPED_TRACE(c.name);
        ms.analysis.dependRules.Reset();
        c.setup(ms.analysis.dependRules);
        // A lot of 0 in the table means no rounding, with lot size 1.
        ms.analysis.roundLots = c.lot > 0 ? 1 : 0;
        ms.analysis.lotSize = c.lot > 0 ? c.lot : 1;
        ms.streakCounts = kStreaks;
        ms.addedUnits = c.addedBefore;
        const DependOutcome out = CheckDependency(ms, c.lastExit, c.base);
        EXPECT_DOUBLE_EQ(out.adjustment, c.adjustment);
        EXPECT_EQ(out.skip, c.skip);
        EXPECT_EQ(ms.addedUnits, c.addedAfter);
    }
}

// Sizes trade p after trade p-1 closed (lastExit 0 for the first), as a run
// of non-overlapping trades does, and returns what each trade got.
std::vector<DependOutcome> Walk(MarketSystem& ms, const std::vector<int32_t>& streaks)
{
    ms.streakCounts = streaks;
    ms.addedUnits = 0;
    std::vector<DependOutcome> out;
    for (int32_t p = 0; p < static_cast<int32_t>(streaks.size()); ++p)
        out.push_back(CheckDependency(ms, p == 0 ? 0 : p - 1, 10));
    return out;
}

// Trade p reads position p - 1. Trades 2 and 3 follow counts -1 and -2 and are skipped, trade 3
// although it is itself a win. Trade 4 follows that win and is taken.
TEST_F(RulesTest, PositiveDependencyWaitsForASkippedWinner)
{
    // W, L, L (skipped), W (skipped), W.
    Load(5, 0);
    ms.analysis.dependRules.type = kDependPositive;
    const auto out = Walk(ms, {1, -1, -2, 1, 2});
    const std::vector<int32_t> skips = {0, 0, 1, 1, 0};
    for (std::size_t p = 0; p < skips.size(); ++p)
        EXPECT_EQ(out[p].skip, skips[p]) << p;
}

// With N 2 and M 1, trades 2, 3 and 4 follow counts 2, 3 and 4 and are skipped; trade 5 follows -1
// and is taken.
TEST_F(RulesTest, SkipAfterWinsSkipsAgainWhileSkippedTradesWin)
{
    Load(6, 0);
    DependRules& d = ms.analysis.dependRules;
    d.type = kDependSkipAfterWins;
    d.skipWinCount = 2;
    d.skipWinTrades = 1;
    const auto out = Walk(ms, {1, 2, 3, 4, -1, 1});
    const std::vector<int32_t> skips = {0, 0, 1, 1, 1, 0};
    for (std::size_t p = 0; p < skips.size(); ++p)
        EXPECT_EQ(out[p].skip, skips[p]) << p;
}

TEST_F(RulesTest, AddUnitsAfterLossesClimbsAndFalls)
{
    Load(7, 0);
    DependRules& d = ms.analysis.dependRules;
    d.type = kDependAddUnitsAfterLoss;
    d.addLossCount = 2;
    d.addLossUnits = 1;
    // Trade p sees the count of p-1: L, L, L, W, W, W, W.
    const auto out = Walk(ms, {-1, -2, -3, 1, 2, 3, 4});
    // Trade 2 follows -2, the first count to meet 2, giving 0 + 1 = 1; trade 3 follows -3, giving
    // 2. Trades 4 and 5 follow wins and step down to 1 and 0, and trade 6 stays at 0.
    const std::vector<double> adjustments = {0, 0, 1, 2, 1, 0, 0};
    for (std::size_t p = 0; p < adjustments.size(); ++p)
        EXPECT_DOUBLE_EQ(out[p].adjustment, adjustments[p]) << p;
    EXPECT_EQ(ms.addedUnits, 0);
}

// A trade that arrives already skipped is left as it is, though position 3's -2 would meet a count
// of 1. Its adjustment, skip, addedUnits and flag are all untouched.
TEST_F(RulesTest, DependencyLeavesASkippedTradeAlone)
{
    Load(6, 0);
    ms.analysis.dependRules.type = kDependAddUnitsAfterLoss;
    ms.analysis.dependRules.addLossCount = 1;
    ms.analysis.dependRules.addLossUnits = 1;
    ms.streakCounts = kStreaks;
    ms.addedUnits = 4;
    double adjustment = -99;
    int32_t skip = 1;
    ms.CheckDependencyRule(0.0, 3, 10, adjustment, skip);
    EXPECT_EQ(adjustment, -99);
    EXPECT_EQ(skip, 1);
    EXPECT_EQ(ms.addedUnits, 4);
    EXPECT_EQ(ms.dependencySkip, 0);
}

// With no streak counts, the negative rule neither skips nor adjusts; the periodic rules are off,
// so nothing acts.
TEST_F(RulesTest, DependencyWithoutStreaksActsOnlyThroughPeriodicRules)
{
    Load(3, 0);
    ms.analysis.dependRules.type = kDependNegative;
    ms.streakCounts.clear();
    const DependOutcome out = CheckDependency(ms, 0, 10);
    EXPECT_EQ(out.skip, 0);
    EXPECT_EQ(out.adjustment, 0);
}

// ---- periodic profit/loss rules ------------------------------------------------

OleDate At(int y, int m, int d, int h = 12)
{
    return OleDate::fromParts(y, m, d, h, 0, 0);
}

struct PeriodDates {
    const char* name;
    int32_t period;
    // dates[0]: first entry (also the start); 1..3 the same period;
    // 4 and 5 the next period.
    OleDate dates[6];
};

// In the day case, 23:00 still belongs to 10 March and midnight starts the next day. The month,
// quarter and year cases put their last same-period date on the period's final day.
const PeriodDates kPeriods[] = {
    {"day",
     kRulePeriodDay,
     {At(2021, 3, 10, 9), At(2021, 3, 10, 10), At(2021, 3, 10, 11), At(2021, 3, 10, 23),
      At(2021, 3, 11, 0), At(2021, 3, 11, 10)}},
    // Sunday 7 March to Saturday 13 March, then Sunday 14 March.
    {"week",
     kRulePeriodWeek,
     {At(2021, 3, 7), At(2021, 3, 9), At(2021, 3, 11), At(2021, 3, 13), At(2021, 3, 14),
      At(2021, 3, 16)}},
    {"month",
     kRulePeriodMonth,
     {At(2021, 3, 1), At(2021, 3, 9), At(2021, 3, 17), At(2021, 3, 31), At(2021, 4, 1),
      At(2021, 4, 20)}},
    {"quarter",
     kRulePeriodQuarter,
     {At(2021, 1, 4), At(2021, 2, 1), At(2021, 2, 15), At(2021, 3, 31), At(2021, 4, 1),
      At(2021, 5, 1)}},
    {"year",
     kRulePeriodYear,
     {At(2021, 1, 4), At(2021, 4, 1), At(2021, 8, 1), At(2021, 12, 31), At(2022, 1, 3),
      At(2022, 6, 1)}},
};

using PLSetup = std::function<void(ProfitLossRules&, int32_t period)>;

// Equity at each of the six dates, and the adjustment expected at each.
struct PeriodicCase {
    const char* name;
    PLSetup setup;
    double equities[6];
    double adjustments[6];
};

// Base size 8 throughout. Index 4 opens a new period: it only resets the
// base, however far the equity moved, and ends an active rule.
const PeriodicCase kPeriodicCases[] = {
    {"profit, amount threshold, units",
     [](ProfitLossRules& r, int32_t period) {
         // Base 10000: 11000 gains exactly 1000 and does not fire, 11001 fires +3, and the rule
         // stays active at 9000. Date 4 resets the base to 12500, and 13800 then gains 1300.
         r.profitOn = 1;
         r.profitPeriod = period;
         r.profitThresholdAmount = 1000;
         r.profitChangeUnits = 3;
     },
     {10000, 11000, 11001, 9000, 12500, 13800},
     {0, 0, 3, 3, 0, 3}},
    {"profit, percent threshold, percent change",
     [](ProfitLossRules& r, int32_t period) {
         // 10 % of 10000 is the same 1000 threshold; the change is 25 % of 8 = 2.
         r.profitOn = 1;
         r.profitPeriod = period;
         r.profitThresholdIsPercent = 1;
         r.profitThresholdPercent = 10;
         r.profitChangeIsPercent = 1;
         r.profitChangePercent = 25;
     },
     {10000, 11000, 11001, 9000, 12500, 13800},
     {0, 0, 2, 2, 0, 2}},
    {"profit, decrease by units",
     [](ProfitLossRules& r, int32_t period) {
         r.profitOn = 1;
         r.profitPeriod = period;
         r.profitThresholdAmount = 1000;
         r.profitChangeUnits = 3;
         r.profitDecrease = 1;
     },
     {10000, 11000, 11001, 9000, 12500, 13800},
     {0, 0, -3, -3, 0, -3}},
    // A threshold below 0 fires on the first trade of the first period, yet
    // the first trade of the next period still gets nothing.
    {"profit, negative threshold",
     [](ProfitLossRules& r, int32_t period) {
         r.profitOn = 1;
         r.profitPeriod = period;
         r.profitThresholdAmount = -500;
         r.profitChangeUnits = 3;
     },
     {10000, 11000, 11001, 9000, 12500, 13800},
     {3, 3, 3, 3, 0, 3}},
    {"loss, amount threshold, decrease by units",
     [](ProfitLossRules& r, int32_t period) {
         // Losses of 1000 and then 1001 below base 10000: only the second fires. The reset base of
         // 7000 then falls by 2000.
         r.lossOn = 1;
         r.lossPeriod = period;
         r.lossThresholdAmount = 1000;
         r.lossChangeUnits = 3;
         r.lossDecrease = 1;
     },
     {10000, 9000, 8999, 11000, 7000, 5000},
     {0, 0, -3, -3, 0, -3}},
    {"loss, percent threshold, decrease by percent",
     [](ProfitLossRules& r, int32_t period) {
         // 50 % of 8 = 4, taken off.
         r.lossOn = 1;
         r.lossPeriod = period;
         r.lossThresholdIsPercent = 1;
         r.lossThresholdPercent = 10;
         r.lossChangeIsPercent = 1;
         r.lossChangePercent = 50;
         r.lossDecrease = 1;
     },
     {10000, 9000, 8999, 11000, 7000, 5000},
     {0, 0, -4, -4, 0, -4}},
    {"loss, negative thresholds count by size",
     [](ProfitLossRules& r, int32_t period) {
         // The -1000 acts by its size: a loss of 1000 does not fire and 1001 does. Without
         // lossDecrease, the change is +2.
         r.lossOn = 1;
         r.lossPeriod = period;
         r.lossThresholdAmount = -1000;
         r.lossChangeUnits = 2;
     },
     {10000, 9000, 8999, 11000, 7000, 5000},
     {0, 0, 2, 2, 0, 2}},
    // A loss rule answers losses only: large gains leave it idle.
    {"loss, percent threshold, gains",
     [](ProfitLossRules& r, int32_t period) {
         r.lossOn = 1;
         r.lossPeriod = period;
         r.lossThresholdIsPercent = 1;
         r.lossThresholdPercent = 10;
         r.lossChangeUnits = 3;
     },
     {10000, 12000, 15000, 20000, 20000, 30000},
     {0, 0, 0, 0, 0, 0}},
    {"loss, amount threshold, gains",
     [](ProfitLossRules& r, int32_t period) {
         r.lossOn = 1;
         r.lossPeriod = period;
         r.lossThresholdAmount = 1000;
         r.lossChangeUnits = 3;
     },
     {10000, 12000, 15000, 20000, 20000, 30000},
     {0, 0, 0, 0, 0, 0}},
};

// Every case runs under every period. Init sets the start date and base equity, then each trade
// sets currentDate and applies the rules at base size 8, not skipped (last argument 0); the -99
// shows an adjustment left unwritten.
TEST_F(RulesTest, PeriodicRulesForEachPeriodAndMode)
{
    Load(6, 1);
    for (const PeriodDates& period : kPeriods) {
        for (const PeriodicCase& c : kPeriodicCases) {
            SCOPED_TRACE(std::string(period.name) + ": " + c.name);
            ms.analysis.profitLossRules.Reset();
            c.setup(ms.analysis.profitLossRules, period.period);
            ms.InitProfitLossRules(period.dates[0], c.equities[0]);
            for (int i = 0; i < 6; ++i) {
                ms.currentDate = period.dates[i];
                double adjustment = -99;
                ms.ApplyProfitLossRules(c.equities[i], 8, adjustment, 0);
                EXPECT_DOUBLE_EQ(adjustment, c.adjustments[i]) << "trade " << i;
            }
        }
    }
}

// The profit rule runs per day and the loss rule per month, and their adjustments add. At the
// third step, 950 is 150 above the day's new base of 800, while the month's base stays 1000, so +3
// - 1 = 2.
TEST_F(RulesTest, ProfitAndLossRulesAddUp)
{
    Load(3, 1);
    ProfitLossRules& r = ms.analysis.profitLossRules;
    r.profitOn = 1;
    r.profitPeriod = kRulePeriodDay;
    r.profitThresholdAmount = 100;
    r.profitChangeUnits = 3;
    r.lossOn = 1;
    r.lossPeriod = kRulePeriodMonth;
    r.lossThresholdAmount = 100;
    r.lossChangeUnits = 1;
    r.lossDecrease = 1;
    ms.InitProfitLossRules(At(2021, 3, 1, 9), 1000);
    const struct {
        OleDate date;
        double equity;
        double adjustment;
    } steps[] = {
        {At(2021, 3, 1, 10), 1200, 3}, // profit fires; no loss
        {At(2021, 3, 2, 10), 800, -1}, // new day resets the profit base; loss fires
        {At(2021, 3, 2, 11), 950, 2},  // profit fires again; loss stays active
    };
    for (const auto& s : steps) {
        ms.currentDate = s.date;
        double adjustment = 0;
        ms.ApplyProfitLossRules(s.equity, 8, adjustment, 0);
        EXPECT_DOUBLE_EQ(adjustment, s.adjustment);
    }
}

// 1100 gains 100 over 1000, past the threshold of 10; 2 units x lot 100 = 200.
TEST_F(RulesTest, PeriodicUnitsFollowTheUnitSize)
{
    Load(3, 1);
    TradeInUnits(100);
    ProfitLossRules& r = ms.analysis.profitLossRules;
    r.profitOn = 1;
    r.profitPeriod = kRulePeriodYear;
    r.profitThresholdAmount = 10;
    r.profitChangeUnits = 2;
    ms.InitProfitLossRules(At(2021, 1, 4), 1000);
    ms.currentDate = At(2021, 2, 1);
    double adjustment = 0;
    ms.ApplyProfitLossRules(1100, 8, adjustment, 0);
    EXPECT_DOUBLE_EQ(adjustment, 200);
}

// Init primes both period states, though only the loss rule is on. 14 May 2021 is day 31 + 28 + 31
// + 30 + 14 = 134, in quarter 2, and in week 1 + floor((134 + 6 - 2) / 7) = 20, with 1 January a
// Friday.
TEST_F(RulesTest, InitPrimesBothRules)
{
    Load(3, 1);
    ProfitLossRules& r = ms.analysis.profitLossRules;
    r.lossOn = 1;
    ms.profitRuleActive = 1;
    ms.lossRuleActive = 1;
    ms.profitRuleState.weeks = 7;
    const OleDate first = At(2021, 5, 14);
    ms.InitProfitLossRules(first, 2500);
    EXPECT_EQ(ms.currentDate, first);
    EXPECT_EQ(ms.profitRuleBaseEquity, 2500);
    EXPECT_EQ(ms.lossRuleBaseEquity, 2500);
    EXPECT_EQ(ms.profitRuleActive, 0);
    EXPECT_EQ(ms.lossRuleActive, 0);
    for (const PeriodState* s : {&ms.profitRuleState, &ms.lossRuleState}) {
        EXPECT_EQ(s->lastYear, 2021);
        EXPECT_EQ(s->lastMonth, 5);
        EXPECT_EQ(s->lastQuarter, 2);
        EXPECT_EQ(s->lastDayOfYear, 134);
        EXPECT_EQ(s->lastWeek, 20);
    }
}

TEST_F(RulesTest, PeriodicRulesIdleWhenOffUnsortedOrSkipped)
{
    // Off: Init leaves the state alone.
    Load(3, 1);
    ms.currentDate = At(2020, 1, 1);
    ms.profitRuleBaseEquity = 77;
    ms.InitProfitLossRules(At(2021, 1, 4), 1000);
    EXPECT_EQ(ms.currentDate, At(2020, 1, 1));
    EXPECT_EQ(ms.profitRuleBaseEquity, 77);

    ProfitLossRules& r = ms.analysis.profitLossRules;
    r.profitOn = 1;
    r.profitPeriod = kRulePeriodWeek;
    r.profitThresholdAmount = 10;
    r.profitChangeUnits = 2;
    ms.InitProfitLossRules(At(2021, 1, 4), 1000);

    // A skipped trade at a period change neither advances the period nor
    // resets the base; the next sized trade sees the change itself.
    ms.currentDate = At(2021, 1, 11);
    const PeriodState before = ms.profitRuleState;
    double adjustment = -99;
    ms.ApplyProfitLossRules(5000, 8, adjustment, 1);
    EXPECT_EQ(adjustment, 0);
    EXPECT_EQ(ms.profitRuleState.lastWeek, before.lastWeek);
    EXPECT_EQ(ms.profitRuleBaseEquity, 1000);
    // Unskipped, the same date counts the new week: the base becomes 5000 and nothing fires.
    ms.ApplyProfitLossRules(5000, 8, adjustment, 0);
    EXPECT_EQ(adjustment, 0);
    EXPECT_EQ(ms.profitRuleBaseEquity, 5000);

    // Not chronological: nothing.
    ms.sequence.chronological = 0;
    // 12 January is in the same week and 9000 is 4000 above base 5000, yet with the list unsorted
    // nothing fires.
    ms.currentDate = At(2021, 1, 12);
    adjustment = -99;
    ms.ApplyProfitLossRules(9000, 8, adjustment, 0);
    EXPECT_EQ(adjustment, 0);
    EXPECT_EQ(ms.profitRuleActive, 0);
}

// Last exit 1 holds count 2, so rule 5 (N 1) gives +3; the weekly profit rule, 1500 against base
// 1000, adds +2.
TEST_F(RulesTest, DependencyAddsPeriodicRulesUnlessItSkips)
{
    Load(6, 1);
    DependRules& d = ms.analysis.dependRules;
    d.type = kDependUnitsAfterWins;
    d.unitsWinCount = 1;
    d.unitsWinChange = 3;
    ProfitLossRules& r = ms.analysis.profitLossRules;
    r.profitOn = 1;
    r.profitPeriod = kRulePeriodWeek;
    r.profitThresholdAmount = 100;
    r.profitChangeUnits = 2;
    ms.streakCounts = kStreaks;
    ms.InitProfitLossRules(At(2021, 1, 4), 1000);
    ms.currentDate = At(2021, 1, 5);
    double adjustment = 0;
    int32_t skip = 0;
    ms.CheckDependencyRule(1500, 1, 8, adjustment, skip);
    EXPECT_DOUBLE_EQ(adjustment, 5);

    // A dependency skip keeps the periodic state where it was.
    d.type = kDependPositive;
    // 12 January starts a new week, and last exit 2 (-1) makes the positive rule skip. The week is
    // not counted, and the profit rule stays active.
    ms.currentDate = At(2021, 1, 12);
    const PeriodState before = ms.profitRuleState;
    adjustment = 0;
    skip = 0;
    ms.CheckDependencyRule(1500, 2, 8, adjustment, skip);
    EXPECT_EQ(skip, 1);
    EXPECT_EQ(adjustment, 0);
    EXPECT_EQ(ms.profitRuleState.lastWeek, before.lastWeek);
    EXPECT_EQ(ms.profitRuleActive, 1);
}

// ---- period counter ----------------------------------------------------------

struct PeriodStep {
    // Changes counted between two dates: newDay as a flag, the others as counts.
    const char* name;
    OleDate from;
    OleDate to;
    int32_t newDay, weeks, months, quarters, years;
};

// Weeks start on Sunday; the counts are worked by hand from
// W = 1 + floor((doy + J - 2) / 7), J = weekday of 1 January (Sunday 1).
const PeriodStep kPeriodSteps[] = {
    // 2020 ends in week 53 (Thursday), 2021 starts on a Friday: Monday 4
    // January is one calendar week later.
    {"Thu 2020-12-31 to Mon 2021-01-04", At(2020, 12, 31), At(2021, 1, 4), 1, 1, 1, 1, 1},
    // 31 December 2019 is a Tuesday: 2 January 2020 lies in the same week.
    {"Tue 2019-12-31 to Thu 2020-01-02", At(2019, 12, 31), At(2020, 1, 2), 1, 0, 1, 1, 1},
    // 1 January 2023 is a Sunday: the new year starts a new week.
    {"Wed 2022-12-28 to Wed 2023-01-04", At(2022, 12, 28), At(2023, 1, 4), 1, 1, 1, 1, 1},
    {"Sun 2020-12-20 to Sat 2021-01-02", At(2020, 12, 20), At(2021, 1, 2), 1, 1, 1, 1, 1},
    {"Sun 2022-12-25 to Sat 2022-12-31", At(2022, 12, 25), At(2022, 12, 31), 1, 0, 0, 0, 0},
    {"Sat 2022-12-31 to Sun 2023-01-01", At(2022, 12, 31), At(2023, 1, 1), 1, 1, 1, 1, 1},
    {"same day, later time", At(2021, 3, 10, 9), At(2021, 3, 10, 15), 0, 0, 0, 0, 0},
    {"Sun to Sat of one week", At(2021, 3, 7), At(2021, 3, 13), 1, 0, 0, 0, 0},
    {"Sat to Sun", At(2021, 3, 13), At(2021, 3, 14), 1, 1, 0, 0, 0},
    {"ten weeks inside a year", At(2021, 1, 4), At(2021, 3, 14), 1, 10, 2, 0, 0},
    {"quarter end to quarter start", At(2021, 3, 31), At(2021, 4, 1), 1, 0, 1, 1, 0},
    {"leap day", At(2020, 2, 28), At(2020, 2, 29), 1, 0, 0, 0, 0},
    // Same day of the year a year on: the year alone makes it a new day.
    {"day 61 of 2020 to day 61 of 2021", At(2020, 3, 1), At(2021, 3, 2), 1, 52, 12, 4, 1},
    {"week 1 of 2020 to week 2 of 2021", At(2020, 1, 2), At(2021, 1, 4), 1, 53, 12, 4, 1},
    // Two year ends: (2 - 1) x 52 + 53 - 24 + 2 - 1 = 82 weeks (574 days).
    {"mid 2019 to early 2021", At(2019, 6, 15), At(2021, 1, 4), 1, 82, 19, 7, 2},
};

// A fresh PeriodState takes the first date, which sets the last-seen fields; the second call
// counts the changes. For example, Monday 4 January 2021 is week 1 + floor((4 + 6 - 2) / 7) = 2
// and 14 March (day 73) is week 12, giving 10 weeks and 2 months.
TEST_F(RulesTest, CountPeriodChangesAcrossWeeksAndYearEnds)
{
    Load(2, 1);
    for (const PeriodStep& s : kPeriodSteps) {
        SCOPED_TRACE(s.name);
        PeriodState state;
        ms.CountPeriodChanges(s.from, state);
        ms.CountPeriodChanges(s.to, state);
        EXPECT_EQ(state.newDay, s.newDay);
        EXPECT_EQ(state.weeks, s.weeks);
        EXPECT_EQ(state.months, s.months);
        EXPECT_EQ(state.quarters, s.quarters);
        EXPECT_EQ(state.years, s.years);
        EXPECT_EQ(state.lastYear, s.to.year());
        EXPECT_EQ(state.lastMonth, s.to.month());
        EXPECT_EQ(state.lastDayOfYear, s.to.dayOfYear());
    }
}

// With the list not chronological, the call writes nothing: the 5 weeks and 1999 stay.
TEST_F(RulesTest, CountPeriodChangesWritesNothingForUnsortedTrades)
{
    Load(2, 0);
    PeriodState state;
    state.weeks = 5;
    state.lastYear = 1999;
    ms.CountPeriodChanges(At(2021, 1, 4), state);
    EXPECT_EQ(state.weeks, 5);
    EXPECT_EQ(state.lastYear, 1999);
}

// An invalid date sets the last-seen fields to -1, marks a new day and counts a year change.
TEST_F(RulesTest, CountPeriodChangesMarksAnInvalidDate)
{
    Load(2, 1);
    PeriodState state;
    ms.CountPeriodChanges(At(2021, 6, 1), state);
    ms.CountPeriodChanges(OleDate::invalid(), state);
    EXPECT_EQ(state.lastYear, -1);
    EXPECT_EQ(state.lastMonth, -1);
    EXPECT_EQ(state.lastDayOfYear, -1);
    EXPECT_EQ(state.newDay, 1);
    EXPECT_NE(state.years, 0);
}

// ---- equity-crossover rules ------------------------------------------------------

const std::vector<double> kRising = {1000, 1000, 1100, 1200, 1300, 1400};
// Index a + 1 holds the equity compared at last exit a, as the long-run test reads it; at last
// exit 4 the rising curve ends at 1400 and the falling one at 1000.
const std::vector<double> kFalling = {1000, 1400, 1300, 1200, 1100, 1000};
const std::vector<double> kFlat = {1000, 1000, 1000, 1000, 1000, 1000};

struct CrossOutcome {
    double adjustment = 0;
    int32_t skip = 0;
    // Value of crossoverStop after the call.
    int32_t stop = 0;
};

using CrossSetup = std::function<void(AnalysisSettings&)>;

struct CrossCase {
    const char* name;
    const std::vector<double>* curve;
    CrossSetup setup;
    double adjustment;
    // Expected skip, which is also the expected stop flag.
    int32_t skip;
};

// Stop rule: the cases show below 0 stopping when the equity is above its average, and 1 when it
// is below.
CrossSetup Stop(int32_t below)
{
    return [=](AnalysisSettings& s) {
        s.stopRuleOn = 1;
        s.stopBelow = below;
    };
}
// An increase of 50 %, 5 on base 10; below picks the side as for Stop.
CrossSetup Increase(int32_t below)
{
    return [=](AnalysisSettings& s) {
        s.increaseRuleOn = 1;
        s.increasePercent = 50;
        s.increaseBelow = below;
    };
}
// A decrease of 30 %, -3 on base 10; above 1 acts when the equity is above its average, 0 when it
// is below.
CrossSetup Decrease(int32_t above)
{
    return [=](AnalysisSettings& s) {
        s.decreaseRuleOn = 1;
        s.decreasePercent = 30;
        s.decreaseAbove = above;
    };
}
// Applies a, then b, to the same settings.
CrossSetup Both(CrossSetup a, CrossSetup b)
{
    return [=](AnalysisSettings& s) {
        a(s);
        b(s);
    };
}

// Base size 10, last exit 4: the equity c = 1400 (rising) or 1000 (falling)
// lies above or below every average of length 3; a flat curve equals all.
const CrossCase kCrossCases[] = {
    {"stop above, equity above", &kRising, Stop(0), 0, 1},
    {"stop above, equity below", &kFalling, Stop(0), 0, 0},
    {"stop above, equity on its average", &kFlat, Stop(0), 0, 0},
    {"stop below, equity below", &kFalling, Stop(1), 0, 1},
    {"stop below, equity above", &kRising, Stop(1), 0, 0},
    {"stop below, equity on its average", &kFlat, Stop(1), 0, 0},
    {"stop rule on leaves increase unread", &kRising, Both(Stop(1), Increase(0)), 0, 0},
    {"increase above, equity above", &kRising, Increase(0), 5, 0},
    {"increase above, equity below", &kFalling, Increase(0), 0, 0},
    {"increase below, equity below", &kFalling, Increase(1), 5, 0},
    {"increase below, equity above", &kRising, Increase(1), 0, 0},
    {"increase, equity on its average", &kFlat, Both(Increase(0), Increase(1)), 0, 0},
    {"decrease above, equity above", &kRising, Decrease(1), -3, 0},
    {"decrease below, equity below", &kFalling, Decrease(0), -3, 0},
    {"decrease below, equity above", &kRising, Decrease(0), 0, 0},
    {"decrease, equity on its average", &kFlat, Decrease(1), 0, 0},
    {"decrease replaces increase", &kRising, Both(Increase(0), Decrease(1)), -3, 0},
    {"idle decrease keeps increase", &kRising, Both(Increase(0), Decrease(0)), 5, 0},
};

// Clears crossoverStop, passes base 10 and skipIn as the incoming skip, and returns what the call
// left.
CrossOutcome CheckCrossover(MarketSystem& ms, int32_t lastExit, int32_t skipIn = 0)
{
    CrossOutcome out;
    out.skip = skipIn;
    ms.crossoverStop = 0;
    ms.CheckCrossoverRule(lastExit, 10, out.adjustment, out.skip);
    out.stop = ms.crossoverStop;
    return out;
}

// Each average type runs every case from default settings with length 3. On the flat curve the
// equity equals its average and nothing acts. With the stop rule on, the increase rule is not
// read, and when increase and decrease both fire, the decrease's -3 wins.
TEST_F(RulesTest, CrossoverRulesForEachAverageType)
{
    Load(5, 0);
    const std::pair<int32_t, const char*> types[] = {{kMovingAverageSimple, "simple"},
                                                     {kMovingAverageExponential, "exponential"},
                                                     {kMovingAverageWeighted, "weighted"},
                                                     {kMovingAverageTriple, "triple-smoothed"}};
    for (const auto& [type, typeName] : types) {
        for (const CrossCase& c : kCrossCases) {
            SCOPED_TRACE(std::string(typeName) + ": " + c.name);
            ms.analysis = Analysis();
            ms.analysis.maType = type;
            ms.analysis.maLength = 3;
            c.setup(ms.analysis);
            ms.firstPassEquity = *c.curve;
            // InitProfitLossRules starts a fresh pass over the first-pass curve before each check.
            ms.InitProfitLossRules(OleDate(), 0);
            const CrossOutcome out = CheckCrossover(ms, 4);
            EXPECT_DOUBLE_EQ(out.adjustment, c.adjustment);
            EXPECT_EQ(out.skip, c.skip);
            // In every case here, a skip comes with crossoverStop set.
            EXPECT_EQ(out.stop, c.skip);
        }
    }
}

TEST_F(RulesTest, CrossoverWithoutAnAverageDoesNothing)
{
    Load(5, 0);
    ms.analysis.stopRuleOn = 1;
    ms.analysis.maType = kMovingAverageSimple;
    ms.analysis.maLength = 5;
    ms.firstPassEquity = kRising;
    // Last closed trade at position 2: only three points, no average of 5.
    EXPECT_EQ(CheckCrossover(ms, 2).skip, 0);
    // At last exit 4, points 1000 to 1400 average 1200 and 1400 lies above it, so the stop fires.
    EXPECT_EQ(CheckCrossover(ms, 4).skip, 1);

    // Before the first exit every average of point 1 is that point itself.
    for (int32_t type = 0; type <= 3; ++type) {
        ms.analysis.maType = type;
        ms.analysis.maLength = 1;
        EXPECT_EQ(CheckCrossover(ms, 0).skip, 0) << type;
    }

    // A first-pass curve shorter than the trade list reads nothing past it.
    ms.analysis.maType = kMovingAverageExponential;
    ms.analysis.maLength = 3;
    ms.firstPassEquity.assign(3, 1000.0);
    EXPECT_EQ(CheckCrossover(ms, 4).skip, 0);
    ms.firstPassEquity.clear();
    EXPECT_EQ(CheckCrossover(ms, 4).skip, 0);
}

// A last exit of 40 is treated as the last position, 4, and gives the same stop.
TEST_F(RulesTest, CrossoverClampsTheLastExitToTheList)
{
    Load(5, 0);
    ms.analysis.stopRuleOn = 1;
    ms.analysis.maType = kMovingAverageWeighted;
    ms.analysis.maLength = 3;
    ms.firstPassEquity = kRising;
    ms.firstPassEquity.push_back(0.0); // a point past the list must not be read
    const CrossOutcome out = CheckCrossover(ms, 40);
    EXPECT_EQ(out.skip, 1);
    EXPECT_EQ(out.stop, 1);
}

// An incoming skip of 1 leaves the trade alone: no increase on a rising curve, the skip kept, no
// stop flag.
TEST_F(RulesTest, CrossoverLeavesASkippedTradeAlone)
{
    Load(5, 0);
    ms.analysis.increaseRuleOn = 1;
    ms.analysis.increasePercent = 50;
    ms.analysis.maLength = 3;
    ms.firstPassEquity = kRising;
    const CrossOutcome out = CheckCrossover(ms, 4, 1);
    EXPECT_EQ(out.adjustment, 0);
    EXPECT_EQ(out.skip, 1);
    EXPECT_EQ(out.stop, 0);
}

// The pass runs last exits 1 to 4 in order before last exit 4 is checked again, and it still
// stops.
TEST_F(RulesTest, EveryPassReadsItsOwnFirstPassCurve)
{
    Load(5, 0);
    ms.analysis.stopRuleOn = 1;
    ms.analysis.maType = kMovingAverageTriple;
    ms.analysis.maLength = 3;
    ms.firstPassEquity = kRising;
    ms.InitProfitLossRules(OleDate(), 0);
    for (int32_t p = 1; p <= 4; ++p)
        CheckCrossover(ms, p);
    EXPECT_EQ(CheckCrossover(ms, 4).skip, 1);

    // A new first pass rewrites the inner points in place; the first and
    // last points stay. The next pass starts at InitProfitLossRules.
    ms.firstPassEquity = {1000, 1000, 5000, 6000, 7000, 1400};
    ms.InitProfitLossRules(OleDate(), 0);
    // On the new curve, 1400 lies below an average pulled up by the 5000 to 7000 points, so there
    // is no stop.
    EXPECT_EQ(CheckCrossover(ms, 4).skip, 0);
}

// The rules at every entry of a long run decide as a fresh average of the
// whole window would, including at exact ties: flat stretches put the
// equity on the direct average, where a running sum may be off in its last
// bits.
TEST_F(RulesTest, CrossoverDecisionsMatchAFreshAverageOverALongRun)
{
    // 3000 trades, with a fixed seed so the curve is the same on every run. The level 100000 / 3
    // has no exact double, so sums over it carry rounding.
    const int32_t n = 3000;
    Load(n, 0);
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> move(-900.0, 950.0);
    std::vector<double> curve(static_cast<std::size_t>(n) + 1);
    curve[0] = 100000.0;
    double e = 100000.0 / 3.0;
    for (int32_t k = 1; k <= n; ++k) {
        // Flat for 70 points out of every 200, moving otherwise.
        if (k % 200 >= 70)
            e += move(gen) + 0.1;
        curve[static_cast<std::size_t>(k)] = e;
    }
    // Ties met by the reference across all settings; at least 100 are required so the tie path is
    // really exercised.
    int32_t ties = 0;
    for (int32_t type = 0; type <= 3; ++type) {
        for (int32_t length : {3, 20, 64}) {
            for (int32_t below : {0, 1}) {
                SCOPED_TRACE(testing::Message()
                             << "type " << type << " length " << length << " below " << below);
                ms.analysis = Analysis();
                ms.analysis.maType = type;
                ms.analysis.maLength = length;
                ms.analysis.increaseRuleOn = 1;
                ms.analysis.increasePercent = 50;
                ms.analysis.increaseBelow = below;
                ms.analysis.decreaseRuleOn = 1;
                ms.analysis.decreasePercent = 30;
                ms.analysis.decreaseAbove = below;
                ms.firstPassEquity = curve;
                ms.InitProfitLossRules(OleDate(), 0);
                for (int32_t a = 0; a < n; ++a) {
                    double ma = 0;
                    double want = 0;
                    // MovingAverage returns 0 when no average exists for last exit a, and then no
                    // rule should act.
                    if (MovingAverage(type, curve, a, length, ma) != 0) {
                        const double c = curve[static_cast<std::size_t>(a) + 1];
                        if (c == ma)
                            ++ties;
                        // Increase and decrease share one side setting, so at most one of 5 or -3
                        // applies, and a tie leaves 0.
                        if (below != 0 ? c < ma : c > ma)
                            want = 5;
                        if (below != 0 ? c > ma : c < ma)
                            want = -3;
                    }
                    // ASSERT ends the test at the first exit that disagrees.
                    ASSERT_EQ(CheckCrossover(ms, a).adjustment, want) << "last exit " << a;
                }
            }
        }
    }
    EXPECT_GT(ties, 100);
}

// Rules 3 and 4 skip when any of the last M counts up to the last exit
// meets N, checked on random counts, windows and exits.
TEST_F(RulesTest, SkipAfterRunsMatchesAScanOfTheLastCounts)
{
    // 400 random counts from -5 to 5, with N from 0 to 6, M from -1 to 10, and the last exit
    // anywhere in the list.
    const int32_t n = 400;
    Load(n, 0);
    std::mt19937 gen(5);
    std::vector<int32_t> streaks(static_cast<std::size_t>(n));
    for (int32_t& k : streaks)
        k = static_cast<int32_t>(gen() % 11) - 5;
    ms.streakCounts = streaks;
    for (int32_t rule : {kDependSkipAfterWins, kDependSkipAfterLosses}) {
        for (int32_t trial = 0; trial < 3000; ++trial) {
            const int32_t need = static_cast<int32_t>(gen() % 7);
            const int32_t window = static_cast<int32_t>(gen() % 12) - 1;
            const int32_t b = static_cast<int32_t>(gen() % n);
            DependRules& d = ms.analysis.dependRules;
            d.Reset();
            if (rule == kDependSkipAfterWins) {
                d.type = rule;
                d.skipWinCount = need;
                d.skipWinTrades = window;
            } else {
                // Rule 4 goes in the loss-rule slot, with the win type left as Reset set it, as in
                // the table's 3 + 4 cases.
                d.lossType = rule;
                d.skipLossCount = need;
                d.skipLossTrades = window;
            }
            int32_t want = 0;
            // Reference scan: positions b down to b - M + 1, stopping at 0; an M of 0 or -1 scans
            // nothing and expects no skip.
            for (int32_t j = b; j > b - window && j >= 0; --j) {
                const int32_t k = streaks[static_cast<std::size_t>(j)];
                if (rule == kDependSkipAfterWins ? k >= need : k <= -need)
                    want = 1;
            }
            ASSERT_EQ(CheckDependency(ms, b, 10).skip, want)
                << "rule " << rule << " N " << need << " M " << window << " b " << b;
        }
    }
}

} // namespace
} // namespace keq
