/*
 * Tests the portfolio Monte Carlo run and the shuffles of trade order beneath it, checking them
 * against values recomputed on the test thread. Replay repeats what a single worker with a known
 * seed computes: it copies the portfolio, simulates once, seeds, then shuffles and simulates for
 * each sample. Ranked and MetricColumn sort those columns so the stored statistics, key results
 * and curves can be checked at their level indexes. Other tests follow samples through the
 * afterSample hook to see how workers split them, check how shuffles and resamples move each
 * member's order, and cover cancelling, failure, an empty portfolio, the launcher and scoped
 * options.
 */
#include "portfolio/portfolio_monte_carlo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <vector>

#include "engine/monte_carlo.h"
#include "mcga_fixture.h"
#include "platform/crt_random.h"
#include "portfolio/portfolio.h"

namespace keq {
namespace {

using test::BuildPortfolio;
using test::MemberPlan;
using test::RiskMembers;

uint32_t FixedSeed(int32_t worker)
{
    // Gives each worker its own fixed seed: worker 0 gets 4242, worker 1 gets 12161 and worker 2
    // gets 20080, so every run with the same worker count repeats.
    return 4242u + 7919u * static_cast<uint32_t>(worker);
}

PortfolioMonteCarloOptions Seeded(int32_t workers)
{
    PortfolioMonteCarloOptions o;
    o.workers = workers;
    // The seed option takes the function itself, so each worker's seed follows from its index.
    o.seed = FixedSeed;
    return o;
}

double Value(const PerfStats& stats, QWMetric metric)
{
    // at() throws when the stats hold fewer values than the metric's index, which fails the test
    // instead of reading past the end.
    return stats.values.at(static_cast<size_t>(metric));
}

// Three dated members of uneven length; each sample changes the order, so
// the statistics spread.
class PortfolioMonteCarloTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Member 0 keeps the trade count RiskMembers gives, while members 1 and 2 get 17 and 30.
        std::vector<MemberPlan> plans = RiskMembers(3, 24);
        plans[1].trades = 17;
        plans[2].trades = 30;
        BuildPortfolio(pf, plans);
        pf.combined.busy.store(1);
    }
    Portfolio pf;
};

// What one worker with the given seed computes, sample by sample, redone
// on this thread: the columns before ordering.
struct Samples {
    // Each row holds equity curve elements 1 to T; element 0, the starting equity, is left out.
    std::vector<std::vector<double>> equity; // [sample][closing number]
    std::vector<std::vector<double>> stats;  // [sample][metric]
};

// Repeats a single worker's steps in order: copy, simulate unshuffled, seed, then shuffle with the
// run's resample settings and simulate once per sample. The sample count is raised to at least 1,
// as the run itself does with zero samples.
Samples Replay(const Portfolio& source, uint32_t seed)
{
    const Analysis& a = source.combined.analysis;
    Portfolio copy;
    copy.CopyFrom(source);
    int32_t error = 0;
    copy.Simulate(error);
    CrtSrand(seed);
    Samples out;
    const int32_t T = source.combined.sequence.GetOrderLength();
    for (int32_t s = 0; s < std::max(a.mcSamples, 1); ++s) {
        copy.RandomizeTradeOrder(a.mcResampleLast, a.mcResampleCount);
        copy.Simulate(error);
        out.equity.emplace_back(copy.combined.equityCurve.begin() + 1,
                                copy.combined.equityCurve.begin() + 1 + T);
        out.stats.push_back(copy.combined.analysis.statsAll.values);
    }
    return out;
}

// Value at rank i of the samples sorted best first.
double Ranked(std::vector<double> column, int32_t i, bool ascending)
{
    if (ascending)
        std::sort(column.begin(), column.end());
    else
        std::sort(column.begin(), column.end(), std::greater<double>());
    return column.at(static_cast<size_t>(i));
}

std::vector<double> MetricColumn(const Samples& s, QWMetric metric)
{
    std::vector<double> c;
    for (const auto& row : s.stats)
        c.push_back(row.at(static_cast<size_t>(metric)));
    return c;
}

// ---- reduction ---------------------------------------------------------------------

