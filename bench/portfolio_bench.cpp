// One portfolio simulation of 10 dated members with 2,000 trades each: the
// unit of work that the portfolio Monte Carlo analysis and the genetic
// optimiser repeat for every sample and candidate.
//   BM_PortfolioSimulate/0  sizing and limits only (the main walk)
//   BM_PortfolioSimulate/1  member and portfolio crossover rules and a
//                           portfolio dependency rule (all three walks)
// Run with busy set, as the workers do (member statistics skipped), and
// without it, as the portfolio view does.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "portfolio/portfolio.h"

namespace {

using namespace keq;

constexpr int32_t kMembers = 10;
constexpr int32_t kTradesPerMember = 2000;

// Deterministic results: a small linear congruential generator.
struct Lcg {
    uint32_t state;
    double Next() // 0 .. 1
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / 16777216.0;
    }
};

void BuildPortfolio(Portfolio& pf, bool rules)
{
    std::vector<std::string> paths;
    for (int32_t j = 0; j < kMembers; ++j)
        paths.push_back(std::to_string(j) + ".keq");
    pf.SetMarketSystems(kMembers, 0, paths, std::vector<int32_t>(kMembers, 1));

    const OleDate start = OleDate::fromParts(2000, 1, 3, 9, 30, 0);
    for (int32_t j = 0; j < kMembers; ++j) {
        Lcg rng{static_cast<uint32_t>(12345 + 977 * j)};
        MarketSystem& ms = pf.members[static_cast<size_t>(j)];
        ms.Reset(1, 0, 0, 1, 0, 0);
        ms.sequence.Resize(0, 0, kTradesPerMember);
        for (int32_t i = 0; i < kTradesPerMember; ++i)
            ms.sequence.AddTrade(0, 0, 0, 0, 0, 0, OleDate(), 0, 0, OleDate(), 0, 0, 0, "", 0, 1,
                                 0);
        for (int32_t i = 0; i < kTradesPerMember; ++i) {
            Trade& t = ms.sequence.trades[static_cast<size_t>(i)];
            // Exits one day apart (shifted per member), held 1 to 5 days, so
            // members overlap and some exits share a moment.
            const double exit = start.linear() + i + (j % 3) * 0.25;
            const double held = 1.0 + static_cast<double>((i * 7 + j) % 5);
            t.exitDate = OleDate(OleDate::fromLinear(exit));
            t.entryDate = OleDate(OleDate::fromLinear(exit - held));
            t.profitLoss = (rng.Next() - 0.45) * 400.0;
            t.hasProfitLoss = 1;
            t.risk = 150.0;
            t.hasRisk = 1;
            t.direction = (i % 2) ? 1 : -1;
            t.memberIndex = j;
        }
        ms.sequence.riskCount = kTradesPerMember;
        ms.sequence.chronological = 1;
        ms.Reset(0, 1, 1, 0, 1, kTradesPerMember);
        ms.analysis.startingEquity = 100000;
        ms.analysis.psMethod = kPSFixedRisk;
        ms.analysis.initialMargin = 2000;
        if (rules && j % 2 == 0) {
            ms.analysis.increaseRuleOn = 1;
            ms.analysis.increasePercent = 50;
            ms.analysis.maLength = 20;
            ms.analysis.maType = 1;
        }
        pf.combined.AppendTrades(ms);

        MSSettings& e = pf.settings.Member(j);
        e.method = kPSFixedRisk;
        e.parameterSource = kPSSourceUser;
        e.parameters[0][kPSFixedRisk] = 1.0;
    }
    AnalysisSettings& s = pf.combined.analysis;
    s.startingEquity = 1000000;
    s.openPositionLimitOn = 1;
    s.maxOpenPositions = 30;
    s.marginLimitOn = 1;
    s.marginLimitPercent = 80;
    if (rules) {
        s.stopRuleOn = 1;
        s.stopBelow = 1;
        s.maLength = 50;
        s.dependRules.type = kDependUnitsAfterLosses;
        s.dependRules.unitsLossCount = 3;
        s.dependRules.unitsLossChange = 1;
        s.dependRules.unitsLossDecrease = 1;
    }
}

void BM_PortfolioSimulate(benchmark::State& state)
{
    Portfolio pf;
    BuildPortfolio(pf, state.range(0) != 0);
    pf.combined.busy = static_cast<int32_t>(state.range(1));
    int32_t error = 0;
    pf.Simulate(error); // buffers grown, events sorted once
    for (auto _ : state) {
        const int32_t result = pf.Simulate(error);
        benchmark::DoNotOptimize(result);
    }
    state.counters["trades/s"] =
        benchmark::Counter(static_cast<double>(kMembers) * kTradesPerMember,
                           benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PortfolioSimulate)
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->ArgNames({"rules", "busy"})
    ->Unit(benchmark::kMillisecond);

// A reshuffle between runs, as every Monte Carlo sample does: the event
// order survives (slot times do not move) and only the results move.
void BM_PortfolioReshuffleAndSimulate(benchmark::State& state)
{
    Portfolio pf;
    BuildPortfolio(pf, false);
    pf.combined.busy = 1;
    int32_t error = 0;
    pf.Simulate(error);
    for (auto _ : state) {
        pf.RandomizeTradeOrder(0, 0);
        const int32_t result = pf.Simulate(error);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_PortfolioReshuffleAndSimulate)->Unit(benchmark::kMillisecond);

} // namespace
