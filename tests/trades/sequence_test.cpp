/*
 * Unit tests for Sequence: a list of trades with a range firstIndex..lastIndex and an order of
 * trade indexes over that range. They cover adding, resizing, setting the range, shuffling and
 * resampling, inserting, deleting, dates, accessors, copying, appending and loading documents in
 * several schema versions. Helpers build a list as a trade reader fills it, read back the order
 * and the profits it selects, and check that the stored slots match capacity and the order is
 * valid. Shuffle tests seed through CrtSrand so the expected orders are fixed. The serialization
 * fixture records message boxes and writes archives by hand in each layout.
 */
#include "trades/sequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <vector>

#include "platform/archive.h"
#include "platform/crt_random.h"
#include "platform/message_box_recorder.h"

namespace keq {
namespace {

using Order = std::vector<int32_t>;

const double kBaseDay = 43831.0; // 1 January 2020

// Reads each position through GetOrderAt, which gives 0 for positions outside the order.
Order OrderOf(const Sequence& s)
{
    Order o;
    for (int32_t p = 0; p < s.orderLength; ++p)
        o.push_back(s.GetOrderAt(p));
    return o;
}

// Profit/loss of the trades the order takes, position by position: the
// trades in use, independent of where they are stored.
std::vector<double> ProfitsInOrder(const Sequence& s)
{
    std::vector<double> v;
    for (int32_t p = 0; p < s.orderLength; ++p)
        v.push_back(s.trades.at(s.GetOrderAt(p)).profitLoss);
    return v;
}

void ExpectInvariant(const Sequence& s)
{
    // Stored slots must equal capacity, and HasValidOrder must accept the range and order; a
    // failure prints both.
    EXPECT_EQ(static_cast<int64_t>(s.trades.size()), s.capacity);
    EXPECT_TRUE(s.HasValidOrder())
        << "range " << s.firstIndex << ".." << s.lastIndex << " length " << s.orderLength;
}

// A negative entryDay, the default, leaves the entry date unset. Exit and entry days count from
// kBaseDay.
Trade MakeTrade(double profit, double exitDay, double entryDay = -1.0)
{
    Trade t;
    t.profitLoss = profit;
    t.hasProfitLoss = 1;
    t.exitDate = OleDate(kBaseDay + exitDay);
    if (entryDay >= 0.0)
        t.entryDate = OleDate(kBaseDay + entryDay);
    t.direction = 1;
    return t;
}

// n trades as a trade reader adds them: profit 10 * (i + 1), exit on day
// i + 1, entry on day i + 0.5; chronological.
Sequence ReadSequence(int n)
{
    // For example, i = 2 gives profit 30, entry on day 2.5 and exit on day 3. Resize first makes n
    // empty slots for AddTrade to fill.
    Sequence s;
    s.Resize(0, 0, n);
    for (int i = 0; i < n; ++i)
        s.AddTrade(10.0 * (i + 1), 1, 0.0, 1, 100.0, 1, OleDate(kBaseDay + i + 0.5), 101.0, 1,
                   OleDate(kBaseDay + i + 1), 0.0, 0, 0, "ES", 0.0, 1.0, TradeRegular);
    // Set by hand after the adds.
    s.chronological = 1;
    return s;
}

void SetOrderTo(Sequence& s, const Order& o, int32_t first, int32_t last)
{
    s.SetOrder(static_cast<int32_t>(o.size()), o.data(), first, last);
}

// ---------------------------------------------------------------- adding

TEST(SequenceAddTrade, DirectionAndSize)
{
    // Each row gives the size and direction passed and what is stored. The sign of the size gives
    // the direction unless a direction is passed. A zero size gives direction 1 for a regular
    // trade and 0 for a cost/fee or an add-with-amount.
    const struct {
        int32_t size, direction, type, storedSize, storedDirection;
    } cases[] = {
        {-3, 0, TradeRegular, 3, -1},
        {4, 0, TradeRegular, 4, 1},
        {0, 0, TradeCostFee, 0, 0},
        {0, 0, TradeRegular, 0, 1},
        {0, 0, TradeAddWithAmount, 0, 0},
        {5, -7, TradeRegular, 5, -1}, // a given direction wins over the size's sign
        {-5, 2, TradeRegular, 5, 1},
    };
    for (const auto& c : cases) {
        Sequence s;
        s.Resize(0, 0, 1);
        s.AddTrade(1.0, 1, 0.0, c.size, 0.0, 0, OleDate(), 0.0, 0, OleDate(), 0.0, 0, c.direction,
                   "", 0.0, 1.0, c.type);
        EXPECT_EQ(s.trades[0].size, c.storedSize) << c.size << " " << c.direction;
        EXPECT_EQ(s.trades[0].direction, c.storedDirection) << c.size << " " << c.direction;
    }
}

TEST(SequenceAddTrade, FillsTheRoomMadeByResizeAndGrowsAnOpenEndedRange)
{
    Sequence s;
    s.Resize(0, 0, 3);
    // Risk -20 is non-zero, so hasRisk becomes 1. The last two numeric arguments before the type
    // scale the prices.
    s.AddTrade(5.0, 1, -20.0, 2, 10.0, 1, OleDate(kBaseDay), 11.0, 1, OleDate(kBaseDay + 1), 9.5, 1,
               0, "CL", -0.75, 1.3, TradeRegular);
    EXPECT_EQ(s.tradeCount, 1);
    EXPECT_EQ(s.riskCount, 1);
    EXPECT_EQ(s.firstIndex, 0);
    EXPECT_EQ(s.lastIndex, 0);
    EXPECT_EQ(OrderOf(s), (Order{0}));
    const Trade& t = s.trades[0];
    EXPECT_EQ(t.risk, -20.0);
    EXPECT_EQ(t.hasRisk, 1);
    EXPECT_EQ(t.hasAtr, 1);
    EXPECT_EQ(t.symbol, "CL");
    // The entry price 10.0 times 1.3 gives 13.0, and the exit price 11.0 times 1.3 gives 14.3.
    EXPECT_DOUBLE_EQ(s.GetEntryPriceConverted(0), 13.0);
    EXPECT_DOUBLE_EQ(s.GetExitPriceConverted(0), 14.3);

    // The entry price flag is 0 here, so the converted entry price reads 0.
    s.AddTrade(1.0, 1, 0.0, 1, 0.0, 0, OleDate(), 0.0, 0, OleDate(), 0.0, 0, 0, "", 0.0, 1.0, 0);
    EXPECT_EQ(s.trades[1].hasRisk, 0);
    EXPECT_EQ(s.trades[1].hasAtr, 0);
    EXPECT_EQ(s.GetEntryPriceConverted(1), 0.0); // not given
    EXPECT_EQ(OrderOf(s), (Order{0, 1}));

    // A range that stops before the end does not take in new trades.
    s.SetRange(0, 0);
    s.AddTrade(1.0, 1, 0.0, 1, 0.0, 0, OleDate(), 0.0, 0, OleDate(), 0.0, 0, 0, "", 0.0, 1.0, 0);
    // The trade is counted and stored at index 2, but the range stays 0..0.
    EXPECT_EQ(s.tradeCount, 3);
    EXPECT_EQ(s.lastIndex, 0);
    EXPECT_EQ(OrderOf(s), (Order{0}));
}

TEST(SequenceAddTrade, RisksGoToTheirOwnSlots)
{
    Sequence s = ReadSequence(2);
    // The first flag keeps the trades and the second, 0, clears the risk entries; capacity becomes
    // 4.
    s.Resize(1, 0, 4); // keep trades, drop the risk entries
    EXPECT_EQ(s.riskCount, 0);
    // The risk goes to the next risk slot, index riskCount = 0, not to the new trade's own slot at
    // index 2.
    s.AddTrade(7.0, 1, 33.0, 1, 0.0, 0, OleDate(), 0.0, 0, OleDate(kBaseDay + 9), 0.0, 0, 0, "",
               0.0, 1.0, 0);
    EXPECT_EQ(s.trades[2].profitLoss, 7.0);
    EXPECT_EQ(s.trades[2].hasRisk, 0);
    EXPECT_EQ(s.trades[0].risk, 33.0); // the first risk entry
    EXPECT_EQ(s.trades[0].hasRisk, 1);
    EXPECT_EQ(s.riskCount, 1);
}

TEST(SequenceAddTrade, BeyondCapacityOnlyCountsAndSetCapacityMakesRoom)
{
    Sequence s;
    s.Resize(0, 0, 1);
    // Capacity is 1, so only slot 0 is written. Both counts still reach 3 and the open-ended range
    // grows to 0..2.
    for (int i = 0; i < 3; ++i)
        s.AddTrade(1.0 + i, 1, 2.0, 1, 0.0, 0, OleDate(), 0.0, 0, OleDate(), 0.0, 0, 0, "", 0.0,
                   1.0, 0);
    EXPECT_EQ(s.tradeCount, 3);
    EXPECT_EQ(s.riskCount, 3);
    EXPECT_EQ(s.capacity, 1);
    EXPECT_EQ(s.trades.size(), 1u);
    EXPECT_EQ(s.trades[0].profitLoss, 1.0);
    EXPECT_EQ(OrderOf(s), (Order{0, 1, 2}));

    // Growing to the larger count adds default slots, so the order's indexes 1 and 2 become valid.
    s.SetCapacity(std::max(s.tradeCount, s.riskCount));
    ExpectInvariant(s);
    EXPECT_EQ(s.GetDirection(2), 0); // a default slot, not stale memory
}

// ---------------------------------------------------------------- resizing

TEST(SequenceResize, KeepsTradesAndRisksAsAsked)
{
    Sequence s;
    s.Resize(0, 0, 3);
    // The zero risk leaves hasRisk at 0 for that trade, yet riskCount still counts all three adds.
    for (double risk : {5.0, 0.0, -8.0})
        s.AddTrade(1.0, 1, risk, 1, 0.0, 0, OleDate(), 0.0, 0, OleDate(), 0.0, 0, 0, "", 0.0, 1.0,
                   0);

    Sequence tradesOnly = s;
    // Trades kept, risk entries cleared, capacity raised to 5; the order over 0..2 survives.
    tradesOnly.Resize(1, 0, 5);
    EXPECT_EQ(tradesOnly.tradeCount, 3);
    EXPECT_EQ(tradesOnly.riskCount, 0);
    EXPECT_EQ(tradesOnly.capacity, 5);
    EXPECT_EQ(tradesOnly.trades[0].risk, 0.0);
    EXPECT_EQ(tradesOnly.trades[0].hasRisk, 0);
    EXPECT_EQ(OrderOf(tradesOnly), (Order{0, 1, 2}));

    Sequence both = s;
    both.Resize(1, 1, 5);
    EXPECT_EQ(both.riskCount, 3);
    EXPECT_EQ(both.trades[0].risk, 5.0);
    EXPECT_EQ(both.trades[1].hasRisk, 0);
    EXPECT_EQ(both.trades[2].risk, -8.0);
    EXPECT_EQ(both.trades[2].hasRisk, 1);
    ExpectInvariant(both);

    Sequence fresh = s;
    // Keeping nothing empties the range, giving lastIndex -1, and clears the slots that remain.
    fresh.Resize(0, 0, 4);
    EXPECT_EQ(fresh.tradeCount, 0);
    EXPECT_EQ(fresh.lastIndex, -1);
    EXPECT_EQ(fresh.orderLength, 0);
    EXPECT_EQ(fresh.trades[0].profitLoss, 0.0);

    s.chronological = 1;
    s.orderChanged = 1;
    // A capacity of zero clears everything, flags included, even though both keep flags are set.
    s.Resize(1, 1, 0);
    EXPECT_EQ(s.tradeCount + s.riskCount + s.capacity + s.orderLength, 0);
    EXPECT_EQ(s.lastIndex, -1);
    EXPECT_EQ(s.chronological + s.orderChanged, 0);
    EXPECT_TRUE(s.trades.empty());
}

// ---------------------------------------------------------------- range

TEST(SequenceSetRange, BuildsTheOrderInThreeParts)
{
    // The new order lists the range's indexes before the old range in index order. Then come the
    // old order's entries that fall in the new range, in their old order, then the indexes after
    // the old range. For example, the old order {5,3,6,4} over 3..6 and the new range 1..4 give 1,
    // 2, then 3, 4 filtered from the old order.
    const struct {
        int32_t start, end;
        Order expected;
    } cases[] = {
        {0, 9, {0, 1, 2, 5, 3, 6, 4, 7, 8, 9}},
        {4, 5, {5, 4}},
        {1, 4, {1, 2, 3, 4}},
        {5, 8, {5, 6, 7, 8}},
        {8, 9, {8, 9}},
        {0, 1, {0, 1}},
        {5, 4, {}},
    };
    for (const auto& c : cases) {
        Sequence s = ReadSequence(10);
        SetOrderTo(s, {5, 3, 6, 4}, 3, 6);
        s.SetRange(c.start, c.end);
        EXPECT_EQ(OrderOf(s), c.expected) << c.start << ".." << c.end;
        EXPECT_EQ(s.firstIndex, c.start);
        EXPECT_EQ(s.lastIndex, c.end);
        ExpectInvariant(s);
    }
}

TEST(SequenceSetRange, AResampledOrderStillGivesAWholeRange)
{
    Sequence s = ReadSequence(6);
    // The old order repeats 2 and lacks 3 and 4, so it is not a permutation of its range. Widening
    // it gives 1..5 in index order instead of carrying the repeats over.
    SetOrderTo(s, {2, 2, 5, 2}, 2, 5); // repeats, 3 and 4 missing
    s.SetRange(1, 5);
    EXPECT_EQ(OrderOf(s), (Order{1, 2, 3, 4, 5}));
    ExpectInvariant(s);
}

// ---------------------------------------------------------------- shuffling

TEST(SequenceRandomize, ShuffleIsReproducibleForASeed)
{
    Sequence s = ReadSequence(4);
    // The expected orders depend on the generator's draws after this seed. Changing how many
    // numbers a shuffle draws, or their order, changes them.
    CrtSrand(1);
    s.Randomize(0, 0);
    EXPECT_EQ(OrderOf(s), (Order{3, 2, 1, 0}));
    EXPECT_EQ(s.orderChanged, 1);

    Sequence ten = ReadSequence(10);
    CrtSrand(7);
    ten.Randomize(0, 0);
    EXPECT_EQ(OrderOf(ten), (Order{5, 4, 7, 6, 9, 3, 1, 8, 2, 0}));
}

// Past 32768 positions one draw takes two rand() values.
TEST(SequenceRandomize, LongOrdersDrawFromSeveralRandValues)
{
    Sequence s;
    const int32_t n = 100000;
    s.Resize(0, 0, n);
    // The counts are set directly on default slots; ResetOrder and SetRange then give an identity
    // order over all 100000 indexes.
    s.tradeCount = s.riskCount = n;
    s.ResetOrder();
    s.SetRange(0, n - 1);
    CrtSrand(7);
    s.Randomize(0, 0);
    const Order head(s.order.begin(), s.order.begin() + 8);
    // These values follow from the seed and from combining two draws per position.
    EXPECT_EQ(head, (Order{66009, 79237, 25031, 38104, 17095, 76479, 93300, 18135}));
    ExpectInvariant(s);
}

TEST(SequenceRandomize, ShuffleIsUniform)
{
    Sequence s = ReadSequence(3);
    std::map<Order, int> counts;
    CrtSrand(12345);
    // Three trades have six orders. 60000 runs give about 10000 each, and each must land between
    // 9500 and 10500.
    const int runs = 60000;
    for (int i = 0; i < runs; ++i) {
        s.Randomize(0, 0);
        ++counts[OrderOf(s)];
    }
    ASSERT_EQ(counts.size(), 6u);
    for (const auto& [order, count] : counts) {
        EXPECT_GT(count, runs / 6 * 0.95);
        EXPECT_LT(count, runs / 6 * 1.05);
    }
}

TEST(SequenceRandomize, ResampleReplacesOnlyTheLastPositions)
{
    Sequence three = ReadSequence(3);
    // With the resample count covering all three positions, the order stays 0,1,2, yet the list is
    // still marked changed.
    three.Randomize(1, 3);
    EXPECT_EQ(OrderOf(three), (Order{0, 1, 2}));
    EXPECT_EQ(three.orderChanged, 1);

    Sequence s = ReadSequence(10);
    SetOrderTo(s, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, 0, 9);
    CrtSrand(3);
    // Resampling two positions keeps positions 0..7 and refills positions 8 and 9. Positions 0..7
    // hold the values 9 down to 2, so each refill is at least 2.
    s.Randomize(1, 2);
    const Order o = OrderOf(s);
    EXPECT_EQ(Order(o.begin(), o.begin() + 8), (Order{9, 8, 7, 6, 5, 4, 3, 2}));
    for (int p : {8, 9})
        EXPECT_GE(o[p], 2) << p; // drawn from the values at positions 0..7
}

TEST(SequenceRandomize, GeneratedAdditionsKeepTheirPlace)
{
    for (int resample : {0, 1}) {
        Sequence s = ReadSequence(12);
        s.SetRange(2, 11);
        // Marked trades must stay at their own position, index minus firstIndex, because
        // firstIndex is 2 here.
        for (int fixed : {2, 6, 9})
            s.trades[fixed].isPeriodicAddWith = 1;
        CrtSrand(99);
        for (int run = 0; run < 20; ++run) {
            Sequence copy = s;
            copy.Randomize(resample, 3);
            for (int fixed : {2, 6})
                EXPECT_EQ(copy.GetOrderAt(fixed - copy.firstIndex), fixed) << resample;
            // Index 9 sits at position 7. Only a full shuffle is checked there, since with a count
            // of 3 resampling refills positions 7, 8 and 9.
            if (resample == 0) {
                EXPECT_EQ(copy.GetOrderAt(9 - copy.firstIndex), 9);
                ExpectInvariant(copy);
            }
        }
    }
}

TEST(SequenceKeepFixedTrades, SwapsTheDisplacedTradeIntoTheFreedPosition)
{
    Sequence s = ReadSequence(3);
    s.trades[1].isPeriodicAddWith = 1;
    // Trade 1 sits at position 2. Swapping positions 1 and 2 puts it back at position 1 and moves
    // trade 0 to position 2.
    SetOrderTo(s, {2, 0, 1}, 0, 2);
    s.KeepFixedTrades();
    EXPECT_EQ(OrderOf(s), (Order{2, 1, 0}));
}

// ---------------------------------------------------------------- inserting

TEST(SequenceInsertTrade, IntoANewSequence)
{
    Sequence s;
    // The first dated trade makes a new list chronological.
    s.InsertTrade(MakeTrade(5.0, 1.0));
    EXPECT_EQ(s.tradeCount, 1);
    EXPECT_EQ(s.chronological, 1);
    EXPECT_EQ(OrderOf(s), (Order{0}));
    ExpectInvariant(s);

    // An exit on day 0.5 comes before day 1, so the new trade takes index 0 and the order stays
    // 0,1.
    s.InsertTrade(MakeTrade(6.0, 0.5));
    EXPECT_EQ(s.trades[0].profitLoss, 6.0);
    EXPECT_EQ(OrderOf(s), (Order{0, 1}));
    ExpectInvariant(s);
}

TEST(SequenceInsertTrade, WithoutDatesAppendsAndGrowsAnOpenEndedRange)
{
    Sequence s = ReadSequence(3);
    // Exit day -1 is before every other exit, so the trade sorts to index 0. The range, which
    // covers the whole list, grows to 0..3.
    s.InsertTrade(MakeTrade(99.0, -1.0)); // earliest: joins the whole-list range
    EXPECT_EQ(s.lastIndex, 3);
    EXPECT_EQ(ProfitsInOrder(s), (std::vector<double>{99, 10, 20, 30}));
    Trade undated;
    undated.profitLoss = 77.0;
    // A default trade has no exit date: the list stops being chronological and the trade is
    // appended at index 4.
    s.InsertTrade(undated);
    EXPECT_EQ(s.chronological, 0);
    EXPECT_EQ(s.trades[4].profitLoss, 77.0);
    EXPECT_EQ(s.lastIndex, 4);
    ExpectInvariant(s);

    s.SetRange(0, 2);
    // The range 0..2 stops before the end, so the appended trade stays outside it; storage still
    // grows to 6.
    s.InsertTrade(undated);
    EXPECT_EQ(s.lastIndex, 2);
    EXPECT_EQ(s.tradeCount, 6);
    EXPECT_EQ(s.capacity, 6);
    ExpectInvariant(s);
}

TEST(SequenceInsertTrade, ChronologicalListSortsTheTradeIntoItsRange)
{
    Sequence s = ReadSequence(5); // exits on days 1..5
    // Day 2.5 falls between the exits on days 2 and 3, so the trade sorts to index 2.
    s.InsertTrade(MakeTrade(25.0, 2.5));
    EXPECT_EQ(s.trades[2].profitLoss, 25.0);
    EXPECT_EQ(OrderOf(s), (Order{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(ProfitsInOrder(s), (std::vector<double>{10, 20, 25, 30, 40, 50}));
    ExpectInvariant(s);

    // Equal exit dates: the new trade goes after the ones already there.
    s.InsertTrade(MakeTrade(21.0, 2.0));
    EXPECT_EQ(s.trades[1].profitLoss, 20.0);
    EXPECT_EQ(s.trades[2].profitLoss, 21.0);
    ExpectInvariant(s);
}

TEST(SequenceInsertTrade, BeforeTheRangeKeepsTheSameTradesInUse)
{
    Sequence s = ReadSequence(6); // profits 10..60
    s.SetRange(2, 4);
    // The range 2..4 with a shuffled order. Inserting before it must shift every index up by one
    // and leave the trades in use unchanged.
    SetOrderTo(s, {4, 2, 3}, 2, 4);
    const std::vector<double> before = ProfitsInOrder(s);

    s.InsertTrade(MakeTrade(5.0, 0.2)); // sorts to index 0
    EXPECT_EQ(s.trades[0].profitLoss, 5.0);
    EXPECT_EQ(s.firstIndex, 3);
    EXPECT_EQ(s.lastIndex, 5);
    // Each old index moved up by one: {4,2,3} becomes {5,3,4}.
    EXPECT_EQ(OrderOf(s), (Order{5, 3, 4}));
    EXPECT_EQ(ProfitsInOrder(s), before);
    ExpectInvariant(s);

    // Day 1.5 lands between the exits on days 1 and 2, again ahead of the range, which moves to
    // 4..6.
    s.InsertTrade(MakeTrade(15.0, 1.5)); // between the first two, still before
    EXPECT_EQ(ProfitsInOrder(s), before);
    EXPECT_EQ(s.firstIndex, 4);
    ExpectInvariant(s);

    // A range that runs to the end grows at its end, not at its front.
    Sequence tail = ReadSequence(6);
    tail.SetRange(2, 5);
    tail.InsertTrade(MakeTrade(5.0, 0.2));
    EXPECT_EQ(tail.firstIndex, 3);
    // The front insert moved the range to 3..6 with the same four profits. The day-9 trade then
    // joins at the end.
    EXPECT_EQ(ProfitsInOrder(tail), (std::vector<double>{30, 40, 50, 60}));
    tail.InsertTrade(MakeTrade(99.0, 9.0));
    EXPECT_EQ(ProfitsInOrder(tail), (std::vector<double>{30, 40, 50, 60, 99}));
    ExpectInvariant(tail);
}

TEST(SequenceInsertTrade, InsideAShuffledRangeFollowsTheTradesAndJoins)
{
    Sequence s = ReadSequence(6); // profits 10..60, exits days 1..6
    s.SetRange(1, 4);
    SetOrderTo(s, {4, 1, 3, 2}, 1, 4); // profits 50, 20, 40, 30

    // The trade takes index 3, inside 1..4. The old trades at 3 and 4 move to 4 and 5, the range
    // grows to 1..5, and the new index leads the order.
    s.InsertTrade(MakeTrade(35.0, 3.5)); // between day 3 and day 4: index 3
    EXPECT_EQ(s.firstIndex, 1);
    EXPECT_EQ(s.lastIndex, 5);
    EXPECT_EQ(ProfitsInOrder(s), (std::vector<double>{35, 50, 20, 40, 30}));
    ExpectInvariant(s);
}

TEST(SequenceInsertTrade, AfterARangeThatStopsEarlyLeavesItAlone)
{
    Sequence s = ReadSequence(5);
    s.SetRange(0, 2);
    // Day 9 sorts past index 2, beyond a range that stops early, so the order stays 0..2.
    s.InsertTrade(MakeTrade(99.0, 9.0));
    EXPECT_EQ(s.firstIndex, 0);
    EXPECT_EQ(s.lastIndex, 2);
    EXPECT_EQ(ProfitsInOrder(s), (std::vector<double>{10, 20, 30}));

    Sequence open = ReadSequence(5);
    open.InsertTrade(MakeTrade(99.0, 9.0));
    // An open-ended range takes in the late trade as index 5.
    EXPECT_EQ(open.lastIndex, 5);
    EXPECT_EQ(ProfitsInOrder(open).back(), 99.0);
    ExpectInvariant(open);
}

// ---------------------------------------------------------------- deleting

TEST(SequenceDeleteTrade, OrderFollowsTheTradesThatMoveDown)
{
    Sequence s = ReadSequence(5);
    SetOrderTo(s, {4, 0, 2, 1, 3}, 0, 4);
    // Numbers count from one: number 1 removes trades[0]. Order entries above it drop by one, so
    // {4,0,2,1,3} becomes {3,1,0,2}, and capacity shrinks to 4.
    s.DeleteTrade(1);
    EXPECT_EQ(s.firstIndex, 0);
    EXPECT_EQ(s.lastIndex, 3);
    EXPECT_EQ(OrderOf(s), (Order{3, 1, 0, 2}));
    EXPECT_EQ(s.tradeCount, 4);
    EXPECT_EQ(s.capacity, 4);
    EXPECT_EQ(s.trades[0].profitLoss, 20.0);
    ExpectInvariant(s);
}

TEST(SequenceDeleteTrade, BeforeAfterAndOutsideTheList)
{
    Sequence before = ReadSequence(6);
    before.SetRange(2, 4);
    SetOrderTo(before, {4, 2, 3}, 2, 4);
    const std::vector<double> inUse = ProfitsInOrder(before);
    // Removing index 0 before the range shifts it from 2..4 to 1..3, keeping the same profits in
    // use.
    before.DeleteTrade(1);
    EXPECT_EQ(before.firstIndex, 1);
    EXPECT_EQ(before.lastIndex, 3);
    EXPECT_EQ(ProfitsInOrder(before), inUse);
    ExpectInvariant(before);

    Sequence after = ReadSequence(6);
    after.SetRange(0, 2);
    // Number 6 is index 5, after the range 0..2, so the order is untouched while the count drops.
    after.DeleteTrade(6);
    EXPECT_EQ(OrderOf(after), (Order{0, 1, 2}));
    EXPECT_EQ(after.tradeCount, 5);
    ExpectInvariant(after);

    // Valid numbers run 1..tradeCount. 0, negatives and numbers past the count leave the list as
    // it was.
    for (int32_t number : {0, -3, 7}) {
        Sequence s = ReadSequence(6);
        s.DeleteTrade(number);
        EXPECT_EQ(s.tradeCount, 6) << number;
        EXPECT_EQ(s.capacity, 6) << number;
        ExpectInvariant(s);
    }
}

TEST(SequenceDeleteTrade, RecountsTheRiskEntries)
{
    Sequence s;
    s.Resize(0, 0, 4);
    // The risks 5, 0, 6, 0 give four risk entries. Deleting number 3 removes the 6, leaving only
    // trade 0 with a risk.
    for (double risk : {5.0, 0.0, 6.0, 0.0})
        s.AddTrade(1.0, 1, risk, 1, 0.0, 0, OleDate(), 0.0, 0, OleDate(), 0.0, 0, 0, "", 0.0, 1.0,
                   0);
    s.DeleteTrade(3);
    EXPECT_EQ(s.riskCount, 1);
    // The position counts from one: trade 0 at position 0 gives 1.
    EXPECT_EQ(s.GetLastRiskPosition(), 1);
}

// ---------------------------------------------------------------- dates

TEST(SequenceGetExitDates, PointDatesOfTheRangeInIndexOrder)
{
    Sequence s = ReadSequence(5);
    s.SetRange(1, 3);
    SetOrderTo(s, {3, 1, 2}, 1, 3);
    // Trade 3's entry on day 0.25 is the earliest in the range, so it becomes the first point.
    s.trades[3].entryDate = OleDate(kBaseDay + 0.25); // earliest entry of the range
    std::vector<OleDate> out(4);
    // The points are the earliest entry, then the exits of indexes 1..3 in index order, days 2, 3
    // and 4, whatever the shuffled order.
    s.GetExitDates(out);
    EXPECT_EQ(out[0], OleDate(kBaseDay + 0.25));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(out[i + 1], OleDate(kBaseDay + 2 + i)) << i;

    std::vector<OleDate> small(3);
    // Three points are too few for a three-trade range, which needs four.
    EXPECT_THROW(s.GetExitDates(small), std::invalid_argument);

    s.chronological = 0;
    // An undated list gives only null points.
    s.GetExitDates(out);
    for (const OleDate& d : out)
        EXPECT_TRUE(d.isNull());
}

TEST(SequenceGetExitDates, SameMomentStartsOneHourEarlier)
{
    Sequence s;
    for (int i = 0; i < 3; ++i)
        s.InsertTrade(MakeTrade(1.0, 4.0, 4.0));
    ASSERT_EQ(s.chronological, 1);
    std::vector<OleDate> out(4);
    s.GetExitDates(out);
    EXPECT_TRUE(out[0].isValid());
    EXPECT_EQ(out[0], OleDate(kBaseDay + 4.0 - 1.0 / 24.0));
    EXPECT_EQ(out[3], OleDate(kBaseDay + 4.0));
}

TEST(SequenceGetExitDates, EmptyRangeOrNoEntryDates)
{
    Sequence s = ReadSequence(4);
    // The range 2..1 is empty; its one point stays null.
    s.SetRange(2, 1);
    std::vector<OleDate> out(1);
    s.GetExitDates(out);
    EXPECT_TRUE(out[0].isNull());

    Sequence undatedEntries;
    undatedEntries.InsertTrade(MakeTrade(1.0, 2.0));
    undatedEntries.InsertTrade(MakeTrade(1.0, 3.0));
    std::vector<OleDate> pts(3);
    undatedEntries.GetExitDates(pts);
    EXPECT_EQ(pts[0], OleDate(kBaseDay + 2.0)); // the first exit, not the year 9999
}

TEST(SequenceDates, FirstEntryDateAndAccessorsOutsideTheList)
{
    Sequence s = ReadSequence(3);
    EXPECT_EQ(s.GetFirstEntryDate(), OleDate(kBaseDay + 0.5));
    for (Trade& t : s.trades)
        t.entryDate = OleDate();
    // With no entry dates the first entry date is 31 January 9999.
    EXPECT_EQ(s.GetFirstEntryDate(), OleDate::fromParts(9999, 1, 31));
    s.chronological = 0;
    // A non-chronological list gives an invalid date instead.
    EXPECT_EQ(s.GetFirstEntryDate().status(), OleDate::Status::Invalid);

    EXPECT_TRUE(s.GetEntryDate(-1).isValid()); // the current date and time
    // Index 3 is past the three trades, yet a valid date comes back.
    EXPECT_TRUE(s.GetExitDate(3).isValid());
    EXPECT_EQ(s.GetExitDate(2), OleDate(kBaseDay + 3));
}

TEST(SequenceDates, DateRangeErrorTexts)
{
    // Status 0 or below means missing or invalid exits, and 1 means identical dates. Any n of 2 or
    // more names trade number n - 1: 14 gives 13.
    const struct {
        int32_t status;
        const char* text;
    } cases[] = {
        {0, "Invalid date/time range for trades. Check for missing or invalid exit date(s)."},
        {-4, "Invalid date/time range for trades. Check for missing or invalid exit date(s)."},
        {1, "Invalid date/time range for trades. All entry and exit dates are identical."},
        {2,
         "Invalid date/time range for trades. One or more missing exit dates. Check trade number "
         "1"},
        {14,
         "Invalid date/time range for trades. One or more missing exit dates. Check trade number "
         "13"},
    };
    Sequence s;
    for (const auto& c : cases) {
        s.dateStatus = c.status;
        EXPECT_EQ(s.GetDateRangeError(), c.text);
    }
}

// ---------------------------------------------------------------- accessors

TEST(SequenceAccessors, PositionsAndIndexesOutsideGiveNeutralValues)
{
    Sequence s = ReadSequence(4);
    s.trades[2].tradeType = TradeAddWithPercent;
    s.trades[1].tradeType = TradeCostFee;
    s.trades[0].risk = 12.0;
    s.trades[0].hasRisk = 1;
    // Position 0 holds trade 2 and position 3 holds trade 1, the cost/fee.
    SetOrderTo(s, {2, 0, 3, 1}, 0, 3);

    // Positions outside 0..3 read as index 0.
    EXPECT_EQ(s.GetOrderAt(4), 0);
    EXPECT_EQ(s.GetOrderAt(-1), 0);
    EXPECT_EQ(s.GetTradeTypeAt(0), TradeAddWithPercent);
    EXPECT_EQ(s.IsAddWithdrawalAt(0), 1);
    EXPECT_EQ(s.IsAddWithdrawalAt(3), 0);
    EXPECT_EQ(s.GetTradeTypeAt(9), 0);
    // GetTradeTypeText takes an index, not a position. Index 1 is the cost/fee; index 4 is past
    // the list and reads as Regular.
    EXPECT_EQ(s.GetTradeTypeText(1), "Cost/Fee");
    EXPECT_EQ(s.GetTradeTypeText(4), "Regular");
    EXPECT_EQ(s.GetDirection(4), 0);
    EXPECT_EQ(s.GetSymbol(0), "ES");
    EXPECT_EQ(s.GetSymbol(-1), "");
    EXPECT_EQ(s.GetExitPriceConverted(7), 0.0);
    // Only trade 0 has a risk, and it sits at position 1, so the position counted from one is 2.
    EXPECT_EQ(s.GetLastRiskPosition(), 2); // trade 0 sits at position 1
}

// ---------------------------------------------------------------- copy, append

TEST(SequenceCopy, IsDeep)
{
    Sequence a = ReadSequence(3);
    SetOrderTo(a, {2, 0, 1}, 0, 2);
    a.orderChanged = 1;
    Sequence b;
    b.Copy(a);
    // Changing the source afterwards must not reach the copy.
    a.trades[0].profitLoss = -1.0;
    a.order[0] = 1;
    EXPECT_EQ(b.trades[0].profitLoss, 10.0);
    EXPECT_EQ(OrderOf(b), (Order{2, 0, 1}));
    EXPECT_EQ(b.orderChanged, 1);
    EXPECT_EQ(b.chronological, 1);
    ExpectInvariant(b);

    Sequence empty;
    b.Copy(empty);
    EXPECT_EQ(b.tradeCount + b.capacity + b.orderLength + b.lastIndex, 0);
}

TEST(SequenceAppend, ToAnEmptySequenceTakesOverTheRange)
{
    Sequence other = ReadSequence(4);
    // The appended list's range 1..2 and flags carry over to the empty list.
    other.SetRange(1, 2);
    other.orderChanged = 1;
    Sequence s;
    s.Append(other);
    EXPECT_EQ(s.tradeCount, 4);
    EXPECT_EQ(s.firstIndex, 1);
    EXPECT_EQ(s.lastIndex, 2);
    EXPECT_EQ(s.orderLength, 2);
    EXPECT_EQ(s.orderChanged, 1);
    EXPECT_EQ(s.chronological, 1);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(s.trades[i].sourceIndex, i);
    ExpectInvariant(s);
}

TEST(SequenceAppend, TwoChronologicalMembersMergeByExitDate)
{
    Sequence first;
    for (double day : {1.0, 3.0, 5.0}) {
        Trade t = MakeTrade(day, day);
        t.memberIndex = 0;
        first.InsertTrade(t);
    }
    Sequence second;
    for (double day : {2.0, 4.0, 6.0, 7.0}) {
        Trade t = MakeTrade(day, day);
        t.memberIndex = 1;
        second.InsertTrade(t);
    }
    // Day 7 lies outside member 1's range.
    second.SetRange(0, 2); // days 2, 4, 6 in use

    Sequence combined;
    // Append returns the list, so calls chain.
    combined.Append(first).Append(second);
    EXPECT_EQ(combined.tradeCount, 7);
    EXPECT_EQ(combined.chronological, 1);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(combined.trades[i].profitLoss, i + 1.0) << i;
    EXPECT_EQ(combined.firstIndex, 0);
    EXPECT_EQ(combined.lastIndex, 5); // day 6, the end of member 1's range
    EXPECT_EQ(OrderOf(combined), (Order{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(combined.trades[1].memberIndex, 1);
    // Day 2 was index 0 in member 1.
    EXPECT_EQ(combined.trades[1].sourceIndex, 0);
    ExpectInvariant(combined);
}

// ---------------------------------------------------------------- documents

class SequenceSerialize : public ::testing::Test {
protected:
    // Message boxes shown while a test runs go to recorder_ until the fixture is destroyed.
    void SetUp() override { install_ = std::make_unique<ScopedMessageBoxService>(recorder_); }

    // Moves the written bytes into a loading archive and sets the schema version the load follows.
    static Archive Loading(Archive& built, int version)
    {
        Archive ar = Archive::forLoading(built.takeBytes());
        ar.setObjectSchema(version);
        return ar;
    }
    static void WriteInts(Archive& ar, const std::vector<int32_t>& values)
    {
        for (int32_t v : values)
            ar.writeInt32(v);
    }
    // Old layouts open with a record of 48 doubles, written here as filler values.
    static void WriteLegacyStats(Archive& ar)
    {
        for (int i = 0; i < 48; ++i)
            ar.writeDouble(1.5 * i);
    }
    // One record per order entry: the entry, then three filler fields the load must step over.
    static void WriteLegacyPositions(Archive& ar, const Order& entries)
    {
        for (int32_t e : entries) {
            ar.writeInt32(e);
            ar.writeInt32(-7);
            ar.writeDouble(3.25);
            ar.writeDouble(-1.0);
        }
    }

    std::shared_ptr<MessageBoxRecorder> recorder_ = std::make_shared<MessageBoxRecorder>();
    std::unique_ptr<ScopedMessageBoxService> install_;
};

TEST_F(SequenceSerialize, CurrentLayoutRoundTrip)
{
    Sequence s = ReadSequence(6);
    s.SetRange(1, 4);
    SetOrderTo(s, {3, 1, 4, 2}, 1, 4);
    s.orderChanged = 1;
    s.dateStatus = 0;
    // riskCount differs from tradeCount, to show that both counts are stored separately.
    s.riskCount = 2;

    Archive out = Archive::forStoring();
    out.setObjectSchema(40000);
    s.Serialize(out);
    // A header of nine 32-bit values: trade count, risk count, capacity, order length, first and
    // last index, orderChanged, chronological and dateStatus. Then one 32-bit value per order
    // entry: 36 + 4 × 4 = 52 bytes. No trades are written.
    EXPECT_EQ(out.bytes().size(), 36u + 4u * 4u);

    Archive in = Loading(out, 40000);
    Sequence t;
    t.Serialize(in);
    EXPECT_TRUE(in.atEnd());
    EXPECT_EQ(in.objectSchema(), 40000);
    EXPECT_EQ(t.tradeCount, 6);
    EXPECT_EQ(t.riskCount, 2);
    EXPECT_EQ(t.capacity, 6);
    EXPECT_EQ(t.firstIndex, 1);
    EXPECT_EQ(t.lastIndex, 4);
    EXPECT_EQ(OrderOf(t), (Order{3, 1, 4, 2}));
    EXPECT_EQ(t.orderChanged, 1);
    EXPECT_EQ(t.chronological, 1);
    EXPECT_EQ(recorder_->count(), 0u);

    Sequence empty;
    Archive e = Archive::forStoring();
    e.setObjectSchema(40000);
    empty.Serialize(e);
    EXPECT_EQ(e.bytes().size(), 36u);
}

TEST_F(SequenceSerialize, Version30301And30000Headers)
{
    Archive v30301 = Archive::forStoring();
    // Header values: 3 trades, 5 risks, capacity 2, order length 3, range 0..2, not changed,
    // chronological, date status 4.
    WriteInts(v30301, {3, 5, 2, 3, 0, 2, 0, 1, 4});
    WriteInts(v30301, {1, 2, 0});
    Archive in = Loading(v30301, 30301);
    Sequence s;
    s.Serialize(in);
    EXPECT_TRUE(in.atEnd());
    EXPECT_EQ(s.capacity, 5); // the larger of the counts
    EXPECT_EQ(s.dateStatus, 4);
    EXPECT_EQ(OrderOf(s), (Order{1, 2, 0}));

    Archive v30000 = Archive::forStoring();
    // Version 30000 has eight header values and no date status. Loading resets dateStatus from 9
    // to 0.
    WriteInts(v30000, {4, 2, 3, 4, 0, 3, 1, 1});
    WriteInts(v30000, {3, 2, 1, 0});
    Archive in2 = Loading(v30000, 30000);
    Sequence t;
    t.dateStatus = 9;
    t.Serialize(in2);
    EXPECT_TRUE(in2.atEnd());
    EXPECT_EQ(t.capacity, 4);
    EXPECT_EQ(t.dateStatus, 0);
    EXPECT_EQ(t.orderChanged, 1);
    EXPECT_EQ(OrderOf(t), (Order{3, 2, 1, 0}));
}

// A current document keeps the list's counts, range and order; its trades
// are read again from the linked file. Until then the list holds no trades,
// so counts from a damaged document cost nothing, and the list only counts
// as whole once a read or ResetOrder has filled its slots.
TEST_F(SequenceSerialize, CurrentLayoutsHoldNoTradesUntilTheyAreRead)
{
    // 40 bytes claiming the largest list there may be.
    Archive huge = Archive::forStoring();
    // The header claims the largest counts, but the order holds one entry at index
    // kMaxStoredTrades - 1.
    WriteInts(huge,
              {Sequence::kMaxStoredTrades, Sequence::kMaxStoredTrades, Sequence::kMaxStoredTrades,
               1, Sequence::kMaxStoredTrades - 1, Sequence::kMaxStoredTrades - 1, 1, 1, 0});
    WriteInts(huge, {Sequence::kMaxStoredTrades - 1});
    Archive in = Loading(huge, 40000);
    Sequence s = ReadSequence(3);
    s.Serialize(in);
    EXPECT_TRUE(in.atEnd());
    // Loading allocates no trade slots and at most one order slot, whatever the counts claim.
    EXPECT_EQ(s.trades.capacity(), 0u);
    EXPECT_LE(s.order.capacity(), 1u);
    EXPECT_EQ(s.tradeCount, Sequence::kMaxStoredTrades);
    EXPECT_EQ(OrderOf(s), (Order{Sequence::kMaxStoredTrades - 1}));
    EXPECT_EQ(s.orderChanged, 1);
    EXPECT_FALSE(s.HasValidOrder());
    EXPECT_EQ(recorder_->count(), 0u);

    // The trade file's read replaces the list.
    s.Resize(0, 0, 2);
    s.AddTrade(5.0, 1, 0.0, 1, 0.0, 0, OleDate(), 0.0, 0, OleDate(kBaseDay), 0.0, 0, 0, "", 0.0,
               1.0, 0);
    s.AddTrade(6.0, 1, 0.0, 1, 0.0, 0, OleDate(), 0.0, 0, OleDate(kBaseDay + 1), 0.0, 0, 0, "", 0.0,
               1.0, 0);
    EXPECT_EQ(OrderOf(s), (Order{0, 1}));
    ExpectInvariant(s);

    // A list kept without its file: ResetOrder gives it default trades.
    for (int version : {40000, 30000}) {
        Archive b = Archive::forStoring();
        // Header values: 5 trades, 2 risks, capacity 4, order length 3, range 1..3. Capacity
        // becomes 5, the larger count.
        WriteInts(b, {5, 2, 4, 3, 1, 3, 1, 1});
        // A dateStatus value exists only from version 30301 on.
        if (version >= 30301)
            b.writeInt32(0);
        WriteInts(b, {3, 1, 2});
        Archive in2 = Loading(b, version);
        Sequence t;
        t.Serialize(in2);
        EXPECT_EQ(t.capacity, 5) << version;
        EXPECT_FALSE(t.HasValidOrder()) << version;
        // ResetOrder fills all five slots with default trades and builds the order for the range
        // 1..3.
        t.ResetOrder();
        EXPECT_EQ(OrderOf(t), (Order{1, 2, 3})) << version;
        EXPECT_EQ(t.trades[4].currencyConv, 1.0) << version;
        EXPECT_EQ(t.trades[4].hasProfitLoss, 0) << version;
        ExpectInvariant(t);
    }
}

TEST_F(SequenceSerialize, Version20000EmbedsTradesAndTheOldHeader)
{
    Archive b = Archive::forStoring();
    WriteLegacyStats(b);
    // Eight header values in the old order, then a string the load skips, a point value and three
    // more settings.
    WriteInts(b, {3, 3, 3, 3, 99, 0, 2, 1});
    b.writeString("ignored");
    b.writeDouble(50.0);
    WriteInts(b, {1, 2, 1});
    // The first value of each record gives the order entry, so the order loads as 2, 0, 1.
    WriteLegacyPositions(b, {2, 0, 1});
    for (int i = 0; i < 3; ++i) {
        // Each trade record is five doubles, profit first. Profits are 100, 200 and 300.
        for (double d : {100.0 * (i + 1), 0.0, 10.0, 11.0, 9.0})
            b.writeDouble(d);
        // Of the seven ints, the first becomes the size. The second is the direction, -1 for trade
        // 1. The fourth is set only for trade 0, which loads with hasRisk 1.
        WriteInts(b, {2, i == 1 ? -1 : 1, 1, i == 0 ? 1 : 0, 1, 1, 0});
    }
    Archive in = Loading(b, 20000);
    Sequence s;
    s.Serialize(in);
    EXPECT_TRUE(in.atEnd());
    EXPECT_EQ(s.tradeCount, 3);
    EXPECT_EQ(OrderOf(s), (Order{2, 0, 1}));
    EXPECT_EQ(s.orderChanged, 1);
    EXPECT_EQ(s.chronological, 0);
    EXPECT_EQ(s.legacyPointValue, 50.0);
    EXPECT_EQ(s.legacyProfitFromPrices, 1);
    EXPECT_EQ(s.legacyDefaultSize, 2);
    EXPECT_EQ(s.legacyResultsInPercent, 1);
    EXPECT_EQ(s.trades[2].profitLoss, 300.0);
    EXPECT_EQ(s.trades[1].direction, -1);
    EXPECT_EQ(s.trades[0].hasRisk, 1); // kept as stored, although risk is 0
    EXPECT_EQ(s.trades[0].size, 2);
    ExpectInvariant(s);
}

TEST_F(SequenceSerialize, Version10000AndOtherOldLayouts)
{
    for (int version : {10000, 29999}) {
        Archive b = Archive::forStoring();
        if (version == 10000)
            WriteLegacyStats(b);
        // The third header value, 3, is the slot count that version 10000 stores.
        WriteInts(b, {2, 2, 3, 2, /*k*/ 2, 0, 1, 0});
        b.writeString("x");
        WriteLegacyPositions(b, {1, 0});
        b.writeDouble(1.0);
        b.writeDouble(2.0);
        // These three ints are read and not checked here.
        WriteInts(b, {0, 0, 0}); // tradeCount + 1 values
        if (version == 10000)
            for (double d : {25.0, 0.0, -40.0, -15.0, 0.0, 0.0})
                b.writeDouble(d);
        Archive in = Loading(b, version);
        Sequence s;
        s.Serialize(in);
        EXPECT_TRUE(in.atEnd()) << version;
        // Version 10000 stores its three slots; the other layouts store
        // none, so only the two counted trades are made.
        EXPECT_EQ(s.capacity, version == 10000 ? 3 : 2);
        EXPECT_EQ(OrderOf(s), (Order{1, 0}));
        if (version == 10000) {
            EXPECT_EQ(s.trades[0].profitLoss, 25.0);
            EXPECT_EQ(s.trades[0].hasRisk, 0);
            EXPECT_EQ(s.trades[1].risk, -15.0);
            EXPECT_EQ(s.trades[1].hasRisk, 1);
            EXPECT_EQ(s.trades[2].hasProfitLoss, 1);
        } else {
            EXPECT_EQ(s.trades[0].hasProfitLoss, 0);
        }
        ExpectInvariant(s);
    }
}

TEST_F(SequenceSerialize, DamagedHeadersThrowAndLeaveTheSequenceAlone)
{
    const struct {
        const char* what;
        int version;
        std::vector<int32_t> header;
    } cases[] = {
        {"negative count", 40000, {-1, 0, 0, 0, 0, -1, 0, 0, 0}},
        {"huge capacity", 40000, {1, 1, 2'000'000'000, 1, 0, 0, 0, 0, 0}},
        {"range longer than the order", 40000, {5, 5, 5, 2, 0, 4, 0, 0, 0}},
        {"range past the trades", 40000, {3, 3, 3, 3, 2, 4, 0, 0, 0}},
        {"negative first index", 30000, {3, 3, 3, 3, -1, 1, 0, 0}},
        {"order longer than the data", 10000, {2, 2, 2, 2, 0, 0, 1, 0}},
        {"more trades than stored", 20000, {2'000'000, 0, 0, 0, 0, 0, -1, 0}},
        {"more risks than stored", 10000, {0, 2'000'000, 1, 0, 0, 0, -1, 0}},
    };
    for (const auto& c : cases) {
        Archive b = Archive::forStoring();
        if (c.version < 30000)
            WriteLegacyStats(b);
        WriteInts(b, c.header);
        if (c.version < 30000)
            b.writeString("");
        // Zeros follow the header so that each failure comes from the count checks, not from
        // running out of data.
        for (int i = 0; i < 8; ++i)
            b.writeInt32(0);
        Archive in = Loading(b, c.version);
        Sequence s = ReadSequence(2);
        try {
            s.Serialize(in);
            ADD_FAILURE() << c.what << ": no exception";
        } catch (const ArchiveException& e) {
            // Every case must throw with the BadCount cause, and the list must keep its two
            // trades.
            EXPECT_EQ(e.cause(), ArchiveException::Cause::BadCount) << c.what;
        }
        EXPECT_EQ(s.tradeCount, 2) << c.what;
        ExpectInvariant(s);
    }
}

TEST_F(SequenceSerialize, TruncatedOrScrambledOrderGivesTheIdentityWithAMessage)
{
    Archive shortOrder = Archive::forStoring();
    WriteInts(shortOrder, {10, 10, 10, 10, 0, 9, 1, 1, 0});
    // Ten entries are claimed but only three stored. The load falls back to an identity order over
    // 0..9 and shows one message.
    WriteInts(shortOrder, {9, 8, 7});
    Archive in = Loading(shortOrder, 40000);
    Sequence s;
    s.Serialize(in);
    EXPECT_EQ(OrderOf(s), (Order{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    ASSERT_EQ(recorder_->count(), 1u);
    EXPECT_EQ(recorder_->last().text, "Data not read. Incompatible file contents.");
    EXPECT_EQ(recorder_->last().caption, "KEQ");
    EXPECT_EQ(recorder_->last().icon, MbIconExclamation);

    // A repeat, an index past the range 1..3 and a negative index each give the identity order
    // 1,2,3 with a message, four messages in all.
    for (const Order& bad : {Order{2, 2, 3}, Order{1, 2, 9}, Order{-1, 2, 3}}) {
        Archive b = Archive::forStoring();
        WriteInts(b, {5, 5, 5, 3, 1, 3, 1, 1, 0});
        WriteInts(b, {bad[0], bad[1], bad[2]});
        Archive in2 = Loading(b, 40000);
        Sequence t;
        t.Serialize(in2);
        EXPECT_EQ(OrderOf(t), (Order{1, 2, 3}));
    }
    EXPECT_EQ(recorder_->count(), 4u);
}

TEST_F(SequenceSerialize, LegacyScrambledOrderOrShortTradesThrow)
{
    Archive b = Archive::forStoring();
    WriteLegacyStats(b);
    WriteInts(b, {2, 2, 2, 2, 0, 0, 1, 0});
    b.writeString("");
    b.writeDouble(1.0);
    WriteInts(b, {0, 1, 0});
    // The old layout repeats index 1 in its order; here the load throws instead of showing a
    // message.
    WriteLegacyPositions(b, {1, 1});
    for (int i = 0; i < 2; ++i) {
        for (int d = 0; d < 5; ++d)
            b.writeDouble(0.0);
        WriteInts(b, {0, 0, 0, 0, 0, 0, 0});
    }
    Archive in = Loading(b, 20000);
    Sequence s;
    EXPECT_THROW(s.Serialize(in), ArchiveException);

    Archive cut = Archive::forStoring();
    WriteLegacyStats(cut);
    WriteInts(cut, {2, 2, 2, 2, 0, 0, 1, 0});
    cut.writeString("");
    cut.writeDouble(1.0);
    WriteInts(cut, {0, 1, 0});
    WriteLegacyPositions(cut, {0, 1});
    cut.writeDouble(5.0); // trades cut short
    Archive in2 = Loading(cut, 20000);
    Sequence t;
    EXPECT_THROW(t.Serialize(in2), ArchiveException);

    Archive stats = Archive::forStoring();
    // The archive ends inside the 48-double record. Like the cases above, the load throws without
    // a message box.
    stats.writeDouble(1.0); // ends inside the statistics record
    Archive in3 = Loading(stats, 10000);
    EXPECT_THROW(t.Serialize(in3), ArchiveException);
    EXPECT_EQ(recorder_->count(), 0u);
}

} // namespace
} // namespace keq