// One worker with a known seed: every stored value is the sorted sample
// column at the index floor(S x level / 100) - 1.
TEST_F(PortfolioMonteCarloTest, ResultsAreTheSampleColumnsAtTheLevelIndexes)
{
    Analysis& a = pf.combined.analysis;
    a.mcSamples = 37;
    a.mcConfidence = 90.0;
    a.probAtLeastOn = 1;
    a.probAtLeastMetric = 0;
    a.probLessThanOn = 1;
    a.probLessThanMetric = 36;
    const Samples samples = Replay(pf, FixedSeed(0));
    // Thresholds inside the spread, so both probabilities are partial.
    std::vector<double> net = MetricColumn(samples, 0);
    std::vector<double> dd = MetricColumn(samples, 36);
    std::sort(net.begin(), net.end());
    std::sort(dd.begin(), dd.end());
    // Index 20 of the 37 sorted net values and index 10 of the other column lie inside the spread,
    // so unless a column's values are all equal, neither count reaches 0 or all 37.
    a.probAtLeastValue = net[20];
    a.probLessThanValue = dd[10];

    ASSERT_EQ(RunPortfolioMonteCarlo(pf, Seeded(1)), 1);
    EXPECT_EQ(a.monteCarloValid, 1);

    const int32_t S = 37;
    // With S = 37, floor(33.3) = 33, less 1, gives index 32, the 33rd best sample.
    const int32_t p = static_cast<int32_t>(std::floor(S * 90.0 / 100.0)) - 1; // 32
    ASSERT_EQ(p, 32);
    for (QWMetric metric : kMonteCarloMetrics)
        EXPECT_EQ(Value(a.statsMonteCarlo, metric),
                  Ranked(MetricColumn(samples, metric), p, MonteCarloSortsAscending(metric)))
            << "metric " << metric;

    for (size_t r = 0; r < kKeyResultMetrics.size(); ++r) {
        const QWMetric metric = kKeyResultMetrics[r];
        for (size_t l = 0; l < kKeyResultLevelPercents.size(); ++l) {
            // The max with 0 keeps small levels in range: with S = 37, any level below about 2.7
            // percent gives floor 0, and 0 - 1 would be -1.
            const int32_t i = std::max(
                0, static_cast<int32_t>(std::floor(S * kKeyResultLevelPercents[l] / 100.0)) - 1);
            EXPECT_EQ(a.mcKeyResults[r][l],
                      Ranked(MetricColumn(samples, metric), i, MonteCarloSortsAscending(metric)))
                << "row " << r << " level " << kKeyResultLevelPercents[l];
        }
    }

    const int32_t T = pf.combined.sequence.GetOrderLength();
    ASSERT_EQ(pf.combined.mcLowCurve.size(), static_cast<size_t>(T) + 1);
    ASSERT_EQ(pf.combined.mcHighCurve.size(), static_cast<size_t>(T) + 1);
    ASSERT_EQ(pf.combined.mcMidCurve.size(), static_cast<size_t>(T) + 1);
    // Element 0 of each curve is the starting equity, not a ranked value.
    EXPECT_EQ(pf.combined.mcLowCurve[0], 100000.0);
    EXPECT_EQ(pf.combined.mcHighCurve[0], 100000.0);
    EXPECT_EQ(pf.combined.mcMidCurve[0], 100000.0);
    // Equity is ranked highest first, so the low curve reads index 32, near the worst; the high
    // curve reads floor(3.7) - 1 = 2, near the best; and the mid curve reads floor(18.5) - 1 = 17.
    const int32_t q = static_cast<int32_t>(std::floor(S * 10.0 / 100.0)) - 1; // 2
    const int32_t m = static_cast<int32_t>(std::floor(S * 50.0 / 100.0)) - 1; // 17
    for (int32_t j = 0; j < T; ++j) {
        std::vector<double> column;
        for (const auto& row : samples.equity)
            column.push_back(row[static_cast<size_t>(j)]);
        EXPECT_EQ(pf.combined.mcLowCurve[static_cast<size_t>(j) + 1], Ranked(column, p, false))
            << j;
        EXPECT_EQ(pf.combined.mcHighCurve[static_cast<size_t>(j) + 1], Ranked(column, q, false))
            << j;
        EXPECT_EQ(pf.combined.mcMidCurve[static_cast<size_t>(j) + 1], Ranked(column, m, false))
            << j;
    }

    int32_t atLeast = 0;
    int32_t lessThan = 0;
    for (const auto& row : samples.stats) {
        // A sample counts toward at-least when its value reaches the threshold, and toward
        // less-than only when it lies strictly below; each result is 100 * count / S, so 17 of 37
        // gives about 45.9.
        atLeast += a.probAtLeastValue <= row[0] ? 1 : 0;
        lessThan += a.probLessThanValue > row[36] ? 1 : 0;
    }
    EXPECT_GT(atLeast, 0);
    EXPECT_LT(atLeast, S);
    EXPECT_DOUBLE_EQ(a.probAtLeastResult, 100.0 * atLeast / S);
    EXPECT_DOUBLE_EQ(a.probLessThanResult, 100.0 * lessThan / S);
}

