#pragma once
// One step of the time-ordered walk over closed trades: the entry or the
// exit of the trade at one position. The market-system equity run builds
// two per trade; the portfolio simulation builds them for all its members.
#include <cstdint>

namespace keq {

enum TradeEventType : int32_t {
    kTradeEntry = 0,
    kTradeExit = 1,
};

struct TradeEvent {
    int32_t position = 0;    // position of the trade in its system's order
    int32_t systemIndex = 0; // portfolio member; not set by a market-system run
    int32_t combinedIndex =
        0; // running number over all portfolio members; not set by a market-system run
    // Entry or exit date-time as an OLE date, taken by its linear value so
    // that the order follows the calendar (the same number for every date
    // since 30 December 1899); 0 when the trades are not chronological.
    double time = 0.0;
    int32_t type = kTradeEntry; // TradeEventType
};

// The walk's order: earlier first, and at equal times entries before exits,
//   a < b  <=>  a.time < b.time  or  (a.time == b.time and a.type < b.type).
// Used with a stable sort, so events of equal time and type keep the order in
// which they were built. Times must not be NaN.
inline bool CompareTradeEvents(const TradeEvent& a, const TradeEvent& b)
{
    return a.time < b.time || (a.time == b.time && a.type < b.type);
}

} // namespace keq
