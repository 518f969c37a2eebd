#include "charts/core/chart_scales.h"

#include <gtest/gtest.h>

#include <cmath>

namespace keq {
namespace {

TEST(NiceStepTest, TableOfValues)
{
    struct Case {
        double value;
        double expected;
    };
    const Case cases[] = {
        {1234, 2000}, {1000, 2000}, {10, 20},     {7, 10},      {1, 2},     {0.3, 1},
        {0.99, 1},    {0.05, 1},    {0.001, 1},   {0.0999, 1},  {150, 200}, {30, 50},
        {0, 0},       {-5, -5},     {1e-9, 1e-9}, {4.5e9, 5e9},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(NiceStep(c.value), c.expected) << "value " << c.value;
    EXPECT_TRUE(std::isnan(NiceStep(std::nan(""))));
}

TEST(EquityAxisTest, LinearCases)
{
    struct Case {
        double lo, hi;
        int panel, label;
        double min, max, step;
    };
    // Five label spacings (3 x 180 units each) in a 2700-unit panel.
    const Case cases[] = {
        {100, 250, 2700, 180, 100, 250, 50},
        {100, 100, 2700, 180, 100, 101, 1},          // identical values: span of 1
        {-3000, 4000, 2700, 180, -4000, 4000, 2000}, // negative equity
        {3e9, 3e9, 2700, 180, 3e9, 3e9 + 1, 1},      // beyond 32-bit integers
        {0.2, 0.7, 2700, 180, 0, 1, 1},              // step raised to 1
        {100, 250, 2700, 0, 100, 250, 1},            // label size 0: one division per unit
    };
    for (const Case& c : cases) {
        const AxisScale a = LinearEquityAxis(c.lo, c.hi, c.panel, c.label);
        EXPECT_DOUBLE_EQ(a.min, c.min) << c.lo << ".." << c.hi;
        EXPECT_DOUBLE_EQ(a.max, c.max) << c.lo << ".." << c.hi;
        EXPECT_DOUBLE_EQ(a.step, c.step) << c.lo << ".." << c.hi;
    }
}

TEST(EquityAxisTest, LogAxisStartsAtLeadingDigitAndCoversTop)
{
    AxisScale axis;
    const AxisScale linear = LinearEquityAxis(123, 987, 2700, 180);
    ASSERT_TRUE(LogEquityAxis(123, linear.max, 2700, 180, axis));
    EXPECT_DOUBLE_EQ(axis.min, 2.0); // bottom 100
    const double top = std::pow(10.0, axis.max);
    EXPECT_GE(top, linear.max - 1e-6);
    const double steps = (top - 100) / axis.step;
    EXPECT_NEAR(steps, std::round(steps), 1e-9);
    EXPECT_FALSE(LogEquityAxis(0, 100, 2700, 180, axis));
    EXPECT_FALSE(LogEquityAxis(-5, 100, 2700, 180, axis));
}

TEST(EquityAxisTest, TicksOfLinearAndLogAxes)
{
    const std::vector<double> linear = EquityTicks({100, 250, 50}, false);
    EXPECT_EQ(linear, (std::vector<double>{100, 150, 200, 250}));
    // Log axis from 1 (log10 0): from a value near 1 the next tick is the step.
    const std::vector<double> log = EquityTicks({0.0, std::log10(300.0), 100}, true);
    ASSERT_GE(log.size(), 3u);
    EXPECT_NEAR(std::pow(10.0, log[1]), 100, 1e-9);
    EXPECT_NEAR(std::pow(10.0, log[2]), 200, 1e-9);
    // A step below the resolution of the values cannot loop forever.
    const std::vector<double> stuck = EquityTicks({1e17, 1e17 + 1e6, 1e-3}, false);
    EXPECT_LE(stuck.size(), 2000u);
    EXPECT_EQ(StepTicks(1e17, 1e-3, 2e17, false).size(), 1u);
    EXPECT_EQ(StepTicks(0, 1, 3, true), (std::vector<double>{0, 1, 2, 3}));
    EXPECT_EQ(StepTicks(0, 1, 3, false), (std::vector<double>{0, 1, 2}));
    EXPECT_TRUE(StepTicks(0, 0, 3, false).empty());
}

TEST(SizeAxisTest, Cases)
{
    struct Case {
        double lo, hi;
        double min, step;
    };
    const Case cases[] = {
        {1, 3, 0, 1}, // hi below 10, lo positive: one lower
        {5, 5, 0, 1}, // equal sizes: from 0
        {0, 0, 0, 1}, // no sizes: hi raised to 1
        {20, 100, 20, 10},
    };
    for (const Case& c : cases) {
        const AxisScale a = SizeAxis(c.lo, c.hi, 3600, 180);
        EXPECT_DOUBLE_EQ(a.min, c.min) << c.lo << ".." << c.hi;
        EXPECT_DOUBLE_EQ(a.step, c.step) << c.lo << ".." << c.hi;
        EXPECT_GT(a.max, a.min);
    }
    const AxisScale a = SizeAxis(1, 3, 3600, 180);
    EXPECT_DOUBLE_EQ(a.max, 3 * 1.05);
    // A range already widened (the portfolio's sizes 3 to 5 gathered as 2
    // to 5) is only rounded, never widened a second time.
    EXPECT_DOUBLE_EQ(SizeAxis(3, 5, 3600, 180).min, 2);
    EXPECT_DOUBLE_EQ(SizeAxis(2, 5, 3600, 180).min, 1);
    EXPECT_DOUBLE_EQ(SizeAxisOver(2, 5, 3600, 180).min, 2);
    EXPECT_DOUBLE_EQ(SizeAxisOver(0, 0.5, 3600, 180).step, 1);
}

TEST(AxisStepTest, TradeAndDateSteps)
{
    EXPECT_DOUBLE_EQ(TradeStep(0, 11, 5), 5);
    EXPECT_DOUBLE_EQ(TradeStep(0, 1, 5), 1);              // never below one trade
    EXPECT_DOUBLE_EQ(DateStep(0, 100, 5), 50);            // days
    EXPECT_DOUBLE_EQ(DateStep(0, 0.5, 5), 0.2);           // thousandths of a day below one day
    EXPECT_DOUBLE_EQ(DateStep(0, 0.0004, 5), 1.0 / 1000); // k = 0 below 1
    EXPECT_DOUBLE_EQ(Divisions(1000, 0.4), 1000);         // divisor at least 1
    EXPECT_DOUBLE_EQ(Divisions(10, 540), 1);              // at least one division
}

TEST(ColorTest, HsvRoundTripsAndWraps)
{
    struct Case {
        ColorRef color;
        double hue;
    };
    for (const Case& c : {Case{0x0000FF, 0}, Case{0x00FF00, 120}, Case{0xFF0000, 240}}) {
        double h, s, v;
        ColorToHsv(c.color, h, s, v);
        EXPECT_DOUBLE_EQ(h, c.hue);
        EXPECT_DOUBLE_EQ(s, 1);
        EXPECT_DOUBLE_EQ(v, 1);
        EXPECT_EQ(HsvToColor(h, s, v), c.color);
    }
    EXPECT_EQ(HsvToColor(360, 1, 1), 0u); // outside the sextants
    // A hue fraction that steps to exactly 1.0 wraps to 0 (red), not to a
    // hue of 360 that no sextant holds (a black curve).
    const double t = StepHueFraction(0.381966011250105);
    EXPECT_LT(t, 1.0);
    EXPECT_EQ(HsvToColor(t * 360.0, 1, 1), 0x0000FFu);
}

TEST(ColorTest, GreyStartGetsColouredLaterCurves)
{
    const std::vector<ColorRef> colors = CurveColors(0x808080, 4);
    ASSERT_EQ(colors.size(), 4u);
    EXPECT_EQ(colors[0], 0x808080u);
    for (int i = 1; i < 4; ++i) {
        double h, s, v;
        ColorToHsv(colors[i], h, s, v);
        EXPECT_GT(s, 0.3) << i;
        for (int j = 1; j < i; ++j)
            EXPECT_NE(colors[i], colors[j]);
    }
}

TEST(IdealCurveTest, LinearAndCompounding)
{
    EXPECT_DOUBLE_EQ(IdealValue(false, 1000, 500, 1000, 2, 4), 1250);
    EXPECT_NEAR(IdealValue(true, 1000, 3000, 1000, 1, 2), 2000, 1e-9); // 4x over 2 steps
    EXPECT_NEAR(IdealValue(true, 1000, 3000, 1000, 2, 2), 4000, 1e-9);
    EXPECT_DOUBLE_EQ(IdealValue(true, 1000, 3000, 0, 2, 2), 1000); // no base: flat
    EXPECT_TRUE(IsLinearSizingMethod(0));
    EXPECT_TRUE(IsLinearSizingMethod(5));
    EXPECT_TRUE(IsLinearSizingMethod(14));
    EXPECT_FALSE(IsLinearSizingMethod(1));
}

TEST(NewHighTest, TiesCountAndPointZeroNever)
{
    const double values[] = {100, 90, 100, 120, 110, 120, 130};
    EXPECT_EQ(NewHighIndexes(values, 7), (std::vector<int>{2, 3, 5, 6}));
    const double one[] = {100};
    EXPECT_TRUE(NewHighIndexes(one, 1).empty());
}

} // namespace
} // namespace keq