// Resampling over at least every portfolio trade randomises nothing: every
// sample repeats the portfolio's own run, so every level reads its values.
TEST_F(PortfolioMonteCarloTest, ResamplingEveryTradeRepeatsTheRun)
{
    Analysis& a = pf.combined.analysis;
    const int32_t T = pf.combined.sequence.GetOrderLength();
    // Mode 1 over T trades covers the whole order, which the resample test below shows leaves
    // every order unchanged, so all 12 samples repeat the run.
    a.mcResampleLast = 1;
    a.mcResampleCount = T;
    a.mcSamples = 12;
    // The statistics and curve are copied before the run, so they keep the portfolio's own values.
    const std::vector<double> own = a.statsAll.values;
    const std::vector<double> curve = pf.combined.equityCurve;

    ASSERT_EQ(RunPortfolioMonteCarlo(pf, Seeded(3)), 1);
    for (QWMetric metric : kMonteCarloMetrics)
        EXPECT_EQ(Value(a.statsMonteCarlo, metric), own[static_cast<size_t>(metric)]) << metric;
    for (size_t l = 0; l < kKeyResultLevelPercents.size(); ++l)
        EXPECT_EQ(a.mcKeyResults[0][l], own[0]);
    ASSERT_EQ(pf.combined.mcMidCurve.size(), curve.size());
    for (size_t k = 0; k < curve.size(); ++k) {
        EXPECT_EQ(pf.combined.mcLowCurve[k], curve[k]);
        EXPECT_EQ(pf.combined.mcHighCurve[k], curve[k]);
    }
}

TEST_F(PortfolioMonteCarloTest, SameSeedsAndWorkersGiveTheSameResults)
{
    pf.combined.analysis.mcSamples = 40;
    // Four workers with the same per-worker seeds, run twice; the results must come out the same
    // both times, whatever the threads' timing.
    ASSERT_EQ(RunPortfolioMonteCarlo(pf, Seeded(4)), 1);
    const std::vector<double> first = pf.combined.analysis.statsMonteCarlo.values;
    const std::vector<double> firstCurve = pf.combined.mcLowCurve;
    ASSERT_EQ(RunPortfolioMonteCarlo(pf, Seeded(4)), 1);
    EXPECT_EQ(pf.combined.analysis.statsMonteCarlo.values, first);
    EXPECT_EQ(pf.combined.mcLowCurve, firstCurve);
}

// ---- slices ----------------------------------------------------------------------

struct SliceCase {
    int32_t samples;
    int32_t workers;
    // Sample indexes each worker reports, in the order it runs them.
    std::vector<std::vector<int32_t>> expected; // samples of each worker
};

class PortfolioMonteCarloSlices : public PortfolioMonteCarloTest,
                                  public ::testing::WithParamInterface<SliceCase> { };

TEST_P(PortfolioMonteCarloSlices, EachWorkerRunsItsContiguousSlice)
{
    const SliceCase& c = GetParam();
    pf.combined.analysis.mcSamples = c.samples;
    std::mutex lock;
    std::map<int32_t, std::vector<int32_t>> seen;
    PortfolioMonteCarloOptions o = Seeded(c.workers);
    // Workers call afterSample on their own threads, so the map is guarded; each worker's list
    // records its samples in the order they ran.
    o.afterSample = [&](int32_t worker, int32_t sample) {
        std::lock_guard<std::mutex> g(lock);
        seen[worker].push_back(sample);
    };
    ASSERT_EQ(RunPortfolioMonteCarlo(pf, o), 1);
    ASSERT_EQ(seen.size(), c.expected.size());
    for (size_t w = 0; w < c.expected.size(); ++w)
        EXPECT_EQ(seen[static_cast<int32_t>(w)], c.expected[w]) << "worker " << w;
}

