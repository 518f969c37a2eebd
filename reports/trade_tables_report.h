#pragma once
// The two per-trade sections of a market-system document: the equity table
// (one row per position of the last run) and the trade data table (one row
// per stored trade, as the trade file gave it).
#include <string>
#include <vector>

#include "platform/ole_date.h"

namespace keq {

class MarketSystem;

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
