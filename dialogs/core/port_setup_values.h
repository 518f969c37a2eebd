#pragma once
// What the Portfolio Setup sheet edits, as plain values, and its apply and
// cancel on a portfolio: the member file list with its include flags, the
// reload interval, the combined system's settings and Monte Carlo values,
// the trade range kept across a new member list, and the marks gathered
// over several Applies.
#include <cstdint>
#include <string>
#include <vector>

#include "dialogs/core/reload_interval.h"
#include "dialogs/core/setup_values.h"
#include "platform/ole_date.h"
#include "portfolio/port_settings.h"

namespace keq {
class MarketSystem;
class Portfolio;
} // namespace keq

namespace keq::dlg {

// The combined system's settings are the shared ones.
struct PortSetupValues : SharedSetupValues {
    // Market Systems.
    std::vector<PortFile> rows;
    int32_t includedCount = 0;
    bool membersPageShown = false; // only then may the member list change
    // Settings and Options.
    int32_t deactivateDependency = 0;
};
PortSetupValues LoadPortSetupValues(const Portfolio& pf);

// ---- the member list ------------------------------------------------------------

// True for a path whose last three characters (blanks trimmed) are "keq"
// in any case.
bool IsMemberFileName(const std::string& path);
// Appends the member files among `paths` (trimmed, included), counting
// them in; others are passed over. Returns the number appended.
int AddMemberFiles(std::vector<PortFile>& rows, int32_t& includedCount,
                   const std::vector<std::string>& paths);
// Removes the entries numbered in `entries` (0-based) and recounts.
void RemoveMemberFiles(std::vector<PortFile>& rows, int32_t& includedCount,
                       const std::vector<int>& entries);
// Flips entry's include flag and the count with it.
void ToggleMemberIncluded(std::vector<PortFile>& rows, int32_t& includedCount, int entry);

// ---- the trade range -------------------------------------------------------------

// The combined trade range when the sheet opened, with the exit dates that
// find its ends again after a new member list.
struct TradeRangeAtOpening {
    int32_t tradeCount = 0;
    int32_t first = 0, last = 0; // 1-based
    bool firstGiven = false, lastGiven = false;
    OleDate start{0.0}, end{0.0};
};
// `now` stands in for numbers outside the trades.
TradeRangeAtOpening CaptureTradeRange(const MarketSystem& combined, int32_t first, bool firstGiven,
                                      int32_t last, bool lastGiven, const OleDate& now);
// Whether the range needs keeping: chronological trades and a range at
// opening narrower than all of them.
bool RangeNeedsKeeping(const MarketSystem& combined, const TradeRangeAtOpening& r);
// The 0-based stored trades whose exit days lie nearest the range's start
// (the first of equally near) and end (the last of equally near); trades
// without a valid exit date are passed over; 0 when none qualifies.
struct KeptRange {
    int32_t start = 0;
    int32_t end = 0;
};
KeptRange FindKeptRange(const MarketSystem& combined, const TradeRangeAtOpening& r);
// FindKeptRange, then the portfolio's range set to it, when it needs keeping.
void KeepTradeRange(Portfolio& pf, const TradeRangeAtOpening& r);

// ---- apply and cancel -------------------------------------------------------------

struct PortSetupMarks {
    bool changed = false;       // something was written since the sheet opened
    bool refresh = false;       // the last Apply changed what the views show
    bool recalculate = false;   // the last Apply needs a new calculation
    bool reloadChanged = false; // some Apply switched reload on or changed it
    bool refreshAny = false;    // some Apply set refresh
    bool recalculateAny = false;
};

struct PortApplyEffects {
    bool restartReloadTimer = false;
    bool recalculationNeeded = false;
    bool post = false;           // tell the views the portfolio changed
    bool setBusy = false;        // the combined system was marked busy
    std::string firstFailedPath; // a member that could not be read
};

// `chartShowsMonteCarlo`: the document's chart re-runs the Monte Carlo
// analysis after a recalculation, so the combined system is marked busy.
PortApplyEffects ApplyPortSetup(const PortSetupValues& v, Portfolio& pf, PortSetupMarks& marks,
                                const TradeRangeAtOpening& range, bool chartShowsMonteCarlo);

using PortCancelEffects = SetupCancelEffects;
// Cancel after Applies: the backup restored; the range kept, the
// recalculation and the view update follow the marks of all Applies, so
// that a later Apply that changed nothing cannot leave the views on a state
// Cancel took back.
PortCancelEffects CancelPortSetup(const PortSetupMarks& marks, const Portfolio& backup,
                                  Portfolio& pf, const TradeRangeAtOpening& range);

} // namespace keq::dlg
