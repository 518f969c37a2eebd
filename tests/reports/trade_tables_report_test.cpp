/*
 * Checks the two trade tables against hand-worked rows: the equity table, built from a run's
 * per-position series, and the trade data table, built from the stored trades. Document() loads
 * four trades and fills net profits, units, costs, margins, parameters, drawdowns and the equity
 * curve by hand. BuildEquityTable walks positions in sequence.order, while BuildTradeDataTable
 * walks trades in storage order. ReadEquityTable captures the rows once. EquityTableCell returns
 * the report's text for a cell, and EquityGridCell the grid's text, which in these tests differs
 * in per-unit precision.
 */
#include "reports/trade_tables_report.h"

#include <gtest/gtest.h>

#include "engine/market_system.h"
#include "platform/date_text.h"
#include "reports/report.h"
#include "reports/report_export.h"
#include "reports/report_fixtures.h"
#include "support/market_system_fixtures.h"

namespace keq {
namespace {

using Lines = std::vector<std::string>;
using test::D;
using test::T;

std::string Date(const OleDate& d)
{
    // Uses the US locale and the same formatter the tables use, so the expected rows follow its
    // output.
    return FormatDateText(d, kLcidEnglishUS, 0);
}

// A stock system trading in lots of 100: a regular trade of 2 units with a
// risk, a $75 fee, a $5,000 deposit and a trade with a hostile symbol; the
// series are those the run would leave.
MarketSystem Document(Lcid lcid = kLcidEnglishUS)
{
    MarketSystem ms;
    test::LoadFreshTrades(
        ms,
        {T().pl(200).size(2).risk(100).entry(40).exit(41).dir(1).symbol("ES").dates(D(1), D(2)),
         T().pl(-75).type(TradeCostFee).dates(D(3), D(3)),
         T().pl(5000).type(TradeAddWithAmount).dates(D(4), D(4)),
         T().pl(-50).size(1).dir(-1).symbol("<b>a\\tb").dates(D(5), D(6))},
        1);
    ms.accountLcid = lcid;
    Analysis& a = ms.analysis;
    a.vehicle = 1;
    a.roundLots = 1;
    a.lotSize = 100;
    a.psMethod = kPSFixedSize;
    a.startingEquity = 10000;
    // Net profits are after costs. Trade 1 loses 10 to costs (200 → 190), trade 4 loses 5 (−50 →
    // −55), and the fee and the deposit keep their own amounts.
    const double net[] = {190, -75, 5000, -55};
    // These unit counts are shares, so with lots of 100 the value 250 shows as 2 lots and 100 as 1
    // lot.
    const int units[] = {250, 0, 0, 100};
    // Five points hold the starting equity plus one point per trade.
    ms.pointCount = 5;
    ms.equityCurve[0] = 10000;
    for (int i = 0; i < 4; ++i) {
        ms.tradeNetProfits[i] = net[i];
        ms.tradeUnits[i] = units[i];
        ms.tradePSParameters[i] = 2.5;
        // The cumulative curve runs 10,000 → 10,190 → 10,115 → 15,115 → 15,060, which gives the
        // Equity column of each row.
        ms.equityCurve[i + 1] = ms.equityCurve[i] + net[i];
    }
    ms.tradeCommissions[0] = 6;
    ms.tradeSlippages[0] = 4;
    ms.tradeCommissions[1] = 75; // a fee's own amount never counts as costs
    ms.tradeMargins[0] = 1234.5;
    // Only point 4 carries a drawdown, so only the last row shows 1,250 (3.45).
    ms.pointDrawdowns[4] = 1250;
    ms.pointDrawdownPercents[4] = 3.4512;
    return ms;
}

TEST(EquityTable, HandWorkedRows)
{
    MarketSystem ms = Document();
    Lines lines;
    BuildEquityTable(ms, lines);
    // The seven lines are the heading, the column header, four rows and a spacer.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "\\hEquity Table");
    EXPECT_EQ(lines[1],
              "\\t\\bTrade\\fSymbol\\fType\\fEntry Date\\fEntry Price\\fExit Date\\f"
              "Exit Price\\fPL/Unit\\fRisk/Unit\\fFix Units\\fUnits\\fCosts\\fPos PL\\f"
              "Margin\\fDrawdown\\fEquity\\f");
    // Per lot of 100: 200 / 2 units x 100 and 100 / 2 x 100; 250 units are 2
    // lots; costs 6 + 4.
    EXPECT_EQ(lines[2],
              "\\n1\\fES\\fRegular\\f" + Date(D(1)) + "\\f40.00000\\f" + Date(D(2)) +
                  "\\f41.00000\\f10,000.00\\f5,000.00\\f2.500\\f2\\f10.00\\f190.00\\f"
                  "1,234.50\\f0 (0.00)\\f10,190.00\\f");
    // The fee and the deposit show their own amounts, no costs and no risk.
    EXPECT_EQ(lines[3],
              "2\\f     \\fCost/Fee\\f" + Date(D(3)) + "\\f\\f" + Date(D(3)) +
                  "\\f\\f-75.00\\fNA\\f2.500\\f0\\f0.00\\f-75.00\\f0.00\\f0 (0.00)\\f"
                  "10,115.00\\f");
    // Trades without a symbol print five spaces in the Symbol cell.
    EXPECT_EQ(lines[4],
              "3\\f     \\fAdd/With Amt\\f" + Date(D(4)) + "\\f\\f" + Date(D(4)) +
                  "\\f\\f5,000.00\\fNA\\f2.500\\f0\\f0.00\\f5,000.00\\f0.00\\f0 (0.00)\\f"
                  "15,115.00\\f");
    // PL/Unit here is −50 over 1 unit times 100, which is −5,000.00. No risk or prices were given,
    // so Risk shows NA and the price cells are empty, and this last row closes the table.
    EXPECT_EQ(lines[5],
              "4\\f<b>a\\\\tb\\fRegular\\f" + Date(D(5)) + "\\f\\f" + Date(D(6)) +
                  "\\f\\f-5,000.00\\fNA\\f2.500\\f1\\f0.00\\f-55.00\\f0.00\\f"
                  "1,250 (3.45)\\f15,060.00\\f\\e");
    EXPECT_EQ(lines[6], "\\s");
}

TEST(EquityTable, ShuffledRowsTakeBothDatesFromTheirTimeSlot)
{
    MarketSystem ms = Document();
    // The reversed order puts trade 3's symbol and result at position 0.
    ms.sequence.order = {3, 2, 1, 0};
    Lines lines;
    BuildEquityTable(ms, lines);
    // Position 0 holds trade 3's result in trade 0's time slot.
    EXPECT_EQ(lines[2].rfind(
                  "\\n1\\f<b>a\\\\tb\\fRegular\\f" + Date(D(1)) + "\\f\\f" + Date(D(2)) + "\\f", 0),
              0u)
        << lines[2];
}

TEST(EquityTable, ShortSeriesEmptyOrderAndMethodWithoutParameter)
{
    MarketSystem ms = Document();
    // With no sizing method the Fix Units cell becomes NA. Without round lots, per-unit values are
    // per share: 200 / 2 = 100.00 and 100 / 2 = 50.00.
    ms.analysis.psMethod = kPSNone;
    ms.analysis.roundLots = 0;
    ms.tradeMargins.resize(1); // series shorter than the order: read as 0
    // With commissions cleared, the first row's costs are its slippage alone, 4.00.
    ms.tradeCommissions.clear();
    // Only points 0 and 1 exist, so the later positions read drawdown and equity as zero.
    ms.pointCount = 2;
    Lines lines;
    BuildEquityTable(ms, lines);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_NE(lines[1].find("\\fPL/Share\\fRisk/Share\\f"), std::string::npos);
    EXPECT_NE(lines[1].find("\\fShares\\f"), std::string::npos);
    EXPECT_NE(lines[2].find("\\f100.00\\f50.00\\fNA\\f250\\f4.00\\f"), std::string::npos)
        << lines[2];
    // Positions past the run's points: no drawdown or equity.
    EXPECT_NE(lines[5].find("\\f0 (0.00)\\f0.00\\f\\e"), std::string::npos) << lines[5];

    // An empty order leaves three lines: the heading, a header closed with "\\e", and the spacer.
    ms.sequence.orderLength = 0;
    BuildEquityTable(ms, lines);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1].substr(lines[1].size() - 4), "\\f\\e"); // closed without rows
    Report r = test::LaidOut(lines);
    EXPECT_TRUE(r.lines()[1].tableStart && r.lines()[1].tableEnd);
}

