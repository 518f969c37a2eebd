/*
 * Checks the data-tip texts the chart gives for a pixel under the mouse. A fixture loads four
 * dated trades, the second a cost/fee, computes equity from a starting balance of 1000, and lays
 * out an 800 x 600 chart using a fixed-width text measure. Each test maps a trade to a device
 * pixel in the middle of the equity panel and passes it to FormatDataTip. It then checks the tip
 * strings, the status line DataTipStatusText builds from them and the chart tip from
 * DataTipForChart. Any change to the format or to the market system's curves must be followed by
 * layout(), because the pixel mapping and the shown curves come from it.
 */
#include "charts/core/data_tip.h"

#include <gtest/gtest.h>

#include "engine/market_system.h"
#include "support/market_system_fixtures.h"

namespace keq {
namespace {

using test::D;
using test::T;

// Four dated trades, the second a fee, laid out on an 800 x 600 chart.
class DataTipTest : public ::testing::Test {
protected:
    // Gives every character 6 units of width and each line the font's pixel height, so layout
    // sizes depend on no real font.
    class Measure : public TextMeasure {
    public:
        double textWidth(const CanvasFont&, const std::string& t) override
        {
            return 6.0 * t.size();
        }
        double textHeight(const CanvasFont& f, const std::string&) override
        {
            return f.pixelHeight;
        }
    };

    void SetUp() override
    {
        std::vector<Trade> trades = {
            T().pl(100).size(1).dates(D(1), D(2)), T().pl(-5).type(TradeCostFee).dates(D(2), D(3)),
            T().pl(200).size(1).dates(D(3), D(4)), T().pl(50).size(1).dates(D(4), D(5))};
        // Flag 1 loads the list as chronological, so the trades keep their dated order and points
        // 1..4 are trades 1..4.
        test::LoadFreshTrades(ms, trades, 1);
        ms.analysis.startingEquity = 1000;
        ms.CalcLargestLoss();
        ms.CalcKellyAndOptimalF();
        // CalcEquity takes its sizing value by reference; 0 is passed in a local.
        int32_t sizing = 0;
        ms.CalcEquity(sizing);
        layout();
    }
    // Copies the format into the chart before laying out, so a test that edits the format must
    // call this again.
    void layout()
    {
        chart.CopyFormat(format, ms.sequence);
        Measure measure;
        chart.Layout(measure, 800, 600, 96, 96, ms, format);
    }
    // The pixel of trade t at the middle of the equity panel.
    std::pair<int, int> at(int t)
    {
        int lx, ly;
        // The midpoint of yMin..yMax keeps the pixel inside the equity panel whatever the equity
        // values are.
        chart.DataToPixel(t, (chart.yMin + chart.yMax) / 2, lx, ly);
        return {static_cast<int>(chart.DeviceX(lx)), static_cast<int>(chart.DeviceY(ly))};
    }

    MarketSystem ms;
    KEQ2ChartFormat format;
    KEQ2Chart chart;
};

TEST_F(DataTipTest, StartingPointHasNoTradeTexts)
{
    format.showMovingAverage = 1;
    layout();
    // Point 0 is the starting balance before any trade, so the per-trade fields stay empty.
    const auto [x, y] = at(0);
    const DataTipTexts t = FormatDataTip(chart, ms, x, y);
    EXPECT_EQ(t.trade, "");
    EXPECT_EQ(t.exitDate, "");
    EXPECT_EQ(t.size, "");
    EXPECT_EQ(t.profit, "");
    EXPECT_EQ(t.movingAverage, "MA: NA");
    EXPECT_EQ(t.account, "Account: $1,000.00");
    EXPECT_EQ(t.date, ""); // by trade
    EXPECT_EQ(t.equity.rfind("Equity: $", 0), 0u);
    EXPECT_EQ(t.drawdown.rfind("DD: $0.00 (", 0), 0u);
}

TEST_F(DataTipTest, TradeTextsAndTheStatusLine)
{
    // Point 1 is the first trade, an ordinary one, so tradeType is 0 and the status line carries
    // its size.
    const auto [x, y] = at(1);
    const DataTipTexts t = FormatDataTip(chart, ms, x, y);
    EXPECT_EQ(t.trade, "Trade: 1 ");
    EXPECT_EQ(t.tradeType, 0);
    EXPECT_FALSE(t.exitDate.empty());
    const std::string status = DataTipStatusText(t, 0, false);
    EXPECT_NE(status.find("Trade: 1   "), std::string::npos);
    EXPECT_NE(status.find("  Size: " + t.size), std::string::npos);
    EXPECT_EQ(status.find("Pos PL"), std::string::npos);
    EXPECT_EQ(DataTipForChart(t, 0).position, "Position Size: " + t.size);

    // Point 2 is the fee trade: tradeType 1, and both the status line and the chart tip show "
    // Cost/Fee" instead of a size.
    const auto [fx, fy] = at(2);
    const DataTipTexts fee = FormatDataTip(chart, ms, fx, fy);
    EXPECT_EQ(fee.tradeType, 1);
    const std::string feeStatus = DataTipStatusText(fee, 0, false);
    EXPECT_EQ(feeStatus.substr(feeStatus.size() - 10), "  Cost/Fee");
    EXPECT_EQ(DataTipForChart(fee, 0).position, "  Cost/Fee");
}

TEST_F(DataTipTest, MonteCarloTextsOnlyWhereTheCurvesReach)
{
    ms.mcHighCurve = {1100, 1200};
    ms.mcMidCurve = {1050, 1150};
    ms.mcLowCurve = {1000, 1100};
    ms.analysis.monteCarloValid = 1;
    // Equity type 1 plots the Monte Carlo curves, which hold only two points here.
    format.equityType = 1;
    layout();
    const auto [x1, y1] = at(1);
    const DataTipTexts t = FormatDataTip(chart, ms, x1, y1);
    EXPECT_EQ(t.account.rfind("Curr Seq: ", 0), 0u);
    EXPECT_EQ(t.high, "High Equity: $1,200.00");
    EXPECT_EQ(t.low, "Low Equity: $1,100.00");
    const std::string status = DataTipStatusText(t, 1, false);
    // No drawdown appears in the status line of a Monte Carlo plot.
    EXPECT_EQ(status.find("DD:"), std::string::npos);
    const auto [x3, y3] = at(3); // past the curves' points
    const DataTipTexts beyond = FormatDataTip(chart, ms, x3, y3);
    EXPECT_EQ(beyond.high, "");
    EXPECT_EQ(beyond.mid, "");
}

} // namespace
} // namespace keq
