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

namespace {

using namespace keq;

// The C runtime's generator, so the trade list is the same on every run.
class Lcg {
public:
    explicit Lcg(uint32_t seed) : state_(seed) {}
    double Uniform() // [0, 1)
    {
        state_ = state_ * 214013u + 2531011u;
        return ((state_ >> 16) & 0x7fff) / 32768.0;
    }

private:
    uint32_t state_;
};

// n trades entering every 4 to 12 hours from 4 January 2010 and lasting 2
// hours to 3 days; results from -500 to +800 per contract, risks 150 to 350,
// so that every window of 50 trades has a profitable size.
void LoadTrades(MarketSystem& ms, int32_t n)
{
    ms.Reset(1, 0, 0, 1, 0, 0);
    ms.sequence.Resize(0, 0, n);
    Lcg rng(12345);
    double entry = OleDate::fromParts(2010, 1, 4, 9, 0, 0).value();
    for (int32_t i = 0; i < n; ++i) {
        entry += (4.0 + 8.0 * rng.Uniform()) / 24.0;
        const double exit = entry + (2.0 + 70.0 * rng.Uniform()) / 24.0;
        const double pl = -500.0 + 1300.0 * rng.Uniform();
        const double risk = 150.0 + 200.0 * rng.Uniform();
        const double price = 900.0 + 200.0 * rng.Uniform();
        ms.sequence.AddTrade(pl, 1, risk, 1, price, 1, OleDate(entry), 0, 0, OleDate(exit), 0, 0,
                             rng.Uniform() < 0.5 ? 1 : -1, "ES", 0, 1, TradeRegular);
        ms.sequence.trades[static_cast<std::size_t>(i)].risk = risk;
        ms.sequence.trades[static_cast<std::size_t>(i)].hasRisk = 1;
    }
    ms.sequence.riskCount = n;
    ms.sequence.chronological = 1;
    ms.sequence.SortByExitDate();
    ms.Reset(0, 1, 1, 0, 1, n);

    AnalysisSettings& s = ms.analysis;
    s.vehicle = 0;
    s.pointValue = 50;
    s.commission = 5;
    s.slippage = 12.5;
    s.startingEquity = 100000;
    s.psMethod = kPSFixedRisk;
    s.riskPercent = 1;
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

void BM_OptimiseAdaptive(benchmark::State& state) { RunOptimisation(state, 1000, 0, 0); }
void BM_OptimiseExhaustive(benchmark::State& state) { RunOptimisation(state, 1000, 1, 0); }
void BM_WalkForwardAdaptive(benchmark::State& state) { RunOptimisation(state, 200, 0, 50); }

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