TEST(EquityTable, CommaLocaleAndHostileSymbolExports)
{
    MarketSystem ms = Document(kLcidGerman);
    Lines lines;
    BuildEquityTable(ms, lines);
    // German formatting gives 1.250 (3,45) and 15.060,00.
    EXPECT_NE(lines[5].find("\\f1.250 (3,45)\\f15.060,00\\f\\e"), std::string::npos) << lines[5];
    Report r = test::LaidOut(lines);
    // Layout removes the escaping, so the cell holds the raw symbol again.
    EXPECT_EQ(r.lines()[5].cells[1], "<b>a\\tb");
    const std::string html = ReportExportText(r, ReportExportForm::Html);
    EXPECT_EQ(html.find("<b>a"), std::string::npos);
    // HTML export escapes the angle brackets, so the symbol never reaches the page as markup.
    EXPECT_NE(html.find("&lt;b&gt;a\\tb"), std::string::npos);
}

// A window formats the cells it shows from the table read once: they are
// the report's cells, and a later run changes none of them.
TEST(EquityTable, ReadTableGivesTheReportCellsAndKeepsThem)
{
    MarketSystem ms = Document();
    const OleDate now = OleDate::fromParts(2026, 1, 2);
    // The table is read before the series are overwritten below. Those later changes must not
    // alter what EquityTableCell returns from this table.
    const EquityTableData table = ReadEquityTable(ms, now);
    Lines lines;
    BuildEquityTable(ms, lines, now);
    const Report r = test::LaidOut(lines);
    ms.tradeNetProfits.assign(ms.tradeNetProfits.size(), 12345.0);
    ms.pointDrawdowns.assign(ms.pointDrawdowns.size(), 0.0);
    ms.sequence.trades[3].symbol = "ZZ";
    ASSERT_EQ(table.rows.size(), 4u);
    for (int32_t row = 0; row < 4; ++row) {
        const ReportLine& line = r.lines()[static_cast<size_t>(row) + 2];
        ASSERT_EQ(line.cells.size(), 16u);
        for (int32_t cell = 0; cell < 16; ++cell) {
            const std::string text = EquityTableCell(table, row, cell);
            // An empty table cell is laid out as a single space, so the comparison maps "" to " ".
            EXPECT_EQ(text.empty() ? std::string(" ") : text, line.cells[static_cast<size_t>(cell)])
                << row << "," << cell;
        }
    }
    // Row or cell indices out of range on either side give an empty string.
    for (const auto& [row, cell] : {std::pair{-1, 0}, {4, 0}, {0, -1}, {0, 16}})
        EXPECT_EQ(EquityTableCell(table, row, cell), "") << row << "," << cell;
}

