// The portfolio analyses that repeat the portfolio simulation on all cores,
// on a portfolio of 10 dated members with 2,000 trades each (20,000 trades),
// on 1, 2, 4 and all logical processors:
//   BM_PortfolioMonteCarlo  1,000 samples (every member reshuffled)
//   BM_PortfolioGenetic     the genetic optimiser, population 32 and 200
//                           generations, every candidate by one simulation
//   BM_PortfolioBareSamples the 1,000 reshuffles and simulations alone, each
//                           thread on its own copy: what the hardware gives,
//                           for telling the analyses' overhead from the
//                           machine's own limit (memory, other load)
// Parallel efficiency from 1 to T threads = time(1) / (T x time(T)).
// Overhead at T threads = time of the bare samples / time of the analysis.
// The optimiser's trades all win, so every candidate is feasible at its
// first evaluation and each run evaluates the same number of candidates
// (2 P to build, P per generation) whatever its random stream.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "portfolio/genetic_optimiser.h"
#include "portfolio/portfolio.h"
#include "platform/crt_random.h"
#include "portfolio/portfolio_monte_carlo.h"
#include "trades/shared_functions.h"

namespace keq {
namespace {

constexpr int32_t kMembers = 10;
constexpr int32_t kTradesPerMember = 2000;
constexpr int32_t kSamples = 1000;
constexpr int32_t kPopulation = 32;
constexpr int32_t kGenerations = 200;

struct Lcg {
    uint32_t state;
    double Next() // 0 .. 1
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / 16777216.0;
    }
};

// Overlapping dated trades on Fixed Risk 1 %, under the portfolio's
// open-position and margin limits. allWin: results from 20 to 420 instead
// of about 45 % losers.
std::unique_ptr<Portfolio> MakePortfolio(bool allWin)
{
    auto pf = std::make_unique<Portfolio>();
    std::vector<std::string> paths;
    for (int32_t j = 0; j < kMembers; ++j)
        paths.push_back("member" + std::to_string(j) + ".keq");
    pf->SetMarketSystems(kMembers, 0, paths, std::vector<int32_t>(kMembers, 1));

    const double start = OleDate::fromParts(2000, 1, 3, 9, 30, 0).value();
    for (int32_t j = 0; j < kMembers; ++j) {
        Lcg rng{static_cast<uint32_t>(4711 + 613 * j)};
        MarketSystem& ms = pf->members[static_cast<size_t>(j)];
        ms.Reset(1, 0, 0, 1, 0, 0);
        Sequence& s = ms.sequence;
        s.SetCapacity(kTradesPerMember);
        s.tradeCount = s.riskCount = kTradesPerMember;
        for (int32_t i = 0; i < kTradesPerMember; ++i) {
            Trade& t = s.trades[static_cast<size_t>(i)];
            const double exit = start + i + (j % 4) * 0.25;
            const double held = 1.0 + static_cast<double>((i * 7 + j) % 5);
            t.exitDate = OleDate(exit);
            t.entryDate = OleDate(exit - held);
            t.profitLoss = allWin ? 20.0 + 400.0 * rng.Next() : (rng.Next() - 0.45) * 400.0;
            t.hasProfitLoss = 1;
            t.risk = 150.0;
            t.hasRisk = 1;
            t.size = 1;
            t.direction = (i % 2) ? 1 : -1;
            t.memberIndex = j;
        }
        s.firstIndex = 0;
        s.lastIndex = kTradesPerMember - 1;
        s.orderLength = kTradesPerMember;
        s.order.resize(kTradesPerMember);
        for (int32_t i = 0; i < kTradesPerMember; ++i)
            s.order[static_cast<size_t>(i)] = i;
        s.chronological = 1;
        ms.Reset(0, 1, 1, 0, 1, kTradesPerMember);
        ms.analysis.startingEquity = 100000;
        ms.analysis.initialMargin = 2000;
        ms.analysis.tradeSizeLimit = 50;
        pf->combined.AppendTrades(ms);

        MSSettings& e = pf->settings.Member(j);
        e.method = kPSFixedRisk;
        e.parameterSource = kPSSourceUser;
        e.parameters[0][kPSFixedRisk] = 1.0;
    }
    AnalysisSettings& a = pf->combined.analysis;
    a.startingEquity = 1000000;
    a.openPositionLimitOn = 1;
    a.maxOpenPositions = 30;
    a.marginLimitOn = 1;
    a.marginLimitPercent = 80;
    a.mcSamples = kSamples;
    a.mcConfidence = 95.0;
    a.objective = 0;
    a.populationSize = kPopulation;
    a.generations = kGenerations;
    a.geneticStart = 0;
    pf->combined.busy.store(1); // as the view and the dialog set it
    int32_t error = 0;
    pf->Simulate(error);
    return pf;
}

int32_t Threads(const benchmark::State& state)
{
    return state.range(0) > 0 ? static_cast<int32_t>(state.range(0)) : GetLogicalProcessorCount();
}

void BM_PortfolioMonteCarlo(benchmark::State& state)
{
    const std::unique_ptr<Portfolio> pf = MakePortfolio(false);
    PortfolioMonteCarloOptions options;
    options.workers = Threads(state);
    options.seed = [](int32_t worker) { return 77u + 31u * static_cast<uint32_t>(worker); };
    for (auto _ : state) {
        const int32_t result = RunPortfolioMonteCarlo(*pf, options);
        if (result != 1)
            state.SkipWithError("Monte Carlo analysis failed");
    }
    state.counters["threads"] = Threads(state);
    state.counters["samples/s"] =
        benchmark::Counter(kSamples, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_PortfolioGenetic(benchmark::State& state)
{
    const std::unique_ptr<Portfolio> pf = MakePortfolio(true);
    const PortSettings initial = pf->settings;
    PortOptimiserOptions options;
    options.workers = Threads(state);
    options.seed = [](int32_t phase, int32_t worker) {
        return 991u + 7u * static_cast<uint32_t>(phase) + 131u * static_cast<uint32_t>(worker);
    };
    for (auto _ : state) {
        state.PauseTiming();
        pf->settings = initial;
        state.ResumeTiming();
        PortOptimiserScope scope(options);
        std::string message;
        if (OptimizePortfolio(*pf, message) != 1)
            state.SkipWithError("optimisation stored nothing");
    }
    state.counters["threads"] = Threads(state);
    state.counters["candidates/s"] =
        benchmark::Counter(static_cast<double>(kPopulation) * (kGenerations + 2),
                           benchmark::Counter::kIsIterationInvariantRate);
}

void BM_PortfolioBareSamples(benchmark::State& state)
{
    const std::unique_ptr<Portfolio> pf = MakePortfolio(false);
    const int32_t threads = Threads(state);
    for (auto _ : state) {
        std::vector<std::thread> workers;
        for (int32_t k = 0; k < threads; ++k) {
            const int32_t first = k * (kSamples / threads);
            const int32_t end = k == threads - 1 ? kSamples : first + kSamples / threads;
            workers.emplace_back([&pf, k, first, end] {
                Portfolio copy;
                copy.CopyFrom(*pf);
                int32_t error = 0;
                copy.Simulate(error);
                CrtSrand(77u + 31u * static_cast<uint32_t>(k));
                for (int32_t i = first; i < end; ++i) {
                    copy.RandomizeTradeOrder(0, 0);
                    copy.Simulate(error);
                }
            });
        }
        for (std::thread& w : workers)
            w.join();
    }
    state.counters["threads"] = threads;
    state.counters["samples/s"] =
        benchmark::Counter(kSamples, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_PortfolioBareSamples)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(0)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_PortfolioMonteCarlo)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(0)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_PortfolioGenetic)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(0)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

} // namespace
} // namespace keq
