#include "portfolio/genetic_optimiser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/ps_texts.h"
#include "mcga_fixture.h"
#include "platform/crt_random.h"
#include "portfolio/optimiser_candidates.h"
#include "portfolio/portfolio.h"

namespace keq {
namespace {

using test::BuildPortfolio;
using test::MemberPlan;

uint32_t PhaseSeed(int32_t phase, int32_t worker)
{
    return 1000u + 97u * static_cast<uint32_t>(phase) + 13u * static_cast<uint32_t>(worker);
}

PortOptimiserOptions Seeded(int32_t workers)
{
    PortOptimiserOptions o;
    o.workers = workers;
    o.seed = PhaseSeed;
    o.monteCarloWorkers = 1;
    return o;
}

// Member 0 only wins and member 1 only loses, both on Fixed Risk with a
// size limit of 20 units; member 2 trades the sizes of its data (None) and
// has nothing to search. Net profit is highest with member 0 at its limit
// on every trade (a risk of 4 % or more at a risk of 200 per unit) and
// member 1 not trading (under about 12 % at 20000 per unit), a plateau
// whose fitness one run gives.
class GeneticOptimiserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::vector<MemberPlan> plans(3);
        plans[0].method = kPSFixedRisk;
        plans[0].p1 = 1;
        plans[0].lossEvery = 0;
        plans[0].tradeSizeLimit = 20;
        plans[1].method = kPSFixedRisk;
        plans[1].p1 = 1;
        plans[1].lossEvery = 1;
        plans[1].tradeSizeLimit = 20;
        plans[1].risk = 20000;
        plans[2].method = kPSNone;
        plans[2].lossEvery = 3;
        BuildPortfolio(pf, plans);
        pf.combined.busy.store(1);
        Analysis& a = pf.combined.analysis;
        a.objective = 0;
        a.populationSize = 16;
        a.generations = 30;
        a.tournamentSize = 2;
        a.crossoverPercent = 60;
        a.mutationPercent = 50;
        a.geneticStart = 0;
        kept = pf.settings;
    }

    // Fitness of the plateau: member 0 at 50 %, member 1 at 0.
    double PlateauFitness()
    {
        Portfolio probe;
        probe.CopyFrom(pf);
        for (int32_t i = 0; i < 2; ++i) {
            MSSettings& s = probe.settings.Member(i);
            s.parameterSource = kPSSourceOptimised;
            s.optimised[kPSFixedRisk] = 1;
        }
        double drawdown = 0;
        return probe.EvaluateFitness({50.0, 0.0, 0.0}, drawdown);
    }

    // Fitness of the stored optimum, measured again on a fresh copy (left
    // in `probe` with the run's results).
    double StoredFitness()
    {
        probe.CopyFrom(pf);
        std::vector<double> genes;
        for (int32_t i = 0; i < pf.count; ++i)
            genes.push_back(pf.settings.Member(i)
                                .parameters[3][static_cast<size_t>(pf.settings.Member(i).method)]);
        double drawdown = 0;
        return probe.EvaluateFitness(genes, drawdown);
    }

    void ExpectUnsearchedMemberUntouched()
    {
        const MSSettings& now = pf.settings.Member(2);
        const MSSettings& before = kept.Member(2);
        EXPECT_EQ(now.parameterSource, before.parameterSource);
        EXPECT_EQ(now.optimised, before.optimised);
        EXPECT_EQ(now.parameters, before.parameters);
    }

    Portfolio pf;
    Portfolio probe;
    PortSettings kept;
};

// ---- whole runs ---------------------------------------------------------------------

