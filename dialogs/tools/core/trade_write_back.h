#pragma once
// Writing the trade editor's working list back into its market system: the
// trades (kept sorted by exit date while every exit is dated), the working
// order and range, the date classification, filled entry dates, the file
// layout's columns and the invalidated results.
#include <functional>

#include "dialogs/tools/core/trade_working_list.h"

namespace keq {
class MarketSystem;
}

namespace keq::tools {

inline constexpr const char* kOutOfSequenceText =
    "Trades are out of sequence. List of trades will be sorted by exit date.";

// True when every trade has a valid exit date and some exit is earlier than
// the one before it.
bool WorkingListOutOfSequence(const std::vector<Trade>& trades);

// Replaces the system's trades by the working list. The trades before the
// first one without a valid exit date are stably sorted by exit date; the
// range is carried through that permutation so the same trades stay in use
// (with any the sort brought between them). A natural order stays the
// natural one, so the trades then run by exit date; an order the user
// changed keeps running its trades in its own order. `notifyOutOfSequence` is called once, before the
// result is final, when the list had to be sorted. The name and both
// locale ids survive. Then the date status and chronological flag, entry
// dates filled from exits, UpdateDataColumns, trades unsaved and every
// stored result invalidated.
void WriteBackTrades(MarketSystem& system, const TradeWorkingList& list,
                     const std::function<void()>& notifyOutOfSequence);

// Appends the layout codes the trades now need, in the order 0, 1, 2, 3, 4,
// 5, 6, 7, 8, 10, 11, 12, 13; codes present stay. Direction (5) and size (8)
// are added whenever any trade has a non-default value (short, or a size),
// so a file written from all-short or single-size trades reads back equal.
void UpdateDataColumns(MarketSystem& system);

} // namespace keq::tools
