/*
 * Tests MarketSystem's position-sizing optimisation: the ranges and grids each sizing method takes
 * from the settings, the exhaustive grid search and its stop rules, and the adaptive search that
 * brackets the feasible interval before refining inside it. It also covers whole optimisations
 * over all trades and over walk-forward windows, cancelling, and the progress record read from
 * another thread. Most tests replace each trial's equity run with a lambda handed over through
 * OptimHooks and an OptimHookScope, and a Recorder logs each trial parameter. The Kelly pair
 * instead runs real equity, whose optimum is known in closed form.
 */
#include "engine/optimisation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/market_system.h"
#include "engine/monte_carlo.h"
#include "support/market_system_fixtures.h"

namespace keq {
namespace {

// ---- fixtures -----------------------------------------------------------------

Trade Pl(double profit, double risk = 0.0)
{
    // Builds a long trade with its profit/loss marked present; risk is stored and marked present
    // only when positive, so Pl(x) alone carries no risk.
    Trade t;
    t.profitLoss = profit;
    t.hasProfitLoss = 1;
    t.direction = 1;
    if (risk > 0.0) {
        t.risk = risk;
        t.hasRisk = 1;
    }
    return t;
}

// A system holding `trades` in stored order with the identity order,
// undated, on futures without margin or costs.
void LoadSystem(MarketSystem& ms, const std::vector<Trade>& trades, double startingEquity)
{
    test::LoadFreshTrades(ms, trades);
    ms.analysis.startingEquity = startingEquity;
}

// A win of 2R then a loss of 1R, both with risk R = 10 per unit, from
// 1,000,000 under Fixed Risk p %: with f = p / 100 the net profit is about
//   1e6 x f x (1 - 2 f),
// highest at p = 25 (125,000), and the maximum % drawdown (the loss after
// the win) is about p.
void LoadKellyPair(MarketSystem& ms)
{
    // Traced with f = p/100 and units = f·E/10: the win takes 1e6 to 1e6(1 + 2f), the loss then
    // removes f of that, leaving 1e6(1 + 2f)(1 − f); less 1e6 this is 1e6(f − 2f²), e.g. 125,000
    // at f = 0.25 after a 25 % fall from the peak.
    LoadSystem(ms, {Pl(20, 10), Pl(-10, 10)}, 1e6);
    ms.analysis.psMethod = kPSFixedRisk;
    // 2 % is the user's own setting; the optimisation tests check that it is restored afterwards
    // rather than left at the optimum.
    ms.analysis.riskPercent = 2.0;
    // The cap sits far above any size reached: even at p = 100 the trades need 1e6/10 = 100,000
    // and then 3e6/10 = 300,000 units, so it never flattens the profit curve.
    ms.analysis.tradeSizeLimit = 100'000'000;
    // With objective 0 the tests below compare the objective at the optimum with this net profit.
    ms.analysis.objective = 0;
}

// `count` trades that never take part: the objective comes from a hook.
void LoadPlaceholders(MarketSystem& ms, int32_t count)
{
    // Trades of +1 from 100,000; the tests using this replace the equity run with a hook, so the
    // trades only set their count and where the windows fall.
    LoadSystem(ms, std::vector<Trade>(static_cast<std::size_t>(count), Pl(1)), 100000);
}

using Objective = std::function<double(MarketSystem&, double, double&)>;

// Records every trial parameter and answers with `objective`.
struct Recorder {
    // Trial parameters in call order; tests read its size as the trial count and its ends as the
    // first and last points searched.
    std::vector<double> trials;
    Objective objective;

