// Position-sizing optimisation of Fixed Risk for net profit with the
// maximum drawdown held under 30 %: adaptive and exhaustive search over
// 1,000 trades, and a walk forward over 200 trades in windows of 50
// (151 windows). Dated, partly overlapping futures trades. Counters: trials
// (equity runs), optimum (percent risked; the last window's for the walk
// forward) and windows. Also the runs test of a recalculation with sliding
// windows, whose cost must stay linear in the trades whatever the window.
// BM_ProgressPolling: the adaptive search again, beside a thread that copies
// the progress block as the optimisation dialog's timer does, every
// poll_us microseconds (0: no poller; the dialog's period is 500,000), to
// show what the polling costs the worker. Counter polls: copies per run.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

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

// Copies the progress block every `period` while it lives (nothing when
// the period is zero).
class ProgressPoller {
public:
    ProgressPoller(const MarketSystem& ms, std::chrono::microseconds period)
    {
        if (period.count() <= 0)
            return;
        thread_ = std::thread([this, &ms, period] {
            while (!stop_.load(std::memory_order_relaxed)) {
                OptimProgress copy = ms.OptimProgressSnapshot();
                benchmark::DoNotOptimize(copy);
                polls_.fetch_add(1, std::memory_order_relaxed);
                std::this_thread::sleep_for(period);
            }
        });
    }
    ~ProgressPoller()
    {
        stop_.store(true);
        if (thread_.joinable())
            thread_.join();
    }
    int64_t polls() const { return polls_.load(); }

private:
    std::atomic<bool> stop_{false};
    std::atomic<int64_t> polls_{0};
    std::thread thread_;
};

void RunOptimisation(benchmark::State& state, int32_t trades, int32_t exhaustive, int32_t window,
                     int64_t pollMicros = 0)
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
    ProgressPoller poller(ms, std::chrono::microseconds(pollMicros));
    for (auto _ : state) {
        trials = 0;
        result = ms.OptimizePositionSizing();
        trialsPerRun = trials;
    }
    if (pollMicros > 0)
        state.counters["polls"] =
            benchmark::Counter(static_cast<double>(poller.polls()) / state.iterations());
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

void BM_ProgressPolling(benchmark::State& state)
{
    RunOptimisation(state, 1000, 0, 0, state.range(0));
}
BENCHMARK(BM_ProgressPolling)
    ->ArgName("poll_us")
    ->Arg(0)
    ->Arg(1000)
    ->Arg(100)
    ->Arg(10)
    ->Unit(benchmark::kMillisecond);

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
