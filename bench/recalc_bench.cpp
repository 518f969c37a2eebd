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

// The C runtime's generator, so the trade list is the same on every run.
class Lcg {
public:
    explicit Lcg(uint32_t seed) : state_(seed) { }
    double Uniform() // [0, 1)
    {
        state_ = state_ * 214013u + 2531011u;
        return ((state_ >> 16) & 0x7fff) / 32768.0;
    }

private:
    uint32_t state_;
};

// n trades entering every 4 to 12 hours from 4 January 2010 and lasting 2
// hours to 3 days, so two or three are often open together; results from
// -600 to +700 per contract, risks 150 to 350, entry prices 900 to 1100.
void LoadTrades(MarketSystem& ms, int32_t n)
{
    ms.Reset(1, 0, 0, 1, 0, 0);
    ms.sequence.Resize(0, 0, n);
    Lcg rng(12345);
    const OleDate start = OleDate::fromParts(2010, 1, 4, 9, 0, 0);
    double entry = start.value();
    for (int32_t i = 0; i < n; ++i) {
        entry += (4.0 + 8.0 * rng.Uniform()) / 24.0;
        const double exit = entry + (2.0 + 70.0 * rng.Uniform()) / 24.0;
        const double pl = -600.0 + 1300.0 * rng.Uniform();
        const double risk = 150.0 + 200.0 * rng.Uniform();
        const double price = 900.0 + 200.0 * rng.Uniform();
        ms.sequence.AddTrade(pl, 1, risk, 1, price, 1, OleDate(entry), 0, 0, OleDate(exit), 0, 0,
                             rng.Uniform() < 0.5 ? 1 : -1, "ES", 0, 1, TradeRegular);
        ms.sequence.trades[i].risk = risk;
        ms.sequence.trades[i].hasRisk = 1;
    }
    ms.sequence.riskCount = n;
    ms.sequence.chronological = 1;
    ms.sequence.SortByExitDate();
    ms.Reset(0, 1, 1, 0, 1, n);

    AnalysisSettings& s = ms.analysis;
    s.vehicle = 0;
    s.initialMargin = 5000;
    s.pointValue = 50;
    s.commission = 5;
    s.slippage = 12.5;
    s.startingEquity = 100000;
    s.fixedUnits = 1;
    s.riskPercent = 1;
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
    s.decreaseRuleOn = 1;
    s.decreasePercent = 50;
    s.maType = kMovingAverageExponential;
    s.maLength = 20;
    s.dependRules.type = kDependUnitsAfterWins;
    s.dependRules.unitsWinCount = 2;
    s.dependRules.unitsWinChange = 1;
    ProfitLossRules& r = s.profitLossRules;
    r.profitOn = 1;
    r.profitPeriod = kRulePeriodWeek;
    r.profitThresholdAmount = 2000;
    r.profitChangeUnits = 1;
    r.profitDecrease = 1;
    r.lossOn = 1;
    r.lossPeriod = kRulePeriodMonth;
    r.lossThresholdAmount = 3000;
    r.lossChangeUnits = 1;
    r.lossDecrease = 1;
    Measure(state, ms, n);
}

BENCHMARK(BM_RecalculationWithRules)
    ->ArgNames({"trades"})
    ->Arg(10'000)
    ->Unit(benchmark::kMicrosecond);

} // namespace