    OptimHooks Hooks()
    {
        OptimHooks h;
        // The lambda captures this, so the Recorder must outlive the hooks; each test declares it
        // before its OptimHookScope, which is therefore destroyed first.
        h.evaluate = [this](MarketSystem& ms, double x, double& drawdown) {
            trials.push_back(x);
            return objective(ms, x, drawdown);
        };
        return h;
    }
};

// ---- search ranges and grids ------------------------------------------------------

struct RangeCase {
    const char* name;
    int32_t method;
    int32_t vehicle;
    int32_t roundLots;
    int32_t lotSize;
    // range holds low, high and least step; grid holds start, end, step and point count, in the
    // order of the table below.
    OptimSearchRange range;
    OptimSearchGrid grid;
};

// From the table: Fixed Amount on futures spans E/1000 = 50 to E = 50,000 in steps of 50 over 1000
// points, and stocks not in round lots take a tenth of that. Lots of 100 turn the 5,000-unit limit
// into 50 lots. Fixed Risk and Percent Volatility search 0..100 with least step 0.1 but grid step
// 0.05, giving 100/0.05 + 1 = 2001 points. Kelly and Undefined get all zeros, an empty grid.
TEST(OptimSearchSpace, RangesAndGridsFollowTheMethodAndTheEquity)
{
    // E = 50,000, size limit 5,000, exponent 0.5.
    const RangeCase cases[] = {
        {"fixed size", kPSFixedSize, 0, 0, 1, {5, 5000, 5}, {5, 5000, 5, 1000}},
        {"fixed size in lots of 100", kPSFixedSize, 0, 1, 100, {1, 50, 1}, {1, 50, 1, 50}},
        {"fixed amount, futures", kPSFixedAmount, 0, 0, 1, {50, 50000, 50}, {50, 50000, 50, 1000}},
        {"fixed amount, stocks: a tenth",
         kPSFixedAmount,
         1,
         0,
         1,
         {5, 5000, 5},
         {5, 5000, 5, 1000}},
        {"fixed amount, stocks in units",
         kPSFixedAmount,
         1,
         1,
         1,
         {50, 50000, 50},
         {50, 50000, 50, 1000}},
        {"fixed ratio, stocks: from 0", kPSFixedRatio, 1, 0, 1, {0, 5000, 5}, {5, 5000, 5, 1000}},
        {"generalized ratio", kPSGeneralizedRatio, 0, 0, 1, {50, 50000, 50}, {50, 50000, 50, 1000}},
        {"fixed risk", kPSFixedRisk, 0, 0, 1, {0, 100, 0.1}, {0, 100, 0.05, 2001}},
        {"percent volatility", kPSPercentVolatility, 0, 0, 1, {0, 100, 0.1}, {0, 100, 0.05, 2001}},
        {"leverage target", kPSLeverageTarget, 0, 0, 1, {0.1, 100, 0.1}, {0.1, 100, 0.1, 1000}},
        {"max drawdown", kPSMaxDrawdown, 0, 0, 1, {1, 2000, 1}, {1, 2000, 1, 2000}},
        {"percent equity", kPSPercentEquity, 0, 0, 1, {0, 2000, 1}, {0, 2000, 1, 2001}},
        {"constant value", kPSConstantValue, 1, 0, 1, {5000, 5e6, 5000}, {5000, 5e6, 5000, 1000}},
        {"kelly: nothing to search", kPSKellyFormula, 0, 0, 1, {0, 0, 0}, {0, 0, 0, 0}},
        {"undefined: nothing to search", kPSUndefined, 0, 0, 1, {0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        AnalysisSettings s;
        s.startingEquity = 50000;
        s.tradeSizeLimit = 5000;
        s.generalizedExponent = 0.5;
        s.psMethod = c.method;
        s.vehicle = c.vehicle;
        s.roundLots = c.roundLots;
        s.lotSize = c.lotSize;
        // Both functions read only the settings, so no trades are needed; Fixed Ratio on stocks
        // shows that the two can differ, with the range starting at 0 and the grid at its step, 5.
        const OptimSearchRange r = AdaptiveSearchRange(s);
        EXPECT_DOUBLE_EQ(r.low, c.range.low);
        EXPECT_DOUBLE_EQ(r.high, c.range.high);
        EXPECT_DOUBLE_EQ(r.leastStep, c.range.leastStep);
        const OptimSearchGrid g = ExhaustiveSearchGrid(s);
        EXPECT_DOUBLE_EQ(g.start, c.grid.start);
        EXPECT_DOUBLE_EQ(g.end, c.grid.end);
        EXPECT_DOUBLE_EQ(g.step, c.grid.step);
        // The point count is an integer and is compared exactly.
        EXPECT_EQ(g.size, c.grid.size);
    }
}

// ---- exhaustive search ---------------------------------------------------------------

TEST(ExhaustiveSearch, GridIsBuiltByRepeatedAddition)
{
    struct Case {
        int32_t method;
        std::size_t points;
        double first;
        double last;
    };
    // The last points carry the rounding of 2000 and 999 additions.
    const Case cases[] = {
        {kPSFixedRisk, 2001, 0.0, 99.99999999999646},
        {kPSLeverageTarget, 1000, 0.1, 99.9999999999986},
    };
    for (const Case& c : cases) {
        MarketSystem ms;
        LoadPlaceholders(ms, 3);
        ms.analysis.psMethod = c.method;
        Recorder rec;
        rec.objective = [](MarketSystem&, double, double& dd) {
            dd = 0;
            return 0.0;
        };
        OptimHookScope scope(rec.Hooks());
        double p = -1, v = -1, d = -1;
        // A zero objective never counts as a solution, so the search returns 0 and zeroes the
        // parameter and value, yet it still visits every grid point because no best ever starts
        // the no-improvement count.
        EXPECT_EQ(ms.ExhaustiveSearch(p, v, d), 0);
        ASSERT_EQ(rec.trials.size(), c.points);
        // Compared exactly, not within a tolerance, so the test pins the accumulated grid values
        // rather than the nominal end of 100.
        EXPECT_EQ(rec.trials.front(), c.first);
        EXPECT_EQ(rec.trials.back(), c.last);
        EXPECT_EQ(p, 0.0);
        EXPECT_EQ(v, 0.0);
    }
}

TEST(ExhaustiveSearch, StopRules)
{
    struct Case {
        const char* name;
        int32_t drawdownLimitOn;
        Objective objective;
        std::size_t trials;
        int32_t found;
        double parameter;
    };
    const Case cases[] = {
        // Every drawdown above the limit: a run of 500 ends it.
        {"over the limit", 1,
         [](MarketSystem&, double, double& dd) {
             dd = 50;
             // A positive value does not help: a trial over the limit never becomes the best, so
             // the objective is irrelevant here.
             return 10.0;
         },
         500, 0, 0.0},
        // Without a limit, above 100 % counts as over it.
        {"over 100 without a limit", 0,
         [](MarketSystem&, double, double& dd) {
             // With the limit switched off, only drawdowns above 100 count as over it; 101 just
             // exceeds that.
             dd = 101;
             return -1.0;
         },
         500, 0, 0.0},
        // Best at evaluation 10 (x = 0.45), never bettered: 501 more.
        {"no better for 500 trials", 1,
         [](MarketSystem&, double x, double& dd) {
             dd = 1;
             // The tolerance absorbs the rounding of nine additions of 0.05; counting from 0, x =
             // 0.45 is the tenth point.
             return std::fabs(x - 0.45) < 1e-9 ? 100.0 : 1.0;
         },
         511, 1, 0.45},
        // A drawdown at the limit is within it: every other trial breaks
        // the over-limit run, and the best (the first one at the limit,
        // evaluation 2) ends the search 501 trials later.
        {"at the limit", 1,
         [](MarketSystem&, double x, double& dd) {
             // lround turns x/0.05 back into the grid index despite the addition rounding; odd
             // indices (0.05, 0.15, …) sit exactly at the limit of 10, and even ones exceed it.
             dd = std::lround(x / 0.05) % 2 == 1 ? 10 : 11;
             return 1.0;
         },
         503, 1, 0.05},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MarketSystem ms;
        LoadPlaceholders(ms, 3);
        ms.analysis.psMethod = kPSFixedRisk;
        ms.analysis.drawdownLimitOn = c.drawdownLimitOn;
        ms.analysis.drawdownLimit = 10;
        Recorder rec;
        rec.objective = c.objective;
        OptimHookScope scope(rec.Hooks());
        double p = 0, v = 0, d = 0;
        EXPECT_EQ(ms.ExhaustiveSearch(p, v, d), c.found);
        EXPECT_EQ(rec.trials.size(), c.trials);
        // With nothing found the parameter is 0; in the found cases it is the first point that
        // reached the best value, because equal values never replace the best.
        EXPECT_NEAR(p, c.parameter, 1e-9);
    }
}

TEST(ExhaustiveSearch, EmptyGridStopsAtOnceWithAMessage)
{
    struct Case {
        const char* name;
        int32_t method;
        double equity;
        int32_t walkForward;
    };
    const Case cases[] = {
        {"method without a parameter", kPSUndefined, 100000, 0},
        {"zero equity", kPSFixedAmount, 0, 0},
        {"zero equity, walk forward", kPSConstantValue, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MarketSystem ms;
        LoadPlaceholders(ms, 10);
        ms.analysis.startingEquity = c.equity;
        ms.analysis.psMethod = c.method;
        ms.analysis.exhaustiveSearch = 1;
        ms.analysis.walkForward = c.walkForward;
        ms.analysis.optWindowLength = 5;
        ms.analysis.useOptimum = 1;
        Recorder rec;
        rec.objective = [](MarketSystem&, double, double& dd) {
            dd = 0;
            return 0.0;
        };
        OptimHookScope scope(rec.Hooks());
        // Each setup yields an empty grid (no parameter for Undefined, a zero span at zero
        // equity), so the optimisation returns 0 before any trial, even when walk forward would
        // split the ten trades into windows of 5.
        EXPECT_EQ(ms.OptimizePositionSizing(), 0);
        EXPECT_TRUE(rec.trials.empty());
        EXPECT_EQ(ms.statusText, kOptimEmptyGridText);
        // The failure leaves useOptimum as it was set rather than clearing it.
        EXPECT_EQ(ms.analysis.useOptimum, 1);
    }
}

// ---- adaptive search --------------------------------------------------------------------

TEST(AdaptiveSearch, RangeOfAnEverywhereFeasibleObjectiveIsTheTableRange)
{
    MarketSystem ms;
    LoadPlaceholders(ms, 3);
    ms.analysis.psMethod = kPSFixedRisk;
    Recorder rec;
    rec.objective = [](MarketSystem&, double, double& dd) {
        dd = 5;
        return 1.0;
    };
    OptimHookScope scope(rec.Hooks());
    // Progress is reset first so that the iteration count of 2 covers only this search.
    ms.ResetOptimProgress();
    double low = -1, high = -1;
    EXPECT_EQ(ms.FindFeasibleRange(low, high), 1);
    EXPECT_EQ(low, 0.0);
    EXPECT_EQ(high, 100.0);
    // When both ends of the table range are feasible, the search evaluates just those two and
    // stops.
    EXPECT_EQ(rec.trials, (std::vector<double>{0.0, 100.0}));
    EXPECT_EQ(ms.OptimProgressSnapshot().iteration, 2);
}

TEST(AdaptiveSearch, RangeBracketsTheFeasibleInterval)
{
    MarketSystem ms;
    LoadPlaceholders(ms, 3);
    ms.analysis.psMethod = kPSFixedRisk;
    Recorder rec;
    // Feasible on (27.33, 47.33).
    rec.objective = [](MarketSystem&, double x, double& dd) {
        dd = 0;
        return 100.0 - (x - 37.33) * (x - 37.33);
    };
    OptimHookScope scope(rec.Hooks());
    double low = 0, high = 0;
    // Feasible means a positive objective: the ends 0 and 100 give 100 − 37.33² and 100 − 62.67²,
    // both negative, so both bounds have to be searched for.
    EXPECT_EQ(ms.FindFeasibleRange(low, high), 1);
    // The bounds end converged next to the edges, on their outer side.
    EXPECT_NEAR(low, 27.33, 0.05);
    EXPECT_NEAR(high, 47.33, 0.05);
    EXPECT_LE(low, 27.33);
    EXPECT_GE(high, 47.33);
}

TEST(AdaptiveSearch, RefinementFindsTheOptimum)
{
    MarketSystem ms;
    LoadPlaceholders(ms, 3);
    ms.analysis.psMethod = kPSPercentEquity; // 0 .. 2000
    Recorder rec;
    rec.objective = [](MarketSystem&, double x, double& dd) {
        dd = 0;
        return 1e6 - (x - 777.7) * (x - 777.7);
    };
    OptimHookScope scope(rec.Hooks());
    double p = 0, v = 0, d = 0;
    EXPECT_EQ(ms.OptimizeParameter(p, v, d), 1);
    EXPECT_NEAR(p, 777.7, 1.0); // converged to 0.001 relative
    // A value above 1e6 − 1 means (p − 777.7)² < 1, a second check that p lies within 1 of the
    // peak.
    EXPECT_GT(v, 1e6 - 1.0);
}

TEST(AdaptiveSearch, NothingFeasibleFindsNothing)
{
    MarketSystem ms;
    LoadPlaceholders(ms, 3);
    ms.analysis.psMethod = kPSFixedRisk;
    Recorder rec;
    rec.objective = [](MarketSystem&, double, double& dd) {
        dd = 0;
        return -5.0;
    };
    OptimHookScope scope(rec.Hooks());
    double p = 9, v = 9, d = 9;
    // Every value is negative, so nothing is feasible: the search returns 0 and overwrites all
    // three outputs, set to 9, with 0.
    EXPECT_EQ(ms.OptimizeParameter(p, v, d), 0);
    EXPECT_EQ(p, 0.0);
    EXPECT_EQ(v, 0.0);
    EXPECT_EQ(d, 0.0);
}

TEST(AdaptiveSearch, FixedSizeResultsAreWholeUnits)
{
    MarketSystem ms;
    LoadPlaceholders(ms, 3);
    ms.analysis.psMethod = kPSFixedSize;
    ms.analysis.fixedUnits = 7;
    ms.analysis.tradeSizeLimit = 1000;
    Recorder rec;
    rec.objective = [](MarketSystem&, double x, double& dd) {
        dd = 0;
        return 1e5 - (x - 123.7) * (x - 123.7);
    };
    OptimHookScope scope(rec.Hooks());
    ASSERT_EQ(ms.OptimizePositionSizing(), 1);
    const OptimData& r = ms.analysis.optimAllTrades[kPSFixedSize];
    // Fixed Size stores a whole number of units, so the optimum equals its own truncation; 123 or
    // 124, the neighbours of 123.7, both pass.
    EXPECT_EQ(r.optimalParameter, std::trunc(r.optimalParameter));
    EXPECT_NEAR(r.optimalParameter, 123, 1);
    // The progress record's best agrees with the stored result.
    EXPECT_EQ(ms.OptimProgressSnapshot().bestParameter, r.optimalParameter);
    // The user's 7 units are put back after the search.
    EXPECT_EQ(ms.analysis.fixedUnits, 7);
}

// ---- whole optimisations on real equity runs ------------------------------------------------

TEST(OptimizePositionSizing, FixedRiskPeaksAtTwentyFivePercent)
{
    // Runs once per search kind; both must find the same closed-form optimum.
    for (int32_t exhaustive : {0, 1}) {
        SCOPED_TRACE(exhaustive ? "exhaustive" : "adaptive");
        MarketSystem ms;
        LoadKellyPair(ms);
        ms.analysis.exhaustiveSearch = exhaustive;
        ASSERT_EQ(ms.OptimizePositionSizing(), 1);
        const OptimData& r = ms.analysis.optimAllTrades[kPSFixedRisk];
        EXPECT_EQ(r.resultPresent, 1);
        EXPECT_NEAR(r.optimalParameter, 25.0, 0.5);
        // Whole units make the top a plateau a few dollars deep.
        EXPECT_NEAR(r.objectiveAtOptimum, 125000.0, 20.0);
        // The only loss is p % of the peak, so the drawdown at the optimum tracks the parameter
        // itself.
        EXPECT_NEAR(r.drawdownAtOptimum, r.optimalParameter, 0.01);
        EXPECT_EQ(r.walkForward, 0);
        EXPECT_EQ(r.tradeCount, 2);
        EXPECT_EQ(r.startingEquity, 1e6);
        EXPECT_TRUE(r.windowOptima.empty());
        // The user's value is back; the sizing now reads the optimum.
        EXPECT_EQ(ms.analysis.riskPercent, 2.0);
        // The result covers all trades, so useOptimum is switched on while the sliding-window
        // flags stay off.
        EXPECT_EQ(ms.analysis.useOptimum, 1);
        EXPECT_EQ(ms.analysis.useSlidingWindow, 0);
        EXPECT_EQ(ms.analysis.slidingInSample, 0);
        EXPECT_TRUE(ms.statusText.empty());
    }
}

TEST(OptimizePositionSizing, DrawdownLimitHoldsTheOptimumAtTheLimit)
{
    for (int32_t exhaustive : {0, 1}) {
        SCOPED_TRACE(exhaustive ? "exhaustive" : "adaptive");
        MarketSystem ms;
        LoadKellyPair(ms);
        ms.analysis.exhaustiveSearch = exhaustive;
        ms.analysis.drawdownLimitOn = 1;
        ms.analysis.drawdownLimit = 20;
        ASSERT_EQ(ms.OptimizePositionSizing(), 1);
        const OptimData& r = ms.analysis.optimAllTrades[kPSFixedRisk];
        // Profit rises with p up to 25 and the drawdown is about p, so the best p within a 20 %
        // limit sits at the limit; 0.06 allows for the 0.05 grid step and for adaptive
        // convergence.
        EXPECT_NEAR(r.optimalParameter, 20.0, 0.06);
        EXPECT_LE(r.drawdownAtOptimum, 20.0);
        // The result records that a limit applied and which limit it was.
        EXPECT_EQ(r.drawdownLimited, 1);
        EXPECT_EQ(r.drawdownLimit, 20.0);
    }
}

TEST(OptimizePositionSizing, MonteCarloTrialsReadTheMonteCarloStatistics)
{
    // Either order of the pair gives 1e6 f (1 - 2 f), so every run of every
    // trial agrees and the optimum stays at 25 %.
    MarketSystem ms;
    LoadKellyPair(ms);
    ms.analysis.optUseMonteCarlo = 1;
    // Two samples per trial keep the run short; the result records both that Monte Carlo was used
    // and the sample count.
    ms.analysis.mcSamples = 2;
    ASSERT_EQ(ms.OptimizePositionSizing(), 1);
    const OptimData& r = ms.analysis.optimAllTrades[kPSFixedRisk];
    EXPECT_EQ(r.usedMonteCarlo, 1);
    EXPECT_EQ(r.monteCarloSamples, 2);
    EXPECT_NEAR(r.optimalParameter, 25.0, 0.5);
    // The tolerance is wider than for the plain run above.
    EXPECT_NEAR(r.objectiveAtOptimum, 125000.0, 100.0);
}

TEST(OptimizePositionSizing, NoSolutionLeavesTheTextAndTheSettings)
{
    struct Case {
        const char* name;
        int32_t drawdownLimitOn;
        int32_t walkForward;
        Objective objective;
        const char* text;
    };
    const Case cases[] = {
        {"every trial over the limit", 1, 0,
         [](MarketSystem&, double, double& dd) {
             dd = 30;
             return 500.0;
         },
         "Optimal solution not found. Try relaxing drawdown constraint."},
        {"no profit", 0, 0,
         [](MarketSystem&, double, double& dd) {
             dd = 1;
             return 0.0;
         },
         "Optimal solution not found."},
        {"walk forward, no profit", 0, 1,
         [](MarketSystem&, double, double& dd) {
             dd = 1;
             return -3.0;
         },
         "Optimal solution not found for sliding window 1. Try increasing number of trades in "
         "windows."},
        {"walk forward, over the limit", 1, 1,
         [](MarketSystem&, double, double& dd) {
             dd = 30;
             return 3.0;
         },
         "Optimal solution not found for sliding window 1. Try relaxing drawdown constraint or "
         "increasing number "
         "of trades in windows."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MarketSystem ms;
        LoadPlaceholders(ms, 6);
        ms.analysis.psMethod = kPSMaxDrawdown;
        // 150 is the user's Max Drawdown setting; each case checks that it survives a failed
        // search.
        ms.analysis.drawdownPercent = 150;
        ms.analysis.drawdownLimitOn = c.drawdownLimitOn;
        ms.analysis.drawdownLimit = 10;
        ms.analysis.walkForward = c.walkForward;
        // Six trades in windows of 4 give three windows; the hooks fail everywhere, so the first
        // window fails and the text names window 1.
        ms.analysis.optWindowLength = 4;
        ms.analysis.useOptimum = 1;
        ms.analysis.useSlidingWindow = 1;
        ms.analysis.slidingInSample = 1;
        Recorder rec;
        rec.objective = c.objective;
        OptimHookScope scope(rec.Hooks());
        // The status text follows the cause: over-limit trials and a lack of profit give different
        // advice, and walk forward adds the window number.
        EXPECT_EQ(ms.OptimizePositionSizing(), 0);
        EXPECT_EQ(ms.statusText, c.text);
        EXPECT_EQ(ms.analysis.drawdownPercent, 150);
        EXPECT_EQ(ms.analysis.useOptimum, 1);
        EXPECT_EQ(ms.analysis.useSlidingWindow, 1);
        EXPECT_EQ(ms.analysis.slidingInSample, 1);
        // A failed search stores no result in either slot.
        EXPECT_EQ(ms.analysis.optimAllTrades[kPSMaxDrawdown].resultPresent, 0);
        EXPECT_EQ(ms.analysis.optimWalkForward[kPSMaxDrawdown].resultPresent, 0);
    }
}

// ---- walk forward ------------------------------------------------------------------------------

// Window w (its trades start at stored trade firstIndex) peaks at x = 10 + w
// on Percent Equity's whole-number grid.
Objective WindowPeak()
{
    // firstIndex is the stored index of the window's first trade while that window is searched, so
    // each window's peak is distinct; the value falls by 1 per unit, so the whole-number grid hits
    // the peak exactly.
    return [](MarketSystem& ms, double x, double& dd) {
        dd = 0;
        return 1000.0 - std::fabs(x - (10.0 + ms.sequence.firstIndex));
    };
}

TEST(WalkForward, EveryTradeGetsItsWindowsOptima)
{
    MarketSystem ms;
    LoadPlaceholders(ms, 100);
    ms.analysis.psMethod = kPSPercentEquity;
    ms.analysis.equityPercent = 25;
    ms.analysis.exhaustiveSearch = 1;
    ms.analysis.walkForward = 1;
    ms.analysis.optWindowLength = 30;
    Recorder rec;
    rec.objective = WindowPeak();
    OptimHookScope scope(rec.Hooks());
    ASSERT_EQ(ms.OptimizePositionSizing(), 1);

    const OptimData& r = ms.analysis.optimWalkForward[kPSPercentEquity];
    // 100 − 30 + 1 = 71 windows, window w covering trades w..w + 29.
    ASSERT_EQ(r.walkForwardWindows, 71);
    ASSERT_EQ(r.windowOptima.size(), 71u);
    for (int w = 0; w < 71; ++w) {
        EXPECT_EQ(r.windowOptima[w], 10.0 + w);
        EXPECT_EQ(r.windowObjectives[w], 1000.0);
        EXPECT_EQ(r.windowDrawdowns[w], 0.0);
    }
    ASSERT_EQ(r.tradeCount, 100);
    ASSERT_EQ(r.inSampleParameters.size(), 100u);
    // Trades 0..29 all fall within window 0, so they take its optimum in sample and have no
    // earlier window to supply an out-of-sample one.
    for (int j = 0; j < 30; ++j) {
        EXPECT_EQ(r.inSampleParameters[j], 10.0);
        EXPECT_EQ(r.outOfSampleParameters[j], kOptimNoParameter);
    }
    // From trade 29 on, trade j takes in sample the optimum of the window ending at j, 10 + (j −
    // 29), and out of sample that of the window ending at j − 1: trade 30 gets 11 and 10, and
    // trade 99 gets 80 and 79.
    EXPECT_EQ(r.inSampleParameters[30], 11.0);
    EXPECT_EQ(r.outOfSampleParameters[30], 10.0);
    EXPECT_EQ(r.inSampleParameters[99], 80.0);
    EXPECT_EQ(r.outOfSampleParameters[99], 79.0);
    // The stored optimum is the last window's.
    EXPECT_EQ(r.optimalParameter, 80.0);
    EXPECT_EQ(r.optimisationWindow, 30);

    EXPECT_EQ(ms.analysis.equityPercent, 25);
    // A walk-forward result switches sizing to the in-sample sliding-window parameters instead of
    // the single optimum.
    EXPECT_EQ(ms.analysis.useOptimum, 0);
    EXPECT_EQ(ms.analysis.useSlidingWindow, 1);
    EXPECT_EQ(ms.analysis.slidingInSample, 1);
    // The progress window count ends at the number of windows.
    EXPECT_EQ(ms.OptimProgressSnapshot().window, 71);
    // The whole list is back in use.
    EXPECT_EQ(ms.sequence.orderLength, 100);
    EXPECT_EQ(ms.sequence.firstIndex, 0);
    EXPECT_EQ(ms.sequence.lastIndex, 99);
}

TEST(WalkForward, WindowOfTheWholeListIsOneWindow)
{
    MarketSystem ms;
    LoadPlaceholders(ms, 12);
    ms.analysis.psMethod = kPSPercentEquity;
    ms.analysis.walkForward = 1;
    ms.analysis.optWindowLength = 12;
    Recorder rec;
    rec.objective = [](MarketSystem& ms2, double x, double& dd) {
        dd = 0;
        // The objective is flat at 0 unless all 12 trades are in the order, which shows that the
        // one window spans the whole list.
        return ms2.sequence.orderLength == 12 ? 1e6 - (x - 300) * (x - 300) : 0.0;
    };
    OptimHookScope scope(rec.Hooks());
    ASSERT_EQ(ms.OptimizePositionSizing(), 1);
    const OptimData& r = ms.analysis.optimWalkForward[kPSPercentEquity];
    ASSERT_EQ(r.walkForwardWindows, 1);
    // This is an adaptive search, hence the tolerance.
    EXPECT_NEAR(r.windowOptima[0], 300, 0.3);
    for (int j = 0; j < 12; ++j) {
        // With a single window and nothing before it, every trade takes that optimum in sample and
        // none out of sample.
        EXPECT_EQ(r.inSampleParameters[j], r.windowOptima[0]);
        EXPECT_EQ(r.outOfSampleParameters[j], kOptimNoParameter);
    }
}

TEST(WalkForward, RangeNotStartingAtTheFirstTradeStaysInsideTheArrays)
{
    MarketSystem ms;
    LoadPlaceholders(ms, 10);
    ms.sequence.SetRange(4, 9); // six trades, stored 4..9
    ms.analysis.psMethod = kPSPercentEquity;
    ms.analysis.exhaustiveSearch = 1;
    ms.analysis.walkForward = 1;
    ms.analysis.optWindowLength = 3;
    Recorder rec;
    rec.objective = WindowPeak();
    OptimHookScope scope(rec.Hooks());
    ASSERT_EQ(ms.OptimizePositionSizing(), 1);
    const OptimData& r = ms.analysis.optimWalkForward[kPSPercentEquity];
    // Windows start at stored trades 4, 5, 6, 7.
    EXPECT_EQ(r.windowOptima, (std::vector<double>{14, 15, 16, 17}));
    ASSERT_EQ(r.tradeCount, 10);
    // The arrays are indexed by stored trade across all 10 trades, not by position in the range,
    // so stored trades 0..3 hold kOptimNoParameter.
    ASSERT_EQ(r.inSampleParameters.size(), 10u);
    ASSERT_EQ(r.outOfSampleParameters.size(), 10u);
    const double none = kOptimNoParameter;
    EXPECT_EQ(r.inSampleParameters,
              (std::vector<double>{none, none, none, none, 14, 14, 14, 15, 16, 17}));
    EXPECT_EQ(r.outOfSampleParameters,
              (std::vector<double>{none, none, none, none, none, none, none, 14, 15, 16}));
    EXPECT_EQ(ms.sequence.firstIndex, 4);
    EXPECT_EQ(ms.sequence.lastIndex, 9);
    EXPECT_EQ(ms.sequence.orderLength, 6);
    // The range's order is back to stored trades 4..9 after the windows were searched.
    EXPECT_EQ(std::vector<int32_t>(ms.sequence.order.begin(), ms.sequence.order.begin() + 6),
              (std::vector<int32_t>{4, 5, 6, 7, 8, 9}));
}

TEST(WalkForward, FailedWindowIsNamed)
{
    MarketSystem ms;
    LoadPlaceholders(ms, 20);
    ms.analysis.psMethod = kPSPercentEquity;
    ms.analysis.walkForward = 1;
    ms.analysis.optWindowLength = 10;
    Recorder rec;
    // Windows starting at trade 3 or later have no feasible point.
    rec.objective = [](MarketSystem& ms2, double x, double& dd) {
        dd = 0;
        // Eleven windows of 10 start at trades 0..10; the first that fails starts at trade 3,
        // which is the fourth window, since the message counts from 1.
        return ms2.sequence.firstIndex < 3 ? 1000.0 - std::fabs(x - 50) : -1.0;
    };
    OptimHookScope scope(rec.Hooks());
    EXPECT_EQ(ms.OptimizePositionSizing(), 0);
    EXPECT_EQ(ms.statusText,
              "Optimal solution not found for sliding window 4. Try increasing number of trades in "
              "windows.");
    EXPECT_EQ(ms.analysis.optimWalkForward[kPSPercentEquity].resultPresent, 0);
    // The full order is restored even after a failed window.
    EXPECT_EQ(ms.sequence.orderLength, 20);
}

// ---- cancel, save best, the worker thread ------------------------------------------------------

TEST(OptimizePositionSizing, CancelDiscardsAndCancelSaveKeepsTheBest)
{
    for (int32_t save : {0, 1}) {
        SCOPED_TRACE(save ? "cancel and save" : "cancel");
        MarketSystem ms;
        LoadPlaceholders(ms, 5);
        ms.analysis.psMethod = kPSPercentEquity;
        ms.analysis.equityPercent = 25;
        ms.analysis.exhaustiveSearch = 1;
        int trials = 0;
        OptimHooks hooks;
        // The user cancels during the 40th trial (x = 39); that trial does
        // not count.
        hooks.beforeTrial = [&] {
            if (++trials == 40) {
                if (save)
                    ms.saveBest.store(1);
                ms.cancel.store(1);
            }
        };
        // The objective grows with x, so the best so far is always the latest counted trial.
        hooks.evaluate = [](MarketSystem&, double x, double& dd) {
            dd = 0;
            return x;
        };
        OptimHookScope scope(hooks);
        // Cancel and save returns 1 and keeps the best from before the cancelled trial, x = 38; a
        // plain cancel returns 0 and stores nothing.
        EXPECT_EQ(ms.OptimizePositionSizing(), save);
        EXPECT_EQ(trials, 40);
        // Cancelling sets no status text.
        EXPECT_TRUE(ms.statusText.empty());
        EXPECT_EQ(ms.analysis.equityPercent, 25);
        const OptimData& r = ms.analysis.optimAllTrades[kPSPercentEquity];
        EXPECT_EQ(r.resultPresent, save);
        if (save) {
            EXPECT_EQ(r.optimalParameter, 38.0);
            EXPECT_EQ(r.objectiveAtOptimum, 38.0);
            EXPECT_EQ(ms.analysis.useOptimum, 1);
        } else {
            EXPECT_EQ(ms.analysis.useOptimum, 0);
        }
    }
}

TEST(OptimizePositionSizing, FailedMonteCarloTrialEndsTheSearchWithItsReason)
{
    MarketSystem ms;
    LoadPlaceholders(ms, 5);
    ms.analysis.psMethod = kPSPercentEquity;
    ms.analysis.equityPercent = 25;
    ms.analysis.exhaustiveSearch = 1;
    ms.analysis.optUseMonteCarlo = 1;
    int trials = 0;
    OptimHooks hooks;
    // The third trial's Monte Carlo run cannot start its workers: it ends as
    // a failed run does, with its reason and the cancel flag.
    hooks.evaluate = [&](MarketSystem& system, double x, double& dd) {
        dd = 0;
        if (++trials == 3) {
            system.statusText = kMonteCarloFailedText;
            system.cancel.store(1);
        }
        return x;
    };
    OptimHookScope scope(hooks);
    // Trials 1 and 2 found positive values, but without saveBest the cancel discards them, and the
    // trial's own failure text stays as the status.
    EXPECT_EQ(ms.OptimizePositionSizing(), 0);
    EXPECT_EQ(trials, 3);
    EXPECT_EQ(ms.statusText, kMonteCarloFailedText);
    EXPECT_EQ(ms.analysis.optimAllTrades[kPSPercentEquity].resultPresent, 0);
    EXPECT_EQ(ms.analysis.equityPercent, 25);
}

TEST(OptimizeThreadProc, StoresTheResultAndReportsTheEnd)
{
    MarketSystem ms;
    LoadKellyPair(ms);
    std::atomic<int> trials{0};
    std::atomic<int> doneCalls{0};
    int32_t resultSeenByDone = -1;
    OptimizeProcess process;
    process.system = &ms;
    // beforeTrial runs on the worker thread, hence the atomic counters.
    process.beforeTrial = [&] { trials.fetch_add(1); };
    process.done = [&] {
        resultSeenByDone = ms.monteCarloResult;
        doneCalls.fetch_add(1);
    };
    ms.busy.store(1);
    std::thread worker(OptimizeThreadProc, &process);
    // The dialog's timer reads the progress meanwhile.
    for (int i = 0; i < 50 && doneCalls.load() == 0; ++i)
        (void)ms.OptimProgressSnapshot();
    worker.join();
    EXPECT_EQ(doneCalls.load(), 1);
    // done already saw monteCarloResult set to 1, so the result is stored before done is called.
    EXPECT_EQ(resultSeenByDone, 1);
    EXPECT_EQ(ms.monteCarloResult, 1);
    // More than 10 trials shows that a real search ran.
    EXPECT_GT(trials.load(), 10);
    EXPECT_NEAR(ms.analysis.optimAllTrades[kPSFixedRisk].optimalParameter, 25.0, 0.5);
}

// ---- progress ------------------------------------------------------------------------------------

TEST(OptimProgress, BestFollowsFeasibleTrialsAndRestartsWithEachWindow)
{
    MarketSystem ms;
    LoadPlaceholders(ms, 3);
    ms.analysis.psMethod = kPSFixedSize;
    ms.analysis.drawdownLimitOn = 1;
    ms.analysis.drawdownLimit = 10;
    ms.ResetOptimProgress();
    ms.RecordOptimProgress(1, 0, 4.7, 0, 0, 50, 5, 0, 0);
    ms.RecordOptimProgress(2, 0, 8.2, 0, 0, 90, 11, 0, 0); // over the limit
    ms.RecordOptimProgress(3, 0, 6.9, 0, 0, 40, 5, 0, 0);  // not better
    OptimProgress p = ms.OptimProgressSnapshot();
    EXPECT_EQ(p.iteration, 3);
    EXPECT_EQ(p.currentParameter, 6.9);
    EXPECT_EQ(p.currentDrawdown, 5);
    // Fixed Size shows the best in whole units: 4.7 is kept as 4.0, while the current parameter
    // stays 6.9.
    EXPECT_EQ(p.bestParameter, 4.0);
    // Trial 2's value of 90 is ignored because its drawdown of 11 exceeds the limit of 10, and
    // trial 3's 40 is below 50, so trial 1 remains the best.
    EXPECT_EQ(p.bestValue, 50);
    EXPECT_EQ(p.bestDrawdown, 5);
    // A new window: its own best from nothing, however small.
    ms.RecordOptimProgress(0, 1, 3, 0, 0, 7, 2, 0, 0);
    p = ms.OptimProgressSnapshot();
    EXPECT_EQ(p.window, 1);
    EXPECT_EQ(p.iteration, 3);
    EXPECT_EQ(p.bestValue, 7);
    EXPECT_EQ(p.bestParameter, 3);
}

} // namespace
} // namespace keq
