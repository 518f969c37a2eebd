#pragma once
// Spreading new dates over the trade editor's working list: exits evenly
// from 09:30 on the first day to 16:00 on the last day, each entry a fixed
// offset h before its exit.
#include <vector>

#include "dialogs/tools/core/trade_working_list.h"

namespace keq::tools {

// Entry offset h in days. With a length: split into whole parts by unit,
// truncating at each step (minutes: m, s; hours: H, m, s; days: d, H, m, s),
//   h = d + H/24 + m/1440 + s/86400.
// Without: h = |E - S| / (n - 1) for n >= 2 (a start after the end must not
// put entries after their exits), 0 for n < 2.
double EntryOffsetDays(const DateRangeChoice& choice, const OleDate& start, const OleDate& end,
                       int n);

// New dates for every trade (generated withdrawals included): exit i =
// X0 + (X1 - X0) / (n - 1) x i, X0 = the first day at 09:30 (the end's day
// when the start is later than the end), X1 = the end's day at 16:00; entry
// = exit - h. One trade: exit X0.
void SpreadDates(std::vector<Trade>& trades, const OleDate& start, const OleDate& end,
                 const DateRangeChoice& choice);

// The first and last working trades' exit dates, or `now` where they have none.
std::pair<OleDate, OleDate> DefaultDateRange(const std::vector<Trade>& trades, const OleDate& now);
// True when some trade has a valid entry or exit date (the editor then asks
// before replacing them).
bool AnyTradeDated(const std::vector<Trade>& trades);

} // namespace keq::tools
