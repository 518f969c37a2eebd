// Monte Carlo analysis of one market system: 1,000 and 10,000 dated trades
// sized by Fixed Risk, 500, 5,000 and 10,000 simulations, on 1, 2, 4 and all
// logical processors. Besides the wall time of the whole analysis each case
// reports its two phases apart:
//   sim_s  copies, runs and column writes (parallel over the workers)
//   pct_s  ordering the columns and reading the levels
// Parallel efficiency from 1 to T threads = time(1) / (T x time(T)).
//
// A cancel on a large table: 10,000 trades and 10,000 simulations fill an
// 804 MB table, which is then ordered column by column.
//   BM_MonteCarloOrderLargeTable    ordering it and reading the levels
//   BM_MonteCarloCancelOrdering/D   a cancel landing D ms into that
//                                   ordering: the manual time is the wait
//                                   from the cancel to the return
#include <benchmark/benchmark.h>
#if defined(__linux__)
#include <sched.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/market_system.h"
#include "engine/monte_carlo.h"
#include "platform/ole_date.h"
#include "trades/shared_functions.h"

namespace keq {
namespace {

// Overlapping dated trades: about one in three loses, with risks, so that
// the order changes sizes, drawdowns and every ratio.
std::unique_ptr<MarketSystem> MakeSystem(int32_t n)
{
    auto ms = std::make_unique<MarketSystem>();
    ms->Reset(1, 0, 0, 1, 0, 0);
    ms->sequence.Resize(0, 0, n);
    for (int32_t i = 0; i < n; ++i)
        ms->sequence.AddTrade(0, 0, 0, 0, 0, 0, OleDate(), 0, 0, OleDate(), 0, 0, 0, "", 0, 1, 0);
    uint32_t state = 12345u;
    auto next = [&state]() {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / 16777216.0;
    };
    for (int32_t i = 0; i < n; ++i) {
        Trade& t = ms->sequence.trades[static_cast<size_t>(i)];
        const double u = next();
        t.profitLoss = u < 0.35 ? -(200.0 + 600.0 * next()) : 100.0 + 900.0 * next();
        t.hasProfitLoss = 1;
        t.risk = 400.0 + 200.0 * next();
        t.hasRisk = 1;
        t.size = 1;
        t.direction = next() < 0.5 ? 1 : -1;
        t.entryDate = OleDate(38000.0 + 0.5 * i);
        t.exitDate = OleDate(38000.0 + 0.5 * i + 1.0 + 3.0 * next());
    }
    ms->sequence.chronological = 1;
    ms->sequence.SortByExitDate();
    ms->Reset(0, 1, 1, 0, 1, n);
    AnalysisSettings& s = ms->analysis;
    s.startingEquity = 1000000.0;
    s.psMethod = kPSFixedRisk;
    s.riskPercent = 1.0;
    s.mcConfidence = 95.0;
    s.probAtLeastOn = 1;
    s.probAtLeastMetric = 0;
    s.probLessThanOn = 1;
    s.probLessThanMetric = 36;
    s.probLessThanValue = 20.0;
    int32_t sizingError = 0;
    ms->CalcEquity(sizingError);
    return ms;
}

MarketSystem& SystemOf(int32_t n)
{
    static std::map<int32_t, std::unique_ptr<MarketSystem>> systems;
    auto& slot = systems[n];
    if (!slot)
        slot = MakeSystem(n);
    return *slot;
}

// Arguments: trades, simulations, threads (0 = all logical processors).
void BM_MonteCarlo(benchmark::State& state)
{
    const auto n = static_cast<int32_t>(state.range(0));
    const auto samples = static_cast<int32_t>(state.range(1));
    const auto threads = static_cast<int32_t>(state.range(2));
    MarketSystem& ms = SystemOf(n);
    ms.analysis.mcSamples = samples;

    MonteCarloTimes times;
    MonteCarloOptions options;
    options.workers = threads > 0 ? threads : GetLogicalProcessorCount();
    options.seed = [](int32_t worker) { return 777u + static_cast<uint32_t>(worker); };
    options.times = &times;

    double simulation = 0.0;
    double percentile = 0.0;
    for (auto _ : state) {
        ms.cancel.store(0);
        if (RunMonteCarlo(ms, options) != 1)
            state.SkipWithError("analysis did not complete");
        simulation += times.simulationSeconds;
        percentile += times.percentileSeconds;
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["threads"] = MonteCarloWorkerCount(options.workers, samples);
    state.counters["sim_s"] = simulation / iterations;
    state.counters["pct_s"] = percentile / iterations;
    state.counters["runs_per_s"] =
        benchmark::Counter(static_cast<double>(samples) * iterations, benchmark::Counter::kIsRate);
}

void Grid(benchmark::internal::Benchmark* b)
{
    for (int64_t n : {1000, 10000})
        for (int64_t samples : {500, 5000})
            for (int64_t threads : {1, 2, 4, 0})
                b->Args({n, samples, threads});
    // The 10,000-run analysis of 1,000 trades on every core.
    b->Args({1000, 10000, 0});
    b->Args({1000, 10000, 1});
}

BENCHMARK(BM_MonteCarlo)->Apply(Grid)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);

// One analysis of 1,000 trades x 10,000 simulations, run exactly once: a
// fixed amount of work, so that the whole process's wall and CPU time (e.g.
// under /usr/bin/time with --benchmark_filter='BM_MonteCarloOnce/0') compare
// between builds. Argument: 0 for a worker on every processor this process
// may run on (so `taskset -c 2-7` gives 6), 1 for one worker; with
// --benchmark_repetitions the two give the parallel efficiency. sim_s and
// pct_s split the analysis into its two phases, as in BM_MonteCarlo.
void BM_MonteCarloOnce(benchmark::State& state)
{
    MarketSystem& ms = SystemOf(1000);
    ms.analysis.mcSamples = 10000;
    MonteCarloOptions options;
    options.workers = GetLogicalProcessorCount();
#if defined(__linux__)
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        options.workers = std::max(1, std::min(options.workers, CPU_COUNT(&allowed)));
#endif
    if (state.range(0) > 0)
        options.workers = static_cast<int32_t>(state.range(0));
    options.seed = [](int32_t worker) { return 777u + static_cast<uint32_t>(worker); };
    MonteCarloTimes times;
    options.times = &times;
    for (auto _ : state) {
        ms.cancel.store(0);
        if (RunMonteCarlo(ms, options) != 1)
            state.SkipWithError("analysis did not complete");
    }
    state.counters["threads"] = MonteCarloWorkerCount(options.workers, 10000);
    state.counters["sim_s"] = times.simulationSeconds;
    state.counters["pct_s"] = times.percentileSeconds;
}
BENCHMARK(BM_MonteCarloOnce)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

constexpr int32_t kLargeTrades = 10000;
constexpr int32_t kLargeSamples = 10000;

// The table of a finished large analysis: every run an equity path, the
// statistics columns spread. Kept unordered in `source`; each case orders
// a fresh copy in `work`.
struct LargeTable {
    std::vector<double> source;
    MonteCarloTable work{static_cast<std::size_t>(kLargeTrades) + kMonteCarloStatCount,
                         kLargeSamples};
    LargeTable()
    {
        const std::size_t S = kLargeSamples;
        source.resize((static_cast<std::size_t>(kLargeTrades) + kMonteCarloStatCount) * S);
        uint32_t state = 99u;
        std::vector<double> equity(S, 100000.0);
        for (int32_t c = 0; c < kLargeTrades + kMonteCarloStatCount; ++c)
            for (std::size_t r = 0; r < S; ++r) {
                state = state * 1664525u + 1013904223u;
                const double step = static_cast<double>(state >> 8) / 16777216.0 - 0.45;
                equity[r] += 100.0 * step;
                source[static_cast<std::size_t>(c) * S + r] = c < kLargeTrades ? equity[r] : step;
            }
    }
    double* Fresh()
    {
        std::copy(source.begin(), source.end(), work.data());
        return work.data();
    }
    static LargeTable& Get()
    {
        static LargeTable t;
        return t;
    }
};

void BM_MonteCarloOrderLargeTable(benchmark::State& state)
{
    LargeTable& t = LargeTable::Get();
    for (auto _ : state) {
        state.PauseTiming();
        double* table = t.Fresh();
        Analysis a;
        a.mcConfidence = 95.0;
        state.ResumeTiming();
        benchmark::DoNotOptimize(ReadMonteCarloLevels(table, kLargeTrades, kLargeSamples,
                                                      GetLogicalProcessorCount(), 100000.0, a));
    }
}
BENCHMARK(BM_MonteCarloOrderLargeTable)->Unit(benchmark::kMillisecond)->Iterations(3);

// Argument: milliseconds into the ordering when the user cancels.
void BM_MonteCarloCancelOrdering(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    LargeTable& t = LargeTable::Get();
    const auto delay = std::chrono::milliseconds(state.range(0));
    double longest = 0.0;
    for (auto _ : state) {
        double* table = t.Fresh();
        Analysis a;
        a.mcConfidence = 95.0;
        std::atomic<int32_t> cancel{0};
        std::mutex lock;
        std::condition_variable ended;
        bool done = false;
        Clock::time_point cancelledAt{};
        std::thread user([&] {
            std::unique_lock<std::mutex> held(lock);
            if (!ended.wait_for(held, delay, [&] { return done; })) {
                cancelledAt = Clock::now();
                cancel.store(1);
            }
        });
        ReadMonteCarloLevels(table, kLargeTrades, kLargeSamples, GetLogicalProcessorCount(),
                             100000.0, a, &cancel);
        const Clock::time_point returned = Clock::now();
        {
            std::lock_guard<std::mutex> held(lock);
            done = true;
        }
        ended.notify_one();
        user.join();
        if (cancelledAt == Clock::time_point{}) {
            state.SkipWithError("the ordering ended before the cancel");
            break;
        }
        const double waited = std::chrono::duration<double>(returned - cancelledAt).count();
        longest = std::max(longest, waited);
        state.SetIterationTime(waited);
    }
    state.counters["longest_ms"] = longest * 1000.0;
}
BENCHMARK(BM_MonteCarloCancelOrdering)
    ->Arg(5)
    ->Arg(50)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

} // namespace
} // namespace keq
