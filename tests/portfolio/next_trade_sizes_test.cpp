/*
 * Checks Portfolio::GetNextTradeSizes, which takes an equity and the state left by the last
 * Simulate and fills one entry per member in each of several parallel output vectors. Each test
 * builds a small Fixed Size portfolio, may switch on a rule, runs Simulate, and then asks for the
 * next sizes through NextTrades. NextTrades keeps every input and output vector together, so one
 * object can be asked again with changed inputs. The expected values show how exclusion,
 * open-position and margin limits, the fixed-size equity level, minimum units and position-sizing
 * methods shape each member's next size.
 */
#include "portfolio/portfolio.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "portfolio_fixtures.h"

namespace keq {
namespace {

// ---- fixture ---------------------------------------------------------------------

using test::BuildFixedSize;
using test::Dated;

// The dialog's inputs and outputs for every member.
struct NextTrades {
    // Outputs start at -1 so a test can tell a value the call wrote, even 0, from one it left
    // alone. The inputs (risk, entry, atr, exclude) start at 0.
    explicit NextTrades(std::size_t n)
        : sizes(n, -1), risk(n, 0.0), entry(n, 0.0), atr(n, 0.0), margins(n, -1.0), exclude(n, 0),
          dependencySkip(n, -1), crossoverStop(n, -1), dependencyAdjust(n, -1.0),
          crossoverAdjust(n, -1.0)
    {
    }
    // Passes every vector in one call and overwrites the outputs in place. totalMargin is margin
    // already in use: in MarginsAddUpAcrossMembersFromTheGivenTotal, 200 of it removes member 0's
    // two contracts.
    void Ask(Portfolio& pf, double equity, double totalMargin = 0.0)
    {
        pf.GetNextTradeSizes(sizes, risk, equity, entry, atr, margins, exclude, dependencySkip,
                             crossoverStop, dependencyAdjust, crossoverAdjust, totalMargin);
    }
    std::vector<int32_t> sizes;
    std::vector<double> risk;
    std::vector<double> entry;
    std::vector<double> atr;
    std::vector<double> margins;
    std::vector<int32_t> exclude;
    std::vector<int32_t> dependencySkip;
    std::vector<int32_t> crossoverStop;
    std::vector<double> dependencyAdjust;
    std::vector<double> crossoverAdjust;
};

using I = std::vector<int32_t>;
using V = std::vector<double>;

// ASSERT_EQ in a void helper returns only from the helper, so a failed Simulate is reported but
// the calling SetUp or test still goes on.
void Simulated(Portfolio& pf)
{
    int32_t error = 0;
    ASSERT_EQ(pf.Simulate(error), 1);
}

// A loss, then a member-specific tail. The portfolio reduces by one unit
// after a loss, so every next trade carries that adjustment.
class AfterALoss : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each member has a single dated losing trade, so the units-after-losses rule set below is
        // in force for every member's next trade.
        BuildFixedSize(pf, {{Dated(-10, 1, 2)}, {Dated(-20, 1, 2)}}, 1000, 3);
        DependRules& d = pf.combined.analysis.dependRules;
        d.type = kDependUnitsAfterLosses;
        d.unitsLossCount = 1;
        d.unitsLossChange = 1;
        d.unitsLossDecrease = 1;
        // The rule is set before Simulate so the state that GetNextTradeSizes reads already
        // includes it.
        Simulated(pf);
    }
    Portfolio pf;
};

TEST_F(AfterALoss, RulesActAndTheirResultsAreReported)
{
    NextTrades next(2);
    next.Ask(pf, 970);
    EXPECT_EQ(next.sizes, (I{2, 2}));
    // The -1 adjustment is reported per member. The skip and crossover outputs below are 0 rather
    // than their -1 start, which shows the call writes every output for every member.
    EXPECT_EQ(next.dependencyAdjust, (V{-1, -1}));
    EXPECT_EQ(next.dependencySkip, (I{0, 0}));
    EXPECT_EQ(next.crossoverStop, (I{0, 0}));
    EXPECT_EQ(next.crossoverAdjust, (V{0, 0}));
}

TEST_F(AfterALoss, ExcludedMemberGetsZerosEverywhere)
{
    NextTrades next(2);
    // An excluded member gets 0 in every output, margin included, and is not left at its -1 start.
    next.exclude[0] = 1;
    next.Ask(pf, 970);
    EXPECT_EQ(next.sizes, (I{0, 2}));
    EXPECT_EQ(next.margins[0], 0);
    EXPECT_EQ(next.dependencyAdjust[0], 0);
    EXPECT_EQ(next.dependencySkip[0], 0);
    EXPECT_EQ(next.crossoverStop[0], 0);
    EXPECT_EQ(next.crossoverAdjust[0], 0);
}

TEST_F(AfterALoss, OpenPositionLimitTakesMembersInOrderAndAskingAgainGivesTheSame)
{
    // With one position allowed, member 0 takes it because members are taken in order. Member 1
    // gets size 0 and margin 0.
    pf.combined.analysis.openPositionLimitOn = 1;
    pf.combined.analysis.maxOpenPositions = 1;
    for (int round = 0; round < 2; ++round) {
        NextTrades next(2);
        next.Ask(pf, 970);
        EXPECT_EQ(next.sizes, (I{2, 0})) << "round " << round;
        EXPECT_EQ(next.margins[1], 0) << "round " << round;
    }
    // Both counters are back to 0 after the two rounds, so asking opens no positions and a second
    // call sees the same state as the first.
    EXPECT_EQ(pf.combined.openPositions, 0);
    EXPECT_EQ(pf.members[0].openPositions, 0);
}

