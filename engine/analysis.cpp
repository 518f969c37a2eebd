/*
 * Copies, compares, resets and loads or stores an Analysis record: the settings it inherits from
 * AnalysisSettings plus its results (trade statistics, Monte Carlo statistics and key results,
 * sliding-window arrays, per-method optimisation records). Serialize sends storing to Write and
 * loading to one of three readers chosen by schema version. ReadCurrent covers 30000 and up, with
 * further branches at 31100, 33100 and 35000; ReadVersion20000 and ReadVersion10000 cover the
 * rest. Loading always starts from Reset(false), so fields an older layout lacks keep their
 * defaults. Small helpers convert old numbering and layouts, and range checks run last. The window
 * arrays are kept in step with windowCount by AllocateWindows and CopyRecordsFrom.
 */
#include "engine/analysis.h"

#include <cmath>
#include <limits>
#include <string>

#include "engine/numeric.h"
#include "platform/archive.h"

namespace keq {

namespace {

// Objective codes of documents up to version 35000: 0, 1, 2 -> Net Profit;
// 3 -> Ave Trade (%); 4 -> Profit Factor; 5 -> Return-DD Ratio;
// 6 -> Mod Sharpe Ratio; anything else -> Net Profit.
int32_t ConvertOldObjective(int32_t code)
{
    // Maps an old objective code to the current numbering; for example, old code 5 (Return-DD
    // Ratio) becomes 3 and old 6 becomes 5. Codes 0, 1, 2 and any unknown value fall to 0, and no
    // old code produces 4.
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

// Monte Carlo statistics kept by documents of versions 30000..35000, in
// stored order; the count metrics among them were stored as int32.
constexpr int kOldMcMetrics29[] = {0,  6,  7,  3,  12, 14, 16, 17, 18, 20, 22, 23, 26, 27, 28,
                                   29, 30, 31, 32, 33, 25, 24, 34, 35, 36, 39, 40, 52, 56};
// The same for versions below 30000.
constexpr int kOldMcMetrics27[] = {0,  6,  7,  3,  12, 14, 16, 17, 18, 20, 22, 23, 26, 27,
                                   28, 29, 30, 31, 32, 33, 34, 35, 36, 39, 40, 52, 56};

// Tells whether an old Monte Carlo metric was stored as int32 rather than double. Metrics 32, 33
// and 34 always were; 24 and 25 only with `withStreaks`. Only the 29-entry list for versions
// 30000..35000 contains 24 and 25, so the flag matters only there.
bool OldMcMetricIsInt(int metric, bool withStreaks)
{
    if (metric == 32 || metric == 33 || metric == 34)
        return true;
    return withStreaks && (metric == 24 || metric == 25);
}

// Key-result levels (column indexes) kept by documents up to version 35000,
// each with the rows Account Return, Max % Drawdown, Ret/DD Ratio and Mod
// Sharpe Ratio.
constexpr int kOldKeyLevels[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 14, 16, 18, 28};
// Rows of the key-result table that receive the four values of each old level; every other row
// keeps the missing marker.
constexpr int kOldKeyRows[] = {1, 3, 4, 6};

// Reads `count` values in list order and stores each under its metric number, widening int32
// values to double; for example, entry 32 is read as an int32. Metrics not in the list keep the
// values Reset left.
void ReadOldMcStatistics(Archive& ar, PerfStats& stats, const int* metrics, int count,
                         bool withStreaks)
{
    for (int i = 0; i < count; ++i) {
        const int m = metrics[i];
        const double v = OldMcMetricIsInt(m, withStreaks) ? static_cast<double>(ar.readInt32())
                                                          : ar.readDouble();
        stats.SetMetric(m, v);
    }
}

// Marks the whole table missing first, so levels and rows the old layout never held read as
// kKeyResultMissing rather than the 0.0 that ResetResults leaves. Each of the 16 levels then takes
// one int32 and four doubles.
void ReadOldKeyResults(Archive& ar, KeyResultTable& table)
{
    for (auto& row : table)
        row.fill(kKeyResultMissing);
    for (int level : kOldKeyLevels) {
        (void)ar.readInt32();
        for (int row : kOldKeyRows)
            table[row][level] = ar.readDouble();
    }
}

// Reports an out-of-range loaded value as a BadCount archive error, prefixed so the message names
// the analysis settings.
[[noreturn]] void ThrowBadValue(const std::string& what)
{
    throw ArchiveException(ArchiveException::Cause::BadCount, "analysis settings: " + what);
}

} // namespace

// ---- copy, compare, reset ---------------------------------------------------

Analysis::Analysis(const Analysis& other) : AnalysisSettings(other)
{
    // The base copy handles the settings; the results go through CopyRecordsFrom so the window
    // arrays are trimmed to the source's windowCount.
    CopyRecordsFrom(other);
}

Analysis& Analysis::operator=(const Analysis& other)
{
    // Guards self-assignment: CopyRecordsFrom would otherwise assign a vector's own range to
    // itself.
    if (this != &other) {
        AnalysisSettings::operator=(other);
        CopyRecordsFrom(other);
    }
    return *this;
}

// Copies the result records. Window arrays are copied only when the source's count is positive and
// both of its arrays hold at least that many entries. For example, a count of 3 with arrays of 5
// copies the first 3. Any other case leaves this object with no windows and a count of 0.
void Analysis::CopyRecordsFrom(const Analysis& other)
{
    statsAll = other.statsAll;
    statsLong = other.statsLong;
    statsShort = other.statsShort;
    statsMonteCarlo = other.statsMonteCarlo;
    optimAllTrades = other.optimAllTrades;
    optimWalkForward = other.optimWalkForward;

    const int32_t n = other.windowCount;
    if (n > 0 && other.windowSigns.size() >= static_cast<size_t>(n) &&
        other.windowConfidence.size() >= static_cast<size_t>(n)) {
        windowSigns.assign(other.windowSigns.begin(), other.windowSigns.begin() + n);
        windowConfidence.assign(other.windowConfidence.begin(), other.windowConfidence.begin() + n);
        windowCount = n;
    } else {
        windowSigns.clear();
        windowConfidence.clear();
        windowCount = 0;
    }
}

// Compares in groups and returns at the first difference. searchIterationLimit and searchTolerance
// are not among the compared fields. Window entries are compared only up to windowCount, so data
// past the count does not matter.
bool Analysis::operator==(const Analysis& o) const
{
    // 1. Account, costs, input interpretation, sizing options and limits.
    if (!(vehicle == o.vehicle && initialMargin == o.initialMargin &&
          minMarginPercent == o.minMarginPercent && slippage == o.slippage &&
          commission == o.commission && commissionIsPercent == o.commissionIsPercent &&
          commissionSides == o.commissionSides && commissionPerTrade == o.commissionPerTrade &&
          slippageIsPercent == o.slippageIsPercent && slippageSides == o.slippageSides &&
          slippagePerTrade == o.slippagePerTrade && plIncludesCosts == o.plIncludesCosts &&
          pricesIncludeSlippage == o.pricesIncludeSlippage && pointValue == o.pointValue &&
          plFromPrices == o.plFromPrices && defaultSize == o.defaultSize &&
          plInPercent == o.plInPercent && riskFreeRate == o.riskFreeRate && minSize == o.minSize &&
          roundLots == o.roundLots && lotSize == o.lotSize && startingEquity == o.startingEquity &&
          tradeSizeLimit == o.tradeSizeLimit && mcSamples == o.mcSamples &&
          mcConfidence == o.mcConfidence && minSizeOn == o.minSizeOn &&
          fixedSizeBelowEquityOn == o.fixedSizeBelowEquityOn &&
          fixedSizeBelowEquity == o.fixedSizeBelowEquity &&
          fixedSizeEquityLevel == o.fixedSizeEquityLevel && useOptimum == o.useOptimum &&
          useSlidingWindow == o.useSlidingWindow && slidingInSample == o.slidingInSample &&
          marginLimitPercent == o.marginLimitPercent && maxOpenPositions == o.maxOpenPositions &&
          marginLimitOn == o.marginLimitOn && openPositionLimitOn == o.openPositionLimitOn))
        return false;

    // 2. Method and parameters.
    if (!(psMethod == o.psMethod && fixedUnits == o.fixedUnits && riskPercent == o.riskPercent &&
          fixedAmount == o.fixedAmount && ratioDelta == o.ratioDelta &&
          generalizedDelta == o.generalizedDelta && generalizedExponent == o.generalizedExponent &&
          ratioInitialSize == o.ratioInitialSize && kellyF == o.kellyF && optimalF == o.optimalF &&
          equityRiskPercent == o.equityRiskPercent && profitRiskPercent == o.profitRiskPercent &&
          marginTarget == o.marginTarget && leverageTarget == o.leverageTarget &&
          equityPercent == o.equityPercent && drawdownPercent == o.drawdownPercent))
        return false;

    // 3. Rules and runs-test settings.
    if (!(dependRules == o.dependRules && profitLossRules == o.profitLossRules &&
          runsTestDone == o.runsTestDone && slidingWindowsOn == o.slidingWindowsOn &&
          windowLength == o.windowLength && windowCount == o.windowCount))
        return false;

    // 4. Statistics and Monte Carlo results.
    if (!(statsAll == o.statsAll && statsLong == o.statsLong && statsShort == o.statsShort &&
          monteCarloValid == o.monteCarloValid && probAtLeastOn == o.probAtLeastOn &&
          probLessThanOn == o.probLessThanOn && probAtLeastValue == o.probAtLeastValue &&
          probLessThanValue == o.probLessThanValue && probAtLeastMetric == o.probAtLeastMetric &&
          probLessThanMetric == o.probLessThanMetric && probAtLeastResult == o.probAtLeastResult &&
          probLessThanResult == o.probLessThanResult && statsMonteCarlo == o.statsMonteCarlo))
        return false;

    // 5. Monte Carlo sampling, optimisation, genetic optimiser, t-test.
    if (!(mcResampleLast == o.mcResampleLast && mcResampleCount == o.mcResampleCount &&
          objective == o.objective && drawdownLimitOn == o.drawdownLimitOn &&
          drawdownLimit == o.drawdownLimit && walkForward == o.walkForward &&
          optWindowLength == o.optWindowLength && walkForwardWindows == o.walkForwardWindows &&
          optUseMonteCarlo == o.optUseMonteCarlo && geneticStart == o.geneticStart &&
          exhaustiveSearch == o.exhaustiveSearch && populationSize == o.populationSize &&
          generations == o.generations && tournamentSize == o.tournamentSize &&
          crossoverPercent == o.crossoverPercent && mutationPercent == o.mutationPercent &&
          tTestRules == o.tTestRules && tTestConfidenceIndex == o.tTestConfidenceIndex &&
          tTestDone == o.tTestDone))
        return false;

    // 6. Crossover rules, late method parameters, withdrawals.
    if (!(maLength == o.maLength && stopRuleOn == o.stopRuleOn && stopBelow == o.stopBelow &&
          increaseRuleOn == o.increaseRuleOn && increasePercent == o.increasePercent &&
          increaseBelow == o.increaseBelow && decreaseRuleOn == o.decreaseRuleOn &&
          decreasePercent == o.decreasePercent && decreaseAbove == o.decreaseAbove &&
          maType == o.maType && positionValue == o.positionValue &&
          volatilityPercent == o.volatilityPercent &&
          ratioDecreaseFraction == o.ratioDecreaseFraction && withdrawalsOn == o.withdrawalsOn &&
          withdrawalAmount == o.withdrawalAmount && withdrawalIsAmount == o.withdrawalIsAmount &&
          withdrawalPeriod == o.withdrawalPeriod))
        return false;

    // 7. Window arrays, when there are any; a record without them differs.
    if (windowCount >= 1) {
        // Group 3 has already made both windowCounts equal, so one `n` serves both sides. If
        // either side's arrays are shorter than the count, the records compare unequal, even when
        // both sides are short in the same way.
        const size_t n = static_cast<size_t>(windowCount);
        if (windowSigns.size() < n || windowConfidence.size() < n || o.windowSigns.size() < n ||
            o.windowConfidence.size() < n)
            return false;
        for (size_t i = 0; i < n; ++i)
            if (windowSigns[i] != o.windowSigns[i] || windowConfidence[i] != o.windowConfidence[i])
                return false;
    }

    // 8. Key results.
    if (mcKeyResults != o.mcKeyResults)
        return false;

    // 9. Optimisation records, method by method.
    for (int m = 0; m < kPSMethodCount; ++m)
        if (optimAllTrades[m] != o.optimAllTrades[m] ||
            optimWalkForward[m] != o.optimWalkForward[m])
            return false;
    return true;
}

// Clears every result while keeping the settings. Key results become 0.0, not the missing marker
// used for old loads. The window arrays are freed through AllocateWindows(0).
void Analysis::ResetResults()
{
    runsTestDone = 0;
    slidingWindowsOn = 0;
    AllocateWindows(0);
    statsAll.Reset();
    statsLong.Reset();
    statsShort.Reset();
    monteCarloValid = 0;
    statsMonteCarlo.Reset();
    for (auto& row : mcKeyResults)
        row.fill(0.0);
    walkForwardWindows = 0;
    for (auto& r : optimAllTrades)
        r.Reset();
    for (auto& r : optimWalkForward)
        r.Reset();
}

// With keepSettings false, the settings part is replaced by a default-constructed AnalysisSettings
// before the results are cleared. The search limits and genetic-optimiser parameters below are set
// to fixed values in both cases. For example, Reset(true) still leaves populationSize at 100 and
// crossoverPercent at 60.
void Analysis::Reset(bool keepSettings)
{
    if (!keepSettings)
        static_cast<AnalysisSettings&>(*this) = AnalysisSettings{};
    ResetResults();
    searchIterationLimit = 200;
    searchTolerance = 0.001;
    populationSize = 100;
    generations = 100;
    tournamentSize = 2;
    crossoverPercent = 60.0;
    mutationPercent = 50.0;
    tTestConfidenceIndex = 4;
    tTestDone = 0;
}

// A positive count gives zero-filled arrays of exactly that length. Zero or a negative count
// empties both arrays, releases their memory and stores 0, so windowCount never holds a negative
// value from here.
void Analysis::AllocateWindows(int32_t count)
{
    if (count > 0) {
        windowSigns.assign(static_cast<size_t>(count), 0);
        windowConfidence.assign(static_cast<size_t>(count), 0.0);
        windowCount = count;
    } else {
        windowSigns.clear();
        windowSigns.shrink_to_fit();
        windowConfidence.clear();
        windowConfidence.shrink_to_fit();
        windowCount = 0;
    }
}

// ---- method parameters ------------------------------------------------------

double Analysis::GetPSParam(int method, int which) const
{
    // `which` 1 selects a method's main parameter. Values 2 and 3 select the extra parameters of
    // the three methods that have them, and every other pair yields 0.0. For kPSFixedRatio, 2
    // gives ratioInitialSize as a double and 3 gives ratioDecreaseFraction. The generalized-ratio
    // and profit-risk methods return the same field for 2 and 3.
    switch (which) {
        case 1:
            switch (method) {
                case kPSFixedSize:
                    return fixedUnits;
                case kPSFixedAmount:
                    return fixedAmount;
                case kPSFixedRisk:
                    return riskPercent;
                case kPSFixedRatio:
                    return ratioDelta;
                case kPSGeneralizedRatio:
                    return generalizedDelta;
                case kPSKellyFormula:
                    return kellyF;
                case kPSOptimalF:
                    return optimalF;
                case kPSProfitRisk:
                    return profitRiskPercent;
                case kPSMarginTarget:
                    return marginTarget;
                case kPSLeverageTarget:
                    return leverageTarget;
                case kPSPercentEquity:
                    return equityPercent;
                case kPSMaxDrawdown:
                    return drawdownPercent;
                case kPSConstantValue:
                    return positionValue;
                case kPSPercentVolatility:
                    return volatilityPercent;
                default:
                    return 0.0;
            }
        case 2:
        case 3:
            switch (method) {
                case kPSFixedRatio:
                    return which == 2 ? static_cast<double>(ratioInitialSize)
                                      : ratioDecreaseFraction;
                case kPSGeneralizedRatio:
                    return generalizedExponent;
                case kPSProfitRisk:
                    return equityRiskPercent;
                default:
                    return 0.0;
            }
        default:
            return 0.0;
    }
}

// Stores the parameters of the current psMethod from the absolute values of the arguments: `a` is
// always the main one, while `b` and `c` feed only the fixed-ratio, generalized-ratio and
// profit-risk fields. Methods without a case are left unchanged.
void Analysis::SetPSParams(double a, double b, double c)
{
    const double absA = std::fabs(a);
    switch (psMethod) {
        case kPSFixedSize:
            // Fixed units are an int32, so the double goes through TruncToInt32.
            fixedUnits = TruncToInt32(absA);
            break;
        case kPSFixedAmount:
            fixedAmount = absA;
            break;
        case kPSFixedRisk:
            riskPercent = absA;
            break;
        case kPSFixedRatio:
            ratioDelta = absA;
            ratioDecreaseFraction = std::fabs(c);
            ratioInitialSize = TruncToInt32(std::fabs(b));
            // The initial size of the fixed-ratio method is kept at least 1, whatever `b` converts
            // to.
            if (ratioInitialSize < 1)
                ratioInitialSize = 1;
            break;
        case kPSGeneralizedRatio:
            generalizedDelta = absA;
            generalizedExponent = std::fabs(b);
            // The generalized exponent is capped at one million, and the margin target below at
            // 100.
            if (generalizedExponent > 1000000.0)
                generalizedExponent = 1000000.0;
            break;
        case kPSKellyFormula:
            kellyF = absA;
            break;
        case kPSOptimalF:
            optimalF = absA;
            break;
        case kPSProfitRisk:
            profitRiskPercent = absA;
            equityRiskPercent = std::fabs(b);
            break;
        case kPSMarginTarget:
            marginTarget = absA;
            if (marginTarget > 100.0)
                marginTarget = 100.0;
            break;
        case kPSLeverageTarget:
            leverageTarget = absA;
            break;
        case kPSPercentEquity:
            equityPercent = absA;
            break;
        case kPSMaxDrawdown:
            drawdownPercent = absA;
            break;
        case kPSConstantValue:
            positionValue = absA;
            break;
        case kPSPercentVolatility:
            volatilityPercent = absA;
            break;
        default:
            break;
    }
}

// Sets only the main parameter of the current psMethod, storing `v` as given, without taking
// absolute values or applying the caps SetPSParams uses. The Kelly and optimal-f methods have no
// case here, so their values stay as they were.
void Analysis::SetPSParam(double v)
{
    switch (psMethod) {
        case kPSFixedSize:
            fixedUnits = TruncToInt32(v);
            break;
        case kPSFixedAmount:
            fixedAmount = v;
            break;
        case kPSFixedRisk:
            riskPercent = v;
            break;
        case kPSFixedRatio:
            ratioDelta = v;
            break;
        case kPSGeneralizedRatio:
            generalizedDelta = v;
            break;
        case kPSProfitRisk:
            profitRiskPercent = v;
            break;
        case kPSMarginTarget:
            marginTarget = v;
            break;
        case kPSLeverageTarget:
            leverageTarget = v;
            break;
        case kPSPercentEquity:
            equityPercent = v;
            break;
        case kPSMaxDrawdown:
            drawdownPercent = v;
            break;
        case kPSConstantValue:
            positionValue = v;
            break;
        case kPSPercentVolatility:
            volatilityPercent = v;
            break;
        default:
            break;
    }
}

// ---- serialisation ----------------------------------------------------------

void Analysis::Serialize(Archive& ar)
{
    // The object schema read from the archive is handed back to it before either path. When
    // storing, Write always emits one layout, whatever version was read.
    const int version = ar.objectSchema();
    ar.setObjectSchema(version);
    if (ar.isStoring()) {
        Write(ar);
        return;
    }
    // Accepted versions run from 10000 to kAnalysisCurrentVersion. Within that range, 30000 and up
    // go to ReadCurrent, exactly 20000 to ReadVersion20000, and every other version to
    // ReadVersion10000.
    if (version < 10000 || version > kAnalysisCurrentVersion)
        throw ArchiveException(ArchiveException::Cause::BadSchema,
                               "analysis settings: unsupported version " + std::to_string(version));
    // Starts from full defaults so every field a given layout does not hold has a defined value
    // after loading.
    Reset(false);
    if (version >= 30000)
        ReadCurrent(ar, version);
    else if (version == 20000)
        ReadVersion20000(ar);
    else
        ReadVersion10000(ar);

    // Numbers that later index tables must lie in range: a damaged file is
    // reported as such rather than trusted.
    if (!IsValidPSMethod(psMethod))
        ThrowBadValue("position-sizing method " + std::to_string(psMethod));
    // Both probability-test metrics must be valid metric numbers; the older readers set them
    // through ResetProbabilityTests, so those pass.
    if (probAtLeastMetric < 0 || probAtLeastMetric >= kMetricCount)
        ThrowBadValue("metric " + std::to_string(probAtLeastMetric));
    if (probLessThanMetric < 0 || probLessThanMetric >= kMetricCount)
        ThrowBadValue("metric " + std::to_string(probLessThanMetric));
    // Reset-class settings fall back to their defaults.
    if (tTestConfidenceIndex < 0 || tTestConfidenceIndex >= kTTestLevelCount)
        tTestConfidenceIndex = 4;
    // An unknown objective is reset to 0, matching ConvertOldObjective's fallback for old files.
    if (objective < 0 || objective >= kOptimObjectiveCount)
        objective = 0;
}

// Writes every field in exactly the order ReadCurrent reads a version above 35000. The trailing
// numbers mark the same numbered items as in ReadCurrent, so any change here must be mirrored
// there.
void Analysis::Write(Archive& ar)
{
    auto I = [&ar](int32_t v) { ar.writeInt32(v); };
    auto D = [&ar](double v) { ar.writeDouble(v); };

    D(startingEquity); // 1
    I(mcSamples);      // 2
    I(minSizeOn);
    I(fixedSizeBelowEquityOn);
    I(fixedSizeBelowEquity); // 3
    D(fixedSizeEquityLevel); // 4
    I(useOptimum);
    I(useSlidingWindow);
    I(slidingWindowsOn);
    I(windowLength);
    I(runsTestDone);
    I(psMethod); // 5
    D(riskPercent);
    D(ratioDelta);
    D(generalizedDelta);
    D(generalizedExponent);
    D(fixedAmount);      // 6
    I(fixedUnits);       // 7
    D(mcConfidence);     // 8
    I(ratioInitialSize); // 9
    D(equityRiskPercent);
    D(profitRiskPercent);
    D(marginTarget);
    D(leverageTarget);
    D(equityPercent);
    D(drawdownPercent);
    D(kellyF);
    D(optimalF); // 10
    I(objective);
    I(drawdownLimitOn); // 11
    D(drawdownLimit);   // 12
    I(walkForward);
    I(optWindowLength);
    I(optUseMonteCarlo);
    I(geneticStart);           // 13
    dependRules.Serialize(ar); // 14-18
    I(tradeSizeLimit);         // 19
    D(riskFreeRate);           // 20
    I(vehicle);                // 21
    D(initialMargin);
    D(minMarginPercent);
    D(slippage);
    D(commission); // 22
    I(commissionIsPercent);
    I(commissionSides);
    I(commissionPerTrade);
    I(slippageIsPercent);
    I(slippageSides);
    I(slippagePerTrade); // 23
    I(plIncludesCosts);
    I(minSize);
    I(roundLots);
    I(lotSize);
    I(slidingInSample);
    I(exhaustiveSearch);
    I(pricesIncludeSlippage); // 24
    D(pointValue);            // 25
    I(plFromPrices);
    I(defaultSize);
    I(plInPercent);                        // 26
    // Always writes kMetricCount values: metrics the statistics vector does not reach are written
    // as 0.0, keeping the reader's fixed count in step.
    for (int m = 0; m < kMetricCount; ++m) // 27
        D(static_cast<size_t>(m) < statsMonteCarlo.values.size() ? statsMonteCarlo.values[m] : 0.0);
    I(monteCarloValid);
    I(tTestDone);
    I(probAtLeastOn);
    I(probLessThanOn); // 28
    D(probAtLeastValue);
    D(probLessThanValue); // 29
    I(probAtLeastMetric);
    I(probLessThanMetric); // 30
    D(probAtLeastResult);
    D(probLessThanResult); // 31
    I(tTestRules);
    I(tTestConfidenceIndex); // 32
    I(maLength);
    I(stopRuleOn);
    I(stopBelow);
    I(increaseRuleOn);  // 33
    D(increasePercent); // 34
    I(increaseBelow);
    I(decreaseRuleOn);                                     // 35
    D(decreasePercent);                                    // 36
    I(decreaseAbove);                                      // 37
    // Key results are written level by level, with the rows of each level inside, the same nesting
    // ReadCurrent reads.
    for (int level = 0; level < kKeyResultLevels; ++level) // 38
        for (int row = 0; row < kKeyResultRows; ++row)
            D(mcKeyResults[row][level]);
    I(maType); // 39
    D(positionValue);
    D(volatilityPercent);
    D(ratioDecreaseFraction); // 40
    I(withdrawalsOn);         // 41
    D(withdrawalAmount);      // 42
    I(withdrawalIsAmount);
    I(withdrawalPeriod); // 43
    I(mcResampleLast);
    I(mcResampleCount);                          // 44
    const ProfitLossRules& pl = profitLossRules; // 45-48
    I(pl.profitOn);
    I(pl.lossOn);
    I(pl.profitDecrease);
    I(pl.lossDecrease);
    I(pl.profitPeriod);
    I(pl.lossPeriod);
    I(pl.profitChangeIsPercent);
    I(pl.lossChangeIsPercent);
    I(pl.profitChangeUnits);
    I(pl.lossChangeUnits);
    D(pl.profitChangePercent);
    D(pl.lossChangePercent);
    I(pl.profitThresholdIsPercent);
    I(pl.lossThresholdIsPercent);
    D(pl.profitThresholdAmount);
    D(pl.lossThresholdAmount);
    D(pl.profitThresholdPercent);
    D(pl.lossThresholdPercent);
    D(marginLimitPercent); // 49
    I(maxOpenPositions);
    I(marginLimitOn);
    I(openPositionLimitOn); // 50
    I(populationSize);
    I(generations);
    I(tournamentSize); // 51
    D(crossoverPercent);
    D(mutationPercent);                        // 52
    // For each method, the all-trades record comes before the walk-forward record. Both take
    // `vehicle`, which the reader has already loaded at item 21 by the time it reaches them.
    for (int m = 0; m < kPSMethodCount; ++m) { // 53
        optimAllTrades[m].SerializeData(ar, vehicle);
        optimWalkForward[m].SerializeData(ar, vehicle);
    }
}

// Reads the first `perSet` method pairs only, since older layouts hold fewer methods. Callers pass
// 15, 14 or 5 for old versions, and records beyond that keep their reset state. `vehicle` must
// already be loaded, because each record's read depends on it.
void Analysis::ReadOptimRecords(Archive& ar, int perSet)
{
    for (int m = 0; m < perSet; ++m) {
        optimAllTrades[m].SerializeData(ar, vehicle);
        optimWalkForward[m].SerializeData(ar, vehicle);
    }
}

namespace {

// Costs of documents up to version 35000: one set for futures, one for
// stocks/forex, the vehicle choosing which applies. Neither was a percentage.
void ReadOldCostBlock(Archive& ar, AnalysisSettings& s)
{
    // Both cost sets are read to keep the archive position in step, but only one is kept. With
    // vehicle 0 the futures values apply, charged one side with no per-trade flags. Any other
    // vehicle takes the stock values, charged two sides with their stored per-trade flags.
    // minMarginPercent sits between the two sets.
    const double futuresSlippage = ar.readDouble();
    const double futuresCommission = ar.readDouble();
    s.minMarginPercent = ar.readDouble();
    const double stocksSlippage = ar.readDouble();
    const int32_t stocksSlippagePerTrade = ar.readInt32();
    const double stocksCommission = ar.readDouble();
    const int32_t stocksCommissionPerTrade = ar.readInt32();
    s.commissionIsPercent = 0;
    s.slippageIsPercent = 0;
    if (s.vehicle == 0) {
        s.commission = futuresCommission;
        s.slippage = futuresSlippage;
        s.commissionSides = 1;
        s.slippageSides = 1;
        s.commissionPerTrade = 0;
        s.slippagePerTrade = 0;
    } else {
        s.commission = stocksCommission;
        s.slippage = stocksSlippage;
        s.commissionSides = 2;
        s.slippageSides = 2;
        s.commissionPerTrade = stocksCommissionPerTrade;
        s.slippagePerTrade = stocksSlippagePerTrade;
    }
}

// Items 28 to 37 of every layout: Monte Carlo and t-test flags, the
// probability tests, t-test settings and the crossover rules.
void ReadFlagsTestsCrossover(Archive& ar, AnalysisSettings& s)
{
    // Shared by all three readers; these items have the same layout in every version.
    s.monteCarloValid = ar.readInt32();
    s.tTestDone = ar.readInt32();
    s.probAtLeastOn = ar.readInt32();
    s.probLessThanOn = ar.readInt32();
    s.probAtLeastValue = ar.readDouble();
    s.probLessThanValue = ar.readDouble();
    s.probAtLeastMetric = ar.readInt32();
    s.probLessThanMetric = ar.readInt32();
    s.probAtLeastResult = ar.readDouble();
    s.probLessThanResult = ar.readDouble();
    s.tTestRules = ar.readInt32();
    s.tTestConfidenceIndex = ar.readInt32();
    s.maLength = ar.readInt32();
    s.stopRuleOn = ar.readInt32();
    s.stopBelow = ar.readInt32();
    s.increaseRuleOn = ar.readInt32();
    s.increasePercent = ar.readDouble();
    s.increaseBelow = ar.readInt32();
    s.decreaseRuleOn = ar.readInt32();
    s.decreasePercent = ar.readDouble();
    s.decreaseAbove = ar.readInt32();
}

// Items 6 to 10: the parameters of the sizing methods.
void ReadMethodParameters(Archive& ar, AnalysisSettings& s)
{
    // Used by ReadCurrent and ReadVersion20000. ReadVersion10000 reads a shorter run of these
    // fields inline, ending at mcConfidence.
    s.riskPercent = ar.readDouble();
    s.ratioDelta = ar.readDouble();
    s.generalizedDelta = ar.readDouble();
    s.generalizedExponent = ar.readDouble();
    s.fixedAmount = ar.readDouble();
    s.fixedUnits = ar.readInt32();
    s.mcConfidence = ar.readDouble();
    s.ratioInitialSize = ar.readInt32();
    s.equityRiskPercent = ar.readDouble();
    s.profitRiskPercent = ar.readDouble();
    s.marginTarget = ar.readDouble();
    s.leverageTarget = ar.readDouble();
    s.equityPercent = ar.readDouble();
    s.drawdownPercent = ar.readDouble();
    s.kellyF = ar.readDouble();
    s.optimalF = ar.readDouble();
}

// The probability tests of documents up to version 35000 used another
// metric numbering; they are dropped.
void ResetProbabilityTests(AnalysisSettings& s)
{
    // Called after ReadFlagsTestsCrossover, so it overwrites the values just read. The metrics are
    // set to kNetProfit and kMaxDrawdown, which pass Serialize's range checks.
    s.probAtLeastOn = 0;
    s.probLessThanOn = 0;
    s.probAtLeastValue = 0.0;
    s.probLessThanValue = 0.0;
    s.probAtLeastResult = 0.0;
    s.probLessThanResult = 0.0;
    s.probAtLeastMetric = kNetProfit;
    s.probLessThanMetric = kMaxDrawdown;
}

} // namespace

// Reads versions from 30000 up. Up to 35000, the objective is converted and geneticStart is
// absent. The costs come through the old block and the Monte Carlo statistics from the 29-entry
// list. Key results are read in the old form, and the probability tests are reset instead of P/L
// rules, limits and genetic settings being read. Items 39 to 43 and the full set of method records
// need a version above 31100, and item 44 needs one above 33100. For example, version 32000 reads
// items 39 to 43 and kPSMethodCount records, but not item 44.
void Analysis::ReadCurrent(Archive& ar, int version)
{
    startingEquity = ar.readDouble(); // 1
    mcSamples = ar.readInt32();       // 2
    minSizeOn = ar.readInt32();       // 3
    fixedSizeBelowEquityOn = ar.readInt32();
    fixedSizeBelowEquity = ar.readInt32();
    fixedSizeEquityLevel = ar.readDouble(); // 4
    useOptimum = ar.readInt32();            // 5
    useSlidingWindow = ar.readInt32();
    slidingWindowsOn = ar.readInt32();
    windowLength = ar.readInt32();
    runsTestDone = ar.readInt32();
    psMethod = ar.readInt32();
    ReadMethodParameters(ar, *this); // 6-10
    objective = ar.readInt32();      // 11
    if (version <= 35000)
        objective = ConvertOldObjective(objective);
    drawdownLimitOn = ar.readInt32();
    drawdownLimit = ar.readDouble(); // 12
    walkForward = ar.readInt32();    // 13
    optWindowLength = ar.readInt32();
    optUseMonteCarlo = ar.readInt32();
    if (version > 35000)
        geneticStart = ar.readInt32();
    dependRules.Serialize(ar);       // 14-18
    tradeSizeLimit = ar.readInt32(); // 19
    riskFreeRate = ar.readDouble();  // 20
    vehicle = ar.readInt32();        // 21
    if (version > 35000) {
        initialMargin = ar.readDouble(); // 22
        minMarginPercent = ar.readDouble();
        slippage = ar.readDouble();
        commission = ar.readDouble();
        commissionIsPercent = ar.readInt32(); // 23
        commissionSides = ar.readInt32();
        commissionPerTrade = ar.readInt32();
        slippageIsPercent = ar.readInt32();
        slippageSides = ar.readInt32();
        slippagePerTrade = ar.readInt32();
    } else {
        // Old layouts store initialMargin once, ahead of both cost sets.
        initialMargin = ar.readDouble();
        ReadOldCostBlock(ar, *this);
    }
    plIncludesCosts = ar.readInt32(); // 24
    minSize = ar.readInt32();
    roundLots = ar.readInt32();
    lotSize = ar.readInt32();
    slidingInSample = ar.readInt32();
    exhaustiveSearch = ar.readInt32();
    pricesIncludeSlippage = ar.readInt32();
    pointValue = ar.readDouble();  // 25
    plFromPrices = ar.readInt32(); // 26
    defaultSize = ar.readInt32();
    plInPercent = ar.readInt32();
    // Newer layouts store every metric as a double, in metric order.
    if (version > 35000) { // 27
        for (int m = 0; m < kMetricCount; ++m)
            statsMonteCarlo.SetMetric(m, ar.readDouble());
    } else {
        ReadOldMcStatistics(ar, statsMonteCarlo, kOldMcMetrics29, 29, true);
    }
    ReadFlagsTestsCrossover(ar, *this); // 28-37
    if (version > 35000) {              // 38
        for (int level = 0; level < kKeyResultLevels; ++level)
            for (int row = 0; row < kKeyResultRows; ++row)
                mcKeyResults[row][level] = ar.readDouble();
    } else {
        ReadOldKeyResults(ar, mcKeyResults);
    }
    if (version > 31100) {
        maType = ar.readInt32();         // 39
        positionValue = ar.readDouble(); // 40
        volatilityPercent = ar.readDouble();
        ratioDecreaseFraction = ar.readDouble();
        withdrawalsOn = ar.readInt32();      // 41
        withdrawalAmount = ar.readDouble();  // 42
        withdrawalIsAmount = ar.readInt32(); // 43
        withdrawalPeriod = ar.readInt32();
    }
    if (version > 33100) {
        mcResampleLast = ar.readInt32(); // 44
        mcResampleCount = ar.readInt32();
    }
    if (version > 35000) {
        ProfitLossRules& pl = profitLossRules; // 45-48
        pl.profitOn = ar.readInt32();
        pl.lossOn = ar.readInt32();
        pl.profitDecrease = ar.readInt32();
        pl.lossDecrease = ar.readInt32();
        pl.profitPeriod = ar.readInt32();
        pl.lossPeriod = ar.readInt32();
        pl.profitChangeIsPercent = ar.readInt32();
        pl.lossChangeIsPercent = ar.readInt32();
        pl.profitChangeUnits = ar.readInt32();
        pl.lossChangeUnits = ar.readInt32();
        pl.profitChangePercent = ar.readDouble();
        pl.lossChangePercent = ar.readDouble();
        pl.profitThresholdIsPercent = ar.readInt32();
        pl.lossThresholdIsPercent = ar.readInt32();
        pl.profitThresholdAmount = ar.readDouble();
        pl.lossThresholdAmount = ar.readDouble();
        pl.profitThresholdPercent = ar.readDouble();
        pl.lossThresholdPercent = ar.readDouble();
        marginLimitPercent = ar.readDouble(); // 49
        maxOpenPositions = ar.readInt32();    // 50
        marginLimitOn = ar.readInt32();
        openPositionLimitOn = ar.readInt32();
        populationSize = ar.readInt32(); // 51
        generations = ar.readInt32();
        tournamentSize = ar.readInt32();
        crossoverPercent = ar.readDouble(); // 52
        mutationPercent = ar.readDouble();
    } else {
        ResetProbabilityTests(*this);
    }
    // Layouts from 31100 down hold records for 15 methods only.
    ReadOptimRecords(ar, version > 31100 ? kPSMethodCount : 15); // 53
}

// Same order as the old ReadCurrent path except as follows. Two int32 fields after
// fixedSizeEquityLevel are skipped. There is no geneticStart, no riskFreeRate and no item 25 to 26
// block, so pointValue, plFromPrices, defaultSize and plInPercent keep their reset values. The
// Monte Carlo statistics use the 27-entry list with no streak integers. riskPercent is scaled, so
// 0.02 becomes 2.0, and 14 method records follow.
void Analysis::ReadVersion20000(Archive& ar)
{
    // This layout holds neither of these fields, so they are given fixed values.
    pricesIncludeSlippage = 0;
    riskFreeRate = 0.0;
    startingEquity = ar.readDouble();
    mcSamples = ar.readInt32();
    minSizeOn = ar.readInt32();
    fixedSizeBelowEquityOn = ar.readInt32();
    fixedSizeBelowEquity = ar.readInt32();
    fixedSizeEquityLevel = ar.readDouble();
    (void)ar.readInt32();
    (void)ar.readInt32();
    useOptimum = ar.readInt32();
    useSlidingWindow = ar.readInt32();
    slidingWindowsOn = ar.readInt32();
    windowLength = ar.readInt32();
    runsTestDone = ar.readInt32();
    psMethod = ar.readInt32();
    ReadMethodParameters(ar, *this);
    // Read straight through the conversion, since this layout always uses the old numbering.
    objective = ConvertOldObjective(ar.readInt32());
    drawdownLimitOn = ar.readInt32();
    drawdownLimit = ar.readDouble();
    walkForward = ar.readInt32();
    optWindowLength = ar.readInt32();
    optUseMonteCarlo = ar.readInt32();
    dependRules.Serialize(ar);
    tradeSizeLimit = ar.readInt32();
    vehicle = ar.readInt32();
    initialMargin = ar.readDouble();
    ReadOldCostBlock(ar, *this);
    plIncludesCosts = ar.readInt32();
    minSize = ar.readInt32();
    roundLots = ar.readInt32();
    lotSize = ar.readInt32();
    slidingInSample = ar.readInt32();
    exhaustiveSearch = ar.readInt32();
    ReadOldMcStatistics(ar, statsMonteCarlo, kOldMcMetrics27, 27, false);
    ReadFlagsTestsCrossover(ar, *this);
    ReadOldKeyResults(ar, mcKeyResults);
    riskPercent *= 100.0; // stored as a fraction
    ResetProbabilityTests(*this);
    ReadOptimRecords(ar, 14);
}

// Presets every field this layout lacks or that defaulted differently, then reads. Commission
// directly follows startingEquity; three int32 fields are skipped after fixedSizeEquityLevel. Only
// five dependency-rule fields are stored, inline, and just 5 method records follow.
// ratioInitialSize and the parameters after it are never read, so the values set above remain.
void Analysis::ReadVersion10000(Archive& ar)
{
    // Defaults of this layout where they differ from today's, and the
    // fields it does not hold.
    slippageSides = 1;
    commissionSides = 1;
    slippagePerTrade = 0;
    commissionPerTrade = 0;
    defaultSize = 1;
    plInPercent = 0;
    minSize = 1;
    lotSize = 1;
    ratioInitialSize = 1;
    profitRiskPercent = 5.0;
    marginTarget = 10.0;
    pointValue = 1.0;
    equityPercent = 25.0;
    equityRiskPercent = 2.0;
    leverageTarget = 2.0;
    drawdownPercent = 150.0;
    vehicle = 0;
    slippage = 0.0;
    minMarginPercent = 0.0;
    initialMargin = 0.0;
    commissionIsPercent = 0;
    slippageIsPercent = 0;
    plIncludesCosts = 0;
    pricesIncludeSlippage = 0;
    plFromPrices = 0;
    roundLots = 0;
    kellyF = 0.0;
    optimalF = 0.0;
    // Resets the dependency rules so the fields beyond the five read below hold reset values.
    dependRules.Reset();
    riskFreeRate = 0.0;

    startingEquity = ar.readDouble();
    commission = ar.readDouble();
    mcSamples = ar.readInt32();
    minSizeOn = ar.readInt32();
    fixedSizeBelowEquityOn = ar.readInt32();
    fixedSizeBelowEquity = ar.readInt32();
    fixedSizeEquityLevel = ar.readDouble();
    (void)ar.readInt32();
    (void)ar.readInt32();
    (void)ar.readInt32();
    useOptimum = ar.readInt32();
    useSlidingWindow = ar.readInt32();
    // This layout stores the five dependency-rule fields individually, between useSlidingWindow
    // and slidingWindowsOn, rather than through dependRules.Serialize.
    dependRules.type = ar.readInt32();
    dependRules.skipWinCount = ar.readInt32();
    dependRules.skipWinTrades = ar.readInt32();
    dependRules.skipLossCount = ar.readInt32();
    dependRules.skipLossTrades = ar.readInt32();
    slidingWindowsOn = ar.readInt32();
    windowLength = ar.readInt32();
    runsTestDone = ar.readInt32();
    psMethod = ar.readInt32();
    // The parameter run stops at mcConfidence; equity risk, profit risk, margin and leverage
    // targets, equity and drawdown percents, and Kelly and optimal f keep the values preset above.
    riskPercent = ar.readDouble();
    ratioDelta = ar.readDouble();
    generalizedDelta = ar.readDouble();
    generalizedExponent = ar.readDouble();
    fixedAmount = ar.readDouble();
    fixedUnits = ar.readInt32();
    mcConfidence = ar.readDouble();
    objective = ConvertOldObjective(ar.readInt32());
    drawdownLimitOn = ar.readInt32();
    drawdownLimit = ar.readDouble();
    walkForward = ar.readInt32();
    optWindowLength = ar.readInt32();
    optUseMonteCarlo = ar.readInt32();
    // tradeSizeLimit is followed directly by the sliding-window and search flags; this layout has
    // no vehicle, cost block or item 20 to 21 fields.
    tradeSizeLimit = ar.readInt32();
    slidingInSample = ar.readInt32();
    exhaustiveSearch = ar.readInt32();
    ReadOldMcStatistics(ar, statsMonteCarlo, kOldMcMetrics27, 27, false);
    ReadFlagsTestsCrossover(ar, *this);
    ReadOldKeyResults(ar, mcKeyResults);
    riskPercent *= 100.0; // stored as a fraction
    ResetProbabilityTests(*this);
    ReadOptimRecords(ar, 5);
}

} // namespace keq
