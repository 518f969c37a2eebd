#pragma once
// What the Analysis Setup sheet edits, as plain values, and its apply and
// cancel operations on a market system. The pages hold these values; the
// apply compares them with the system and writes only what changed,
// gathering the marks that decide what Cancel restores and which views
// update.
#include <cstdint>
#include <string>

#include "dialogs/core/reload_interval.h"
#include "platform/locale_info.h"

namespace keq {
class Analysis;
class MarketSystem;
} // namespace keq

namespace keq::dlg {

inline constexpr int32_t kContractsLimitDefault = 5000;
inline constexpr int32_t kSharesLimitDefault = 1000000;

// The Monte Carlo Settings page, shared by both setup sheets.
struct MonteCarloValues {
    int32_t samples = 500;
    double confidence = 95.0; // percent
    int32_t atLeastOn = 0;
    int32_t lessThanOn = 0;
    double atLeastValue = 0.0;
    int32_t atLeastMetric = 0;
    double lessThanValue = 0.0;
    int32_t lessThanMetric = 0;
    int32_t selection = 0; // 0 all trades, 1 the last N
    int32_t lastN = 0;
};
MonteCarloValues LoadMonteCarloValues(const Analysis& a);
// Samples, confidence, both test flags, the selection and max(0, N); the
// metric and value of a test only while it is on.
void StoreMonteCarloValues(const MonteCarloValues& v, Analysis& a);

// What writing a sheet's reload box and interval into a system changed.
struct ReloadChange {
    bool restartTimer = false;    // reload is on and its interval changed
    bool timerChanged = false;    // reload is on, and was off or its interval changed
    bool switched = false;        // the box was switched on or off
    bool intervalChanged = false; // the stored interval changed
};
// Writes the reload flag and interval into the system where they differ;
// both setup sheets do this for the system that carries the reload timer.
ReloadChange ApplyReloadSettings(int32_t autoReload, const ReloadFields& fields, MarketSystem& ms);

// What both setup sheets edit alike on the system that carries the
// settings (a market system, or a portfolio's combined system): reload,
// account, runs test, significance test, position limits and Monte Carlo.
struct SharedSetupValues {
    int32_t autoReload = 0;
    ReloadFields reload;
    // Account.
    double startingEquity = 0.0;
    Lcid accountLcid = kLcidEnglishUS;
    double riskFreeRate = 0.0; // percent per month
    // Runs test over a sliding window.
    int32_t runsTestOn = 0;
    int32_t runsTestWindow = 0;
    // Significance test.
    int32_t rules = 0;
    int32_t confidenceIndex = 4;
    // Position limits.
    int32_t openLimitOn = 0, openPositions = 0;
    int32_t marginLimitOn = 0;
    double marginLimit = 0.0; // percent of equity
    MonteCarloValues monteCarlo;
};
void LoadSharedSetupValues(const MarketSystem& ms, SharedSetupValues& v);
// The shared analysis fields an Apply writes as they are (the reload, the
// locale and the runs-test window are each sheet's own business), with the
// Monte Carlo values through StoreMonteCarloValues.
void StoreSharedSetupValues(const SharedSetupValues& v, Analysis& a);

struct SetupValues : SharedSetupValues {
    // Input Data.
    int32_t vehicle = 0; // 0 futures, 1 stocks/forex
    double pointValue = 1.0;
    int32_t plSource = 0; // 0 profit/loss and risk data, 1 prices
    int32_t defaultSize = 1;
    int32_t plInPercent = 0;
    int32_t costsIncluded = 0;
    int32_t slippageIncluded = 0;
    // Account Settings.
    int32_t contractsLimit = kContractsLimitDefault;
    int32_t sharesLimit = kSharesLimitDefault;
    double futuresMargin = 0.0;
    double marginRequirement = 100.0;
    double commission = 0.0;
    double slippage = 0.0;
    int commissionMode = 0, commissionSides = 1, commissionBasis = 1;
    int slippageMode = 0, slippageSides = 1, slippageBasis = 1;
    int32_t withdraw = 0;
    double withdrawalAmount = 0.0;
    int withdrawalKind = 0; // radio: 0 fixed amount, 1 % of equity
    int32_t withdrawalPeriod = 3;
    // Options.
    int32_t minSizeOn = 0;
    int32_t minSize = 1;
    int32_t fixedSizeOn = 0;
    double equityLevel = 0.0;
    int32_t sizePerTrade = 1;
    int32_t unitsOn = 0;
    int32_t unitSize = 1;

    // The trade size limit of a vehicle, and of the vehicle chosen now.
    int32_t& limitOf(int32_t forVehicle) { return forVehicle == 0 ? contractsLimit : sharesLimit; }
    int32_t& tradeSizeLimit() { return limitOf(vehicle); }
};

// The values of a system as the sheet opens on it: the document's trade
// size limit goes into the limit of its vehicle, the other one starts at
// its default.
SetupValues LoadSetupValues(const MarketSystem& ms);

// Gathered over the Applies of one sheet.
struct SetupMarks {
    bool viewsLast = false; // the last Apply changed something the views show
    bool viewsAny = false;  // some Apply did
    bool applied = false;   // some Apply changed the document
    bool restoreSystem = false;
    bool restoreAnalysis = false;
    bool reloadTimer = false;
};

// What one Apply asks of the document besides the system itself.
struct SetupApplyEffects {
    bool updateViews = false;
    bool restartReloadTimer = false;
    bool recalculationNeeded = false;
};

// Writes the values into the system:
//  1. the analysis fields, with the trade size limit of the chosen vehicle,
//     margins as absolute values, the fixed-size option's size and level,
//     the runs window (clamped to 0..trades in the current order), the unit
//     size (at least 1) and each Monte Carlo test's metric and value taken
//     only while their box is on;
//  2. the reload flag and interval and the account locale when they differ;
//  3. the analysis when it differs (results flags cleared, recalculation);
//  4. regenerated periodic withdrawals when their settings changed: the
//     old generated entries are deleted and new ones inserted; deleting or
//     inserting any marks the trades unsaved. A system without trades keeps
//     its name and locales through the series reset that follows.
SetupApplyEffects ApplySetupValues(SetupValues values, MarketSystem& ms, SetupMarks& marks);

// What Cancel does to the document besides restoring the system (or the
// portfolio: both setup sheets ask the same of their document).
struct SetupCancelEffects {
    bool updateViews = false;
    bool restartReloadTimer = false;
    bool recalculationNeeded = false;
    bool restoreChartSettings = false;
};

// Cancel after Applies: the whole system from the backup when an Apply
// changed the system itself, else its analysis when that changed. Views
// update when any Apply changed what they show, so that no view keeps
// showing a state that Cancel took back. Without an Apply nothing changes.
SetupCancelEffects CancelSetup(const SetupMarks& marks, const MarketSystem& backup,
                               MarketSystem& ms);

} // namespace keq::dlg
