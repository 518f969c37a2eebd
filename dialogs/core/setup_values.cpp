/*
 * Moves the Analysis Setup sheet's values between a market system and plain structs. Fields that
 * pair one to one sit in member-pointer tables that the load and store helpers walk, while the
 * coded lists go through the setup code mappings. ApplySetupValues edits a copy of the analysis
 * and writes the reload settings and locale straight into the system. It swaps the copy in only
 * when it differs, then regenerates periodic withdrawals, noting in SetupMarks what each step
 * touched. CancelSetup reads those marks, gathered over all Applies of one sheet, to restore the
 * whole system, only its analysis, or nothing.
 */
#include "dialogs/core/setup_values.h"

#include <algorithm>
#include <cmath>

#include "dialogs/core/results_flags.h"
#include "dialogs/core/setup_codes.h"
#include "engine/market_system.h"

namespace keq::dlg {
namespace {

// Two withdrawal amounts differ when more than the machine epsilon apart.
constexpr double kAmountTolerance = 2.220446049250313e-16;

// A sheet value that is an analysis field as it is: the sheet loads it and
// an Apply writes it back unchanged. Each pairing is stated once, here.
template <class Values, class T>
struct SameField {
    // Member of the sheet's value struct.
    T Values::*value;
    // Matching member of Analysis; both sides share the type T, so the copy is a plain assignment.
    T Analysis::*field;
};

// The tables are split by struct and type because a SameField holds one member type; the shared
// tables serve both setup sheets, and the system tables serve only this sheet.
const SameField<SharedSetupValues, int32_t> kSharedInts[] = {
    {&SharedSetupValues::runsTestOn, &Analysis::slidingWindowsOn},
    {&SharedSetupValues::rules, &Analysis::tTestRules},
    {&SharedSetupValues::confidenceIndex, &Analysis::tTestConfidenceIndex},
    {&SharedSetupValues::openLimitOn, &Analysis::openPositionLimitOn},
    {&SharedSetupValues::marginLimitOn, &Analysis::marginLimitOn},
    {&SharedSetupValues::openPositions, &Analysis::maxOpenPositions},
};
const SameField<SharedSetupValues, double> kSharedDoubles[] = {
    {&SharedSetupValues::startingEquity, &Analysis::startingEquity},
    {&SharedSetupValues::riskFreeRate, &Analysis::riskFreeRate},
    {&SharedSetupValues::marginLimit, &Analysis::marginLimitPercent},
};
const SameField<SetupValues, int32_t> kSystemInts[] = {
    {&SetupValues::plSource, &Analysis::plFromPrices},
    {&SetupValues::defaultSize, &Analysis::defaultSize},
    {&SetupValues::plInPercent, &Analysis::plInPercent},
    {&SetupValues::costsIncluded, &Analysis::plIncludesCosts},
    {&SetupValues::slippageIncluded, &Analysis::pricesIncludeSlippage},
    {&SetupValues::withdraw, &Analysis::withdrawalsOn},
    {&SetupValues::withdrawalPeriod, &Analysis::withdrawalPeriod},
    {&SetupValues::minSizeOn, &Analysis::minSizeOn},
    {&SetupValues::minSize, &Analysis::minSize},
    {&SetupValues::fixedSizeOn, &Analysis::fixedSizeBelowEquityOn},
    {&SetupValues::unitsOn, &Analysis::roundLots},
};
const SameField<SetupValues, double> kSystemDoubles[] = {
    {&SetupValues::pointValue, &Analysis::pointValue},
    {&SetupValues::commission, &Analysis::commission},
    {&SetupValues::slippage, &Analysis::slippage},
    {&SetupValues::withdrawalAmount, &Analysis::withdrawalAmount},
};

// Copies each table entry from the analysis into the values; the array reference keeps N known, so
// the tables need no end marker.
template <class Values, class T, std::size_t N>
void LoadSameFields(const SameField<Values, T> (&fields)[N], const Analysis& a, Values& v)
{
    for (const SameField<Values, T>& f : fields)
        v.*f.value = a.*f.field;
}

// The reverse of LoadSameFields over the same table, so load and store cannot drift apart.
template <class Values, class T, std::size_t N>
void StoreSameFields(const SameField<Values, T> (&fields)[N], const Values& v, Analysis& a)
{
    for (const SameField<Values, T>& f : fields)
        a.*f.field = v.*f.value;
}

} // namespace

ReloadChange ApplyReloadSettings(int32_t autoReload, const ReloadFields& fields, MarketSystem& ms)
{
    ReloadChange change;
    // Joined first, since both comparisons below need the span.
    const OleDateSpan interval = JoinReloadInterval(fields);
    // An interval stored as not valid that the user left alone is kept as
    // it is (two invalid intervals never count as the same, which would
    // write it again on every Apply).
    const bool keptAsStored = fields.keepsStored() && ms.reloadDays.status() == fields.stored;
    // For example, with reload on, a span equal to the stored one within half a second, and reload
    // previously off, restartTimer stays false while timerChanged and switched become true.
    const bool sameInterval = keptAsStored || SameReloadInterval(interval, ms.reloadDays);
    // With the box off both timer results stay false, even when the interval changes.
    if (autoReload) {
        change.restartTimer = !sameInterval;
        change.timerChanged = !sameInterval || !ms.autoReload;
    }
    // Compared as booleans, so a stored 2 against a new 1 is not a switch and is not rewritten.
    if ((autoReload != 0) != (ms.autoReload != 0)) {
        ms.autoReload = autoReload;
        change.switched = true;
    }
    if (!sameInterval) {
        ms.reloadDays = interval;
        change.intervalChanged = true;
    }
    return change;
}

// Every Monte Carlo field is loaded, including the metrics and values of tests that are off.
MonteCarloValues LoadMonteCarloValues(const Analysis& a)
{
    MonteCarloValues v;
    v.samples = a.mcSamples;
    v.confidence = a.mcConfidence;
    v.atLeastOn = a.probAtLeastOn;
    v.lessThanOn = a.probLessThanOn;
    v.atLeastValue = a.probAtLeastValue;
    v.atLeastMetric = a.probAtLeastMetric;
    v.lessThanValue = a.probLessThanValue;
    v.lessThanMetric = a.probLessThanMetric;
    v.selection = a.mcResampleLast;
    v.lastN = a.mcResampleCount;
    return v;
}

void StoreMonteCarloValues(const MonteCarloValues& v, Analysis& a)
{
    a.mcSamples = v.samples;
    a.mcConfidence = v.confidence;
    a.probAtLeastOn = v.atLeastOn;
    // A test that is off keeps its stored value and metric, so switching it back on later shows
    // them again.
    if (v.atLeastOn) {
        a.probAtLeastValue = v.atLeastValue;
        a.probAtLeastMetric = v.atLeastMetric;
    }
    a.probLessThanOn = v.lessThanOn;
    if (v.lessThanOn) {
        a.probLessThanValue = v.lessThanValue;
        a.probLessThanMetric = v.lessThanMetric;
    }
    a.mcResampleLast = v.selection;
    // For example, a last-N of -3 is stored as 0.
    a.mcResampleCount = std::max<int32_t>(0, v.lastN);
}

// The reload settings and locale come from the system itself, and the rest comes from its
// analysis.
void LoadSharedSetupValues(const MarketSystem& ms, SharedSetupValues& v)
{
    const Analysis& a = ms.analysis;
    v.autoReload = ms.autoReload;
    v.reload = SplitReloadInterval(ms.reloadDays);
    v.accountLcid = ms.accountLcid;
    LoadSameFields(kSharedInts, a, v);
    LoadSameFields(kSharedDoubles, a, v);
    // Loaded here, but StoreSharedSetupValues does not write it back; ApplySetupValues writes it,
    // clamped.
    v.runsTestWindow = a.windowLength;
    v.monteCarlo = LoadMonteCarloValues(a);
}

// The reload settings, the locale and the window are left out and are written by the caller.
void StoreSharedSetupValues(const SharedSetupValues& v, Analysis& a)
{
    StoreSameFields(kSharedInts, v, a);
    StoreSameFields(kSharedDoubles, v, a);
    StoreMonteCarloValues(v.monteCarlo, a);
}

SetupValues LoadSetupValues(const MarketSystem& ms)
{
    const Analysis& a = ms.analysis;
    SetupValues v;
    LoadSharedSetupValues(ms, v);
    LoadSameFields(kSystemInts, a, v);
    LoadSameFields(kSystemDoubles, a, v);
    // Any nonzero vehicle loads as 1, and an Apply writes that 1 back.
    v.vehicle = a.vehicle != 0 ? 1 : 0;
    // Must follow the vehicle line: tradeSizeLimit() picks the contracts or shares limit by the
    // vehicle just set, and the other limit keeps its default.
    v.tradeSizeLimit() = a.tradeSizeLimit;
    v.futuresMargin = a.initialMargin;
    v.marginRequirement = a.minMarginPercent;
    v.commissionMode = CostModeIndex(a.commissionIsPercent);
    v.commissionSides = CostSidesIndex(a.commissionSides);
    v.commissionBasis = CostBasisIndex(a.commissionPerTrade);
    v.slippageMode = CostModeIndex(a.slippageIsPercent);
    v.slippageSides = CostSidesIndex(a.slippageSides);
    v.slippageBasis = CostBasisIndex(a.slippagePerTrade);
    v.withdrawalKind = WithdrawalRadio(a.withdrawalIsAmount);
    v.equityLevel = a.fixedSizeEquityLevel;
    v.sizePerTrade = a.fixedSizeBelowEquity;
    v.unitSize = a.lotSize;
    return v;
}

// The values are taken by copy because tradeSizeLimit() is non-const.
SetupApplyEffects ApplySetupValues(SetupValues v, MarketSystem& ms, SetupMarks& marks)
{
    SetupApplyEffects fx;
    marks.viewsLast = false;

    Analysis next(ms.analysis);
    const int32_t oldWithdraw = ms.analysis.withdrawalsOn;
    const double oldAmount = ms.analysis.withdrawalAmount;
    const int32_t oldKind = ms.analysis.withdrawalIsAmount;
    const int32_t oldPeriod = ms.analysis.withdrawalPeriod;

    StoreSharedSetupValues(v, next);
    StoreSameFields(kSystemInts, v, next);
    StoreSameFields(kSystemDoubles, v, next);
    next.vehicle = v.vehicle;
    // Only the limit of the vehicle chosen on the sheet is kept.
    next.tradeSizeLimit = v.tradeSizeLimit();
    // Negative margins entered on the sheet are stored as their absolute values.
    next.initialMargin = std::fabs(v.futuresMargin);
    next.minMarginPercent = std::fabs(v.marginRequirement);
    next.commissionIsPercent = CostModeCode(v.commissionMode);
    next.commissionSides = CostSidesCode(v.commissionSides);
    next.commissionPerTrade = CostBasisCode(v.commissionBasis);
    next.slippageIsPercent = CostModeCode(v.slippageMode);
    next.slippageSides = CostSidesCode(v.slippageSides);
    next.slippagePerTrade = CostBasisCode(v.slippageBasis);
    next.withdrawalIsAmount = WithdrawalIsAmount(v.withdrawalKind);
    // While the option is off, the stored size and level are kept.
    if (v.fixedSizeOn) {
        next.fixedSizeBelowEquity = v.sizePerTrade;
        next.fixedSizeEquityLevel = v.equityLevel;
    }
    // For example, a window of 300 over an order of 120 trades becomes 120, and -5 becomes 0; with
    // the runs test off the stored length stays.
    if (v.runsTestOn)
        next.windowLength = std::min(std::max(v.runsTestWindow, 0), ms.sequence.GetOrderLength());
    // A unit size of 0 or less is stored as 1.
    if (v.unitsOn)
        next.lotSize = std::max<int32_t>(1, v.unitSize);

    // Reload interval and locale, in this order.
    const ReloadChange reload = ApplyReloadSettings(v.autoReload, v.reload, ms);
    fx.restartReloadTimer = reload.restartTimer;
    // A timer change marks the views and the timer, but not a restore, because the reload settings
    // were written straight into ms.
    if (reload.timerChanged)
        marks.reloadTimer = marks.viewsLast = true;
    if (reload.switched)
        marks.restoreSystem = marks.applied = marks.viewsLast = true;
    // A new interval calls for a restore on Cancel but does not touch the views.
    if (reload.intervalChanged)
        marks.restoreSystem = marks.applied = true;
    if (v.accountLcid != ms.accountLcid) {
        ms.accountLcid = v.accountLcid;
        marks.restoreSystem = marks.applied = marks.viewsLast = true;
    }

    // Runs after the reload and locale writes above, which act on ms directly and not on next.
    if (next != ms.analysis) {
        ms.analysis = next;
        marks.restoreAnalysis = marks.applied = marks.viewsLast = true;
        fx.recalculationNeeded = true;
        // Clearing after the comparison keeps the old flag values out of the decision.
        ClearResultsFlags(ms.analysis);
    }

    // Reads the analysis as it stands after the possible swap, so an unchanged analysis never
    // triggers regeneration.
    const Analysis& a = ms.analysis;
    if (a.withdrawalsOn != oldWithdraw || a.withdrawalIsAmount != oldKind ||
        a.withdrawalPeriod != oldPeriod ||
        std::fabs(a.withdrawalAmount - oldAmount) > kAmountTolerance) {
        marks.restoreSystem = true;
        Sequence& s = ms.sequence;
        // Tags every generated periodic entry; the pass below removes only tagged ones, so entries
        // left untagged here survive. Both tradeCount and trades.size() bound the index.
        for (int32_t i = 0; i < s.tradeCount && static_cast<std::size_t>(i) < s.trades.size(); ++i)
            if (s.trades[i].isPeriodicAddWith)
                s.trades[i].symbol = "DelWith";
        // A nonzero return marks the trades unsaved.
        if (ms.AddPeriodicWithdrawals() != 0)
            ms.tradesUnsaved = 1;
        bool deleted = false;
        // The index does not advance after a deletion, so the entry now at i is checked next.
        for (int32_t i = 0; i < s.tradeCount && static_cast<std::size_t>(i) < s.trades.size();) {
            const Trade& t = s.trades[i];
            if (t.isPeriodicAddWith && t.symbol == "DelWith") {
                s.DeleteTrade(i + 1);
                deleted = true;
            } else {
                ++i;
            }
        }
        // The deleted entries live in the trade file too; unless it is
        // written again they come back as ordinary trades on the next read.
        if (deleted)
            ms.tradesUnsaved = 1;
        // A reset without trades would also rename the system and put both
        // locales back to the user's default, losing a locale chosen above.
        const std::string name = ms.name;
        const Lcid account = ms.accountLcid;
        const Lcid file = ms.fileLcid;
        // Read before the reset, which receives it, and kept to decide whether the name and
        // locales must be put back.
        const int32_t capacity = s.capacity;
        ms.Reset(0, 1, 1, 0, 1, capacity);
        if (capacity < 1) {
            ms.name = name;
            ms.accountLcid = account;
            ms.fileLcid = file;
        }
        if (s.orderChanged)
            s.KeepFixedTrades();
    }

    // viewsAny only ever gains true across Applies, so Cancel still updates the views if an
    // earlier Apply changed them.
    marks.viewsAny = marks.viewsAny || marks.viewsLast;
    fx.updateViews = marks.viewsLast;
    return fx;
}

// The backup is the system as it stood before the sheet opened.
SetupCancelEffects CancelSetup(const SetupMarks& marks, const MarketSystem& backup,
                               MarketSystem& ms)
{
    SetupCancelEffects fx;
    // Without a document change every effect stays false.
    if (!marks.applied)
        return fx;
    // A whole-system restore already includes the analysis.
    if (marks.restoreSystem)
        ms = backup;
    else if (marks.restoreAnalysis)
        ms.analysis = backup.analysis;
    // Chart settings are restored on any Cancel after a changing Apply.
    fx.restoreChartSettings = true;
    // The timer restarts only if an Apply changed it.
    fx.restartReloadTimer = marks.reloadTimer;
    // Also true alongside restoreSystem; the restored analysis has its results flags cleared.
    if (marks.restoreAnalysis) {
        fx.recalculationNeeded = true;
        ClearResultsFlags(ms.analysis);
    }
    fx.updateViews = marks.viewsAny;
    // Assigning a system copies its settings and trades but not its run (the
    // series come back empty): a whole restore runs and shows it again.
    if (marks.restoreSystem)
        fx.recalculationNeeded = fx.updateViews = true;
    return fx;
}

} // namespace keq::dlg
