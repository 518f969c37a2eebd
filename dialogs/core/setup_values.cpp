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

} // namespace

ReloadChange ApplyReloadSettings(int32_t autoReload, const ReloadFields& fields, MarketSystem& ms)
{
    ReloadChange change;
    const OleDateSpan interval = JoinReloadInterval(fields);
    const bool sameInterval = SameReloadInterval(interval, ms.reloadDays);
    if (autoReload) {
        change.restartTimer = !sameInterval;
        change.timerChanged = !sameInterval || !ms.autoReload;
    }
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
    a.mcResampleCount = std::max<int32_t>(0, v.lastN);
}

void LoadSharedSetupValues(const MarketSystem& ms, SharedSetupValues& v)
{
    const Analysis& a = ms.analysis;
    v.autoReload = ms.autoReload;
    v.reload = SplitReloadInterval(ms.reloadDays);
    v.startingEquity = a.startingEquity;
    v.accountLcid = ms.accountLcid;
    v.runsTestOn = a.slidingWindowsOn;
    v.runsTestWindow = a.windowLength;
    v.riskFreeRate = a.riskFreeRate;
    v.rules = a.tTestRules;
    v.confidenceIndex = a.tTestConfidenceIndex;
    v.openLimitOn = a.openPositionLimitOn;
    v.marginLimitOn = a.marginLimitOn;
    v.openPositions = a.maxOpenPositions;
    v.marginLimit = a.marginLimitPercent;
    v.monteCarlo = LoadMonteCarloValues(a);
}

void StoreSharedSetupValues(const SharedSetupValues& v, Analysis& a)
{
    a.startingEquity = v.startingEquity;
    a.slidingWindowsOn = v.runsTestOn;
    a.riskFreeRate = v.riskFreeRate;
    a.tTestRules = v.rules;
    a.tTestConfidenceIndex = v.confidenceIndex;
    a.openPositionLimitOn = v.openLimitOn;
    a.marginLimitOn = v.marginLimitOn;
    a.maxOpenPositions = v.openPositions;
    a.marginLimitPercent = v.marginLimit;
    StoreMonteCarloValues(v.monteCarlo, a);
}

SetupValues LoadSetupValues(const MarketSystem& ms)
{
    const Analysis& a = ms.analysis;
    SetupValues v;
    LoadSharedSetupValues(ms, v);
    v.vehicle = a.vehicle != 0 ? 1 : 0;
    v.pointValue = a.pointValue;
    v.plSource = a.plFromPrices;
    v.defaultSize = a.defaultSize;
    v.plInPercent = a.plInPercent;
    v.costsIncluded = a.plIncludesCosts;
    v.slippageIncluded = a.pricesIncludeSlippage;

    v.tradeSizeLimit() = a.tradeSizeLimit;
    v.futuresMargin = a.initialMargin;
    v.marginRequirement = a.minMarginPercent;
    v.commission = a.commission;
    v.slippage = a.slippage;
    v.commissionMode = CostModeIndex(a.commissionIsPercent);
    v.commissionSides = CostSidesIndex(a.commissionSides);
    v.commissionBasis = CostBasisIndex(a.commissionPerTrade);
    v.slippageMode = CostModeIndex(a.slippageIsPercent);
    v.slippageSides = CostSidesIndex(a.slippageSides);
    v.slippageBasis = CostBasisIndex(a.slippagePerTrade);
    v.withdraw = a.withdrawalsOn;
    v.withdrawalAmount = a.withdrawalAmount;
    v.withdrawalKind = WithdrawalRadio(a.withdrawalIsAmount);
    v.withdrawalPeriod = a.withdrawalPeriod;

    v.minSizeOn = a.minSizeOn;
    v.minSize = a.minSize;
    v.fixedSizeOn = a.fixedSizeBelowEquityOn;
    v.equityLevel = a.fixedSizeEquityLevel;
    v.sizePerTrade = a.fixedSizeBelowEquity;
    v.unitsOn = a.roundLots;
    v.unitSize = a.lotSize;
    return v;
}

