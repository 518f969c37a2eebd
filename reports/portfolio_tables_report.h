#pragma once
// The portfolio's per-trade and matrix sections: the equity table over the
// combined trades, the summary-pane rows, and the correlation tables.
#include <string>
#include <vector>

#include "platform/ole_date.h"
#include "reports/trade_tables_report.h"

namespace keq {

class Portfolio;

// Empties `lines` and writes the equity table of the last portfolio run,
// one row per combined position. Both dates come from the time slot the
// member's run gave the trade; profit and risk per unit are per lot for a
// member trading in units, Regular trades only (a cost, fee, addition or
// withdrawal shows its own amount). Reading a trade's result may fill a
// member's trade-result caches; nothing else changes.
void BuildPortfolioEquityTable(Portfolio& portfolio, std::vector<std::string>& lines,
                               const OleDate& now = OleDate::now());

// Reads the table BuildPortfolioEquityTable writes, its rows made in
// `storage` as ReadEquityTable does.
EquityTableData ReadPortfolioEquityTable(Portfolio& portfolio, const OleDate& now = OleDate::now(),
                                         std::vector<EquityTableRow> storage = {});

// Replaces the caption and appends the summary-pane rows of the displayed
// system (metric numbers outside 0..104 are skipped).
void BuildPortfolioSummaryRows(const Portfolio& portfolio, const std::string& title,
                               const std::vector<int>& metrics, std::string& caption,
                               std::vector<std::string>& labels, std::vector<std::string>& values,
                               std::vector<std::string>& descriptions);

// Empties `lines` and writes the legend and the four correlation tables.
// Each table starts from "not available" (-99, shown "NA") with 1 on the
// diagonal and takes only the entries whose member indexes are in range.
void BuildCorrelationReport(const Portfolio& portfolio, std::vector<std::string>& lines);

} // namespace keq
