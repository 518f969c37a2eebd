// Position-sizing optimisation of Fixed Risk for net profit with the
// maximum drawdown held under 30 %: adaptive and exhaustive search over
// 1,000 trades, and a walk forward over 200 trades in windows of 50
// (151 windows). Dated, partly overlapping futures trades. Counters: trials
// (equity runs), optimum (percent risked; the last window's for the walk
// forward) and windows. Also the runs test of a recalculation with sliding
// windows, whose cost must stay linear in the trades whatever the window.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "engine/market_system.h"
#include "engine/optimisation.h"
#include "support/market_system_fixtures.h"

namespace {

using namespace keq;

// 1 % risked under Fixed Risk on dated futures trades whose results run
// from -500 to +800 per contract, so that every window of 50 trades has a
// profitable size; net profit is the objective with the drawdown held
// under 30 %.
void LoadTrades(MarketSystem& ms, int32_t n)
{
    test::LoadDatedFuturesTrades(ms, n, -500.0);
    AnalysisSettings& s = ms.analysis;
    s.psMethod = kPSFixedRisk;
    s.objective = 0;
    s.drawdownLimitOn = 1;
    s.drawdownLimit = 30;
}

void RunOptimisation(benchmark::State& state, int32_t trades, int32_t exhaustive, int32_t window)
{
    MarketSystem ms;
    LoadTrades(ms, trades);
    ms.analysis.exhaustiveSearch = exhaustive;
    ms.analysis.walkForward = window > 0 ? 1 : 0;
    ms.analysis.optWindowLength = window;
    int64_t trials = 0;
    OptimHooks hooks;
    hooks.beforeTrial = [&trials] { ++trials; };
    OptimHookScope scope(hooks);

    int32_t result = 0;
    int64_t trialsPerRun = 0;
    for (auto _ : state) {
        trials = 0;
        result = ms.OptimizePositionSizing();
        trialsPerRun = trials;
    }
    const OptimData& r = window > 0 ? ms.analysis.optimWalkForward[kPSFixedRisk]
                                    : ms.analysis.optimAllTrades[kPSFixedRisk];
    state.counters["result"] = result;
    state.counters["trials"] = static_cast<double>(trialsPerRun);
    state.counters["optimum"] = r.optimalParameter;
    state.counters["windows"] = r.walkForwardWindows;
    state.SetItemsProcessed(state.iterations() * trialsPerRun);
}

void BM_OptimiseAdaptive(benchmark::State& state)
{
    RunOptimisation(state, 1000, 0, 0);
}
void BM_OptimiseExhaustive(benchmark::State& state)
{
    RunOptimisation(state, 1000, 1, 0);
}
void BM_WalkForwardAdaptive(benchmark::State& state)
{
    RunOptimisation(state, 200, 0, 50);
}

BENCHMARK(BM_OptimiseAdaptive)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OptimiseExhaustive)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkForwardAdaptive)->Unit(benchmark::kMillisecond);

// The runs test with sliding windows of half the list.
void BM_SlidingRunsTest(benchmark::State& state)
{
    const int32_t n = static_cast<int32_t>(state.range(0));
    MarketSystem ms;
    LoadTrades(ms, n);
    int32_t sizingError = 0;
    ms.CalcEquity(sizingError);
    ms.analysis.slidingWindowsOn = 1;
    ms.analysis.windowLength = n / 2;
    for (auto _ : state) {
        ms.RunDependencyAnalysis();
        benchmark::DoNotOptimize(ms.analysis.windowConfidence.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["windows"] = ms.analysis.windowCount;
}
BENCHMARK(BM_SlidingRunsTest)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

} // namespace