// Storage kept from an earlier, longer table whose every field differs
// makes the same table as fresh storage: no row keeps anything of it.
TEST(EquityTable, StorageOfAnEarlierTableMakesTheSameTable)
{
    auto same = [](const EquityTableRow& a, const EquityTableRow& b) {
        return a.symbol == b.symbol && a.tradeType == b.tradeType && a.member == b.member &&
            a.entryDate.value() == b.entryDate.value() &&
            a.exitDate.value() == b.exitDate.value() && a.hasEntryPrice == b.hasEntryPrice &&
            a.hasExitPrice == b.hasExitPrice && a.profitNA == b.profitNA && a.riskNA == b.riskNA &&
            a.entryPrice == b.entryPrice && a.exitPrice == b.exitPrice && a.profit == b.profit &&
            a.risk == b.risk && a.parameter == b.parameter && a.size == b.size &&
            a.costs == b.costs && a.netProfit == b.netProfit && a.margin == b.margin &&
            a.drawdown == b.drawdown && a.drawdownPercent == b.drawdownPercent &&
            a.equity == b.equity;
    };
    // Ten earlier rows, more than the four positions, each with every field set away from both the
    // default and the fresh values.
    std::vector<EquityTableRow> earlier(10);
    for (EquityTableRow& row : earlier) {
        row.symbol = "EARLIER";
        row.tradeType = TradeCostFee;
        row.member = 3;
        row.entryDate = row.exitDate = OleDate::fromParts(2001, 2, 3);
        // Negating the default flag ensures each boolean differs from a freshly built row.
        row.hasEntryPrice = row.hasExitPrice = !EquityTableRow().hasEntryPrice;
        row.profitNA = row.riskNA = !EquityTableRow().profitNA;
        row.entryPrice = row.exitPrice = row.profit = row.risk = row.parameter = 77;
        row.size = 77;
        row.costs = row.netProfit = row.margin = row.drawdown = row.drawdownPercent = row.equity =
            77;
    }
    const OleDate now = OleDate::fromParts(2026, 1, 2);
    MarketSystem ms = Document();
    const EquityTableData fresh = ReadEquityTable(ms, now);
    // The third argument passes in the earlier storage. The result must still have four rows, and
    // each must equal the fresh row.
    const EquityTableData reused = ReadEquityTable(ms, now, earlier);
    ASSERT_EQ(fresh.rows.size(), 4u);
    ASSERT_EQ(reused.rows.size(), fresh.rows.size());
    for (size_t r = 0; r < fresh.rows.size(); ++r)
        EXPECT_TRUE(same(reused.rows[r], fresh.rows[r])) << r;
    EXPECT_EQ(reused.header, fresh.header);
    EXPECT_EQ(reused.lcid, fresh.lcid);

    ms.sequence.orderLength = 0;
    // An empty order yields no rows even when earlier storage is supplied.
    EXPECT_TRUE(ReadEquityTable(ms, now, earlier).rows.empty());
}

