/*
 * Exercises MarketSystem's position sizing. It covers ComputePositionSize for every method and its
 * size options, GetPSParameters for where method parameters come from, and LimitPositionSize for
 * margin and open-position caps. It also covers the values sizing reads from the trade list
 * (largest loss per unit, Kelly, optimal f, drawdown per unit, default starting equity) and ends
 * with GetNextTradeSize. Most tests set AnalysisSettings fields and MarketSystem state such as
 * largestLossPerUnit, ratioLevel or openPositions directly, then check both the returned size and
 * the state the call leaves. Settings are small composable functors, so table-driven cases can
 * stack futures, stock and unit-size options.
 */
#include "engine/market_system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "support/market_system_fixtures.h"

namespace keq {
namespace {

// ---- helpers -----------------------------------------------------------------

using test::LoadTrades;
using test::T;

// Regular trades of `pl` each, 1 unit.
std::vector<Trade> Results(const std::vector<double>& pl)
{
    // Every trade gets only a profit from the builder; everything else keeps the builder's
    // defaults.
    std::vector<Trade> trades;
    for (double v : pl)
        trades.push_back(T().pl(v));
    return trades;
}

using Settings = std::function<void(AnalysisSettings&)>;

// Inputs of one ComputePositionSize call for a trade beyond the list, so
// that the price and ATR arguments apply.
struct SizeInputs {
    // Method, parameters and risk default to zero, so each case sets only what its method reads.
    // Equity and starting equity default to 100000, which the worked numbers below start from.
    int32_t method = kPSNone;
    double p1 = 0, p2 = 0, p3 = 0;
    double riskPerUnit = 0;
    double equity = 100000;
    double startingEquity = 100000;
    // A price or ATR of 0 means none was given. The cases expect the methods that need one to
    // answer with error 5 or 6.
    double price = 0;
    double atr = 0;
    int32_t dataUnits = 0;
    int32_t skip = 0;
};

struct SizeOutcome {
    double size;
    int32_t errorCode;
};

SizeOutcome Size(MarketSystem& ms, const SizeInputs& in, int32_t& fixedSizeDone)
{
    // -1 in both fields lets a case tell an untouched result from a real 0.
    SizeOutcome out{-1, -1};
    // One past the last stored trade, so the call has no list entry to take its price and ATR from
    // and uses the arguments instead.
    const int32_t beyond = ms.sequence.orderLength;
    // Arguments in the order the method takes them: position, method, risk per unit, equity, the
    // error out-value, skip, the three parameters, starting equity, the fixed-size flag carried
    // between calls, then price, ATR and units from the data.
    out.size = ms.ComputePositionSize(
        beyond, 0, in.method, in.riskPerUnit, in.equity, 0, 0, out.errorCode, in.skip, in.p1, in.p2,
        in.p3, in.startingEquity, fixedSizeDone, in.price, in.atr, in.dataUnits);
    return out;
}

SizeOutcome Size(MarketSystem& ms, const SizeInputs& in)
{
    // A fresh flag per call, so the fixed-size-below-equity option never carries over between
    // cases.
    int32_t fixedSizeDone = 0;
    return Size(ms, in, fixedSizeDone);
}

// Leaves every setting at its default. The cases use this as futures with no margin.
const Settings kFutures = [](AnalysisSettings&) {};
Settings FuturesMargin(double initialMargin, double pointValue = 1.0)
{
    return [=](AnalysisSettings& s) {
        s.initialMargin = initialMargin;
        s.pointValue = pointValue;
    };
}
Settings Stocks(double minMarginPercent = 100.0)
{
    return [=](AnalysisSettings& s) {
        // Vehicle 1 selects stock sizing, where margin is a percent of the price.
        s.vehicle = 1;
        s.minMarginPercent = minMarginPercent;
    };
}
Settings InUnits(int32_t unitSize, Settings more = kFutures)
{
    // Applies the other settings first, then switches to whole units of unitSize. Method results
    // then count units and come back multiplied by unitSize.
    return [=](AnalysisSettings& s) {
        more(s);
        s.roundLots = 1;
        s.lotSize = unitSize;
    };
}

// ---- base size of every method ----------------------------------------------

struct BaseCase {
    const char* name;
    Settings settings;
    SizeInputs in;
    double largestLoss;
    double drawdownPerUnit;
    double expected;
    int32_t error;
};

// Inputs for one method with up to three parameters; everything else keeps the SizeInputs
// defaults.
SizeInputs M(int32_t method, double p1, double p2 = 0, double p3 = 0)
{
    SizeInputs in;
    in.method = method;
    in.p1 = p1;
    in.p2 = p2;
    in.p3 = p3;
    return in;
}
// Takes the inputs by value, so each case edits its own copy.
SizeInputs With(SizeInputs in, std::function<void(SizeInputs&)> f)
{
    f(in);
    return in;
}

class BaseSizeTest : public ::testing::TestWithParam<BaseCase> { };

TEST_P(BaseSizeTest, SizesAsTheMethodSays)
{
    const BaseCase& c = GetParam();
    MarketSystem ms;
    c.settings(ms.analysis);
    // Set directly instead of being derived from a trade list, so the Kelly, optimal f and max
    // drawdown cases control the per-unit loss and drawdown.
    ms.largestLossPerUnit = c.largestLoss;
    ms.maxDrawdownPerUnit = c.drawdownPerUnit;
    const SizeOutcome out = Size(ms, c.in);
    EXPECT_NEAR(out.size, c.expected, 1e-9);
    EXPECT_EQ(out.errorCode, c.error);
}

// Worked numbers, from equity 100000 unless a case sets it. Fixed amount 1000 gives 100000 / 1000
// = 100; an amount of 0 counts as 0.01, so equity 1 also gives 100. 25500 / 1000 = 25.5 units of
// 10 rounds down to 25, that is 250. Fixed risk 2 % is 2000 over a risk of 500, sign ignored, = 4;
// no risk gives 0 with error 4. Kelly 20 % and optimal f 25 % divide 20000 and 25000 by the
// largest loss, 500 and 1000. Fixed size 6000 is capped at 5000.
const BaseCase kBaseCases[] = {
    {"FixedSize", kFutures, M(kPSFixedSize, 2), 0, 0, 2, 0},
    {"FixedSizeInUnitsOf100", InUnits(100), M(kPSFixedSize, 2), 0, 0, 200, 0},
    {"FixedSizeAboveTheLimit", kFutures, M(kPSFixedSize, 6000), 0, 0, 5000, 0},
    {"FixedAmount", kFutures, M(kPSFixedAmount, 1000), 0, 0, 100, 0},
    {"FixedAmountOfZeroIsACent", kFutures,
     With(M(kPSFixedAmount, 0), [](SizeInputs& i) { i.equity = 1; }), 0, 0, 100, 0},
    {"FixedAmountRoundedDownToUnits", InUnits(10),
     With(M(kPSFixedAmount, 1000), [](SizeInputs& i) { i.equity = 25500; }), 0, 0, 250, 0},
    {"FixedRisk", kFutures, With(M(kPSFixedRisk, 2), [](SizeInputs& i) { i.riskPerUnit = 500; }), 0,
     0, 4, 0},
    {"FixedRiskNegativeRisk", kFutures,
     With(M(kPSFixedRisk, 2), [](SizeInputs& i) { i.riskPerUnit = -500; }), 0, 0, 4, 0},
    {"FixedRiskWithoutRisk", kFutures, M(kPSFixedRisk, 2), 0, 0, 0, 4},
    {"GeneralizedRatio", kFutures,
     With(M(kPSGeneralizedRatio, 1000, 0.5, 0.5),
          [](SizeInputs& i) {
              // Generalized ratio at 13000 from a 10000 start gives 3. Below the start it gives 1,
              // or 100 in units of 100.
              i.equity = 13000;
              i.startingEquity = 10000;
          }),
     0, 0, 3, 0},
    {"GeneralizedRatioBelowStart", kFutures,
     With(M(kPSGeneralizedRatio, 1000, 0.5, 0.5),
          [](SizeInputs& i) {
              i.equity = 9000;
              i.startingEquity = 10000;
          }),
     0, 0, 1, 0},
    {"GeneralizedRatioBelowStartInUnits", InUnits(100),
     With(M(kPSGeneralizedRatio, 1000, 0.5, 0.5),
          [](SizeInputs& i) {
              i.equity = 9000;
              i.startingEquity = 10000;
          }),
     0, 0, 100, 0},
    {"NoneTakesTheDataUnits", kFutures, With(M(kPSNone, 0), [](SizeInputs& i) { i.dataUnits = 7; }),
     0, 0, 7, 0},
    {"NoneFallsBackToDefaultSize", [](AnalysisSettings& s) { s.defaultSize = 3; }, M(kPSNone, 0), 0,
     0, 3, 0},
    {"NoneWithoutAnySize", [](AnalysisSettings& s) { s.defaultSize = 0; }, M(kPSNone, 0), 0, 0, 1,
     0},
    {"UndefinedAsNone", kFutures, With(M(kPSUndefined, 0), [](SizeInputs& i) { i.dataUnits = 9; }),
     0, 0, 9, 0},
    {"Kelly", kFutures, M(kPSKellyFormula, 20), 500, 0, 40, 0},
    {"KellyInUnits", InUnits(10), M(kPSKellyFormula, 20), 500, 0, 400, 0},
    {"KellyWithoutLossIsTheLimit", kFutures, M(kPSKellyFormula, 20), 0, 0, 5000, 0},
    {"OptimalF", kFutures, M(kPSOptimalF, 25), 1000, 0, 25, 0},
    {"ProfitRisk", kFutures,
     With(M(kPSProfitRisk, 5, 2, 2),
          [](SizeInputs& i) {
              // Profit risk: 2 % of the 100000 start plus 5 % of the 20000 profit is 3000, and
              // 3000 / 100 of risk = 30.
              i.equity = 120000;
              i.riskPerUnit = 100;
          }),
     0, 0, 30, 0},
    {"ProfitRiskWithoutRisk", kFutures, M(kPSProfitRisk, 5, 2, 2), 0, 0, 0, 4},
    {"MarginTargetFutures", FuturesMargin(5000), M(kPSMarginTarget, 50), 0, 0, 10, 0},
    {"MarginTargetFuturesWithoutMargin", kFutures, M(kPSMarginTarget, 50), 0, 0, 5000, 0},
    {"MarginTargetStocks", Stocks(50),
     With(M(kPSMarginTarget, 50), [](SizeInputs& i) { i.price = 50; }), 0, 0, 2000, 0},
    {"MarginTargetStocksWithoutPrice", Stocks(50), M(kPSMarginTarget, 50), 0, 0, 5000, 5},
    {"LeverageTarget", FuturesMargin(0, 50),
     With(M(kPSLeverageTarget, 2), [](SizeInputs& i) { i.price = 1000; }), 0, 0, 4, 0},
    {"LeverageTargetWithoutPrice", Stocks(), M(kPSLeverageTarget, 2), 0, 0, 0, 5},
    {"PercentEquity", Stocks(), With(M(kPSPercentEquity, 25), [](SizeInputs& i) { i.price = -50; }),
     0, 0, 500, 0},
    {"PercentEquityWithoutPrice", kFutures, M(kPSPercentEquity, 25), 0, 0, 0, 5},
    {"MaxDrawdownFutures", FuturesMargin(5000), M(kPSMaxDrawdown, 150), 0, 1000, 95000.0 / 1500.0,
     0},
    {"MaxDrawdownStocksWithoutPrice", Stocks(), M(kPSMaxDrawdown, 150), 0, 1000, 100000.0 / 1500.0,
     5},
    {"MaxDrawdownWithoutDrawdown", FuturesMargin(5000), M(kPSMaxDrawdown, 150), 0, 0, 5000, 0},
    {"MaxPossibleFutures", FuturesMargin(5000), M(kPSMaxPossible, 0), 0, 0, 20, 0},
    {"MaxPossibleStocks", Stocks(), With(M(kPSMaxPossible, 0), [](SizeInputs& i) { i.price = 50; }),
     0, 0, 2000, 0},
    {"MaxPossibleStocksWithoutPrice", Stocks(), M(kPSMaxPossible, 0), 0, 0, 5000, 5},
    {"ConstantValueStocks", Stocks(),
     With(M(kPSConstantValue, 1000), [](SizeInputs& i) { i.price = 40; }), 0, 0, 25, 0},
    {"ConstantValueFutures", FuturesMargin(0, 50),
     With(M(kPSConstantValue, 1000), [](SizeInputs& i) { i.price = 10; }), 0, 0, 2, 0},
    {"ConstantValueWithoutPrice", Stocks(), M(kPSConstantValue, 1000), 0, 0, 0, 5},
    {"PercentVolatility", FuturesMargin(0, 50),
     With(M(kPSPercentVolatility, 1), [](SizeInputs& i) { i.atr = 4; }), 0, 0, 5, 0},
    {"PercentVolatilityWithoutAtr", kFutures, M(kPSPercentVolatility, 1), 0, 0, 0, 6},
    {"UnknownMethod", kFutures, M(17, 5), 0, 0, 0, 0},
    {"NegativeMethod", kFutures, M(-1, 5), 0, 0, 0, 0},
};

// Margin target 50 %: 50000 over a 5000 margin = 10, or over 25 a share (50 % of price 50) = 2000.
// Leverage 2: 200000 over price 1000 x point value 50 = 4. Percent equity 25 %: 25000 / 50, with
// the price's sign ignored. Max drawdown 150 %: (100000 - 5000) / (1.5 x 1000). Constant value:
// 1000 / 40 or 1000 / (10 x 50). Percent volatility 1 %: 1000 / (4 x 50) = 5. Methods 17 and -1
// give 0 with no error.
INSTANTIATE_TEST_SUITE_P(AllMethods, BaseSizeTest, ::testing::ValuesIn(kBaseCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ComputePositionSizeTest, ATradeInTheListSizesOnItsOwnPriceAndAtr)
{
    MarketSystem ms;
    ms.analysis.vehicle = 1;
    // A list trade sizes from its own entry and ATR, each scaled by cf 2. The 999 price and ATR
    // arguments play no part for position 0.
    LoadTrades(ms, {T().pl(10).entry(50).cf(2).atr(5)});
    int32_t error = -1;
    int32_t done = 0;
    // Entry 50 x 2 = 100: 1000 / 100.
    EXPECT_DOUBLE_EQ(ms.ComputePositionSize(0, 0, kPSConstantValue, 0, 100000, 0, 0, error, 0, 1000,
                                            0, 0, 100000, done, 999, 0, 0),
                     10.0);
    // ATR 5 x 2 = 10: 1 % of 100000 / 10.
    EXPECT_DOUBLE_EQ(ms.ComputePositionSize(0, 0, kPSPercentVolatility, 0, 100000, 0, 0, error, 0,
                                            1, 0, 0, 100000, done, 0, 999, 0),
                     100.0);
}

TEST(ComputePositionSizeTest, ANonRegularTradeGetsNothing)
{
    MarketSystem ms;
    ms.analysis.minSizeOn = 1;
    ms.analysis.minSize = 3;
    // A fee entry gets 0 units even with a minimum size switched on, and the error stays 0.
    LoadTrades(ms, {T().pl(-50).type(TradeCostFee)});
    int32_t error = -1;
    int32_t done = 0;
    EXPECT_EQ(ms.ComputePositionSize(0, 0, kPSFixedSize, 0, 100000, 0, 0, error, 0, 5, 0, 0, 100000,
                                     done, 0, 0, 0),
              0.0);
    EXPECT_EQ(error, 0);
}

// ---- size options -------------------------------------------------------------

TEST(SizeOptionsTest, FixedSizeUntilEquityAppliesBelowTheLevelOnly)
{
    MarketSystem ms;
    ms.analysis.fixedSizeBelowEquityOn = 1;
    ms.analysis.fixedSizeBelowEquity = 3;
    ms.analysis.fixedSizeEquityLevel = 50000;
    ms.analysis.tradeSizeLimit = 2;
    SizeInputs in = M(kPSFixedSize, 1);
    int32_t done = 0;

    // Below the level the fixed units override the limit and even a skip.
    in.equity = 40000;
    in.skip = 1;
    EXPECT_EQ(Size(ms, in, done).size, 3.0);
    // done stays 0 while the option still applies.
    EXPECT_EQ(done, 0);
    in.skip = 0;

    // The first trade at the level sizes normally and ends the option...
    in.equity = 50000;
    EXPECT_EQ(Size(ms, in, done).size, 1.0);
    // The flag turns 1 at the first trade at or above the level. The caller passes it back in on
    // later calls, which keeps the option off from then on.
    EXPECT_EQ(done, 1);
    // ...for the rest of the run, even when equity falls back.
    in.equity = 40000;
    EXPECT_EQ(Size(ms, in, done).size, 1.0);
}

TEST(SizeOptionsTest, NoSkippedTradesTradesTheMinimum)
{
    MarketSystem ms;
    ms.analysis.minSizeOn = 1;
    ms.analysis.minSize = 1;

    // Fixed Risk without a risk value: 0 and error 4 become 1 unit, error kept.
    const SizeOutcome noRisk = Size(ms, M(kPSFixedRisk, 2));
    EXPECT_EQ(noRisk.size, 1.0);
    EXPECT_EQ(noRisk.errorCode, 4);

    // A skipped trade is taken at the minimum too.
    EXPECT_EQ(Size(ms, With(M(kPSFixedSize, 5), [](SizeInputs& i) { i.skip = 1; })).size, 1.0);

    // Sizes above the minimum are left alone.
    ms.analysis.minSize = 3;
    EXPECT_EQ(Size(ms, M(kPSFixedSize, 5)).size, 5.0);
    // Fixed size 2 under a minimum of 3 is raised to 3.
    EXPECT_EQ(Size(ms, M(kPSFixedSize, 2)).size, 3.0);
}

TEST(SizeOptionsTest, ASkippedTradeIsZeroAndClearsTheRuleOutputs)
{
    MarketSystem ms;
    // Rule outputs left by an earlier trade; a skipped trade is expected to reset all four to 0.
    ms.dependencyAdjustment = 4;
    ms.crossoverAdjustment = 2;
    ms.dependencySkip = 1;
    ms.crossoverStop = 1;
    EXPECT_EQ(Size(ms, With(M(kPSFixedSize, 5), [](SizeInputs& i) { i.skip = 1; })).size, 0.0);
    EXPECT_EQ(ms.dependencyAdjustment, 0.0);
    EXPECT_EQ(ms.crossoverAdjustment, 0.0);
    EXPECT_EQ(ms.dependencySkip, 0);
    EXPECT_EQ(ms.crossoverStop, 0);
}

// A rule adjustment joins the base size before the limit and the unit
// rounding; a rule skip zeroes it unless the minimum applies.
struct RuleCase {
    const char* name;
    Settings settings;
    double fixedUnits;
    int32_t streak; // streak count of the last closed trade
    double expected;
    // Expected dependencyAdjustment after the call. In the units case it reads 100, so it is
    // counted in shares, not units.
    double adjustment;
    int32_t dependencySkip;
};

class RuleInteractionTest : public ::testing::TestWithParam<RuleCase> { };

TEST_P(RuleInteractionTest, AdjustsBeforeLimitAndRounding)
{
    const RuleCase& c = GetParam();
    MarketSystem ms;
    LoadTrades(ms, Results({10, 10}));
    // Streak of position 0, the trade closed just before position 1, which is the one sized. A
    // positive count triggers the after-win rule; a negative one triggers the positive-only skip.
    ms.streakCounts[0] = c.streak;
    c.settings(ms.analysis);
    int32_t error = -1;
    int32_t done = 0;
    // Sizes position 1 with the case's fixed units and no price or ATR.
    const double size = ms.ComputePositionSize(1, 0, kPSFixedSize, 0, 100000, 0, 1, error, 0,
                                               c.fixedUnits, 0, 0, 100000, done, 0, 0, 0);
    EXPECT_DOUBLE_EQ(size, c.expected);
    EXPECT_DOUBLE_EQ(ms.dependencyAdjustment, c.adjustment);
    EXPECT_EQ(ms.dependencySkip, c.dependencySkip);
}

Settings AddAfterWin(int32_t units, Settings more = kFutures)
{
    return [=](AnalysisSettings& s) {
        more(s);
        s.dependRules.type = kDependUnitsAfterWins;
        s.dependRules.unitsWinCount = 1;
        s.dependRules.unitsWinChange = units;
    };
}
Settings Positive(Settings more = kFutures)
{
    return [=](AnalysisSettings& s) {
        more(s);
        s.dependRules.type = kDependPositive;
    };
}

// 2 + 3 = 5, capped at 4 by the limit. 1.5 + 1 = 2.5 units of 100 rounds down to 2, that is 200.
// The positive-only rule skips after a loss; a minimum of 1 still takes that trade, and
// dependencySkip still reads 1.
const RuleCase kRuleCases[] = {
    {"AddsUnits", AddAfterWin(3), 2, 1, 5, 3, 0},
    {"LimitCapsTheSum", AddAfterWin(3, [](AnalysisSettings& s) { s.tradeSizeLimit = 4; }), 2, 1, 4,
     3, 0},
    {"UnitsRoundTheSum", AddAfterWin(1, InUnits(100)), 1.5, 1, 200, 100, 0},
    {"SkipAfterLoss", Positive(), 2, -1, 0, 0, 1},
    {"SkipGivesWayToMinimum", Positive([](AnalysisSettings& s) {
         s.minSizeOn = 1;
         s.minSize = 1;
     }),
     2, -1, 1, 0, 1},
};

INSTANTIATE_TEST_SUITE_P(Rules, RuleInteractionTest, ::testing::ValuesIn(kRuleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- fixed ratio ----------------------------------------------------------------

// Fixed Ratio with delta d, initial size 1: level N from a start equity S.
class FixedRatioTest : public ::testing::Test {
protected:
    // Start equity and delta for every case. The upper threshold of level N is kStart + delta x
    // N(N+1)/2, so level 2 runs to 13000 and level 3 to 16000.
    static constexpr double kStart = 10000;
    static constexpr double kDelta = 1000;

    void SetUp() override
    {
        ms.analysis.psMethod = kPSFixedRatio;
        ms.analysis.ratioDelta = kDelta;
        ms.analysis.ratioInitialSize = 1;
        ms.analysis.ratioDecreaseFraction = 1;
        LoadTrades(ms, Results({10, 10, 10}));
    }

    // Sets the decrease fraction, then resets level and thresholds from kStart. Each test calls it
    // before sizing.
    void Start(double fraction = 1.0)
    {
        ms.analysis.ratioDecreaseFraction = fraction;
        ms.InitFixedRatioState(kStart);
    }

    // Sizes position 1 with the fixture's delta, initial size 1 and fraction. The level state
    // moves with each call, so a sequence of SizeAt calls walks the ladder.
    double SizeAt(double equity)
    {
        int32_t error = 0;
        int32_t done = 0;
        return ms.ComputePositionSize(1, 0, kPSFixedRatio, 0, equity, 0, 0, error, 0, kDelta, 1,
                                      ms.analysis.ratioDecreaseFraction, kStart, done, 0, 0, 0);
    }

    MarketSystem ms;
};

TEST_F(FixedRatioTest, StartsAtTheInitialSize)
{
    Start();
    EXPECT_EQ(ms.ratioLevel, 1);
    // The upper threshold is kStart plus one delta; the lower is kStart itself.
    EXPECT_EQ(ms.ratioUpper, 11000);
    EXPECT_EQ(ms.ratioLower, 10000);
    EXPECT_EQ(SizeAt(kStart), 1.0);
}

// Ryan Jones: with initial size 1, level N is reached once the profit is
// d x N(N-1)/2 (1, 3, 6, 10, 15, ... deltas), however far equity jumps.
TEST_F(FixedRatioTest, ReproducesThePublishedLadder)
{
    for (int level = 2; level <= 12; ++level) {
        // Level 3 at 13000, level 4 at 16000, and so on. Start resets the ladder before each
        // check, so one call from level 1 must reach the level however far equity jumped.
        const double threshold = kStart + kDelta * level * (level - 1) / 2.0;
        Start();
        EXPECT_EQ(SizeAt(threshold), level) << "at " << threshold;
        Start();
        EXPECT_EQ(SizeAt(threshold - 1), level - 1) << "just below " << threshold;
    }
}

TEST_F(FixedRatioTest, ClimbsOneLevelPerThresholdAndFallsBackOneAtATime)
{
    Start();
    EXPECT_EQ(SizeAt(11000), 2.0);
    EXPECT_EQ(ms.ratioUpper, 13000); // next threshold
    EXPECT_EQ(SizeAt(12999), 2.0);
    EXPECT_EQ(SizeAt(13500), 3.0);
    EXPECT_EQ(SizeAt(16000), 4.0);
    EXPECT_EQ(SizeAt(20000), 5.0);
    // Lower threshold of level 5 (20000): one step back per fall.
    EXPECT_EQ(SizeAt(19000), 4.0);
    // 15000 is below level 4's lower threshold of 16000, so sizing steps down once more.
    EXPECT_EQ(SizeAt(15000), 3.0);
    // A crash steps down through the levels, never below the initial size.
    EXPECT_EQ(SizeAt(100), 1.0);
    EXPECT_EQ(ms.ratioLevel, 1);
}

TEST_F(FixedRatioTest, DecreaseFractionRaisesTheLowerThreshold)
{
    Start(0.5);
    // Lower threshold = upper - level x delta x fraction: 11000 - 1 x 1000 x 0.5 = 10500.
    EXPECT_EQ(ms.ratioLower, 10500);
    EXPECT_EQ(SizeAt(20000), 5.0);
    EXPECT_EQ(ms.ratioLower, 22500); // 25000 - 5 x 1000 x 0.5
    // 22000 is under 22500, so the size falls back to level 4.
    EXPECT_EQ(SizeAt(22000), 4.0);
}

TEST_F(FixedRatioTest, LevelsCountUnitsWhenTradingInUnits)
{
    ms.analysis.roundLots = 1;
    ms.analysis.lotSize = 100;
    Start();
    // 13000 reaches level 3, reported as 3 units of 100.
    EXPECT_EQ(SizeAt(13000), 300.0);
}

TEST_F(FixedRatioTest, ASkippedTradeLeavesTheLevel)
{
    Start();
    int32_t error = 0;
    int32_t done = 0;
    // With the skip flag set, the size is 0 and the level does not move, even though 20000 would
    // reach level 5.
    EXPECT_EQ(ms.ComputePositionSize(1, 0, kPSFixedRatio, 0, 20000, 0, 0, error, 1, kDelta, 1, 1,
                                     kStart, done, 0, 0, 0),
              0.0);
    EXPECT_EQ(ms.ratioLevel, 1);
}

TEST(FixedRatioStartTest, ALeadingDepositDoesNotStopTrading)
{
    MarketSystem ms;
    ms.analysis.ratioDelta = 1000;
    ms.analysis.ratioInitialSize = 2;
    // A deposit comes first, then regular trades. The level comes from initial size 2, and upper =
    // 10000 + 2 x 1000.
    LoadTrades(ms, {T().pl(5000).type(TradeAddWithAmount), T().pl(10), T().pl(10)});
    ms.InitFixedRatioState(10000);
    EXPECT_EQ(ms.ratioLevel, 2);
    EXPECT_EQ(ms.ratioUpper, 12000);
    EXPECT_EQ(ms.ratioLower, 10000);
}

TEST(FixedRatioStartTest, TakesTheParametersOfTheFirstRegularTradeInTime)
{
    MarketSystem ms;
    const OleDate jan1 = OleDate::fromParts(2020, 1, 1, 10, 0, 0);
    const OleDate jan2 = OleDate::fromParts(2020, 1, 2, 10, 0, 0);
    const OleDate jan3 = OleDate::fromParts(2020, 1, 3, 10, 0, 0);
    // Slot 0 is a fee entered first; slot 2 is entered before slot 1.
    LoadTrades(ms,
               {T().pl(-5).type(TradeCostFee).enters(jan1), T().pl(10).enters(jan3),
                T().pl(10).enters(jan2)},
               1);
    ms.analysis.useSlidingWindow = 1;
    ms.analysis.slidingInSample = 1;
    // The walk-forward record gives each stored trade its own delta. The first regular trade by
    // entry time is slot 2 (2 Jan), whose 3000 sets upper 13000; slot 0's 100 would give 10100 and
    // slot 1's 2000 would give 12000.
    OptimData& wf = ms.analysis.optimWalkForward[kPSFixedRatio];
    wf.resultPresent = 1;
    wf.walkForward = 1;
    wf.tradeCount = 3;
    wf.secondParameter = 1;
    wf.thirdParameter = 1;
    wf.inSampleParameters = {100, 2000, 3000};
    wf.outOfSampleParameters = {100, 2000, 3000};
    ms.InitFixedRatioState(10000);
    EXPECT_EQ(ms.ratioLevel, 1);
    EXPECT_EQ(ms.ratioUpper, 13000);
}

// ---- parameters ------------------------------------------------------------------

struct Params {
    // -1 marks a field the call did not write.
    double p1 = -1, p2 = -1, p3 = -1;
    int32_t skip = -1;
};

Params ParamsOf(const MarketSystem& ms, int32_t p, int32_t method)
{
    Params r;
    ms.GetPSParameters(p, method, r.p1, r.p2, r.p3, r.skip);
    return r;
}

TEST(GetPSParametersTest, UserValuesOfTheMethod)
{
    MarketSystem ms;
    LoadTrades(ms, Results({10}));
    ms.analysis.ratioDelta = 1500;
    ms.analysis.ratioInitialSize = 2;
    ms.analysis.ratioDecreaseFraction = 0.5;
    ms.analysis.generalizedExponent = 0.7;
    // Fixed ratio returns delta, initial size and decrease fraction. The generalized ratio returns
    // its exponent in both p2 and p3. Profit risk's 5 and 2 come from settings this test never
    // touches. A method with no parameters gives 0s.
    const Params ratio = ParamsOf(ms, 0, kPSFixedRatio);
    EXPECT_EQ(ratio.p1, 1500);
    EXPECT_EQ(ratio.p2, 2);
    EXPECT_EQ(ratio.p3, 0.5);
    EXPECT_EQ(ratio.skip, 0);
    const Params general = ParamsOf(ms, 0, kPSGeneralizedRatio);
    EXPECT_EQ(general.p2, 0.7);
    EXPECT_EQ(general.p3, 0.7);
    const Params profitRisk = ParamsOf(ms, 0, kPSProfitRisk);
    EXPECT_EQ(profitRisk.p1, 5); // profit risk percent first
    EXPECT_EQ(profitRisk.p2, 2);
    const Params none = ParamsOf(ms, 0, kPSMaxPossible);
    EXPECT_EQ(none.p1, 0);
    EXPECT_EQ(none.p2, 0);
}

TEST(GetPSParametersTest, NonRegularTradesAreSkipped)
{
    MarketSystem ms;
    // A deposit is never sized: skip 1 and every parameter 0.
    LoadTrades(ms, {T().pl(100).type(TradeAddWithAmount)});
    const Params r = ParamsOf(ms, 0, kPSFixedSize);
    EXPECT_EQ(r.skip, 1);
    EXPECT_EQ(r.p1, 0);
    EXPECT_EQ(r.p2, 0);
    EXPECT_EQ(r.p3, 0);
}

TEST(GetPSParametersTest, AllTradesOptimumOnlyWithAResult)
{
    MarketSystem ms;
    LoadTrades(ms, Results({10}));
    ms.analysis.useOptimum = 1;
    OptimData& opt = ms.analysis.optimAllTrades[kPSFixedRatio];
    opt.optimalParameter = 2500;
    opt.secondParameter = 3;
    opt.thirdParameter = 0.25;
    // Without resultPresent the optimum is ignored, and the delta of 1000 this test never set is
    // returned.
    EXPECT_EQ(ParamsOf(ms, 0, kPSFixedRatio).p1, 1000);
    opt.resultPresent = 1;
    const Params r = ParamsOf(ms, 0, kPSFixedRatio);
    EXPECT_EQ(r.p1, 2500);
    EXPECT_EQ(r.p2, 3);
    EXPECT_EQ(r.p3, 0.25);
    EXPECT_EQ(r.skip, 0);
}

// Walk-forward values are per stored trade; the record covers trades 0..3.
class SlidingWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadTrades(ms, Results({1, 2, 3, 4, 5}));
        ms.analysis.useSlidingWindow = 1;
        ms.analysis.useOptimum = 1; // the sliding window wins
        ms.analysis.riskPercent = 2;
        // The record is for Fixed Risk only. kOptimNoParameter marks trades with no optimised
        // value.
        OptimData& wf = ms.analysis.optimWalkForward[kPSFixedRisk];
        wf.resultPresent = 1;
        wf.walkForward = 1;
        wf.tradeCount = 4;
        wf.secondParameter = 7;
        wf.thirdParameter = 8;
        // A fifth value lies past the count the record was stored with.
        wf.inSampleParameters = {1.0, 1.5, kOptimNoParameter, 3.0, 4.5};
        wf.outOfSampleParameters = {kOptimNoParameter, 1.25, kOptimNoParameter, 2.5, 4.25};
        OptimData& all = ms.analysis.optimAllTrades[kPSFixedRisk];
        all.resultPresent = 1;
        // An all-trades optimum of 99 is present as well; no expectation below ever yields it.
        all.optimalParameter = 99;
    }
    MarketSystem ms;
};

TEST_F(SlidingWindowTest, InSampleAndOutOfSampleValues)
{
    // In-sample, as the fixture leaves it: trade 1 reads 1.5 plus the record's second and third
    // parameters.
    Params r = ParamsOf(ms, 1, kPSFixedRisk);
    EXPECT_EQ(r.p1, 1.5);
    EXPECT_EQ(r.p2, 7);
    EXPECT_EQ(r.p3, 8);
    EXPECT_EQ(r.skip, 0);
    // Switching to out-of-sample reads 1.25.
    ms.analysis.slidingInSample = 0;
    r = ParamsOf(ms, 1, kPSFixedRisk);
    EXPECT_EQ(r.p1, 1.25);
    EXPECT_EQ(r.skip, 0);
}

TEST_F(SlidingWindowTest, ATradeWithoutValueIsSkippedAndShowsAFallback)
{
    ms.analysis.slidingInSample = 0;
    // No out-of-sample value: the in-sample one is shown.
    Params r = ParamsOf(ms, 0, kPSFixedRisk);
    EXPECT_EQ(r.skip, 1);
    EXPECT_EQ(r.p1, 1.0);
    // Neither: the user's value.
    r = ParamsOf(ms, 2, kPSFixedRisk);
    EXPECT_EQ(r.skip, 1);
    EXPECT_EQ(r.p1, 2.0);
}

TEST_F(SlidingWindowTest, TradesBeyondTheRecordHaveNoValue)
{
    // Stored trade 4 lies past the record's trade count (the list grew).
    const Params r = ParamsOf(ms, 4, kPSFixedRisk);
    EXPECT_EQ(r.skip, 1);
    EXPECT_EQ(r.p1, 2.0);

    // A record whose arrays are shorter than its count reads no further.
    OptimData& wf = ms.analysis.optimWalkForward[kPSFixedRisk];
    wf.tradeCount = 1000;
    wf.inSampleParameters.resize(3);
    // Trade 3 lies within the count but past the three in-sample values kept, so it is skipped.
    EXPECT_EQ(ParamsOf(ms, 3, kPSFixedRisk).skip, 1);
}

TEST_F(SlidingWindowTest, PositionsReadTheirStoredTrade)
{
    // Position p reads stored trade order[p]: position 0 is trade 3 (3.0) and position 2 is trade
    // 1 (1.5).
    ms.sequence.order = {3, 2, 1, 0, 4};
    EXPECT_EQ(ParamsOf(ms, 0, kPSFixedRisk).p1, 3.0);
    EXPECT_EQ(ParamsOf(ms, 2, kPSFixedRisk).p1, 1.5);
}

TEST_F(SlidingWindowTest, TheNextTradeTakesTheLastTradesValue)
{
    // With the count covering all five trades, position 5 is the next trade after the list; it
    // takes trade 4's 4.5 and is not skipped.
    ms.analysis.optimWalkForward[kPSFixedRisk].tradeCount = 5;
    const Params r = ParamsOf(ms, 5, kPSFixedRisk);
    EXPECT_EQ(r.p1, 4.5);
    EXPECT_EQ(r.skip, 0);
}

TEST_F(SlidingWindowTest, WithoutTradesThereIsNoValue)
{
    MarketSystem empty;
    // Same settings and record, but no trades: skip 1 and the user's 2 %.
    empty.analysis = ms.analysis;
    const Params r = ParamsOf(empty, 0, kPSFixedRisk);
    EXPECT_EQ(r.skip, 1);
    EXPECT_EQ(r.p1, 2.0);
}

// ---- limits ------------------------------------------------------------------------

struct Limited {
    int32_t units;
    double margin;
    double marginPerUnit;
    double positionValue;
    double totalMargin;
    double totalValue;
};

Limited Limit(MarketSystem& ms, int32_t p, double equity, int32_t units, double price,
              double totalMargin = 0.0)
{
    // units goes in and out. positionValue starts at -1 to show it is written, and totalMargin
    // carries in the margin already in use.
    Limited r{units, 0, 0, -1, totalMargin, 0};
    r.margin = ms.LimitPositionSize(r.totalMargin, r.totalValue, r.positionValue, p, equity,
                                    r.units, price, r.marginPerUnit);
    return r;
}

TEST(LimitPositionSizeTest, FuturesMarginCapsTheUnitsByFreeEquity)
{
    MarketSystem ms;
    ms.analysis.initialMargin = 5000;
    ms.analysis.pointValue = 50;
    // 5000 of margin is already used, so the free 15000 allows 3 contracts. Total margin becomes
    // 20000 and position value 100 x 3 x 50.
    const Limited r = Limit(ms, 0, 20000, 10, 100, 5000);
    EXPECT_EQ(r.units, 3); // (20000 - 5000) / 5000
    EXPECT_EQ(r.marginPerUnit, 5000);
    EXPECT_EQ(r.margin, 15000);
    EXPECT_EQ(r.totalMargin, 20000);
    EXPECT_EQ(r.positionValue, 100 * 3 * 50);
    EXPECT_EQ(r.totalValue, r.positionValue);
    // A taken trade raises the open-position count.
    EXPECT_EQ(ms.openPositions, 1);
}

TEST(LimitPositionSizeTest, StockMarginNeedsAPrice)
{
    MarketSystem ms;
    ms.analysis.vehicle = 1;
    ms.analysis.minMarginPercent = 50;
    Limited r = Limit(ms, 0, 1000, 100, 50);
    EXPECT_EQ(r.units, 40); // 1000 / (50 % of 50)
    EXPECT_EQ(r.marginPerUnit, 25);
    // Without a price only the trade size limit applies.
    r = Limit(ms, 0, 1000, 6000, 0);
    // 6000 falls to the 5000 trade size limit.
    EXPECT_EQ(r.units, 5000);
    EXPECT_EQ(r.marginPerUnit, 0);
    EXPECT_EQ(r.margin, 0);
}

TEST(LimitPositionSizeTest, AnAffordableCountBeyondInt32KeepsTheUnits)
{
    MarketSystem ms;
    ms.analysis.vehicle = 1;
    ms.analysis.minMarginPercent = 1;
    ms.analysis.tradeSizeLimit = std::numeric_limits<int32_t>::max();
    // 1e12 / (1 % of 0.01) affords 1e16 shares, more than int32 holds, yet the requested 1000
    // stays unchanged.
    EXPECT_EQ(Limit(ms, 0, 1e12, 1000, 0.01).units, 1000);
}

TEST(LimitPositionSizeTest, RoundsToWholeUnits)
{
    MarketSystem ms;
    ms.analysis.roundLots = 1;
    ms.analysis.lotSize = 100;
    // 250 shares round down to two units of 100.
    EXPECT_EQ(Limit(ms, 0, 1e6, 250, 0).units, 200);
}

TEST(LimitPositionSizeTest, OpenPositionsLimit)
{
    MarketSystem ms;
    LoadTrades(ms, Results({1, 2, 3, 4}));
    ms.analysis.openPositionLimitOn = 1;
    ms.analysis.maxOpenPositions = 3;
    ms.openPositions = 2;
    // Position 2 becomes the third open position, within the limit of 3. The count is also
    // recorded per position.
    EXPECT_EQ(Limit(ms, 2, 1e6, 5, 0).units, 5);
    EXPECT_EQ(ms.openPositions, 3);
    EXPECT_EQ(ms.openPositionCounts[2], 3);
    // The fourth trade is not taken and not counted.
    EXPECT_EQ(Limit(ms, 3, 1e6, 5, 0).units, 0);
    EXPECT_EQ(ms.openPositions, 3);
    EXPECT_EQ(ms.openPositionCounts[3], 0);
}

TEST(LimitPositionSizeTest, MarginLimitSkipsRatherThanReduces)
{
    MarketSystem ms;
    ms.analysis.initialMargin = 5000;
    ms.analysis.marginLimitOn = 1;
    ms.analysis.marginLimitPercent = 50;
    // 2 contracts: (10000 + 5000) / 20000 = 75 % > 50 %.
    Limited r = Limit(ms, 0, 20000, 2, 0, 5000);
    // The margin limit skips the trade entirely. Units and margin are 0, the open count is
    // unchanged, and total margin keeps its 5000.
    EXPECT_EQ(r.units, 0);
    EXPECT_EQ(r.margin, 0);
    EXPECT_EQ(r.totalMargin, 5000);
    EXPECT_EQ(ms.openPositions, 0);
    // 1 contract: exactly 50 % is allowed.
    r = Limit(ms, 0, 20000, 1, 0, 5000);
    EXPECT_EQ(r.units, 1);
    EXPECT_EQ(r.margin, 5000);
    EXPECT_EQ(ms.openPositions, 1);
}

TEST(LimitPositionSizeTest, ATradeInTheListUsesItsOwnPrice)
{
    MarketSystem ms;
    ms.analysis.vehicle = 1;
    ms.analysis.minMarginPercent = 100;
    LoadTrades(ms, {T().pl(1).entry(40).cf(0.5)});
    // Position 0 uses its own entry 40 x cf 0.5 = 20 a share at 100 % margin, not the 999
    // argument: 1000 / 20 = 50 shares worth 1000.
    const Limited r = Limit(ms, 0, 1000, 500, 999);
    EXPECT_EQ(r.marginPerUnit, 20);
    EXPECT_EQ(r.units, 50);
    EXPECT_EQ(r.positionValue, 1000);
}

// ---- values derived from the trade list ---------------------------------------------

TEST(CalcLargestLossTest, WorstGrossLossPerUnitOfRegularTrades)
{
    MarketSystem ms;
    ms.analysis.commission = 100; // gross: costs play no part
    // -1000 on 2 units is 500 a unit, the worst loss. The fee's 5000 is not a regular trade.
    LoadTrades(
        ms, {T().pl(-1000).size(2), T().pl(-300), T().pl(800), T().pl(-5000).type(TradeCostFee)});
    ms.CalcLargestLoss();
    EXPECT_EQ(ms.largestLossPerUnit, 500);
    ms.analysis.roundLots = 1;
    ms.analysis.lotSize = 10;
    // In units of 10, the loss per unit is 500 x 10.
    ms.CalcLargestLoss();
    EXPECT_EQ(ms.largestLossPerUnit, 5000);

    // Reloading a list with no losses gives 0.
    LoadTrades(ms, Results({10, 0, 20}));
    ms.CalcLargestLoss();
    EXPECT_EQ(ms.largestLossPerUnit, 0);
}

// Ralph Vince's example (Portfolio Management Formulas): optimal f 0.24 to
// two decimals; this search's bracket gives 23.6747 %. Kelly: W = 5/9,
// R = 9 / 8, K = W - (1 - W) / R = 16.0493... %.
TEST(KellyAndOptimalFTest, PublishedExample)
{
    MarketSystem ms;
    ms.analysis.psMethod = kPSFixedRisk;
    // Wins total 45 over 5 trades (average 9) and losses 32 over 4 (average 8), so R = 9 / 8. Both
    // results are expected to equal four-decimal values exactly.
    LoadTrades(ms, Results({9, 18, 7, 1, 10, -5, -3, -17, -7}));
    ms.CalcKellyAndOptimalF();
    EXPECT_DOUBLE_EQ(ms.analysis.optimalF, 23.6747);
    EXPECT_DOUBLE_EQ(ms.analysis.kellyF, 16.0493);
    // Computing the fractions leaves the chosen sizing method unchanged.
    EXPECT_EQ(ms.analysis.psMethod, kPSFixedRisk);
    EXPECT_EQ(ms.maxDrawdownPerUnit, 32); // from the peak 45 down to 13
}

TEST(KellyAndOptimalFTest, TwoOutcomeSystemAgreesWithKelly)
{
    // Win 100, cost entry -50, loss -30: W = 0.5, R = 10/3, Kelly = 35 %,
    // and TWR(f) = (1 + 10f/3)(1 - f) peaks at f = 0.35. The cost counts in
    // the drawdown (1100 -> 1020) but not in the trade statistics.
    MarketSystem ms;
    ms.analysis.startingEquity = 1000;
    LoadTrades(ms, {T().pl(100), T().pl(-50).type(TradeCostFee), T().pl(-30)});
    ms.CalcKellyAndOptimalF();
    EXPECT_DOUBLE_EQ(ms.analysis.kellyF, 35.0);
    EXPECT_NEAR(ms.analysis.optimalF, 35.0, 0.03);
    EXPECT_EQ(ms.maxDrawdownPerUnit, 80);
}

TEST(KellyAndOptimalFTest, ALosingSystemGetsNoKellySize)
{
    // W = 0.2, R = 1: Kelly = -60 %, which must not become +60 %.
    MarketSystem ms;
    // A stale value is preset to show that it is replaced by 0.
    ms.analysis.kellyF = 12;
    LoadTrades(ms, Results({10, -10, -10, -10, -10}));
    ms.CalcKellyAndOptimalF();
    EXPECT_EQ(ms.analysis.kellyF, 0.0);
}

TEST(KellyAndOptimalFTest, WithoutLossesAndWithoutTrades)
{
    MarketSystem ms;
    LoadTrades(ms, Results({10, 20}));
    ms.CalcKellyAndOptimalF();
    EXPECT_EQ(ms.analysis.kellyF, 100.0); // R = 100, W = 1
    EXPECT_EQ(ms.analysis.optimalF, 100.0);

    // A list holding only a deposit has no trade to measure, so both values fall to 0.
    LoadTrades(ms, {T().pl(1000).type(TradeAddWithAmount)});
    ms.CalcKellyAndOptimalF();
    EXPECT_EQ(ms.analysis.kellyF, 0.0);
    EXPECT_EQ(ms.analysis.optimalF, 0.0);
}

TEST(KellyAndOptimalFTest, EachTradeIsNetOfCostsByItsOwnSource)
{
    // Prices include slippage, so the trade valued from prices keeps its 50
    // while the given loss of 20 pays 5 of slippage: W = 0.5, R = 50/25,
    // Kelly = 25 %.
    MarketSystem ms;
    ms.analysis.plFromPrices = 1;
    ms.analysis.pricesIncludeSlippage = 1;
    ms.analysis.slippage = 5;
    // The first trade is valued from a long entry at 100 and exit at 150. The second keeps its
    // given loss.
    LoadTrades(ms, {T().entry(100).exit(150).dir(1), T().pl(-20)});
    ms.CalcKellyAndOptimalF();
    EXPECT_DOUBLE_EQ(ms.analysis.kellyF, 25.0);
}

TEST(KellyAndOptimalFTest, LongListsBeyondTheRangeOfAProduct)
{
    // 10000 pairs of +100 / -50: TWR per pair (1 + 2f)(1 - f) peaks at
    // f = 0.25, and the whole product overflows a double.
    std::vector<double> pl;
    // Per pair, the product (1 + 2f)(1 - f) peaks where 1 - 4f = 0.
    for (int i = 0; i < 10000; ++i) {
        pl.push_back(100);
        pl.push_back(-50);
    }
    MarketSystem ms;
    LoadTrades(ms, Results(pl));
    ms.CalcKellyAndOptimalF();
    EXPECT_NEAR(ms.analysis.optimalF, 25.0, 0.05);
}

TEST(KellyAndOptimalFTest, WinsFarBeyondTheLargestLoss)
{
    // TWR = (1 + 1e25 f)^40 (1 - f) peaks near f = 40/41; a run of such
    // factors overflows even a short product.
    std::vector<double> pl(40, 1e25);
    // The single loss of 1 sets the scale, so each win is a factor of 1 + 1e25 f.
    pl.push_back(-1);
    MarketSystem ms;
    LoadTrades(ms, Results(pl));
    ms.CalcKellyAndOptimalF();
    EXPECT_NEAR(ms.analysis.optimalF, 100.0 * 40.0 / 41.0, 0.05);
}

TEST(SetDefaultStartingEquityTest, MarginAndDrawdownOfTheLargestTrade)
{
    MarketSystem ms;
    ms.analysis.initialMargin = 5000;
    // The largest trade is 3 units: (5000 margin + 1234.5 drawdown) x 3 = 18703.5, rounded up.
    LoadTrades(ms, {T().pl(10).size(2), T().pl(-10).size(3)});
    ms.maxDrawdownPerUnit = 1234.5;
    ms.SetDefaultStartingEquity();
    EXPECT_EQ(ms.analysis.startingEquity, 18704); // ceil(6234.5 x 3)
    // Working out the margin must not leave a position counted as open.
    EXPECT_EQ(ms.openPositions, 0);
}

TEST(SetDefaultStartingEquityTest, StocksUseTheHighestEntryPrice)
{
    MarketSystem ms;
    ms.analysis.vehicle = 1;
    ms.analysis.minMarginPercent = 50;
    ms.analysis.defaultSize = 100;
    // Entry times cf gives 80 and 50, so 80 is the highest. 50 % of it is 40, plus drawdown 10,
    // times default size 100.
    LoadTrades(ms, {T().pl(10).entry(80), T().pl(10).entry(100).cf(0.5)});
    ms.maxDrawdownPerUnit = 10;
    ms.SetDefaultStartingEquity();
    EXPECT_EQ(ms.analysis.startingEquity, 5000); // (40 + 10) x 100
}

TEST(SetDefaultStartingEquityTest, KeepsAGivenEquityAndNeedsTrades)
{
    MarketSystem ms;
    ms.analysis.initialMargin = 5000;
    ms.analysis.startingEquity = 25000;
    LoadTrades(ms, Results({10}));
    ms.SetDefaultStartingEquity();
    // A starting equity that is already set is kept.
    EXPECT_EQ(ms.analysis.startingEquity, 25000);

    MarketSystem empty;
    empty.analysis.initialMargin = 5000;
    empty.SetDefaultStartingEquity();
    // With no trades there is nothing to size from, and the equity stays 0.
    EXPECT_EQ(empty.analysis.startingEquity, 0);
}

// ---- next trade -------------------------------------------------------------------

TEST(GetNextTradeSizeTest, WithoutTradesSizesFromTheSettings)
{
    MarketSystem ms;
    ms.analysis.psMethod = kPSFixedRisk;
    ms.analysis.initialMargin = 5000;
    double margin = -1;
    // Arguments are risk per unit, equity, the next trade's price, a fourth value left 0, and the
    // margin out-value. 2 % of 100000 over 500 = 4 contracts, at 5000 margin each = 20000.
    EXPECT_EQ(ms.GetNextTradeSize(500, 100000, 0, 0, margin), 4);
    EXPECT_EQ(margin, 20000);

    ms.analysis.psMethod = kPSFixedRatio;
    ms.analysis.startingEquity = 10000;
    ms.analysis.initialMargin = 0;
    // Fixed ratio starts its ladder from startingEquity 10000, so 13000 is level 3.
    EXPECT_EQ(ms.GetNextTradeSize(0, 13000, 0, 0, margin), 3);
    EXPECT_EQ(margin, 0);
}

TEST(GetNextTradeSizeTest, ZeroUnitsHaveNoMargin)
{
    MarketSystem ms;
    ms.analysis.psMethod = kPSFixedRisk;
    ms.analysis.initialMargin = 5000;
    double margin = -1;
    // A risk of 0 gives 0 units and therefore no margin.
    EXPECT_EQ(ms.GetNextTradeSize(0, 100000, 0, 0, margin), 0);
    EXPECT_EQ(margin, 0);
}

// The state a run leaves: three losses in a row, rule 9 has added 2 units,
// the fixed-ratio level is 2, one position open under a limit of 2.
class NextTradeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadTrades(ms, {T().pl(-10).entry(100), T().pl(-10).entry(100), T().pl(-10).entry(100)});
        // Streak count per trade; the last trade is the third loss in a row.
        ms.streakCounts = {-1, -2, -3};
        ms.analysis.dependRules.type = kDependAddUnitsAfterLoss;
        ms.analysis.dependRules.addLossCount = 2;
        ms.analysis.dependRules.addLossUnits = 1;
        ms.addedUnits = 2;
        ms.analysis.openPositionLimitOn = 1;
        ms.analysis.maxOpenPositions = 2;
        ms.openPositions = 1;
        ms.analysis.initialMargin = 1000;
        ms.analysis.startingEquity = 10000;
    }
    MarketSystem ms;
};

TEST_F(NextTradeTest, AskingTwiceGivesTheSameAnswer)
{
    ms.analysis.psMethod = kPSFixedSize;
    ms.analysis.fixedUnits = 1;
    double margin = 0;
    // 1 unit + rule 9's 3 added units (a third loss adds one more).
    EXPECT_EQ(ms.GetNextTradeSize(0, 100000, 0, 0, margin), 4);
    // 4 units x 1000 margin.
    EXPECT_EQ(margin, 4000);
    EXPECT_EQ(ms.GetNextTradeSize(0, 100000, 0, 0, margin), 4);
    // The query leaves the run's added units and open count as they were, which is why repeated
    // queries agree.
    EXPECT_EQ(ms.addedUnits, 2);
    EXPECT_EQ(ms.openPositions, 1);
    // What the rules did to the next trade stays for the dialog.
    EXPECT_EQ(ms.dependencyAdjustment, 3);
}

TEST_F(NextTradeTest, FixedRatioContinuesFromTheRunWithoutMovingIt)
{
    ms.analysis.dependRules.type = kDependNone;
    ms.analysis.psMethod = kPSFixedRatio;
    ms.ratioLevel = 2;
    ms.ratioUpper = 13000;
    ms.ratioLower = 11000;
    double margin = 0;
    // 13500 passes the upper 13000, so the answer is level 3 while the stored level and thresholds
    // stay put.
    EXPECT_EQ(ms.GetNextTradeSize(0, 13500, 0, 0, margin), 3);
    EXPECT_EQ(ms.GetNextTradeSize(0, 13500, 0, 0, margin), 3);
    EXPECT_EQ(ms.ratioLevel, 2);
    EXPECT_EQ(ms.ratioUpper, 13000);
}

TEST_F(NextTradeTest, UsesThePriceGivenForTheNextTrade)
{
    ms.analysis.dependRules.type = kDependNone;
    ms.analysis.psMethod = kPSConstantValue;
    ms.analysis.positionValue = 1000;
    double margin = 0;
    // Price 250 for the next trade: 1000 / 250 = 4.
    EXPECT_EQ(ms.GetNextTradeSize(0, 100000, 250, 0, margin), 4);
}

} // namespace
} // namespace keq
