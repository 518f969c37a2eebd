#include "engine/analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/archive.h"
#include "support/byte_builder.h"

namespace keq {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// ---- fixtures and helpers ----------------------------------------------------

using test::Bytes;
using test::ExpectSameBytes;
using test::Int32At;
using test::PutInt32;

Analysis Defaulted()
{
    Analysis a;
    a.Reset(false);
    return a;
}

std::vector<uint8_t> Store(Analysis& a)
{
    Archive ar = Archive::forStoring();
    ar.setObjectSchema(40000);
    a.Serialize(ar);
    return ar.takeBytes();
}

// Reads a record of document version `version`; the whole input must be
// consumed.
Analysis LoadAnalysis(const std::vector<uint8_t>& bytes, int version = 40000)
{
    Archive ar = Archive::forLoading(bytes);
    ar.setObjectSchema(version);
    Analysis a;
    a.Serialize(ar);
    EXPECT_TRUE(ar.atEnd()) << "unread bytes: " << ar.remaining();
    return a;
}

// Size of an optimisation record without a result in a document of the
// given version: the current layout (444 bytes) without the parts older
// layouts lack - the profit/loss rules (96) and the four limits (20) up to
// 35000, the third parameter and average type (12) up to 31100; layouts
// below 30000 other than 20000 stop after the drawdown at optimum and carry
// the commission instead of the costs and rules.
size_t OptimRecordSize(int version)
{
    if (version > 35000)
        return 444;
    if (version > 31100)
        return 328;
    if (version >= 30000 || version == 20000)
        return 316;
    return 120;
}

// Appends `perSet` pairs of result-less optimisation records (all zero
// bytes) as a document of `version` holds them.
void AppendOptimRecords(Bytes& e, int version, int perSet)
{
    e.zeros(2 * static_cast<size_t>(perSet) * OptimRecordSize(version));
}

// The 444 bytes of a reset optimisation record in the current layout.
std::vector<uint8_t> DefaultOptimRecord40000()
{
    Bytes e;
    e.d(0).i(0).i(0).i(1).d(0);     // starting equity .. equity level
    e.i(0).i(0).d(100);             // objective, drawdown limited, limit
    e.i(0).i(0).i(0).i(1000).d(95); // result, used MC, walk forward, samples, confidence
    e.d(0).d(0).i(0).i(0).i(0).d(0).d(
        0);                          // parameters, window, windows, trades, objective, drawdown
    e.d(0).d(100).d(0).d(0);         // initial margin, minimum margin, slippage, commission
    e.i(0).i(1).i(0).i(0).i(1).i(0); // cost modes
    e.i(0).i(1).i(0).i(1).i(0).i(0).i(0).i(0);
    e.d(0).i(0).i(0).d(0).i(0);      // crossover percents and sides
    e.zeros(88).zeros(96);           // rule blocks
    e.d(0).i(0).d(0).i(0).i(0).i(0); // third parameter .. open positions limit on
    return e.b;
}

// Items 1-52 of a reset record in the current layout (3420 bytes).
std::vector<uint8_t> DefaultItems40000()
{
    Bytes e;
    e.d(0).i(500).i(0).i(0).i(1).d(0);                    // 1-4
    e.i(0).i(0).i(0).i(0).i(0).i(5);                      // 5
    e.d(2).d(1000).d(1000).d(0.5).d(1000);                // 6
    e.i(1).d(95).i(1);                                    // 7-9
    e.d(2).d(5).d(50).d(2).d(25).d(150).d(0).d(0);        // 10
    e.i(0).i(0).d(100).i(0).i(0).i(0).i(0);               // 11-13
    e.zeros(88);                                          // 14-18
    e.i(5000).d(0).i(0);                                  // 19-21
    e.d(0).d(100).d(0).d(0);                              // 22
    e.i(0).i(1).i(0).i(0).i(1).i(0);                      // 23
    e.i(0).i(1).i(0).i(1).i(1).i(0).i(0);                 // 24
    e.d(1).i(0).i(1).i(0);                                // 25-26
    e.zeros(105 * 8);                                     // 27
    e.i(0).i(0).i(0).i(0).d(0).d(0).i(0).i(35).d(0).d(0); // 28-31
    e.i(0).i(4);                                          // 32
    e.i(0).i(0).i(0).i(0).d(0).i(0).i(0).d(0).i(0);       // 33-37
    e.zeros(232 * 8);                                     // 38
    e.i(0).d(1000).d(1).d(1).i(0).d(0).i(1).i(3);         // 39-43
    e.i(0).i(30);                                         // 44
    e.zeros(10 * 4 + 2 * 8 + 2 * 4 + 4 * 8);              // 45-48
    e.d(0).i(0).i(0).i(0);                                // 49-50
    e.i(100).i(100).i(2).d(60).d(50);                     // 51-52
    return e.b;
}

// A record whose every stored field holds a value of its own, so that a
// field written in the wrong place shows.
Analysis Scrambled()
{
    Analysis a = Defaulted();
    int32_t n = 1000;
    double x = 0.5;
    auto I = [&n]() { return ++n; };
    auto D = [&x]() { return x += 1.0; };
    a.startingEquity = D();
    a.mcSamples = I();
    a.minSizeOn = I();
    a.fixedSizeBelowEquityOn = I();
    a.fixedSizeBelowEquity = I();
    a.fixedSizeEquityLevel = D();
    a.useOptimum = I();
    a.useSlidingWindow = I();
    a.slidingWindowsOn = I();
    a.windowLength = I();
    a.runsTestDone = I();
    a.psMethod = kPSConstantValue;
    a.riskPercent = D();
    a.ratioDelta = D();
    a.generalizedDelta = D();
    a.generalizedExponent = D();
    a.fixedAmount = D();
    a.fixedUnits = I();
    a.mcConfidence = D();
    a.ratioInitialSize = I();
    a.equityRiskPercent = D();
    a.profitRiskPercent = D();
    a.marginTarget = D();
    a.leverageTarget = D();
    a.equityPercent = D();
    a.drawdownPercent = D();
    a.kellyF = D();
    a.optimalF = D();
    a.objective = 6;
    a.drawdownLimitOn = I();
    a.drawdownLimit = D();
    a.walkForward = I();
    a.optWindowLength = I();
    a.optUseMonteCarlo = I();
    a.geneticStart = I();
    DependRules& r = a.dependRules;
    r.type = I();
    r.lossType = I();
    r.skipWinCount = I();
    r.skipWinTrades = I();
    r.skipLossCount = I();
    r.skipLossTrades = I();
    r.unitsWinCount = I();
    r.unitsWinDecrease = I();
    r.unitsWinChange = I();
    r.pctWinCount = I();
    r.pctWinDecrease = I();
    r.pctWinChange = D();
    r.unitsLossCount = I();
    r.unitsLossDecrease = I();
    r.unitsLossChange = I();
    r.pctLossCount = I();
    r.pctLossDecrease = I();
    r.pctLossChange = D();
    r.addLossCount = I();
    r.addLossUnits = I();
    a.tradeSizeLimit = I();
    a.riskFreeRate = D();
    a.vehicle = 1;
    a.initialMargin = D();
    a.minMarginPercent = D();
    a.slippage = D();
    a.commission = D();
    a.commissionIsPercent = I();
    a.commissionSides = I();
    a.commissionPerTrade = I();
    a.slippageIsPercent = I();
    a.slippageSides = I();
    a.slippagePerTrade = I();
    a.plIncludesCosts = I();
    a.minSize = I();
    a.roundLots = I();
    a.lotSize = I();
    a.slidingInSample = I();
    a.exhaustiveSearch = I();
    a.pricesIncludeSlippage = I();
    a.pointValue = D();
    a.plFromPrices = I();
    a.defaultSize = I();
    a.plInPercent = I();
    for (int m = 0; m < kMetricCount; ++m)
        a.statsMonteCarlo.SetMetric(m, D());
    a.monteCarloValid = I();
    a.tTestDone = I();
    a.probAtLeastOn = I();
    a.probLessThanOn = I();
    a.probAtLeastValue = D();
    a.probLessThanValue = D();
    a.probAtLeastMetric = 17;
    a.probLessThanMetric = 88;
    a.probAtLeastResult = D();
    a.probLessThanResult = D();
    a.tTestRules = I();
    a.tTestConfidenceIndex = 7;
    a.maLength = I();
    a.stopRuleOn = I();
    a.stopBelow = I();
    a.increaseRuleOn = I();
    a.increasePercent = D();
    a.increaseBelow = I();
    a.decreaseRuleOn = I();
    a.decreasePercent = D();
    a.decreaseAbove = I();
    for (int row = 0; row < kKeyResultRows; ++row)
        for (int level = 0; level < kKeyResultLevels; ++level)
            a.mcKeyResults[row][level] = D();
    a.maType = I();
    a.positionValue = D();
    a.volatilityPercent = D();
    a.ratioDecreaseFraction = D();
    a.withdrawalsOn = I();
    a.withdrawalAmount = D();
    a.withdrawalIsAmount = I();
    a.withdrawalPeriod = I();
    a.mcResampleLast = I();
    a.mcResampleCount = I();
    ProfitLossRules& p = a.profitLossRules;
    p.profitOn = I();
    p.lossOn = I();
    p.profitDecrease = I();
    p.lossDecrease = I();
    p.profitPeriod = I();
    p.lossPeriod = I();
    p.profitChangeIsPercent = I();
    p.profitChangeUnits = I();
    p.profitChangePercent = D();
    p.lossChangeIsPercent = I();
    p.lossChangeUnits = I();
    p.lossChangePercent = D();
    p.profitThresholdIsPercent = I();
    p.profitThresholdAmount = D();
    p.profitThresholdPercent = D();
    p.lossThresholdIsPercent = I();
    p.lossThresholdAmount = D();
    p.lossThresholdPercent = D();
    a.marginLimitPercent = D();
    a.maxOpenPositions = I();
    a.marginLimitOn = I();
    a.openPositionLimitOn = I();
    a.populationSize = I();
    a.generations = I();
    a.tournamentSize = I();
    a.crossoverPercent = D();
    a.mutationPercent = D();
    a.optimAllTrades[4].optimalParameter = D();
    a.optimAllTrades[4].resultPresent = 1;
    OptimData& wf = a.optimWalkForward[16];
    wf.walkForward = 1;
    wf.resultPresent = 1;
    wf.walkForwardWindows = 2;
    wf.tradeCount = 3;
    wf.windowOptima = {D(), D()};
    wf.windowObjectives = {D(), D()};
    wf.windowDrawdowns = {D(), D()};
    wf.inSampleParameters = {D(), D(), D()};
    wf.outOfSampleParameters = {D(), kOptimNoParameter, D()};
    return a;
}

// Items 1-52 of `a` in the order of the current layout, built from the
// fields by name.
std::vector<uint8_t> ItemsOf(const Analysis& a)
{
    Bytes e;
    e.d(a.startingEquity).i(a.mcSamples);
    e.i(a.minSizeOn)
        .i(a.fixedSizeBelowEquityOn)
        .i(a.fixedSizeBelowEquity)
        .d(a.fixedSizeEquityLevel);
    e.i(a.useOptimum)
        .i(a.useSlidingWindow)
        .i(a.slidingWindowsOn)
        .i(a.windowLength)
        .i(a.runsTestDone)
        .i(a.psMethod);
    e.d(a.riskPercent)
        .d(a.ratioDelta)
        .d(a.generalizedDelta)
        .d(a.generalizedExponent)
        .d(a.fixedAmount);
    e.i(a.fixedUnits).d(a.mcConfidence).i(a.ratioInitialSize);
    e.d(a.equityRiskPercent)
        .d(a.profitRiskPercent)
        .d(a.marginTarget)
        .d(a.leverageTarget)
        .d(a.equityPercent)
        .d(a.drawdownPercent)
        .d(a.kellyF)
        .d(a.optimalF);
    e.i(a.objective).i(a.drawdownLimitOn).d(a.drawdownLimit);
    e.i(a.walkForward).i(a.optWindowLength).i(a.optUseMonteCarlo).i(a.geneticStart);
    const DependRules& r = a.dependRules;
    e.i(r.type)
        .i(r.lossType)
        .i(r.skipWinCount)
        .i(r.skipWinTrades)
        .i(r.skipLossCount)
        .i(r.skipLossTrades)
        .i(r.unitsWinCount)
        .i(r.unitsWinDecrease)
        .i(r.unitsWinChange)
        .i(r.pctWinCount)
        .i(r.pctWinDecrease)
        .d(r.pctWinChange)
        .i(r.unitsLossCount)
        .i(r.unitsLossDecrease)
        .i(r.unitsLossChange)
        .i(r.pctLossCount)
        .i(r.pctLossDecrease)
        .d(r.pctLossChange)
        .i(r.addLossCount)
        .i(r.addLossUnits);
    e.i(a.tradeSizeLimit).d(a.riskFreeRate).i(a.vehicle);
    e.d(a.initialMargin).d(a.minMarginPercent).d(a.slippage).d(a.commission);
    e.i(a.commissionIsPercent)
        .i(a.commissionSides)
        .i(a.commissionPerTrade)
        .i(a.slippageIsPercent)
        .i(a.slippageSides)
        .i(a.slippagePerTrade);
    e.i(a.plIncludesCosts)
        .i(a.minSize)
        .i(a.roundLots)
        .i(a.lotSize)
        .i(a.slidingInSample)
        .i(a.exhaustiveSearch)
        .i(a.pricesIncludeSlippage);
    e.d(a.pointValue).i(a.plFromPrices).i(a.defaultSize).i(a.plInPercent);
    for (int m = 0; m < kMetricCount; ++m)
        e.d(a.statsMonteCarlo.GetMetric(m));
    e.i(a.monteCarloValid).i(a.tTestDone).i(a.probAtLeastOn).i(a.probLessThanOn);
    e.d(a.probAtLeastValue).d(a.probLessThanValue).i(a.probAtLeastMetric).i(a.probLessThanMetric);
    e.d(a.probAtLeastResult).d(a.probLessThanResult).i(a.tTestRules).i(a.tTestConfidenceIndex);
    e.i(a.maLength).i(a.stopRuleOn).i(a.stopBelow).i(a.increaseRuleOn).d(a.increasePercent);
    e.i(a.increaseBelow).i(a.decreaseRuleOn).d(a.decreasePercent).i(a.decreaseAbove);
    for (int level = 0; level < kKeyResultLevels; ++level)
        for (int row = 0; row < kKeyResultRows; ++row)
            e.d(a.mcKeyResults[row][level]);
    e.i(a.maType).d(a.positionValue).d(a.volatilityPercent).d(a.ratioDecreaseFraction);
    e.i(a.withdrawalsOn).d(a.withdrawalAmount).i(a.withdrawalIsAmount).i(a.withdrawalPeriod);
    e.i(a.mcResampleLast).i(a.mcResampleCount);
    const ProfitLossRules& p = a.profitLossRules;
    e.i(p.profitOn)
        .i(p.lossOn)
        .i(p.profitDecrease)
        .i(p.lossDecrease)
        .i(p.profitPeriod)
        .i(p.lossPeriod)
        .i(p.profitChangeIsPercent)
        .i(p.lossChangeIsPercent)
        .i(p.profitChangeUnits)
        .i(p.lossChangeUnits);
    e.d(p.profitChangePercent).d(p.lossChangePercent);
    e.i(p.profitThresholdIsPercent).i(p.lossThresholdIsPercent);
    e.d(p.profitThresholdAmount)
        .d(p.lossThresholdAmount)
        .d(p.profitThresholdPercent)
        .d(p.lossThresholdPercent);
    e.d(a.marginLimitPercent).i(a.maxOpenPositions).i(a.marginLimitOn).i(a.openPositionLimitOn);
    e.i(a.populationSize)
        .i(a.generations)
        .i(a.tournamentSize)
        .d(a.crossoverPercent)
        .d(a.mutationPercent);
    return e.b;
}

// ---- defaults and reset --------------------------------------------------------

TEST(AnalysisReset, SettingsTakeTheirDefaults)
{
    Analysis a;
    a.vehicle = 9;
    a.psMethod = 2;
    a.mcSamples = 3;
    a.Reset(false);
    struct Case {
        const char* name;
        double actual;
        double expected;
    };
    const Case cases[] = {
        {"vehicle", double(a.vehicle), 0},
        {"startingEquity", a.startingEquity, 0},
        {"tradeSizeLimit", double(a.tradeSizeLimit), 5000},
        {"minMarginPercent", a.minMarginPercent, 100},
        {"commissionSides", double(a.commissionSides), 1},
        {"slippageSides", double(a.slippageSides), 1},
        {"commissionPerTrade", double(a.commissionPerTrade), 0},
        {"pointValue", a.pointValue, 1},
        {"defaultSize", double(a.defaultSize), 1},
        {"withdrawalIsAmount", double(a.withdrawalIsAmount), 1},
        {"withdrawalPeriod", double(a.withdrawalPeriod), 3},
        {"minSize", double(a.minSize), 1},
        {"fixedSizeBelowEquity", double(a.fixedSizeBelowEquity), 1},
        {"slidingInSample", double(a.slidingInSample), 1},
        {"mcSamples", double(a.mcSamples), 500},
        {"mcConfidence", a.mcConfidence, 95},
        {"probAtLeastMetric", double(a.probAtLeastMetric), 0},
        {"probLessThanMetric", double(a.probLessThanMetric), 35},
        {"mcResampleLast", double(a.mcResampleLast), 0},
        {"mcResampleCount", double(a.mcResampleCount), 30},
        {"objective", double(a.objective), 0},
        {"drawdownLimit", a.drawdownLimit, 100},
        {"populationSize", double(a.populationSize), 100},
        {"generations", double(a.generations), 100},
        {"tournamentSize", double(a.tournamentSize), 2},
        {"crossoverPercent", a.crossoverPercent, 60},
        {"mutationPercent", a.mutationPercent, 50},
        {"tTestConfidenceIndex", double(a.tTestConfidenceIndex), 4},
        {"lotSize", double(a.lotSize), 1},
        {"psMethod", double(a.psMethod), kPSNone},
        {"fixedUnits", double(a.fixedUnits), 1},
        {"fixedAmount", a.fixedAmount, 1000},
        {"riskPercent", a.riskPercent, 2},
        {"ratioDelta", a.ratioDelta, 1000},
        {"ratioInitialSize", double(a.ratioInitialSize), 1},
        {"generalizedDelta", a.generalizedDelta, 1000},
        {"generalizedExponent", a.generalizedExponent, 0.5},
        {"kellyF", a.kellyF, 0},
        {"optimalF", a.optimalF, 0},
        {"equityRiskPercent", a.equityRiskPercent, 2},
        {"profitRiskPercent", a.profitRiskPercent, 5},
        {"marginTarget", a.marginTarget, 50},
        {"leverageTarget", a.leverageTarget, 2},
        {"equityPercent", a.equityPercent, 25},
        {"drawdownPercent", a.drawdownPercent, 150},
        {"positionValue", a.positionValue, 1000},
        {"volatilityPercent", a.volatilityPercent, 1},
        {"ratioDecreaseFraction", a.ratioDecreaseFraction, 1},
        {"searchTolerance", a.searchTolerance, 0.001},
        {"searchIterationLimit", double(a.searchIterationLimit), 200},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.name;
    EXPECT_TRUE(a.dependRules == DependRules{});
    EXPECT_TRUE(a.profitLossRules == ProfitLossRules{});
}

TEST(AnalysisReset, ResultsAreEmptied)
{
    Analysis a = Scrambled();
    a.AllocateWindows(4);
    a.walkForwardWindows = 3;
    a.statsAll.SetMetric(5, 1.0);
    a.Reset(true);
    for (const PerfStats* s : {&a.statsAll, &a.statsLong, &a.statsShort, &a.statsMonteCarlo}) {
        ASSERT_EQ(s->values.size(), size_t(kMetricCount));
        for (double v : s->values)
            EXPECT_EQ(v, 0.0);
    }
    for (const auto& row : a.mcKeyResults)
        for (double v : row)
            EXPECT_EQ(v, 0.0);
    const OptimData fresh;
    for (int m = 0; m < kPSMethodCount; ++m) {
        EXPECT_TRUE(a.optimAllTrades[m] == fresh) << m;
        EXPECT_TRUE(a.optimWalkForward[m] == fresh) << m;
    }
    EXPECT_EQ(a.windowCount, 0);
    EXPECT_TRUE(a.windowSigns.empty());
    EXPECT_TRUE(a.windowConfidence.empty());
    EXPECT_EQ(a.walkForwardWindows, 0);
    EXPECT_EQ(a.runsTestDone, 0);
    EXPECT_EQ(a.monteCarloValid, 0);
    EXPECT_EQ(a.tTestDone, 0);
}

// ---- every field: equality, copy, reset, storage ---------------------------------

struct FieldCase {
    const char* name;
    std::function<void(Analysis&)> mutate;
    bool stored;      // written to and read from documents
    bool alwaysReset; // Reset(true) returns it to its default too
};

#define SETTING(expr)                                                                              \
    FieldCase                                                                                      \
    {                                                                                              \
#expr, [](Analysis & a) { a.expr; }, true, false                                           \
    }
#define RESULT(expr)                                                                               \
    FieldCase                                                                                      \
    {                                                                                              \
#expr, [](Analysis & a) { a.expr; }, true, true                                            \
    }
#define UNSTORED(expr)                                                                             \
    FieldCase                                                                                      \
    {                                                                                              \
#expr, [](Analysis & a) { a.expr; }, false, true                                           \
    }

const std::vector<FieldCase>& FieldCases()
{
    static const std::vector<FieldCase> cases = {
        // account, vehicle, costs, input, withdrawals
        SETTING(vehicle = 1),
        SETTING(startingEquity = 12345.5),
        SETTING(tradeSizeLimit = 77),
        SETTING(initialMargin = 2500),
        SETTING(minMarginPercent = 50),
        SETTING(commission = 9.5),
        SETTING(slippage = 12.25),
        SETTING(commissionIsPercent = 3),
        SETTING(commissionSides = 2),
        SETTING(commissionPerTrade = 1),
        SETTING(slippageIsPercent = 3),
        SETTING(slippageSides = 2),
        SETTING(slippagePerTrade = 1),
        SETTING(plIncludesCosts = 1),
        SETTING(pricesIncludeSlippage = 1),
        SETTING(pointValue = 50),
        SETTING(plFromPrices = 1),
        SETTING(defaultSize = 100),
        SETTING(plInPercent = 1),
        SETTING(riskFreeRate = 0.25),
        SETTING(withdrawalsOn = 1),
        SETTING(withdrawalAmount = 500),
        SETTING(withdrawalIsAmount = 0),
        SETTING(withdrawalPeriod = 1),
        // sizing options and limits
        SETTING(minSizeOn = 1),
        SETTING(minSize = 3),
        SETTING(fixedSizeBelowEquityOn = 1),
        SETTING(fixedSizeBelowEquity = 4),
        SETTING(fixedSizeEquityLevel = 75000),
        SETTING(useOptimum = 1),
        SETTING(useSlidingWindow = 1),
        SETTING(slidingInSample = 0),
        SETTING(marginLimitPercent = 40),
        SETTING(maxOpenPositions = 6),
        SETTING(marginLimitOn = 1),
        SETTING(openPositionLimitOn = 1),
        // method and parameters
        SETTING(psMethod = kPSFixedRatio),
        SETTING(fixedUnits = 7),
        SETTING(riskPercent = 1.5),
        SETTING(fixedAmount = 900),
        SETTING(ratioDelta = 800),
        SETTING(generalizedDelta = 700),
        SETTING(generalizedExponent = 0.75),
        SETTING(ratioInitialSize = 3),
        SETTING(kellyF = 12),
        SETTING(optimalF = 14),
        SETTING(equityRiskPercent = 3),
        SETTING(profitRiskPercent = 6),
        SETTING(marginTarget = 30),
        SETTING(leverageTarget = 4),
        SETTING(equityPercent = 15),
        SETTING(drawdownPercent = 90),
        SETTING(positionValue = 2500),
        SETTING(volatilityPercent = 2),
        SETTING(ratioDecreaseFraction = 0.5),
        // rule blocks (first and last fields) and crossover rules
        SETTING(dependRules.type = kDependNegative),
        SETTING(dependRules.addLossUnits = 2),
        SETTING(dependRules.pctWinChange = 5),
        SETTING(profitLossRules.profitOn = 1),
        SETTING(profitLossRules.lossThresholdPercent = 7.5),
        SETTING(profitLossRules.lossChangeUnits = 2),
        SETTING(maLength = 20),
        SETTING(stopRuleOn = 1),
        SETTING(stopBelow = 1),
        SETTING(increaseRuleOn = 1),
        SETTING(increasePercent = 10),
        SETTING(increaseBelow = 1),
        SETTING(decreaseRuleOn = 1),
        SETTING(decreasePercent = 20),
        SETTING(decreaseAbove = 1),
        SETTING(maType = 3),
        SETTING(roundLots = 1),
        SETTING(lotSize = 100),
        // runs test, Monte Carlo, optimisation, t-test settings
        SETTING(windowLength = 25),
        SETTING(mcSamples = 1000),
        SETTING(mcConfidence = 90),
        SETTING(probAtLeastOn = 1),
        SETTING(probAtLeastMetric = 7),
        SETTING(probAtLeastValue = 5),
        SETTING(probAtLeastResult = 55),
        SETTING(probLessThanOn = 1),
        SETTING(probLessThanMetric = 36),
        SETTING(probLessThanValue = 25),
        SETTING(probLessThanResult = 45),
        SETTING(mcResampleLast = 1),
        SETTING(mcResampleCount = 40),
        SETTING(objective = 4),
        SETTING(drawdownLimitOn = 1),
        SETTING(drawdownLimit = 30),
        SETTING(walkForward = 1),
        SETTING(optWindowLength = 50),
        SETTING(optUseMonteCarlo = 1),
        SETTING(geneticStart = 1),
        SETTING(exhaustiveSearch = 1),
        SETTING(tTestRules = 3),
        // results and always-reset settings
        RESULT(runsTestDone = 1),
        RESULT(slidingWindowsOn = 1),
        RESULT(monteCarloValid = 1),
        RESULT(tTestDone = 1),
        RESULT(tTestConfidenceIndex = 8),
        RESULT(populationSize = 50),
        RESULT(generations = 20),
        RESULT(tournamentSize = 3),
        RESULT(crossoverPercent = 70),
        RESULT(mutationPercent = 40),
        RESULT(statsMonteCarlo.SetMetric(104, 1.5)),
        RESULT(statsMonteCarlo.SetMetric(0, -3)),
        RESULT(mcKeyResults[0][0] = 1),
        RESULT(mcKeyResults[7][28] = -2),
        RESULT(mcKeyResults[3][11] = 4),
        RESULT(optimAllTrades[0].resultPresent = 1),
        RESULT(optimAllTrades[16].optimalParameter = 2.5),
        RESULT(optimWalkForward[0].objective = 3),
        RESULT(optimWalkForward[16].thirdParameter = 0.25),
        // results that documents do not keep
        UNSTORED(statsAll.SetMetric(3, 1.25)),
        UNSTORED(statsLong.hasTrades = 1),
        UNSTORED(statsShort.SetMetric(104, 2)),
        UNSTORED(walkForwardWindows = 4),
        UNSTORED(AllocateWindows(2)),
    };
    return cases;
}

TEST(AnalysisFields, EveryFieldTakesPartInEquality)
{
    const Analysis base = Defaulted();
    ASSERT_TRUE(base == base);
    for (const FieldCase& c : FieldCases()) {
        Analysis changed = base;
        c.mutate(changed);
        EXPECT_FALSE(base == changed) << c.name;
        EXPECT_FALSE(changed == base) << c.name;
        EXPECT_TRUE(changed != base) << c.name;
    }
}

TEST(AnalysisFields, CopyAndAssignmentCarryEveryField)
{
    for (const FieldCase& c : FieldCases()) {
        Analysis changed = Defaulted();
        c.mutate(changed);
        const Analysis copy(changed);
        EXPECT_TRUE(copy == changed) << c.name;
        Analysis assigned = Scrambled();
        assigned = changed;
        EXPECT_TRUE(assigned == changed) << c.name;
    }
}

TEST(AnalysisFields, ResetKeepingSettingsClearsOnlyResultsAndFixedValues)
{
    const Analysis base = Defaulted();
    for (const FieldCase& c : FieldCases()) {
        Analysis changed = base;
        c.mutate(changed);
        Analysis kept = changed;
        kept.Reset(true);
        if (c.alwaysReset)
            EXPECT_TRUE(kept == base) << c.name;
        else
            EXPECT_TRUE(kept == changed) << c.name;
        Analysis cleared = changed;
        cleared.Reset(false);
        EXPECT_TRUE(cleared == base) << c.name;
    }
}

TEST(AnalysisFields, DocumentKeepsStoredFieldsOnly)
{
    const Analysis base = Defaulted();
    for (const FieldCase& c : FieldCases()) {
        Analysis changed = base;
        c.mutate(changed);
        const Analysis read = LoadAnalysis(Store(changed));
        if (c.stored)
            EXPECT_TRUE(read == changed) << c.name;
        else
            EXPECT_TRUE(read == base) << c.name;
    }
}

// ---- what is not copied or compared ----------------------------------------------

void SetTransients(Analysis& a)
{
    a.dependencySign = -1;
    a.runsConfidence = 97.5;
    a.runsTotal = 40;
    a.runsOfWins = 21;
    a.runsOfLosses = 19;
    a.avgWinRunLength = 1.5;
    a.avgLossRunLength = 2.5;
    a.tTestHalfWidth = 125;
    a.tTestProbability = -100;
    a.tTestDegreesOfFreedom = 38;
    a.searchTolerance = 0.5;
    a.searchIterationLimit = 7;
}

TEST(AnalysisTransients, TakeNoPartInEquality)
{
    const Analysis base = Defaulted();
    Analysis other = base;
    SetTransients(other);
    EXPECT_TRUE(base == other);
    EXPECT_TRUE(other == base);
}

TEST(AnalysisTransients, CopyStartsFreshAndAssignmentKeepsTheTargetsOwn)
{
    Analysis source = Defaulted();
    SetTransients(source);
    source.runsTestDone = 1;
    source.tTestDone = 1;

    const Analysis copy(source);
    EXPECT_EQ(copy.runsTestDone, 1);
    EXPECT_EQ(copy.dependencySign, 0);
    EXPECT_EQ(copy.runsConfidence, 0.0);
    EXPECT_EQ(copy.runsTotal, 0);
    EXPECT_EQ(copy.tTestHalfWidth, 0.0);
    EXPECT_EQ(copy.tTestDegreesOfFreedom, 0);
    EXPECT_EQ(copy.searchTolerance, 0.001);
    EXPECT_EQ(copy.searchIterationLimit, 200);

    Analysis target = Defaulted();
    target.runsOfWins = 5;
    target.tTestProbability = 80;
    target.searchIterationLimit = 300;
    target = source;
    EXPECT_EQ(target.tTestDone, 1);
    EXPECT_EQ(target.runsOfWins, 5);
    EXPECT_EQ(target.tTestProbability, 80.0);
    EXPECT_EQ(target.searchIterationLimit, 300);
}

TEST(AnalysisEquality, NaNNeverEqualsEvenItself)
{
    Analysis a = Defaulted();
    a.fixedSizeEquityLevel = kNaN;
    const Analysis b = a;
    EXPECT_FALSE(a == a);
    EXPECT_FALSE(a == b);
    Analysis c = Defaulted();
    c.mcKeyResults[2][5] = kNaN;
    EXPECT_FALSE(c == c);
}

// ---- window arrays -------------------------------------------------------------

class AnalysisWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        a = Defaulted();
        a.AllocateWindows(3);
        a.windowSigns = {1, -1, 1};
        a.windowConfidence = {90.0, 95.5, 60.0};
    }
    Analysis a;
};

