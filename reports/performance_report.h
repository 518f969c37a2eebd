#pragma once
// The market-system performance report: one table with a row per
// statistic and a column for all, long and short trades (the last two
// only when that side had trades), closing with the closed-trade drawdown
// block. Rows that need dates are left out for trades not in time order.
#include <string>
#include <vector>

#include "platform/locale_info.h"
#include "platform/ole_date.h"

namespace keq {

class MarketSystem;
class PerfStats;

// The display text of metric `id` of `stats`: zero for a record without
// values, and a value that rounds to zero without a sign.
std::string ReportMetricText(const PerfStats& stats, int id, Lcid lcid);

// Empties `lines` and writes the report. `now` stands in for a trading
// period date whose trade index lies outside the trades.
void BuildPerformanceReport(const MarketSystem& system, std::vector<std::string>& lines,
                            const OleDate& now = OleDate::now());

// The table alone, appended; `portfolio` writes the portfolio's size rows
// ("Max Position Size", ...) in place of the market system's.
void AppendPerformanceTable(const MarketSystem& system, bool portfolio,
                            std::vector<std::string>& lines, const OleDate& now);

} // namespace keq