TEST_F(GeneticOptimiserTest, FindsTheKnownOptimumWithAFixedSeed)
{
    const double best = PlateauFitness();
    ASSERT_GT(best, 0);
    int32_t result = 0;
    std::string message = "stale";
    {
        PortOptimiserScope scope(Seeded(1));
        result = OptimizePortfolio(pf, message);
    }
    ASSERT_EQ(result, 1);
    EXPECT_EQ(message, "");
    EXPECT_EQ(pf.optStatusText, "Optimization complete.");
    EXPECT_EQ(pf.optData.hasResult, 1);
    EXPECT_DOUBLE_EQ(pf.optData.fitness, best);

    const MSSettings& winner = pf.settings.Member(0);
    const MSSettings& loser = pf.settings.Member(1);
    EXPECT_EQ(winner.parameterSource, kPSSourceOptimised);
    EXPECT_EQ(winner.optimised[kPSFixedRisk], 1);
    EXPECT_GE(winner.parameters[3][kPSFixedRisk], 4.0);
    EXPECT_LT(loser.parameters[3][kPSFixedRisk], 20.0);
    // Parameters 2 and 3 are kept as they were for the optimiser's rows.
    EXPECT_EQ(winner.parameters[4][kPSFixedRisk], kept.Member(0).parameters[1][kPSFixedRisk]);
    ExpectUnsearchedMemberUntouched();
    EXPECT_DOUBLE_EQ(StoredFitness(), best);
    // The optimum trades the winner at its limit and the loser not at all.
    for (int32_t p = 0; p < probe.members[0].sequence.orderLength; ++p)
        EXPECT_EQ(probe.members[0].tradeUnits[static_cast<size_t>(p)], 20) << p;
    for (int32_t p = 0; p < probe.members[1].sequence.orderLength; ++p)
        EXPECT_EQ(probe.members[1].tradeUnits[static_cast<size_t>(p)], 0) << p;
    EXPECT_EQ(pf.combined.cancel.load(), 0);
    EXPECT_TRUE(pf.searchRanges.empty());

    // The progress block followed the run.
    PortOptProgress progress;
    ASSERT_TRUE(pf.ReadProgress(progress, 1000));
    EXPECT_EQ(progress.generation, 30);
    EXPECT_EQ(progress.estimateValid, 1);
    EXPECT_GE(progress.bestFitness, best);
}

TEST_F(GeneticOptimiserTest, SameSeedGivesTheSameOptimum)
{
    pf.combined.analysis.generations = 6;
    std::vector<double> first;
    for (int run = 0; run < 2; ++run) {
        pf.settings = kept;
        std::string message;
        PortOptimiserScope scope(Seeded(1));
        ASSERT_EQ(OptimizePortfolio(pf, message), 1);
        std::vector<double> genes;
        for (int32_t i = 0; i < 2; ++i)
            genes.push_back(pf.settings.Member(i).parameters[3][kPSFixedRisk]);
        if (run == 0)
            first = genes;
        else
            EXPECT_EQ(genes, first);
    }
}

// Several workers share the population; the optimum stored must be one
// whose fitness its genes give again.
TEST_F(GeneticOptimiserTest, ParallelRunStoresAConsistentOptimum)
{
    pf.combined.analysis.populationSize = 24;
    pf.combined.analysis.generations = 40;
    std::string message;
    PortOptimiserScope scope(Seeded(4));
    ASSERT_EQ(OptimizePortfolio(pf, message), 1);
    EXPECT_DOUBLE_EQ(StoredFitness(), pf.optData.fitness);
    EXPECT_LE(pf.optData.fitness, PlateauFitness());
    EXPECT_GT(pf.optData.fitness, 0);
    ExpectUnsearchedMemberUntouched();
}

TEST_F(GeneticOptimiserTest, ProgramChosenStartAlsoFindsTheOptimum)
{
    Analysis& a = pf.combined.analysis;
    a.geneticStart = 1;
    a.populationSize = 10;
    a.generations = 30;
    std::string message;
    PortOptimiserScope scope(Seeded(2));
    ASSERT_EQ(OptimizePortfolio(pf, message), 1);
    EXPECT_GT(pf.optData.fitness, 0);
    EXPECT_EQ(pf.optData.geneticStart, 1);
    EXPECT_DOUBLE_EQ(StoredFitness(), pf.optData.fitness);
}

// Every evaluation by Monte Carlo: the copies' analyses follow the seeds.
TEST_F(GeneticOptimiserTest, MonteCarloEvaluationRunsThrough)
{
    Analysis& a = pf.combined.analysis;
    a.optUseMonteCarlo = 1;
    a.mcSamples = 5;
    a.populationSize = 4;
    a.generations = 3;
    std::string message;
    PortOptimiserScope scope(Seeded(2));
    ASSERT_EQ(OptimizePortfolio(pf, message), 1);
    EXPECT_EQ(pf.optData.useMonteCarlo, 1);
    EXPECT_GT(pf.optData.fitness, kLowestFitness);
}