TEST_F(AnalysisWindows, CopyHoldsItsOwnArrays)
{
    Analysis copy(a);
    EXPECT_TRUE(copy == a);
    EXPECT_EQ(copy.windowCount, 3);
    copy.windowConfidence[1] = 95.4;
    EXPECT_FALSE(copy == a);
    EXPECT_EQ(a.windowConfidence[1], 95.5);
}

TEST_F(AnalysisWindows, OneDifferentElementMakesRecordsDiffer)
{
    Analysis other = a;
    other.windowSigns[2] = -1;
    EXPECT_FALSE(a == other);
    other = a;
    other.windowConfidence[0] = 90.5;
    EXPECT_FALSE(a == other);
}

TEST_F(AnalysisWindows, RecordWithoutArraysDiffers)
{
    Analysis other = a;
    other.windowConfidence.clear(); // count says 3, arrays missing
    EXPECT_FALSE(a == other);
    EXPECT_FALSE(other == a);
}

TEST_F(AnalysisWindows, CopyOfResetOrIncompleteRecordHasNone)
{
    a.Reset(true);
    const Analysis copy(a);
    EXPECT_EQ(copy.windowCount, 0);
    EXPECT_TRUE(copy.windowSigns.empty());
    EXPECT_TRUE(copy.windowConfidence.empty());

    Analysis broken = Defaulted();
    broken.windowCount = 5; // count without arrays
    Analysis target = Defaulted();
    target.AllocateWindows(2);
    target = broken;
    EXPECT_EQ(target.windowCount, 0);
    EXPECT_TRUE(target.windowSigns.empty());
    EXPECT_TRUE(target.windowConfidence.empty());
}

