/*
 * Exercises Portfolio's construction, deep copy, member-list rebuilding, combined ordering and
 * trade-range splitting on small hand-built portfolios. DatedMember builds one member whose trades
 * have known exit days. Assemble registers such members through SetMarketSystems and then appends
 * their trades to the combined system, which the tests show merges them by exit date. Most tests
 * then compare the combined sequence's order, indexes and counts with values traced by hand from
 * those exit days. Range builds the expected runs of consecutive slot numbers.
 */
#include "portfolio/portfolio.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "member_documents.h"

namespace keq {
namespace {

using test::OrderOf;

// These checks fail at compile time if either structure changes size.
static_assert(sizeof(ccData) == 16);
static_assert(sizeof(OptRange) == 80);

// A dated member whose trade k exits (and enters) on day exitDays[k] of
// 2020 and wins 10 (k + 1), with the identity order over all its trades.
MarketSystem DatedMember(const std::vector<double>& exitDays)
{
    MarketSystem ms;
    ms.Reset(1, 0, 0, 1, 0, 0);
    const auto n = static_cast<int32_t>(exitDays.size());
    Sequence& s = ms.sequence;
    // Capacity is set first so that trades[k] below exists for each k up to n - 1.
    s.SetCapacity(n);
    s.tradeCount = s.riskCount = n;
    for (int32_t k = 0; k < n; ++k) {
        Trade& t = s.trades[k];
        t.profitLoss = 10.0 * (k + 1);
        t.hasProfitLoss = 1;
        t.size = 1;
        t.direction = 1;
        // The entry falls half a day before the exit, so entries keep the same relative order as
        // exits.
        t.entryDate = OleDate(43831.0 + exitDays[k] - 0.5);
        t.exitDate = OleDate(43831.0 + exitDays[k]);
    }
    // The whole list is in range and the order is the identity, e.g. n = 3 gives order {0, 1, 2};
    // chronological is flagged because the callers pass ascending exit days.
    s.firstIndex = 0;
    s.lastIndex = n - 1;
    s.orderLength = n;
    s.order.resize(n);
    std::iota(s.order.begin(), s.order.end(), 0);
    s.chronological = 1;
    ms.Reset(0, 1, 1, 0, 1, n);
    return ms;
}

// A portfolio of the given members, set up as the loaders leave it: member
// indexes on the trades, the trades appended to the combined system.
void Assemble(Portfolio& pf, const std::vector<std::vector<double>>& days)
{
    // Paths are m0.keq, m1.keq and so on; the KeptMemberCount test passes these same names again
    // to reach the keep path.
    std::vector<std::string> paths;
    for (size_t j = 0; j < days.size(); ++j)
        paths.push_back(std::string(1, 'm').append(std::to_string(j)).append(".keq"));
    // Every member is included; SetMarketSystems sizes members to the count, so members[j] exists
    // before it is overwritten below.
    pf.SetMarketSystems(static_cast<int32_t>(days.size()), 0, paths,
                        std::vector<int32_t>(days.size(), 1));
    for (size_t j = 0; j < days.size(); ++j) {
        pf.members[j] = DatedMember(days[j]);
        // Member indexes are stamped before AppendTrades so the combined copies carry them, which
        // the combined-order test reads back.
        for (Trade& t : pf.members[j].sequence.trades)
            t.memberIndex = static_cast<int32_t>(j);
        pf.combined.AppendTrades(pf.members[j]);
    }
}

// Gives n consecutive values from first, e.g. Range(1, 4) is {1, 2, 3, 4}.
std::vector<int32_t> Range(int32_t first, int32_t n)
{
    std::vector<int32_t> v(n);
    std::iota(v.begin(), v.end(), first);
    return v;
}

TEST(PortfolioTest, ConstructedEmpty)
{
    Portfolio pf;
    EXPECT_EQ(pf.count, 0);
    EXPECT_TRUE(pf.members.empty());
    // Even an empty portfolio's combined system is flagged combined.
    EXPECT_EQ(pf.combined.isCombined, 1);
    EXPECT_EQ(pf.combined.sequence.tradeCount, 0);
    EXPECT_EQ(pf.settings.EntryCount(), 0);
    EXPECT_TRUE(pf.optData == PortOptData{});
    EXPECT_TRUE(pf.memberOfTrade.empty());
    EXPECT_TRUE(pf.positionInMember.empty());
    EXPECT_EQ(pf.deactivateMemberCrossover, 0);
    EXPECT_EQ(pf.deactivateMemberDependency, 0);
    // The progress lock is not free until an optimisation sets it up.
    PortOptProgress progress;
    // ReadProgress returns false while progressLock is unset; once set, it copies the shared
    // progress out and leaves the lock set.
    EXPECT_FALSE(pf.ReadProgress(progress, 0));
    pf.progressLock.set();
    pf.progress.generation = 7;
    EXPECT_TRUE(pf.ReadProgress(progress, 0));
    EXPECT_EQ(progress.generation, 7);
    EXPECT_TRUE(pf.progressLock.isSet());
}

TEST(PortfolioTest, CopyOfAnEmptyPortfolioHasNoMembers)
{
    Portfolio source;
    Portfolio copy;
    Assemble(copy, {{1, 2}, {3}});
    // Copying an empty source clears the two members and the combined trades that Assemble put
    // into the target.
    copy.CopyFrom(source);
    EXPECT_EQ(copy.count, 0);
    EXPECT_TRUE(copy.members.empty());
    EXPECT_EQ(copy.combined.sequence.tradeCount, 0);
    EXPECT_EQ(copy.combined.isCombined, 1);
    EXPECT_EQ(copy.settings.EntryCount(), 0);
}

TEST(PortfolioTest, CopyIsDeepAndLeavesTheRunResultsBehind)
{
    Portfolio source;
    Assemble(source, {{1, 3, 5}, {2, 4}});
    source.settings.settings[1].method = kPSFixedRisk;
    source.settings.settings[1].parameters[0][kPSFixedRisk] = 1.5;
    source.settings.displayMode = 0;
    source.optData.Reset(2);
    source.optData.fitness = 3.25;
    source.deactivateMemberCrossover = 1;
    source.deactivateMemberDependency = 1;
    source.searchRanges.resize(2);
    source.searchRanges[1].minimum[4] = 7.0;
    source.searchRanges[1].maximum[0] = 70.0;
    source.combined.analysis.startingEquity = 50000.0;
    source.combined.busy = 1;
    source.memberOfTrade = {0, 1, 0, 1, 0};
    source.positionInMember = {0, 0, 1, 1, 2};
    source.dailyCorrelations.push_back(ccData{0.5, 0, 1});
    source.statusText = "Monte Carlo analysis failed.";
    source.monteCarloResult = 1;

    Portfolio copy;
    Assemble(copy, {{1}, {2}, {3}});
    // A stale value in the target shows that CopyFrom clears run results rather than merely not
    // copying them.
    copy.memberOfTrade = {9};
    copy.CopyFrom(source);

    EXPECT_EQ(copy.count, 2);
    ASSERT_EQ(copy.members.size(), 2u);
    EXPECT_EQ(copy.members[0].sequence.tradeCount, 3);
    EXPECT_EQ(copy.members[1].sequence.trades[1].exitDate,
              source.members[1].sequence.trades[1].exitDate);
    EXPECT_EQ(copy.combined.sequence.tradeCount, 5);
    EXPECT_EQ(copy.combined.analysis.startingEquity, 50000.0);
    EXPECT_EQ(copy.combined.busy, 1); // workers' simulations skip the members' statistics
    EXPECT_EQ(copy.combined.isCombined, 1);
    EXPECT_TRUE(copy.settings == source.settings);
    // The included index list is copied too: both source members are included, so it is {0, 1}.
    EXPECT_EQ(copy.settings.includedIndex, (std::vector<int32_t>{0, 1}));
    EXPECT_TRUE(copy.optData == source.optData);
    EXPECT_EQ(copy.deactivateMemberCrossover, 1);
    EXPECT_EQ(copy.deactivateMemberDependency, 1);
    ASSERT_EQ(copy.searchRanges.size(), 2u);
    EXPECT_EQ(copy.searchRanges[1].minimum[4], 7.0);
    EXPECT_EQ(copy.searchRanges[1].maximum[0], 70.0);

    // Per-run results (trade mappings, correlations, status text, Monte Carlo result) are left
    // empty or zero in the copy.
    EXPECT_TRUE(copy.memberOfTrade.empty());
    EXPECT_TRUE(copy.positionInMember.empty());
    EXPECT_TRUE(copy.dailyCorrelations.empty());
    EXPECT_TRUE(copy.statusText.empty());
    EXPECT_EQ(copy.monteCarloResult, 0);

    // Nothing is shared.
    copy.members[0].sequence.trades[0].profitLoss = -1.0;
    copy.settings.settings[1].parameters[0][kPSFixedRisk] = 9.0;
    // The source keeps trade 0's profit of 10 and its 1.5 parameter after the copy is changed.
    EXPECT_EQ(source.members[0].sequence.trades[0].profitLoss, 10.0);
    EXPECT_EQ(source.settings.settings[1].parameters[0][kPSFixedRisk], 1.5);
}

TEST(PortfolioTest, KeptSettingsFollowTheirExactPaths)
{
    Portfolio pf;
    pf.SetMarketSystems(3, 0, {"A.keq", "B.keq", "C.keq"}, {1, 1, 1});
    // File k gets method k and parameter 10 + k, so the later reordering can be traced by value.
    for (int32_t k = 0; k < 3; ++k) {
        pf.settings.settings[k].method = k;
        pf.settings.settings[k].parameters[0][k] = 10.0 + k;
        pf.settings.settings[k].parameterSource = kPSSourceOptimised;
    }
    pf.deactivateMemberDependency = 1;

    // With the keep flag set, settings follow their paths into the new order: entry 0 takes
    // C.keq's settings, entry 1 takes A.keq's but is excluded by its flag, and b.keq starts
    // undefined with user source.
    pf.SetMarketSystems(2, 1, {"C.keq", "A.keq", "b.keq"}, {1, 0, 1});
    ASSERT_EQ(pf.settings.EntryCount(), 3);
    EXPECT_EQ(pf.settings.settings[0].method, 2);
    EXPECT_EQ(pf.settings.settings[0].parameters[0][2], 12.0);
    EXPECT_EQ(pf.settings.settings[1].method, 0);
    EXPECT_EQ(pf.settings.settings[1].parameters[0][0], 10.0);
    EXPECT_EQ(pf.settings.settings[1].included, 0);
    // Letter case counts: "b.keq" is a new file.
    EXPECT_EQ(pf.settings.settings[2].method, kPSUndefined);
    EXPECT_EQ(pf.settings.settings[2].parameterSource, kPSSourceUser);
    EXPECT_EQ(pf.settings.settings[2].path, "b.keq");
    // Only entries with include flag 1 are listed, so the two included members sit at entries 0
    // and 2.
    EXPECT_EQ(pf.settings.includedIndex, (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(pf.count, 2);
    EXPECT_EQ(pf.members.size(), 2u);
    EXPECT_EQ(pf.optData.systemCount, 2);
    // The keep flag also leaves the deactivate flags as they were.
    EXPECT_EQ(pf.deactivateMemberDependency, 1);
}

TEST(PortfolioTest, KeptMemberCountKeepsTheMemberObjectsReset)
{
    Portfolio pf;
    Assemble(pf, {{1, 3}, {2}});
    pf.members[0].analysis.startingEquity = 1234.0;
    pf.deactivateMemberCrossover = 1;
    pf.deactivateMemberDependency = 1;
    pf.memberOfTrade = {0, 1, 0};
    const MarketSystem* first = &pf.members[0];

    // The same count and paths with the keep flag reuse the member objects in place, clearing
    // their trades and the combined trades but not their analysis settings.
    pf.SetMarketSystems(2, 1, {"m0.keq", "m1.keq"}, {1, 1});
    EXPECT_EQ(&pf.members[0], first);
    EXPECT_EQ(pf.members[0].sequence.tradeCount, 0);
    EXPECT_EQ(pf.members[0].analysis.startingEquity, 1234.0); // the user's settings stay
    EXPECT_EQ(pf.combined.sequence.tradeCount, 0);
    EXPECT_EQ(pf.combined.isCombined, 1);
    EXPECT_EQ(pf.deactivateMemberCrossover, 1);
    EXPECT_EQ(pf.deactivateMemberDependency, 1);
    EXPECT_TRUE(pf.memberOfTrade.empty());

    // A changed count rebuilds the members, so the 1234 starting equity is gone.
    pf.SetMarketSystems(3, 1, {"m0.keq", "m1.keq", "m2.keq"}, {1, 1, 1});
    EXPECT_EQ(pf.count, 3);
    EXPECT_EQ(pf.members.size(), 3u);
    EXPECT_EQ(pf.members[0].analysis.startingEquity, 0.0);
}

TEST(PortfolioTest, NewMemberListAppliesTheIncludeFlags)
{
    Portfolio pf;
    Assemble(pf, {{1}, {2}});
    pf.deactivateMemberCrossover = 1;
    pf.deactivateMemberDependency = 1;
    pf.settings.settings[0].method = kPSFixedAmount;

    // The count given disagrees with the flags: the flags decide, so the
    // member array, the count and the index list stay in step.
    for (int32_t nIncluded : {2, 3}) {
        // With the keep flag at 0, entry settings and both deactivate flags start fresh;
        // GetFilePath(1) names the second included member, z.keq, since y.keq is excluded.
        pf.SetMarketSystems(nIncluded, 0, {"x.keq", "y.keq", "z.keq"}, {1, 0, 1});
        EXPECT_EQ(pf.count, 2);
        EXPECT_EQ(pf.members.size(), 2u);
        EXPECT_EQ(pf.settings.includedIndex, (std::vector<int32_t>{0, 2}));
        EXPECT_EQ(pf.settings.GetFilePath(1), "z.keq");
        EXPECT_EQ(pf.settings.settings[0].method, kPSUndefined);
        EXPECT_EQ(pf.deactivateMemberCrossover, 0);
        EXPECT_EQ(pf.deactivateMemberDependency, 0);
        EXPECT_EQ(pf.optData.systemCount, 2);
    }
}

TEST(PortfolioTest, CombinedOrderFollowsTheMembersOrders)
{
    Portfolio pf;
    // Combined by exit date: m0t0, m1t0, m0t1, m1t1, m0t2.
    Assemble(pf, {{1, 3, 5}, {2, 4}});
    // Exit days 1 to 5 alternate between the members, so member 0 holds combined slots 0, 2 and 4
    // and member 1 holds slots 1 and 3.
    ASSERT_EQ(pf.combined.sequence.orderLength, 5);
    std::vector<int32_t> members;
    for (const Trade& t : pf.combined.sequence.trades)
        members.push_back(t.memberIndex);
    ASSERT_EQ(members, (std::vector<int32_t>{0, 1, 0, 1, 0}));

    // Identity member orders map onto the identity combined order.
    pf.MapCombinedOrder();
    EXPECT_EQ(OrderOf(pf.combined.sequence), Range(0, 5));

    // Member 0's order fills its own slots in sequence: slot 0 gets its trade 2 (combined 4), slot
    // 2 its trade 1 (combined 2), slot 4 its trade 0 (combined 0); member 1's slots keep 1 and 3.
    pf.members[0].sequence.order = {2, 1, 0};
    pf.MapCombinedOrder();
    EXPECT_EQ(OrderOf(pf.combined.sequence), (std::vector<int32_t>{4, 1, 2, 3, 0}));

    // An order that does not cover the member's slots leaves them natural.
    pf.members[0].sequence.order = {2, 7, 0};
    // Index 7 lies outside member 0's three trades, so the whole combined order stays natural.
    pf.MapCombinedOrder();
    EXPECT_EQ(OrderOf(pf.combined.sequence), Range(0, 5));
    // Member 0's order is still the out-of-range one here; member 1's order length of 1 also falls
    // short of its two trades.
    pf.members[1].sequence.orderLength = 1;
    pf.MapCombinedOrder();
    EXPECT_EQ(OrderOf(pf.combined.sequence), Range(0, 5));
}

TEST(PortfolioTest, TradeRangeGivesEachMemberItsStretch)
{
    Portfolio pf;
    Assemble(pf, {{1, 3, 5}, {2, 4}});

    // Positions are 1-based: 2 to 5 select combined indexes 1 to 4, that is slots 2 and 4 of
    // member 0 (its trades 1 and 2) and slots 1 and 3 of member 1 (its trades 0 and 1).
    pf.SetPortfolioTradeRange(2, 5);
    EXPECT_EQ(pf.combined.sequence.firstIndex, 1);
    EXPECT_EQ(pf.combined.sequence.lastIndex, 4);
    // Point counts are one more than the trades in range: 4 combined trades give 5, member 0's two
    // trades give 3.
    EXPECT_EQ(pf.combined.pointCount, 5);
    EXPECT_EQ(OrderOf(pf.combined.sequence), Range(1, 4));
    EXPECT_EQ(pf.members[0].sequence.firstIndex, 1);
    EXPECT_EQ(pf.members[0].sequence.lastIndex, 2);
    EXPECT_EQ(pf.members[1].sequence.firstIndex, 0);
    EXPECT_EQ(pf.members[1].sequence.lastIndex, 1);
    EXPECT_EQ(pf.members[0].pointCount, 3);

    // A reversed member keeps its order within the new range.
    pf.members[0].sequence.order = {2, 1};
    // Member 0's slots in range are combined 2 and 4; its reversed order puts trade 2 (combined 4)
    // first and trade 1 (combined 2) second, giving {1, 4, 3, 2}.
    pf.MapCombinedOrder();
    EXPECT_EQ(OrderOf(pf.combined.sequence), (std::vector<int32_t>{1, 4, 3, 2}));

    // Only combined slot 0 remains, which is member 0's trade 0, so member 1 is left with an empty
    // range.
    pf.SetPortfolioTradeRange(1, 1);
    EXPECT_EQ(pf.members[1].sequence.orderLength, 0);
    EXPECT_EQ(pf.members[1].sequence.lastIndex, -1);
    // Member 0's reversed order is replaced by the new range's order.
    EXPECT_EQ(OrderOf(pf.members[0].sequence), (std::vector<int32_t>{0}));

    // Positions beyond the combined trades are brought inside them.
    pf.SetPortfolioTradeRange(-3, 99);
    // -3 and 99 are clamped to the first and last positions, so every trade is in range again.
    EXPECT_EQ(pf.combined.sequence.orderLength, 5);
    EXPECT_EQ(pf.members[0].sequence.orderLength, 3);
    EXPECT_EQ(pf.members[1].sequence.orderLength, 2);
}

} // namespace
} // namespace keq
