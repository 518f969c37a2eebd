// The small rule sets of the settings sheets: reload interval fields, cost
// and withdrawal codes, crossover boxes, the dependency-rule codec and the
// position-sizing parameter sources.
#include <gtest/gtest.h>

#include "dialogs/core/crossover_toggles.h"
#include "dialogs/core/depend_rule_codec.h"
#include "dialogs/core/ps_values.h"
#include "dialogs/core/reload_interval.h"
#include "dialogs/core/setup_codes.h"
#include "engine/analysis.h"
#include "engine/ps_texts.h"
#include "trades/sequence.h"

namespace keq::dlg {
namespace {

TEST(ReloadInterval, SplitsIntoHoursMinutesSecondsRoundedToTheSecond)
{
    struct Case {
        double days;
        ReloadFields f;
    };
    const Case cases[] = {
        {1 + 2 / 24.0 + 3 / 1440.0 + 4 / 86400.0, {26, 3, 4}},
        {1.5, {36, 0, 0}},
        {59.5 / 86400.0, {0, 1, 0}}, // half a second rounds up
        {59.49 / 86400.0, {0, 0, 59}},
        {-(1.0 / 24.0 + 30.0 / 86400.0), {-1, 0, -30}},
        {0, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.days);
        const ReloadFields f = SplitReloadInterval(OleDateSpan(c.days));
        EXPECT_EQ(f.hours, c.f.hours);
        EXPECT_EQ(f.minutes, c.f.minutes);
        EXPECT_EQ(f.seconds, c.f.seconds);
    }
}

TEST(ReloadInterval, JoinsAndComparesWithinHalfASecond)
{
    const OleDateSpan joined = JoinReloadInterval({25, 90, 0});
    EXPECT_DOUBLE_EQ(joined.totalDays(), 1 + 2.5 / 24.0);
    EXPECT_EQ(SplitReloadInterval(joined).hours, 26);
    EXPECT_EQ(SplitReloadInterval(joined).minutes, 30);

    const OleDateSpan a(1.0);
    EXPECT_TRUE(SameReloadInterval(a, OleDateSpan(1.0 + 0.4 / 86400.0)));
    EXPECT_FALSE(SameReloadInterval(a, OleDateSpan(1.0 + 0.6 / 86400.0)));
    // Hours may be typed up to 2147483647: far beyond the span's range.
    const OleDateSpan huge = JoinReloadInterval({2147483647, 0, 0});
    EXPECT_FALSE(huge.isValid());
    EXPECT_FALSE(SameReloadInterval(huge, huge));
    const auto null = OleDateSpan::withStatus(OleDateSpan::Status::Null);
    EXPECT_TRUE(SameReloadInterval(null, null));
    EXPECT_FALSE(SameReloadInterval(null, a));
}

TEST(SetupCodes, CostListsAndWithdrawalKindMapBothWays)
{
    struct Case {
        int index;
        int32_t mode, sides, basis;
    };
    for (const Case& c : {Case{0, 0, 2, 1}, Case{1, 3, 1, 0}}) {
        EXPECT_EQ(CostModeCode(c.index), c.mode);
        EXPECT_EQ(CostSidesCode(c.index), c.sides);
        EXPECT_EQ(CostBasisCode(c.index), c.basis);
        EXPECT_EQ(CostModeIndex(c.mode), c.index);
        EXPECT_EQ(CostSidesIndex(c.sides), c.index);
        EXPECT_EQ(CostBasisIndex(c.basis), c.index);
    }
    // Codes the lists do not hold load as the second item.
    EXPECT_EQ(CostModeIndex(7), 1);
    EXPECT_EQ(CostSidesIndex(0), 1);
    EXPECT_EQ(CostBasisIndex(5), 1);
    EXPECT_EQ(WithdrawalIsAmount(0), 1);
    EXPECT_EQ(WithdrawalIsAmount(1), 0);
    EXPECT_EQ(WithdrawalRadio(1), 0);
    EXPECT_EQ(WithdrawalRadio(0), 1);
}

TEST(CrossoverBoxes, StopExcludesBothSizeRulesWhichMayPair)
{
    CrossoverBoxes b{false, true, true};
    ClickStopSide(b);
    EXPECT_EQ(b, (CrossoverBoxes{true, false, false}));
    TouchDecrease(b);
    EXPECT_EQ(b, (CrossoverBoxes{false, false, true}));
    b.increase = true;
    ClickIncrease(b);
    EXPECT_EQ(b, (CrossoverBoxes{false, true, true}));
    b.increase = false; // unchecking a size rule leaves the others
    ClickIncrease(b);
    EXPECT_EQ(b, (CrossoverBoxes{false, false, true}));
    b.stop = false; // unchecking stop leaves the size rules off
    ClickStop(b);
    EXPECT_EQ(b, (CrossoverBoxes{false, false, true}));
}

TEST(CrossoverBoxes, StoredFlagsOpenNormalised)
{
    struct Case {
        bool stop, inc, dec;
        CrossoverBoxes shown;
    };
    const Case cases[] = {
        {true, false, false, {true, false, false}},   {true, true, false, {false, true, false}},
        {true, true, true, {false, true, true}},      {false, false, true, {false, false, true}},
        {false, false, false, {false, false, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InitialCrossoverBoxes(c.stop, c.inc, c.dec), c.shown);
}

TEST(DependRuleCodec, DecodesEveryStoredPair)
{
    struct Case {
        DependTypes stored;
        DependOptions options;
    };
    const Case cases[] = {
        {{0, 0}, {0, 0, 0}},  {{1, 9}, {1, 0, 0}},  {{2, 0}, {2, 0, 0}}, {{3, 0}, {0, 1, 0}},
        {{3, 9}, {0, 1, 4}},  {{5, 4}, {0, 2, 1}},  {{6, 8}, {0, 3, 3}}, {{6, 3}, {0, 3, 0}},
        {{4, 0}, {0, 0, 1}},  {{7, 0}, {0, 0, 2}},  {{8, 5}, {0, 0, 3}}, {{9, 0}, {0, 0, 4}},
        {{10, 4}, {0, 0, 0}}, {{-1, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stored.first << "/" << c.stored.second);
        EXPECT_EQ(DecodeDependRules(c.stored), c.options);
    }
}

TEST(DependRuleCodec, EncodesAndRoundTripsEveryOptionCombination)
{
    EXPECT_EQ(EncodeDependRules({0, 1, 4}), (DependTypes{3, 9}));
    EXPECT_EQ(EncodeDependRules({0, 0, 2}), (DependTypes{7, 0}));
    EXPECT_EQ(EncodeDependRules({1, 3, 4}), (DependTypes{1, 0})) << "basic stands alone";
    EXPECT_EQ(EncodeDependRules({0, 0, 0}), (DependTypes{0, 0}));
    for (int basic = 0; basic <= 2; ++basic)
        for (int win = 0; win <= 3; ++win)
            for (int loss = 0; loss <= 4; ++loss) {
                const DependOptions o{basic, win, loss};
                const DependOptions back = DecodeDependRules(EncodeDependRules(o));
                const DependOptions expected = basic ? DependOptions{basic, 0, 0} : o;
                EXPECT_EQ(back, expected) << basic << win << loss;
            }
}

TEST(DependRuleCodec, TransferWritesEveryFieldWhateverTheTypes)
{
    Analysis a;
    a.Reset(false);
    a.monteCarloValid = a.tTestDone = a.runsTestDone = 1;
    DependRules fields;
    fields.type = 99; // ignored
    fields.skipLossCount = 4;
    fields.pctWinChange = 12.5;
    ProfitLossRules periodic;
    periodic.profitOn = 1;
    periodic.profitThresholdAmount = 250;
    TransferDependRules({0, 1, 4}, fields, periodic, a);
    EXPECT_EQ(a.dependRules.type, 3);
    EXPECT_EQ(a.dependRules.lossType, 9);
    EXPECT_EQ(a.dependRules.skipLossCount, 4);
    EXPECT_EQ(a.dependRules.pctWinChange, 12.5);
    EXPECT_EQ(a.profitLossRules, periodic);
    EXPECT_EQ(a.monteCarloValid + a.tTestDone + a.runsTestDone, 0);
}

TEST(PSMethodList, PositionsAndMethodsMapBothWays)
{
    const int methodAt[17] = {5, 0, 14, 1, 15, 6, 2, 7, 8, 3, 4, 9, 10, 11, 12, 13, 16};
    const int positionOf[17] = {1, 3, 6, 9, 10, 0, 5, 7, 8, 11, 12, 13, 14, 15, 2, 4, 16};
    for (int k = 0; k < 17; ++k) {
        EXPECT_EQ(PSMethodAtListPosition(k), methodAt[k]);
        EXPECT_EQ(PSListPositionOfMethod(k), positionOf[k]);
        EXPECT_EQ(PSListPositionOfMethod(PSMethodAtListPosition(k)), k);
    }
}

TEST(PSSource, FlagsMapBothWays)
{
    struct Case {
        int32_t optimum, sliding, inSample;
        int source;
    };
    const Case cases[] = {{0, 0, 1, 0}, {1, 0, 1, 1}, {1, 1, 0, 1}, {0, 1, 1, 2}, {0, 1, 0, 3}};
    for (const Case& c : cases) {
        Analysis a;
        a.useOptimum = c.optimum;
        a.useSlidingWindow = c.sliding;
        a.slidingInSample = c.inSample;
        EXPECT_EQ(PSSourceFromFlags(a), c.source);
        Analysis b;
        SetPSSourceFlags(b, c.source);
        EXPECT_EQ(PSSourceFromFlags(b), c.source);
    }
}

class PSParamsTest : public testing::Test {
protected:
    void SetUp() override
    {
        a.Reset(false);
        a.riskPercent = 2.5;
        a.kellyF = 17;
        trades.Resize(0, 0, 4);
        for (int i = 0; i < 4; ++i)
            trades.AddTrade(0, 0, 0, 0, 0, 0, OleDate(), 0, 0, OleDate(), 0, 0, 0, "", 0, 1, 0);
        trades.ResetOrder();
    }
    Analysis a;
    Sequence trades;
};

TEST_F(PSParamsTest, UserKellyAndAllTradesSources)
{
    EXPECT_EQ(PSParamsForSource(a, trades, kPSFixedRisk, kSourceUser), (PSParams{2.5, 0, 0}));
    // Kelly shows the document's f whatever the source.
    EXPECT_EQ(PSParamsForSource(a, trades, kPSKellyFormula, kSourceAllTrades),
              (PSParams{17, 0, 0}));
    EXPECT_EQ(PSParamsForSource(a, trades, kPSFixedRisk, kSourceAllTrades), (PSParams{0, 0, 0}));
    a.optimAllTrades[kPSFixedRisk].resultPresent = 1;
    a.optimAllTrades[kPSFixedRisk].optimalParameter = 3.25;
    EXPECT_EQ(PSParamsForSource(a, trades, kPSFixedRisk, kSourceAllTrades), (PSParams{3.25, 0, 0}));
}

TEST_F(PSParamsTest, SlidingWindowLookupStaysInsideTheStoredArray)
{
    OptimData& r = a.optimWalkForward[kPSFixedRatio];
    r.resultPresent = 1;
    r.walkForward = 1;
    r.secondParameter = 2;
    r.thirdParameter = 0.5;
    r.inSampleParameters = {10, 11, 12, 13};
    r.outOfSampleParameters = {20, 21};
    // The last trade of the order is trade 3.
    EXPECT_EQ(PSParamsForSource(a, trades, kPSFixedRatio, kSourceSlidingInSample),
              (PSParams{13, 2, 0.5}));
    // The out-of-sample array was stored when the list held two trades.
    EXPECT_EQ(PSParamsForSource(a, trades, kPSFixedRatio, kSourceSlidingOutSample),
              (PSParams{0, 0, 0}));
    Sequence empty;
    EXPECT_EQ(PSParamsForSource(a, empty, kPSFixedRatio, kSourceSlidingOutSample),
              (PSParams{20, 2, 0.5}));
}

TEST(PSApply, MethodPageNeverShownWritesOnlyTheCrossovers)
{
    Analysis a;
    a.Reset(false);
    a.psMethod = kPSFixedRisk;
    a.riskPercent = 2;
    CrossoverValues x = LoadCrossoverValues(a, 0);
    x.decreaseOn = 1;
    x.decreasePercent = 30;
    x.decreaseSide = 1;
    PSMethodValues m;
    m.initialised = false;
    m.method = kPSFixedSize;
    m.params = {9, 0, 0};
    ApplyPositionSizing(m, x, a);
    EXPECT_EQ(a.psMethod, kPSFixedRisk);
    EXPECT_EQ(a.riskPercent, 2);
    EXPECT_EQ(a.decreaseRuleOn, 1);
    EXPECT_EQ(a.decreaseAbove, 1);

    m.initialised = true;
    m.method = kPSFixedRisk;
    m.params = {-2.5, 0, 0};
    ApplyPositionSizing(m, x, a);
    EXPECT_EQ(a.riskPercent, 2.5) << "typed -2.5 is stored as its absolute value";

    m.source = kSourceAllTrades;
    m.params = {7, 0, 0};
    ApplyPositionSizing(m, x, a);
    EXPECT_EQ(a.riskPercent, 2.5) << "optimised values are shown, never stored as the user's";
    EXPECT_EQ(a.useOptimum, 1);
}

} // namespace
} // namespace keq::dlg
