// One recalculation of a market system, as the document runs it after every
// change: largest loss, Kelly and optimal f, default starting equity, and
// the equity run with its statistics and period tables. Dated, partly
// overlapping futures trades; 1,000, 10,000 and 100,000 of them under Fixed
// Size, Fixed Risk and Fixed Ratio, and 10,000 under Fixed Risk with
// crossover, dependency and periodic rules. Items are trades. The counter
// allocs/run counts operator new calls per recalculation once the buffers
// exist (the target is 0).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "engine/market_system.h"
#include "support/market_system_fixtures.h"

namespace {
std::atomic<bool> gCountAllocations{false};
std::atomic<long> gAllocations{0};
} // namespace

[[gnu::noinline]] void* operator new(std::size_t size)
{
    if (gCountAllocations.load(std::memory_order_relaxed))
        gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
// Kept out of line: inlined into a caller, free() would seem to release
// memory from operator new.
[[gnu::noinline]] void operator delete(void* p) noexcept
{
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

using namespace keq;

// n dated futures trades (see LoadDatedFuturesTrades: results from -600 to
// +700 per contract, two or three often open together) with a margin and
// the Fixed Size and Fixed Ratio parameters.
void LoadTrades(MarketSystem& ms, int32_t n)
{
    test::LoadDatedFuturesTrades(ms, n, -600.0);
    AnalysisSettings& s = ms.analysis;
    s.initialMargin = 5000;
    s.fixedUnits = 1;
    s.ratioDelta = 5000;
    s.ratioInitialSize = 1;
    s.ratioDecreaseFraction = 1;
}

int32_t Recalculate(MarketSystem& ms)
{
    ms.cancel.store(0, std::memory_order_relaxed);
    ms.CalcLargestLoss();
    ms.CalcKellyAndOptimalF();
    ms.SetDefaultStartingEquity();
    int32_t sizingError = 0;
    return ms.CalcEquity(sizingError);
}

// Runs the recalculation in the timing loop, then once more counting
// operator new calls.
void Measure(benchmark::State& state, MarketSystem& ms, int32_t n)
{
    int32_t result = Recalculate(ms); // grows the buffers
    for (auto _ : state) {
        result = Recalculate(ms);
        benchmark::DoNotOptimize(ms.equity);
    }

    gAllocations = 0;
    gCountAllocations = true;
    Recalculate(ms);
    gCountAllocations = false;

    state.SetItemsProcessed(state.iterations() * n);
    state.counters["allocs/run"] = static_cast<double>(gAllocations.load());
    state.counters["result"] = result;
    state.counters["final_equity"] = ms.equity;
    state.SetLabel(PSMethodName(ms.analysis.psMethod));
}

void BM_Recalculation(benchmark::State& state)
{
    const int32_t n = static_cast<int32_t>(state.range(0));
    MarketSystem ms;
    LoadTrades(ms, n);
    ms.analysis.psMethod = static_cast<int32_t>(state.range(1));
    Measure(state, ms, n);
}

BENCHMARK(BM_Recalculation)
    ->ArgNames({"trades", "method"})
    ->ArgsProduct({{1'000, 10'000, 100'000}, {kPSFixedSize, kPSFixedRisk, kPSFixedRatio}})
    ->Unit(benchmark::kMicrosecond);

// Fixed Risk with every kind of rule: the crossover rule adds the rule-free
// first pass, and the periodic profit and loss rules place every entry in
// the calendar.
void BM_RecalculationWithRules(benchmark::State& state)
{
    const int32_t n = static_cast<int32_t>(state.range(0));
    MarketSystem ms;
    LoadTrades(ms, n);
    AnalysisSettings& s = ms.analysis;
    s.psMethod = kPSFixedRisk;
    test::TurnOnEveryRule(s, 20);
    Measure(state, ms, n);
}

BENCHMARK(BM_RecalculationWithRules)
    ->ArgNames({"trades"})
    ->Arg(10'000)
    ->Unit(benchmark::kMicrosecond);

} // namespace