// Ten samples over three workers give 3, 3 and 4, with the last worker taking the remainder.
INSTANTIATE_TEST_SUITE_P(Slices, PortfolioMonteCarloSlices,
                         ::testing::Values(SliceCase{10, 3, {{0, 1, 2}, {3, 4, 5}, {6, 7, 8, 9}}},
                                           // Fewer samples than workers: one worker per sample.
                                           SliceCase{2, 8, {{0}, {1}}}, SliceCase{1, 4, {{0}}},
                                           // No sample count below 1.
                                           SliceCase{0, 2, {{0}}}));

// ---- one sample ------------------------------------------------------------------

// The combined trades of member j in combined-slot order.
std::vector<int32_t> SlotsOf(const Portfolio& pf, int32_t j)
{
    // Walks the combined slots and reads each trade at firstIndex + k, its unshuffled place,
    // keeping the slots whose trade belongs to member j.
    std::vector<int32_t> slots;
    const Sequence& cs = pf.combined.sequence;
    for (int32_t k = 0; k < cs.orderLength; ++k)
        if (cs.trades[static_cast<size_t>(cs.firstIndex + k)].memberIndex == j)
            slots.push_back(k);
    return slots;
}

TEST_F(PortfolioMonteCarloTest, ShuffleKeepsEverySlotWithItsMember)
{
    CrtSrand(99);
    // Mode 0 with count 0 shuffles every member's whole order.
    pf.RandomizeTradeOrder(0, 0);
    const Sequence& cs = pf.combined.sequence;
    EXPECT_EQ(cs.orderChanged, 1);
    bool moved = false;
    for (int32_t j = 0; j < pf.count; ++j) {
        const Sequence& ms = pf.members[static_cast<size_t>(j)].sequence;
        EXPECT_TRUE(ms.HasValidOrder());
        const std::vector<int32_t> slots = SlotsOf(pf, j);
        ASSERT_EQ(slots.size(), static_cast<size_t>(ms.orderLength));
        for (size_t m = 0; m < slots.size(); ++m) {
            // The slot takes the member's m-th trade in its new order.
            const int32_t trade = cs.order[static_cast<size_t>(slots[m])];
            EXPECT_EQ(cs.trades[static_cast<size_t>(trade)].memberIndex, j);
            EXPECT_EQ(trade,
                      cs.firstIndex + slots[static_cast<size_t>(ms.order[m] - ms.firstIndex)]);
            moved = moved || ms.order[m] != ms.firstIndex + static_cast<int32_t>(m);
        }
    }
    // At least one member's order must differ from 0, 1, 2 and so on, or the shuffle under seed 99
    // moved nothing.
    EXPECT_TRUE(moved);
}

// Each member resamples its own share of the last n portfolio trades: from
// its first trade among them to its end; earlier positions stay.
TEST_F(PortfolioMonteCarloTest, ResampleTouchesOnlyEachMembersShareOfTheLastTrades)
{
    const int32_t T = pf.combined.sequence.GetOrderLength();
    const int32_t n = 10;
    // For each member, the position of its earliest trade among the last n combined slots; -1 when
    // none of its trades falls there.
    std::vector<int32_t> firstInTail(static_cast<size_t>(pf.count), -1);
    for (int32_t k = T - n; k < T; ++k) {
        const int32_t j = pf.memberOfTrade[static_cast<size_t>(k)];
        if (firstInTail[static_cast<size_t>(j)] < 0)
            firstInTail[static_cast<size_t>(j)] = pf.positionInMember[static_cast<size_t>(k)];
    }
    CrtSrand(7);
    pf.RandomizeTradeOrder(1, n);
    for (int32_t j = 0; j < pf.count; ++j) {
        const Sequence& ms = pf.members[static_cast<size_t>(j)].sequence;
        // A member with no trade in the tail keeps its whole order.
        const int32_t keep = firstInTail[static_cast<size_t>(j)] < 0
            ? ms.orderLength
            : firstInTail[static_cast<size_t>(j)];
        for (int32_t p = 0; p < ms.orderLength; ++p) {
            if (p < keep || keep == 0) // a whole order has nothing to pick from
                EXPECT_EQ(ms.order[static_cast<size_t>(p)], p)
                    << "member " << j << " position " << p;
            else
                EXPECT_LT(ms.order[static_cast<size_t>(p)], keep)
                    << "member " << j << " position " << p;
        }
    }
    EXPECT_EQ(pf.combined.sequence.orderChanged, 1);
}