TEST_F(AfterALoss, BelowTheFixedSizeLevelEveryMemberTradesTheFixedUnits)
{
    AnalysisSettings& s = pf.combined.analysis;
    s.fixedSizeBelowEquityOn = 1;
    // Below an equity of 2000 every member trades 5 units, whatever its own method gives.
    s.fixedSizeBelowEquity = 5;
    s.fixedSizeEquityLevel = 2000;
    NextTrades next(2);
    next.exclude[1] = 1;
    next.Ask(pf, 970);
    EXPECT_EQ(next.sizes, (I{5, 0}));
    // The same object is asked again at 2500, above the level, where the normal size of 2 returns.
    next.exclude[1] = 0;
    next.Ask(pf, 2500);
    EXPECT_EQ(next.sizes, (I{2, 2}));
}

TEST_F(AfterALoss, MinimumUnitsReplaceAMissingSize)
{
    // "Portfolio Optimization" without a result: parameter 0, no size.
    pf.settings.Member(1).parameterSource = kPSSourceOptimised;
    NextTrades next(2);
    next.Ask(pf, 970);
    // Member 1's optimised source has no result, so it gets size 0 until the minimum of 1 unit
    // below replaces that missing size.
    EXPECT_EQ(next.sizes, (I{2, 0}));
    pf.combined.analysis.minSizeOn = 1;
    pf.combined.analysis.minSize = 1;
    next.Ask(pf, 970);
    EXPECT_EQ(next.sizes, (I{2, 1}));
}

TEST(NextTradeSizes, TrailingWithdrawalLeavesTheMembersOwnParameters)
{
    // The member's file says Fixed Size 4; its last trade is a withdrawal.
    Portfolio pf;
    // The second trade is a withdrawal. The expected size shows that it does not change the
    // member's own Fixed Size of 4 units, which the market-system source supplies.
    BuildFixedSize(pf, {{Dated(10, 1, 2), Dated(-50, 3, 4, TradeAddWithAmount)}});
    pf.settings.Member(0).parameterSource = kPSSourceMarketSystem;
    pf.members[0].analysis.fixedUnits = 4;
    Simulated(pf);
    NextTrades next(1);
    next.Ask(pf, 960);
    EXPECT_EQ(next.sizes, (I{4}));
}

TEST(NextTradeSizes, MarginsAddUpAcrossMembersFromTheGivenTotal)
{
    // 300 margin a contract; the portfolio allows 70% of 1000 in margin.
    Portfolio pf;
    BuildFixedSize(pf, {{Dated(10, 1, 2)}, {Dated(10, 1, 2)}});
    pf.settings.Member(0).parameters[0][kPSFixedSize] = 2;
    for (MarketSystem& ms : pf.members)
        ms.analysis.initialMargin = 300;
    pf.combined.analysis.marginLimitOn = 1;
    pf.combined.analysis.marginLimitPercent = 70;
    Simulated(pf);

    // Allowed margin is 70% of 1000 = 700. Member 0's 2 contracts take 600, and member 1's 300
    // more would reach 900, so member 1 gets 0.
    NextTrades next(2);
    next.Ask(pf, 1000);
    EXPECT_EQ(next.sizes, (I{2, 0}));
    EXPECT_EQ(next.margins, (V{600, 0}));

    // With 200 already used, member 0 would reach 800 and is dropped. Member 1 fits at 200 + 300 =
    // 500.
    next.Ask(pf, 1000, 200);
    EXPECT_EQ(next.sizes, (I{0, 1}));
    EXPECT_EQ(next.margins, (V{0, 300}));
}

// ---- a portfolio without trades -----------------------------------------------------------

TEST(NextTradeSizes, WithoutTradesTheGivenValuesAndAFreshFixedRatioStartApply)
{
    Portfolio pf;
    BuildFixedSize(pf, {{}, {}}, 10000);
    MSSettings& volatility = pf.settings.Member(0);
    volatility.method = kPSPercentVolatility;
    volatility.parameters[0][kPSPercentVolatility] = 2; // 2% of equity per ATR
    MSSettings& ratio = pf.settings.Member(1);
    ratio.method = kPSFixedRatio;
    ratio.parameters[0][kPSFixedRatio] = 1000; // delta
    ratio.parameters[1][kPSFixedRatio] = 2;    // initial units
    ratio.parameters[2][kPSFixedRatio] = 1;

    NextTrades next(2);
    // Member 1's ATR of 0 does not matter because Fixed Ratio sizes from equity and its levels,
    // not from volatility.
    next.atr = {5, 0};
    next.Ask(pf, 10000);
    EXPECT_EQ(next.sizes, (I{40, 2})); // 10000 x 2% / 5; level 2
    // The first step up lies at S + delta x initial units = 12000.
    next.Ask(pf, 11500);
    EXPECT_EQ(next.sizes[1], 2);
    next.Ask(pf, 12000);
    EXPECT_EQ(next.sizes[1], 3);
}

TEST(NextTradeSizes, ShortSpansSizeOnlyTheMembersTheyCover)
{
    Portfolio pf;
    BuildFixedSize(pf, {{Dated(10, 1, 2)}, {Dated(10, 1, 2)}});
    Simulated(pf);
    // The vectors are sized for one of the two members, so only that member is sized.
    NextTrades next(1);
    next.Ask(pf, 1000);
    EXPECT_EQ(next.sizes, (I{1}));
}

} // namespace
} // namespace keq
