#pragma once
// The two per-trade sections of a market-system document: the equity table
// (one row per position of the last run) and the trade data table (one row
// per stored trade, as the trade file gave it).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/locale_info.h"
#include "platform/ole_date.h"

namespace keq {

class MarketSystem;
struct Trade;

// One position of an equity table as the run left it, before formatting.
struct EquityTableRow {
    std::string symbol;
    int32_t tradeType = 0;
    int32_t member = -1; // portfolio: the member's index; its settings row is memberTexts[member]
    OleDate entryDate;
    OleDate exitDate;
    bool hasEntryPrice = false;
    bool hasExitPrice = false;
    bool profitNA = true;
    bool riskNA = true;
    double entryPrice = 0; // times the currency conversion, as every price below
    double exitPrice = 0;
    double profit = 0; // per lot for Regular trades, else the entry's own amount
    double risk = 0;
    double parameter = 0; // market system: the position-sizing parameter used
    int32_t size = 0;
    double costs = 0;
    double netProfit = 0;
    double margin = 0;
    double drawdown = 0;
    double drawdownPercent = 0;
    double equity = 0;
};

// An equity table read from the last run in one pass. The texts are made
// from it a cell at a time, so a window can show a table of any length
// without formatting what it does not show, and keeps showing it while
// the run is rewritten.
struct EquityTableData {
    bool portfolio = false;
    bool noParameter = false; // market system: the method uses no parameter
    // Market system: shares or forex not counted in lots of more than one
    // unit, whose P/L and risk per unit the grid shows to 6 significant digits.
    bool perUnitSignificant = false;
    Lcid lcid = kLcidEnglishUS;
    std::vector<std::string> header;
    // Portfolio: the file name and position-sizing method of each member,
    // then those of a position without a member.
    std::vector<std::string> memberNames;
    std::vector<std::string> memberMethods;
    std::vector<EquityTableRow> rows;
};

// Reads the equity table of the last run of `system` (see BuildEquityTable).
// The rows are made in `storage`, whose own rows are discarded: storage kept
// from an earlier table spares the system fresh memory, whose first touch
// costs more than the read on a large table.
EquityTableData ReadEquityTable(MarketSystem& system, const OleDate& now = OleDate::now(),
                                std::vector<EquityTableRow> storage = {});

// Fills the cells of `row` that describe the trade itself: symbol, type,
// prices, the dates of its time slot (`now` without one), and profit and
// risk per lot of `perLot` units for a Regular trade (else its own amounts).
// `trade` or `slot` may be null.
void ReadTradeCells(const Trade* trade, const Trade* slot, const OleDate& now, double perLot,
                    double profit, double risk, double profitPerUnit, double riskPerUnit,
                    bool profitNA, bool riskNA, EquityTableRow& row);

// The text of table cell `cell` of row `row` (header cells are in
// `table.header`), as the report shows it before markup escaping.
std::string EquityTableCell(const EquityTableData& table, int32_t row, int32_t cell);

// True when table cell `cell` holds words or a date (symbol, trade type,
// member, method, entry and exit dates), false when it holds a number.
bool EquityTableCellIsText(const EquityTableData& table, int32_t cell);

// The text of grid column `cell` of row `row` of a market-system equity
// table: the report's cell, except that a share's P/L and risk per unit keep
// 6 significant digits, where the report shows the locale's decimals (a
// move of a fraction of a cent would read 0.00).
std::string EquityGridCell(const EquityTableData& table, int32_t row, int32_t cell);

// The drawdown amount without decimals and its percent, 3 significant
// digits: "1,250 (3.45)".
std::string DrawdownWithPercentText(double drawdown, double percent, Lcid lcid);

// Empties `lines` and writes `table` as report markup.
void EquityTableMarkup(const EquityTableData& table, std::vector<std::string>& lines);

// Empties `lines` and writes the equity table of the last run. A row's
// dates are those of the time slot the run gave the position, so both come
// from one trade also after a shuffle. Profit and risk per unit are per lot
// (times the lot size when trading in units) for Regular trades; a cost,
// fee, addition or withdrawal shows its own amount. Every per-trade series
// is read only inside its size. Reading a trade's result may fill the
// system's trade-result caches; nothing else changes. `now` stands in for
// a date of a position outside the stored trades.
void BuildEquityTable(MarketSystem& system, std::vector<std::string>& lines,
                      const OleDate& now = OleDate::now());

// Empties `lines` and writes the trade data table in storage order.
void BuildTradeDataTable(const MarketSystem& system, std::vector<std::string>& lines,
                         const OleDate& now = OleDate::now());

} // namespace keq
