#include "portfolio/portfolio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/metric_id.h"
#include "engine/monte_carlo.h"
#include "portfolio/portfolio_monte_carlo.h"
#include "portfolio_fixtures.h"

// Counts operator new calls, so a test can show that a repeated simulation
// allocates nothing. The sanitizers bring their own allocator, so the count
// is taken in the plain build only.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define KEQ_COUNT_ALLOCATIONS 1
#include "support/allocation_counter.h"
using keq::test::gAllocations;
using keq::test::gCountAllocations;
#endif

namespace keq {
namespace {

// ---- fixture ---------------------------------------------------------------------

using test::Build;
using test::D;
using test::Head;
using test::MemberSetup;

struct TradeBuilder {
    Trade t;
    TradeBuilder& pl(double v)
    {
        t.profitLoss = v;
        t.hasProfitLoss = 1;
        return *this;
    }
    TradeBuilder& noPl()
    {
        t.hasProfitLoss = 0;
        return *this;
    }
    TradeBuilder& type(int32_t v)
    {
        t.tradeType = v;
        return *this;
    }
    TradeBuilder& dir(int32_t v)
    {
        t.direction = v;
        return *this;
    }
    TradeBuilder& dates(int in, int out)
    {
        t.entryDate = D(in);
        t.exitDate = D(out);
        return *this;
    }
    operator Trade() const { return t; }
};
TradeBuilder Pl(double v)
{
    TradeBuilder b;
    b.t.direction = 1;
    return b.pl(v);
}
TradeBuilder DatedPl(double v, int in, int out)
{
    return Pl(v).dates(in, out);
}

using Settings = std::function<void(AnalysisSettings&)>;

struct RunResult {
    int32_t result = 99;
    int32_t error = 99;
};
RunResult Simulate(Portfolio& pf)
{
    RunResult r;
    r.result = pf.Simulate(r.error);
    return r;
}

using test::Curve;
using test::EntryEquity;
using test::Net;
using test::OpenCounts;
using test::Streaks;
using test::Units;

using V = std::vector<double>;
using I = std::vector<int32_t>;

double Metric(const MarketSystem& ms, int id)
{
    const std::vector<double>& v = ms.analysis.statsAll.values;
    return static_cast<std::size_t>(id) < v.size() ? v[static_cast<std::size_t>(id)] : 0.0;
}

// ---- two dated members ---------------------------------------------------------------

// Both members trade one unit per 600 of portfolio equity.
//   A0  1 Mar - 3 Mar  +100/unit      B0  2 Mar - 3 Mar  +200/unit
//   A1  4 Mar - 6 Mar   -50/unit      B1  3 Mar - 5 Mar   +30/unit
// B1 enters at the moment A0 and B0 exit: it is sized on 1000 (1 unit),
// not on 1300. A1 enters after that moment: 1300 / 600 -> 2 units.
// Closing order J: A0, B0 (same moment, member order), B1, A1.
class TwoDatedMembers : public ::testing::Test {
protected:
    void SetUp() override
    {
        Build(pf,
              {{{DatedPl(100, 1, 3), DatedPl(-50, 4, 6)}, 1, kPSFixedAmount, 600},
               {{DatedPl(200, 2, 3), DatedPl(30, 3, 5)}, 1, kPSFixedAmount, 600}},
              1000);
    }
    Portfolio pf;
};

TEST_F(TwoDatedMembers, ExitsOfOneMomentSettleTogether)
{
    const RunResult r = Simulate(pf);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.error, 0);
    // After the first exit of the moment the equity is still that before it.
    EXPECT_EQ(Curve(pf.combined), (V{1000, 1000, 1300, 1330, 1230}));
    EXPECT_EQ(Units(pf.combined), (I{1, 1, 1, 2}));
    EXPECT_EQ(Net(pf.combined), (V{100, 200, 30, -100}));
    EXPECT_EQ(EntryEquity(pf.combined), (V{1000, 1000, 1000, 1300}));
    EXPECT_EQ(pf.combined.pointCount, 5);
    EXPECT_DOUBLE_EQ(pf.combined.equity, 1230);
}

TEST_F(TwoDatedMembers, MapsAndMemberSeries)
{
    Simulate(pf);
    EXPECT_EQ(pf.memberOfTrade, (I{0, 1, 1, 0}));
    EXPECT_EQ(pf.positionInMember, (I{0, 0, 1, 1}));
    const MarketSystem& a = pf.members[0];
    const MarketSystem& b = pf.members[1];
    EXPECT_EQ(a.portfolioPositions, (I{0, 3}));
    EXPECT_EQ(b.portfolioPositions, (I{1, 2}));
    // Member curves start at the portfolio's equity and move by their own
    // results only.
    EXPECT_EQ(Curve(a), (V{1000, 1100, 1000}));
    EXPECT_EQ(Curve(b), (V{1000, 1200, 1230}));
    EXPECT_EQ(Units(a), (I{1, 2}));
    EXPECT_EQ(EntryEquity(b), (V{1000, 1000}));
    EXPECT_EQ(a.pointCount, 3);
    EXPECT_EQ(a.pointDates[2], D(6));
    EXPECT_EQ(pf.combined.pointDates[3], D(5));
}

TEST_F(TwoDatedMembers, StreaksOfMembersAndPortfolio)
{
    Simulate(pf);
    EXPECT_EQ(Streaks(pf.combined), (I{1, 2, 3, -1}));
    EXPECT_EQ(Streaks(pf.members[0]), (I{1, -1}));
    EXPECT_EQ(Streaks(pf.members[1]), (I{1, 2}));
}

TEST_F(TwoDatedMembers, RepeatedRunsAndCopiesAgree)
{
    Simulate(pf);
    const V first = Curve(pf.combined);
    Simulate(pf);
    EXPECT_EQ(Curve(pf.combined), first);

    Portfolio copy;
    copy.CopyFrom(pf);
    EXPECT_EQ(Simulate(copy).result, 1);
    EXPECT_EQ(Curve(copy.combined), first);
}

TEST_F(TwoDatedMembers, ChangedDatesAreSortedAgain)
{
    Simulate(pf);
    // B1 now enters after the moment of A0 and B0: 1300 / 600 -> 2 units.
    pf.members[1].sequence.trades[1].entryDate = D(4);
    Simulate(pf);
    EXPECT_EQ(Units(pf.members[1]), (I{1, 2}));
}

TEST_F(TwoDatedMembers, BusyCopiesSkipMemberStatisticsOnly)
{
    pf.combined.busy = 1;
    Simulate(pf);
    EXPECT_EQ(Metric(pf.members[0], kTotalTrades), 0);
    EXPECT_EQ(Metric(pf.combined, kTotalTrades), 4);
    EXPECT_EQ(Metric(pf.combined, kNetProfit), 230);
    pf.combined.busy = 0;
    Simulate(pf);
    EXPECT_EQ(Metric(pf.members[0], kTotalTrades), 2);
    EXPECT_EQ(Metric(pf.members[1], kNetProfit), 230);
}

// ---- one member, two exits at one moment -----------------------------------------------

TEST(PortfolioSimulation, MemberCurveHoldsWhileItsNextSlotExitsAtTheSameMoment)
{
    Portfolio pf;
    Build(pf, {{{DatedPl(100, 1, 3), DatedPl(50, 2, 3), DatedPl(-20, 4, 5)}}}, 1000);
    Simulate(pf);
    EXPECT_EQ(Curve(pf.members[0]), (V{1000, 1000, 1150, 1130}));
    EXPECT_EQ(Curve(pf.combined), (V{1000, 1000, 1150, 1130}));
}

TEST(PortfolioSimulation, HeldExitFollowsTheSlotsAfterAReshuffle)
{
    // Slots 0 and 1 exit on 3 March, slot 2 on 6 March. The order puts
    // trade 1 (+50) in slot 0, trade 2 (-20) in slot 1, trade 0 (+100) in
    // slot 2: slot 0's amount waits for slot 1, whatever trade the order
    // puts next.
    Portfolio pf;
    Build(pf, {{{DatedPl(100, 1, 3), DatedPl(50, 2, 3), DatedPl(-20, 4, 6)}}}, 1000);
    Sequence& seq = pf.members[0].sequence;
    seq.order[0] = 1;
    seq.order[1] = 2;
    seq.order[2] = 0;
    pf.MapCombinedOrder();
    Simulate(pf);
    EXPECT_EQ(Curve(pf.members[0]), (V{1000, 1000, 1030, 1130}));
    EXPECT_EQ(Net(pf.members[0]), (V{50, -20, 100}));
}

// ---- undated members ------------------------------------------------------------------

TEST(PortfolioSimulation, UndatedMembersRunOneAfterAnother)
{
    // One unit per 500: 2 units at 1000, 2 at 1200, 2 at 1100. The members
    // never overlap, so a limit of one open position skips nothing.
    Portfolio pf;
    Build(pf, {{{Pl(100), Pl(-50)}, 0, kPSFixedAmount, 500}, {{Pl(200)}, 0, kPSFixedAmount, 500}},
          1000, [](AnalysisSettings& s) {
              s.openPositionLimitOn = 1;
              s.maxOpenPositions = 1;
          });
    EXPECT_EQ(Simulate(pf).result, 1);
    EXPECT_EQ(Curve(pf.combined), (V{1000, 1200, 1100, 1500}));
    EXPECT_EQ(Units(pf.combined), (I{2, 2, 2}));
    EXPECT_EQ(OpenCounts(pf.combined), (I{1, 1, 1}));
    EXPECT_EQ(pf.memberOfTrade, (I{0, 0, 1}));
}

TEST(PortfolioSimulation, UndatedMembersWalkBeforeDatedOnes)
{
    Portfolio pf;
    Build(pf, {{{DatedPl(100, 1, 2)}, 1, kPSFixedAmount, 500}, {{Pl(200)}, 0, kPSFixedAmount, 500}},
          1000);
    Simulate(pf);
    // The undated +200 at 2 units comes first; the dated trade then sizes
    // on 1400: 2 units.
    EXPECT_EQ(Net(pf.members[1]), (V{400}));
    EXPECT_EQ(EntryEquity(pf.members[0]), (V{1400}));
    EXPECT_EQ(Units(pf.members[0]), (I{2}));
}

// ---- combined statistics by closing number ----------------------------------------------

// Each case: members on Fixed Size 1 from 10,000; P/L given, so a trade's
// net result is its P/L. Additions and costs are booked unsized: they move
// the equity but are not taken trades, so neither side counts them.
struct ClosingOrderCase {
    const char* name;
    std::vector<MemberSetup> members;
    // Hand-worked totals.
    double netProfit;
    double grossProfit;
    double grossLoss;
    double totalAdditions;
    double totalTrades;
    double longNetProfit;
    double shortNetProfit;
    double longTrades;
    double shortTrades;
    double finalEquity;
};

Trade Short(double v, int in, int out)
{
    return DatedPl(v, in, out).dir(-1);
}
Trade Undated(double v, int32_t dir = 1, int32_t type = TradeRegular)
{
    return Pl(v).dir(dir).type(type);
}

TEST(PortfolioSimulation, CombinedStatisticsReadTheTradeThatClosedAtEachNumber)
{
    const double S = 10000;
    const std::vector<ClosingOrderCase> cases = {
        // List D0 D1 D2 U0 U1 U2; undated trades walk first, so they close
        // U0 U1 U2 D0 D1 D2.
        //   net    = 300 - 100 - 20 + 50 + 80 = 310 (the +1,000 is an addition)
        //   long   = 300 + 50 = 350, short = -100 + 80 = -20
        //   final  = 10,000 + 1,000 + 310 = 11,310
        {"dated before undated",
         {{{DatedPl(300, 1, 2), Short(-100, 3, 4), DatedPl(-20, 5, 6).type(TradeCostFee)},
           1,
           kPSFixedSize,
           1},
          {{Undated(1000, 1, TradeAddWithAmount), Undated(50), Undated(80, -1)},
           0,
           kPSFixedSize,
           1}},
         310,
         430,
         -120,
         1000,
         4,
         350,
         -20,
         2,
         2,
         11310},
        // List U0 U1 A0 A1 B0 B1; closing U0 U1 A0 (3 Mar) B0 (4 Mar)
        // B1 (7 Mar) A1 (8 Mar).
        //   net    = 40 - 30 + 100 + 70 - 30 = 150 (the +500 is an addition)
        //   long   = 40 + 100 + 70 = 210, short = -30 - 30 = -60
        //   final  = 10,000 + 500 + 150 = 10,650
        {"undated before two interleaved dated members",
         {{{Undated(40), Undated(-30, -1)}, 0, kPSFixedSize, 1},
          {{DatedPl(100, 1, 3), DatedPl(500, 5, 8).type(TradeAddWithAmount)}, 1, kPSFixedSize, 1},
          {{DatedPl(70, 2, 4), Short(-30, 6, 7)}, 1, kPSFixedSize, 1}},
         150,
         210,
         -60,
         500,
         5,
         210,
         -60,
         3,
         2,
         10650},
        // Dated members only: the list is sorted by exit, A0 (3 Mar) B0
        // (4 Mar) B1 (6 Mar) A1 (7 Mar), which is the closing order.
        //   net    = 100 - 10 + 60 - 40 = 110
        //   long   = 100 + 60 = 160, short = -40
        {"list already in closing order",
         {{{DatedPl(100, 1, 3), Short(-40, 4, 7)}, 1, kPSFixedSize, 1},
          {{DatedPl(-10, 2, 4).type(TradeCostFee), DatedPl(60, 5, 6)}, 1, kPSFixedSize, 1}},
         110,
         160,
         -50,
         0,
         3,
         160,
         -40,
         2,
         1,
         10110},
    };
    for (const ClosingOrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        Portfolio pf;
        Build(pf, c.members, S);
        ASSERT_EQ(Simulate(pf).result, 1);
        const PerfStats& all = pf.combined.analysis.statsAll;
        const PerfStats& longs = pf.combined.analysis.statsLong;
        const PerfStats& shorts = pf.combined.analysis.statsShort;
        EXPECT_DOUBLE_EQ(all.values[kNetProfit], c.netProfit);
        EXPECT_DOUBLE_EQ(all.values[kGrossProfit], c.grossProfit);
        EXPECT_DOUBLE_EQ(all.values[kGrossLoss], c.grossLoss);
        EXPECT_DOUBLE_EQ(all.values[kTotalAdditions], c.totalAdditions);
        EXPECT_DOUBLE_EQ(all.values[kTotalTrades], c.totalTrades);
        EXPECT_DOUBLE_EQ(all.values[kFinalEquity], c.finalEquity);
        EXPECT_DOUBLE_EQ(longs.values[kNetProfit], c.longNetProfit);
        EXPECT_DOUBLE_EQ(shorts.values[kNetProfit], c.shortNetProfit);
        EXPECT_DOUBLE_EQ(longs.values[kTotalTrades], c.longTrades);
        EXPECT_DOUBLE_EQ(shorts.values[kTotalTrades], c.shortTrades);
    }
}

TEST(PortfolioSimulation, ListInClosingOrderKeepsItsDatedStatistics)
{
    // The third case above, by date: curve 10,000 10,100 10,090 10,150
    // 10,110. The deepest drawdown is the 40 of A1, the fourth closing,
    // exiting 7 Mar. Wins last 2 days (A0) and 1 day (B1); the one taken
    // loss, A1, 3 days (the cost is not a taken trade).
    Portfolio pf;
    Build(pf,
          {{{DatedPl(100, 1, 3), Short(-40, 4, 7)}, 1, kPSFixedSize, 1},
           {{DatedPl(-10, 2, 4).type(TradeCostFee), DatedPl(60, 5, 6)}, 1, kPSFixedSize, 1}},
          10000);
    ASSERT_EQ(Simulate(pf).result, 1);
    const std::vector<double>& v = pf.combined.analysis.statsAll.values;
    EXPECT_DOUBLE_EQ(v[kMaxDrawdown], 40);
    EXPECT_DOUBLE_EQ(v[kTradeAtMaxDrawdown], 4);
    EXPECT_DOUBLE_EQ(v[kDateMaxDrawdown], D(7).value());
    EXPECT_DOUBLE_EQ(v[kAveWinLength], 1.5);
    EXPECT_DOUBLE_EQ(v[kAveLossLength], 3.0);
}

// ---- open-position limit ----------------------------------------------------------------

// Three members enter while the others are open; the portfolio allows two.
//   A0 1 - 5 Mar, B0 2 - 3 Mar, C0 2 - 4 Mar (skipped)
// Closing order: B0, C0, A0.
TEST(PortfolioSimulation, OpenPositionLimitSkipsAndCountsByClosingNumber)
{
    Portfolio pf;
    Build(pf, {{{DatedPl(10, 1, 5)}}, {{DatedPl(20, 2, 3)}}, {{DatedPl(30, 2, 4)}}}, 1000,
          [](AnalysisSettings& s) {
              s.openPositionLimitOn = 1;
              s.maxOpenPositions = 2;
          });
    Simulate(pf);
    EXPECT_EQ(pf.memberOfTrade, (I{1, 2, 0}));
    EXPECT_EQ(Units(pf.combined), (I{1, 0, 1}));
    // The count after each trade's entry, stored at its closing number.
    EXPECT_EQ(OpenCounts(pf.combined), (I{2, 0, 1}));
    EXPECT_EQ(pf.combined.analysis.statsAll.values[kMaxOpenPositions], 2);
    // The skipped member holds no open position and records none.
    EXPECT_EQ(OpenCounts(pf.members[2]), (I{0}));
    EXPECT_EQ(pf.members[2].openPositions, 0);
    EXPECT_EQ(Curve(pf.combined), (V{1000, 1020, 1020, 1030}));
}

TEST(PortfolioSimulation, TotalMarginLimitSkipsTheTradeThatWouldPassIt)
{
    // 300 margin a contract; the portfolio allows 50% of equity: the
    // second open contract would tie up 600 of 1000.
    Portfolio pf;
    const Settings margin = [](AnalysisSettings& s) { s.initialMargin = 300; };
    Build(pf,
          {{{DatedPl(10, 1, 5)}, 1, kPSFixedSize, 1, kPSSourceUser, margin},
           {{DatedPl(20, 2, 3)}, 1, kPSFixedSize, 1, kPSSourceUser, margin}},
          1000, [](AnalysisSettings& s) {
              s.marginLimitOn = 1;
              s.marginLimitPercent = 50;
          });
    Simulate(pf);
    EXPECT_EQ(Units(pf.members[0]), (I{1}));
    EXPECT_EQ(Units(pf.members[1]), (I{0}));
    EXPECT_DOUBLE_EQ(pf.members[0].tradeMargins[0], 300);
    EXPECT_DOUBLE_EQ(pf.members[1].tradeMargins[0], 0);
}

TEST(PortfolioSimulation, ExitBeforeEntryDoesNotKeepItsPositionOpen)
{
    // A0's data exit on 2 March, before its entry on 5 March: it enters at
    // its exit, is booked there and releases its position, so B0 is taken
    // under a limit of one open position.
    Portfolio pf;
    Build(pf, {MemberSetup({DatedPl(100, 5, 2)}), MemberSetup({DatedPl(20, 6, 7)})}, 1000,
          [](AnalysisSettings& s) {
              s.openPositionLimitOn = 1;
              s.maxOpenPositions = 1;
          });
    Simulate(pf);
    EXPECT_EQ(Units(pf.combined), (I{1, 1}));
    EXPECT_EQ(Curve(pf.combined), (V{1000, 1100, 1120}));
    EXPECT_EQ(pf.combined.openPositions, 0);
}

// ---- stopping early ----------------------------------------------------------------------

TEST(PortfolioSimulation, UndefinedTradeStopsTheWalkAndLeavesTheRestUntraded)
{
    Portfolio pf;
    Build(pf, {{{DatedPl(100, 1, 2), DatedPl(50, 5, 6)}}, {{Pl(0).noPl().dates(3, 4)}}}, 1000);
    const RunResult r = Simulate(pf);
    EXPECT_EQ(r.result, -2);
    EXPECT_EQ(pf.memberOfTrade, (I{0, 1, 0}));
    EXPECT_EQ(Units(pf.combined), (I{1, 0, 0}));
    EXPECT_EQ(Curve(pf.combined), (V{1000, 1100, 1100, 1100}));
    EXPECT_EQ(EntryEquity(pf.combined), (V{1000, 1100, 1100}));
    EXPECT_EQ(Curve(pf.members[0]), (V{1000, 1100, 1100}));
    EXPECT_EQ(EntryEquity(pf.members[0]), (V{1000, 1100}));
    EXPECT_EQ(pf.members[1].portfolioPositions, (I{1}));
}

TEST(PortfolioSimulation, EquityBelowZeroStopsTheWalk)
{
    Portfolio pf;
    Build(pf, {{{DatedPl(-1500, 1, 2), DatedPl(500, 3, 4)}}, {{DatedPl(70, 5, 6)}}}, 1000);
    const RunResult r = Simulate(pf);
    EXPECT_EQ(r.result, -1);
    EXPECT_EQ(Units(pf.combined), (I{1, 0, 0}));
    EXPECT_EQ(Curve(pf.combined), (V{1000, -500, -500, -500}));
    EXPECT_EQ(Net(pf.combined), (V{-1500, 0, 0}));
}

TEST(PortfolioSimulation, SizingErrorReachesTheCaller)
{
    // Fixed Risk without a risk: sized 0, code 4, the walk goes on.
    Portfolio pf;
    Build(pf, {{{DatedPl(100, 1, 2)}, 1, kPSFixedRisk, 2}, {{DatedPl(50, 3, 4)}}}, 1000);
    const RunResult r = Simulate(pf);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.error, 4);
    EXPECT_EQ(Units(pf.combined), (I{0, 1}));
}

