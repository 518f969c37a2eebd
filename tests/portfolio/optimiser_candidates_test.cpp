/*
 * Tests the optimiser's candidate code. The first part checks pure rules: MemberSearchRange gives
 * five nested search levels per sizing method, and there are checks for the drawdown penalty,
 * feasibility, mutation step width, the objective-to-statistic map and which methods can be
 * searched. The second part uses a three-member portfolio from BuildPortfolio. EvaluateFitness
 * writes one gene per member into parameter row 3, simulates, and reads the objective statistic.
 * RandomGenome, MutateGenome and CreateGenome build candidates through it, StoreOptimum writes the
 * result into settings and optData, and ReportCandidate updates the progress block only while
 * progressLock is free. CrtSrand seeds the random draws so each test's outcome can be repeated.
 */
#include "portfolio/optimiser_candidates.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <vector>

#include <specialfunctions.h>

#include "mcga_fixture.h"
#include "platform/crt_random.h"
#include "portfolio/portfolio.h"

namespace keq {
namespace {

using test::BuildPortfolio;
using test::MemberPlan;

// This is the largest finite float value held in a double. A failed evaluation returns it as its
// drawdown.
constexpr double kNoDrawdown = 3.4028234663852886e38;

// ---- search ranges -------------------------------------------------------------------

struct RangeCase {
    // Used as the gtest parameter name, so it must be a unique, valid identifier.
    const char* name;
    int32_t method;
    int32_t vehicle; // 0 futures
    int32_t roundLots;
    int32_t lotSize;
    int32_t members;
    double equity;
    double parameter2;
    // The expected lower and upper bounds for each of the five search levels, with level 0 the
    // widest.
    std::array<double, 5> minimum;
    std::array<double, 5> maximum;
};

class SearchRanges : public ::testing::TestWithParam<RangeCase> { };

TEST_P(SearchRanges, FollowTheMethodsTable)
{
    const RangeCase& c = GetParam();
    AnalysisSettings member;
    member.vehicle = c.vehicle;
    member.roundLots = c.roundLots;
    member.lotSize = c.lotSize;
    member.tradeSizeLimit = 5000;
    // For the money-based methods the upper bound is members × equity × a method factor, and the
    // lower bounds step up through the levels. In FixedRatioFutures, 2 × 100000 = 200000 gives
    // minimums 200, 2000, 20000, 40000 and 100000. That is 0.1%, 1%, 10%, 20% and 50% of 200000.
    const OptRange r = MemberSearchRange(c.method, member, c.members, c.equity, c.parameter2);
    for (int l = 0; l < 5; ++l) {
        EXPECT_DOUBLE_EQ(r.minimum[l], c.minimum[static_cast<size_t>(l)]) << "level " << l;
        EXPECT_DOUBLE_EQ(r.maximum[l], c.maximum[static_cast<size_t>(l)]) << "level " << l;
    }
}

// Fixed Size tops out at the trade-size limit of 5000 at level 0, divided by the lot size of 100
// when traded in units. Kelly, Optimal f, None, Max Possible and Undefined get all-zero ranges,
// which means there is nothing to search.
INSTANTIATE_TEST_SUITE_P(
    Methods, SearchRanges,
    ::testing::Values(
        RangeCase{"FixedRatioFutures",
                  kPSFixedRatio,
                  0,
                  0,
                  1,
                  2,
                  100000,
                  0,
                  {200, 2000, 20000, 40000, 100000},
                  {200000, 200000, 200000, 200000, 200000}},
        // Stocks not traded in units search a tenth of the money.
        RangeCase{"FixedAmountStocks",
                  kPSFixedAmount,
                  1,
                  0,
                  1,
                  2,
                  100000,
                  0,
                  {20, 200, 2000, 4000, 10000},
                  {20000, 20000, 20000, 20000, 20000}},
        RangeCase{"FixedAmountStocksInUnits",
                  kPSFixedAmount,
                  1,
                  1,
                  100,
                  2,
                  100000,
                  0,
                  {200, 2000, 20000, 40000, 100000},
                  {200000, 200000, 200000, 200000, 200000}},
        RangeCase{"FixedSizeFutures",
                  kPSFixedSize,
                  0,
                  0,
                  1,
                  3,
                  1000,
                  0,
                  {0, 0, 0, 0, 0},
                  {5000, 500, 50, 25, 10}},
        // Not nested for stocks: level 3 tops at 5, level 4 at 100.
        RangeCase{"FixedSizeStocks",
                  kPSFixedSize,
                  1,
                  0,
                  1,
                  3,
                  1000,
                  0,
                  {0, 0, 0, 0, 0},
                  {5000, 500, 50, 5, 100}},
        RangeCase{"FixedSizeInUnits",
                  kPSFixedSize,
                  1,
                  1,
                  100,
                  3,
                  1000,
                  0,
                  {0, 0, 0, 0, 0},
                  {50, 5, 0.5, 0.05, 100}},
        RangeCase{"GeneralizedRatio",
                  kPSGeneralizedRatio,
                  0,
                  0,
                  1,
                  1,
                  1000,
                  0.5,
                  {1, 10, 100, 200, 500},
                  {1000, 1000, 1000, 1000, 1000}},
        RangeCase{
            "FixedRisk", kPSFixedRisk, 0, 0, 1, 2, 1000, 0, {0, 0, 0, 0, 0}, {100, 50, 25, 10, 5}},
        RangeCase{"PercentVolatility",
                  kPSPercentVolatility,
                  1,
                  0,
                  1,
                  2,
                  1000,
                  0,
                  {0, 0, 0, 0, 0},
                  {100, 50, 25, 10, 5}},
        RangeCase{"ProfitRisk",
                  kPSProfitRisk,
                  0,
                  0,
                  1,
                  2,
                  1000,
                  0,
                  {0, 0, 0, 0, 0},
                  {2000, 200, 50, 20, 5}},
        RangeCase{"MarginTarget",
                  kPSMarginTarget,
                  0,
                  0,
                  1,
                  2,
                  1000,
                  0,
                  {0, 0, 0, 0, 0},
                  {2000, 200, 50, 20, 5}},
        RangeCase{"LeverageTarget",
                  kPSLeverageTarget,
                  0,
                  0,
                  1,
                  2,
                  1000,
                  0,
                  {0.1, 0.1, 0.1, 0.1, 0.1},
                  {100, 50, 20, 10, 5}},
        RangeCase{"PercentEquity",
                  kPSPercentEquity,
                  0,
                  0,
                  1,
                  2,
                  1000,
                  0,
                  {0, 0, 0, 0, 0},
                  {5000, 1000, 200, 50, 10}},
        RangeCase{"MaxDrawdown",
                  kPSMaxDrawdown,
                  0,
                  0,
                  1,
                  2,
                  1000,
                  0,
                  {1, 10, 100, 200, 500},
                  {1000, 1000, 1000, 1000, 1000}},
        RangeCase{"ConstantValue",
                  kPSConstantValue,
                  0,
                  0,
                  1,
                  2,
                  100000,
                  0,
                  {0, 0, 0, 0, 0},
                  {1e7, 1e6, 1e5, 1e4, 2000}},
        RangeCase{"Kelly", kPSKellyFormula, 0, 0, 1, 2, 1000, 0, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
        RangeCase{"OptimalF", kPSOptimalF, 0, 0, 1, 2, 1000, 0, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
        RangeCase{"None", kPSNone, 0, 0, 1, 2, 1000, 0, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
        RangeCase{
            "MaxPossible", kPSMaxPossible, 0, 0, 1, 2, 1000, 0, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
        RangeCase{
            "Undefined", kPSUndefined, 0, 0, 1, 2, 1000, 0, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}}),
    [](const ::testing::TestParamInfo<RangeCase>& info) { return std::string(info.param.name); });

// ---- small rules ---------------------------------------------------------------------

TEST(CandidateRules, DrawdownPenalty)
{
    // The excess drawdown 25 - 20 = 5 costs |fitness| / 10 per point. So 1000 - 100 × 5 = 500, and
    // for a negative fitness -1000 - 100 × 5 = -1500. Drawdown at the limit, or a limit that is
    // off, costs nothing.
    EXPECT_DOUBLE_EQ(PenalisedFitness(1000, 25, 1, 20), 500);
    EXPECT_DOUBLE_EQ(PenalisedFitness(-1000, 25, 1, 20), -1500);
    EXPECT_DOUBLE_EQ(PenalisedFitness(1000, 20, 1, 20), 1000);
    EXPECT_DOUBLE_EQ(PenalisedFitness(1000, 90, 0, 20), 1000);
}

TEST(CandidateRules, Feasibility)
{
    AnalysisSettings a;
    a.drawdownLimitOn = 1;
    a.drawdownLimit = 20;
    // A drawdown equal to the limit is still feasible. The second argument 0 or -1 makes a
    // candidate infeasible whatever its drawdown and whether or not the limit is on.
    EXPECT_TRUE(IsFeasibleCandidate(a, 1, 20));
    EXPECT_FALSE(IsFeasibleCandidate(a, 1, 20.5));
    EXPECT_FALSE(IsFeasibleCandidate(a, 0, 5));
    a.drawdownLimitOn = 0;
    EXPECT_TRUE(IsFeasibleCandidate(a, 1, 99));
    EXPECT_FALSE(IsFeasibleCandidate(a, -1, 0));
}

TEST(CandidateRules, MutationStepFollowsTheRangeWidth)
{
    // Widths 100, 16 and 1 give an eighth of the width. Width 30 gives the root of 30 / 4. Zero
    // width gives no step, so a gene with no range cannot move.
    EXPECT_DOUBLE_EQ(MutationStep(100), 12.5);
    EXPECT_DOUBLE_EQ(MutationStep(16), 2);
    EXPECT_DOUBLE_EQ(MutationStep(1), 0.125);
    EXPECT_DOUBLE_EQ(MutationStep(30), std::sqrt(7.5));
    EXPECT_DOUBLE_EQ(MutationStep(0), 0);
}

// The mutation's deviates lie within about one standard deviation.
TEST(CandidateRules, InverseNormalAtTheDeviateBounds)
{
    // The two probabilities are symmetric about 0.5, so the deviates they bound are equal and
    // opposite.
    EXPECT_NEAR(alglib::invnormaldistribution(0.159), -0.9985762706156596, 1e-12);
    EXPECT_NEAR(alglib::invnormaldistribution(0.5), 0.0, 1e-15);
    EXPECT_NEAR(alglib::invnormaldistribution(0.841), 0.9985762706156596, 1e-12);
}

TEST(CandidateRules, ObjectivesAndSearchableMethods)
{
    // Objectives 0 to 7 map to these statistic indices. Anything outside that range falls back to
    // index 0, the net profit.
    const int32_t metrics[] = {0, 29, 3, 52, 57, 56, 34, 32};
    for (int32_t o = 0; o < 8; ++o)
        EXPECT_EQ(ObjectiveMetric(o), metrics[o]);
    EXPECT_EQ(ObjectiveMetric(8), 0);
    EXPECT_EQ(ObjectiveMetric(-1), 0);
    for (int32_t m = 0; m < kPSMethodCount; ++m)
        EXPECT_EQ(IsOptimisableMethod(m), m != 5 && m != 6 && m != 7 && m != 13) << m;
    EXPECT_FALSE(IsOptimisableMethod(17));
}

// ---- candidates on a portfolio -------------------------------------------------------------

// Member 0 Fixed Size (size limit 20), member 1 Fixed Risk, member 2 Kelly
// (nothing to search). The members read the optimiser's rows, as the
// optimiser's copies do.
class CandidatesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::vector<MemberPlan> plans(3);
        plans[0].method = kPSFixedSize;
        plans[0].p1 = 2;
        plans[0].tradeSizeLimit = 20;
        plans[1].method = kPSFixedRisk;
        plans[1].p1 = 1;
        plans[1].lossEvery = 3;
        plans[2].method = kPSKellyFormula;
        plans[2].p1 = 10;
        BuildPortfolio(pf, plans);
        // The members are switched to their optimised source after the ranges are built, which
        // matches the order BuildSearchRanges sees in the optimiser.
        pf.combined.busy.store(1);
        pf.BuildSearchRanges();
        // The progress block starts free so reports from the tests can reach it.
        // CandidateReportSkipsWhileTheBlockIsTaken takes it with wait(0).
        pf.progressLock.set();
        for (int32_t i = 0; i < 2; ++i) {
            MSSettings& s = pf.settings.Member(i);
            s.parameterSource = kPSSourceOptimised;
            // With the optimised source and flag set, a simulation reads each member's size from
            // row 3, the row EvaluateFitness writes.
            s.optimised[static_cast<size_t>(s.method)] = 1;
        }
        // Starting at the lowest fitness means the first reported candidate always becomes the
        // best.
        pf.progress.bestFitness = kLowestFitness;
    }

    // This is a reference run: a copy of pf with the same values given as user parameters in row
    // 0. Its net profit must match an optimised run with the same genes.
    double UserRunNetProfit(double size, double risk)
    {
        Portfolio other;
        other.CopyFrom(pf);
        for (int32_t i = 0; i < 2; ++i)
            other.settings.Member(i).parameterSource = kPSSourceUser;
        other.settings.Member(0).parameters[0][kPSFixedSize] = size;
        other.settings.Member(1).parameters[0][kPSFixedRisk] = risk;
        int32_t error = 0;
        other.Simulate(error);
        return other.combined.analysis.statsAll.values[0];
    }

    Portfolio pf;
    // This search-cancel flag is passed to the genome functions. It is separate from
    // pf.combined.cancel, which EvaluateFitness clears itself.
    std::atomic<int32_t> cancel{0};
};

TEST_F(CandidatesTest, BuildSearchRangesUsesEachMembersOwnSettings)
{
    ASSERT_EQ(pf.searchRanges.size(), 3u);
    // Member 0's range follows its own trade-size limit of 20, not the 5000 used in the table
    // above. Level 4 is capped at 10.
    EXPECT_EQ(pf.searchRanges[0].maximum[0], 20);
    EXPECT_EQ(pf.searchRanges[0].maximum[4], 10);
    EXPECT_EQ(pf.searchRanges[1].maximum[0], 100);
    EXPECT_EQ(pf.searchRanges[2].maximum[0], 0);
}

TEST_F(CandidatesTest, GeneralizedRatioRangeTakesTheMembersParameter2)
{
    MSSettings& s = pf.settings.Member(1);
    s.method = kPSGeneralizedRatio;
    s.parameterSource = kPSSourceUser;
    // The range reads parameter 2 from the member's row 1. Its minimum at level 4 is half of R, as
    // in the table.
    s.parameters[1][kPSGeneralizedRatio] = 0.25;
    pf.BuildSearchRanges();
    // R = 0.25 x 2 x (3 members x 100000)
    EXPECT_DOUBLE_EQ(pf.searchRanges[1].maximum[0], 150000);
    EXPECT_DOUBLE_EQ(pf.searchRanges[1].minimum[4], 75000);
}

TEST_F(CandidatesTest, FitnessIsTheObjectiveOfTheCandidatesRun)
{
    double drawdown = 0;
    const double fitness = pf.EvaluateFitness({7.0, 2.5, 55.0}, drawdown);
    EXPECT_EQ(pf.settings.Member(0).parameters[3][kPSFixedSize], 7.0);
    EXPECT_EQ(pf.settings.Member(1).parameters[3][kPSFixedRisk], 2.5);
    // Kelly has no searched parameter: its gene is ignored.
    EXPECT_EQ(pf.settings.Member(2).parameters[3][kPSKellyFormula], 0.0);
    EXPECT_EQ(fitness, pf.combined.analysis.statsAll.values[0]);
    EXPECT_EQ(drawdown, pf.combined.analysis.statsAll.values[36]);
    // Matching the user run shows the genes reach the simulation. The 3.0 run differs, so the
    // Fixed Size gene really changes the result.
    EXPECT_DOUBLE_EQ(fitness, UserRunNetProfit(7.0, 2.5));
    EXPECT_NE(fitness, UserRunNetProfit(3.0, 2.5));
}

TEST_F(CandidatesTest, FitnessFollowsTheObjectiveAndThePenalty)
{
    Analysis& a = pf.combined.analysis;
    a.objective = 2; // profit factor
    double drawdown = 0;
    double fitness = pf.EvaluateFitness({4.0, 1.0, 0.0}, drawdown);
    EXPECT_EQ(fitness, a.statsAll.values[3]);

    a.drawdownLimitOn = 1;
    // Half the measured drawdown guarantees the limit is exceeded. The same genes give the same
    // drawdown again, so the excess is exactly drawdown / 2.
    a.drawdownLimit = drawdown / 2;
    fitness = pf.EvaluateFitness({4.0, 1.0, 0.0}, drawdown);
    const double v = a.statsAll.values[3];
    EXPECT_DOUBLE_EQ(fitness, v - std::fabs(v) / 10 * (drawdown - a.drawdownLimit));

    a.objective = 42; // unknown objectives maximise net profit
    a.drawdownLimitOn = 0;
    fitness = pf.EvaluateFitness({4.0, 1.0, 0.0}, drawdown);
    EXPECT_EQ(fitness, a.statsAll.values[0]);
}

TEST_F(CandidatesTest, MonteCarloFitnessReadsTheMonteCarloStatistics)
{
    Analysis& a = pf.combined.analysis;
    a.optUseMonteCarlo = 1;
    // A small sample count keeps the Monte Carlo evaluation quick. Fitness and drawdown then come
    // from statsMonteCarlo rather than statsAll.
    a.mcSamples = 8;
    double drawdown = 0;
    const double fitness = pf.EvaluateFitness({4.0, 1.0, 0.0}, drawdown);
    ASSERT_EQ(a.monteCarloValid, 1);
    EXPECT_EQ(fitness, a.statsMonteCarlo.values[0]);
    EXPECT_EQ(drawdown, a.statsMonteCarlo.values[36]);
}

// A Monte Carlo evaluation that ends without results is no fitness at all,
// and the flag that ended it does not stop the next evaluation.
TEST_F(CandidatesTest, FailedMonteCarloEvaluationIsInfeasibleAndClearsTheFlag)
{
    Analysis& a = pf.combined.analysis;
    a.optUseMonteCarlo = 1;
    a.mcSamples = 8;
    // Setting this flag before the evaluation makes the Monte Carlo run end without results.
    pf.combined.cancel.store(1);
    double drawdown = 0;
    EXPECT_EQ(pf.EvaluateFitness({4.0, 1.0, 0.0}, drawdown), kLowestFitness);
    EXPECT_EQ(drawdown, kNoDrawdown);
    EXPECT_EQ(pf.combined.cancel.load(), 0);
    // The flag was cleared by the failed evaluation, so the same genes now evaluate normally.
    EXPECT_GT(pf.EvaluateFitness({4.0, 1.0, 0.0}, drawdown), kLowestFitness);
}

TEST(CandidatesEmpty, PortfolioWithoutTradesHasNoFitness)
{
    Portfolio pf;
    double drawdown = 0;
    // A portfolio with no members and no genes has nothing to simulate and gets the lowest
    // fitness.
    EXPECT_EQ(pf.EvaluateFitness({}, drawdown), kLowestFitness);
}

// No candidate can meet the limit: the search gives up after every level
// with the fittest candidate it saw, and leaves the level alone.
TEST_F(CandidatesTest, RandomGenomeWithoutFeasibleCandidateKeepsTheFittest)
{
    Analysis& a = pf.combined.analysis;
    a.drawdownLimitOn = 1;
    // No run can stay under this limit, so every candidate is infeasible.
    a.drawdownLimit = 1e-9;
    CrtSrand(11);
    std::vector<double> genes{1, 1, 1};
    double drawdown = 0, fitness = 0;
    int32_t level = 77;
    // The sixth argument asks for every candidate to be reported. A return of 0 means no feasible
    // candidate was found, and `level` is then left unchanged.
    EXPECT_EQ(pf.RandomGenome(genes, drawdown, fitness, level, pf, 1, cancel), 0);
    EXPECT_EQ(level, 77);
    // Every candidate was reported; the best report is the kept one.
    EXPECT_EQ(fitness, pf.progress.bestFitness);
    EXPECT_EQ(drawdown, pf.progress.bestDrawdown);
    // The kept genes lie inside the level-0 ranges of members 0 and 1: [0, 20] and [0, 100].
    EXPECT_GE(genes[0], 0);
    EXPECT_LE(genes[0], 20);
    EXPECT_GE(genes[1], 0);
    EXPECT_LE(genes[1], 100);
    double check = 0;
    // Evaluating the kept genes again gives the same fitness, so an evaluation depends only on its
    // genes.
    EXPECT_EQ(pf.EvaluateFitness(genes, check), fitness);
}

TEST_F(CandidatesTest, RandomGenomeStopsAtTheFirstFeasibleCandidate)
{
    CrtSrand(5);
    std::vector<double> genes{0, 0, 0};
    double drawdown = 0, fitness = 0;
    int32_t level = 9;
    // The level output is 0, the level at which the first feasible candidate was found.
    ASSERT_EQ(pf.RandomGenome(genes, drawdown, fitness, level, pf, 0, cancel), 1);
    EXPECT_EQ(level, 0);
    EXPECT_GT(fitness, 0);
    // Without the report flag nothing reaches the progress block.
    EXPECT_EQ(pf.progress.bestFitness, kLowestFitness);
}

TEST_F(CandidatesTest, CancelledSearchEvaluatesNothing)
{
    // A search cancelled before it starts evaluates nothing. The genes keep their values, the
    // fitness is the lowest, and CreateGenome below behaves the same way.
    cancel.store(1);
    std::vector<double> genes{3, 3, 3};
    double drawdown = 0, fitness = 0;
    int32_t level = 2;
    EXPECT_EQ(pf.RandomGenome(genes, drawdown, fitness, level, pf, 1, cancel), 0);
    EXPECT_EQ(fitness, kLowestFitness);
    EXPECT_EQ(genes, (std::vector<double>{3, 3, 3}));
    pf.CreateGenome(genes, fitness, drawdown, level, pf, cancel);
    EXPECT_EQ(genes, (std::vector<double>{3, 3, 3}));
    EXPECT_EQ(level, 0);
    EXPECT_EQ(fitness, kLowestFitness);
}

// Every mutated gene lies within one step of its start: the deviate is
// within about +-1 (step 12.5 for the width 100 of Fixed Risk at level 0).
TEST_F(CandidatesTest, MutationStaysWithinOneStepOfTheStart)
{
    // With 100% mutation every gene with a range is drawn anew on each of the 40 seeds.
    pf.combined.analysis.mutationPercent = 100;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        CrtSrand(seed);
        std::vector<double> genes{10, 50, 0};
        double fitness = 0, drawdown = 0;
        pf.MutateGenome(genes, fitness, drawdown, 0, pf, cancel);
        EXPECT_GT(genes[1], 50 - 12.5) << seed;
        EXPECT_LT(genes[1], 50 + 12.5) << seed;
        // The Fixed Risk gene always moves, so a mutation really took place on every seed.
        EXPECT_NE(genes[1], 50) << seed;
        // Fixed Size at level 0 is [0, 20]: step 20 / 4 under the root.
        EXPECT_LE(std::fabs(genes[0] - 10), std::sqrt(5.0) + 1e-12) << seed;
        // The Kelly member's range has no width: its gene lands on 0.
        EXPECT_EQ(genes[2], 0) << seed;
    }
}

TEST_F(CandidatesTest, MutationIsClampedToTheLevelsRange)
{
    // At level 4 the Fixed Size range is [0, 10] and the Fixed Risk range is [0, 5].
    pf.combined.analysis.mutationPercent = 100;
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        CrtSrand(seed);
        // Far outside level 4 of Fixed Size (0..10 for futures): every
        // draw misses, the clamp brings it back.
        std::vector<double> genes{15, 4, 0};
        double fitness = 0, drawdown = 0;
        pf.MutateGenome(genes, fitness, drawdown, 4, pf, cancel);
        EXPECT_EQ(genes[0], 10) << seed;
        EXPECT_GE(genes[1], 0) << seed;
        EXPECT_LE(genes[1], 5) << seed;
    }
}

TEST_F(CandidatesTest, NoMutationKeepsTheGenesAndStillMeasuresThem)
{
    pf.combined.analysis.mutationPercent = 0;
    CrtSrand(3);
    std::vector<double> genes{6, 1.5, 0};
    double fitness = 0, drawdown = 0;
    // MutateGenome returns 1 and measures the genes even when none is mutated, and it reports the
    // result as the current fitness.
    EXPECT_EQ(pf.MutateGenome(genes, fitness, drawdown, 0, pf, cancel), 1);
    EXPECT_EQ(genes, (std::vector<double>{6, 1.5, 0}));
    double check = 0;
    EXPECT_EQ(fitness, pf.EvaluateFitness(genes, check));
    EXPECT_EQ(drawdown, check);
    EXPECT_EQ(pf.progress.currentFitness, fitness);
}

TEST_F(CandidatesTest, CreateGenomeFromCurrentValuesMutatesTheStart)
{
    Analysis& a = pf.combined.analysis;
    // geneticStart 0 starts from the given genes. With no mutation they come back unchanged, and
    // the level becomes 0.
    a.geneticStart = 0;
    a.mutationPercent = 0;
    CrtSrand(8);
    std::vector<double> genes{5, 2, 0};
    double fitness = 0, drawdown = 0;
    int32_t level = 3;
    pf.CreateGenome(genes, fitness, drawdown, level, pf, cancel);
    EXPECT_EQ(genes, (std::vector<double>{5, 2, 0}));
    EXPECT_EQ(level, 0);
    EXPECT_GT(fitness, 0);
}

TEST_F(CandidatesTest, CreateGenomeFromProgramValuesKeepsTheFittestFeasible)
{
    Analysis& a = pf.combined.analysis;
    // geneticStart 1 builds the start from searches of its own, so the starting genes are replaced
    // by the fittest feasible candidate found.
    a.geneticStart = 1;
    CrtSrand(21);
    std::vector<double> genes{5, 2, 0};
    double fitness = 0, drawdown = 0;
    int32_t level = 3;
    pf.CreateGenome(genes, fitness, drawdown, level, pf, cancel);
    EXPECT_EQ(level, 0);
    EXPECT_GT(fitness, 0);
    // Ten searches were reported; the kept candidate is the best of them.
    EXPECT_EQ(fitness, pf.progress.bestFitness);
    double check = 0;
    EXPECT_EQ(pf.EvaluateFitness(genes, check), fitness);
}

// ---- the optimum ---------------------------------------------------------------------

TEST_F(CandidatesTest, StoreOptimumWritesSearchedMembersAndTheRecord)
{
    Analysis& a = pf.combined.analysis;
    a.objective = 3;
    a.drawdownLimitOn = 1;
    a.drawdownLimit = 30;
    a.populationSize = 12;
    a.generations = 7;
    a.crossoverPercent = 70;
    a.mutationPercent = 40;
    a.optUseMonteCarlo = 1;
    a.mcSamples = 321;
    a.maxOpenPositions = 4;
    a.openPositionLimitOn = 1;
    pf.deactivateMemberCrossover = 1;
    // Gives the Kelly member a row-3 value so the test can show StoreOptimum leaves members
    // without a searched parameter alone.
    pf.settings.Member(2).parameters[3][kPSKellyFormula] = 12.5;

    // The Fixed Size gene 8.5 is stored as 8 whole units and the negative risk as 0. The Kelly
    // gene 99 is ignored.
    pf.StoreOptimum({8.5, -3.0, 99.0}, 1234.5, 17.25);
    EXPECT_EQ(pf.settings.Member(0).parameters[3][kPSFixedSize], 8.0);     // the units traded
    EXPECT_EQ(pf.settings.Member(1).parameters[3][kPSFixedRisk], 0.0);     // negative: 0
    EXPECT_EQ(pf.settings.Member(2).parameters[3][kPSKellyFormula], 12.5); // untouched

    const PortOptData& o = pf.optData;
    EXPECT_EQ(o.hasResult, 1);
    EXPECT_EQ(o.systemCount, 3);
    EXPECT_EQ(o.memberMethods, (std::vector<int32_t>{kPSFixedSize, kPSFixedRisk, kPSKellyFormula}));
    EXPECT_EQ(o.fitness, 1234.5);
    EXPECT_EQ(o.maxDrawdown, 17.25);
    EXPECT_EQ(o.objective, 3);
    EXPECT_EQ(o.drawdownLimited, 1);
    EXPECT_EQ(o.drawdownLimit, 30);
    // The starting equity comes from the combined analysis that BuildPortfolio sets, not from a
    // value set in this test.
    EXPECT_EQ(o.startingEquity, 100000);
    EXPECT_EQ(o.populationSize, 12);
    EXPECT_EQ(o.generations, 7);
    EXPECT_EQ(o.crossoverPercent, 70);
    EXPECT_EQ(o.mutationPercent, 40);
    EXPECT_EQ(o.useMonteCarlo, 1);
    EXPECT_EQ(o.monteCarloSamples, 321);
    EXPECT_EQ(o.openPositionsLimit, 4);
    EXPECT_EQ(o.openPositionsLimitOn, 1);
    EXPECT_EQ(o.memberCrossoverOff, 1);
}

// The Fixed Size member's optimum is kept as the whole units a run trades
// with its gene; a Fixed Risk percentage is kept as it is. A run with the
// stored values trades those units and gives the fitness and drawdown the
// genes were measured with.
TEST_F(CandidatesTest, StoreOptimumKeepsTheUnitsAFixedSizeMemberTrades)
{
    struct Case {
        double size, risk;             // genes of members 0 and 1
        double storedSize, storedRisk; // what is stored
    };
    // Sizes are cut toward zero, not rounded: 7.91 becomes 7, 0.99 becomes 0 and 19.999 becomes
    // 19. Negative genes become 0 for both members, and a positive risk is kept as it is.
    const Case cases[] = {
        {7.91, 2.75, 7, 2.75}, {0.99, 1.5, 0, 1.5}, {12, 0.4, 12, 0.4},
        {19.999, 3, 19, 3},    {-2.5, -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "genes " << c.size << ", " << c.risk);
        const std::vector<double> genes{c.size, c.risk, 0};
        // The candidate is measured on a copy, as the optimiser's copies do, so pf only receives
        // the stored result.
        Portfolio measured;
        measured.CopyFrom(pf);
        double drawdown = 0;
        const double fitness = measured.EvaluateFitness(genes, drawdown);

        pf.StoreOptimum(genes, fitness, drawdown);
        EXPECT_EQ(pf.settings.Member(0).parameters[3][kPSFixedSize], c.storedSize);
        EXPECT_EQ(pf.settings.Member(1).parameters[3][kPSFixedRisk], c.storedRisk);
        EXPECT_EQ(pf.optData.fitness, fitness);
        EXPECT_EQ(pf.optData.maxDrawdown, drawdown);

        Portfolio run;
        run.CopyFrom(pf);
        run.combined.busy.store(0);
        int32_t error = 0;
        run.Simulate(error);
        const MarketSystem& member = run.members[0];
        // Every trade of member 0 uses the stored units, and the run's net profit and drawdown
        // equal the measured ones. So cutting a size to whole units matches what a run with the
        // gene trades.
        for (int32_t p = 0; p < member.sequence.orderLength; ++p)
            EXPECT_EQ(member.tradeUnits[static_cast<size_t>(p)], c.storedSize) << "trade " << p;
        EXPECT_DOUBLE_EQ(run.combined.analysis.statsAll.values[0], fitness);
        EXPECT_DOUBLE_EQ(run.combined.analysis.statsAll.values[36], drawdown);
    }
}

TEST_F(CandidatesTest, CandidateReportSkipsWhileTheBlockIsTaken)
{
    // wait(0) takes the block without waiting. The report made while it is held is dropped, and
    // bestFitness keeps its starting value.
    ASSERT_TRUE(pf.progressLock.wait(0));
    pf.ReportCandidate(500, 3);
    pf.progressLock.set();
    EXPECT_EQ(pf.progress.bestFitness, kLowestFitness);
    pf.ReportCandidate(500, 3);
    EXPECT_EQ(pf.progress.bestFitness, 500);
    EXPECT_EQ(pf.progress.bestDrawdown, 3);
    EXPECT_EQ(pf.progress.improved, 1);
    // A weaker candidate changes only the current fitness. The best fitness and its drawdown stay
    // at 500 and 3.
    pf.ReportCandidate(400, 9);
    EXPECT_EQ(pf.progress.currentFitness, 400);
    EXPECT_EQ(pf.progress.bestFitness, 500);
}

} // namespace
} // namespace keq
