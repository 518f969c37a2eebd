// Trading in units of 10: only Fixed Size, Fixed Amount, Fixed Ratio,
// Generalized Ratio, Kelly and optimal f count their base size in units.
// Every other method already gives a number of shares or contracts, which
// is only rounded down to whole units; multiplying it by the unit size
// would trade ten times the intended size.
#include "engine/market_system.h"

#include <gtest/gtest.h>

#include <cmath>

namespace keq {
namespace {

struct Case {
    const char* name;
    int32_t method;
    double p1;
    double p2;
    double riskPerUnit;
    double price;
    double atr;
    int32_t dataUnits;
    double expected;
};

// Equity 100000 (starting equity 100000 except Profit Risk, 110000 on
// 100000), futures with point value 1 and initial margin 5000, drawdown per
// unit 1000, largest loss per unit 500.
const Case kCases[] = {
    {"FixedRisk", kPSFixedRisk, 2, 0, 50, 0, 0, 0, 40},       // 2 % x 100000 / 50
    {"ProfitRisk", kPSProfitRisk, 5, 2, 50, 0, 0, 0, 50},     // (10000 x 5 + 100000 x 2) / 5000
    {"None", kPSNone, 0, 0, 0, 0, 0, 30, 30},                 // the data's units
    {"MarginTarget", kPSMarginTarget, 50, 0, 0, 0, 0, 0, 10}, // 50 % x 100000 / 5000
    {"LeverageTarget", kPSLeverageTarget, 2, 0, 0, 100, 0, 0, 2000}, // 2 x 100000 / 100
    {"PercentEquity", kPSPercentEquity, 25, 0, 0, 100, 0, 0, 250},   // 25 % x 100000 / 100
    {"MaxDrawdown", kPSMaxDrawdown, 150, 0, 0, 0, 0, 0, 60},        // (100000 - 5000) / 1500 = 63.3
    {"MaxPossible", kPSMaxPossible, 0, 0, 0, 0, 0, 0, 20},          // 100000 / 5000
    {"ConstantValue", kPSConstantValue, 1000, 0, 0, 100, 0, 0, 10}, // 1000 / 100
    {"PercentVolatility", kPSPercentVolatility, 1, 0, 0, 0, 5, 0, 200}, // 1 % x 100000 / 5
    // The methods counted in units, for contrast.
    {"FixedSize", kPSFixedSize, 3, 0, 0, 0, 0, 0, 30},
    {"FixedAmount", kPSFixedAmount, 2000, 0, 0, 0, 0, 0, 500}, // 100000 / 2000 = 50 units
    {"Kelly", kPSKellyFormula, 10, 0, 0, 0, 0, 0, 200},        // 10 % x 100000 / 500 = 20 units
};

class UnitScalingTest : public ::testing::TestWithParam<Case> { };

TEST_P(UnitScalingTest, OnlyUnitMethodsAreMultiplied)
{
    const Case& c = GetParam();
    MarketSystem ms;
    ms.Reset(1, 0, 0, 1, 0, 0);
    AnalysisSettings& s = ms.analysis;
    s.roundLots = 1;
    s.lotSize = 10;
    s.vehicle = 0;
    s.pointValue = 1;
    s.initialMargin = 5000;
    ms.maxDrawdownPerUnit = 1000;
    ms.largestLossPerUnit = 500;
    const double equity = c.method == kPSProfitRisk ? 110000 : 100000;
    int32_t error = -1;
    int32_t fixedSizeDone = 0;
    const double size =
        ms.ComputePositionSize(0, 0, c.method, c.riskPerUnit, equity, 0, 0, error, 0, c.p1, c.p2,
                               c.p2, 100000, fixedSizeDone, c.price, c.atr, c.dataUnits);
    EXPECT_DOUBLE_EQ(size, c.expected);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(std::fmod(size, 10.0), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Methods, UnitScalingTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return info.param.name;
                         });

} // namespace
} // namespace keq
