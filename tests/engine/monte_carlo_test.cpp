/*
 * Exercises the Monte Carlo analysis on a futures MarketSystem sized by Fixed Risk, with each
 * block of runs seeded by FixedSeed of its block index. Reference recomputes the whole analysis
 * serially. It runs each block on a fresh copy, fully sorts every column with NaN last, and reads
 * each level at floor(S x L / 100) - 1. RunMonteCarlo must match it exactly for any worker count.
 * Further tests fix the level index, worker count, slices and block sizes, and check cancellation
 * and worker failure, that runs allocate nothing after the first, the edge cases of sample count
 * and resampling, and that the thread launcher stores the result code before calling done.
 * Reference must read the system before RunMonteCarlo overwrites its results.
 */
#include "engine/monte_carlo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/market_system.h"
#include "platform/crt_random.h"
#include "support/allocation_counter.h"
#include "support/market_system_fixtures.h"

namespace keq {
namespace {

// ---- fixtures ------------------------------------------------------------------

// A futures system of `n` trades with given results and risks, sized by
// Fixed Risk so that the trade order changes every statistic. Every fifth
// trade loses; the dated variant overlaps neighbouring trades.
void LoadSystem(MarketSystem& ms, int32_t n, bool chronological)
{
    // Reset is called before the trades are added and again after their fields are set, with
    // different flags. The settings below are written after the second call.
    ms.Reset(1, 0, 0, 1, 0, 0);
    ms.sequence.Resize(0, 0, n);
    for (int32_t i = 0; i < n; ++i)
        ms.sequence.AddTrade(0, 0, 0, 0, 0, 0, OleDate(), 0, 0, OleDate(), 0, 0, 0, "", 0, 1, 0);
    for (int32_t i = 0; i < n; ++i) {
        Trade& t = ms.sequence.trades[static_cast<size_t>(i)];
        // Trades with i % 5 == 2 lose between 400 and 622 (i = 2 gives -400 - 37 x 2 = -474). The
        // rest win between 150 and 760 (i = 10 gives 150 + 610).
        t.profitLoss = (i % 5 == 2) ? -400.0 - 37.0 * (i % 7) : 150.0 + 61.0 * (i % 11);
        t.hasProfitLoss = 1;
        t.risk = 300.0 + 10.0 * (i % 4);
        t.hasRisk = 1;
        t.size = 1;
        // Every third trade, those with i % 3 == 0, is short.
        t.direction = (i % 3 == 0) ? -1 : 1;
        if (chronological) {
            // Entries are 2 days apart and each trade is held 3 days, so trade i is still open
            // when trade i+1 enters at 40000 + 2i + 2.
            t.entryDate = OleDate(40000.0 + 2.0 * i);
            t.exitDate = OleDate(40000.0 + 2.0 * i + 3.0);
        }
    }
    ms.sequence.chronological = chronological ? 1 : 0;
    ms.Reset(0, 1, 1, 0, 1, n);
    AnalysisSettings& s = ms.analysis;
    s.startingEquity = 100000.0;
    s.psMethod = kPSFixedRisk;
    s.riskPercent = 2.0;
    s.mcSamples = 200;
    s.mcConfidence = 95.0;
    int32_t sizingError = 0;
    // Fills equityCurve and statsAll, which the tests read as the system's own, unshuffled
    // results.
    ms.CalcEquity(sizingError);
}

// The dated system made harder for the runs: trades spread over more than a
// year and open together, costs, an addition entry, and the crossover,
// dependency and periodic rules, so that every kind of entry, rule and
// period table takes part.
void LoadRichSystem(MarketSystem& ms, int32_t n)
{
    LoadSystem(ms, n, true);
    for (int32_t i = 0; i < n; ++i) {
        Trade& t = ms.sequence.trades[static_cast<size_t>(i)];
        // Exits 11 days apart, in order; holding 3 to 30 days.
        t.exitDate = OleDate(40030.0 + 11.0 * i + 0.25 * (i % 3));
        // Holding time is 3 + 9 x (i % 4) + 0.25 x (i % 3) days. For example, i = 3 enters 30 days
        // before its exit at 40063, while trades 1 and 2 are still open. With 37 trades the span
        // is about 399 days.
        t.entryDate = OleDate(40030.0 + 11.0 * i - 3.0 - 9.0 * (i % 4));
    }
    // Trade index 10 becomes the addition, so callers must load more than 10 trades.
    Trade& addition = ms.sequence.trades[10];
    addition.tradeType = TradeAddWithAmount;
    addition.profitLoss = 5000.0;
    addition.hasRisk = 0;
    ms.Reset(0, 1, 1, 0, 1, n);
    AnalysisSettings& s = ms.analysis;
    s.pointValue = 50;
    s.commission = 5;
    s.slippage = 12.5;
    test::TurnOnEveryRule(s, 5);
    int32_t sizingError = 0;
    ms.CalcEquity(sizingError);
}

// Gives each block its own seed: block 0 gets 1234, block 1 gets 9153. Both Reference and Seeded
// use it, so their blocks draw identically.
uint32_t FixedSeed(int32_t block)
{
    return 1234u + 7919u * static_cast<uint32_t>(block);
}

MonteCarloOptions Seeded(int32_t workers)
{
    MonteCarloOptions o;
    o.workers = workers;
    // The seed function takes a block index, as Reference's FixedSeed(b) shows.
    o.seed = FixedSeed;
    return o;
}

// Results of one analysis, as a whole.
struct Outcome {
    std::vector<double> mcStats;
    KeyResultTable keys{};
    std::vector<double> high, low, mid;
    double atLeast = 0.0, lessThan = 0.0;
};

Outcome Capture(const MarketSystem& ms)
{
    Outcome o;
    o.mcStats = ms.analysis.statsMonteCarlo.values;
    o.keys = ms.analysis.mcKeyResults;
    o.high = ms.mcHighCurve;
    o.low = ms.mcLowCurve;
    o.mid = ms.mcMidCurve;
    o.atLeast = ms.analysis.probAtLeastResult;
    o.lessThan = ms.analysis.probLessThanResult;
    return o;
}

// NaN-aware exact equality of two value lists.
void ExpectSameValues(const std::vector<double>& a, const std::vector<double>& b, const char* what)
{
    ASSERT_EQ(a.size(), b.size()) << what;
    for (size_t i = 0; i < a.size(); ++i) {
        // A NaN on both sides counts as equal. Any other pair must be exactly equal, where 0.0
        // equals -0.0.
        if (std::isnan(a[i]) && std::isnan(b[i]))
            continue;
        EXPECT_EQ(a[i], b[i]) << what << " [" << i << "]";
    }
}

void ExpectSameOutcome(const Outcome& a, const Outcome& b)
{
    ExpectSameValues(a.mcStats, b.mcStats, "Monte Carlo statistics");
    for (int r = 0; r < kKeyResultRows; ++r)
        ExpectSameValues(std::vector<double>(a.keys[r].begin(), a.keys[r].end()),
                         std::vector<double>(b.keys[r].begin(), b.keys[r].end()), "key results");
    ExpectSameValues(a.high, b.high, "upper curve");
    ExpectSameValues(a.low, b.low, "lower curve");
    ExpectSameValues(a.mid, b.mid, "median curve");
    // The probabilities are compared with plain equality, so a NaN here would fail.
    EXPECT_EQ(a.atLeast, b.atLeast);
    EXPECT_EQ(a.lessThan, b.lessThan);
}

// The analysis done the plain way: every worker's slice run in turn on its
// own copy from its own seed, every column fully sorted (NaN last), and
// each level read at floor(S x L / 100) - 1.
// Whatever the number of workers: block b of runs starts from the stored
// order with the generator seeded for b.
Outcome Reference(const MarketSystem& source)
{
    const Analysis& a = source.analysis;
    // S is at least 1, so a sample count of zero or below still does one run.
    const int32_t S = std::max(1, a.mcSamples);
    const int32_t n = source.sequence.GetOrderLength();
    std::vector<std::vector<double>> tradeCols(static_cast<size_t>(n),
                                               std::vector<double>(static_cast<size_t>(S)));
    // Holds 55 statistic columns, indexed like kMonteCarloMetrics.
    std::vector<std::vector<double>> statCols(55, std::vector<double>(static_cast<size_t>(S)));
    int atLeast = 0, lessThan = 0;
    const int32_t per = MonteCarloRunsPerBlock(S);
    // Runs go in blocks of `per`, and the last block may be short. For example, S = 9 with 8 per
    // block gives block 0 with runs 0..7 and block 1 with run 8 alone.
    for (int32_t b = 0; b * per < S; ++b) {
        // A fresh copy and reseed per block make block b depend only on the stored order and
        // FixedSeed(b), never on earlier blocks. That is why any worker may take any block and
        // still match.
        MarketSystem copy(source);
        CrtSrand(FixedSeed(b));
        const int32_t first = b * per;
        const int32_t end = std::min(S, first + per);
        for (int32_t i = first; i < end; ++i) {
            copy.sequence.Randomize(a.mcResampleLast, a.mcResampleCount);
            int32_t err = 0;
            copy.CalcEquity(err);
            for (int32_t j = 0; j < n; ++j)
                tradeCols[static_cast<size_t>(j)][static_cast<size_t>(i)] =
                    copy.equityCurve[static_cast<size_t>(j) + 1];
            for (int c = 0; c < 55; ++c)
                statCols[static_cast<size_t>(c)][static_cast<size_t>(i)] =
                    copy.analysis.statsAll.GetMetric(kMonteCarloMetrics[c]);
            // The at-least test counts ties, while the less-than test is strict.
            if (a.probAtLeastOn &&
                copy.analysis.statsAll.GetMetric(a.probAtLeastMetric) >= a.probAtLeastValue)
                ++atLeast;
            if (a.probLessThanOn &&
                copy.analysis.statsAll.GetMetric(a.probLessThanMetric) < a.probLessThanValue)
                ++lessThan;
        }
    }
    // x > y is false whenever a NaN is involved, so the second clause puts numbers before NaN and
    // two NaNs compare equivalent.
    auto desc = [](double x, double y) { return x > y || (!std::isnan(x) && std::isnan(y)); };
    auto asc = [](double x, double y) { return x < y || (!std::isnan(x) && std::isnan(y)); };
    for (auto& col : tradeCols)
        std::sort(col.begin(), col.end(), desc);
    for (int c = 0; c < 55; ++c) {
        if (MonteCarloSortsAscending(kMonteCarloMetrics[c]))
            std::sort(statCols[c].begin(), statCols[c].end(), asc);
        else
            std::sort(statCols[c].begin(), statCols[c].end(), desc);
    }
    auto index = [S](double level) {
        // Multiplies before dividing, so S = 90, L = 70 gives 6300 / 100 = 63, hence index 62.
        // Below the first run it clamps: S = 10, L = 5 gives floor(0.5) - 1 = -1, hence 0.
        const double x = std::floor(S * level / 100) - 1;
        return static_cast<size_t>(std::clamp(x, 0.0, static_cast<double>(S - 1)));
    };
    // For S = 1000 at 95 %, p = 949, q = 49 and m = 499. In a descending column p lies near the
    // worst run and q near the best, so the low curve reads p and the high curve reads q.
    const size_t p = index(a.mcConfidence), q = index(100 - a.mcConfidence), m = index(50);

    Outcome o;
    // Starts from the record's current values, so metrics outside kMonteCarloMetrics keep what
    // they held.
    o.mcStats = a.statsMonteCarlo.values;
    for (int c = 0; c < 55; ++c)
        o.mcStats[static_cast<size_t>(kMonteCarloMetrics[c])] = statCols[c][p];
    for (int r = 0; r < kKeyResultRows; ++r) {
        // Finds a key metric's column by its position in kMonteCarloMetrics.
        const int c = static_cast<int>(
            std::find(kMonteCarloMetrics.begin(), kMonteCarloMetrics.end(), kKeyResultMetrics[r]) -
            kMonteCarloMetrics.begin());
        for (int l = 0; l < kKeyResultLevels; ++l)
            o.keys[r][l] = statCols[c][index(kKeyResultLevelPercents[l])];
    }
    // A system with no trades gets no curves.
    if (n > 0) {
        // Every curve starts at the source's equity point 0, which this reads, so it needs a
        // non-empty equityCurve.
        o.high.assign(1, source.equityCurve[0]);
        o.low = o.mid = o.high;
        for (int32_t j = 0; j < n; ++j) {
            o.high.push_back(tradeCols[j][q]);
            o.low.push_back(tradeCols[j][p]);
            o.mid.push_back(tradeCols[j][m]);
        }
    }
    // The count becomes a percent of S, for example 57 of 300 runs gives 19.0. A test that is off
    // keeps its stored result.
    o.atLeast = a.probAtLeastOn ? 100.0 * atLeast / S : a.probAtLeastResult;
    o.lessThan = a.probLessThanOn ? 100.0 * lessThan / S : a.probLessThanResult;
    return o;
}

// ---- level indexes, worker count, slices -----------------------------------------

TEST(MonteCarloLevelIndex, ProductFirstThenFloorMinusOneClamped)
{
    struct Case {
        int32_t samples;
        double level;
        int32_t index;
    };
    // The cases pin the product-first arithmetic, rounding just under an integer, clamping at both
    // ends, S = max(1, samples), and a NaN level giving index 0.
    const Case cases[] = {
        {1000, 95, 949},
        {1000, 100 - 95.0, 49},
        {1000, 50, 499},
        {1000, 99.9, 998},
        {1000, 100, 999},
        {90, 70, 62},           // 90 x 70 / 100 = 63 exactly; 90 x 0.7 would give 61
        {10000, 100 - 99.9, 8}, // 100 - 99.9 is a little under 0.1
        {5250, 99.6, 5227},     // 5250 x 99.6 / 100 is 5228.999... in doubles
        {1, 95, 0},
        {1, 100, 0}, // a single run answers every level
        {10, 0, 0},
        {10, 5, 0},   // below the first run
        {10, 150, 9}, // past the last run
        {0, 95, 0},
        {-4, 95, 0}, // S = max(1, samples)
        {10, std::nan(""), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MonteCarloLevelIndex(c.samples, c.level), c.index)
            << c.samples << " x " << c.level;
}

TEST(MonteCarloWorkers, CappedAtSixtyFourAndAtTheSamples)
{
    struct Case {
        int32_t processors, samples, workers;
    };
    // The workers are the smaller of processors, samples and 64, and never fewer than 1: {0, 10}
    // gives 1.
    const Case cases[] = {{8, 10000, 8}, {512, 100000, 64}, {65, 1000, 64}, {8, 3, 3},
                          {1, 500, 1},   {16, 1, 1},        {0, 10, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(MonteCarloWorkerCount(c.processors, c.samples), c.workers)
            << c.processors << "/" << c.samples;
}

TEST(MonteCarloWorkers, SlicesAreContiguousDisjointAndCoverEveryRun)
{
    // Ten runs over 3 workers gives slices of 3, 3 and 4.
    EXPECT_EQ(MonteCarloSliceOf(0, 3, 10).first, 0);
    EXPECT_EQ(MonteCarloSliceOf(0, 3, 10).end, 3);
    EXPECT_EQ(MonteCarloSliceOf(1, 3, 10).first, 3);
    EXPECT_EQ(MonteCarloSliceOf(1, 3, 10).end, 6);
    EXPECT_EQ(MonteCarloSliceOf(2, 3, 10).first, 6);
    EXPECT_EQ(MonteCarloSliceOf(2, 3, 10).end, 10); // the last slice takes the remainder
    // For each W and S, every slice must be non-empty and start where the last one ended, and the
    // last must end at S.
    for (int32_t W : {1, 2, 7, 64})
        for (int32_t S : {W, W + 1, 1000, 1003}) {
            int32_t next = 0;
            for (int32_t k = 0; k < W; ++k) {
                const MonteCarloSlice s = MonteCarloSliceOf(k, W, S);
                EXPECT_EQ(s.first, next) << W << "/" << S;
                EXPECT_GT(s.end, s.first) << W << "/" << S;
                next = s.end;
            }
            EXPECT_EQ(next, S);
        }
}

// A cancel that lands while the finished table is ordered stops the
// ordering at the next column: a large table does not keep it waiting.
TEST(MonteCarloLevelsCancel, OrderingStopsBetweenColumnsOnceCancelled)
{
    constexpr int32_t kTrades = 3;
    constexpr int32_t kSamples = 50;
    // Since 37 and 50 share no factor, and 50 x 37 is a multiple of 50, every column holds the
    // same unordered arrangement of 0..49.
    std::vector<double> table(static_cast<size_t>(kTrades + kMonteCarloStatCount) * kSamples);
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = static_cast<double>((i * 37) % kSamples);
    const std::vector<double> unordered = table;
    Analysis a;
    a.mcConfidence = 95.0;
    std::atomic<int32_t> cancel{1};
    // With cancel already set, the first column is not ordered either, so the table stays exactly
    // as it was.
    ReadMonteCarloLevels(table.data(), kTrades, kSamples, 2, 100.0, a, &cancel);
    EXPECT_EQ(table, unordered);
    cancel = 0;
    const MonteCarloLevels levels =
        ReadMonteCarloLevels(table.data(), kTrades, kSamples, 2, 100.0, a, &cancel);
    EXPECT_NE(table, unordered);
    // mid holds the starting point plus one point per trade.
    EXPECT_EQ(levels.mid.size(), static_cast<size_t>(kTrades) + 1);
}

// ---- the analysis --------------------------------------------------------------

class MonteCarloTest : public ::testing::Test {
protected:
    // 40 undated trades, 200 samples, 95 % confidence.
    void SetUp() override { LoadSystem(ms, 40, false); }
    MarketSystem ms;
};

struct ReferenceCase {
    const char* name;
    bool chronological;
    int32_t workers;
    int32_t samples;
    double confidence;
    int32_t resampleLast;
    int32_t resampleCount;
    bool rich = false; // LoadRichSystem
};

class MonteCarloMatchesReference : public ::testing::TestWithParam<ReferenceCase> { };

TEST_P(MonteCarloMatchesReference, SameResultsAsSortingEveryColumn)
{
    const ReferenceCase& c = GetParam();
    MarketSystem ms;
    if (c.rich)
        LoadRichSystem(ms, 37);
    else
        LoadSystem(ms, 37, c.chronological);
    Analysis& a = ms.analysis;
    a.mcSamples = c.samples;
    a.mcConfidence = c.confidence;
    a.mcResampleLast = c.resampleLast;
    a.mcResampleCount = c.resampleCount;
    // Thresholds at the system's own result, which the shuffled runs straddle.
    a.probAtLeastOn = 1;
    a.probAtLeastMetric = 0; // net profit
    a.probAtLeastValue = a.statsAll.GetMetric(0);
    a.probLessThanOn = 1;
    a.probLessThanMetric = 7; // account return
    a.probLessThanValue = a.statsAll.GetMetric(7);
    // The 50 metrics outside the analysis keep what they held.
    for (double& v : a.statsMonteCarlo.values)
        v = -77.0;
    // Computed before RunMonteCarlo, which overwrites statsMonteCarlo, the values the reference
    // starts from.
    const Outcome expected = Reference(ms);

    // RunMonteCarlo returns 1 on success, and 0 after a cancel or a failure, as the later tests
    // show.
    ASSERT_EQ(RunMonteCarlo(ms, Seeded(c.workers)), 1);
    EXPECT_EQ(ms.analysis.monteCarloValid, 1);
    EXPECT_EQ(ms.statusText, ""); // no failure text is left behind a success
    ExpectSameOutcome(Capture(ms), expected);
    EXPECT_GT(expected.atLeast, 0.0); // the fixture exercises both tests
    EXPECT_LT(expected.atLeast, 100.0);
    EXPECT_GT(expected.lessThan, 0.0);
    EXPECT_LT(expected.lessThan, 100.0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MonteCarloMatchesReference,
    ::testing::Values(ReferenceCase{"OneWorker", false, 1, 300, 95.0, 0, 30},
                      ReferenceCase{"ThreeWorkersShortLastBlock", false, 3, 301, 90.0, 0, 30},
                      ReferenceCase{"EightWorkersDated", true, 8, 500, 99.5, 0, 30},
                      ReferenceCase{"ResampleLastTen", false, 4, 250, 95.0, 1, 10},
                      ReferenceCase{"ResampleDated", true, 2, 90, 70.0, 1, 12},
                      ReferenceCase{"ConfidenceHundred", false, 5, 120, 100.0, 0, 30},
                      ReferenceCase{"RulesCostsAndAnAddition", true, 3, 200, 90.0, 0, 30, true},
                      ReferenceCase{"RulesResampled", true, 2, 150, 95.0, 1, 9, true}),
    [](const auto& info) { return std::string(info.param.name); });

// afterRun(worker, run) is called from worker threads, so the shared bookkeeping goes under a
// mutex. The thread counts match the blocks: 10 runs are 2 blocks of 8, and 200 runs are 25.
TEST_F(MonteCarloTest, EachRunIsDoneOnceAndEachBlockByOneWorkerInOrder)
{
    struct Case {
        int32_t workers, samples, threads; // no more threads than blocks
    };
    for (const Case c : {Case{3, 100, 3}, Case{100, 10, 2}, Case{100, 200, 25}}) {
        ms.analysis.mcSamples = c.samples;
        std::mutex lock;
        std::vector<int32_t> doneBy(static_cast<size_t>(c.samples), -1);
        std::vector<int32_t> lastRun(static_cast<size_t>(c.threads), -1);
        int32_t repeats = 0;
        int32_t outOfOrder = 0;
        MonteCarloOptions o = Seeded(c.workers);
        o.afterRun = [&](int32_t worker, int32_t run) {
            std::lock_guard<std::mutex> g(lock);
            if (doneBy[static_cast<size_t>(run)] != -1)
                ++repeats;
            doneBy[static_cast<size_t>(run)] = worker;
            if (worker >= 0 && worker < c.threads) {
                int32_t& last = lastRun[static_cast<size_t>(worker)];
                if (run <= last)
                    ++outOfOrder; // a worker goes forward through the blocks it takes
                last = run;
            }
        };
        ASSERT_EQ(RunMonteCarlo(ms, o), 1);
        EXPECT_EQ(repeats, 0);
        EXPECT_EQ(outOfOrder, 0);
        const int32_t per = MonteCarloRunsPerBlock(c.samples);
        for (int32_t i = 0; i < c.samples; ++i) {
            const int32_t w = doneBy[static_cast<size_t>(i)];
            ASSERT_GE(w, 0) << "run " << i;
            ASSERT_LT(w, c.threads) << "run " << i;
            // A run that is not first in its block must have been done by the same worker as the
            // run before it.
            if (i % per != 0) {
                EXPECT_EQ(w, doneBy[static_cast<size_t>(i - 1)]) << "run " << i;
            }
        }
    }
}

TEST(MonteCarloWorkers, BlocksAreWholeStagesAndCoverEveryRun)
{
    struct Case {
        int32_t samples, perBlock, blocks;
    };
    // A block is the sample count divided into stages, rounded up: 10000 / 32 = 312.5 gives 313,
    // and 0 samples give no blocks.
    const Case cases[] = {{1, 8, 1},        {8, 8, 1},          {9, 8, 2},
                          {4095, 8, 512},   {4096, 16, 256},    {10000, 32, 313},
                          {16384, 64, 256}, {100000, 64, 1563}, {0, 8, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(MonteCarloRunsPerBlock(c.samples), c.perBlock) << c.samples;
        EXPECT_EQ(MonteCarloBlockCount(c.samples), c.blocks) << c.samples;
        EXPECT_EQ(MonteCarloRunsPerBlock(c.samples) % kMonteCarloStagedRuns, 0) << c.samples;
    }
}

TEST(MonteCarloSimulation, RunsAfterTheFirstOfEachWorkerAllocateNothing)
{
    MarketSystem ms;
    LoadSystem(ms, 60, true);
    ms.analysis.mcSamples = 120;
    ms.analysis.probAtLeastOn = 1;
    constexpr int32_t kWorkers = 4;
    // Per worker: the thread's count after its previous run, and the runs
    // after which it had grown.
    std::array<long, kWorkers> last{};
    std::array<int32_t, kWorkers> seen{};
    std::array<int32_t, kWorkers> grew{};
    MonteCarloOptions o = Seeded(kWorkers);
    o.afterRun = [&](int32_t worker, int32_t) {
        const long now = test::tThreadAllocations;
        // The first run of each worker may allocate. Every later run must leave tThreadAllocations
        // unchanged.
        if (seen[worker]++ > 0 && now != last[worker])
            ++grew[worker];
        last[worker] = now;
    };
    ASSERT_EQ(RunMonteCarlo(ms, o), 1);
    // All 120 runs were reported, so every worker index was below 4.
    EXPECT_EQ(seen[0] + seen[1] + seen[2] + seen[3], 120);
    for (int32_t k = 0; k < kWorkers; ++k)
        EXPECT_EQ(grew[k], 0) << "worker " << k;
}

TEST_F(MonteCarloTest, SameSeedsGiveTheSameResultsAndOtherSeedsOthers)
{
    ASSERT_EQ(RunMonteCarlo(ms, Seeded(4)), 1);
    const Outcome first = Capture(ms);
    ASSERT_EQ(RunMonteCarlo(ms, Seeded(4)), 1);
    ExpectSameOutcome(Capture(ms), first);

    MonteCarloOptions other = Seeded(4);
    // Different seeds must shuffle differently, which shows in the median curve.
    other.seed = [](int32_t worker) { return 99u + static_cast<uint32_t>(worker); };
    ASSERT_EQ(RunMonteCarlo(ms, other), 1);
    EXPECT_NE(Capture(ms).mid, first.mid);
}

TEST_F(MonteCarloTest, CancelMidRunStoresNothingAndKeepsThePreviousResults)
{
    ms.analysis.probAtLeastOn = 1;
    ms.analysis.probAtLeastValue = 5000.0;
    ASSERT_EQ(RunMonteCarlo(ms, Seeded(4)), 1);
    const Outcome previous = Capture(ms);

    std::atomic<int32_t> runs{0};
    MonteCarloOptions o = Seeded(4);
    o.seed = [](int32_t worker) { return 5u + static_cast<uint32_t>(worker); };
    o.afterRun = [&](int32_t, int32_t) {
        // The counter is atomic, so exactly one callback sees 20 and sets cancel.
        if (++runs == 20)
            ms.cancel.store(1);
    };
    EXPECT_EQ(RunMonteCarlo(ms, o), 0);
    EXPECT_EQ(ms.statusText, "Monte Carlo analysis cancelled.");
    EXPECT_EQ(ms.analysis.monteCarloValid, 0);
    EXPECT_LT(runs.load(), ms.analysis.mcSamples); // the workers stopped before their next run
    // RunMonteCarlo leaves the cancel flag set when it returns.
    EXPECT_EQ(ms.cancel.load(), 1);
    const Outcome after = Capture(ms);
    ExpectSameValues(after.mcStats, previous.mcStats, "Monte Carlo statistics");
    EXPECT_EQ(after.keys, previous.keys);
    EXPECT_EQ(after.atLeast, previous.atLeast);
    // The curves were emptied when the analysis started.
    EXPECT_TRUE(after.high.empty() && after.low.empty() && after.mid.empty());
}

TEST_F(MonteCarloTest, CancelBeforeTheStartRunsNothing)
{
    ms.cancel.store(1);
    std::atomic<int32_t> runs{0};
    MonteCarloOptions o = Seeded(4);
    o.afterRun = [&](int32_t, int32_t) { ++runs; };
    EXPECT_EQ(RunMonteCarlo(ms, o), 0);
    EXPECT_EQ(runs.load(), 0);
    EXPECT_EQ(ms.statusText, "Monte Carlo analysis cancelled.");
}

TEST_F(MonteCarloTest, AFailingWorkerEndsTheAnalysisFailedAndStopsTheOthers)
{
    ASSERT_EQ(RunMonteCarlo(ms, Seeded(3)), 1);
    const Outcome previous = Capture(ms);
    MonteCarloOptions o = Seeded(3);
    // Whichever worker takes the run in the middle fails there.
    const int32_t failing = std::max(ms.analysis.mcSamples, 1) / 2;
    o.afterRun = [failing](int32_t, int32_t run) {
        // The exception is thrown inside a worker. RunMonteCarlo must catch it and return 0 rather
        // than let it escape.
        if (run == failing)
            throw std::runtime_error("worker fault");
    };
    EXPECT_EQ(RunMonteCarlo(ms, o), 0);
    EXPECT_EQ(ms.statusText, "Monte Carlo analysis failed.");
    EXPECT_EQ(ms.cancel.load(), 1); // stays set until the next operation clears it
    EXPECT_EQ(ms.analysis.monteCarloValid, 0);
    ExpectSameValues(ms.analysis.statsMonteCarlo.values, previous.mcStats,
                     "Monte Carlo statistics");
    EXPECT_EQ(ms.analysis.mcKeyResults, previous.keys);
}

TEST_F(MonteCarloTest, OneRunAnswersEveryLevel)
{
    ms.analysis.mcSamples = 0; // S = 1
    ASSERT_EQ(RunMonteCarlo(ms, Seeded(8)), 1);
    EXPECT_EQ(ms.mcHighCurve, ms.mcLowCurve);
    EXPECT_EQ(ms.mcMidCurve, ms.mcLowCurve);
    for (int r = 0; r < kKeyResultRows; ++r)
        for (int l = 1; l < kKeyResultLevels; ++l)
            EXPECT_EQ(ms.analysis.mcKeyResults[r][l], ms.analysis.mcKeyResults[r][0]);
    // With one run, every index is 0, so the net-profit key results equal the stored net profit.
    EXPECT_EQ(ms.analysis.mcKeyResults[0][0], ms.analysis.statsMonteCarlo.GetMetric(0));
}

TEST_F(MonteCarloTest, ConfidenceHundredReadsTheWorstRunAndItsComplementTheBest)
{
    // At 100 % the chosen index is S - 1 = 63, the worst run, and its complement 0 reads the best.
    ms.analysis.mcConfidence = 100.0;
    ms.analysis.mcSamples = 64;
    ASSERT_EQ(RunMonteCarlo(ms, Seeded(4)), 1);
    const size_t n = static_cast<size_t>(ms.sequence.GetOrderLength());
    ASSERT_EQ(ms.mcLowCurve.size(), n + 1);
    for (size_t j = 0; j <= n; ++j) {
        EXPECT_LE(ms.mcLowCurve[j], ms.mcMidCurve[j]) << j;
        EXPECT_GE(ms.mcHighCurve[j], ms.mcMidCurve[j]) << j;
    }
    // The last point is strictly apart, because shuffling sized trades spreads the final equity.
    EXPECT_LT(ms.mcLowCurve[n], ms.mcHighCurve[n]);
    // The chosen level is the last run of every column: the 100 % key column.
    for (int r = 0; r < kKeyResultRows; ++r)
        EXPECT_EQ(ms.analysis.mcKeyResults[r][kKeyResultLevels - 1],
                  ms.analysis.statsMonteCarlo.GetMetric(kKeyResultMetrics[r]))
            << r;
    // Max % drawdown sorts ascending: the worst run has the largest one.
    EXPECT_GT(ms.analysis.mcKeyResults[3][kKeyResultLevels - 1], ms.analysis.mcKeyResults[3][0]);
    // Net profit sorts descending, so its 100 % level is the smallest.
    EXPECT_LT(ms.analysis.mcKeyResults[0][kKeyResultLevels - 1], ms.analysis.mcKeyResults[0][0]);
}

TEST_F(MonteCarloTest, PredictionOverTheLastTradesKeepsTheEarlierOnesInPlace)
{
    int32_t err = 0;
    ms.CalcEquity(err);
    // The 40 trades give 41 equity points.
    const std::vector<double> own(ms.equityCurve.begin(), ms.equityCurve.begin() + 41);
    ms.analysis.mcResampleLast = 1;
    ms.analysis.mcResampleCount = 10;
    ASSERT_EQ(RunMonteCarlo(ms, Seeded(4)), 1);
    ASSERT_EQ(ms.mcMidCurve.size(), 41u);
    // Only the last 10 of the 40 trades are resampled. Trades 0..29 stay put, so points 0..30
    // match the own curve.
    for (size_t j = 0; j <= 30; ++j) {
        EXPECT_EQ(ms.mcLowCurve[j], own[j]) << j;
        EXPECT_EQ(ms.mcHighCurve[j], own[j]) << j;
    }
    EXPECT_NE(ms.mcLowCurve[40], ms.mcHighCurve[40]); // the resampled tail spreads
}

TEST_F(MonteCarloTest, PredictionOutsideTheListLeavesEveryRunAlike)
{
    int32_t err = 0;
    ms.CalcEquity(err);
    const std::vector<double> own(ms.equityCurve.begin(), ms.equityCurve.begin() + 41);
    const double ownNetProfit = ms.analysis.statsAll.GetMetric(0);
    // The test expects the unshuffled curve for 0, for a negative count, and for 40 and 41, counts
    // not below the number of trades.
    for (int32_t count : {0, 40, 41, -3}) {
        ms.analysis.mcResampleLast = 1;
        ms.analysis.mcResampleCount = count;
        ASSERT_EQ(RunMonteCarlo(ms, Seeded(3)), 1) << count;
        EXPECT_EQ(ms.mcLowCurve, own) << count;
        EXPECT_EQ(ms.mcHighCurve, own) << count;
        for (int l = 0; l < kKeyResultLevels; ++l)
            EXPECT_EQ(ms.analysis.mcKeyResults[0][l], ownNetProfit) << count;
    }
}

// Point 0 of every curve is the starting equity: the system's own equity
// point 0 after a run, the settings' starting equity for a system that has
// no equity curve (not 0, which would start every curve at a ruined account).
TEST_F(MonteCarloTest, CurvesStartAtTheStartingEquity)
{
    ASSERT_EQ(RunMonteCarlo(ms, Seeded(2)), 1);
    ASSERT_FALSE(ms.mcLowCurve.empty());
    for (const auto* curve : {&ms.mcHighCurve, &ms.mcLowCurve, &ms.mcMidCurve})
        EXPECT_EQ(curve->front(), 100000.0);

    // With no equity curve, the curves must start at analysis.startingEquity.
    ms.equityCurve.clear();
    ms.analysis.startingEquity = 25000.0;
    ASSERT_EQ(RunMonteCarlo(ms, Seeded(2)), 1);
    ASSERT_FALSE(ms.mcLowCurve.empty());
    for (const auto* curve : {&ms.mcHighCurve, &ms.mcLowCurve, &ms.mcMidCurve})
        EXPECT_EQ(curve->front(), 25000.0);
}

TEST_F(MonteCarloTest, NoTradesBuildsNoCurvesButStoresTheStatistics)
{
    MarketSystem empty;
    empty.Reset(1, 0, 0, 1, 0, 0);
    empty.analysis.mcSamples = 10;
    // A stale value that the run must replace with 0.
    empty.analysis.statsMonteCarlo.SetMetric(0, 55.0);
    ASSERT_EQ(RunMonteCarlo(empty, Seeded(4)), 1);
    EXPECT_TRUE(empty.mcHighCurve.empty() && empty.mcLowCurve.empty() && empty.mcMidCurve.empty());
    EXPECT_EQ(empty.analysis.monteCarloValid, 1);
    EXPECT_EQ(empty.analysis.statsMonteCarlo.GetMetric(0), 0.0);
}

TEST_F(MonteCarloTest, ATestWithAMetricOutsideTheCatalogueCountsAsOff)
{
    ms.analysis.probAtLeastOn = 1;
    // Metric 105 and metric -1 lie outside the catalogue, so both tests count as off and keep
    // their stored results.
    ms.analysis.probAtLeastMetric = 105;
    ms.analysis.probAtLeastResult = 12.5;
    ms.analysis.probLessThanOn = 1;
    ms.analysis.probLessThanMetric = -1;
    ms.analysis.probLessThanResult = 7.5;
    ASSERT_EQ(RunMonteCarlo(ms, Seeded(2)), 1);
    EXPECT_EQ(ms.analysis.probAtLeastResult, 12.5);
    EXPECT_EQ(ms.analysis.probLessThanResult, 7.5);
}

TEST_F(MonteCarloTest, AnUnresetStatisticsRecordIsGivenItsValues)
{
    ms.analysis.statsMonteCarlo.values.clear();
    ASSERT_EQ(RunMonteCarlo(ms, Seeded(2)), 1);
    // RunMonteCarlo sizes an empty record to kMetricCount values.
    EXPECT_EQ(ms.analysis.statsMonteCarlo.values.size(), static_cast<size_t>(kMetricCount));
}

TEST_F(MonteCarloTest, LauncherStoresTheResultCodeBeforeTellingTheView)
{
    ms.analysis.mcSamples = 20;
    int32_t seenCode = -1;
    int calls = 0;
    MonteCarloProcess process;
    process.system = &ms;
    // done reads monteCarloResult, so the launcher must have stored the code before calling it.
    process.done = [&]() {
        ++calls;
        seenCode = ms.monteCarloResult;
    };
    // The thread function returns 0 either way; the outcome is in monteCarloResult.
    EXPECT_EQ(RunMonteCarloThread(&process), 0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seenCode, 1);

    // A set cancel flag makes the stored code 0 before done is called.
    ms.cancel.store(1);
    RunMonteCarloThread(&process);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(seenCode, 0);

    // A null done is allowed, and the result is still stored.
    process.done = nullptr; // no view: nobody to tell
    ms.cancel.store(0);
    EXPECT_EQ(RunMonteCarloThread(&process), 0);
    EXPECT_EQ(ms.monteCarloResult, 1);
}

} // namespace
} // namespace keq