// ---- method parameters -----------------------------------------------------------

TEST(AnalysisParams, ParametersOfEachMethod)
{
    Analysis a = Defaulted();
    a.fixedUnits = 3;
    a.fixedAmount = 11;
    a.riskPercent = 12;
    a.ratioDelta = 13;
    a.ratioInitialSize = 14;
    a.ratioDecreaseFraction = 15;
    a.generalizedDelta = 16;
    a.generalizedExponent = 17;
    a.kellyF = 18;
    a.optimalF = 19;
    a.profitRiskPercent = 20;
    a.equityRiskPercent = 21;
    a.marginTarget = 22;
    a.leverageTarget = 23;
    a.equityPercent = 24;
    a.drawdownPercent = 25;
    a.positionValue = 26;
    a.volatilityPercent = 27;
    const double expected[kPSMethodCount][3] = {
        {3, 0, 0},  {11, 0, 0}, {12, 0, 0},   {13, 14, 15}, {16, 17, 17}, {0, 0, 0},
        {18, 0, 0}, {19, 0, 0}, {20, 21, 21}, {22, 0, 0},   {23, 0, 0},   {24, 0, 0},
        {25, 0, 0}, {0, 0, 0},  {26, 0, 0},   {27, 0, 0},   {0, 0, 0},
    };
    for (int m = 0; m < kPSMethodCount; ++m)
        for (int p = 1; p <= 3; ++p)
            EXPECT_EQ(a.GetPSParam(m, p), expected[m][p - 1])
                << "method " << m << " parameter " << p;
    EXPECT_EQ(a.GetPSParam(17, 1), 0.0);
    EXPECT_EQ(a.GetPSParam(-1, 1), 0.0);
    EXPECT_EQ(a.GetPSParam(0, 4), 0.0);
    a.psMethod = kPSProfitRisk;
    EXPECT_EQ(a.GetPSParam(1), 20.0);
}

