// Appending many lists at once gives what appending them one by one gives:
// the same trades in the same places, the same range, order and flags.
#include "trades/sequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace keq {
namespace {

// Day zero for every exit date in this file; each drawn day is added to it.
const double kFirstDay = 43831.0; // 1 January 2020

// A member's list: n trades (exit dates drawn from few days so that equal
// dates are common, in date order when chronological), the given range,
// every trade marked with the member.
Sequence MakePart(std::mt19937& rng, int32_t member, int32_t n, bool chronological,
                  bool sorted = true)
{
    Sequence s;
    std::vector<double> days(static_cast<size_t>(n));
    // Each day is 0..11 past kFirstDay. With up to nine trades per part and only twelve days,
    // several parts often share an exit date, so the same dates recur across the lists being
    // joined.
    for (double& d : days)
        d = static_cast<double>(rng() % 12);
    // Dates are sorted only when the part is both chronological and asked to be sorted. With
    // sorted false, a list marked chronological keeps its dates in draw order.
    if (chronological && sorted)
        std::sort(days.begin(), days.end());
    s.trades.resize(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        Trade& t = s.trades[static_cast<size_t>(i)];
        // Profit tells member and position apart. For example, member 3, trade 4 gets 3004.0, so
        // ExpectSameList can see which trade ended up in which slot.
        t.profitLoss = member * 1000.0 + i;
        t.hasProfitLoss = 1;
        t.exitDate = OleDate(kFirstDay + days[static_cast<size_t>(i)]);
        t.memberIndex = member;
    }
    // The stored slots, trade count and risk count all equal n, so nothing is left over past the
    // trades.
    s.tradeCount = s.riskCount = s.capacity = n;
    s.chronological = chronological ? 1 : 0;
    // About three in four non-empty parts get a random range and shuffled order. The rest, and
    // every empty part, get the empty range 0..-1.
    if (n > 0 && rng() % 4 != 0) {
        const auto first = static_cast<int32_t>(rng() % static_cast<uint32_t>(n));
        // first lies in 0..n-1 and last in first..n-1, so the range never leaves the list. For
        // example, n = 5 and first = 2 give last = 2 + (rng() % 3), one of 2, 3 or 4.
        const auto last = first + static_cast<int32_t>(rng() % static_cast<uint32_t>(n - first));
        std::vector<int32_t> order;
        for (int32_t i = first; i <= last; ++i)
            order.push_back(i);
        // The order holds each index of the range exactly once, in shuffled order.
        std::shuffle(order.begin(), order.end(), rng);
        s.SetOrder(static_cast<int32_t>(order.size()), order.data(), first, last);
    } else {
        s.SetOrder(0, nullptr, 0, -1);
    }
    // A random orderChanged checks that both ways of appending carry the flag over alike.
    s.orderChanged = static_cast<int32_t>(rng() % 2);
    return s;
}

void ExpectSameList(const Sequence& got, const Sequence& want)
{
    // An ASSERT here stops the comparison before the per-trade loop when the counts differ.
    ASSERT_EQ(got.tradeCount, want.tradeCount);
    EXPECT_EQ(got.riskCount, want.riskCount);
    EXPECT_EQ(got.capacity, want.capacity);
    // Checked with ASSERT so the loop below never indexes past either vector.
    ASSERT_EQ(got.trades.size(), want.trades.size());
    for (size_t i = 0; i < want.trades.size(); ++i) {
        EXPECT_EQ(got.trades[i].profitLoss, want.trades[i].profitLoss) << "trade " << i;
        EXPECT_EQ(got.trades[i].sourceIndex, want.trades[i].sourceIndex) << "trade " << i;
        EXPECT_EQ(got.trades[i].memberIndex, want.trades[i].memberIndex) << "trade " << i;
    }
    EXPECT_EQ(got.firstIndex, want.firstIndex);
    EXPECT_EQ(got.lastIndex, want.lastIndex);
    EXPECT_EQ(got.orderLength, want.orderLength);
    // Only the first orderLength entries count; anything stored past them is not compared.
    EXPECT_EQ(std::vector<int32_t>(got.order.begin(), got.order.begin() + got.orderLength),
              std::vector<int32_t>(want.order.begin(), want.order.begin() + want.orderLength));
    EXPECT_EQ(got.chronological, want.chronological);
    EXPECT_EQ(got.dateStatus, want.dateStatus);
    EXPECT_EQ(got.orderChanged, want.orderChanged);
}

// One scenario of the test: how many parts are joined, their largest size, how often a part is
// undated, and whether appending starts from an empty list.
struct Shape {
    const char* name;
    int parts;
    int maxTrades;
    // With n greater than zero, each part is undated with odd one in n. For example, 3 makes about
    // one part in three non-chronological.
    int nonChronologicalInOneIn; // 0: every part chronological
    bool startEmpty;
    // A list marked chronological whose dates are not in order (a damaged
    // document): its range can end before it begins once sorted.
    bool unsortedDates = false;
};

TEST(SequenceAppendAll, GivesWhatAppendingOneByOneGives)
{
    // The shapes cover empty and non-empty starts, undated members, one member, many tiny members,
    // and chronological lists whose dates are out of order.
    const Shape shapes[] = {
        {"chronological members", 6, 9, 0, true},
        {"some members undated", 6, 9, 3, true},
        {"onto a list that holds trades", 5, 7, 0, false},
        {"onto a list, some undated", 5, 7, 4, false},
        {"single member", 1, 9, 0, true},
        {"many small members", 40, 3, 0, true},
        {"dates out of order", 5, 8, 0, true, true},
        {"dates out of order, onto a list", 4, 8, 3, false, true},
    };
    // A fixed seed makes every run draw the same lists, so a failure repeats.
    std::mt19937 rng(20240611);
    for (const Shape& shape : shapes) {
        for (int round = 0; round < 150; ++round) {
            SCOPED_TRACE(std::string(shape.name) + ", round " + std::to_string(round));
            std::vector<Sequence> parts;
            for (int k = 0; k < shape.parts; ++k) {
                const bool chronological = shape.nonChronologicalInOneIn == 0 ||
                    rng() % static_cast<uint32_t>(shape.nonChronologicalInOneIn) != 0;
                // Members without trades happen (a file that failed to read).
                const auto n = static_cast<int32_t>(rng() % (shape.maxTrades + 1));
                parts.push_back(
                    MakePart(rng, k, n, chronological, !shape.unsortedDates || rng() % 2 == 0));
            }
            Sequence start;
            if (!shape.startEmpty) {
                // The start list is member 99 with 1..6 trades, chronological in about two of
                // three rounds.
                start = MakePart(rng, 99, 1 + static_cast<int32_t>(rng() % 6), rng() % 3 != 0,
                                 !shape.unsortedDates);
                // The start's trades get sourceIndex equal to their slot, the value Append gives
                // trades taken from a list.
                for (int32_t i = 0; i < start.tradeCount; ++i)
                    start.trades[static_cast<size_t>(i)].sourceIndex = i;
            }

            // Both results begin from the same copy of start; only the way of appending differs.
            Sequence oneByOne = start;
            for (const Sequence& p : parts)
                oneByOne.Append(p);
            Sequence atOnce = start;
            std::vector<const Sequence*> pointers;
            for (const Sequence& p : parts)
                pointers.push_back(&p);
            atOnce.AppendAll(pointers);
            ExpectSameList(atOnce, oneByOne);
            // Stops at the first failing round, so one fault does not repeat through every
            // remaining round.
            if (::testing::Test::HasFailure())
                return;
        }
    }
}

TEST(SequenceAppendAll, NothingToAppendLeavesTheListAlone)
{
    std::mt19937 rng(7);
    Sequence s = MakePart(rng, 0, 5, true);
    const Sequence before = s;
    Sequence empty;
    // A null pointer and an empty list are both given. Neither may change the list, so it must
    // compare equal to its earlier copy.
    const Sequence* none[] = {nullptr, &empty};
    s.AppendAll(none);
    ExpectSameList(s, before);
}

} // namespace
} // namespace keq