TEST(PortfolioSimulation, NoTradesChangesNothing)
{
    Portfolio pf;
    Build(pf, {MemberSetup({})}, 1000);
    pf.memberOfTrade = {7};
    const RunResult r = Simulate(pf);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(pf.memberOfTrade, (I{7}));
}

// ---- special entries and the fixed-ratio start -----------------------------------------------

TEST(PortfolioSimulation, DepositIsBookedUnsizedAndRepeatsTheStreak)
{
    Portfolio pf;
    Build(pf,
          {{{DatedPl(-10, 1, 2), DatedPl(300, 3, 4).type(TradeAddWithAmount), DatedPl(20, 5, 6)},
            1,
            kPSFixedSize,
            3}},
          1000, [](AnalysisSettings& s) {
              s.minSizeOn = 1;
              s.minSize = 2;
          });
    Simulate(pf);
    EXPECT_EQ(Units(pf.combined), (I{3, 0, 3}));
    EXPECT_EQ(Curve(pf.combined), (V{1000, 970, 1270, 1330}));
    EXPECT_EQ(Streaks(pf.combined), (I{-1, -1, 1}));
}

// A deposit that settles at the moment of another exit, of another member
// or of its own. The curves hold it only once that moment settles, and the
// drawdowns are the trades' own, whichever exit the moment lists first:
//   10,000 -> 11,000 -> 10,500 -> 12,700 (+2,000 deposit) -> 12,400
// gives the portfolio one drawdown of 600 (5.45 %).
TEST(PortfolioSimulation, ADepositSettlingWithAnotherExitIsNoDrop)
{
    using test::Dated;
    const Trade deposit = Dated(2000, 5, 5, TradeAddWithAmount);
    const Trade with = Dated(200, 4, 5); // exits with the deposit
    struct Case {
        const char* name;
        std::vector<std::vector<Trade>> members;
        int32_t memberA;       // the member holding the deposit
        double memberDrawdown; // its own Max $ Drawdown
    };
    const std::vector<Case> cases = {
        // A alone ends 800 below its peak: 11,000, 10,500, 12,500, 12,200.
        {"another member's exit, deposit listed first",
         {{Dated(1000, 1, 2), Dated(-500, 3, 4), deposit, Dated(-300, 6, 7)}, {with}},
         0,
         800},
        {"another member's exit, deposit listed last",
         {{with}, {Dated(1000, 1, 2), Dated(-500, 3, 4), deposit, Dated(-300, 6, 7)}},
         1,
         800},
        {"the member's own exit",
         {{Dated(1000, 1, 2), Dated(-500, 3, 4), deposit, with, Dated(-300, 6, 7)}},
         0,
         600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Portfolio pf;
        test::BuildFixedSize(pf, c.members, 10000);
        Simulate(pf);
        EXPECT_NEAR(Metric(pf.combined, kMaxDrawdown), 600, 1e-9);
        EXPECT_NEAR(Metric(pf.combined, kMaxPctDrawdown), 600 * 100.0 / 11000, 1e-9);
        EXPECT_EQ(Metric(pf.combined, kTotalDrawdowns), 1);
        const MarketSystem& memberA = pf.members[static_cast<std::size_t>(c.memberA)];
        EXPECT_NEAR(Metric(memberA, kMaxDrawdown), c.memberDrawdown, 1e-9);
        EXPECT_EQ(Metric(memberA, kTotalDrawdowns), 1);
        double largestMonthRow = 0.0;
        for (const PeriodRes& row : pf.combined.analysis.statsAll.monthly)
            largestMonthRow = std::max(largestMonthRow, row.maxDD);
        EXPECT_NEAR(largestMonthRow, 600, 1e-9);

        // No Monte Carlo sample, wherever it puts the deposit among the
        // slots, reads it as a drop: no drawdown passes the sum of the
        // losses.
        pf.combined.analysis.mcSamples = 200;
        pf.combined.busy.store(1);
        PortfolioMonteCarloOptions o;
        o.workers = 2;
        o.seed = [](int32_t worker) { return 17u + 31u * static_cast<uint32_t>(worker); };
        ASSERT_EQ(RunPortfolioMonteCarlo(pf, o), 1);
        for (std::size_t r = 0; r < kKeyResultRows; ++r) {
            if (kKeyResultMetrics[r] == kMaxDrawdown) {
                for (double level : pf.combined.analysis.mcKeyResults[r])
                    EXPECT_LE(level, 800.0);
            }
        }
    }
}

// A moment settled by a trade the open-position limit leaves out: B enters
// at 10:00 while A's trade of 9:00 is open, and both exit on 4 January at
// 15:00. With Fixed Size 1 from 10,000: 11,000, then 10,500 at that moment,
// then 10,700. The rows of the day, week, month and year measure the 500
// (4.545 %) whichever exit the moment lists last, in the combined tables
// and in those of a member holding both trades.
TEST(PortfolioSimulation, PeriodRowsMeasureAMomentSettledByATradeNotTaken)
{
    const auto timed = [](double pl, int inDay, int inHour, int outDay, int outHour) {
        Trade t = test::Dated(pl, 1, 1);
        t.entryDate = OleDate::fromParts(2022, 1, inDay, inHour, 0, 0);
        t.exitDate = OleDate::fromParts(2022, 1, outDay, outHour, 0, 0);
        return t;
    };
    const Trade up = timed(1000, 3, 9, 3, 15);
    const Trade loss = timed(-500, 4, 9, 4, 15);
    const Trade skipped = timed(300, 4, 10, 4, 15);
    const Trade last = timed(200, 5, 9, 5, 15);
    struct Case {
        const char* name;
        std::vector<std::vector<Trade>> members;
        int32_t memberWithMoment; // -1: the moment spans two members
    };
    const std::vector<Case> cases = {
        {"skipped member listed last", {{up, loss, last}, {skipped}}, -1},
        {"skipped member listed first", {{skipped}, {up, loss, last}}, -1},
        {"one member's own moment", {{up, loss, skipped, last}}, 0},
    };
    const double pct = 500 * 100.0 / 11000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Portfolio pf;
        test::BuildFixedSize(pf, c.members, 10000);
        pf.combined.analysis.openPositionLimitOn = 1;
        pf.combined.analysis.maxOpenPositions = 1;
        Simulate(pf);
        ASSERT_DOUBLE_EQ(pf.combined.equity, 10700);
        std::vector<const MarketSystem*> measured = {&pf.combined};
        if (c.memberWithMoment >= 0)
            measured.push_back(&pf.members[static_cast<std::size_t>(c.memberWithMoment)]);
        for (const MarketSystem* ms : measured) {
            SCOPED_TRACE(ms == &pf.combined ? "combined" : "member");
            const PerfStats& s = ms->analysis.statsAll;
            EXPECT_NEAR(Metric(*ms, kMaxDrawdown), 500, 1e-9);
            ASSERT_EQ(s.daily.size(), 3u);
            EXPECT_NEAR(s.daily[1].maxDD, 500, 1e-9);
            EXPECT_NEAR(s.daily[1].maxDDPct, pct, 1e-9);
            EXPECT_EQ(s.daily[1].trades, 1);
            EXPECT_EQ(s.daily[2].maxDD, 0);
            for (const std::vector<PeriodRes>* rows : {&s.weekly, &s.monthly, &s.annual}) {
                ASSERT_EQ(rows->size(), 1u);
                EXPECT_NEAR(rows->front().maxDD, 500, 1e-9);
                EXPECT_NEAR(rows->front().maxDDPct, pct, 1e-9);
                EXPECT_EQ(rows->front().trades, 3);
            }
        }
    }
}