TEST(AnalysisParams, SetPSParamsStoresAbsoluteValuesWithClamps)
{
    struct Case {
        int method;
        double a, b, c;
        double p1, p2, p3; // parameters 1..3 afterwards
    };
    const double kIntMax = std::numeric_limits<int32_t>::max();
    const Case cases[] = {
        {kPSFixedSize, -3.7, 0, 0, 3, 0, 0},
        {kPSFixedSize, 1e12, 0, 0, kIntMax, 0, 0}, // saturates instead of overflowing
        {kPSFixedSize, kNaN, 0, 0, 0, 0, 0},
        {kPSFixedAmount, -1500, 9, 9, 1500, 0, 0},
        {kPSFixedRisk, -3, 0, 0, 3, 0, 0},
        {kPSFixedRatio, -2000, 0.4, -0.5, 2000, 1, 0.5},
        {kPSFixedRatio, 500, -7.9, 2, 500, 7, 2},
        {kPSGeneralizedRatio, 600, 2e6, 0, 600, 1000000, 1000000},
        {kPSGeneralizedRatio, 600, -0.3, 5, 600, 0.3, 0.3},
        {kPSKellyFormula, -12, 0, 0, 12, 0, 0},
        {kPSOptimalF, -14, 0, 0, 14, 0, 0},
        {kPSProfitRisk, -4, -1.5, 9, 4, 1.5, 1.5},
        {kPSMarginTarget, -150, 0, 0, 100, 0, 0},
        {kPSMarginTarget, 40, 0, 0, 40, 0, 0},
        {kPSLeverageTarget, -3, 0, 0, 3, 0, 0},
        {kPSPercentEquity, -10, 0, 0, 10, 0, 0},
        {kPSMaxDrawdown, -80, 0, 0, 80, 0, 0},
        {kPSConstantValue, -5000, 0, 0, 5000, 0, 0},
        {kPSPercentVolatility, -0.5, 0, 0, 0.5, 0, 0},
    };
    for (const Case& c : cases) {
        Analysis a = Defaulted();
        a.psMethod = c.method;
        a.SetPSParams(c.a, c.b, c.c);
        EXPECT_EQ(a.GetPSParam(1), c.p1) << "method " << c.method << " a " << c.a;
        EXPECT_EQ(a.GetPSParam(2), c.p2) << "method " << c.method << " b " << c.b;
        EXPECT_EQ(a.GetPSParam(3), c.p3) << "method " << c.method << " c " << c.c;
    }
}