TEST_F(GeneticOptimiserTest, PopulationOfOneEvolves)
{
    Analysis& a = pf.combined.analysis;
    a.populationSize = 1;
    a.generations = 5;
    std::string message;
    PortOptimiserScope scope(Seeded(3));
    ASSERT_EQ(OptimizePortfolio(pf, message), 1);
    EXPECT_GT(pf.optData.fitness, kLowestFitness);
}

// Every member on Fixed Size, net profit with the drawdown limited to 15 %:
// the search runs over continuous sizes, and the optimum stored is the
// whole number of contracts each member trades with it. A run with the
// stored values trades them and gives the fitness and drawdown reported,
// and the summary text shows what is traded.
TEST(GeneticOptimiserFixedSize, StoredOptimumIsTheWholeContractsItsRunTrades)
{
    std::vector<MemberPlan> plans(4);
    plans[1].lossEvery = 1; // loses on every trade: trades nothing at the optimum
    plans[2].lossEvery = 2;
    plans[2].scale = 3;
    plans[3].lossEvery = 5;
    plans[3].scale = 2;
    Portfolio pf;
    BuildPortfolio(pf, plans);
    Analysis& a = pf.combined.analysis;
    a.objective = 0;
    a.drawdownLimitOn = 1;
    a.drawdownLimit = 15;
    a.populationSize = 16;
    a.generations = 20;
    a.geneticStart = 1;
    pf.combined.busy.store(1);
    {
        std::string message;
        PortOptimiserScope scope(Seeded(1));
        ASSERT_EQ(OptimizePortfolio(pf, message), 1);
    }
    ASSERT_GT(pf.optData.fitness, 0);
    ASSERT_LE(pf.optData.maxDrawdown, 15);

    std::vector<double> stored;
    for (int32_t i = 0; i < pf.count; ++i) {
        const MSSettings& s = pf.settings.Member(i);
        ASSERT_EQ(s.method, kPSFixedSize);
        EXPECT_EQ(s.parameterSource, kPSSourceOptimised);
        stored.push_back(s.parameters[3][kPSFixedSize]);
        EXPECT_EQ(stored.back(), std::trunc(stored.back())) << "member " << i;
    }
    EXPECT_EQ(stored[1], 0);

    // The document's run once the optimiser has finished.
    pf.combined.busy.store(0);
    int32_t error = 0;
    ASSERT_EQ(pf.Simulate(error), 1);
    EXPECT_DOUBLE_EQ(pf.combined.analysis.statsAll.values[0], pf.optData.fitness);
    EXPECT_DOUBLE_EQ(pf.combined.analysis.statsAll.values[36], pf.optData.maxDrawdown);
    for (int32_t i = 0; i < pf.count; ++i) {
        const MarketSystem& member = pf.members[static_cast<size_t>(i)];
        for (int32_t p = 0; p < member.sequence.orderLength; ++p)
            EXPECT_EQ(member.tradeUnits[static_cast<size_t>(p)], stored[static_cast<size_t>(i)])
                << "member " << i << " trade " << p;
        EXPECT_EQ(GetPSSummaryText(member.analysis, kPSFixedSize, stored[static_cast<size_t>(i)], 0,
                                   0, member.accountLcid),
                  "Contracts = " + std::to_string(member.tradeUnits[0]))
            << "member " << i;
    }
}

// A run whose every candidate has no result (no trades to simulate) has
// nothing to store, not even as the best of the unbuilt.
TEST(GeneticOptimiserEmpty, NoEvaluatedCandidateStoresNothing)
{
    Portfolio pf;
    std::vector<MemberPlan> plans(1);
    plans[0].trades = 0;
    plans[0].method = kPSFixedSize;
    BuildPortfolio(pf, plans);
    pf.combined.analysis.populationSize = 2;
    pf.combined.analysis.generations = 2;
    const PortSettings before = pf.settings;
    std::string message;
    PortOptimiserScope scope(Seeded(1));
    EXPECT_EQ(OptimizePortfolio(pf, message), 0);
    EXPECT_EQ(message, PortOptimizeFailureText(false));
    EXPECT_EQ(pf.optStatusText, "Optimization cancelled or failed. Results not saved.");
    EXPECT_EQ(pf.optData.hasResult, 0);
    EXPECT_TRUE(pf.settings == before);
}