// A moment is one step of a drawdown episode whichever member the combined
// list closes first: the episode opens at the earliest entry among the
// moment's taken trades and counts each of them, in the combined records
// (all trades and long) and in the record of a member holding the whole
// moment.
TEST(PortfolioSimulation, DrawdownEpisodesStepOncePerMomentInEveryMemberOrder)
{
    const auto timed = [](double pl, int inMonth, int inDay, int inHour, int outDay) {
        Trade t = test::Dated(pl, 1, 1);
        t.entryDate = OleDate::fromParts(inMonth == 12 ? 2021 : 2022, inMonth, inDay, inHour, 0, 0);
        t.exitDate = OleDate::fromParts(2022, 1, outDay, 15, 0, 0);
        return t;
    };
    const Trade up = timed(1000, 1, 3, 9, 3);
    const Trade loss = timed(-500, 1, 4, 9, 4);
    const Trade skipped = timed(300, 1, 4, 10, 4); // while the loss is open
    const Trade last = timed(200, 1, 5, 9, 5);
    const Trade early = timed(-300, 12, 20, 9, 4); // entered before the peak
    const Trade late = timed(-200, 1, 4, 9, 4);
    const Trade high = timed(1200, 1, 5, 9, 5);
    const double jan4 = OleDate::fromParts(2022, 1, 4, 9, 0, 0).value();
    const double dec20 = OleDate::fromParts(2021, 12, 20, 9, 0, 0).value();
    struct Case {
        const char* name;
        std::vector<std::vector<Trade>> members;
        bool limited;             // open-position limit 1
        int32_t memberWithMoment; // -1: the moment spans two members
        double start, length;     // of the one drawdown
        int trades;
    };
    // 11,000, 10,500 at the moment (the skipped trade left out), 10,700.
    // Or: 11,000, 10,500 at the moment of two losses, 11,700.
    const std::vector<Case> cases = {
        {"skipped member listed last", {{up, loss, last}, {skipped}}, true, -1, jan4, 1.25, 2},
        {"skipped member listed first", {{skipped}, {up, loss, last}}, true, -1, jan4, 1.25, 2},
        {"one member's own moment", {{up, loss, skipped, last}}, true, 0, jan4, 1.25, 2},
        {"early loss listed first", {{up, early, high}, {late}}, false, -1, dec20, 16.25, 2},
        {"early loss listed last", {{late}, {up, early, high}}, false, -1, dec20, 16.25, 2},
        {"early loss in the member's own moment",
         {{up, late, early, high}},
         false,
         0,
         dec20,
         16.25,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Portfolio pf;
        test::BuildFixedSize(pf, c.members, 10000);
        if (c.limited) {
            pf.combined.analysis.openPositionLimitOn = 1;
            pf.combined.analysis.maxOpenPositions = 1;
        }
        Simulate(pf);
        std::vector<const PerfStats*> measured = {&pf.combined.analysis.statsAll,
                                                  &pf.combined.analysis.statsLong};
        if (c.memberWithMoment >= 0) {
            const MarketSystem& member = pf.members[static_cast<std::size_t>(c.memberWithMoment)];
            measured.push_back(&member.analysis.statsAll); // (members keep no side records)
        }
        for (std::size_t k = 0; k < measured.size(); ++k) {
            SCOPED_TRACE(k == 0 ? "combined" : k == 1 ? "combined, long" : "member");
            const std::vector<double>& v = measured[k]->values;
            EXPECT_EQ(v[kTotalDrawdowns], 1);
            EXPECT_EQ(v[kTradesInMaxDrawdown], c.trades);
            EXPECT_EQ(v[kTradesInMaxPctDrawdown], c.trades);
            EXPECT_EQ(v[kAveTradesInDrawdowns], c.trades);
            EXPECT_NEAR(v[kLongestDrawdownStart], c.start, 1e-9);
            EXPECT_NEAR(v[kLongestDrawdownLength], c.length, 1e-9);
            EXPECT_NEAR(v[kLengthMaxDrawdown], c.length, 1e-9);
            EXPECT_NEAR(v[kAveTimeInDrawdowns], c.length, 1e-9);
        }
    }
}

TEST(PortfolioSimulation, FixedRatioStartsFromTheFirstRegularTrade)
{
    // The member's own Fixed Ratio: delta 1000, initial size 2. A deposit
    // comes first. The start is U = S + delta x 2 = 12000, so 2 units are
    // traded at 10100 and at 11300 alike.
    Portfolio pf;
    Build(pf,
          {{{DatedPl(100, 1, 2).type(TradeAddWithAmount), DatedPl(600, 3, 4), DatedPl(100, 5, 6)},
            1,
            kPSFixedRatio,
            0,
            kPSSourceMarketSystem,
            [](AnalysisSettings& s) {
                s.ratioDelta = 1000;
                s.ratioInitialSize = 2;
                s.ratioDecreaseFraction = 1;
            }}},
          10000);
    Simulate(pf);
    EXPECT_EQ(Units(pf.combined), (I{0, 2, 2}));
    EXPECT_EQ(Curve(pf.combined), (V{10000, 10100, 11300, 11500}));
}

// A Monte Carlo or optimiser run marks the portfolio busy and reads only
// the combined figures, so the members' statistics are left out; a
// recalculation on a worker marks it busy too and asks for them.
TEST_F(TwoDatedMembers, MemberStatisticsWhileBusyOnlyWhenAsked)
{
    pf.combined.busy.store(1);
    int32_t error = 0;
    pf.Simulate(error);
    for (const MarketSystem& m : pf.members)
        EXPECT_EQ(Metric(m, kTotalTrades), 0);
    pf.Simulate(error, true);
    for (const MarketSystem& m : pf.members) {
        EXPECT_EQ(Metric(m, kTotalTrades), 2);
        EXPECT_FALSE(m.analysis.statsAll.daily.empty());
    }
    EXPECT_EQ(Metric(pf.combined, kTotalTrades), 4);
    pf.combined.busy.store(0);
}

// ---- rules -----------------------------------------------------------------------------------

TEST(PortfolioSimulation, PortfolioDependencyRuleReadsThePortfolioStreak)
{
    // Skip after a loss of the portfolio (any member), resume after a
    // skipped win. A0 loses; B0 is skipped (would win); A1 is taken.
    Portfolio pf;
    Build(pf, {{{DatedPl(-10, 1, 2), DatedPl(30, 5, 6)}}, {{DatedPl(20, 3, 4)}}}, 1000,
          [](AnalysisSettings& s) { s.dependRules.type = kDependPositive; });
    Simulate(pf);
    EXPECT_EQ(Units(pf.combined), (I{1, 0, 1}));
    EXPECT_EQ(Streaks(pf.combined), (I{-1, 1, 2}));
}

TEST(PortfolioSimulation, MemberDependencyRulesCanBeSwitchedOff)
{
    const Settings rule = [](AnalysisSettings& s) { s.dependRules.type = kDependPositive; };
    for (int32_t off : {0, 1}) {
        Portfolio pf;
        Build(pf,
              {{{DatedPl(-10, 1, 2), DatedPl(30, 3, 4)}, 1, kPSFixedSize, 1, kPSSourceUser, rule}},
              1000);
        pf.deactivateMemberDependency = off;
        Simulate(pf);
        EXPECT_EQ(Units(pf.combined), (I{1, off ? 1 : 0})) << "off " << off;
    }
}

TEST(PortfolioSimulation, PortfolioCrossoverStopUsesTheRuleFreeCurve)
{
    // Stop while the portfolio's rule-free curve is below its 2-trade
    // simple average, judged at the last closed trade.
    Portfolio pf;
    Build(pf, {{{DatedPl(100, 1, 2), DatedPl(-300, 3, 4), DatedPl(50, 5, 6), DatedPl(10, 7, 8)}}},
          1000, [](AnalysisSettings& s) {
              s.stopRuleOn = 1;
              s.stopBelow = 1;
              s.maLength = 2;
          });
    Simulate(pf);
    // First-pass curve: 1000, 1100, 800, 850, 860. At the third entry the
    // last close (800) is below the average of 1100 and 800: skipped. At
    // the fourth, 850 is above the average of 800 and 850: taken.
    EXPECT_EQ(Head(pf.combined.firstPassEquity, 5), (V{1000, 1100, 800, 850, 860}));
    EXPECT_EQ(Units(pf.combined), (I{1, 1, 0, 1}));
}

// ---- performance ---------------------------------------------------------------------------

TEST(PortfolioSimulation, RepeatedRunAllocatesNothingAndRepeatsItself)
{
    std::vector<Trade> a, b;
    for (int k = 0; k < 200; ++k) {
        a.push_back(DatedPl(k % 3 == 0 ? -40 : 60, 1 + k % 20, 2 + k % 20));
        b.push_back(DatedPl(k % 4 == 0 ? -30 : 20, 1 + k % 25, 3 + k % 25));
    }
    // Member crossover and portfolio rules on, so every walk runs.
    const Settings crossover = [](AnalysisSettings& s) {
        s.increaseRuleOn = 1;
        s.increasePercent = 50;
        s.maLength = 5;
    };
    Portfolio pf;
    Build(pf, {{a, 1, kPSFixedAmount, 500, kPSSourceUser, crossover}, {b, 1, kPSFixedSize, 2}},
          10000, [](AnalysisSettings& s) {
              s.stopRuleOn = 1;
              s.maLength = 3;
              s.dependRules.type = kDependUnitsAfterLosses;
              s.dependRules.unitsLossCount = 2;
              s.dependRules.unitsLossChange = 1;
          });
    for (int busy : {0, 1}) {
        pf.combined.busy = busy;
        Simulate(pf);
        const V first = Curve(pf.combined);
#ifdef KEQ_COUNT_ALLOCATIONS
        gAllocations = 0;
        gCountAllocations = true;
#endif
        const RunResult r = Simulate(pf);
#ifdef KEQ_COUNT_ALLOCATIONS
        gCountAllocations = false;
        EXPECT_EQ(gAllocations.load(), 0) << "busy " << busy;
#endif
        EXPECT_EQ(r.result, 1);
        EXPECT_EQ(Curve(pf.combined), first);
    }
}

} // namespace
} // namespace keq