TEST_F(PortfolioMonteCarloTest, ResampleOfNothingOrEverythingKeepsTheOrders)
{
    const int32_t T = pf.combined.sequence.GetOrderLength();
    // Zero and negative counts resample nothing, while T and above cover every trade and leave
    // nothing earlier to pick from; each count must leave every order unchanged on the same
    // portfolio.
    for (int32_t n : {0, -3, T, T + 5}) {
        pf.RandomizeTradeOrder(1, n);
        for (const MarketSystem& m : pf.members)
            for (int32_t p = 0; p < m.sequence.orderLength; ++p)
                EXPECT_EQ(m.sequence.order[static_cast<size_t>(p)], p) << "n = " << n;
        for (int32_t k = 0; k < T; ++k)
            EXPECT_EQ(pf.combined.sequence.order[static_cast<size_t>(k)],
                      pf.combined.sequence.firstIndex + k);
    }
}

// ---- ends of a run ---------------------------------------------------------------------

TEST_F(PortfolioMonteCarloTest, CancelStoresNothingAndSaysSo)
{
    Analysis& a = pf.combined.analysis;
    a.mcSamples = 64;
    PortfolioMonteCarloOptions o = Seeded(4);
    std::atomic<int32_t> done{0};
    // The counter is atomic because all four workers call the hook, and the fifth finished sample
    // sets the cancel flag during the run.
    o.afterSample = [&](int32_t, int32_t) {
        if (++done == 5)
            pf.combined.cancel.store(1);
    };
    EXPECT_EQ(RunPortfolioMonteCarlo(pf, o), 0);
    EXPECT_EQ(pf.statusText, "Monte Carlo analysis cancelled.");
    EXPECT_EQ(a.monteCarloValid, 0);
    EXPECT_TRUE(pf.combined.mcLowCurve.empty());
    EXPECT_LT(done.load(), 64);
}

TEST_F(PortfolioMonteCarloTest, CancelledBeforeTheStartRunsNoSample)
{
    // The flag is set before the run starts, so no worker finishes a sample.
    pf.combined.cancel.store(1);
    int32_t samples = 0;
    PortfolioMonteCarloOptions o = Seeded(2);
    o.afterSample = [&](int32_t, int32_t) { ++samples; };
    EXPECT_EQ(RunPortfolioMonteCarlo(pf, o), 0);
    EXPECT_EQ(samples, 0);
    EXPECT_EQ(pf.statusText, "Monte Carlo analysis cancelled.");
}

// A worker that fails stops the others through the cancel flag; the flag
// is clear again once they have ended, so the next run is not stopped.
TEST_F(PortfolioMonteCarloTest, WorkerFailureStopsTheRunAndClearsTheFlagAfterwards)
{
    // With 400 samples over 4 workers, worker 1 has its own slice and throws on its first sample,
    // while the other workers must stop well before their slices end.
    pf.combined.analysis.mcSamples = 400;
    std::atomic<int32_t> samples{0};
    PortfolioMonteCarloOptions o = Seeded(4);
    o.afterSample = [&](int32_t worker, int32_t) {
        ++samples;
        if (worker == 1)
            throw std::runtime_error("no room");
    };
    EXPECT_EQ(RunPortfolioMonteCarlo(pf, o), 0);
    EXPECT_EQ(pf.statusText, "Monte Carlo analysis failed.");
    EXPECT_EQ(pf.combined.cancel.load(), 0);
    EXPECT_EQ(pf.combined.analysis.monteCarloValid, 0);
    EXPECT_LT(samples.load(), 400);

    // A short run afterwards succeeds, so nothing left behind by the failure blocks it.
    pf.combined.analysis.mcSamples = 5;
    EXPECT_EQ(RunPortfolioMonteCarlo(pf, Seeded(4)), 1);
}