// Sets the cancel (and save-best) flag once the progress block shows the
// given generation and a fitness, from another thread as the dialog does.
class Canceller {
public:
    Canceller(Portfolio& pf, bool saveBest, int32_t atGeneration)
        : thread_([this, &pf, saveBest, atGeneration] {
              // A run that never shows the state is stopped all the same
              // (without save), so a fault fails the test instead of hanging it.
              const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(10);
              while (!stop_.load()) {
                  if (std::chrono::steady_clock::now() > giveUp) {
                      pf.combined.cancel.store(1);
                      return;
                  }
                  // The dialog reads the texts while the run writes them.
                  std::string status, error;
                  ReadOptimiserTexts(pf, status, error, 0);
                  PortOptProgress p;
                  // A run has begun once its block carries a start time.
                  if (pf.ReadProgress(p, 0) && p.startTime.value() > 0 &&
                      p.generation >= atGeneration && p.bestFitness > kLowestFitness) {
                      if (saveBest)
                          pf.combined.saveBest.store(1);
                      pf.combined.cancel.store(1);
                      return;
                  }
                  std::this_thread::sleep_for(std::chrono::microseconds(200));
              }
          })
    {
    }
    ~Canceller()
    {
        stop_.store(true);
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST_F(GeneticOptimiserTest, CancelWithoutSaveRestoresTheSettings)
{
    pf.combined.analysis.generations = 1000000;
    pf.optErrorText = "Portfolio optimization failed while evolving population.";
    std::string message;
    int32_t result = 0;
    {
        PortOptimiserScope scope(Seeded(2));
        Canceller canceller(pf, false, 1);
        result = OptimizePortfolio(pf, message);
    }
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(pf.settings == kept);
    EXPECT_EQ(pf.optData.hasResult, 0);
    EXPECT_EQ(pf.optStatusText, "Optimization cancelled or failed. Results not saved.");
    // The failure text of an earlier run does not describe this one.
    EXPECT_EQ(pf.optErrorText, "Portfolio optimization cancelled while evolving population.");
    EXPECT_EQ(message, "Optimization cancelled or failed.");
    EXPECT_EQ(pf.combined.cancel.load(), 0);
}

TEST_F(GeneticOptimiserTest, CancelWithSaveStoresTheBestSoFar)
{
    pf.combined.analysis.generations = 1000000;
    std::string message;
    int32_t result = 0;
    {
        PortOptimiserScope scope(Seeded(2));
        Canceller canceller(pf, true, 1);
        result = OptimizePortfolio(pf, message);
    }
    EXPECT_EQ(result, 1);
    EXPECT_EQ(message, "");
    EXPECT_EQ(pf.optStatusText, "Optimization cancelled but results saved.");
    EXPECT_EQ(pf.optData.hasResult, 1);
    EXPECT_DOUBLE_EQ(StoredFitness(), pf.optData.fitness);
    ExpectUnsearchedMemberUntouched();
}

// Cancelled while the population is built, with save: the optimum is a
// built candidate, never one of the unbuilt zeros.
TEST_F(GeneticOptimiserTest, CancelWithSaveWhileBuildingStoresABuiltCandidate)
{
    Analysis& a = pf.combined.analysis;
    a.geneticStart = 1;
    a.populationSize = 64;
    a.generations = 1000000;
    std::string message;
    int32_t result = 0;
    {
        PortOptimiserScope scope(Seeded(2));
        Canceller canceller(pf, true, 0);
        result = OptimizePortfolio(pf, message);
    }
    ASSERT_EQ(result, 1);
    EXPECT_GT(pf.optData.fitness, kLowestFitness);
    EXPECT_DOUBLE_EQ(StoredFitness(), pf.optData.fitness);
}

// With a drawdown limit no candidate meets, a completed run still stores
// the fittest; cancelled without save it says no feasible values were found.
TEST_F(GeneticOptimiserTest, InfeasibleLimitStoresOnCompletionAndExplainsOnCancel)
{
    std::vector<MemberPlan> plans(2);
    plans[0].method = kPSFixedSize;
    plans[0].lossEvery = 2;
    plans[0].tradeSizeLimit = 10;
    plans[1].method = kPSFixedSize;
    plans[1].lossEvery = 3;
    plans[1].tradeSizeLimit = 10;
    Portfolio small;
    BuildPortfolio(small, plans);
    small.combined.busy.store(1);
    Analysis& a = small.combined.analysis;
    a.drawdownLimitOn = 1;
    a.drawdownLimit = 1e-9;
    a.populationSize = 2;
    a.generations = 2;
    a.mutationPercent = 100;
    std::string message;
    {
        PortOptimiserScope scope(Seeded(1));
        EXPECT_EQ(OptimizePortfolio(small, message), 1);
    }
    EXPECT_EQ(small.optStatusText, "Optimization complete.");
    EXPECT_EQ(small.optData.hasResult, 1);
    EXPECT_FALSE(IsFeasibleCandidate(a, small.optData.fitness, small.optData.maxDrawdown));

    small.optData.Reset(0);
    const PortSettings before = small.settings;
    // The block as a new portfolio has it (taken until a run frees it), so
    // the last run's progress cannot trigger the cancel before this one.
    ASSERT_TRUE(small.progressLock.wait(0));
    small.progress = PortOptProgress{};
    a.generations = 1000000;
    {
        PortOptimiserScope scope(Seeded(1));
        Canceller canceller(small, false, 1);
        EXPECT_EQ(OptimizePortfolio(small, message), 0);
    }
    EXPECT_EQ(message,
              "Optimization cancelled or failed. Feasible values not found. Try relaxing "
              "drawdown constraint or start optimization at values chosen by program.");
    EXPECT_TRUE(small.settings == before);
    EXPECT_EQ(small.optData.hasResult, 0);
}

TEST_F(GeneticOptimiserTest, ThreadProcStoresTheResultAndReportsIt)
{
    pf.combined.analysis.generations = 2;
    int32_t calls = 0;
    int32_t seen = -1;
    std::string text = "stale";
    PortOptimizeProcess process;
    process.portfolio = &pf;
    process.done = [&](int32_t result, const std::string& message) {
        ++calls;
        seen = result;
        text = message;
    };
    PortOptimiserScope scope(Seeded(2));
    EXPECT_EQ(PortOptimizeProcess::ThreadProc(&process), 0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(pf.monteCarloResult, 1);
    EXPECT_EQ(text, "");
}

// The pools one phase at a time, as the optimisation's steps name them.
TEST_F(GeneticOptimiserTest, PhasesBuildAndBreedAndReportACancel)
{
    pf.progressLock.set();
    pf.BuildSearchRanges();
    Population pop;
    pop.Reset(8, pf.count);
    PortOptimiserScope scope(Seeded(3));
    ASSERT_EQ(pf.InitPopulation(pop), 1);
    for (const Genome& g : pop.genomes) {
        EXPECT_GT(g.fitness, kLowestFitness);
        EXPECT_EQ(g.genes.size(), 3u);
    }
    const std::vector<Genome> built = pop.genomes;
    ASSERT_EQ(pf.EvolvePopulation(pop, 1), 1);
    int32_t replaced = 0;
    for (size_t k = 0; k < built.size(); ++k)
        replaced += pop.genomes[k].genes != built[k].genes ? 1 : 0;
    EXPECT_GT(replaced, 0);
    // The best is never replaced by a worse offspring.
    EXPECT_GE(pop.genomes[static_cast<size_t>(pop.BestIndex())].fitness,
              built[static_cast<size_t>(std::max_element(built.begin(), built.end(),
                                                         [](const Genome& x, const Genome& y) {
                                                             return x.fitness < y.fitness;
                                                         }) -
                                        built.begin())]
                  .fitness);

    pf.combined.cancel.store(1);
    EXPECT_EQ(pf.EvolvePopulation(pop, 2), 0);
    EXPECT_EQ(pf.optErrorText, "Portfolio optimization cancelled while evolving population.");
    EXPECT_EQ(pf.optStatusText, pf.optErrorText);
    pf.optErrorText.clear();
    EXPECT_EQ(pf.InitPopulation(pop), 0);
    EXPECT_EQ(pf.optStatusText, "Portfolio optimization cancelled while initializing population.");
}

// ---- population and selection -----------------------------------------------------------

class PopulationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pf.combined.analysis.tournamentSize = 2;
        CrtSrand(17);
    }
    void Fill(const std::vector<double>& fitness)
    {
        pop.Reset(static_cast<int32_t>(fitness.size()), 2);
        for (size_t k = 0; k < fitness.size(); ++k) {
            pop.genomes[k].fitness = fitness[k];
            pop.genomes[k].genes = {static_cast<double>(k), 10.0 + static_cast<double>(k)};
            pop.genomes[k].rangeLevel = static_cast<int32_t>(k % 5);
            pop.genomes[k].drawdown = static_cast<double>(k) / 2;
        }
    }
    Portfolio pf;
    Population pop;
};

TEST_F(PopulationTest, UnbuiltCandidatesStartAtTheLowestFitness)
{
    pop.Reset(4, 3);
    ASSERT_EQ(pop.Size(), 4);
    for (const Genome& g : pop.genomes) {
        EXPECT_EQ(g.fitness, kLowestFitness);
        EXPECT_EQ(g.genes, (std::vector<double>{0, 0, 0}));
        EXPECT_EQ(g.rangeLevel, 0);
    }
    // One built candidate, however poor, is the best.
    pop.genomes[2].fitness = -5000;
    EXPECT_EQ(pop.BestIndex(), 2);
}

TEST_F(PopulationTest, BestIndexTakesTheFirstOfEqualsAndSkipsLockedCandidates)
{
    Fill({3, 9, 9, 1});
    EXPECT_EQ(pop.BestIndex(), 1);
    ASSERT_TRUE(pop.locks[1]->wait(0));
    EXPECT_EQ(pop.BestIndex(), 2);
    pop.locks[1]->set();
}

TEST_F(PopulationTest, FullTournamentPicksTheFittestAndCopiesIt)
{
    Fill({3, 9, 4, 1, 7});
    pf.combined.analysis.tournamentSize = 1000; // every draw enters
    std::set<int32_t> winners;
    for (int i = 0; i < 30; ++i) {
        Genome out;
        const int32_t k = SelectParent(pf, pop, out);
        winners.insert(k);
        EXPECT_EQ(out.fitness, pop.genomes[static_cast<size_t>(k)].fitness);
        EXPECT_EQ(out.genes, pop.genomes[static_cast<size_t>(k)].genes);
        EXPECT_EQ(out.rangeLevel, pop.genomes[static_cast<size_t>(k)].rangeLevel);
        EXPECT_EQ(out.drawdown, pop.genomes[static_cast<size_t>(k)].drawdown);
    }
    // P draws with repetition may miss the best, never pick below the
    // best of what they saw; the fittest wins most of them.
    EXPECT_TRUE(winners.count(1));
    EXPECT_FALSE(winners.count(3));
}

TEST_F(PopulationTest, ParentOfAnUnbuiltPopulationIsStillACandidate)
{
    pop.Reset(3, 2);
    Genome out;
    out.fitness = 99;
    out.genes = {5, 5};
    const int32_t k = SelectParent(pf, pop, out);
    EXPECT_GE(k, 0);
    EXPECT_LT(k, 3);
    EXPECT_EQ(out.fitness, kLowestFitness);
    EXPECT_EQ(out.genes, (std::vector<double>{0, 0}));
}

// Every lock taken: the tournament waits for one rather than hand back a
// parent it never read.
TEST_F(PopulationTest, ParentWaitsWhenNoCandidateCouldBeLocked)
{
    Fill({3, 9});
    ASSERT_TRUE(pop.locks[0]->wait(0));
    ASSERT_TRUE(pop.locks[1]->wait(0));
    Genome out;
    int32_t k = -1;
    std::thread selector([&] { k = SelectParent(pf, pop, out); });
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    pop.locks[0]->set();
    pop.locks[1]->set();
    selector.join();
    ASSERT_GE(k, 0);
    EXPECT_EQ(out.genes, pop.genomes[static_cast<size_t>(k)].genes);
    EXPECT_EQ(out.fitness, pop.genomes[static_cast<size_t>(k)].fitness);
}

TEST_F(PopulationTest, VictimIsNeverTheBest)
{
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        CrtSrand(seed);
        Fill({5, 5}); // equal: the best is the first
        EXPECT_NE(SelectVictim(pf, pop), 0) << seed;
        Fill({1, 8, 2});
        EXPECT_NE(SelectVictim(pf, pop), 1) << seed;
    }
}

