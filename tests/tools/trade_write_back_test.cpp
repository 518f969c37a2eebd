// Writing the working list back: order and range through the re-sort,
// date classification, the name and locales, layout columns, and a trade
// file that reads back equal.
#include "dialogs/tools/core/trade_write_back.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>

#include "support/market_system_fixtures.h"

namespace keq::tools {
namespace {

using test::D;
using test::LoadFreshTrades;
using test::T;

// Builds a working list from a copy of the trades, with positions first..last as the range. The
// order holds absolute indices into the trades, so {2, 1} over range 1..2 runs the day-2 trade
// before the day-1 trade.
TradeWorkingList Working(const std::vector<Trade>& trades, int first, int last,
                         std::vector<int32_t> order)
{
    TradeWorkingList l;
    l.trades() = trades;
    l.setRange(first, last, std::move(order));
    return l;
}

// Sorting the exits on days 3, 1, 2, 4 to days 1, 2, 3, 4 moves the day-1 trade from index 1 to 0
// and the day-2 trade from index 2 to 1. The range becomes 0..1, and the order {2, 1} maps to {1,
// 0}, so day 2 still runs first.
TEST(TradeWriteBack, OutOfSequenceSortsOnceAndRemapsTheRange)
{
    MarketSystem ms;
    ms.Reset(1, 0, 0, 0, 1, 0);
    ms.name = "Trend";
    ms.accountLcid = kLcidGerman;
    ms.fileLcid = kLcidGerman;
    // Exits on days 3, 1, 2, 4; the range holds the trades of days 1 and 2.
    auto l = Working({T().pl(3).dates(D(3), D(3)), T().pl(1).dates(D(1), D(1)),
                      T().pl(2).dates(D(2), D(2)), T().pl(4).dates(D(4), D(4))},
                     1, 2, {2, 1});
    int notices = 0;
    // The callback counts notices; the out-of-sequence list must raise exactly one.
    WriteBackTrades(ms, l, [&] { ++notices; });
    EXPECT_EQ(notices, 1);
    const auto& s = ms.sequence;
    ASSERT_EQ(s.tradeCount, 4);
    EXPECT_EQ(s.trades[0].profitLoss, 1);
    EXPECT_EQ(s.trades[1].profitLoss, 2);
    EXPECT_EQ(s.trades[2].profitLoss, 3);
    // The same two trades stay in use, in the same order.
    EXPECT_EQ(s.firstIndex, 0);
    EXPECT_EQ(s.lastIndex, 1);
    EXPECT_EQ(test::OrderOf(s), (std::vector<int32_t>{1, 0}));
    EXPECT_TRUE(s.HasValidOrder());
    EXPECT_EQ(s.chronological, 1);
    // The write-back must leave the system's name and both locales as they were.
    EXPECT_EQ(ms.name, "Trend");
    EXPECT_EQ(ms.accountLcid, kLcidGerman);
    EXPECT_EQ(ms.fileLcid, kLcidGerman);
    // Writing back marks the trades as unsaved.
    EXPECT_EQ(ms.tradesUnsaved, 1);
}

// A list run in its natural order runs by exit date once sorted: the same
// trades stay in the range, the order stays natural and unchanged.
TEST(TradeWriteBack, ANaturalOrderRunsTheTradesByExitDateAfterTheSort)
{
    // sortedLast is the last position the range covers once the trades are sorted by exit date.
    struct Case {
        const char* name;
        int first, last;
        std::vector<int32_t> order;
        int32_t sortedLast; // of the range after the sort
    };
    // Exits on days 3, 1, 2, 4.
    const Case cases[] = {
        {"the whole list", 0, 3, {0, 1, 2, 3}, 3},
        // The trades of days 3 and 1: the day-2 trade now lies between them.
        {"the first two trades", 0, 1, {0, 1}, 2},
    };
    for (const Case& c : cases) {
        MarketSystem ms;
        ms.Reset(1, 0, 0, 0, 1, 0);
        // In the second case, range 0..1 holds days 3 and 1. After the sort those sit at indices 2
        // and 0, so the range must widen to 0..2 and take in the day-2 trade.
        auto l = Working({T().pl(3).dates(D(3), D(3)), T().pl(1).dates(D(1), D(1)),
                          T().pl(2).dates(D(2), D(2)), T().pl(4).dates(D(4), D(4))},
                         c.first, c.last, c.order);
        int notices = 0;
        WriteBackTrades(ms, l, [&] { ++notices; });
        const auto& s = ms.sequence;
        EXPECT_EQ(notices, 1) << c.name;
        ASSERT_EQ(s.tradeCount, 4) << c.name;
        EXPECT_EQ(s.firstIndex, 0) << c.name;
        EXPECT_EQ(s.lastIndex, c.sortedLast) << c.name;
        // The expected order is the identity 0..sortedLast.
        std::vector<int32_t> natural(c.sortedLast + 1);
        std::iota(natural.begin(), natural.end(), 0);
        EXPECT_EQ(test::OrderOf(s), natural) << c.name;
        // Position p runs the trade of day p + 1.
        for (int32_t p = 0; p <= c.sortedLast; ++p)
            EXPECT_EQ(s.trades[s.GetOrderAt(p)].profitLoss, p + 1) << c.name;
        // A natural order that only widens with the sort does not count as a changed order.
        EXPECT_EQ(s.orderChanged, 0) << c.name;
        EXPECT_TRUE(s.HasValidOrder()) << c.name;
    }
}

// Each case runs its whole list in natural order and checks the date status and chronological flag
// the write-back derives. The bare status numbers are compared as they stand.
TEST(TradeWriteBack, DateClassification)
{
    const OleDate none;
    struct Case {
        const char* name;
        std::vector<Trade> trades;
        int status;
        int chronological;
        bool entriesFilled;
    };
    const Case cases[] = {
        {"missing exit at index 3",
         {T().dates(D(1), D(1)), T().dates(D(2), D(2)), T().dates(D(3), D(3)),
          T().dates(none, none)},
         5,
         0,
         false},
        {"exits within a second, entries missing",
         {T().dates(none, D(1)), T().dates(D(1), D(1))},
         1,
         0,
         false},
        {"exits identical, entries a day earlier",
         {T().dates(D(1), D(2)), T().dates(D(1), D(2))},
         0,
         1,
         false},
        {"exits spread, entries missing are filled",
         {T().dates(none, D(1)), T().dates(none, D(3))},
         0,
         1,
         true},
    };
    for (const Case& c : cases) {
        MarketSystem ms;
        const int n = static_cast<int>(c.trades.size());
        std::vector<int32_t> order(n);
        for (int i = 0; i < n; ++i)
            order[i] = i;
        int notices = 0;
        WriteBackTrades(ms, Working(c.trades, 0, n - 1, order), [&] { ++notices; });
        EXPECT_EQ(ms.sequence.dateStatus, c.status) << c.name;
        EXPECT_EQ(ms.sequence.chronological, c.chronological) << c.name;
        // The first trade's entry date is valid afterwards only if it was valid before, or if the
        // case expects missing entries to be filled.
        EXPECT_EQ(ms.sequence.trades[0].entryDate.isValid(),
                  c.entriesFilled || c.trades[0].entryDate.isValid())
            << c.name;
        // None of these lists trips the out-of-sequence notice.
        EXPECT_EQ(notices, 0) << c.name;
    }
}

// The layout starts with only the profit/loss column. The write-back appends entry date, exit date
// and symbol after it, in that order. Only the first trade has a symbol, and the column is still
// added.
TEST(TradeWriteBack, LayoutGainsColumnsInOrder)
{
    MarketSystem ms;
    ms.tradesFileFormat.columnCodes[0] = ColProfitLoss;
    ms.tradesFileFormat.columnCount = 1;
    auto l = Working({T().pl(1).symbol("ES").dates(D(1), D(2)), T().pl(2).dates(D(2), D(3))}, 0, 1,
                     {0, 1});
    // An empty callback is passed because this list is already in exit order.
    WriteBackTrades(ms, l, {});
    const auto& f = ms.tradesFileFormat;
    ASSERT_EQ(f.columnCount, 4);
    EXPECT_EQ(f.columnCodes[1], ColEntryDate);
    EXPECT_EQ(f.columnCodes[2], ColExitDate);
    EXPECT_EQ(f.columnCodes[3], ColSymbol);
}

// Both trades are short and of size 3, so the layout must gain the long/short and size columns.
// Saving the file and reading it back then shows that those columns carry the values.
TEST(TradeWriteBack, AllShortSingleSizeListReadsBackEqual)
{
    MarketSystem ms;
    ms.Reset(1, 0, 0, 0, 1, 0);
    auto l = Working({T().pl(10).size(3).dir(-1).dates(D(1), D(2)),
                      T().pl(-4).size(3).dir(-1).dates(D(2), D(3))},
                     0, 1, {0, 1});
    WriteBackTrades(ms, l, {});
    EXPECT_TRUE(ms.tradesFileFormat.HasColumn(ColLongShort));
    EXPECT_TRUE(ms.tradesFileFormat.HasColumn(ColSize));

    const auto dir = std::filesystem::temp_directory_path() / "keq_tools_writeback";
    std::filesystem::create_directories(dir);
    const auto path = (dir / "trades.csv").string();
    // Removes a file left by an earlier run, so the save and the read see only this test's output.
    std::filesystem::remove(path);
    ms.tradesFilePath = path;
    ms.tradesFromFile = 1;
    ASSERT_EQ(ms.SaveTradesFile(dir.string()), 1);

    MarketSystem back;
    back.Reset(1, 0, 0, 0, 1, 0);
    // The reader uses the writer's locales, so numbers and dates are parsed the way they were
    // written.
    back.accountLcid = ms.accountLcid;
    back.fileLcid = ms.fileLcid;
    // The read uses the layout the write-back produced, and a positive result is required before
    // the fields are compared.
    ASSERT_GT(back.ReadTradesFile(path, ms.tradesFileFormat, 1, 1), 0);
    ASSERT_EQ(back.sequence.tradeCount, 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(back.sequence.trades[i].direction, -1);
        EXPECT_EQ(back.sequence.trades[i].size, 3);
        EXPECT_EQ(back.sequence.trades[i].profitLoss, ms.sequence.trades[i].profitLoss);
        EXPECT_EQ(back.sequence.trades[i].exitDate, ms.sequence.trades[i].exitDate);
    }
}

} // namespace
} // namespace keq::tools