SetupApplyEffects ApplySetupValues(SetupValues v, MarketSystem& ms, SetupMarks& marks)
{
    SetupApplyEffects fx;
    marks.viewsLast = false;

    Analysis next(ms.analysis);
    const int32_t oldWithdraw = ms.analysis.withdrawalsOn;
    const double oldAmount = ms.analysis.withdrawalAmount;
    const int32_t oldKind = ms.analysis.withdrawalIsAmount;
    const int32_t oldPeriod = ms.analysis.withdrawalPeriod;

    next.vehicle = v.vehicle;
    next.pointValue = v.pointValue;
    next.plFromPrices = v.plSource;
    next.defaultSize = v.defaultSize;
    next.plInPercent = v.plInPercent;
    next.plIncludesCosts = v.costsIncluded;
    next.pricesIncludeSlippage = v.slippageIncluded;

    StoreSharedSetupValues(v, next);
    next.tradeSizeLimit = v.tradeSizeLimit();
    next.initialMargin = std::fabs(v.futuresMargin);
    next.minMarginPercent = std::fabs(v.marginRequirement);
    next.commission = v.commission;
    next.slippage = v.slippage;
    next.commissionIsPercent = CostModeCode(v.commissionMode);
    next.commissionSides = CostSidesCode(v.commissionSides);
    next.commissionPerTrade = CostBasisCode(v.commissionBasis);
    next.slippageIsPercent = CostModeCode(v.slippageMode);
    next.slippageSides = CostSidesCode(v.slippageSides);
    next.slippagePerTrade = CostBasisCode(v.slippageBasis);
    next.withdrawalsOn = v.withdraw;
    next.withdrawalAmount = v.withdrawalAmount;
    next.withdrawalIsAmount = WithdrawalIsAmount(v.withdrawalKind);
    next.withdrawalPeriod = v.withdrawalPeriod;

    next.minSizeOn = v.minSizeOn;
    next.minSize = v.minSize;
    next.fixedSizeBelowEquityOn = v.fixedSizeOn;
    if (v.fixedSizeOn) {
        next.fixedSizeBelowEquity = v.sizePerTrade;
        next.fixedSizeEquityLevel = v.equityLevel;
    }
    if (v.runsTestOn)
        next.windowLength = std::min(std::max(v.runsTestWindow, 0), ms.sequence.GetOrderLength());
    next.roundLots = v.unitsOn;
    if (v.unitsOn)
        next.lotSize = std::max<int32_t>(1, v.unitSize);

    // Reload interval and locale, in this order.
    const ReloadChange reload = ApplyReloadSettings(v.autoReload, v.reload, ms);
    fx.restartReloadTimer = reload.restartTimer;
    if (reload.timerChanged)
        marks.reloadTimer = marks.viewsLast = true;
    if (reload.switched)
        marks.restoreSystem = marks.applied = marks.viewsLast = true;
    if (reload.intervalChanged)
        marks.restoreSystem = marks.applied = true;
    if (v.accountLcid != ms.accountLcid) {
        ms.accountLcid = v.accountLcid;
        marks.restoreSystem = marks.applied = marks.viewsLast = true;
    }

    if (next != ms.analysis) {
        ms.analysis = next;
        marks.restoreAnalysis = marks.applied = marks.viewsLast = true;
        fx.recalculationNeeded = true;
        ClearResultsFlags(ms.analysis);
    }

    const Analysis& a = ms.analysis;
    if (a.withdrawalsOn != oldWithdraw || a.withdrawalIsAmount != oldKind ||
        a.withdrawalPeriod != oldPeriod ||
        std::fabs(a.withdrawalAmount - oldAmount) > kAmountTolerance) {
        marks.restoreSystem = true;
        Sequence& s = ms.sequence;
        for (int32_t i = 0; i < s.tradeCount && static_cast<std::size_t>(i) < s.trades.size(); ++i)
            if (s.trades[i].isPeriodicAddWith)
                s.trades[i].symbol = "DelWith";
        if (ms.AddPeriodicWithdrawals() != 0)
            ms.tradesUnsaved = 1;
        bool deleted = false;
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

    marks.viewsAny = marks.viewsAny || marks.viewsLast;
    fx.updateViews = marks.viewsLast;
    return fx;
}

SetupCancelEffects CancelSetup(const SetupMarks& marks, const MarketSystem& backup,
                               MarketSystem& ms)
{
    SetupCancelEffects fx;
    if (!marks.applied)
        return fx;
    if (marks.restoreSystem)
        ms = backup;
    else if (marks.restoreAnalysis)
        ms.analysis = backup.analysis;
    fx.restoreChartSettings = true;
    fx.restartReloadTimer = marks.reloadTimer;
    if (marks.restoreAnalysis) {
        fx.recalculationNeeded = true;
        ClearResultsFlags(ms.analysis);
    }
    fx.updateViews = marks.viewsAny;
    return fx;
}

} // namespace keq::dlg
