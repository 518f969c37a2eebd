// The portfolio Trade Size model: opening risks, stored inputs, results
// and totals, "?" before any result and "NA" for excluded members, and no
// stale result after an exclusion or a Calculate without equity.
#include "dialogs/tools/core/port_trade_size_model.h"

#include <gtest/gtest.h>

#include "engine/ps_method.h"
#include "portfolio/portfolio_fixtures.h"

namespace keq::tools {
namespace {

using test::Dated;

class PortTradeSizeModelTest : public ::testing::Test {
protected:
    Portfolio pf;
    void SetUp() override
    {
        Trade risky = Dated(-50, 3, 4);
        risky.size = 2;
        risky.risk = 300;
        risky.hasRisk = 1;
        test::Build(pf,
                    {test::MemberSetup({Dated(100, 1, 2), risky}, 1, kPSFixedSize, 2),
                     test::MemberSetup({Dated(40, 1, 3)}, 1, kPSFixedSize, 1)},
                    100000);
        for (MarketSystem& ms : pf.members) {
            ms.accountLcid = kLcidEnglishUS;
            ms.analysis.initialMargin = 1000;
        }
        pf.combined.accountLcid = kLcidEnglishUS;
        pf.settings.Member(0).path = "C:\\Systems\\Trend.keq";
        pf.settings.Member(1).path = "/home/me/Breakout.keq";
    }
};

TEST_F(PortTradeSizeModelTest, OpeningTextsAndUnknownResults)
{
    PortTradeSizeModel m(pf);
    ASSERT_EQ(m.count(), 2);
    EXPECT_DOUBLE_EQ(m.entry(0).sizingRisk, 150); // 300 for two contracts
    EXPECT_EQ(m.MemberTitle(0), "(1) Trend.keq");
    EXPECT_EQ(m.MemberTitle(1), "(2) Breakout.keq");
    EXPECT_EQ(m.RiskLabel(0), "($ per contract):");
    EXPECT_EQ(m.EquityLabel(), "Current Equity ($):");
    EXPECT_FALSE(m.AtrEnabled(0));
    const auto rows = m.GridRows();
    ASSERT_EQ(rows.size(), 2u + 10u);
    EXPECT_EQ(rows[0][6], "?");
    EXPECT_EQ(rows[3][1], "Total Open Cost/Margin:");
    EXPECT_EQ(rows[3][9], "$0.00");
    EXPECT_EQ(rows[4][10], "?");
    EXPECT_EQ(rows[11][1], "Available Equity:");
    EXPECT_EQ(rows[11][8], "?");
}

TEST_F(PortTradeSizeModelTest, ResultsTotalsAndNoStaleValues)
{
    PortTradeSizeModel m(pf);
    MemberTradeEntry typed = m.entry(0);
    typed.entryPrice = 50;
    typed.openTrade = 1;
    typed.openSize = 3;
    m.Store(0, typed, true, true, false);
    EXPECT_DOUBLE_EQ(m.openCost(0), 3000);
    m.equity = 100000;
    m.Calculate();
    auto rows = m.GridRows();
    EXPECT_EQ(rows[0][6], "2 con");
    EXPECT_EQ(rows[1][6], "1 con");
    EXPECT_EQ(rows[0][8], "$100.00");
    EXPECT_EQ(rows[3][9], "$3,000.00");

    // Excluding member 2 after the Calculate: "NA", and its old result no
    // longer counts in the totals.
    MemberTradeEntry ex = m.entry(1);
    ex.excluded = 1;
    m.Store(1, ex, false, false, false);
    rows = m.GridRows();
    EXPECT_EQ(rows[1][6], "NA");
    EXPECT_EQ(rows[4][10], "$2,000.00"); // member 1's margin only
    // A Calculate without equity leaves nothing from before.
    m.equity = 0;
    m.Calculate();
    rows = m.GridRows();
    EXPECT_EQ(rows[0][6], "?");
    EXPECT_EQ(rows[4][10], "$0.00");       // an excluded member: totals are known, and zero
    EXPECT_EQ(rows[11][8], "($3,000.00)"); // equity 0 less the open margin
}

TEST_F(PortTradeSizeModelTest, StopPriceRiskUsesThePointValue)
{
    pf.members[0].analysis.pointValue = 50;
    PortTradeSizeModel m(pf);
    MemberTradeEntry typed = m.entry(0);
    typed.riskMode = 1;
    typed.entryPrice = 100;
    typed.stopPrice = 98;
    m.Store(0, typed, true, true, false);
    EXPECT_DOUBLE_EQ(m.entry(0).sizingRisk, 100);
}

} // namespace
} // namespace keq::tools