TEST(EquityTable, GridShowsASharesPerUnitResultsToSixSignificantDigits)
{
    struct Case {
        const char* name;
        int32_t vehicle;
        int32_t roundLots;
        int32_t lotSize;
        const char* profit; // row 1: 200 over 2 units
        const char* risk;   // row 1: 100 over 2 units
    };
    // Per-unit results show six significant digits for shares without lots or in lots of one. Lots
    // of 100 and futures show the report's two-decimal text.
    const Case cases[] = {
        {"shares without lots", 1, 0, 100, "100.000", "50.0000"},
        {"shares in lots of one", 1, 1, 1, "100.000", "50.0000"},
        {"shares in lots of 100", 1, 1, 100, "10,000.00", "5,000.00"},
        {"futures", 0, 0, 100, "100.00", "50.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MarketSystem ms = Document();
        ms.analysis.vehicle = c.vehicle;
        ms.analysis.roundLots = c.roundLots;
        ms.analysis.lotSize = c.lotSize;
        const EquityTableData table = ReadEquityTable(ms);
        EXPECT_EQ(EquityGridCell(table, 0, 7), c.profit);
        EXPECT_EQ(EquityGridCell(table, 0, 8), c.risk);
        // "NA" stays, and every other cell is the report's.
        EXPECT_EQ(EquityGridCell(table, 1, 8), "NA");
        // The trade number, entry price, fixed units, position P/L, drawdown and equity cells
        // match between grid and report.
        for (int32_t cell : {0, 4, 9, 12, 14, 15})
            EXPECT_EQ(EquityGridCell(table, 0, cell), EquityTableCell(table, 0, cell)) << cell;
    }
}

// A trade for which the run used no parameter shows "NA" in the method's
// column, as a method without parameter does.
TEST(EquityTable, ATradeWithoutParameterShowsNA)
{
    MarketSystem ms = Document();
    // Only position 3 loses its parameter. Column 9 is Fix Units, and position 0 keeps its value
    // there.
    ms.tradePSParameters[3] = -9999;
    const EquityTableData table = ReadEquityTable(ms);
    EXPECT_EQ(EquityGridCell(table, 3, 9), "NA");
    EXPECT_NE(EquityGridCell(table, 0, 9), "NA");
}

TEST(TradeDataTable, StorageOrderBoundsAndBlanks)
{
    MarketSystem ms = Document();
    ms.sequence.order = {3, 2, 1, 0}; // shuffling changes nothing here
    // A zero conversion is shown as 1.000000.
    ms.sequence.trades[1].currencyConv = 0;
    // Trade 0's prices and ATR appear multiplied by its conversion of 1.5 (40 → 60.00000, 41 →
    // 61.50000, 2 → 3.000000), while profit and risk stay 200 and 100.
    ms.sequence.trades[0].atr = 2;
    ms.sequence.trades[0].currencyConv = 1.5;
    // An undated trade shows a single space in both date cells.
    ms.sequence.trades[3].entryDate = OleDate(); // undated
    ms.sequence.trades[3].exitDate = OleDate();
    const OleDate now = OleDate::fromParts(2026, 1, 2, 9, 30, 0);
    Lines lines;
    BuildTradeDataTable(ms, lines, now);
    // The seven lines are the heading, the header, the four stored trades and a spacer.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[1],
              "\\t\\bSymbol\\fEntry Date\\fEntry Price\\fExit Date\\fExit Price\\f"
              "Stop Price\\fLong/Short\\fProfit/Loss\\fRisk\\fSize\\fATR\\fConv "
              "Currency\\fType\\f");
    EXPECT_EQ(lines[2],
              "\\nES\\f" + Date(D(1)) + "\\f60.00000\\f" + Date(D(2)) +
                  "\\f61.50000\\f0.000000\\f1\\f200.00\\f100.00\\f2\\f3.000000\\f"
                  "1.500000\\f0\\f");
    EXPECT_EQ(lines[3],
              " \\f" + Date(D(3)) + "\\f0.000000\\f" + Date(D(3)) +
                  "\\f0.000000\\f0.000000\\f0\\f-75.00\\f0.00\\f0\\f0.000000\\f"
                  "1.000000\\f1\\f");
    EXPECT_EQ(lines[5],
              "<b>a\\\\tb\\f \\f0.000000\\f \\f0.000000\\f0.000000\\f-1\\f-50.00\\f"
              "0.00\\f1\\f0.000000\\f1.000000\\f0\\f\\e");

    // A risk slot beyond the trades: the current date, no profit, its risk.
    ms.sequence.tradeCount = 3;
    BuildTradeDataTable(ms, lines, now);
    EXPECT_EQ(lines[5].rfind("<b>a\\\\tb\\f" + Date(now) + "\\f", 0), 0u) << lines[5];
    // In the risk slot, direction −1 and size 1 remain, while profit and risk both print 0.00.
    EXPECT_NE(lines[5].find("\\f-1\\f0.00\\f0.00\\f1\\f"), std::string::npos) << lines[5];

    MarketSystem empty;
    empty.Reset(1, 0, 0, 1, 0, 0);
    // A freshly reset system with no trades gives three lines: the heading, a header closed with
    // "\\e", and the spacer.
    BuildTradeDataTable(empty, lines, now);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1].substr(lines[1].size() - 2), "\\e");
}

} // namespace
} // namespace keq
