/*
 * Copies, compares, saves and loads the stored result of a position-sizing optimisation, and maps
 * objective codes 0..7 to their names and metrics. Each item-group method serves both directions
 * through the `io` overloads, so Write and Read share one field order. Write always emits the
 * newest layout; Read first resets the record, then picks a layout by the archive's version,
 * converting old objective codes and old cost blocks. The five arrays are copied, compared,
 * written and read only when HasArrays holds. Short arrays are padded with fallbacks, so writing
 * and comparing always follow the stored counts.
 */
#include "engine/optim_data.h"

#include <array>
#include <string_view>

#include "engine/metric_id.h"
#include "platform/archive.h"

namespace keq {

namespace {

// Layout thresholds of the document versions that changed this record.
constexpr int kVersionLegacyA = 20000;    // first layout with the old cost block
// Versions at or above this use the grouped layout. Exactly kVersionLegacyA has its own branch,
// and every other lower version, 25000 for instance, is read as the oldest layout.
constexpr int kVersionRules = 30000;      // adds the rule settings
// Read compares with ">", so a document of exactly 31100 has no third parameter or average type.
constexpr int kVersionThirdParam = 31100; // above: third parameter and average type
// Also compared with ">": a 35000 document still carries the old objective codes and the old cost
// block, which matches "pre-35001" in the header.
constexpr int kVersionCosts = 35000;      // above: cost fields, objectives 0..7, limits

struct Objective {
    std::string_view name;
    int metric; // QWMetric maximised
};

// Indexed by the objective code, so the order is part of the file format and must agree with
// ConvertOldObjective's targets. Old code 6 (modified Sharpe) lands on index 5, "Mod Sharpe
// Ratio".
constexpr std::array<Objective, kOptimObjectiveCount> kObjectives = {{
    {"Net Profit", kNetProfit},
    {"Ave Trade (%)", kAvePctTrade},
    {"Profit Factor", kProfitFactor},
    {"Return-DD Ratio", kRetDDRatio},
    {"Sharpe Ratio", kSharpeRatio},
    {"Mod Sharpe Ratio", kModSharpeRatio},
    {"Ave Position Size", kAveShares},
    {"Max Position Size", kMaxShares},
}};

// Objective codes of documents before 35001: 0-2 net profit, 3 average %
// trade, 4 profit factor, 5 return/drawdown, 6 modified Sharpe.
int32_t ConvertOldObjective(int32_t code)
{
    // Example: old code 5 (return/drawdown) becomes 3, "Return-DD Ratio". Codes 0-2 and any
    // unknown value become 0. No old code reaches 4, 6 or 7.
    switch (code) {
        case 3:
            return 1;
        case 4:
            return 2;
        case 5:
            return 3;
        case 6:
            return 5;
        default:
            return 0;
    }
}

// One overload per field type lets each group method read or write the same sequence of fields;
// the archive's isStoring decides the direction.
void io(Archive& ar, int32_t& v)
{
    if (ar.isStoring())
        ar.writeInt32(v);
    else
        v = ar.readInt32();
}

void io(Archive& ar, double& v)
{
    if (ar.isStoring())
        ar.writeDouble(v);
    else
        v = ar.readDouble();
}

// Element i, or `fallback` when the array is shorter than its count says,
// so that a record whose arrays were never filled still writes and compares
// the layout its counts promise.
double At(const std::vector<double>& v, int32_t i, double fallback)
{
    // The cast sends a negative `i` to a huge index, so it also yields `fallback` instead of
    // reading out of range.
    return static_cast<size_t>(i) < v.size() ? v[static_cast<size_t>(i)] : fallback;
}

bool SameOver(const std::vector<double>& a, const std::vector<double>& b, int32_t count,
              double fallback)
{
    // Uses !(==) so that a NaN on either side makes the arrays differ. Entries missing from a
    // short array count as `fallback`: with count 3 and fallback 0, {1,2} equals {1,2,0}.
    for (int32_t i = 0; i < count; ++i)
        if (!(At(a, i, fallback) == At(b, i, fallback)))
            return false;
    return true;
}

} // namespace

std::string GetOptMetricName(int objective)
{
    if (objective < 0 || objective >= kOptimObjectiveCount)
        return std::string();
    return std::string(kObjectives[static_cast<size_t>(objective)].name);
}

int GetOptMetric(int objective)
{
    if (objective < 0 || objective >= kOptimObjectiveCount)
        return -1;
    return kObjectives[static_cast<size_t>(objective)].metric;
}

OptimData::OptimData(const OptimData& o)
{
    CopyFrom(o);
}

OptimData& OptimData::operator=(const OptimData& o)
{
    // CopyFrom clears the arrays before copying them from `o`, so assigning a record to itself
    // without this check would empty its own arrays.
    if (this != &o)
        CopyFrom(o);
    return *this;
}

void OptimData::CopyFrom(const OptimData& o)
{
    startingEquity = o.startingEquity;
    initialMargin = o.initialMargin;
    minimumMargin = o.minimumMargin;
    commission = o.commission;
    slippage = o.slippage;
    commissionInPercent = o.commissionInPercent;
    commissionSide = o.commissionSide;
    commissionPerTrade = o.commissionPerTrade;
    slippageInPercent = o.slippageInPercent;
    slippageSide = o.slippageSide;
    slippagePerTrade = o.slippagePerTrade;
    resultsIncludeCosts = o.resultsIncludeCosts;
    minimumUnits = o.minimumUnits;
    tradeInUnits = o.tradeInUnits;
    unitSize = o.unitSize;
    averageLength = o.averageLength;
    stopRuleOn = o.stopRuleOn;
    stopBelow = o.stopBelow;
    increaseRuleOn = o.increaseRuleOn;
    increasePercent = o.increasePercent;
    increaseBelow = o.increaseBelow;
    decreaseRuleOn = o.decreaseRuleOn;
    decreasePercent = o.decreasePercent;
    decreaseAbove = o.decreaseAbove;
    averageType = o.averageType;
    dependRules = o.dependRules;
    profitLossRules = o.profitLossRules;
    noSkippedTrades = o.noSkippedTrades;
    fixedSizeUntilEquity = o.fixedSizeUntilEquity;
    unitsUntilEquity = o.unitsUntilEquity;
    equityLevel = o.equityLevel;
    objective = o.objective;
    drawdownLimited = o.drawdownLimited;
    drawdownLimit = o.drawdownLimit;
    resultPresent = o.resultPresent;
    usedMonteCarlo = o.usedMonteCarlo;
    walkForward = o.walkForward;
    monteCarloSamples = o.monteCarloSamples;
    confidenceLevel = o.confidenceLevel;
    optimalParameter = o.optimalParameter;
    secondParameter = o.secondParameter;
    thirdParameter = o.thirdParameter;
    optimisationWindow = o.optimisationWindow;
    walkForwardWindows = o.walkForwardWindows;
    tradeCount = o.tradeCount;
    marginLimit = o.marginLimit;
    openPositionsLimit = o.openPositionsLimit;
    marginLimitOn = o.marginLimitOn;
    openPositionsLimitOn = o.openPositionsLimitOn;
    objectiveAtOptimum = o.objectiveAtOptimum;
    drawdownAtOptimum = o.drawdownAtOptimum;

    // Cleared first so that a source without arrays leaves the target empty rather than holding
    // stale per-window or per-trade data.
    windowOptima.clear();
    windowObjectives.clear();
    windowDrawdowns.clear();
    inSampleParameters.clear();
    outOfSampleParameters.clear();
    // When copied, each array is copied whole, even if it is longer than its count.
    if (o.HasArrays()) {
        if (o.walkForwardWindows > 0) {
            windowOptima = o.windowOptima;
            windowObjectives = o.windowObjectives;
            windowDrawdowns = o.windowDrawdowns;
        }
        if (o.tradeCount > 0) {
            inSampleParameters = o.inSampleParameters;
            outOfSampleParameters = o.outOfSampleParameters;
        }
    }
}

void OptimData::Reset()
{
    startingEquity = 0.0;
    initialMargin = 0.0;
    // Default values here also stand for every field that an older layout does not store, because
    // Read calls Reset before loading.
    minimumMargin = 100.0;
    commission = 0.0;
    slippage = 0.0;
    commissionInPercent = 0;
    commissionSide = 1;
    commissionPerTrade = 0;
    slippageInPercent = 0;
    slippageSide = 1;
    slippagePerTrade = 0;
    resultsIncludeCosts = 0;
    minimumUnits = 1;
    tradeInUnits = 0;
    unitSize = 1;
    averageLength = 0;
    stopRuleOn = 0;
    stopBelow = 0;
    increaseRuleOn = 0;
    increasePercent = 0.0;
    increaseBelow = 0;
    decreaseRuleOn = 0;
    decreasePercent = 0.0;
    decreaseAbove = 0;
    averageType = 0;
    dependRules.Reset();
    profitLossRules.Reset();
    noSkippedTrades = 0;
    fixedSizeUntilEquity = 0;
    unitsUntilEquity = 1;
    equityLevel = 0.0;
    objective = 0;
    drawdownLimited = 0;
    drawdownLimit = 100.0;
    resultPresent = 0;
    usedMonteCarlo = 0;
    walkForward = 0;
    monteCarloSamples = 1000;
    confidenceLevel = 95.0;
    optimalParameter = 0.0;
    secondParameter = 0.0;
    thirdParameter = 0.0;
    optimisationWindow = 0;
    walkForwardWindows = 0;
    tradeCount = 0;
    windowOptima.clear();
    inSampleParameters.clear();
    outOfSampleParameters.clear();
    marginLimit = 0.0;
    openPositionsLimit = 0;
    marginLimitOn = 0;
    openPositionsLimitOn = 0;
    objectiveAtOptimum = 0.0;
    windowObjectives.clear();
    drawdownAtOptimum = 0.0;
    windowDrawdowns.clear();
}

bool OptimData::operator==(const OptimData& o) const
{
    // Doubles are compared exactly, so a NaN anywhere in a scalar makes the records unequal.
    const bool scalars = startingEquity == o.startingEquity && initialMargin == o.initialMargin &&
        minimumMargin == o.minimumMargin && commission == o.commission && slippage == o.slippage &&
        commissionInPercent == o.commissionInPercent && commissionSide == o.commissionSide &&
        commissionPerTrade == o.commissionPerTrade && slippageInPercent == o.slippageInPercent &&
        slippageSide == o.slippageSide && slippagePerTrade == o.slippagePerTrade &&
        resultsIncludeCosts == o.resultsIncludeCosts && minimumUnits == o.minimumUnits &&
        tradeInUnits == o.tradeInUnits && unitSize == o.unitSize &&
        averageLength == o.averageLength && stopRuleOn == o.stopRuleOn &&
        stopBelow == o.stopBelow && increaseRuleOn == o.increaseRuleOn &&
        increasePercent == o.increasePercent && increaseBelow == o.increaseBelow &&
        decreaseRuleOn == o.decreaseRuleOn && decreasePercent == o.decreasePercent &&
        decreaseAbove == o.decreaseAbove && averageType == o.averageType &&
        noSkippedTrades == o.noSkippedTrades && fixedSizeUntilEquity == o.fixedSizeUntilEquity &&
        unitsUntilEquity == o.unitsUntilEquity && equityLevel == o.equityLevel &&
        objective == o.objective && drawdownLimited == o.drawdownLimited &&
        drawdownLimit == o.drawdownLimit && resultPresent == o.resultPresent &&
        usedMonteCarlo == o.usedMonteCarlo && walkForward == o.walkForward &&
        monteCarloSamples == o.monteCarloSamples && confidenceLevel == o.confidenceLevel &&
        optimalParameter == o.optimalParameter && secondParameter == o.secondParameter &&
        thirdParameter == o.thirdParameter && optimisationWindow == o.optimisationWindow &&
        walkForwardWindows == o.walkForwardWindows && tradeCount == o.tradeCount &&
        marginLimit == o.marginLimit && openPositionsLimit == o.openPositionsLimit &&
        marginLimitOn == o.marginLimitOn && openPositionsLimitOn == o.openPositionsLimitOn &&
        objectiveAtOptimum == o.objectiveAtOptimum && drawdownAtOptimum == o.drawdownAtOptimum;
    if (!scalars || dependRules != o.dependRules || profitLossRules != o.profitLossRules)
        return false;
    // walkForward and resultPresent have already compared equal, so `o` has arrays exactly when
    // this record does.
    if (!HasArrays())
        return true;
    // The out-of-sample fallback is kOptimNoParameter, so a missing trade entry matches a stored
    // -9999.
    return SameOver(windowOptima, o.windowOptima, walkForwardWindows, 0.0) &&
        SameOver(windowObjectives, o.windowObjectives, walkForwardWindows, 0.0) &&
        SameOver(windowDrawdowns, o.windowDrawdowns, walkForwardWindows, 0.0) &&
        SameOver(inSampleParameters, o.inSampleParameters, tradeCount, 0.0) &&
        SameOver(outOfSampleParameters, o.outOfSampleParameters, tradeCount, kOptimNoParameter);
}

void OptimData::SerializeData(Archive& ar, int stocks)
{
    // objectSchema supplies the document version that chooses the layout when loading.
    if (ar.isStoring())
        Write(ar);
    else
        Read(ar, ar.objectSchema(), stocks);
}

// The groups below are shared by writing and reading; `io` moves each field
// in the archive's direction.

void OptimData::FixedSizeItems(Archive& ar) // items 2-5
{
    // The order of the calls in each group is the on-disk order; reordering any group changes both
    // Write and every Read branch that uses it.
    io(ar, noSkippedTrades);
    io(ar, fixedSizeUntilEquity);
    io(ar, unitsUntilEquity);
    io(ar, equityLevel);
}

void OptimData::SettingsAndResultItems(Archive& ar) // items 7-20
{
    // walkForward, resultPresent, walkForwardWindows and tradeCount travel in this group, ahead of
    // the arrays, so a reader knows whether arrays follow and how many.
    io(ar, drawdownLimited);
    io(ar, drawdownLimit);
    io(ar, resultPresent);
    io(ar, usedMonteCarlo);
    io(ar, walkForward);
    io(ar, monteCarloSamples);
    io(ar, confidenceLevel);
    io(ar, optimalParameter);
    io(ar, secondParameter);
    io(ar, optimisationWindow);
    io(ar, walkForwardWindows);
    io(ar, tradeCount);
    io(ar, objectiveAtOptimum);
    io(ar, drawdownAtOptimum);
}

void OptimData::CostItems(Archive& ar) // items 22-25
{
    io(ar, minimumMargin);
    io(ar, slippage);
    io(ar, commission);
    io(ar, commissionInPercent);
    io(ar, commissionSide);
    io(ar, commissionPerTrade);
    io(ar, slippageInPercent);
    io(ar, slippageSide);
    io(ar, slippagePerTrade);
}

void OptimData::RuleItems(Archive& ar) // items 26-31
{
    io(ar, resultsIncludeCosts);
    io(ar, minimumUnits);
    io(ar, tradeInUnits);
    io(ar, unitSize);
    io(ar, averageLength);
    io(ar, stopRuleOn);
    io(ar, stopBelow);
    io(ar, increaseRuleOn);
    io(ar, increasePercent);
    io(ar, increaseBelow);
    io(ar, decreaseRuleOn);
    io(ar, decreasePercent);
    io(ar, decreaseAbove);
    // profitLossRules is not part of this group because layouts up to 35000 end the rules here
    // without it.
    dependRules.Serialize(ar);
}

void OptimData::LimitItems(Archive& ar) // items 36-39
{
    io(ar, marginLimit);
    io(ar, openPositionsLimit);
    io(ar, marginLimitOn);
    io(ar, openPositionsLimitOn);
}

void OptimData::Write(Archive& ar)
{
    // This sequence is the layout of documents newer than 35000: every Read branch reads a prefix
    // or subset of it in the same order.
    io(ar, startingEquity);
    FixedSizeItems(ar);
    io(ar, objective);
    SettingsAndResultItems(ar);
    io(ar, initialMargin);
    CostItems(ar);
    RuleItems(ar);
    profitLossRules.Serialize(ar);
    if (HasArrays()) {
        // Written interleaved: three doubles per window, then two per trade. At pads short arrays,
        // so the number of doubles always matches the counts written earlier.
        for (int32_t i = 0; i < walkForwardWindows; ++i) {
            ar.writeDouble(At(windowOptima, i, 0.0));
            ar.writeDouble(At(windowObjectives, i, 0.0));
            ar.writeDouble(At(windowDrawdowns, i, 0.0));
        }
        for (int32_t i = 0; i < tradeCount; ++i) {
            ar.writeDouble(At(inSampleParameters, i, 0.0));
            ar.writeDouble(At(outOfSampleParameters, i, kOptimNoParameter));
        }
    }
    io(ar, thirdParameter);
    io(ar, averageType);
    LimitItems(ar);
}

void OptimData::ReadOldObjective(Archive& ar)
{
    // Old files store the legacy code; it is converted straight away, so the in-memory objective
    // is always a current 0..7 index.
    objective = ConvertOldObjective(ar.readInt32());
}

void OptimData::ReadOldCosts(Archive& ar, int stocks)
{
    // The old block holds both the futures costs and the stocks costs in this order. Both sets
    // must be read to stay aligned, but only one set is kept.
    const double futuresSlippage = ar.readDouble();
    const double futuresCommission = ar.readDouble();
    minimumMargin = ar.readDouble();
    const double stocksSlippage = ar.readDouble();
    const double stocksCommission = ar.readDouble();
    const int32_t stocksSlippagePerTrade = ar.readInt32();
    const int32_t stocksCommissionPerTrade = ar.readInt32();

    commissionInPercent = 0;
    slippageInPercent = 0;
    // Futures costs become per round-turn and per unit. Stocks/forex costs become per side,
    // keeping the stored per-trade flags.
    if (stocks == 0) {
        commission = futuresCommission;
        slippage = futuresSlippage;
        commissionSide = 1;
        slippageSide = 1;
        commissionPerTrade = 0;
        slippagePerTrade = 0;
    } else {
        commission = stocksCommission;
        slippage = stocksSlippage;
        commissionSide = 2;
        slippageSide = 2;
        commissionPerTrade = stocksCommissionPerTrade;
        slippagePerTrade = stocksSlippagePerTrade;
    }
}

// Counts come from the file: each is checked against the bytes left before
// anything is allocated, and a count of 0 or less leaves its arrays empty.
void OptimData::ReadArrays(Archive& ar)
{
    // HasArrays reads fields loaded by SettingsAndResultItems, so this call must come after that
    // group in every layout.
    if (!HasArrays())
        return;
    if (walkForwardWindows > 0) {
        ar.checkCount(walkForwardWindows, 3 * sizeof(double));
        const auto n = static_cast<size_t>(walkForwardWindows);
        windowOptima.resize(n);
        windowObjectives.resize(n);
        windowDrawdowns.resize(n);
        for (size_t i = 0; i < n; ++i) {
            windowOptima[i] = ar.readDouble();
            windowObjectives[i] = ar.readDouble();
            windowDrawdowns[i] = ar.readDouble();
        }
    }
    if (tradeCount > 0) {
        ar.checkCount(tradeCount, 2 * sizeof(double));
        const auto n = static_cast<size_t>(tradeCount);
        inSampleParameters.resize(n);
        outOfSampleParameters.resize(n);
        for (size_t i = 0; i < n; ++i) {
            inSampleParameters[i] = ar.readDouble();
            outOfSampleParameters[i] = ar.readDouble();
        }
    }
}

void OptimData::Read(Archive& ar, int version, int stocks)
{
    // Fields that a given layout lacks keep their defaults. A 30000 document, for example, leaves
    // thirdParameter at 0 and both limits off.
    Reset();
    io(ar, startingEquity);

    // A 35000 document reads this branch with old objective and costs, then thirdParameter and
    // averageType (35000 > 31100), but no profit-loss rules and no limits.
    if (version >= kVersionRules) {
        FixedSizeItems(ar);
        if (version > kVersionCosts) {
            io(ar, objective);
            // The objective picks the metric an optimisation maximises; a
            // damaged value falls back to net profit as old codes do.
            if (objective < 0 || objective >= kOptimObjectiveCount)
                objective = 0;
        } else {
            ReadOldObjective(ar);
        }
        SettingsAndResultItems(ar);
        io(ar, initialMargin);
        if (version > kVersionCosts)
            CostItems(ar);
        else
            ReadOldCosts(ar, stocks);
        RuleItems(ar);
        if (version > kVersionCosts)
            profitLossRules.Serialize(ar);
        ReadArrays(ar);
        if (version > kVersionThirdParam) {
            io(ar, thirdParameter);
            io(ar, averageType);
        }
        if (version > kVersionCosts)
            LimitItems(ar);
    } else if (version == kVersionLegacyA) {
        FixedSizeItems(ar);
        ReadOldObjective(ar);
        SettingsAndResultItems(ar);
        io(ar, initialMargin);
        ReadOldCosts(ar, stocks);
        RuleItems(ar);
        ReadArrays(ar);
    } else {
        // The oldest layout: the commission followed the starting equity,
        // and neither margins nor the rule settings were stored.
        io(ar, commission);
        FixedSizeItems(ar);
        ReadOldObjective(ar);
        SettingsAndResultItems(ar);
        ReadArrays(ar);
    }
}

} // namespace keq
