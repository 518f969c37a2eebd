/*
 * Checks the engine's significance tests against hand-worked numbers: the normal CDF
 * approximation, the Student t table read forward (degrees of freedom and level to t) and inverse
 * (t to level), the runs test over a MarketSystem's trade order, its sliding-window form in
 * RunDependencyAnalysis, and the t-test of the average trade. LoadRun writes a list of outcomes
 * into a MarketSystem. RunsOver gathers RunsTest's out-parameters into one RunsTestResult, so
 * table-driven cases can compare every field. The window tests use RunsTest itself as the
 * reference, so each window must equal a direct RunsTest over the same first position and length.
 */
#include "engine/significance_tests.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/market_system.h"

namespace keq {
namespace {

// ---- distribution functions ---------------------------------------------------------

TEST(NormalCdf, ApproximatesTheNormalDistribution)
{
    // The approximation misses one half at 0 by 1.5e-7.
    EXPECT_NEAR(NormalCdf(0.0), 0.49999985, 1e-8);
    // The error is on the low side, so the result compares strictly below one half.
    EXPECT_LT(NormalCdf(0.0), 0.5);
    EXPECT_NEAR(NormalCdf(1.96), 0.9750021782662801, 1e-12);
    // The negative side is checked as the complement of the positive side, 1 minus the value at
    // +1.96.
    EXPECT_NEAR(NormalCdf(-1.96), 1.0 - 0.9750021782662801, 1e-12);
    EXPECT_NEAR(NormalCdf(3.0), 0.998650, 1e-6);
    // Deep in the left tail the result cannot be told from 0 at 1e-12.
    EXPECT_NEAR(NormalCdf(-8.0), 0.0, 1e-12);
}

// One lookup: degrees of freedom, the value looked up (a percent level when Forward, a t value
// when Inverse), the direction and the expected result.
struct LookupCase {
    const char* name;
    int32_t df;
    double value;
    StudentTDirection direction;
    double expected;
};

TEST(StudentTLookup, ForwardAndInverse)
{
    const auto F = StudentTDirection::Forward;
    const auto I = StudentTDirection::Inverse;
    // A row that is not listed is interpolated linearly between the neighbouring df rows, and a
    // level that is not listed between the neighbouring columns. An inverse lookup finds the
    // bracketing t values in a row and interpolates the level, so 1.592 lies halfway between 1.372
    // and 1.812 and reads 92.5. A negative t reads 100 minus the level of its magnitude. If either
    // row of an interpolated pair runs past the table, the result is the beyond sentinel, as in
    // the df 35, t 3.7 case.
    const LookupCase cases[] = {
        {"listed cell", 5, 95, F, 2.015},
        {"printed, not rounded: df 2", 2, 99.95, F, 31.598},
        {"printed, not rounded: df 23", 23, 99.95, F, 3.767},
        {"df 0 reads the df 1 row", 0, 90, F, 3.078},
        {"df 120 has its own row", 120, 95, F, 1.658},
        {"df 121 on reads infinity", 121, 95, F, 1.645},
        {"df 200", 200, 97.5, F, 1.960},
        {"df 35 halfway between 30 and 40", 35, 95, F, (1.697 + 1.684) / 2},
        {"level at or below 50", 10, 42, F, 0.0},
        {"level above the table", 10, 99.99, F, 4.587},
        {"level within 0.001 of a column", 10, 95.0009, F, 1.812},
        {"level between columns", 10, 92.5, F, (1.372 + 1.812) / 2},
        {"between rows, then levels", 50, 92.5, F, ((1.303 + 1.296) / 2 + (1.684 + 1.671) / 2) / 2},
        {"inverse of a listed t", 10, 1.812, I, 95},
        {"inverse within 0.001", 10, 1.8125, I, 95},
        {"inverse between columns", 10, 1.592, I, 92.5},
        {"inverse of 0", 10, 0.0, I, 50},
        {"inverse of a negative t", 10, -1.812, I, 5},
        {"inverse beyond the table", 10, 5.0, I, kStudentTBeyondTable},
        {"inverse of a negative t beyond the table", 10, -5.0, I, kStudentTBelowTable},
        // df 35: 99.5 + 0.45 x (3.6 - 2.750) / (3.646 - 2.750) in the df 30
        // row, beyond (99.95) in the df 40 row, halfway between them.
        {"inverse between rows", 35, 3.6, I, (99.5 + 0.45 * 0.85 / 0.896 + 99.95) / 2},
        {"inverse beyond the smaller-df row", 35, 3.7, I, kStudentTBeyondTable},
    };
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(c.name);
        // 1e-9 absorbs the divisions in the interpolated expectations, and SCOPED_TRACE names the
        // failing case.
        EXPECT_NEAR(StudentTLookup(c.df, c.value, c.direction), c.expected, 1e-9);
    }
}

// ---- runs test ------------------------------------------------------------------------------

// Position p of the last run: its trade type, units and net result.
struct Outcome {
    int32_t type = TradeRegular;
    // Zero units is the only thing that makes Untaken() an untaken trade.
    int32_t units = 1;
    double net = 0.0;
};
Outcome W()
{
    return {TradeRegular, 1, 100.0};
}
Outcome L()
{
    return {TradeRegular, 1, -50.0};
}
Outcome Untaken()
{
    return {TradeRegular, 0, 0.0};
}
Outcome Fee()
{
    return {TradeCostFee, 0, -5.0};
}

// The first Reset and the AddTrade loop give the sequence n entries that carry each outcome's
// type. The second Reset, with n as its last argument, comes before tradeUnits and tradeNetProfits
// are written by index 0 to n - 1.
void LoadRun(MarketSystem& ms, const std::vector<Outcome>& outcomes)
{
    const auto n = static_cast<int32_t>(outcomes.size());
    ms.Reset(1, 0, 0, 1, 0, 0);
    ms.sequence.Resize(0, 0, n);
    for (int32_t i = 0; i < n; ++i)
        ms.sequence.AddTrade(0, 0, 0, 0, 0, 0, OleDate(), 0, 0, OleDate(), 0, 0, 1, "", 0, 1,
                             outcomes[static_cast<std::size_t>(i)].type);
    ms.Reset(0, 1, 1, 0, 1, n);
    for (int32_t i = 0; i < n; ++i) {
        ms.tradeUnits[static_cast<std::size_t>(i)] = outcomes[static_cast<std::size_t>(i)].units;
        ms.tradeNetProfits[static_cast<std::size_t>(i)] = outcomes[static_cast<std::size_t>(i)].net;
    }
    // pointCount is set by hand to one more than the number of entries.
    ms.pointCount = n + 1;
}

// first and count select positions in the trade order, not taken trades, so fees and untaken
// entries inside the range still use up its length.
RunsTestResult RunsOver(const MarketSystem& ms, int32_t first, int32_t count)
{
    RunsTestResult r;
    ms.RunsTest(first, count, r.dependency, r.confidence, r.runs, r.winRuns, r.lossRuns,
                r.avgWinRun, r.avgLossRun);
    return r;
}

// The empty braces in a case stand for the result that has no runs, with every field 0.
struct RunsCase {
    const char* name;
    std::vector<Outcome> outcomes;
    RunsTestResult expected;
};

TEST(RunsTest, HandWorkedOutcomeLists)
{
    // sqrt(1.5) is the magnitude of z in the four-trade cases, so (cdf - 0.5) x 200 is their
    // two-sided confidence in percent.
    const double cdf = NormalCdf(std::sqrt(1.5));
    // Dependency is +1 when there are no more runs than expected and -1 when there are more. The
    // average run lengths count trades per run, so 1 fee 1 0 fee 0 still reads 1 1 0 0. In "1 0",
    // N 2 and w 1 give A = 1 and 2 expected runs, which equals the 2 observed.
    const RunsCase cases[] = {
        // N 4, w 2: A 2, expected runs 3, variance 2/3; R 2 gives
        // z = -sqrt(1.5): wins cluster.
        {"1 1 0 0", {W(), W(), L(), L()}, {+1, (cdf - 0.5) * 200, 2, 1, 1, 2.0, 2.0}},
        // R 4 gives z = +sqrt(1.5): wins and losses alternate.
        {"1 0 1 0", {W(), L(), W(), L()}, {-1, (cdf - 0.5) * 200, 4, 2, 2, 1.0, 1.0}},
        // Fees and deposits take no part.
        {"1 fee 1 0 fee 0",
         {W(), Fee(), W(), L(), Fee(), L()},
         {+1, (cdf - 0.5) * 200, 2, 1, 1, 2.0, 2.0}},
        // An untaken regular trade is a loss in the list.
        {"1 untaken 1 0", {W(), Untaken(), W(), L()}, {-1, (cdf - 0.5) * 200, 4, 2, 2, 1.0, 1.0}},
        // Deviation 0: no evidence either way.
        {"all wins", {W(), W(), W()}, {+1, 0.0, 1, 1, 0, 3.0, 0.0}},
        {"1 0", {W(), L()}, {+1, 0.0, 2, 1, 1, 1.0, 1.0}},
        // Fewer than two taken regular trades: no result.
        {"one trade", {W()}, {}},
        {"one taken among untaken", {W(), Untaken(), Untaken(), Fee()}, {}},
        {"empty", {}, {}},
    };
    for (const RunsCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh MarketSystem for each case keeps one case's trades out of the next.
        MarketSystem ms;
        LoadRun(ms, c.outcomes);
        const RunsTestResult r = RunsOver(ms, 0, static_cast<int32_t>(c.outcomes.size()));
        EXPECT_EQ(r.dependency, c.expected.dependency);
        EXPECT_NEAR(r.confidence, c.expected.confidence, 1e-12);
        EXPECT_EQ(r.runs, c.expected.runs);
        EXPECT_EQ(r.winRuns, c.expected.winRuns);
        EXPECT_EQ(r.lossRuns, c.expected.lossRuns);
        EXPECT_DOUBLE_EQ(r.avgWinRun, c.expected.avgWinRun);
        EXPECT_DOUBLE_EQ(r.avgLossRun, c.expected.avgLossRun);
    }
    // This pins the derived constant itself, about 77.93, so a drift in NormalCdf shows up here
    // even though the cases compare against the same function.
    EXPECT_NEAR((cdf - 0.5) * 200, 77.93, 0.01);
}

TEST(RunsTest, PositionsOutsideTheOrderTakeNoPart)
{
    MarketSystem ms;
    LoadRun(ms, {W(), W(), L(), L()});
    const RunsTestResult whole = RunsOver(ms, 0, 4);
    // The range -3 to 96 reaches past both ends of the four positions, yet gives the same result
    // as 0 to 3.
    const RunsTestResult beyond = RunsOver(ms, -3, 100);
    EXPECT_EQ(beyond.runs, whole.runs);
    EXPECT_EQ(beyond.dependency, whole.dependency);
    EXPECT_EQ(beyond.confidence, whole.confidence);
    // From position 3 only one trade remains, fewer than two taken trades, so no runs are
    // reported.
    EXPECT_EQ(RunsOver(ms, 3, 10).runs, 0);
}

TEST(RunDependencyAnalysis, FillsTheAllTradesResultsAndTheWindows)
{
    MarketSystem ms;
    LoadRun(ms, {W(), W(), L(), L(), W(), L()});
    ms.analysis.slidingWindowsOn = 1;
    ms.analysis.windowLength = 4;
    ms.RunDependencyAnalysis();
    const Analysis& a = ms.analysis;
    EXPECT_EQ(a.runsTestDone, 1);
    // 1 1 0 0 1 0 forms the runs 11, 00, 1 and 0: two of each kind, 1.5 trades long on average.
    EXPECT_EQ(a.runsTotal, 4);
    EXPECT_EQ(a.runsOfWins, 2);
    EXPECT_EQ(a.runsOfLosses, 2);
    EXPECT_DOUBLE_EQ(a.avgWinRunLength, 1.5);
    EXPECT_DOUBLE_EQ(a.avgLossRunLength, 1.5);
    // N 6, w 3: A 3, expected 4 runs: deviation 0.
    EXPECT_EQ(a.dependencySign, 1);
    EXPECT_EQ(a.runsConfidence, 0.0);
    // Six positions with length 4 give 6 - 4 + 1 = 3 window starts.
    ASSERT_EQ(a.windowCount, 3);
    const double cdf = NormalCdf(std::sqrt(1.5));
    // Windows 1100, 1001, 0010 (the last: A 1.5, variance 0.25, R 3, z 1).
    EXPECT_EQ(a.windowSigns, (std::vector<int32_t>{1, 1, -1}));
    EXPECT_NEAR(a.windowConfidence[0], (cdf - 0.5) * 200, 1e-12);
    // Window 1001 has N 4 and w 2, so 3 runs are expected and 3 occur, a deviation of 0.
    EXPECT_NEAR(a.windowConfidence[1], 0.0, 1e-12);
    EXPECT_NEAR(a.windowConfidence[2], (NormalCdf(1.0) - 0.5) * 200, 1e-12);
}

TEST(RunDependencyAnalysis, WindowLongerThanTheListIsClampedToIt)
{
    MarketSystem ms;
    LoadRun(ms, {W(), L(), W(), L(), W()});
    ms.analysis.slidingWindowsOn = 1;
    ms.analysis.windowLength = 100000;
    ms.RunDependencyAnalysis();
    // The length is cut to the 5 positions, so the single window is the whole list. 1 0 1 0 1 has
    // 5 runs against the expected 1 + 2x3x2/5 = 3.4, more than expected, hence -1.
    ASSERT_EQ(ms.analysis.windowCount, 1);
    EXPECT_EQ(ms.analysis.windowSigns[0], ms.analysis.dependencySign);
    EXPECT_EQ(ms.analysis.windowConfidence[0], ms.analysis.runsConfidence);
    EXPECT_EQ(ms.analysis.windowSigns[0], -1);
}

TEST(RunDependencyAnalysis, WindowOfZeroTradesGivesEmptyWindows)
{
    MarketSystem ms;
    LoadRun(ms, {W(), L(), W()});
    ms.analysis.slidingWindowsOn = 1;
    ms.analysis.windowLength = 0;
    ms.RunDependencyAnalysis();
    // Length 0 still yields min(3, 3 - 0 + 1) = 3 windows. Each holds no trade, so its sign stays
    // 0, unlike the +1 that a zero deviation gives.
    ASSERT_EQ(ms.analysis.windowCount, 3);
    EXPECT_EQ(ms.analysis.windowSigns, (std::vector<int32_t>{0, 0, 0}));
    EXPECT_EQ(ms.analysis.windowConfidence, (std::vector<double>{0, 0, 0}));
}

TEST(RunDependencyAnalysis, SlidingWindowsAgreeWithTheirOwnRunsTests)
{
    // A fixed pseudo-random mix of wins, losses, untaken trades and fees.
    std::vector<Outcome> outcomes;
    // The fixed seed makes the 300 outcomes the same on every run. (state >> 16) % 7 gives one
    // seventh fees, one seventh untaken trades, two sevenths losses and three sevenths wins.
    uint32_t state = 12345;
    for (int i = 0; i < 300; ++i) {
        state = state * 1103515245u + 12345u;
        switch ((state >> 16) % 7) {
            case 0:
                outcomes.push_back(Fee());
                break;
            case 1:
                outcomes.push_back(Untaken());
                break;
            case 2:
            case 3:
                outcomes.push_back(L());
                break;
            default:
                outcomes.push_back(W());
                break;
        }
    }
    // The lengths run from one-position windows up to 299, 300 and 301 around the list size.
    // Lengths 300 and 301 both give a single window.
    for (int32_t length : {1, 2, 7, 40, 299, 300, 301}) {
        SCOPED_TRACE(length);
        MarketSystem ms;
        LoadRun(ms, outcomes);
        ms.analysis.slidingWindowsOn = 1;
        ms.analysis.windowLength = length;
        ms.RunDependencyAnalysis();
        const int32_t count = ms.analysis.windowCount;
        // The window count is N - length + 1, at least 1 and at most N: 300 for length 1, 2 for
        // 299, and 1 for 300 and 301.
        ASSERT_EQ(count, std::min(300, std::max(1, 300 - length + 1)));
        for (int32_t i = 0; i < count; ++i) {
            // Exact equality, not nearness, is required here, including for the length-301 window
            // that reaches one position past the end.
            const RunsTestResult r = RunsOver(ms, i, length);
            ASSERT_EQ(ms.analysis.windowSigns[i], r.dependency) << "window " << i;
            ASSERT_EQ(ms.analysis.windowConfidence[i], r.confidence) << "window " << i;
        }
    }
}

TEST(RunDependencyAnalysis, SlidingTestOffFreesTheWindows)
{
    MarketSystem ms;
    LoadRun(ms, {W(), L(), W(), L()});
    ms.analysis.slidingWindowsOn = 1;
    ms.analysis.windowLength = 2;
    ms.RunDependencyAnalysis();
    ASSERT_EQ(ms.analysis.windowCount, 3);
    // Switching windows off and running again must clear the previous run's count and vectors.
    ms.analysis.slidingWindowsOn = 0;
    ms.RunDependencyAnalysis();
    EXPECT_EQ(ms.analysis.windowCount, 0);
    EXPECT_TRUE(ms.analysis.windowSigns.empty());
    EXPECT_TRUE(ms.analysis.windowConfidence.empty());
}

// ---- t-test ------------------------------------------------------------------------------------

struct TTestCase {
    // Inputs are the win and loss counts, the rules that cost degrees of freedom, a confidence
    // column index, and the mean and sample deviation of trade results. Outputs are df, the
    // half-width of the mean's confidence interval, and the level read back from the table for t =
    // sqrt(N) x average / deviation.
    const char* name;
    double wins;
    double losses;
    int32_t rules;
    int32_t confidenceIndex;
    double average;
    double deviation;
    int32_t df;
    double halfWidth;
    double probability;
};

TEST(TestAverageTrade, HandWorkedCases)
{
    // Index 4 reads the 95 column and index 6 the 99 column. N is wins plus losses, and df is N
    // minus rules, floored at 0 (3 + 1 - 9 gives 0). The half-width divides by sqrt(N), not
    // sqrt(df), as the rules case shows with df 5 over sqrt(10). The probability does not depend
    // on the index: the 99 % case keeps the 95 % case's value.
    const TTestCase cases[] = {
        // t = sqrt(10) x 50 / 100 = 1.5811: between 1.372 (90) and 1.812 (95).
        {"ordinary", 8, 2, 0, 4, 50, 100, 10, 100 * 1.812 / std::sqrt(10.0),
         90 + 5 * (std::sqrt(10.0) * 0.5 - 1.372) / 0.44},
        // Rules cost degrees of freedom: df 5, t* 2.015 at 95 %.
        {"rules", 8, 2, 5, 4, 50, 100, 5, 100 * 2.015 / std::sqrt(10.0),
         90 + 5 * (std::sqrt(10.0) * 0.5 - 1.476) / (2.015 - 1.476)},
        {"confidence 99 %", 8, 2, 0, 6, 50, 100, 10, 100 * 2.764 / std::sqrt(10.0),
         90 + 5 * (std::sqrt(10.0) * 0.5 - 1.372) / 0.44},
        {"a losing system", 3, 7, 0, 4, -50, 100, 10, 100 * 1.812 / std::sqrt(10.0),
         100 - (90 + 5 * (std::sqrt(10.0) * 0.5 - 1.372) / 0.44)},
        // Every trade alike: the sign of the average decides.
        {"identical wins", 6, 0, 0, 4, 25, 0, 6, 0, kStudentTBeyondTable},
        {"identical losses", 0, 6, 0, 4, -25, 0, 6, 0, kStudentTBelowTable},
        {"identical zero trades", 0, 6, 0, 4, 0, 0, 6, 0, 50},
        {"no trades", 0, 0, 0, 4, 0, 0, 0, 0, 50},
        {"more rules than trades", 3, 1, 9, 4, 10, 0, 0, 0, kStudentTBeyondTable},
        // An index from a damaged document reads the nearest level.
        {"index beyond the list", 8, 2, 0, 42, 50, 100, 10, 100 * 4.587 / std::sqrt(10.0),
         90 + 5 * (std::sqrt(10.0) * 0.5 - 1.372) / 0.44},
    };
    for (const TTestCase& c : cases) {
        SCOPED_TRACE(c.name);
        Analysis a;
        a.Reset(false);
        // Metrics are set by id: 8 wins, 9 losses, 28 average and 30 deviation.
        a.statsAll.SetMetric(8, c.wins);
        a.statsAll.SetMetric(9, c.losses);
        a.statsAll.SetMetric(28, c.average);
        a.statsAll.SetMetric(30, c.deviation);
        a.tTestRules = c.rules;
        a.tTestConfidenceIndex = c.confidenceIndex;
        a.TestAverageTrade();
        // tTestDone is set even in the degenerate cases. No trades gives df 0 and probability 50,
        // and a deviation of 0 gives a half-width of 0.
        EXPECT_EQ(a.tTestDone, 1);
        EXPECT_EQ(a.tTestDegreesOfFreedom, c.df);
        EXPECT_NEAR(a.tTestHalfWidth, c.halfWidth, 1e-9);
        EXPECT_NEAR(a.tTestProbability, c.probability, 1e-9);
    }
}

} // namespace
} // namespace keq
