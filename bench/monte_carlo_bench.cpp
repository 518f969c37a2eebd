// Monte Carlo analysis of one market system: 1,000 and 10,000 dated trades
// sized by Fixed Risk, 500, 5,000 and 10,000 simulations, on 1, 2, 4 and all
// logical processors. Besides the wall time of the whole analysis each case
// reports its two phases apart:
//   sim_s  copies, runs and column writes (parallel over the workers)
//   pct_s  ordering the columns and reading the levels
// Parallel efficiency from 1 to T threads = time(1) / (T x time(T)).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <memory>
#include <thread>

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

} // namespace
} // namespace keq