TEST(AnalysisParams, MethodsWithoutUserParametersAreLeftAlone)
{
    for (int method : {int(kPSNone), int(kPSMaxPossible), int(kPSUndefined), 17, -1}) {
        Analysis a = Defaulted();
        a.psMethod = method;
        const Analysis before = a;
        a.SetPSParams(-7, -8, -9);
        EXPECT_TRUE(a == before) << method;
        a.SetPSParam(-7);
        EXPECT_TRUE(a == before) << method;
    }
    for (int method : {int(kPSKellyFormula), int(kPSOptimalF)}) {
        Analysis a = Defaulted();
        a.psMethod = method;
        const Analysis before = a;
        a.SetPSParam(33);
        EXPECT_TRUE(a == before) << method;
    }
}

TEST(AnalysisParams, SetPSParamStoresTrialValueAsGiven)
{
    struct Case {
        int method;
        double v;
        double p1;
    };
    const Case cases[] = {
        {kPSFixedSize, 2.9, 2},       {kPSFixedSize, -2.9, -2},
        {kPSFixedAmount, -100, -100}, {kPSFixedRisk, -3, -3},
        {kPSFixedRatio, -10, -10},    {kPSGeneralizedRatio, 0.25, 0.25},
        {kPSProfitRisk, -1, -1},      {kPSMarginTarget, 150, 150},
        {kPSLeverageTarget, -2, -2},  {kPSPercentEquity, 250, 250},
        {kPSMaxDrawdown, -5, -5},     {kPSConstantValue, -1, -1},
        {kPSPercentVolatility, 7, 7},
    };
    for (const Case& c : cases) {
        Analysis a = Defaulted();
        a.psMethod = c.method;
        const double p2 = a.GetPSParam(2);
        const double p3 = a.GetPSParam(3);
        a.SetPSParam(c.v);
        EXPECT_EQ(a.GetPSParam(1), c.p1) << "method " << c.method;
        EXPECT_EQ(a.GetPSParam(2), p2) << "method " << c.method;
        EXPECT_EQ(a.GetPSParam(3), p3) << "method " << c.method;
    }
}

// ---- document layout, current version ---------------------------------------------

TEST(AnalysisDocument, DefaultRecordBytesAt40000)
{
    Analysis a = Defaulted();
    const std::vector<uint8_t> items = DefaultItems40000();
    ASSERT_EQ(items.size(), 3420u);
    const std::vector<uint8_t> record = DefaultOptimRecord40000();
    ASSERT_EQ(record.size(), 444u);
    Bytes expected;
    expected.append(items);
    // The all-trades record and the walk-forward record of each method are the same 444 bytes when
    // neither holds a result.
    for (int k = 0; k < 2 * kPSMethodCount; ++k)
        expected.append(record);
    ExpectSameBytes(expected.b, Store(a));
}

TEST(AnalysisDocument, EveryFieldInItsPlace)
{
    // Every field holds a value of its own, so comparing the first 3420 bytes with the hand-built
    // items catches a field written in the wrong place or with the wrong width.
    Analysis a = Scrambled();
    const std::vector<uint8_t> bytes = Store(a);
    const std::vector<uint8_t> items = ItemsOf(a);
    ASSERT_EQ(items.size(), 3420u);
    ASSERT_GE(bytes.size(), items.size());
    ExpectSameBytes(items, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 3420));
    // The optimisation records follow method by method, all-trades record
    // first: the walk-forward record of method 16 comes last and carries its
    // 2 x 3 window values and 3 x 2 per-trade values.
    EXPECT_EQ(bytes.size(), 3420u + 34 * 444 + 12 * 8);
}

// The parameter is the document version used for loading; the bytes are always stored at 40000.
class AnalysisRoundTrip : public ::testing::TestWithParam<int> { };

TEST_P(AnalysisRoundTrip, StoredFieldsComeBack)
{
    Analysis a = Scrambled();
    a.statsAll.SetMetric(1, 2.0);
    a.AllocateWindows(2);
    a.walkForwardWindows = 2;
    // Transients and unstored fields are set as well, so the test proves that none of them is read
    // back.
    SetTransients(a);
    const Analysis read = LoadAnalysis(Store(a), GetParam());

    // The expectation is the source minus what documents do not keep: the all-trades statistics,
    // the windows and the walk-forward window count.
    Analysis expected = a;
    expected.statsAll.Reset();
    expected.AllocateWindows(0);
    expected.walkForwardWindows = 0;
    EXPECT_TRUE(read == expected);
    // The kOptimNoParameter entry must not shorten the out-of-sample array of three.
    EXPECT_EQ(read.optimWalkForward[16].outOfSampleParameters.size(), 3u);
    // Transients come back at their defaults, not at the values SetTransients gave the stored
    // record.
    EXPECT_EQ(read.searchTolerance, 0.001);
    EXPECT_EQ(read.searchIterationLimit, 200);
}

// 35001 is the first version with the 444-byte record layout, and both it and 40000 must read what
// 40000 writes.
INSTANTIATE_TEST_SUITE_P(CurrentLayout, AnalysisRoundTrip, ::testing::Values(35001, 40000));

// ---- document layouts of older versions ----------------------------------------------

// Monte Carlo statistics of old layouts: metric m stored as m (int32) or
// m + 0.5 (double).
void AppendOldMcStatistics(Bytes& e, const std::vector<int>& metrics, const std::vector<int>& ints)
{
    for (int m : metrics) {
        if (std::find(ints.begin(), ints.end(), m) != ints.end())
            e.i(m);
        else
            e.d(m + 0.5);
    }
}

// The metrics in the order old layouts store them; the 27-entry list is the 29-entry one without
// 25 and 24.
const std::vector<int> kMetrics29 = {0,  6,  7,  3,  12, 14, 16, 17, 18, 20, 22, 23, 26, 27, 28,
                                     29, 30, 31, 32, 33, 25, 24, 34, 35, 36, 39, 40, 52, 56};
