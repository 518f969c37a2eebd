/*
 * Handles the Portfolio Setup sheet's plain values: it loads them from a portfolio, edits the
 * member rows while keeping the include count in step, records the trade range at opening, and
 * applies or cancels the sheet on the portfolio. The range's ends are saved as exit dates, so
 * after a new member list FindKeptRange can locate the nearest trades again. ApplyPortSetup may
 * run several times; PortSetupMarks gathers across those runs, so CancelPortSetup can restore the
 * backup and choose the recalculation from the marks of all Applies.
 */
#include "dialogs/core/port_setup_values.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "dialogs/core/results_flags.h"
#include "engine/market_system.h"
#include "portfolio/portfolio.h"

namespace keq::dlg {
namespace {

// Only spaces and tabs are trimmed; an all-blank string gives an empty one.
std::string Trim(const std::string& s)
{
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

} // namespace

PortSetupValues LoadPortSetupValues(const Portfolio& pf)
{
    PortSetupValues v;
    LoadSharedSetupValues(pf.combined, v);
    v.deactivateDependency = pf.deactivateMemberDependency;
    v.includedCount = pf.settings.IncludedCount();
    for (const MSSettings& e : pf.settings.settings)
        v.rows.push_back(PortFile{e.path, std::string(), e.included, 0});
    return v;
}

bool IsMemberFileName(const std::string& path)
{
    const std::string p = Trim(path);
    // Paths shorter than three characters are compared whole. Example: " a.KEQ " trims to "a.KEQ",
    // whose tail "KEQ" lowers to "keq", so it is accepted; no dot is required.
    std::string tail = p.size() <= 3 ? p : p.substr(p.size() - 3);
    for (char& ch : tail)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return tail == "keq";
}

int AddMemberFiles(std::vector<PortFile>& rows, int32_t& includedCount,
                   const std::vector<std::string>& paths)
{
    int added = 0;
    for (const std::string& raw : paths) {
        if (!IsMemberFileName(raw))
            continue;
        // Each accepted path is stored trimmed and included, and adds one to the count; the list
        // is not searched for an existing row first.
        rows.push_back(PortFile{Trim(raw), std::string(), 1, 0});
        ++includedCount;
        ++added;
    }
    return added;
}

void RemoveMemberFiles(std::vector<PortFile>& rows, int32_t& includedCount,
                       const std::vector<int>& entries)
{
    // A row is kept unless its 0-based index appears in entries, so order, repeats and
    // out-of-range numbers in entries do no harm.
    std::vector<PortFile> kept;
    for (int k = 0; k < static_cast<int>(rows.size()); ++k)
        if (std::find(entries.begin(), entries.end(), k) == entries.end())
            kept.push_back(rows[static_cast<std::size_t>(k)]);
    rows = std::move(kept);
    // The count is rebuilt from the flags rather than adjusted, so it matches the remaining rows.
    includedCount = static_cast<int32_t>(
        std::count_if(rows.begin(), rows.end(), [](const PortFile& r) { return r.included != 0; }));
}

void ToggleMemberIncluded(std::vector<PortFile>& rows, int32_t& includedCount, int entry)
{
    // An out-of-range entry changes nothing.
    if (entry < 0 || entry >= static_cast<int>(rows.size()))
        return;
    PortFile& r = rows[static_cast<std::size_t>(entry)];
    r.included = r.included ? 0 : 1;
    // The count moves by one with the flag, so it stays right only if it matched the flags before.
    includedCount += r.included ? 1 : -1;
}

TradeRangeAtOpening CaptureTradeRange(const MarketSystem& combined, int32_t first, bool firstGiven,
                                      int32_t last, bool lastGiven, const OleDate& now)
{
    TradeRangeAtOpening r;
    r.tradeCount = combined.sequence.tradeCount;
    // An end that was not given is stored as 0, and its date keeps the default 0.
    r.first = firstGiven ? first : 0;
    r.last = lastGiven ? last : 0;
    r.firstGiven = firstGiven;
    r.lastGiven = lastGiven;
    // A number outside 1..tradeCount, or beyond the stored trades, gives `now`. Example: with 40
    // trades, a given last of 45 sets end to now.
    auto exitOf = [&](int32_t number) {
        if (number >= 1 && number <= r.tradeCount &&
            static_cast<std::size_t>(number) <= combined.sequence.trades.size())
            return combined.sequence.trades[static_cast<std::size_t>(number - 1)].exitDate;
        return now;
    };
    if (firstGiven)
        r.start = exitOf(first);
    if (lastGiven)
        r.end = exitOf(last);
    return r;
}

bool RangeNeedsKeeping(const MarketSystem& combined, const TradeRangeAtOpening& r)
{
    if (!combined.sequence.IsChronological())
        return false;
    // Example: with 50 trades, first 3 needs keeping. First 1 with last 40 needs keeping only if
    // both ends were given. First 1 with last 50 does not.
    return r.first > 1 || (r.firstGiven && r.lastGiven && r.last < r.tradeCount);
}

KeptRange FindKeptRange(const MarketSystem& combined, const TradeRangeAtOpening& r)
{
    KeptRange k;
    const Sequence& s = combined.sequence;
    // Dates are compared as whole days, so times of day never tip the choice.
    const double startDay = std::trunc(r.start.value());
    const double endDay = std::trunc(r.end.value());
    // The large start values let the first valid trade always become the first candidate.
    double bestStart = 1e20;
    double bestEnd = 1e20;
    for (int32_t i = 0; i < s.tradeCount && static_cast<std::size_t>(i) < s.trades.size(); ++i) {
        const OleDate& exit = s.trades[static_cast<std::size_t>(i)].exitDate;
        if (!exit.isValid())
            continue;
        const double day = std::trunc(exit.value());
        const double ds = std::fabs(startDay - day);
        // A strict < keeps the first of equally near trades for the start, and <= at the end keeps
        // the last. Example: exits on days 10, 10 and 12 with both ends on day 10 give start 0 and
        // end 1.
        if (ds < bestStart) {
            bestStart = ds;
            k.start = i;
        }
        const double de = std::fabs(endDay - day);
        if (de <= bestEnd) {
            bestEnd = de;
            k.end = i;
        }
    }
    return k;
}

void KeepTradeRange(Portfolio& pf, const TradeRangeAtOpening& r)
{
    if (!RangeNeedsKeeping(pf.combined, r))
        return;
    const KeptRange k = FindKeptRange(pf.combined, r);
    // FindKeptRange is 0-based and the portfolio's range is 1-based.
    pf.SetPortfolioTradeRange(k.start + 1, k.end + 1);
}

PortApplyEffects ApplyPortSetup(const PortSetupValues& v, Portfolio& pf, PortSetupMarks& marks,
                                const TradeRangeAtOpening& range, bool chartShowsMonteCarlo)
{
    PortApplyEffects fx;
    // refresh and recalculate describe only this Apply; changed, reloadChanged and the two Any
    // marks carry over from earlier Applies.
    marks.refresh = false;
    marks.recalculate = false;
    MarketSystem& c = pf.combined;

    if (v.accountLcid != c.accountLcid) {
        c.accountLcid = v.accountLcid;
        marks.changed = marks.refresh = true;
    }
    // The snapshots are compared after all writes to decide whether this Apply needs a
    // recalculation.
    const Analysis before(c.analysis);
    const int32_t deactivateBefore = pf.deactivateMemberDependency;

    // Replacing the members reloads the systems, drops the optimisation result, forces a
    // recalculation and re-finds the range, since trade numbers can shift with new members.
    if (v.membersPageShown && !pf.SameMarketSystems(v.rows)) {
        std::vector<std::string> paths;
        std::vector<int32_t> flags;
        for (const PortFile& r : v.rows) {
            paths.push_back(r.path);
            flags.push_back(r.included);
        }
        pf.SetMarketSystems(v.includedCount, 1, paths, flags);
        pf.InitMarketSystems(fx.firstFailedPath);
        pf.optData.hasResult = 0;
        marks.recalculate = true;
        KeepTradeRange(pf, range);
    }

    const ReloadChange reload = ApplyReloadSettings(v.autoReload, v.reload, c);
    fx.restartReloadTimer = reload.restartTimer;
    if (reload.timerChanged)
        marks.reloadChanged = marks.refresh = true;
    if (reload.switched)
        marks.changed = marks.refresh = true;
    if (reload.intervalChanged)
        marks.changed = true;

    Analysis& a = c.analysis;
    StoreSharedSetupValues(v, a);
    if (v.runsTestOn)
        a.windowLength = std::clamp(v.runsTestWindow, 0, std::max(c.sequence.GetOrderLength(), 0));
    pf.deactivateMemberDependency = v.deactivateDependency;

    bool recalc = false;
    // If neither the analysis nor the dependency flag changed, a recalculation happens only when
    // the member list was replaced.
    if (a == before && pf.deactivateMemberDependency == deactivateBefore)
        recalc = marks.recalculate;
    else
        recalc = marks.refresh = marks.recalculate = true;

    if (recalc) {
        fx.recalculationNeeded = true;
        pf.DefaultStartingEquity();
        ClearResultsFlags(a);
        marks.changed = true;
        // The busy mark is set only when the chart re-runs Monte Carlo.
        if (chartShowsMonteCarlo) {
            c.busy = 1;
            fx.setBusy = true;
        }
        marks.refresh = true;
    }
    fx.post = marks.refresh;
    marks.refreshAny = marks.refreshAny || marks.refresh;
    // The Any marks are ORed, so a later Apply that changed nothing cannot clear them.
    marks.recalculateAny = marks.recalculateAny || marks.recalculate;
    return fx;
}

PortCancelEffects CancelPortSetup(const PortSetupMarks& marks, const Portfolio& backup,
                                  Portfolio& pf, const TradeRangeAtOpening& range)
{
    PortCancelEffects fx;
    // If nothing was written, the portfolio is left alone and every effect stays false.
    if (!marks.changed)
        return fx;
    pf.CopyFrom(backup);
    fx.restoreChartSettings = true;
    fx.restartReloadTimer = marks.reloadChanged;
    // When some Apply needed a recalculation, the range is re-found on the restored portfolio,
    // starting equity is reset and results are cleared before the new run.
    if (marks.recalculateAny) {
        KeepTradeRange(pf, range);
        fx.recalculationNeeded = true;
        pf.DefaultStartingEquity();
        ClearResultsFlags(pf.combined.analysis);
        fx.updateViews = true;
    } else {
        // The copy restores settings, members and trades but not the run
        // (the curve and the trade maps come back empty): run and show the
        // restored portfolio again.
        fx.recalculationNeeded = fx.updateViews = true;
    }
    return fx;
}

} // namespace keq::dlg
