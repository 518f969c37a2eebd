/*
 * Tests three Portfolio sizing steps on small fixtures built by BuildFixedSize: GetTradeSize
 * applying the combined system's rules to a member's Fixed Size units, GetPSParameters choosing a
 * member's sizing parameters by parameter source, and ApplyPositionLimits checking open-position
 * and margin limits. Size, Get and Limit wrap each call, filling the long positional argument
 * lists with fixed values so each test varies only the fields it names. GetTradeSize cases run as
 * a parameterised table over portfolio settings, the portfolio's streak and the call. The
 * remaining tests check state that crosses calls, such as the fixed-size flag, the rule results
 * left on the combined system and the running margin totals.
 */
#include "portfolio/portfolio.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <ostream>
#include <functional>
#include <string>
#include <vector>

#include "portfolio_fixtures.h"

namespace keq {
namespace {

// ---- fixture ---------------------------------------------------------------------

using test::BuildFixedSize;
using test::Dated;

using Settings = std::function<void(AnalysisSettings&)>;

// Defaults give the baseline call: member 0, its first trade, equity 1000, portfolio rules on, no
// parameter skip and 2 Fixed Size units, which sizes to 2.
struct SizeCall {
    int32_t member = 0;
    int32_t p = 0;
    int32_t lastClosed = 0;
    double equity = 1000;
    int32_t portfolioDependency = 1;
    int32_t skip = 0;
    double p1 = 2; // Fixed Size units
    int32_t portfolioFixedDone = 0;
};

int32_t Size(Portfolio& pf, SizeCall c, int32_t* portfolioFixedDone = nullptr)
{
    int32_t error = 0;
    int32_t memberFixedDone = 0;
    // The portfolio flag is passed in from the call and read back out, while memberFixedDone
    // starts at 0 on every call.
    int32_t fixedDone = c.portfolioFixedDone;
    const int32_t size = pf.GetTradeSize(c.member, c.p, 0, c.lastClosed, kPSFixedSize, 0.0,
                                         c.equity, 0, 0, 1, c.portfolioDependency, error, c.skip,
                                         c.p1, 0, 0, 1000, memberFixedDone, fixedDone, 0, 0, 0);
    if (portfolioFixedDone)
        *portfolioFixedDone = fixedDone;
    return size;
}

// ---- GetTradeSize ------------------------------------------------------------------------

struct SizeCase {
    const char* name;
    Settings portfolio; // the combined system's settings
    int32_t streak;     // the portfolio's streak at the last closed trade
    SizeCall call;
    int32_t expected;
};

class PortfolioTradeSize : public ::testing::TestWithParam<SizeCase> { };

TEST_P(PortfolioTradeSize, Chain)
{
    const SizeCase& c = GetParam();
    Portfolio pf;
    // One member of three trades; the third is a fee entry, used by the cost-entry case at p = 2.
    BuildFixedSize(pf, {{Dated(10, 1, 2), Dated(20, 3, 4), Dated(5, 5, 6, TradeCostFee)}});
    if (c.portfolio)
        c.portfolio(pf.combined.analysis);
    // The streak is set directly so rule cases need no simulated history; the cases use -1 after
    // one loss and 1 after one win.
    pf.combined.streakCounts[0] = c.streak;
    EXPECT_EQ(Size(pf, c.call), c.expected) << c.name;
}

// With a streak of -1 this rule gives size 0.
const Settings kSkipAfterLoss = [](AnalysisSettings& s) { s.dependRules.type = kDependPositive; };
// After one loss the size drops by 5 units: 2 - 5 = -3, which the reduced-below-zero case shows is
// clamped to 0.
const Settings kFiveFewerAfterLoss = [](AnalysisSettings& s) {
    s.dependRules.type = kDependUnitsAfterLosses;
    s.dependRules.unitsLossCount = 1;
    s.dependRules.unitsLossChange = 5;
    s.dependRules.unitsLossDecrease = 1;
};
const Settings kMinimumThree = [](AnalysisSettings& s) {
    s.minSizeOn = 1;
    s.minSize = 3;
};
// Below 5000 equity the size is 4 units whatever the method gives, until the level has been
// reached.
const Settings kFixedFourBelow5000 = [](AnalysisSettings& s) {
    s.fixedSizeBelowEquityOn = 1;
    s.fixedSizeBelowEquity = 4;
    s.fixedSizeEquityLevel = 5000;
};

INSTANTIATE_TEST_SUITE_P(
    Cases, PortfolioTradeSize,
    ::testing::Values(
        SizeCase{"member size as it is", {}, 0, {}, 2},
        SizeCase{"reduced below zero is zero", kFiveFewerAfterLoss, -1, {}, 0},
        SizeCase{"reduction after a win does not act", kFiveFewerAfterLoss, 1, {}, 2},
        SizeCase{"portfolio rule skips", kSkipAfterLoss, -1, {}, 0},
        SizeCase{"portfolio rules off", kSkipAfterLoss, -1, {.portfolioDependency = 0}, 2},
        SizeCase{"skipped by a rule, minimum taken",
                 [](AnalysisSettings& s) {
                     // A minimum of 3 overrides the portfolio rule's skip.
                     kSkipAfterLoss(s);
                     kMinimumThree(s);
                 },
                 -1,
                 {},
                 3},
        SizeCase{"no parameter, minimum taken", kMinimumThree, 0, {.skip = 1}, 3},
        SizeCase{"no parameter", {}, 0, {.skip = 1}, 0},
        SizeCase{"fixed units below the level, even when skipped",
                 [](AnalysisSettings& s) {
                     // Fixed units apply at equity 1000, under 5000, even though the rule would
                     // skip.
                     kSkipAfterLoss(s);
                     kFixedFourBelow5000(s);
                 },
                 -1,
                 {},
                 4},
        SizeCase{"fixed units end once the level was reached",
                 kFixedFourBelow5000,
                 0,
                 {.equity = 1000, .portfolioFixedDone = 1},
                 2},
        SizeCase{"whole units of the portfolio",
                 [](AnalysisSettings& s) {
                     // 250 units round down to whole lots of 100, giving 200.
                     s.roundLots = 1;
                     s.lotSize = 100;
                 },
                 0,
                 {.p1 = 250},
                 200},
        SizeCase{
            "cost entry is never sized, not even to the minimum", kMinimumThree, 0, {.p = 2}, 0},
        SizeCase{"next trade beyond the list is Regular", {}, 0, {.p = 3}, 2}),
    [](const ::testing::TestParamInfo<SizeCase>& info) {
        // googletest parameter names may hold only letters, digits and underscores, so every other
        // character of the case name becomes '_'.
        std::string name = info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(PortfolioTradeSizeState, FixedSizeLevelReachedStaysReached)
{
    Portfolio pf;
    BuildFixedSize(pf, {{Dated(10, 1, 2)}});
    kFixedFourBelow5000(pf.combined.analysis);
    int32_t done = 0;
    // Equity 5000 is not below the level, so the method's 2 units are used and the flag comes back
    // set.
    EXPECT_EQ(Size(pf, {.equity = 5000}, &done), 2);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(Size(pf, {.equity = 1000}, &done), 4); // a fresh flag
    // Passing the set flag back in keeps fixed units off at 1000 equity; the flag lasts only as
    // long as the caller carries it.
    EXPECT_EQ(Size(pf, {.equity = 1000, .portfolioFixedDone = 1}), 2);
}

TEST(PortfolioTradeSizeState, MemberRuleSkipIsNotUndoneByTheMemberMinimum)
{
    // The member's own rule skips after its loss; its minimum would take 2
    // units, but the portfolio sees a skipped trade.
    Portfolio pf;
    BuildFixedSize(pf, {{Dated(-10, 1, 2), Dated(20, 3, 4)}});
    MarketSystem& ms = pf.members[0];
    ms.analysis.dependRules.type = kDependPositive;
    ms.analysis.minSizeOn = 1;
    ms.analysis.minSize = 2;
    ms.streakCounts[0] = -1;
    // The member rule's skip leaves size 0 and dependencySkip 1 on the member, despite its minimum
    // of 2.
    EXPECT_EQ(Size(pf, {.p = 1}), 0);
    EXPECT_EQ(ms.dependencySkip, 1);
}

TEST(PortfolioTradeSizeState, RuleResultsDescribeThisTrade)
{
    Portfolio pf;
    BuildFixedSize(pf, {{Dated(-10, 1, 2), Dated(20, 3, 4)}});
    // Each call rewrites the combined system's rule results: -5 after a loss, then 0 and no skip
    // after a win, rather than keeping the previous call's -5.
    kFiveFewerAfterLoss(pf.combined.analysis);
    pf.combined.streakCounts[0] = -1;
    Size(pf, {});
    EXPECT_DOUBLE_EQ(pf.combined.dependencyAdjustment, -5);
    pf.combined.streakCounts[0] = 1;
    Size(pf, {});
    EXPECT_DOUBLE_EQ(pf.combined.dependencyAdjustment, 0);
    EXPECT_EQ(pf.combined.dependencySkip, 0);
}

// ---- GetPSParameters ---------------------------------------------------------------------

struct Params {
    // Outputs start at -1 so a value GetPSParameters leaves unwritten shows in a failed
    // comparison.
    double p1 = -1, p2 = -1, p3 = -1;
    int32_t skip = -1;
    bool operator==(const Params&) const = default;
};
// Prints Params in googletest failure messages.
std::ostream& operator<<(std::ostream& os, const Params& p)
{
    return os << "{" << p.p1 << ", " << p.p2 << ", " << p.p3 << ", skip " << p.skip << "}";
}

Params Get(Portfolio& pf, int32_t member, int32_t p, int32_t method)
{
    Params r;
    pf.GetPSParameters(member, p, method, r.p1, r.p2, r.p3, r.skip);
    return r;
}

class PortfolioParameters : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Trade 1 is an add-with-amount entry, not a Regular trade, which the market-system source
        // treats differently.
        BuildFixedSize(pf, {{Dated(10, 1, 2), Dated(-50, 3, 4, TradeAddWithAmount)}});
        MSSettings& e = pf.settings.Member(0);
        // Rows 0 to 2 hold the user's Fixed Ratio values and rows 3 to 5 the optimised ones, as
        // BySource reads them back.
        e.parameters[0][kPSFixedRatio] = 500;
        e.parameters[1][kPSFixedRatio] = 2;
        e.parameters[2][kPSFixedRatio] = 0.5;
        e.parameters[3][kPSFixedRatio] = 800;
        e.parameters[4][kPSFixedRatio] = 3;
        e.parameters[5][kPSFixedRatio] = 0.25;
        // The member's own analysis supplies the values for the market-system source.
        AnalysisSettings& own = pf.members[0].analysis;
        own.ratioDelta = 1200;
        own.ratioInitialSize = 4;
        own.ratioDecreaseFraction = 0.75;
    }
    MSSettings& entry() { return pf.settings.Member(0); }
    Portfolio pf;
};

TEST_F(PortfolioParameters, BySource)
{
    entry().parameterSource = kPSSourceUser;
    EXPECT_EQ(Get(pf, 0, 0, kPSFixedRatio), (Params{500, 2, 0.5, 0}));
    // A non-Regular trade still reads the user's values; sizing skips it.
    EXPECT_EQ(Get(pf, 0, 1, kPSFixedRatio), (Params{500, 2, 0.5, 0}));

    entry().parameterSource = kPSSourceMarketSystem;
    EXPECT_EQ(Get(pf, 0, 0, kPSFixedRatio), (Params{1200, 4, 0.75, 0}));
    // From the member file a non-Regular trade gets zeros and skip 1; trade 2 lies beyond the list
    // and is read as Regular.
    EXPECT_EQ(Get(pf, 0, 1, kPSFixedRatio), (Params{0, 0, 0, 1}));
    EXPECT_EQ(Get(pf, 0, 2, kPSFixedRatio), (Params{1200, 4, 0.75, 0})); // the next trade

    entry().parameterSource = kPSSourceOptimised;
    // Optimised values are used only once optimised[kPSFixedRatio] is set; before that all three
    // are 0 without a skip.
    EXPECT_EQ(Get(pf, 0, 0, kPSFixedRatio), (Params{0, 0, 0, 0}));
    entry().optimised[kPSFixedRatio] = 1;
    EXPECT_EQ(Get(pf, 0, 0, kPSFixedRatio), (Params{800, 3, 0.25, 0}));

    // An unknown source gives zeros without a skip.
    entry().parameterSource = 7;
    EXPECT_EQ(Get(pf, 0, 0, kPSFixedRatio), (Params{0, 0, 0, 0}));
}

TEST_F(PortfolioParameters, MemberFileSourceKeepsTheMembersMethod)
{
    entry().parameterSource = kPSSourceMarketSystem;
    pf.members[0].analysis.psMethod = kPSFixedSize;
    Get(pf, 0, 0, kPSFixedRatio);
    // Reading the member's Fixed Ratio values leaves its own psMethod unchanged.
    EXPECT_EQ(pf.members[0].analysis.psMethod, kPSFixedSize);
}

TEST_F(PortfolioParameters, OutsideTheMembersOrMethodsNothing)
{
    // Member 1 does not exist in this one-member fixture, nor does -1, and method 17 falls outside
    // the methods; each gives zeros and skip 1.
    EXPECT_EQ(Get(pf, 1, 0, kPSFixedRatio), (Params{0, 0, 0, 1}));
    EXPECT_EQ(Get(pf, -1, 0, kPSFixedRatio), (Params{0, 0, 0, 1}));
    EXPECT_EQ(Get(pf, 0, 0, 17), (Params{0, 0, 0, 1}));
}

// ---- ApplyPositionLimits -------------------------------------------------------------------

struct Totals {
    double margin = 0;
    double value = 0;
};

double Limit(Portfolio& pf, Totals& t, int32_t member, int32_t& size, double equity = 1000)
{
    // The position value and margin per unit come back through these outputs; the call returns the
    // position's margin, 100 in the margin test, or 0 when the size is zero.
    double positionValue = -1;
    double marginPerUnit = -1;
    return pf.ApplyPositionLimits(t.margin, t.value, positionValue, 0, member, 0, equity, size, 0,
                                  marginPerUnit);
}

TEST(PortfolioPositionLimits, OpenPositionLimitSkipsTheThirdAndGivesItsPositionBack)
{
    Portfolio pf;
    BuildFixedSize(pf, {{Dated(1, 1, 5)}, {Dated(1, 1, 5)}, {Dated(1, 1, 5)}});
    pf.combined.analysis.openPositionLimitOn = 1;
    pf.combined.analysis.maxOpenPositions = 2;
    Totals t;
    int32_t sizes[3] = {1, 1, 1};
    // Members enter in order, so the third meets the limit of 2 open positions.
    for (int32_t j = 0; j < 3; ++j)
        Limit(pf, t, j, sizes[j]);
    EXPECT_EQ(sizes[0], 1);
    EXPECT_EQ(sizes[1], 1);
    EXPECT_EQ(sizes[2], 0);
    EXPECT_EQ(pf.combined.openPositions, 2);
    EXPECT_EQ(pf.members[0].openPositions, 1);
    EXPECT_EQ(pf.members[2].openPositions, 0);
    // The third member's counts are left at zero after its skip.
    EXPECT_EQ(pf.members[2].openPositionCounts[0], 0);
}

TEST(PortfolioPositionLimits, MarginLimitSkipsAndRestoresTheTotals)
{
    // Stocks: 50% margin of a 20.00 price, 10 shares: margin 100, value 200.
    Portfolio pf;
    Trade t1 = Dated(1, 1, 5);
    t1.entryPrice = 20;
    t1.hasEntryPrice = 1;
    BuildFixedSize(pf, {{t1}, {t1}});
    for (MarketSystem& ms : pf.members) {
        ms.analysis.vehicle = 1;
        ms.analysis.minMarginPercent = 50;
    }
    pf.combined.analysis.marginLimitOn = 1;
    // The limit is 15% of equity 1000, which is 150: the first position's margin of 100 fits, and
    // the second would raise it to 200 and is skipped.
    pf.combined.analysis.marginLimitPercent = 15;
    Totals t;
    int32_t first = 10;
    EXPECT_DOUBLE_EQ(Limit(pf, t, 0, first), 100);
    EXPECT_DOUBLE_EQ(t.margin, 100);
    EXPECT_DOUBLE_EQ(t.value, 200);
    int32_t second = 10;
    EXPECT_DOUBLE_EQ(Limit(pf, t, 1, second), 0);
    EXPECT_EQ(second, 0);
    // The skipped position's margin and value are not added, so the totals stay 100 and 200.
    EXPECT_DOUBLE_EQ(t.margin, 100);
    EXPECT_DOUBLE_EQ(t.value, 200);
    EXPECT_EQ(pf.members[1].openPositions, 0);
    EXPECT_EQ(pf.combined.openPositions, 1);
}

TEST(PortfolioPositionLimits, ZeroSizeTouchesNothing)
{
    Portfolio pf;
    BuildFixedSize(pf, {{Dated(1, 1, 5)}});
    // Nonzero starting totals show that a zero size adds nothing.
    Totals t{50, 70};
    int32_t size = 0;
    EXPECT_DOUBLE_EQ(Limit(pf, t, 0, size), 0);
    EXPECT_DOUBLE_EQ(t.margin, 50);
    EXPECT_DOUBLE_EQ(t.value, 70);
    EXPECT_EQ(pf.members[0].openPositions, 0);
    EXPECT_EQ(pf.combined.openPositions, 0);
}

} // namespace
} // namespace keq
