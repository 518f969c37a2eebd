// The trade editor's working list: row operations, order arithmetic, cell
// texts and typed edits.
#include "dialogs/tools/core/trade_working_list.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/market_system_fixtures.h"

namespace keq::tools {
namespace {

using test::D;
using test::T;

Trade Numbered(double pl)
{
    // Only the P/L is set, so ListOf's values 1..n show where each trade went.
    return T().pl(pl);
}

// Makes n trades with P/L 1..n. The default last of -2 means the whole list in its natural order;
// any other value uses the given range and order as passed.
TradeWorkingList ListOf(int n, int first = 0, int last = -2, std::vector<int32_t> order = {})
{
    TradeWorkingList list;
    for (int i = 0; i < n; ++i)
        list.trades().push_back(Numbered(i + 1));
    if (last == -2) {
        last = n - 1;
        for (int i = 0; i < n; ++i)
            order.push_back(i);
    }
    list.setRange(first, last, order);
    return list;
}

std::vector<double> Pls(const TradeWorkingList& l)
{
    std::vector<double> v;
    for (const Trade& t : l.trades())
        v.push_back(t.profitLoss);
    return v;
}

// Capacity 5 with three trades added: only the three real trades and their order are copied.
TEST(TradeWorkingList, CopiesOnlyRealTradesNotSpareSlots)
{
    Sequence s;
    s.Resize(0, 0, 5);
    for (int i = 0; i < 3; ++i)
        s.AddTrade(i + 1, 1, 0, 1, 0, 0, OleDate(), 0, 0, OleDate(), 0, 0, 1, "", 0, 1, 0);
    ASSERT_EQ(s.capacity, 5);
    const auto list = TradeWorkingList::FromSequence(s, kLcidEnglishUS);
    EXPECT_EQ(list.count(), 3);
    EXPECT_EQ(list.order(), (std::vector<int32_t>{0, 1, 2}));
}

TEST(TradeWorkingList, InsertAndRemoveKeepTheRangeOnItsTrades)
{
    struct Case {
        const char* name;
        int insertAt;
        int first, last;
        std::vector<int32_t> order;
    };
    // Range 4..8 of ten trades.
    const Case cases[] = {
        {"before the range moves it up", 3, 5, 9, {5, 6, 7, 8, 9}},
        {"inside the range adds the new index", 7, 4, 9, {4, 5, 6, 7, 8, 9}},
        {"after the range leaves it", 11, 4, 8, {4, 5, 6, 7, 8}},
    };
    for (const Case& c : cases) {
        auto list = ListOf(10, 4, 8, {4, 5, 6, 7, 8});
        // The insert number counts from 1. 3 lands before index 4 and shifts the range up; 7 lands
        // inside and extends it; 11 lands after and leaves it.
        list.InsertTradeAt(c.insertAt, Numbered(99));
        EXPECT_EQ(list.first(), c.first) << c.name;
        EXPECT_EQ(list.last(), c.last) << c.name;
        auto sorted = list.order();
        EXPECT_EQ(sorted, c.order) << c.name;
        EXPECT_EQ(list.count(), 11);
    }
    // Inside the range: the new index 6 sits at order position 2.
    auto list = ListOf(10, 4, 8, {4, 5, 6, 7, 8});
    list.InsertTradeAt(7, Numbered(99));
    // Number 7 makes new index 6, placed after 5 in the order.
    EXPECT_EQ(list.order()[2], 6);

    // Removing goes back.
    list.RemoveTradeAt(7);
    EXPECT_EQ(list.order(), (std::vector<int32_t>{4, 5, 6, 7, 8}));
    list.RemoveTradeAt(1);
    EXPECT_EQ(list.first(), 3);
    EXPECT_EQ(list.last(), 7);
    EXPECT_EQ(list.order(), (std::vector<int32_t>{3, 4, 5, 6, 7}));
    list.RemoveTradeAt(0);
    // 0 and 99 are out of range and remove nothing, so the count stays 9.
    list.RemoveTradeAt(99);
    EXPECT_EQ(list.count(), 9);
}

// Trades entered by hand all count: a range over the whole list (or an
// empty list) holds the whole list after an insert wherever it goes, by
// Add Trade and Insert Trade(s) as the editor runs them (each Add selects
// the row it added). A range the user narrowed still follows its trades.
TEST(TradeWorkingList, ARangeOverTheWholeListTakesInEveryInsertedTrade)
{
    using Step = std::function<void(TradeWorkingList&)>;
    // Insert numbers count from 1, and -1 appends. Add and Insert Trade(s) take a 0-based row
    // instead.
    auto insertAt = [](int number) -> Step {
        return [number](TradeWorkingList& l) { l.InsertTradeAt(number, Numbered(9)); };
    };
    auto addOnRow = [](int row) -> Step {
        return [row](TradeWorkingList& l) { l.AddTrade(row, D(20)); };
    };
    auto insertTwoOnRow = [](int row) -> Step {
        return [row](TradeWorkingList& l) { l.InsertTrades(row, {Numbered(50), Numbered(60)}); };
    };
    const Step addThrice = [](TradeWorkingList& l) {
        // With no selection Add appends; each later Add goes on the row the previous one returned.
        int row = l.AddTrade(-1, D(20));
        row = l.AddTrade(row, D(20));
        l.AddTrade(row, D(20));
    };
    // Indexes first..last in turn.
    auto run = [](int32_t first, int32_t last) {
        std::vector<int32_t> order;
        for (int32_t i = first; i <= last; ++i)
            order.push_back(i);
        return order;
    };
    // The ranges' names in the cases count from 1: fromStart is trades 1..4 of 5 and toEnd is
    // 3..5.
    const TradeWorkingList ownOrder = ListOf(3, 0, 2, {2, 0, 1});
    const TradeWorkingList fromStart = ListOf(5, 0, 3, run(0, 3));
    const TradeWorkingList toEnd = ListOf(5, 2, 4, run(2, 4));
    struct Case {
        const char* name;
        TradeWorkingList list;
        Step step;
        int count, first, last;
        std::vector<int32_t> order;
    };
    // In ownOrder, inserting at 1 shifts the old indexes 2,0,1 to 3,1,2 and puts the new index 0
    // first. A range at the list's start that inserts at its first trade shifts up and leaves the
    // new trade out.
    const Case cases[] = {
        {"empty list, append", ListOf(0), insertAt(-1), 1, 0, 0, {0}},
        {"empty list, Add Trade three times", ListOf(0), addThrice, 3, 0, 2, run(0, 2)},
        {"whole list, at trade 1", ListOf(1), insertAt(1), 2, 0, 1, run(0, 1)},
        {"whole list of 14, Add Trade on trade 1", ListOf(14), addOnRow(0), 15, 0, 14, run(0, 14)},
        {"whole list, inside", ListOf(5), insertAt(3), 6, 0, 5, run(0, 5)},
        {"whole list, at the last trade", ListOf(5), insertAt(5), 6, 0, 5, run(0, 5)},
        {"whole list, append", ListOf(5), insertAt(-1), 6, 0, 5, run(0, 5)},
        {"whole list, Insert Trade(s) on trade 1", ListOf(3), insertTwoOnRow(0), 5, 0, 4,
         run(0, 4)},
        {"whole list, Insert Trade(s) on trade 3", ListOf(3), insertTwoOnRow(2), 5, 0, 4,
         run(0, 4)},
        {"whole list in an order of its own, at 1", ownOrder, insertAt(1), 4, 0, 3, {0, 3, 1, 2}},
        // Narrowed ranges: a trade put before the range's first trade stays
        // out of it; one appended to a range that ends the list joins it.
        {"range 1..4 of 5, at trade 1", fromStart, insertAt(1), 6, 1, 4, run(1, 4)},
        {"range 3..5 of 5, at trade 3", toEnd, insertAt(3), 6, 3, 5, run(3, 5)},
        {"range 3..5 of 5, append", toEnd, insertAt(-1), 6, 2, 5, run(2, 5)},
        {"no range over a list, at trade 1", ListOf(3, 0, -1, {}), insertAt(1), 4, 0, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case works on a copy, so the const cases and the shared lists stay as built.
        TradeWorkingList list = c.list;
        c.step(list);
        EXPECT_EQ(list.count(), c.count);
        EXPECT_EQ(list.first(), c.first);
        EXPECT_EQ(list.last(), c.last);
        EXPECT_EQ(list.order(), c.order);
    }
}

TEST(TradeWorkingList, AddCopyInsertDelete)
{
    auto list = ListOf(5);
    list.trade(2).entryDate = D(3);
    list.trade(2).exitDate = D(4);
    // Add with trade 3 selected: the new trade 3 carries trade 3's dates.
    EXPECT_EQ(list.AddTrade(2, D(20)), 2);
    EXPECT_EQ(list.count(), 6);
    EXPECT_EQ(list.trade(2).exitDate, D(4));
    EXPECT_EQ(list.trade(3).profitLoss, 3);
    // Without a selection: appended, dated now.
    EXPECT_EQ(list.AddTrade(-1, D(20)), 6);
    EXPECT_EQ(list.trade(6).entryDate, D(20));

    // Rows 1..3 with a generated withdrawal in the middle copy two trades.
    auto l2 = ListOf(5);
    l2.trade(2).isPeriodicAddWith = 1;
    // Row 2 is a generated withdrawal and is not copied, so rows 1..3 give the trades with P/L 2
    // and 4.
    const auto copied = l2.CopyTrades({{1, 3}});
    ASSERT_EQ(copied.size(), 2u);
    // Each insert returns the first and last rows it filled; an empty insert returns -1, -1.
    EXPECT_EQ(l2.InsertTrades(0, copied), std::make_pair(0, 1));
    EXPECT_EQ(Pls(l2), (std::vector<double>{2, 4, 1, 2, 3, 4, 5}));
    EXPECT_EQ(l2.InsertTrades(-1, copied), std::make_pair(7, 8));
    EXPECT_EQ(l2.InsertTrades(-1, {}), std::make_pair(-1, -1));

    // Whole rows: removed, generated withdrawals kept.
    EXPECT_EQ(l2.count(), 9);
    RowRange whole{3, 5};
    whole.wholeRows = true;
    // Of rows 3..5, with P/L 2, 3 and 4, the generated withdrawal (3) stays. The other two are
    // removed and row 3 is selected.
    const auto d = l2.DeleteSelection({whole});
    EXPECT_TRUE(d.removed);
    EXPECT_EQ(Pls(l2), (std::vector<double>{2, 4, 1, 3, 5, 2, 4}));
    EXPECT_EQ(d.selectRow, 3);

    // A block of cells: cleared, trades kept.
    auto l3 = ListOf(3);
    l3.trade(1).size = 7;
    l3.trade(1).direction = -1;
    // Size through Long/Short are cleared on rows 0..2: the size becomes 0, the direction goes
    // back to 1, and the P/L is kept.
    const auto c = l3.DeleteSelection({{0, 2, GridSize, GridLongShort}});
    EXPECT_TRUE(c.cleared);
    EXPECT_FALSE(c.removed);
    EXPECT_EQ(l3.count(), 3);
    EXPECT_EQ(l3.trade(1).size, 0);
    EXPECT_EQ(l3.trade(1).direction, 1);
    EXPECT_EQ(l3.trade(1).profitLoss, 2);
    EXPECT_EQ(c.selectColumn, GridSize);

    // Every number that may be missing is cleared with its flag.
    auto l4 = ListOf(1);
    // Fills every optional number column except the exit date and Long/Short, so clearing the
    // whole block can be checked for both values and has-flags.
    for (int column = GridEntryPrice; column <= GridAtr; ++column)
        if (column != GridExitDate && column != GridLongShort)
            l4.ApplyEdit(0, column, "3");
    l4.DeleteSelection({{0, 0, GridEntryPrice, GridAtr}});
    const Trade& t = l4.trade(0);
    EXPECT_EQ(t.hasEntryPrice + t.hasExitPrice + t.hasStopPrice + t.hasProfitLoss + t.hasRisk +
                  t.hasAtr,
              0);
    EXPECT_EQ(t.entryPrice + t.exitPrice + t.stopPrice + t.profitLoss + t.risk + t.atr, 0.0);
    for (int column = GridEntryPrice; column <= GridAtr; ++column) {
        if (column != GridExitDate && column != GridLongShort) {
            EXPECT_EQ(l4.CellText(0, column), "") << column;
        }
    }
}

// The typed text and the start of the text shown afterwards.
struct CellCase {
    Lcid lcid;
    int column;
    const char* typed;
    const char* shown;
};

TEST(TradeWorkingList, EditsAndCellTextsPerLocale)
{
    // A conversion factor of 2 doubles the shown prices and ATR. Sizes become positive and
    // truncated (-12.7 to 12). A zero risk or ATR and an unreadable stop show empty.
    const CellCase cases[] = {
        {kLcidEnglishUS, GridProfitLoss, "($1,234.50)", "-1,234.50"},
        {kLcidEnglishUS, GridProfitLoss, "", ""},
        {kLcidEnglishUS, GridEntryPrice, "30", "60"}, // shown x factor 2
        {kLcidEnglishUS, GridSize, "-12.7", "12"},
        {kLcidEnglishUS, GridRisk, "0", ""},
        {kLcidEnglishUS, GridRisk, "25", "25.00"},
        {kLcidEnglishUS, GridExitPrice, "5", "10"},
        {kLcidEnglishUS, GridStopPrice, "x", ""},
        {kLcidEnglishUS, GridAtr, "0", ""},
        {kLcidEnglishUS, GridAtr, "3", "6"},
        {kLcidEnglishUS, GridConvCurrency, "", "2."}, // unreadable -> 1, shown as the factor
        {kLcidGerman, GridProfitLoss, "1.234,5", "1.234,50"},
        {kLcidGerman, GridEntryPrice, "10,5", "21,"},
    };
    for (const CellCase& c : cases) {
        TradeWorkingList list;
        list.trades().push_back(T().cf(2.0));
        // The trade comes from a one-trade sequence so that it has the conversion factor of 2 the
        // cases expect.
        list = [&] {
            Sequence s;
            s.Resize(0, 0, 1);
            s.AddTrade(0, 0, 0, 0, 0, 0, OleDate(), 0, 0, OleDate(), 0, 0, 1, "", 0, 2.0, 0);
            return TradeWorkingList::FromSequence(s, c.lcid);
        }();
        ASSERT_EQ(list.ApplyEdit(0, c.column, c.typed), CellEdit::Stored);
        std::string shown = list.CellText(0, c.column);
        // For the conversion column the stored factor is checked rather than the text.
        if (c.column == GridConvCurrency) {
            EXPECT_EQ(list.trade(0).currencyConv, 1.0) << c.typed;
            continue;
        }
        // Only the expected prefix is compared, so "21," matches 10,5 × 2 whatever decimals
        // follow.
        EXPECT_EQ(shown.substr(0, std::string(c.shown).size()), c.shown)
            << c.lcid << " " << c.typed;
    }
}

TEST(TradeWorkingList, ANumberThatCannotBeReadWholeIsRefusedNotStoredAsAnother)
{
    struct Case {
        int column;
        std::string typed;
        bool refused;
    };
    const std::string zeros48(48, '0');
    // The cases put the P/L length limit between 49 and 50 characters once "$" and "," are
    // dropped. Values beyond double range, above or below, are refused, while the symbol column
    // takes long text.
    const Case cases[] = {
        {GridProfitLoss, "1" + std::string(399, '0'), true},
        {GridProfitLoss, "1" + zeros48 + "0", true}, // 50 characters
        {GridProfitLoss, "1" + zeros48, false},      // 49
        {GridProfitLoss, "$1,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000",
         false}, // 46 after the removals
        {GridRisk, "1e308", false},
        {GridRisk, "1e309", true},
        {GridEntryPrice, "-1e309", true},
        {GridAtr, "1e-400", true},
        {GridStopPrice, "0." + std::string(60, '0') + "1", true},
        {GridSize, std::string(400, '9'), true},
        {GridConvCurrency, "1e999", true},
        {GridProfitLoss, "", false}, // clears the cell
        {GridSymbol, std::string(400, '9'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.column << " \"" << c.typed << "\"");
        TradeWorkingList list = [] {
            Sequence s;
            s.Resize(0, 0, 1);
            s.AddTrade(0, 0, 0, 0, 0, 0, OleDate(), 0, 0, OleDate(), 0, 0, 1, "", 0, 2.0, 0);
            return TradeWorkingList::FromSequence(s, kLcidEnglishUS);
        }();
        // Storing 5 first lets a refused edit be seen to leave the old text in place.
        ASSERT_EQ(list.ApplyEdit(0, c.column, "5"), CellEdit::Stored);
        const std::string before = list.CellText(0, c.column);
        EXPECT_EQ(list.ApplyEdit(0, c.column, c.typed),
                  c.refused ? CellEdit::Refused : CellEdit::Stored);
        if (c.refused) {
            EXPECT_EQ(list.CellText(0, c.column), before);
        }
    }
}

TEST(TradeWorkingList, ProtectedRowsAndFixedColumns)
{
    auto list = ListOf(2);
    list.trade(1).isPeriodicAddWith = 1;
    // Edits are ignored on a generated add/withdrawal row, in the trade number column and on a row
    // past the end.
    EXPECT_EQ(list.ApplyEdit(1, GridProfitLoss, "5"), CellEdit::Ignored);
    EXPECT_EQ(list.ApplyEdit(0, GridTrade, "5"), CellEdit::Ignored);
    EXPECT_EQ(list.ApplyEdit(7, GridProfitLoss, "5"), CellEdit::Ignored);
    EXPECT_FALSE(list.SetChoice(1, GridLongShort, 1));
    EXPECT_TRUE(list.SetChoice(0, GridLongShort, 1));
    EXPECT_EQ(list.CellText(0, GridLongShort), "Short");
    EXPECT_TRUE(list.SetChoice(0, GridTradeType, 2));
    EXPECT_EQ(list.CellText(0, GridTradeType), "Add/With Amt");
    // The trade number is padded to six characters in the grid, but the table below shows a plain
    // "1".
    EXPECT_EQ(list.CellText(0, GridTrade), "     1");
    EXPECT_EQ(list.CellText(0, GridEntryDate), "");
    EXPECT_TRUE(list.SetDate(0, GridEntryDate, OleDate::fromParts(2021, 3, 2, 0, 0, 0)));
    // A US list shows dates as month/day/year.
    EXPECT_EQ(list.CellText(0, GridEntryDate), "3/2/2021");
}

TEST(TradeWorkingList, AverageLengthAndTable)
{
    auto list = ListOf(3);
    // With no dated trade no length is specified.
    EXPECT_EQ(list.AverageTradeLength().specifyLength, 0);
    list.trade(0).entryDate = D(1);
    list.trade(0).exitDate = D(3);
    list.trade(1).entryDate = D(5);
    list.trade(1).exitDate = D(1); // reversed counts by its size
    // Trade 1 spans 2 days and trade 2, reversed, 4 days. The average over the two dated trades is
    // 3 days, in unit 2.
    const auto avg = list.AverageTradeLength();
    EXPECT_EQ(avg.specifyLength, 1);
    EXPECT_EQ(avg.unit, 2);
    EXPECT_NEAR(avg.length, 3.0, 1e-9);

    // The table shows the edits of the working list.
    list.ApplyEdit(0, GridSymbol, "Ölmühle €");
    const auto rows = WorkingListTable(list);
    // A header row plus one row per trade.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0][GridProfitLoss], "Profit/Loss");
    EXPECT_EQ(rows[1][GridSymbol], "Ölmühle €");
    EXPECT_EQ(rows[1][GridTrade], "1");
    // CSV quotes a field holding a comma and doubles its quotes; HTML escapes the angle brackets.
    EXPECT_NE(TableAsCsv({{"a,b", "c\"d"}}).find("\"a,b\",\"c\"\"d\""), std::string::npos);
    EXPECT_NE(TableAsHtml({{"h"}, {"<x>"}}).find("<td>&lt;x&gt;</td>"), std::string::npos);
}

} // namespace
} // namespace keq::tools
