// The Analysis Setup apply and cancel on a real market system: what is
// written, the marks gathered over several Applies, withdrawal entries
// regenerated, and what Cancel takes back.
#include <gtest/gtest.h>

#include "dialogs/core/setup_values.h"
#include "engine/market_system.h"
#include "support/market_system_fixtures.h"

namespace keq::dlg {
namespace {

class SetupApplyTest : public testing::Test {
protected:
    // About ten weeks of trades, so that months and weeks end inside them.
    static constexpr int32_t kTrades = 200;

    void SetUp() override
    {
        test::LoadDatedFuturesTrades(ms, kTrades, -600);
        ms.accountLcid = kLcidEnglishUS;
        ms.fileLcid = kLcidEnglishUS;
        ms.name = "ES system";
        backup = ms;
    }
    int GeneratedCount() const
    {
        int n = 0;
        for (int32_t i = 0; i < ms.sequence.tradeCount; ++i)
            n += ms.sequence.trades[i].isPeriodicAddWith != 0;
        return n;
    }
    MarketSystem ms;
    MarketSystem backup;
    SetupMarks marks;
};

TEST_F(SetupApplyTest, UnchangedValuesWriteNothing)
{
    const auto fx = ApplySetupValues(LoadSetupValues(ms), ms, marks);
    EXPECT_FALSE(marks.applied);
    EXPECT_FALSE(fx.updateViews);
    EXPECT_FALSE(fx.recalculationNeeded);
    EXPECT_FALSE(fx.restartReloadTimer);
    EXPECT_TRUE(ms.analysis == backup.analysis);
}

TEST_F(SetupApplyTest, ClampsAndOnlyWhileOnRules)
{
    ms.analysis.fixedSizeEquityLevel = 777;
    ms.analysis.lotSize = 5;
    SetupValues v = LoadSetupValues(ms);
    v.runsTestOn = 1;
    v.runsTestWindow = 1000; // more than the trades
    v.unitsOn = 1;
    v.unitSize = 0;
    v.fixedSizeOn = 0;
    v.equityLevel = 5; // box off: not written
    v.futuresMargin = -3000;
    v.marginRequirement = -33;
    v.monteCarlo.lastN = -4;
    v.monteCarlo.atLeastOn = 0;
    v.monteCarlo.atLeastMetric = 12;
    v.vehicle = 1;
    v.sharesLimit = 250;
    v.contractsLimit = 9;
    ms.analysis.monteCarloValid = 1;
    const auto fx = ApplySetupValues(v, ms, marks);
    const Analysis& a = ms.analysis;
    EXPECT_EQ(a.windowLength, kTrades);
    EXPECT_EQ(a.lotSize, 1);
    EXPECT_EQ(a.fixedSizeEquityLevel, 777);
    EXPECT_EQ(a.initialMargin, 3000);
    EXPECT_EQ(a.minMarginPercent, 33);
    EXPECT_EQ(a.mcResampleCount, 0);
    EXPECT_EQ(a.probAtLeastMetric, backup.analysis.probAtLeastMetric);
    EXPECT_EQ(a.tradeSizeLimit, 250) << "the limit of the vehicle chosen";
    EXPECT_EQ(a.monteCarloValid, 0);
    EXPECT_TRUE(fx.recalculationNeeded);
    EXPECT_TRUE(fx.updateViews);
    EXPECT_TRUE(marks.restoreAnalysis);
    EXPECT_FALSE(marks.restoreSystem);
}

TEST_F(SetupApplyTest, ReloadIntervalAndFlagMarks)
{
    struct Case {
        const char* name;
        int32_t storedOn;
        int32_t boxOn;
        ReloadFields fields;
        bool restartTimer, reloadTimer, views, restoreSystem;
    };
    const Case cases[] = {
        // Interval changed while reload stays off: stored, no views.
        {"interval only", 0, 0, {2, 0, 0}, false, false, false, true},
        // Reload switched on with the same interval: views, no restart.
        {"switched on", 0, 1, {1, 0, 0}, false, true, true, true},
        {"interval changed while on", 1, 1, {0, 30, 0}, true, true, true, true},
        {"nothing", 1, 1, {1, 0, 0}, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ms = backup;
        ms.autoReload = c.storedOn;
        ms.reloadDays = OleDateSpan(1.0 / 24.0);
        SetupMarks m;
        SetupValues v = LoadSetupValues(ms);
        v.autoReload = c.boxOn;
        v.reload = c.fields;
        const auto fx = ApplySetupValues(v, ms, m);
        EXPECT_EQ(fx.restartReloadTimer, c.restartTimer);
        EXPECT_EQ(m.reloadTimer, c.reloadTimer);
        EXPECT_EQ(fx.updateViews, c.views);
        EXPECT_EQ(m.restoreSystem, c.restoreSystem);
        EXPECT_EQ(m.applied, c.restoreSystem);
        EXPECT_TRUE(SameReloadInterval(ms.reloadDays, JoinReloadInterval(c.fields)));
    }
}

TEST_F(SetupApplyTest, WithdrawalsAreRegeneratedAndTurningThemOffMarksTradesUnsaved)
{
    SetupValues v = LoadSetupValues(ms);
    v.withdraw = 1;
    v.withdrawalAmount = 100;
    v.withdrawalPeriod = 1; // month
    ApplySetupValues(v, ms, marks);
    const int monthly = GeneratedCount();
    ASSERT_GT(monthly, 0);
    EXPECT_EQ(ms.tradesUnsaved, 1);

    v.withdrawalPeriod = 0; // week: the monthly entries go, weekly ones come
    ApplySetupValues(v, ms, marks);
    EXPECT_GT(GeneratedCount(), monthly);
    for (int32_t i = 0; i < ms.sequence.tradeCount; ++i)
        EXPECT_NE(ms.sequence.trades[i].symbol, "DelWith");

    ms.tradesUnsaved = 0; // as if the file had been written meanwhile
    v.withdraw = 0;
    ApplySetupValues(v, ms, marks);
    EXPECT_EQ(GeneratedCount(), 0);
    EXPECT_EQ(ms.sequence.tradeCount, kTrades);
    EXPECT_EQ(ms.tradesUnsaved, 1) << "the deleted entries are still in the trade file";
}

TEST_F(SetupApplyTest, ASystemWithoutTradesKeepsTheLocaleChosenInTheSameApply)
{
    MarketSystem empty;
    empty.Reset(1, 0, 0, 1, 0, 0);
    empty.name = "Empty";
    empty.accountLcid = kLcidEnglishUS;
    empty.fileLcid = kLcidEnglishUS;
    SetupValues v = LoadSetupValues(empty);
    v.accountLcid = kLcidGerman;
    v.withdraw = 1;
    v.withdrawalAmount = 50;
    SetupMarks m;
    ApplySetupValues(v, empty, m);
    EXPECT_EQ(empty.accountLcid, kLcidGerman);
    EXPECT_EQ(empty.fileLcid, kLcidEnglishUS);
    EXPECT_EQ(empty.name, "Empty");
}

TEST_F(SetupApplyTest, CancelAfterAnApplyOfTheStartingEquityRestoresTheAnalysisOnly)
{
    SetupValues v = LoadSetupValues(ms);
    v.startingEquity = 250000;
    ApplySetupValues(v, ms, marks);
    ms.tradesUnsaved = 7; // something outside the analysis that Cancel must not touch
    const auto fx = CancelSetup(marks, backup, ms);
    EXPECT_EQ(ms.analysis.startingEquity, 100000);
    EXPECT_EQ(ms.tradesUnsaved, 7);
    EXPECT_TRUE(fx.recalculationNeeded);
    EXPECT_TRUE(fx.updateViews);
    EXPECT_TRUE(fx.restoreChartSettings);
}

TEST_F(SetupApplyTest, CancelAfterAnApplyThatChangedNothingIsStillUpdatedWhenAnEarlierOneDid)
{
    SetupValues v = LoadSetupValues(ms);
    v.withdraw = 1;
    v.withdrawalAmount = 100;
    ApplySetupValues(v, ms, marks);
    const auto second = ApplySetupValues(v, ms, marks);
    EXPECT_FALSE(second.updateViews);
    const auto fx = CancelSetup(marks, backup, ms);
    EXPECT_TRUE(fx.updateViews) << "the views showed the first Apply";
    EXPECT_TRUE(fx.recalculationNeeded);
    EXPECT_EQ(GeneratedCount(), 0);
    EXPECT_EQ(ms.sequence.tradeCount, kTrades);
    EXPECT_TRUE(ms.analysis == backup.analysis);
}

TEST_F(SetupApplyTest, CancelAfterAnApplyOfTheLocaleRunsTheRestoredSystemAgain)
{
    SetupValues v = LoadSetupValues(ms);
    v.accountLcid = ms.accountLcid == kLcidEnglishUS ? kLcidGerman : kLcidEnglishUS;
    ApplySetupValues(v, ms, marks);
    const auto fx = CancelSetup(marks, backup, ms);
    EXPECT_EQ(ms.accountLcid, backup.accountLcid);
    EXPECT_TRUE(ms.analysis == backup.analysis);
    // The copy left the equity series empty: only a new run fills them.
    EXPECT_TRUE(fx.recalculationNeeded);
    EXPECT_TRUE(fx.updateViews);
}

TEST_F(SetupApplyTest, CancelWithoutAnyChangeDoesNothing)
{
    ApplySetupValues(LoadSetupValues(ms), ms, marks);
    const auto fx = CancelSetup(marks, backup, ms);
    EXPECT_FALSE(fx.updateViews);
    EXPECT_FALSE(fx.recalculationNeeded);
    EXPECT_FALSE(fx.restoreChartSettings);
}

TEST_F(SetupApplyTest, LoadPutsTheLimitIntoItsVehicle)
{
    ms.analysis.vehicle = 1;
    ms.analysis.tradeSizeLimit = 4321;
    const SetupValues v = LoadSetupValues(ms);
    EXPECT_EQ(v.sharesLimit, 4321);
    EXPECT_EQ(v.contractsLimit, kContractsLimitDefault);
}

// A value the sheet shows as an analysis field, named for the failure
// message.
template <class T>
struct FieldPair {
    const char* name;
    T SetupValues::*value;
    T Analysis::*field;
};

// Every value the sheet shows as an analysis field stands for its own
// field, both ways: distinct numbers expose a value read from or written to
// a neighbour's field.
TEST_F(SetupApplyTest, EachPlainValueIsItsOwnFieldBothWays)
{
    const FieldPair<int32_t> ints[] = {
        {"runs test", &SetupValues::runsTestOn, &Analysis::slidingWindowsOn},
        {"rules", &SetupValues::rules, &Analysis::tTestRules},
        {"confidence", &SetupValues::confidenceIndex, &Analysis::tTestConfidenceIndex},
        {"open limit on", &SetupValues::openLimitOn, &Analysis::openPositionLimitOn},
        {"margin limit on", &SetupValues::marginLimitOn, &Analysis::marginLimitOn},
        {"open positions", &SetupValues::openPositions, &Analysis::maxOpenPositions},
        {"p/l source", &SetupValues::plSource, &Analysis::plFromPrices},
        {"default size", &SetupValues::defaultSize, &Analysis::defaultSize},
        {"percent", &SetupValues::plInPercent, &Analysis::plInPercent},
        {"costs", &SetupValues::costsIncluded, &Analysis::plIncludesCosts},
        {"slippage included", &SetupValues::slippageIncluded, &Analysis::pricesIncludeSlippage},
        {"withdraw", &SetupValues::withdraw, &Analysis::withdrawalsOn},
        {"withdrawal period", &SetupValues::withdrawalPeriod, &Analysis::withdrawalPeriod},
        {"min size on", &SetupValues::minSizeOn, &Analysis::minSizeOn},
        {"min size", &SetupValues::minSize, &Analysis::minSize},
        {"fixed size on", &SetupValues::fixedSizeOn, &Analysis::fixedSizeBelowEquityOn},
        {"units on", &SetupValues::unitsOn, &Analysis::roundLots},
    };
    const FieldPair<double> doubles[] = {
        {"starting equity", &SetupValues::startingEquity, &Analysis::startingEquity},
        {"risk-free rate", &SetupValues::riskFreeRate, &Analysis::riskFreeRate},
        {"margin limit", &SetupValues::marginLimit, &Analysis::marginLimitPercent},
        {"point value", &SetupValues::pointValue, &Analysis::pointValue},
        {"commission", &SetupValues::commission, &Analysis::commission},
        {"slippage", &SetupValues::slippage, &Analysis::slippage},
        {"withdrawal amount", &SetupValues::withdrawalAmount, &Analysis::withdrawalAmount},
    };
    int32_t n = 10;
    auto seed = [&](const auto& pairs) {
        for (const auto& p : pairs)
            ms.analysis.*p.field = ++n;
    };
    seed(ints);
    seed(doubles);
    SetupValues v = LoadSetupValues(ms);
    auto loadedThenChanged = [&](const auto& pairs) {
        for (const auto& p : pairs) {
            EXPECT_EQ(v.*p.value, ms.analysis.*p.field) << p.name;
            v.*p.value += 100;
        }
    };
    loadedThenChanged(ints);
    loadedThenChanged(doubles);
    const Analysis before = ms.analysis;
    ApplySetupValues(v, ms, marks);
    auto written = [&](const auto& pairs) {
        for (const auto& p : pairs)
            EXPECT_EQ(ms.analysis.*p.field, before.*p.field + 100) << p.name;
    };
    written(ints);
    written(doubles);
}

} // namespace
} // namespace keq::dlg