const std::vector<int> kMetrics27 = {0,  6,  7,  3,  12, 14, 16, 17, 18, 20, 22, 23, 26, 27,
                                     28, 29, 30, 31, 32, 33, 34, 35, 36, 39, 40, 52, 56};

// Items 28-37 as every layout holds them.
void AppendFlagsTestsCrossover(Bytes& e)
{
    // The probability values written here must be dropped by the loader, as
    // ExpectFlagsTestsCrossover checks.
    e.i(1).i(1).i(1).i(1);  // Monte Carlo done, t-test done, at-least, less-than
    e.d(1000).d(-500);      // values
    e.i(7).i(36);           // metrics
    e.d(42).d(17);          // probabilities
    e.i(3).i(6);            // number of rules, t-test confidence
    e.i(10).i(1).i(1).i(1); // average length, stop on, stop below, increase on
    // Increase percent 20, increase below, decrease on, decrease percent 30, decrease above.
    e.d(20).i(1).i(1).d(30).i(1);
}

// The key results of old layouts: an ignored int32, then rows 1, 3, 4 and 6
// of 16 levels; cell (row, level) holds level * 10 + row.
constexpr int kOldLevels[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 14, 16, 18, 28};
// Each value identifies its cell: level 12, row 3 holds 123, so a swapped row and level shows; the
// leading -77 of each level must be skipped.
void AppendOldKeyResults(Bytes& e)
{
    for (int level : kOldLevels) {
        e.i(-77);
        for (int row : {1, 3, 4, 6})
            e.d(level * 10 + row);
    }
}

void ExpectFlagsTestsCrossover(const Analysis& a)
{
    EXPECT_EQ(a.monteCarloValid, 1);
    EXPECT_EQ(a.tTestDone, 1);
    EXPECT_EQ(a.tTestRules, 3);
    EXPECT_EQ(a.tTestConfidenceIndex, 6);
    EXPECT_EQ(a.maLength, 10);
    EXPECT_EQ(a.stopRuleOn, 1);
    EXPECT_EQ(a.stopBelow, 1);
    EXPECT_EQ(a.increaseRuleOn, 1);
    EXPECT_EQ(a.increasePercent, 20.0);
    EXPECT_EQ(a.increaseBelow, 1);
    EXPECT_EQ(a.decreaseRuleOn, 1);
    EXPECT_EQ(a.decreasePercent, 30.0);
    EXPECT_EQ(a.decreaseAbove, 1);
    // Probability tests of these layouts are dropped whatever was stored.
    EXPECT_EQ(a.probAtLeastOn, 0);
    EXPECT_EQ(a.probLessThanOn, 0);
    EXPECT_EQ(a.probAtLeastValue, 0.0);
    EXPECT_EQ(a.probLessThanValue, 0.0);
    EXPECT_EQ(a.probAtLeastMetric, 0);
    EXPECT_EQ(a.probLessThanMetric, 35);
    EXPECT_EQ(a.probAtLeastResult, 0.0);
    EXPECT_EQ(a.probLessThanResult, 0.0);
}

// Rows 1, 3, 4 and 6 at the old levels come back with their values; every other cell must be
// kKeyResultMissing rather than zero.
void ExpectOldKeyResults(const Analysis& a)
{
    for (int row = 0; row < kKeyResultRows; ++row) {
        for (int level = 0; level < kKeyResultLevels; ++level) {
            const bool kept = (row == 1 || row == 3 || row == 4 || row == 6) &&
                std::find(std::begin(kOldLevels), std::end(kOldLevels), level) !=
                    std::end(kOldLevels);
            EXPECT_EQ(a.mcKeyResults[row][level], kept ? level * 10 + row : kKeyResultMissing)
                << "row " << row << " level " << level;
        }
    }
}

// Metrics an old layout lacks come back as 0; listed ones as m or m + 0.5, as written.
void ExpectOldMcStatistics(const Analysis& a, const std::vector<int>& metrics,
                           const std::vector<int>& ints)
{
    for (int m = 0; m < kMetricCount; ++m) {
        double expected = 0;
        if (std::find(metrics.begin(), metrics.end(), m) != metrics.end())
            expected = std::find(ints.begin(), ints.end(), m) != ints.end() ? m : m + 0.5;
        EXPECT_EQ(a.statsMonteCarlo.GetMetric(m), expected) << "metric " << m;
    }
}

// A document version and the vehicle that decides which cost pair loads.
struct OldVersionCase {
    int version;
    int vehicle;
};

class AnalysisVersion3x : public ::testing::TestWithParam<OldVersionCase> { };

// A record of versions 30000..35000 written by hand from the layout.
std::vector<uint8_t> BuildVersion3x(int version, int vehicle, int32_t oldObjective = 6)
{
    Bytes e;
    e.d(25000).i(700).i(1).i(1).i(3).d(50000);       // 1-4
    e.i(1).i(0).i(1).i(20).i(1).i(kPSFixedRatio);    // 5
    e.d(2.5).d(1500).d(1600).d(0.7).d(1200);         // 6
    e.i(4).d(90).i(2);                               // 7-9
    e.d(3).d(6).d(40).d(3).d(30).d(120).d(11).d(12); // 10
    // Objective code, drawdown limit on, drawdown limit 35.
    e.i(oldObjective).i(1).d(35);                    // 11-12
    e.i(1).i(50).i(1);                               // 13 without genetic start
    // The dependency rules: eleven int32 numbered 1 to 11, pctWinChange 5.5, five more,
    // pctLossChange 6.5 and two more, 88 bytes in all.
    for (int k = 0; k < 11; ++k)                     // 14-18
        e.i(k + 1);
    e.d(5.5).i(12).i(13).i(14).i(15).i(16).d(6.5).i(17).i(18);
    e.i(800).d(0.25).i(vehicle);                                // 19-21
    e.d(2500);                                                  // initial margin
    // Two cost pairs: with vehicle 0 the loader takes slippage 12.5 and commission 8 on one side
    // with no per-trade flag; with vehicle 1 it takes slippage 0.02 and commission 0.01 on two
    // sides, each per trade.
    e.d(12.5).d(8).d(50).d(0.02).i(1).d(0.01).i(1);             // old cost block
    e.i(1).i(2).i(1).i(100).i(0).i(1).i(1);                     // 24
    e.d(50).i(1).i(10).i(1);                                    // 25-26
    AppendOldMcStatistics(e, kMetrics29, {24, 25, 32, 33, 34}); // 27
    AppendFlagsTestsCrossover(e);                               // 28-37
    AppendOldKeyResults(e);                                     // 38
    if (version > 31100)
        e.i(2).d(2000).d(1.5).d(0.5).i(1).d(300).i(0).i(1); // 39-43
    if (version > 33100)
        e.i(1).i(45); // 44
    // Result-less records: 17 per set above 31100, 15 at or below, each of the size
    // OptimRecordSize gives.
    AppendOptimRecords(e, version, version > 31100 ? 17 : 15);
    return e.b;
}

