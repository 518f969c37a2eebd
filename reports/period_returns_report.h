#pragma once
// The period-return tables (annual with Sharpe, monthly, weekly, daily):
// period rows newest first, then the average and standard-deviation rows.
// Net profit and return are derived in time order:
//   previous = end equity of the row before (starting equity for row 0)
//   net profit = end equity - additions/withdrawals - previous
//   return % = net profit / previous x 100 (0 when previous is 0)
#include <string>
#include <vector>

#include "platform/locale_info.h"

namespace keq {

class MarketSystem;
class PerfStats;

// Empties `lines` and writes the four tables of the all-trades statistics.
void BuildPeriodReturnsReport(const MarketSystem& system, std::vector<std::string>& lines);

// The four tables of given statistics, appended; `chronological` decides
// whether the tables have bodies.
void AppendPeriodReturnTables(const PerfStats& stats, double startingEquity, bool chronological,
                              Lcid lcid, std::vector<std::string>& lines);

} // namespace keq