// A user's cancel that came first stays set after a failure.
TEST_F(PortfolioMonteCarloTest, FailureKeepsACancelTheUserGave)
{
    pf.combined.analysis.mcSamples = 8;
    PortfolioMonteCarloOptions o = Seeded(1);
    o.afterSample = [&](int32_t, int32_t) {
        // The cancel is set before the throw, so the flag the run finds is the user's and must not
        // be cleared.
        pf.combined.cancel.store(1);
        throw std::runtime_error("no room");
    };
    EXPECT_EQ(RunPortfolioMonteCarlo(pf, o), 0);
    EXPECT_EQ(pf.statusText, "Monte Carlo analysis failed.");
    EXPECT_EQ(pf.combined.cancel.load(), 1);
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Storage that cannot be had fails the run before any worker starts.
TEST_F(PortfolioMonteCarloTest, FailureLeavesTheCancelFlagClear)
{
    // Two billion samples ask for more storage than the run can get, so it fails before a worker
    // starts.
    pf.combined.analysis.mcSamples = 2000000000;
    EXPECT_EQ(RunPortfolioMonteCarlo(pf, Seeded(2)), 0);
    EXPECT_EQ(pf.statusText, "Monte Carlo analysis failed.");
    EXPECT_EQ(pf.combined.cancel.load(), 0);
    EXPECT_EQ(pf.combined.analysis.monteCarloValid, 0);
}
#endif

TEST(PortfolioMonteCarloEmpty, NoTradesBuildsNoCurvesButReducesTheStatistics)
{
    Portfolio pf;
    pf.combined.analysis.startingEquity = 1000.0;
    pf.combined.analysis.mcSamples = 3;
    // With no trades and reset statistics, the run still stores a full set of Monte Carlo
    // statistics but builds no curves.
    pf.combined.analysis.statsAll.Reset();
    EXPECT_EQ(RunPortfolioMonteCarlo(pf, Seeded(2)), 1);
    EXPECT_TRUE(pf.combined.mcLowCurve.empty());
    EXPECT_TRUE(pf.combined.mcMidCurve.empty());
    EXPECT_EQ(pf.combined.analysis.monteCarloValid, 1);
    EXPECT_EQ(pf.combined.analysis.statsMonteCarlo.values.size(),
              static_cast<size_t>(kMetricCount));
}

TEST_F(PortfolioMonteCarloTest, LauncherStoresTheResultAndCallsBack)
{
    pf.combined.analysis.mcSamples = 4;
    int32_t calls = 0;
    // ThreadProc is called directly on the test thread; it must store the run's result, clear the
    // status text and call done once.
    PortMCAProcess process;
    process.portfolio = &pf;
    process.done = [&] { ++calls; };
    // The result and status are preset to values a successful run must replace.
    pf.monteCarloResult = 7;
    pf.statusText = "Monte Carlo analysis cancelled.";
    EXPECT_EQ(PortMCAProcess::ThreadProc(&process), 0);
    EXPECT_EQ(pf.monteCarloResult, 1);
    EXPECT_EQ(pf.statusText, ""); // no earlier text is left behind a success
    EXPECT_EQ(calls, 1);
}

// The scope's options reach Portfolio::RunMonteCarlo on this thread only.
TEST_F(PortfolioMonteCarloTest, ScopedOptionsReachRunMonteCarlo)
{
    // Inside the scope, RunMonteCarlo uses the scope's options, so both workers 0 and 1 report;
    // after the scope ends, the same call no longer reaches this hook.
    pf.combined.analysis.mcSamples = 6;
    std::set<int32_t> workers;
    PortfolioMonteCarloOptions o = Seeded(2);
    o.afterSample = [&](int32_t worker, int32_t) {
        // The mutex is static because the hook runs on worker threads and all of them must share
        // one lock.
        static std::mutex m;
        std::lock_guard<std::mutex> g(m);
        workers.insert(worker);
    };
    {
        PortfolioMonteCarloScope scope(o);
        EXPECT_EQ(pf.RunMonteCarlo(), 1);
    }
    EXPECT_EQ(workers, (std::set<int32_t>{0, 1}));
    workers.clear();
    EXPECT_EQ(pf.RunMonteCarlo(), 1);
    EXPECT_TRUE(workers.empty());
}

} // namespace
} // namespace keq