TEST_P(AnalysisVersion3x, ReadsEveryItemOfItsLayout)
{
    const auto [version, vehicle] = GetParam();
    const Analysis a = LoadAnalysis(BuildVersion3x(version, vehicle), version);

    EXPECT_EQ(a.startingEquity, 25000.0);
    EXPECT_EQ(a.mcSamples, 700);
    EXPECT_EQ(a.fixedSizeBelowEquity, 3);
    EXPECT_EQ(a.fixedSizeEquityLevel, 50000.0);
    EXPECT_EQ(a.slidingWindowsOn, 1);
    EXPECT_EQ(a.windowLength, 20);
    EXPECT_EQ(a.psMethod, kPSFixedRatio);
    EXPECT_EQ(a.riskPercent, 2.5); // no fraction conversion from 30000 on
    EXPECT_EQ(a.fixedAmount, 1200.0);
    EXPECT_EQ(a.fixedUnits, 4);
    EXPECT_EQ(a.mcConfidence, 90.0);
    EXPECT_EQ(a.ratioInitialSize, 2);
    EXPECT_EQ(a.optimalF, 12.0);
    EXPECT_EQ(a.objective, 5); // old code 6: Mod Sharpe Ratio
    EXPECT_EQ(a.drawdownLimit, 35.0);
    EXPECT_EQ(a.optUseMonteCarlo, 1);
    EXPECT_EQ(a.geneticStart, 0);
    EXPECT_EQ(a.dependRules.type, 1);
    EXPECT_EQ(a.dependRules.pctWinDecrease, 11);
    EXPECT_EQ(a.dependRules.pctWinChange, 5.5);
    EXPECT_EQ(a.dependRules.addLossUnits, 18);
    EXPECT_EQ(a.tradeSizeLimit, 800);
    EXPECT_EQ(a.riskFreeRate, 0.25);
    EXPECT_EQ(a.initialMargin, 2500.0);
    EXPECT_EQ(a.minMarginPercent, 50.0);
    EXPECT_EQ(a.commissionIsPercent, 0);
    EXPECT_EQ(a.slippageIsPercent, 0);
    // The vehicle stored in the record decides which of the two cost pairs is read.
    if (vehicle == 0) {
        EXPECT_EQ(a.commission, 8.0);
        EXPECT_EQ(a.slippage, 12.5);
        EXPECT_EQ(a.commissionSides, 1);
        EXPECT_EQ(a.slippageSides, 1);
        EXPECT_EQ(a.commissionPerTrade, 0);
        EXPECT_EQ(a.slippagePerTrade, 0);
    } else {
        EXPECT_EQ(a.commission, 0.01);
        EXPECT_EQ(a.slippage, 0.02);
        EXPECT_EQ(a.commissionSides, 2);
        EXPECT_EQ(a.slippageSides, 2);
        EXPECT_EQ(a.commissionPerTrade, 1);
        EXPECT_EQ(a.slippagePerTrade, 1);
    }
    EXPECT_EQ(a.lotSize, 100);
    EXPECT_EQ(a.slidingInSample, 0);
    EXPECT_EQ(a.pricesIncludeSlippage, 1);
    EXPECT_EQ(a.pointValue, 50.0);
    EXPECT_EQ(a.defaultSize, 10);
    EXPECT_EQ(a.plInPercent, 1);
    ExpectOldMcStatistics(a, kMetrics29, {24, 25, 32, 33, 34});
    ExpectFlagsTestsCrossover(a);
    ExpectOldKeyResults(a);
    // Items 39-43 exist only above 31100; at or below, these fields keep their defaults.
    if (version > 31100) {
        EXPECT_EQ(a.maType, 2);
        EXPECT_EQ(a.positionValue, 2000.0);
        EXPECT_EQ(a.volatilityPercent, 1.5);
        EXPECT_EQ(a.ratioDecreaseFraction, 0.5);
        EXPECT_EQ(a.withdrawalsOn, 1);
        EXPECT_EQ(a.withdrawalAmount, 300.0);
        EXPECT_EQ(a.withdrawalIsAmount, 0);
        EXPECT_EQ(a.withdrawalPeriod, 1);
    } else {
        EXPECT_EQ(a.maType, 0);
        EXPECT_EQ(a.positionValue, 1000.0);
        EXPECT_EQ(a.withdrawalIsAmount, 1);
        EXPECT_EQ(a.withdrawalPeriod, 3);
    }
    // Item 44 exists only above 33100; below it the resample settings stay at 0 and 30.
    if (version > 33100) {
        EXPECT_EQ(a.mcResampleLast, 1);
        EXPECT_EQ(a.mcResampleCount, 45);
    } else {
        EXPECT_EQ(a.mcResampleLast, 0);
        EXPECT_EQ(a.mcResampleCount, 30);
    }
    // Not in these layouts: profit/loss rules, limits, genetic settings.
    EXPECT_TRUE(a.profitLossRules == ProfitLossRules{});
    EXPECT_EQ(a.marginLimitPercent, 0.0);
    EXPECT_EQ(a.maxOpenPositions, 0);
    EXPECT_EQ(a.populationSize, 100);
    EXPECT_EQ(a.crossoverPercent, 60.0);
}

// Each threshold is paired with the version just above it, and 35000 runs with both vehicles.
INSTANTIATE_TEST_SUITE_P(Thresholds, AnalysisVersion3x,
                         ::testing::Values(OldVersionCase{30000, 0}, OldVersionCase{31100, 1},
                                           OldVersionCase{31101, 0}, OldVersionCase{33100, 1},
                                           OldVersionCase{33101, 0}, OldVersionCase{35000, 1},
                                           OldVersionCase{35000, 0}));

// Old codes 3, 4, 5 and 6 load as 1, 2, 3 and 5; codes 0, 1, 2 and 7 and any out of range, -1 or
// 1000, load as 0.
TEST(AnalysisVersion3xObjective, OldCodesAreRenumbered)
{
    const int32_t codes[] = {0, 1, 2, 3, 4, 5, 6, 7, -1, 1000};
    const int32_t objectives[] = {0, 0, 0, 1, 2, 3, 5, 0, 0, 0};
    for (size_t k = 0; k < std::size(codes); ++k)
        EXPECT_EQ(LoadAnalysis(BuildVersion3x(35000, 0, codes[k]), 35000).objective, objectives[k])
            << codes[k];
}

// Version 20000: two ignored int32 after item 4, the risk stored as a fraction (0.02 loads as 2),
// old objective 4 loading as 2, and 14 result-less records per set of 316 bytes.
TEST(AnalysisVersion20000, ReadsItsLayout)
{
    Bytes e;
    e.d(30000).i(600).i(1).i(1).i(2).d(40000);
    e.i(77).i(88); // ignored
    e.i(0).i(1).i(1).i(25).i(1).i(kPSFixedRisk);
    e.d(0.02).d(1100).d(1200).d(0.6).d(1300); // risk stored as a fraction
    e.i(3).d(97.5).i(4);
    e.d(2.5).d(5.5).d(45).d(2.5).d(20).d(110).d(9).d(8);
    e.i(4).i(1).d(30); // old objective 4
    e.i(1).i(40).i(1);
    e.zeros(88);                                  // dependency rules
    e.i(900).i(1);                                // trade size limit, vehicle
    e.d(0);                                       // initial margin
    // With vehicle 1 the second pair loads, slippage 0.03 and commission 0.02, the int32 after
    // each giving its per-trade flag; the third double loads as the minimum margin percent, 50.
    e.d(10).d(5).d(50).d(0.03).i(1).d(0.02).i(0); // old cost block
    e.i(1).i(3).i(1).i(10).i(0).i(1);
    AppendOldMcStatistics(e, kMetrics27, {32, 33, 34});
    AppendFlagsTestsCrossover(e);
    AppendOldKeyResults(e);
    AppendOptimRecords(e, 20000, 14);

    const Analysis a = LoadAnalysis(e.b, 20000);
    EXPECT_EQ(a.startingEquity, 30000.0);
    EXPECT_EQ(a.fixedSizeBelowEquity, 2);
    EXPECT_EQ(a.useSlidingWindow, 1);
    EXPECT_EQ(a.psMethod, kPSFixedRisk);
    EXPECT_DOUBLE_EQ(a.riskPercent, 2.0);
    EXPECT_EQ(a.fixedAmount, 1300.0);
    EXPECT_EQ(a.mcConfidence, 97.5);
    EXPECT_EQ(a.objective, 2);
    EXPECT_EQ(a.optWindowLength, 40);
    EXPECT_EQ(a.tradeSizeLimit, 900);
    EXPECT_EQ(a.vehicle, 1);
    EXPECT_EQ(a.commission, 0.02);
    EXPECT_EQ(a.slippage, 0.03);
    EXPECT_EQ(a.commissionSides, 2);
    EXPECT_EQ(a.slippagePerTrade, 1);
    EXPECT_EQ(a.commissionPerTrade, 0);
    EXPECT_EQ(a.minMarginPercent, 50.0);
    EXPECT_EQ(a.minSize, 3);
    EXPECT_EQ(a.lotSize, 10);
    EXPECT_EQ(a.exhaustiveSearch, 1);
    EXPECT_EQ(a.pricesIncludeSlippage, 0);
    EXPECT_EQ(a.riskFreeRate, 0.0);
    EXPECT_EQ(a.pointValue, 1.0); // comes from the trade sequence of this version
    ExpectOldMcStatistics(a, kMetrics27, {32, 33, 34});
    ExpectFlagsTestsCrossover(a);
    ExpectOldKeyResults(a);
}

class AnalysisVersion10000 : public ::testing::TestWithParam<int> { };

