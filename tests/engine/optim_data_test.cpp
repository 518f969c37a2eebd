/*
 * Tests the OptimData record: its reset defaults, its objective name and metric lookup, and its
 * binary layout through SerializeData at the current schema and at the older schemas 35000, 31000,
 * 20000 and 10000. Store and LoadOptimData drive an Archive in storing or loading mode, with the
 * schema set before SerializeData runs. Bytes builds each expected stream item by item, so every
 * version's order is pinned. Other tests patch stored counts and objective codes at fixed offsets,
 * cut records short, and check how copying and equality treat the walk-forward arrays, which are
 * written, copied and compared only under walk-forward conditions.
 */
#include "engine/optim_data.h"

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/archive.h"
#include "support/byte_builder.h"

namespace keq {
namespace {

using test::Bytes;
using test::PutInt32;
using test::ToHex;

// Takes d by non-const reference because one SerializeData call both writes and reads. The stocks
// argument 0 is passed only because the method's signature needs it in either direction.
std::vector<uint8_t> Store(OptimData& d)
{
    Archive ar = Archive::forStoring();
    // The layout depends on the schema, so it must be set before SerializeData or the wrong item
    // list would be written.
    ar.setObjectSchema(kOptimDataCurrentVersion);
    d.SerializeData(ar, 0);
    return ar.takeBytes();
}

// Loads `bytes` as a record of document version `version`; expects the
// record to use every byte.
OptimData LoadOptimData(std::vector<uint8_t> bytes, int version, int stocks = 0)
{
    // The version picks which layout the loader expects. stocks picks how an old cost block is
    // mapped to the current cost fields (see the 35000 tests).
    Archive ar = Archive::forLoading(std::move(bytes));
    ar.setObjectSchema(version);
    OptimData d;
    d.SerializeData(ar, stocks);
    // This is EXPECT rather than ASSERT so the record is still returned for further checks. It
    // catches a layout that reads fewer items than were written.
    EXPECT_TRUE(ar.atEnd()) << ar.remaining() << " bytes left unread";
    return d;
}

// A walk-forward record holding a result over 3 windows and 10 trades, every
// field a distinct value.
OptimData WalkForwardRecord()
{
    OptimData d;
    d.startingEquity = 100000.0;
    d.initialMargin = 2500.0;
    d.minimumMargin = 50.0;
    d.commission = 12.5;
    d.slippage = 0.25;
    d.commissionInPercent = 1;
    d.commissionSide = 2;
    d.commissionPerTrade = 1;
    d.slippageInPercent = 1;
    d.slippageSide = 2;
    d.slippagePerTrade = 1;
    d.resultsIncludeCosts = 1;
    d.minimumUnits = 3;
    d.tradeInUnits = 1;
    d.unitSize = 100;
    d.averageLength = 20;
    d.stopRuleOn = 1;
    d.stopBelow = 1;
    d.increaseRuleOn = 1;
    d.increasePercent = 15.0;
    d.increaseBelow = 1;
    d.decreaseRuleOn = 1;
    d.decreasePercent = 25.0;
    d.decreaseAbove = 1;
    d.averageType = 2;
    d.dependRules.type = 6;
    d.dependRules.lossType = 8;
    d.dependRules.pctWinChange = 12.5;
    d.dependRules.pctLossChange = 7.5;
    d.dependRules.addLossUnits = 4;
    d.profitLossRules.profitOn = 1;
    d.profitLossRules.profitPeriod = 3;
    d.profitLossRules.profitChangePercent = 5.5;
    d.profitLossRules.lossThresholdPercent = 2.25;
    d.noSkippedTrades = 1;
    d.fixedSizeUntilEquity = 1;
    d.unitsUntilEquity = 5;
    d.equityLevel = 150000.0;
    d.objective = 5;
    d.drawdownLimited = 1;
    d.drawdownLimit = 30.0;
    d.resultPresent = 1;
    d.usedMonteCarlo = 1;
    d.walkForward = 1;
    d.monteCarloSamples = 250;
    d.confidenceLevel = 90.0;
    d.optimalParameter = 0.125;
    d.secondParameter = 1.5;
    d.thirdParameter = 2.5;
    d.optimisationWindow = 4;
    d.walkForwardWindows = 3;
    // The counts 3 and 10 match the array lengths below. Storing writes exactly these many windows
    // and trades.
    d.tradeCount = 10;
    d.windowOptima = {0.1, 0.2, 0.3};
    d.windowObjectives = {11.0, 12.0, 13.0};
    d.windowDrawdowns = {21.0, 22.0, 23.0};
    for (int t = 0; t < 10; ++t) {
        d.inSampleParameters.push_back(0.01 * t);
        // Trades 0 to 3 have no out-of-sample value and are marked with kOptimNoParameter, so the
        // marker itself is round-tripped.
        d.outOfSampleParameters.push_back(t < 4 ? kOptimNoParameter : 0.02 * t);
    }
    d.marginLimit = 80.0;
    d.openPositionsLimit = 7;
    d.marginLimitOn = 1;
    d.openPositionsLimitOn = 1;
    d.objectiveAtOptimum = 42.0;
    d.drawdownAtOptimum = 18.0;
    return d;
}

// Reset must return a filled record to the state of a default-constructed one, arrays cleared. The
// last check ties Reset to the constructor for every field at once.
TEST(OptimDataTest, ResetGivesTheDocumentedDefaultsAndNoArrays)
{
    OptimData d = WalkForwardRecord();
    d.Reset();
    EXPECT_EQ(d.minimumMargin, 100.0);
    EXPECT_EQ(d.commissionSide, 1);
    EXPECT_EQ(d.slippageSide, 1);
    EXPECT_EQ(d.minimumUnits, 1);
    EXPECT_EQ(d.unitSize, 1);
    EXPECT_EQ(d.unitsUntilEquity, 1);
    EXPECT_EQ(d.drawdownLimit, 100.0);
    EXPECT_EQ(d.monteCarloSamples, 1000);
    EXPECT_EQ(d.confidenceLevel, 95.0);
    EXPECT_EQ(d.objective, 0);
    EXPECT_EQ(d.resultPresent, 0);
    EXPECT_EQ(d.commission, 0.0);
    EXPECT_EQ(d.dependRules, DependRules{});
    EXPECT_EQ(d.profitLossRules, ProfitLossRules{});
    EXPECT_TRUE(d.windowOptima.empty() && d.windowObjectives.empty() && d.windowDrawdowns.empty());
    EXPECT_TRUE(d.inSampleParameters.empty() && d.outOfSampleParameters.empty());
    EXPECT_EQ(d, OptimData());
}

// Objectives 0 to 7 map to a display name and a metric index, and anything outside gives an empty
// name and -1. For example, objective 5 gives "Mod Sharpe Ratio" and metric 56.
TEST(OptimDataTest, ObjectiveNamesAndMetrics)
{
    const struct {
        int objective;
        const char* name;
        int metric;
    } cases[] = {
        {0, "Net Profit", 0},
        {1, "Ave Trade (%)", 29},
        {2, "Profit Factor", 3},
        {3, "Return-DD Ratio", 52},
        {4, "Sharpe Ratio", 57},
        {5, "Mod Sharpe Ratio", 56},
        {6, "Ave Position Size", 34},
        {7, "Max Position Size", 32},
        {8, "", -1},
        {-1, "", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetOptMetricName(c.objective), c.name) << c.objective;
        EXPECT_EQ(GetOptMetric(c.objective), c.metric) << c.objective;
    }
}

// The current layout of a reset record, item by item.
TEST(OptimDataTest, DefaultRecordHasThePinnedLayout)
{
    // Items are shown as hex of their stored bytes: a double takes 16 hex digits (8 bytes) and an
    // int takes 8 (4 bytes).
    const std::string d0 = "0000000000000000";   // 0.0
    const std::string d100 = "0000000000005940"; // 100.0
    const std::string d95 = "0000000000c05740";  // 95.0
    const std::string i0 = "00000000", i1 = "01000000";
    auto rep = [](const std::string& s, int n) {
        std::string r;
        while (n-- > 0)
            r += s;
        return r;
    };

    // Items are concatenated in stored order, and the trailing numbers are the item numbers reused
    // by the later tests. A default record has walkForward 0, so no arrays sit between items 32
    // and 34.
    const std::string expected = d0       // 1 starting equity
        + i0 + i0 + i1 + d0               // 2-5 no skip, fixed size, units 1, level
        + i0 + i0 + d100                  // 6-8 objective, limited, limit 100
        + i0 + i0 + i0 + "e8030000" + d95 // 9-13 result, MC, walk forward, 1000 samples, 95
        + d0 + d0                         // 14-15 parameters
        + i0 + i0 + i0                    // 16-18 window, windows, trade count
        + d0 + d0 + d0 + d100 + d0 + d0  // 19-24 objective, drawdown, margins, slippage, commission
        + i0 + i1 + i0 + i0 + i1 + i0    // 25 cost flags, sides 1
        + i0 + i1 + i0 + i1 + rep(i0, 4) // 26 min units 1, unit size 1
        + d0 + i0 + i0 + d0 + i0         // 27-30
        + rep(i0, 11) + d0 + rep(i0, 5) + d0 + rep(i0, 2)                 // 31
        + rep(i0, 8) + d0 + rep(i0, 2) + d0 + i0 + d0 + d0 + i0 + d0 + d0 // 32
        + d0 + i0 + d0 + i0 + i0 + i0;                                    // 34-39

    OptimData d;
    // Comparing hex strings makes a mismatch print as readable digits rather than raw bytes.
    EXPECT_EQ(ToHex(Store(d)), expected);
}

// Every item of a filled walk-forward record in its stored place (slippage
// before commission, the third parameter after the arrays).
TEST(OptimDataTest, WalkForwardRecordHasThePinnedLayout)
{
    // Read against WalkForwardRecord: item 25 is commission in-percent, side and per-trade, then
    // the same three for slippage, {1, 2, 1, 1, 2, 1}. Item 26 starts with resultsIncludeCosts 1,
    // minimum units 3, trade-in-units 1, unit size 100 and average length 20.
    Bytes b;
    b.d(100000.0) // 1
        .is({1, 1, 5})
        .d(150000.0) // 2-5
        .i(5)        // 6
        .i(1)
        .d(30.0)
        .is({1, 1, 1, 250})
        .d(90.0)                         // 7-13
        .ds({0.125, 1.5})                // 14-15
        .is({4, 3, 10})                  // 16-18
        .ds({42.0, 18.0})                // 19-20
        .d(2500.0)                       // 21
        .ds({50.0, 0.25, 12.5})          // 22-24
        .is({1, 2, 1, 1, 2, 1})          // 25
        .is({1, 3, 1, 100, 20, 1, 1, 1}) // 26
        .d(15.0)
        .is({1, 1})
        .d(25.0)
        .i(1) // 27-30
        .is({6, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0})
        .d(12.5)
        .is({0, 0, 0, 0, 0})
        .d(7.5)
        .is({0, 4})
        .is({1, 0, 0, 0, 3, 0, 0, 0})
        .d(5.5)
        .is({0, 0})
        .d(0.0)
        .i(0)
        .ds({0.0, 0.0})
        .i(0)
        .ds({0.0, 2.25});
    // The arrays are interleaved per window (optimum, objective, drawdown), not written one array
    // after another. The trades follow as in-sample and out-of-sample pairs.
    b.ds({0.1, 11.0, 21.0, 0.2, 12.0, 22.0, 0.3, 13.0, 23.0}); // 33
    for (int t = 0; t < 10; ++t)
        b.d(0.01 * t).d(t < 4 ? kOptimNoParameter : 0.02 * t);
    // The third parameter, the average type 2, the margin limit and the open-position limit with
    // both switches come after the arrays.
    b.d(2.5).i(2).d(80.0).is({7, 1, 1}); // 34-39

    OptimData d = WalkForwardRecord();
    EXPECT_EQ(ToHex(Store(d)), ToHex(b.take()));
}

TEST(OptimDataTest, WalkForwardRecordRoundTripsAtTheCurrentVersion)
{
    OptimData d = WalkForwardRecord();
    OptimData plain;
    const std::vector<uint8_t> bytes = Store(d);
    // 3 windows x 3 values and 10 trades x 2 values ride along.
    EXPECT_EQ(bytes.size(), Store(plain).size() + 29 * sizeof(double));

    OptimData back = LoadOptimData(bytes, kOptimDataCurrentVersion);
    EXPECT_EQ(back, d);
    EXPECT_EQ(back.windowDrawdowns, d.windowDrawdowns);
    EXPECT_EQ(back.outOfSampleParameters, d.outOfSampleParameters);
    EXPECT_EQ(back.thirdParameter, 2.5);
    EXPECT_EQ(back.openPositionsLimitOn, 1);
    // Storing the loaded record must give the same bytes, so load and store are exact inverses at
    // this version.
    EXPECT_EQ(Store(back), bytes);
}

// The counts are always stored, but the 29 array doubles appear only when walkForward and
// resultPresent are both set. The other three flag combinations add nothing to the base size.
TEST(OptimDataTest, ArraysAreWrittenOnlyForWalkForwardRecordsWithAResult)
{
    OptimData plain;
    const size_t base = Store(plain).size();
    for (int walkForward : {0, 1})
        for (int result : {0, 1}) {
            OptimData d = WalkForwardRecord();
            d.walkForward = walkForward;
            d.resultPresent = result;
            const size_t extra = (walkForward && result) ? 29 * sizeof(double) : 0;
            const std::vector<uint8_t> bytes = Store(d);
            EXPECT_EQ(bytes.size(), base + extra) << walkForward << result;
            OptimData back = LoadOptimData(bytes, kOptimDataCurrentVersion);
            EXPECT_EQ(back.windowOptima.empty(), extra == 0);
            EXPECT_EQ(back.inSampleParameters.empty(), extra == 0);
            // Equality holds even when loading dropped the arrays, so comparison must ignore them
            // whenever either flag is clear.
            EXPECT_EQ(back, d);
        }
}

// Storing pads from the counts, not the vector sizes. A 1-entry windowDrawdowns is written as 3
// values with 0.0 fill, and an empty outOfSampleParameters is written as 10 kOptimNoParameter
// values.
TEST(OptimDataTest, ArraysShorterThanTheirCountsStillWriteTheFullLayout)
{
    OptimData d = WalkForwardRecord();
    d.windowDrawdowns.resize(1);
    d.outOfSampleParameters.clear();
    OptimData back = LoadOptimData(Store(d), kOptimDataCurrentVersion);
    ASSERT_EQ(back.windowDrawdowns.size(), 3u);
    EXPECT_EQ(back.windowDrawdowns[2], 0.0);
    ASSERT_EQ(back.outOfSampleParameters.size(), 10u);
    EXPECT_EQ(back.outOfSampleParameters[9], kOptimNoParameter);
    // The original short vectors still compare equal, so equality treats missing entries as those
    // fill values.
    EXPECT_EQ(back, d);
}

// Version 35000 precedes the cost fields, the objective list 0..7, the
// profit/loss rules and the limits, but has the third parameter.
class OptimDataVersion35000 : public ::testing::TestWithParam<int> { };

TEST_P(OptimDataVersion35000, OldCostsFollowTheTradingVehicle)
{
    const int stocks = GetParam();
    Bytes b;
    b.d(50000.0) // 1
        .is({1, 0, 2})
        .d(0.0) // 2-5
        .i(6)   // 6: old code for modified Sharpe
        .i(1)
        .d(40.0)
        .is({1, 0, 1, 500})
        .d(99.0)                 // 7-13
        .ds({0.2, 0.0})          // 14-15
        .is({20, 2, 3})          // 16-18
        .ds({5.0, 12.0, 3000.0}) // 19-21
        .ds({1.5, 10.0, 60.0, 0.02, 7.0})
        .is({1, 0}) // old cost block
        .is({0, 2, 1, 10, 30, 0, 0, 0})
        .d(0.0)
        .is({0, 0})
        .d(0.0)
        .i(0) // 26-30
        .is({3, 0, 2, 4, 0, 0, 0, 0, 0, 0, 0})
        .d(0.0)
        .is({0, 0, 0, 0, 0})
        .d(0.0)
        .is({0, 0})                                       // 31
        .ds({0.1, 0.2, 0.3, 1.0, 2.0, 3.0})               // 33: two windows
        .ds({0.5, kOptimNoParameter, 0.6, 0.7, 0.8, 0.9}) // three trades
        .d(0.75)
        .i(1); // 34-35

    // At this version the record ends after the third parameter and average type. Later items keep
    // their reset values.
    const OptimData d = LoadOptimData(b.take(), 35000, stocks);
    // The stored old code 6 is converted to the current 5.
    EXPECT_EQ(d.objective, 5);
    EXPECT_EQ(GetOptMetricName(d.objective), "Mod Sharpe Ratio");
    EXPECT_EQ(d.minimumMargin, 60.0);
    EXPECT_EQ(d.commissionInPercent, 0);
    EXPECT_EQ(d.slippageInPercent, 0);
    if (stocks) {
        EXPECT_EQ(d.commission, 7.0);
        EXPECT_EQ(d.slippage, 0.02);
        EXPECT_EQ(d.commissionSide, 2);
        EXPECT_EQ(d.slippageSide, 2);
        EXPECT_EQ(d.slippagePerTrade, 1);
        EXPECT_EQ(d.commissionPerTrade, 0);
    } else {
        EXPECT_EQ(d.commission, 10.0);
        EXPECT_EQ(d.slippage, 1.5);
        EXPECT_EQ(d.commissionSide, 1);
        EXPECT_EQ(d.slippageSide, 1);
        EXPECT_EQ(d.slippagePerTrade, 0);
        EXPECT_EQ(d.commissionPerTrade, 0);
    }
    EXPECT_EQ(d.unitSize, 10);
    EXPECT_EQ(d.averageLength, 30);
    EXPECT_EQ(d.dependRules.type, 3);
    EXPECT_EQ(d.dependRules.skipWinCount, 2);
    EXPECT_EQ(d.dependRules.skipWinTrades, 4);
    EXPECT_EQ(d.windowObjectives, (std::vector<double>{0.2, 2.0}));
    EXPECT_EQ(d.outOfSampleParameters, (std::vector<double>{kOptimNoParameter, 0.7, 0.9}));
    EXPECT_EQ(d.thirdParameter, 0.75);
    EXPECT_EQ(d.averageType, 1);
    // Not in this version: reset defaults.
    EXPECT_EQ(d.profitLossRules, ProfitLossRules{});
    EXPECT_EQ(d.marginLimit, 0.0);
    EXPECT_EQ(d.openPositionsLimit, 0);
    EXPECT_EQ(d.marginLimitOn, 0);
    EXPECT_EQ(d.openPositionsLimitOn, 0);
}

INSTANTIATE_TEST_SUITE_P(Vehicles, OptimDataVersion35000, ::testing::Values(0, 1));

// Old codes map as follows: 0, 1 and 2 go to 0, 3 to 1, 4 to 2, 5 to 3 and 6 to 5. Code 7 and the
// unknown -1 fall back to 0.
TEST(OptimDataTest, OldObjectiveCodesAreConverted)
{
    const int expected[] = {0, 0, 0, 1, 2, 3, 5, 0, 0}; // codes 0..7, then -1
    const int codes[] = {0, 1, 2, 3, 4, 5, 6, 7, -1};
    for (size_t k = 0; k < std::size(codes); ++k) {
        Bytes b;
        // A minimal version-10000 record: starting equity and commission, items 2 to 18, then two
        // doubles. No cost block and no arrays follow.
        b.d(1.0)
            .d(0.0)
            .is({0, 0, 1})
            .d(0.0)
            .i(codes[k])
            .i(0)
            .d(100.0)
            .is({0, 0, 0, 1000})
            .d(95.0)
            .ds({0.0, 0.0})
            .is({0, 0, 0})
            .ds({0.0, 0.0});
        EXPECT_EQ(LoadOptimData(b.take(), 10000).objective, expected[k]) << codes[k];
    }
}

// The layout is as in 35000 through item 31, but walkForward is 0, so no arrays are read. The
// record stops before the third parameter, which keeps 0.0.
TEST(OptimDataTest, Version31000StopsBeforeTheThirdParameter)
{
    Bytes b;
    b.d(1.0)
        .is({0, 0, 1})
        .d(0.0)
        .i(2)
        .i(0)
        .d(100.0)
        .is({0, 0, 0, 1000})
        .d(95.0)
        .ds({3.0, 4.0})
        .is({0, 0, 0})
        .ds({0.0, 0.0})
        .d(0.0)
        .ds({0.0, 0.0, 100.0, 0.0, 0.0})
        .is({0, 0})
        .is({0, 1, 0, 1, 0, 0, 0, 0})
        .d(0.0)
        .is({0, 0})
        .d(0.0)
        .i(0)
        .is({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})
        .d(0.0)
        .is({0, 0, 0, 0, 0})
        .d(0.0)
        .is({0, 0});
    const OptimData d = LoadOptimData(b.take(), 31000);
    EXPECT_EQ(d.optimalParameter, 3.0);
    EXPECT_EQ(d.secondParameter, 4.0);
    EXPECT_EQ(d.thirdParameter, 0.0);
}

// Here result is 1 and walkForward is 1, with 1 window and 2 trades. That gives windowOptima {0.4}
// and in-sample values from the pairs (0.4, 0.41) and (0.5, 0.51).
TEST(OptimDataTest, Version20000ReadsOldCostsAndRulesButNoTrailer)
{
    Bytes b;
    b.d(25000.0)
        .is({0, 1, 4})
        .d(80000.0)
        .i(4)
        .i(0)
        .d(100.0)
        .is({1, 0, 1, 1000})
        .d(95.0)
        .ds({0.3, 0.0})
        .is({5, 1, 2})
        .ds({9.0, 8.0})
        .d(1800.0)
        .ds({2.0, 15.0, 75.0, 0.01, 5.0})
        .is({1, 1})
        .is({0, 1, 0, 1, 0, 0, 0, 0})
        .d(0.0)
        .is({0, 0})
        .d(0.0)
        .i(0)
        .is({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})
        .d(0.0)
        .is({0, 0, 0, 0, 0})
        .d(0.0)
        .is({0, 0})
        .ds({0.4, 9.0, 8.0})
        .ds({0.4, 0.41, 0.5, 0.51});
    // With stocks 1 and old flags {1, 1}, commission is 5.0, per trade, on side 2. The old
    // objective 4 becomes 2.
    const OptimData d = LoadOptimData(b.take(), 20000, 1);
    EXPECT_EQ(d.startingEquity, 25000.0);
    EXPECT_EQ(d.unitsUntilEquity, 4);
    EXPECT_EQ(d.objective, 2);
    EXPECT_EQ(d.initialMargin, 1800.0);
    EXPECT_EQ(d.minimumMargin, 75.0);
    EXPECT_EQ(d.commission, 5.0);
    EXPECT_EQ(d.commissionPerTrade, 1);
    EXPECT_EQ(d.commissionSide, 2);
    EXPECT_EQ(d.dependRules.type, 1);
    EXPECT_EQ(d.windowOptima, (std::vector<double>{0.4}));
    EXPECT_EQ(d.inSampleParameters, (std::vector<double>{0.4, 0.5}));
}

// In version 10000 the commission is stored right after starting equity. There is no cost block,
// so minimum margin, sides, per-trade flags and initial margin keep their reset values.
TEST(OptimDataTest, Version10000GivesACommissionButKeepsCostDefaults)
{
    Bytes b;
    b.d(10000.0)
        .d(35.0) // starting equity, commission
        .is({0, 0, 1})
        .d(0.0)
        .i(3) // 2-5, old objective
        .i(0)
        .d(100.0)
        .is({0, 0, 0, 1000})
        .d(95.0)
        .ds({0.1, 0.0})
        .is({0, 0, 0})
        .ds({0.0, 0.0});
    const OptimData d = LoadOptimData(b.take(), 10000, 1);
    EXPECT_EQ(d.commission, 35.0);
    // The old objective 3 is converted to 1.
    EXPECT_EQ(d.objective, 1);
    EXPECT_EQ(d.minimumMargin, 100.0);
    EXPECT_EQ(d.commissionSide, 1);
    EXPECT_EQ(d.slippageSide, 1);
    EXPECT_EQ(d.commissionPerTrade, 0);
    EXPECT_EQ(d.slippagePerTrade, 0);
    EXPECT_EQ(d.initialMargin, 0.0);
}

// Item offsets of the current layout, for patching stored bytes.
constexpr size_t kObjectiveOffset = 8 + 3 * 4 + 8;
// Objective offset: starting equity 8, plus three ints 12, plus equity level 8, gives 28. Windows
// offset: 28 plus objective 4, limited 4, limit 8, four ints 16, confidence 8, two parameters 16
// and window 4 gives 88. The trade count follows at 92.
constexpr size_t kWindowsOffset = kObjectiveOffset + 4 + 4 + 8 + 4 * 4 + 8 + 8 + 8 + 4;
constexpr size_t kTradeCountOffset = kWindowsOffset + 4;

// Window or trade counts far larger than the bytes left must throw ArchiveException with cause
// BadCount. For example, 1000 windows would need 24000 bytes that the record lacks.
TEST(OptimDataTest, HostileCountsAreRejectedBeforeAllocating)
{
    OptimData d = WalkForwardRecord();
    const std::vector<uint8_t> good = Store(d);
    ASSERT_EQ(LoadOptimData(good, kOptimDataCurrentVersion).walkForwardWindows, 3);

    const struct {
        size_t offset;
        int32_t value;
    } cases[] = {
        {kWindowsOffset, std::numeric_limits<int32_t>::max()},
        {kWindowsOffset, 1000},
        {kTradeCountOffset, std::numeric_limits<int32_t>::max()},
        {kTradeCountOffset, 100000000},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes = good;
        // Only the count is changed, so the bytes that follow are still a valid record for 3
        // windows and 10 trades.
        PutInt32(bytes, c.offset, c.value);
        Archive ar = Archive::forLoading(bytes);
        ar.setObjectSchema(kOptimDataCurrentVersion);
        OptimData back;
        try {
            back.SerializeData(ar, 0);
            ADD_FAILURE() << "count " << c.value << " accepted";
        } catch (const ArchiveException& e) {
            EXPECT_EQ(e.cause(), ArchiveException::Cause::BadCount);
        }
    }
}

// Negative counts read no arrays, and reading must still land on the third parameter and limits
// that follow. LoadOptimData's end check confirms nothing was skipped or left over.
TEST(OptimDataTest, NegativeCountsReadNoArrays)
{
    OptimData d = WalkForwardRecord();
    d.walkForwardWindows = -5;
    d.tradeCount = -1;
    const OptimData back = LoadOptimData(Store(d), kOptimDataCurrentVersion);
    EXPECT_TRUE(back.windowOptima.empty());
    EXPECT_TRUE(back.inSampleParameters.empty());
    EXPECT_EQ(back.thirdParameter, 2.5);
    EXPECT_EQ(back.openPositionsLimit, 7);
}

TEST(OptimDataTest, TruncatedRecordThrows)
{
    OptimData d = WalkForwardRecord();
    std::vector<uint8_t> bytes = Store(d);
    for (size_t cut : {size_t{0}, size_t{5}, bytes.size() / 2, bytes.size() - 1}) {
        // The signed cast is needed for iterator arithmetic. Cuts at 0, 5, half and one byte short
        // each end inside an item.
        std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<long>(cut));
        Archive ar = Archive::forLoading(part);
        ar.setObjectSchema(kOptimDataCurrentVersion);
        OptimData back;
        EXPECT_THROW(back.SerializeData(ar, 0), ArchiveException) << cut;
    }
}

// A stored objective outside 0 to 7 loads as 0 (Net Profit). The valid upper bound 7 is kept as
// is.
TEST(OptimDataTest, StoredObjectiveOutOfRangeFallsBackToNetProfit)
{
    for (int32_t bad : {8, -1, 1 << 30}) {
        OptimData d;
        std::vector<uint8_t> bytes = Store(d);
        PutInt32(bytes, kObjectiveOffset, bad);
        EXPECT_EQ(LoadOptimData(bytes, kOptimDataCurrentVersion).objective, 0) << bad;
    }
    OptimData d;
    d.objective = 7;
    EXPECT_EQ(LoadOptimData(Store(d), kOptimDataCurrentVersion).objective, 7);
}

TEST(OptimDataTest, CopyTakesArraysOnlyFromWalkForwardResults)
{
    OptimData wf = WalkForwardRecord();
    OptimData copy;
    // Assigning a full walk-forward record copies both window and trade arrays.
    copy = wf;
    EXPECT_EQ(copy, wf);
    EXPECT_EQ(copy.windowOptima, wf.windowOptima);
    EXPECT_EQ(copy.outOfSampleParameters, wf.outOfSampleParameters);

    // A set-0 record (no walk forward) never carries arrays into a copy,
    // and assignment drops the target's own.
    OptimData set0 = WalkForwardRecord();
    // With walkForward cleared, assignment leaves the target with no arrays even though both
    // records hold them.
    set0.walkForward = 0;
    OptimData target = WalkForwardRecord();
    target = set0;
    EXPECT_TRUE(target.windowOptima.empty() && target.windowObjectives.empty() &&
                target.windowDrawdowns.empty());
    EXPECT_TRUE(target.inSampleParameters.empty() && target.outOfSampleParameters.empty());
    EXPECT_EQ(target, set0);

    OptimData noTrades = WalkForwardRecord();
    noTrades.tradeCount = 0;
    // A trade count of 0 drops only the trade arrays. The 3 window arrays still copy, so each
    // array set follows its own count.
    const OptimData copied(noTrades);
    EXPECT_EQ(copied.windowOptima.size(), 3u);
    EXPECT_TRUE(copied.inSampleParameters.empty());
}

// Each change touches a different kind of field: doubles, ints, nested rule structs and both array
// sets. Each change must make the records unequal.
TEST(OptimDataTest, EqualityNoticesEveryKindOfField)
{
    const OptimData base = WalkForwardRecord();
    const std::vector<std::pair<const char*, std::function<void(OptimData&)>>> changes = {
        {"double setting", [](OptimData& d) { d.slippage += 0.01; }},
        {"int setting", [](OptimData& d) { d.slippageSide = 1; }},
        {"late int", [](OptimData& d) { d.openPositionsLimitOn = 0; }},
        {"third parameter", [](OptimData& d) { d.thirdParameter = 0.0; }},
        {"dependency rule", [](OptimData& d) { d.dependRules.pctLossChange = 1.0; }},
        {"profit/loss rule", [](OptimData& d) { d.profitLossRules.lossPeriod = 4; }},
        {"window drawdown", [](OptimData& d) { d.windowDrawdowns[2] = 0.0; }},
        {"out-of-sample", [](OptimData& d) { d.outOfSampleParameters[0] = 1.0; }},
        {"NaN", [](OptimData& d) { d.objectiveAtOptimum = std::nan(""); }},
    };
    for (const auto& [what, change] : changes) {
        OptimData d = base;
        change(d);
        EXPECT_FALSE(d == base) << what;
    }

    OptimData withNaN = base;
    withNaN.confidenceLevel = std::nan("");
    // A NaN field makes a record unequal even to itself, so doubles are compared by value, not bit
    // pattern.
    EXPECT_FALSE(withNaN == withNaN);

    // Arrays of records without a walk-forward result take no part.
    OptimData a = base, b = base;
    // With resultPresent 0 on both, a differing window optimum is ignored.
    a.resultPresent = b.resultPresent = 0;
    b.windowOptima[0] = 99.0;
    EXPECT_TRUE(a == b);
}

} // namespace
} // namespace keq