TEST_F(PopulationTest, VictimOfOneIsTheOnlyCandidate)
{
    Fill({5});
    EXPECT_EQ(SelectVictim(pf, pop), 0);
    pop.Reset(0, 0);
    EXPECT_EQ(SelectVictim(pf, pop), 0);
}

TEST_F(PopulationTest, FullInverseTournamentPicksTheLeastFit)
{
    Fill({3, 9, 0.5, 1, 7});
    pf.combined.analysis.tournamentSize = 1000;
    std::set<int32_t> victims;
    for (int i = 0; i < 30; ++i)
        victims.insert(SelectVictim(pf, pop));
    EXPECT_TRUE(victims.count(2));
    EXPECT_FALSE(victims.count(1));
}

// ---- progress -------------------------------------------------------------------------

TEST(ProgressTest, GenerationReportsEstimateTheRemainingTime)
{
    Portfolio pf;
    pf.combined.analysis.generations = 5;
    pf.progressLock.set();
    pf.progress.bestFitness = kLowestFitness;
    pf.progress.referenceTime = OleDate(OleDate::now().value() - 1.0); // a day ago

    pf.UpdateProgress(1, 100, 4, 1);
    PortOptProgress p;
    ASSERT_TRUE(pf.ReadProgress(p, 1000));
    EXPECT_EQ(p.generation, 1);
    EXPECT_EQ(p.currentFitness, 100);
    EXPECT_EQ(p.bestFitness, 100);
    EXPECT_EQ(p.bestDrawdown, 4);
    EXPECT_EQ(p.improved, 1);
    EXPECT_EQ(p.estimateValid, 1);
    // A day per generation, four generations to go.
    EXPECT_NEAR(p.remaining.totalDays(), 4.0, 0.01);

    // The same generation again changes no estimate; a worse fitness is
    // only the current one.
    pf.progress.remaining = OleDateSpan(0.0);
    pf.UpdateProgress(1, 50, 9, 1);
    ASSERT_TRUE(pf.ReadProgress(p, 1000));
    EXPECT_EQ(p.remaining.totalDays(), 0.0);
    EXPECT_EQ(p.currentFitness, 50);
    EXPECT_EQ(p.bestFitness, 100);

    // Generation 0 only moves the reference time.
    pf.UpdateProgress(0, 10, 1, 1);
    ASSERT_TRUE(pf.ReadProgress(p, 1000));
    EXPECT_EQ(p.generation, 1);
    EXPECT_GT(p.referenceTime.value(), OleDate::now().value() - 0.5);

    // A report of an earlier generation arriving late does not move the
    // block back.
    pf.UpdateProgress(3, 10, 1, 1);
    pf.UpdateProgress(2, 10, 1, 1);
    ASSERT_TRUE(pf.ReadProgress(p, 1000));
    EXPECT_EQ(p.generation, 3);
}

TEST(ProgressTest, ReportIsSkippedWhileTheBlockIsTaken)
{
    Portfolio pf; // the lock starts taken
    pf.progress.bestFitness = kLowestFitness;
    pf.UpdateProgress(3, 100, 4, 1);
    EXPECT_EQ(pf.progress.generation, 0);
    EXPECT_EQ(pf.progress.bestFitness, kLowestFitness);
}

} // namespace
} // namespace keq