// Versions below 30000 other than 20000: the commission follows the starting equity, only the skip
// rules of the dependency block are stored, five records per set of 120 bytes, and fields absent
// from the layout take this layout's own defaults.
TEST_P(AnalysisVersion10000, ReadsItsLayoutOverItsOwnDefaults)
{
    const int version = GetParam();
    Bytes e;
    e.d(20000).d(17.5); // starting equity, commission
    e.i(400).i(1).i(1).i(6).d(35000);
    e.i(0).i(0).i(0);                              // ignored
    e.i(1).i(0);                                   // use optimum, use sliding window
    e.i(kDependSkipAfterWins).i(2).i(3).i(4).i(5); // dependency rule 3 and 4 fields
    e.i(1).i(30).i(1).i(kPSFixedAmount);
    // The risk 0.015 is a fraction and loads as 1.5 percent.
    e.d(0.015).d(1100).d(1200).d(0.6).d(2500);
    e.i(2).d(80);
    e.i(5).i(1).d(45); // old objective 5
    e.i(1).i(60).i(0);
    e.i(600).i(0).i(1); // trade size limit, in-sample, exhaustive
    AppendOldMcStatistics(e, kMetrics27, {32, 33, 34});
    AppendFlagsTestsCrossover(e);
    AppendOldKeyResults(e);
    AppendOptimRecords(e, version, 5);

    const Analysis a = LoadAnalysis(e.b, version);
    EXPECT_EQ(a.startingEquity, 20000.0);
    EXPECT_EQ(a.commission, 17.5);
    EXPECT_EQ(a.mcSamples, 400);
    EXPECT_EQ(a.fixedSizeBelowEquity, 6);
    EXPECT_EQ(a.useOptimum, 1);
    EXPECT_EQ(a.dependRules.type, kDependSkipAfterWins);
    EXPECT_EQ(a.dependRules.skipWinCount, 2);
    EXPECT_EQ(a.dependRules.skipWinTrades, 3);
    EXPECT_EQ(a.dependRules.skipLossCount, 4);
    EXPECT_EQ(a.dependRules.skipLossTrades, 5);
    EXPECT_EQ(a.dependRules.lossType, 0);
    EXPECT_EQ(a.windowLength, 30);
    EXPECT_EQ(a.psMethod, kPSFixedAmount);
    EXPECT_DOUBLE_EQ(a.riskPercent, 1.5);
    EXPECT_EQ(a.fixedAmount, 2500.0);
    EXPECT_EQ(a.fixedUnits, 2);
    EXPECT_EQ(a.mcConfidence, 80.0);
    EXPECT_EQ(a.objective, 3);
    EXPECT_EQ(a.drawdownLimit, 45.0);
    EXPECT_EQ(a.optWindowLength, 60);
    EXPECT_EQ(a.tradeSizeLimit, 600);
    EXPECT_EQ(a.slidingInSample, 0);
    EXPECT_EQ(a.exhaustiveSearch, 1);
    // Defaults of this layout that differ from today's.
    EXPECT_EQ(a.marginTarget, 10.0);
    EXPECT_EQ(a.minMarginPercent, 0.0);
    EXPECT_EQ(a.vehicle, 0);
    EXPECT_EQ(a.commissionSides, 1);
    EXPECT_EQ(a.pointValue, 1.0);
    ExpectOldMcStatistics(a, kMetrics27, {32, 33, 34});
    ExpectFlagsTestsCrossover(a);
    ExpectOldKeyResults(a);
}

INSTANTIATE_TEST_SUITE_P(OtherVersionsBelow30000, AnalysisVersion10000,
                         ::testing::Values(10000, 15000, 29999));

// ---- damaged and hostile documents ---------------------------------------------

TEST(AnalysisHostile, UnsupportedVersionIsRefused)
{
    // Versions 0, 9999, 40001 and -1 must each throw ArchiveException with cause BadSchema; a load
    // that returns counts as a failure.
    Analysis a = Defaulted();
    const std::vector<uint8_t> bytes = Store(a);
    for (int version : {0, 9999, 40001, -1}) {
        Archive ar = Archive::forLoading(bytes);
        ar.setObjectSchema(version);
        Analysis b;
        try {
            b.Serialize(ar);
            ADD_FAILURE() << "version " << version << " accepted";
        } catch (const ArchiveException& e) {
            EXPECT_EQ(e.cause(), ArchiveException::Cause::BadSchema) << version;
        }
    }
}

// Out-of-range codes in a current document: a method of 17 or -1, an at-least metric of 105 and a
// less-than metric of -1 are refused; a t-test confidence of 9 or -1 falls back to 4 and an
// objective of 8 to 0, while 104, 8 and 7 are kept.
TEST(AnalysisHostile, OutOfRangeNumbersAreRefusedOrFallBack)
{
    struct Case {
        const char* name;
        std::function<void(Analysis&)> mutate;
        bool refused;
        std::function<bool(const Analysis&)> check; // when accepted
    };
    const Case cases[] = {
        {"method 17", [](Analysis& a) { a.psMethod = 17; }, true, nullptr},
        {"method -1", [](Analysis& a) { a.psMethod = -1; }, true, nullptr},
        {"at-least metric 105", [](Analysis& a) { a.probAtLeastMetric = 105; }, true, nullptr},
        {"less-than metric -1", [](Analysis& a) { a.probLessThanMetric = -1; }, true, nullptr},
        {"less-than metric 104", [](Analysis& a) { a.probLessThanMetric = 104; }, false,
         [](const Analysis& a) { return a.probLessThanMetric == 104; }},
        {"t-test confidence 9", [](Analysis& a) { a.tTestConfidenceIndex = 9; }, false,
         [](const Analysis& a) { return a.tTestConfidenceIndex == 4; }},
        {"t-test confidence -1", [](Analysis& a) { a.tTestConfidenceIndex = -1; }, false,
         [](const Analysis& a) { return a.tTestConfidenceIndex == 4; }},
        {"t-test confidence 8", [](Analysis& a) { a.tTestConfidenceIndex = 8; }, false,
         [](const Analysis& a) { return a.tTestConfidenceIndex == 8; }},
        {"objective 8", [](Analysis& a) { a.objective = 8; }, false,
         [](const Analysis& a) { return a.objective == 0; }},
        {"objective 7", [](Analysis& a) { a.objective = 7; }, false,
         [](const Analysis& a) { return a.objective == 7; }},
    };
    for (const Case& c : cases) {
        Analysis a = Defaulted();
        c.mutate(a);
        // Each case stores its changed record at 40000, so the bad code reaches the loader exactly
        // as written.
        Archive ar = Archive::forLoading(Store(a));
        ar.setObjectSchema(40000);
        Analysis b;
        if (c.refused) {
            EXPECT_THROW(b.Serialize(ar), ArchiveException) << c.name;
        } else {
            EXPECT_NO_THROW(b.Serialize(ar)) << c.name;
            EXPECT_TRUE(c.check(b)) << c.name;
        }
    }
}

TEST(AnalysisHostile, OldMetricNumbersAreDroppedNotTrusted)
{
    // Up to version 35000 the probability tests are replaced by their
    // defaults, so a stored metric outside the catalogue does no harm.
    std::vector<uint8_t> bytes = BuildVersion3x(35000, 0);
    // Byte offset of the at-least metric in the 35000 record, the sum of the item sizes before it;
    // the assertion checks the fixture's 7 is there, so a wrong offset fails instead of patching
    // another field.
    const size_t metricsOffset = 8 + 4 + 12 + 8 + 24 + 40 + 4 + 8 + 4 + 64 + 8 + 8 + 12 + 88 + 4 +
        8 + 4 + 8 + 48 + 28 + 8 + 12 + 24 * 8 + 5 * 4 + 16 + 16;
    ASSERT_EQ(Int32At(bytes, metricsOffset), 7); // the at-least metric of the fixture
    PutInt32(bytes, metricsOffset, 100000);
    // Even 100000 as a metric loads, because the whole probability test is replaced by its
    // defaults.
    const Analysis a = LoadAnalysis(bytes, 35000);
    EXPECT_EQ(a.probAtLeastMetric, 0);
    EXPECT_EQ(a.probLessThanMetric, 35);
}

TEST(AnalysisHostile, TruncatedRecordIsAnArchiveError)
{
    Analysis a = Scrambled();
    const std::vector<uint8_t> bytes = Store(a);
    // Cuts at the start, inside the first double, inside the items, one byte short of and exactly
    // at their end, inside the records, and one byte short of the whole; each must throw rather
    // than return a partial record.
    for (size_t cut : {size_t{0}, size_t{7}, size_t{1255}, size_t{3419}, size_t{3420}, size_t{5000},
                       bytes.size() - 1}) {
        Archive ar = Archive::forLoading(std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut));
        ar.setObjectSchema(40000);
        Analysis b;
        EXPECT_THROW(b.Serialize(ar), ArchiveException) << "cut at " << cut;
    }
}

TEST(AnalysisHostile, HugeOptimisationCountsAreAnArchiveError)
{
    Analysis a = Defaulted();
    std::vector<uint8_t> bytes = Store(a);
    // The walk-forward record of method 0 follows the items and the
    // all-trades record of method 0; give it a result and 2^31-1 windows.
    const size_t record = 3420 + 444;
    PutInt32(bytes, record + 44, 1);          // result present
    PutInt32(bytes, record + 52, 1);          // walk forward
    PutInt32(bytes, record + 88, 0x7fffffff); // walk-forward windows
    Archive ar = Archive::forLoading(bytes);
    ar.setObjectSchema(40000);
    Analysis b;
    // The huge window count must end in an ArchiveException rather than a read of that many
    // values.
    EXPECT_THROW(b.Serialize(ar), ArchiveException);
}

} // namespace
} // namespace keq
