/*
 * Tests the equity chart from layout to drawing. A fixture builds trades with growing sizes on
 * consecutive days, analyses them into a market system and lays out a KEQ2Chart on a
 * RecordingCanvas, which keeps every drawing call with its colour, points and text. The tests
 * check units per pixel, the pixel-to-data mapping, divider hits and drags, crosshair and tip-box
 * placement, the shapes and legends Draw emits, the fall-backs Layout reports as ChartEffects, and
 * the thinning of dense bars and markers. Layout copies the format into the chart before laying
 * out. Draw and the hit tests read the laid-out fields, so tests that set chart fields directly do
 * so after Layout. TipLines, ThinPolyline and PortChart::PlottedSystem are also tested on their
 * own.
 */
#include "charts/core/equity_chart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "charts/recording_canvas.h"
#include "engine/market_system.h"
#include "framework/colour_contrast.h"
#include "portfolio/portfolio.h"
#include "support/market_system_fixtures.h"
#include "trades/locale_number.h"

namespace keq {
namespace {

using test::D;
using test::Recorded;
using test::RecordingCanvas;
using test::T;

// Unpacks a ColorRef with red in the low byte, green in the second byte and blue in the third
// before taking its relative luminance.
double Lum(ColorRef c)
{
    return ui::RelativeLuminance(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                                 static_cast<int>((c >> 16) & 0xFF));
}

// Four dated trades of +100, -50, +200, +50 from 1000, analysed.
class ChartFixture : public ::testing::Test {
protected:
    void SetUp() override { Load({100, -50, 200, 50}, 1000.0); }

    // Trade i gets size i + 1 and runs from day i + 1 to day i + 2, so the bars differ in height
    // and the dates are consecutive. Passing chronological as false loads the list as unordered
    // (flag 0).
    void Load(const std::vector<double>& results, double start, bool chronological = true)
    {
        std::vector<Trade> trades;
        for (std::size_t i = 0; i < results.size(); ++i)
            trades.push_back(T().pl(results[i])
                                 .size(1 + static_cast<int>(i))
                                 .dates(D(static_cast<int>(i) + 1), D(static_cast<int>(i) + 2)));
        test::LoadFreshTrades(ms, trades, chronological ? 1 : 0);
        ms.analysis.startingEquity = start;
        ms.analysis.psMethod = 0;
        ms.CalcLargestLoss();
        ms.CalcKellyAndOptimalF();
        int32_t sizing = 0;
        ms.CalcEquity(sizing);
    }

    // Defaults to an 800 x 600 window at 96 pixels per inch in both directions.
    ChartEffects Layout(int width = 800, int height = 600, int ppiX = 96, int ppiY = 96)
    {
        chart.CopyFormat(format, ms.sequence);
        return chart.Layout(canvas, width, height, ppiX, ppiY, ms, format);
    }

    // The device point where the chart draws point i of the equity curve.
    CanvasPoint DevicePoint(int i) const
    {
        int lx, ly;
        chart.DataToPixel(i, ms.GetEquityAt(i), lx, ly);
        return {chart.DeviceX(lx), chart.DeviceY(ly)};
    }

    // Scans all pointCount points, including the starting point 0.
    double HighestEquity() const
    {
        double high = ms.GetEquityAt(0);
        for (int i = 1; i < ms.pointCount; ++i)
            high = std::max(high, ms.GetEquityAt(i));
        return high;
    }

    MarketSystem ms;
    KEQ2ChartFormat format;
    KEQ2Chart chart;
    RecordingCanvas canvas;
};

TEST_F(ChartFixture, LayoutAtScreenResolution)
{
    // No fall-back applies to this fixture, so there are no format changes and no messages.
    const ChartEffects effects = Layout();
    EXPECT_FALSE(effects.any());
    // 96 pixels per inch: 15 chart units per pixel.
    EXPECT_DOUBLE_EQ(chart.unitsPerPixel, 15.0);
    // At 15 units a pixel, the tick length of 45 is three pixels and the marker size of 90 is six.
    EXPECT_EQ(chart.onePixel, 15);
    EXPECT_EQ(chart.tickLength, 45);
    EXPECT_EQ(chart.markerSize, 90);
    EXPECT_TRUE(chart.plotValid);
    // The size panel takes a quarter of the plot height, truncated to whole units.
    EXPECT_EQ(chart.sizePanelHeight, static_cast<int>(chart.plotHeight * 0.25));
    // Equity 1000 .. 1300 on a linear axis; trades 0 .. N + 1.
    EXPECT_LE(chart.yMin, 1000.0);
    EXPECT_GE(chart.yMax, HighestEquity());
    EXPECT_DOUBLE_EQ(chart.xMin, 0.0);
    // Four trades give points 0..4, so the trade axis runs to N + 1 = 5.
    EXPECT_DOUBLE_EQ(chart.xMax, 5.0);
    EXPECT_EQ(chart.yTitle, "Equity ($)");
    const PixelRect plot = chart.GetPlotRect();
    // The plot rectangle's bottom-left corner is the chart origin.
    EXPECT_EQ(plot.left, chart.originX);
    EXPECT_EQ(plot.bottom, chart.originY);
    EXPECT_LT(plot.right, 800);
    EXPECT_GT(plot.top, 0);
}

TEST_F(ChartFixture, PixelsMapBackToTheirTrades)
{
    Layout();
    // Each point must map back to its own trade. Equity is allowed one fiftieth of the axis range,
    // because the pixel rounding loses precision.
    for (int i = 0; i <= 4; ++i) {
        const CanvasPoint p = DevicePoint(i);
        const ChartHit hit = chart.PixelToData(static_cast<int>(std::lround(p.x)),
                                               static_cast<int>(std::lround(p.y)), ms);
        EXPECT_EQ(hit.trade, i);
        EXPECT_TRUE(hit.inside);
        EXPECT_NEAR(hit.equity, ms.GetEquityAt(i), (chart.yMax - chart.yMin) / 50);
    }
    // Below the divider: the size panel.
    const ChartHit size = chart.PixelToData(chart.originX + 10, chart.originY - 2, ms);
    // Panel 1 is the size panel below the divider.
    EXPECT_EQ(size.panel, 1);
}

TEST_F(ChartFixture, HalfWayGoesToTheLaterTrade)
{
    Layout();
    chart.xMin = 0;
    chart.xMax = 5;
    chart.plotWidth = 1500; // 100 pixels; trade k at pixel 20 k
    chart.originX = 0;
    // Pixel 30 lies exactly halfway between trade 1 (pixel 20) and trade 2 (pixel 40), and the tie
    // goes to trade 2; pixel 29 is nearer trade 1.
    EXPECT_EQ(chart.PixelToData(30, chart.originY - 50, ms).trade, 2);
    EXPECT_EQ(chart.PixelToData(29, chart.originY - 50, ms).trade, 1);
    EXPECT_EQ(chart.PixelToData(200, chart.originY - 50, ms).trade, 4); // past the end: last
}

TEST_F(ChartFixture, DividerHitAndDrag)
{
    // 120 pixels per inch vertically: 12 units a pixel, so 24 pixels are
    // exactly the 288-unit tolerance.
    Layout(800, 600, 96, 120);
    // The divider sits sizePanelHeight units above the origin, which is sizePanelHeight / 12
    // pixels. The cast truncates it to a whole row.
    const int dividerY = chart.originY - static_cast<int>(chart.sizePanelHeight / 12.0);
    const int x = chart.originX + 20;
    // When the panel height is not a whole number of 12-unit pixels, the truncated divider row is
    // off by a fraction. This adds one pixel of slack at the tolerance edge.
    const int exact = chart.sizePanelHeight % 12 == 0 ? 0 : 1;
    EXPECT_TRUE(chart.HitDivider(x, dividerY));
    EXPECT_TRUE(chart.HitDivider(x, dividerY - 24 + exact));
    // 26 pixels is past the 24-pixel tolerance.
    EXPECT_FALSE(chart.HitDivider(x, dividerY - 26));
    EXPECT_FALSE(chart.HitDivider(chart.originX - 5, dividerY)); // left of the plot

    bool changed = false;
    const PixelRect plot = chart.GetPlotRect();
    // A drag to the bottom of the plot (d = 0) or to its top (d = plotHeight) is refused and
    // leaves the format unchanged.
    EXPECT_FALSE(chart.DragDivider(x, plot.bottom, format, changed)); // d = 0
    EXPECT_FALSE(chart.DragDivider(x, chart.originY - static_cast<int>(chart.plotHeight / 12.0),
                                   format, changed)); // d = plotHeight
    EXPECT_FALSE(changed);
    // Dragging to 100 pixels above the origin gives 100 x 12 = 1200 units. This marks the split as
    // set by the user and stores that height in both the format and the chart.
    ASSERT_TRUE(chart.DragDivider(x, chart.originY - 100, format, changed));
    EXPECT_TRUE(changed);
    EXPECT_EQ(format.userSplit, 1);
    EXPECT_EQ(format.splitHeight, 1200);
    EXPECT_EQ(chart.sizePanelHeight, 1200);
    // While zoomed the format is left alone and both panels become zoomed.
    chart.equityZoom = 1;
    ASSERT_TRUE(chart.DragDivider(x, chart.originY - 50, format, changed));
    EXPECT_FALSE(changed);
    EXPECT_EQ(format.splitHeight, 1200);
    EXPECT_TRUE(chart.equityZoom && chart.sizeZoom);
}

TEST_F(ChartFixture, UnequalResolutionsDrawTheSameChart)
{
    Layout(800, 600, 96, 96);
    // Copies the chart laid out with square pixels before laying it out again at twice the
    // vertical resolution.
    const KEQ2Chart square = chart;
    // 1200 pixels at 192 per inch is the same page height as 600 pixels at 96 per inch.
    Layout(800, 1200, 96, 192);
    // Only the one-pixel gaps differ (a pixel is half as tall).
    EXPECT_NEAR(chart.plotHeight, square.plotHeight, 60);
    EXPECT_DOUBLE_EQ(chart.yMin, square.yMin);
    EXPECT_DOUBLE_EQ(chart.yMax, square.yMax);
    const PixelRect a = square.GetPlotRect(), b = chart.GetPlotRect();
    // The plot rectangle spans twice as many pixel rows, within 6 pixels for the rounded one-pixel
    // gaps.
    EXPECT_NEAR(b.bottom - b.top, 2 * (a.bottom - a.top), 6);
    EXPECT_NEAR(b.bottom, 2 * a.bottom, 6);
    // The same point of the page maps to the same equity and divider.
    const int ya = a.top + (a.bottom - a.top) / 4;
    const int yb = 2 * ya;
    EXPECT_NEAR(square.PixelToData(a.left + 10, ya, ms).equity,
                chart.PixelToData(b.left + 10, yb, ms).equity, (chart.yMax - chart.yMin) / 100);
    // The square layout has 15 units a pixel, so its divider is sizePanelHeight / 15 rows above
    // the origin. The tall layout must find its divider at twice that row.
    const int divider = square.originY - static_cast<int>(square.sizePanelHeight / 15.0);
    EXPECT_TRUE(square.HitDivider(a.left + 10, divider));
    EXPECT_TRUE(chart.HitDivider(b.left + 10, 2 * divider));
}

TEST_F(ChartFixture, TipBoxOpensAwayFromTheNearEdges)
{
    Layout();
    // Tip texts are set directly, so the box gets a size without formatting a data tip.
    chart.tip.account = "Account: $1,000.00";
    chart.tip.drawdown = "DD: $0.00 (0.00%)";
    const PixelRect r = chart.GetPlotRect();
    struct Case {
        PixelPoint at;
        bool right, below;
    };
    // Near the left edge the box opens to the right, and near the top it opens downwards. Each
    // corner of the plot flips the directions accordingly.
    const Case cases[] = {
        {{r.left + 5, r.top + 5}, true, true},
        {{r.right - 5, r.top + 5}, false, true},
        {{r.left + 5, r.bottom - 5}, true, false},
        {{r.right - 5, r.bottom - 5}, false, false},
    };
    for (const Case& c : cases) {
        chart.SetCrosshair(c.at);
        // GetCrosshairRects places tipBox as a side effect. The box edge that equals the crosshair
        // coordinate shows which way it opened.
        chart.GetCrosshairRects(false);
        EXPECT_EQ(chart.tipBox.left == c.at.x, c.right);
        EXPECT_EQ(chart.tipBox.right == c.at.x, !c.right);
        EXPECT_EQ(chart.tipBox.top == c.at.y, c.below);
        EXPECT_EQ(chart.tipBox.bottom == c.at.y, !c.below);
    }
    // A box larger than the plot keeps its place.
    const PixelRect kept = chart.tipBox;
    // 500 characters make a box far wider than the plot.
    chart.tip.account = std::string(500, 'x');
    chart.SetCrosshair({r.left + 5, r.top + 5});
    chart.GetCrosshairRects(false);
    EXPECT_EQ(chart.tipBox, kept);
}

TEST_F(ChartFixture, TipBoxWidthCountsCharactersNotBytes)
{
    Layout();
    const PixelRect r = chart.GetPlotRect();
    chart.SetCrosshair({r.left + 5, r.top + 5});
    // "50.000,00 €" with a no-break space: 11 characters in 15 bytes.
    chart.tip.account = "Account: 50.000,00\u00a0\u20ac";
    chart.tip.drawdown = "DD: 0";
    chart.GetCrosshairRects(false);
    const int euroWidth = chart.tipWidth;
    // Both account strings are 20 characters long, so they must give the same width.
    chart.tip.account = "Account: 50.000,00 E";
    chart.GetCrosshairRects(false);
    EXPECT_EQ(euroWidth, chart.tipWidth);
    // The width is 20 character widths plus one: the longest line's character count decides it,
    // not its byte count.
    EXPECT_EQ(chart.tipWidth, chart.tipCharWidth * 20 + 1);
}

TEST_F(ChartFixture, CrosshairClampsAndZoomEdgesCoverBothBoxes)
{
    Layout();
    const PixelRect r = chart.GetPlotRect();
    // A point left of and below the plot is clamped to the plot's bottom-left corner.
    chart.SetCrosshair({-50, 10000});
    EXPECT_EQ(chart.crosshair, (PixelPoint{r.left, r.bottom}));
    const std::vector<PixelRect> rects = chart.GetCrosshairRects(false);
    ASSERT_EQ(rects.size(), 4u);
    // The first of the four rectangles is the two-pixel square centred on the crosshair.
    EXPECT_EQ(rects[0], (PixelRect{r.left - 1, r.bottom - 1, r.left + 1, r.bottom + 1}));

    // Anchor, previous corner and current corner give two boxes of four edges each: the old box
    // first, then the new one.
    chart.zoomAnchor = {r.left + 50, r.top + 20};
    chart.zoomPrevCorner = {r.left + 80, r.top + 60};
    chart.zoomCorner = {r.left + 10, r.top + 90};
    const std::vector<PixelRect> edges = chart.GetZoomBoxEdges();
    ASSERT_EQ(edges.size(), 8u);
    // The old box's top edge runs from the anchor's x to the previous corner's x and is two pixels
    // thick around the anchor's y.
    EXPECT_EQ(edges[0], (PixelRect{r.left + 50, r.top + 19, r.left + 80, r.top + 21}));
    EXPECT_EQ(edges[4].left, r.left + 10); // the new box, dragged leftwards
    EXPECT_EQ(edges[4].right, r.left + 50);
}

TEST_F(ChartFixture, DrawsCurveBarsAndIdealWhereTheFormatAsks)
{
    format.showIdeal = 1;
    format.showMarkers = 1;
    Layout();
    chart.Draw(canvas, ms);
    const auto curves = canvas.find(Recorded::Polyline, format.equityColor);
    ASSERT_FALSE(curves.empty());
    const Recorded& curve = *curves.front();
    // The curve has one vertex per point 0..4, at exactly the positions DevicePoint computes.
    ASSERT_EQ(curve.points.size(), 5u);
    for (int i = 0; i <= 4; ++i) {
        EXPECT_DOUBLE_EQ(curve.points[i].x, DevicePoint(i).x);
        EXPECT_DOUBLE_EQ(curve.points[i].y, DevicePoint(i).y);
    }
    // The fill reaches the axis bottom (the axis starts above zero).
    const auto fills = canvas.find(Recorded::Polygon, format.equityColor);
    ASSERT_EQ(fills.size(), 1u);
    // The equity panel's bottom lies sizePanelHeight units above the origin, so the fill closes
    // there.
    EXPECT_DOUBLE_EQ(fills[0]->points.back().y, chart.DeviceY(chart.sizePanelHeight));
    // Fixed size on a linear scale: the ideal is one straight segment.
    const auto ideal = canvas.find(Recorded::Polyline, format.idealColor);
    ASSERT_EQ(ideal.size(), 1u);
    EXPECT_EQ(ideal[0]->points.size(), 2u);
    // One bar per trade; markers on points 1..4, never on the start.
    EXPECT_EQ(canvas.find(Recorded::Rect, format.sizeColor).size(), 4u);
    EXPECT_EQ(canvas.find(Recorded::Ellipse, format.equityColor).size(), 4u);
    // The legend names the equity curve and the ideal line. The axis titles appear too.
    EXPECT_TRUE(canvas.hasText("Equity ($)"));
    EXPECT_TRUE(canvas.hasText("Contracts"));
    EXPECT_TRUE(canvas.hasText("Ideal"));
    EXPECT_FALSE(canvas.hasText("Mov Ave"));

    RecordingCanvas plain;
    format.showIdeal = 0;
    Layout();
    chart.Draw(plain, ms);
    EXPECT_TRUE(plain.find(Recorded::Polyline, format.idealColor).empty());
    EXPECT_FALSE(plain.hasText("Equity")); // no legend at all
}

TEST_F(ChartFixture, MonteCarloBandOnlyWithValidResults)
{
    // No results: the chart falls back to the current sequence and says so.
    format.equityType = 1;
    ChartEffects effects = Layout();
    EXPECT_TRUE(effects.formatChanged);
    ASSERT_EQ(effects.messages.size(), 1u);
    EXPECT_EQ(effects.messages[0].text,
              "Monte Carlo plotting is no longer valid. Please re-run Monte Carlo analysis.");
    // The fall-back sets the format back to the current-sequence plot (type 0).
    EXPECT_EQ(format.equityType, 0);

    // Curves shorter than the points (a stale run) draw what they hold.
    ms.mcHighCurve = {1100, 1200, 1300};
    ms.mcLowCurve = {900, 950, 1000};
    ms.mcMidCurve = {1000, 1100, 1150};
    ms.analysis.monteCarloValid = 1;
    // The resample settings are set only alongside the valid results in this case.
    ms.analysis.mcResampleLast = 1;
    ms.analysis.mcResampleCount = 30;
    format.equityType = 1;
    effects = Layout();
    EXPECT_FALSE(effects.any());
    RecordingCanvas mc;
    chart.Draw(mc, ms);
    const auto band = mc.find(Recorded::Polygon, chart.bandColor);
    ASSERT_EQ(band.size(), 1u);
    EXPECT_EQ(band[0]->points.size(), 6u); // three points up, three back
    EXPECT_EQ(mc.find(Recorded::Polyline, chart.upperCurveColor).front()->points.size(), 3u);
    EXPECT_TRUE(mc.hasText("Current Sequence"));
    EXPECT_TRUE(mc.find(Recorded::Rect, format.sizeColor).empty()); // no size panel
}

// Each legend text stands on a fill drawn after the grid and before the
// text that covers the whole text, and reads on it.
void ExpectLegendOnItsBox(const RecordingCanvas& canvas, const std::vector<std::string>& texts,
                          const std::string& what)
{
    // Takes the text to be 6 units per character wide and 12 tall, and requires the fill's two
    // corners to enclose that extent.
    auto covers = [](const Recorded& fill, const Recorded& text) {
        const double w = 6.0 * static_cast<double>(text.text.size());
        return fill.points[0].x <= text.points[0].x && fill.points[0].y <= text.points[0].y &&
            fill.points[1].x >= text.points[0].x + w && fill.points[1].y >= text.points[0].y + 12;
    };
    // The last dotted line is taken as the end of the grid. Only fills drawn after it can count as
    // a legend's box.
    std::size_t lastGrid = 0;
    for (std::size_t i = 0; i < canvas.calls.size(); ++i)
        if (canvas.calls[i].kind == Recorded::Line && canvas.calls[i].dotted)
            lastGrid = i;
    for (const std::string& name : texts) {
        const auto text =
            std::find_if(canvas.calls.begin(), canvas.calls.end(), [&](const Recorded& r) {
                return r.kind == Recorded::Text && r.text == name;
            });
        ASSERT_NE(text, canvas.calls.end()) << what << ": " << name;
        const Recorded* under = nullptr;
        // Of the covering fills between the grid and the text, the last one drawn is the one the
        // text lies on.
        for (auto it = canvas.calls.begin() + static_cast<long>(lastGrid); it != text; ++it)
            if (it->kind == Recorded::Fill && covers(*it, *text))
                under = &*it;
        ASSERT_NE(under, nullptr) << what << ": " << name;
        // The text colour must reach the marking contrast ratio against that fill's brush.
        EXPECT_GE(ui::ContrastRatio(Lum(text->textColor), Lum(under->brush)), ui::kMarkContrast)
            << what << ": " << name;
    }
}

TEST_F(ChartFixture, LegendsStandOnTheirOwnOpaqueBox)
{
    struct Case {
        const char* what;
        ColorRef background, text;
    };
    const Case cases[] = {{"light chart", 0xFFFFFF, 0x262626},
                          {"dark chart", 0x1F1F1F, 0xE6E6E6},
                          {"grey chart", 0xC8C8C8, 0x000000}};
    for (const Case& c : cases) {
        // The format is reset in each case so the Monte Carlo settings of the previous iteration
        // do not carry into the first drawing.
        format = KEQ2ChartFormat();
        format.showMovingAverage = 1;
        format.showIdeal = 1;
        ms.analysis.maLength = 2;
        Layout();
        chart.backgroundColor = c.background;
        chart.textColor = c.text;
        // A zoomed equity panel adds the "Zoom on" legend.
        chart.equityZoom = 1;
        RecordingCanvas curves;
        chart.Draw(curves, ms);
        ExpectLegendOnItsBox(curves, {"Equity", "Mov Ave", "Ideal", "Zoom on"}, c.what);

        format = KEQ2ChartFormat();
        ms.mcHighCurve = {1100, 1200, 1300, 1400, 1500};
        ms.mcLowCurve = {900, 950, 1000, 1050, 1100};
        ms.mcMidCurve = {1000, 1100, 1150, 1200, 1300};
        ms.analysis.monteCarloValid = 1;
        ms.analysis.mcConfidence = 95.0;
        format.equityType = 1;
        Layout();
        chart.backgroundColor = c.background;
        chart.textColor = c.text;
        RecordingCanvas mc;
        chart.Draw(mc, ms);
        ExpectLegendOnItsBox(
            mc, {"Current Sequence", "95.00% Confidence", "50.00% Confidence", "5.00% Confidence"},
            std::string(c.what) + ", Monte Carlo");
    }
}

TEST_F(ChartFixture, FallbacksComeBackInOrderWithoutContradiction)
{
    // A by-day Monte Carlo chart of an unordered list with no results: the
    // Monte Carlo fall-back must not leave a date axis for unordered trades.
    Load({100, -50, 200, 50}, 1000.0, false);
    format.equityType = 1;
    format.plotType = 1;
    const ChartEffects effects = Layout();
    // Two messages in order: the Monte Carlo fall-back first, then the date-range error, which
    // switches the x axis back to trades.
    ASSERT_EQ(effects.messages.size(), 2u);
    EXPECT_EQ(effects.messages[0].text,
              "Monte Carlo plotting is no longer valid. Please re-run Monte Carlo analysis.");
    EXPECT_EQ(effects.messages[1].text, ms.sequence.GetDateRangeError());
    // Both the format and the chart return to the trade axis, so no date axis is left for
    // unordered trades.
    EXPECT_EQ(format.plotType, 0);
    EXPECT_EQ(chart.plotType, 0);
    EXPECT_FALSE(chart.dateAxis());
}

TEST_F(ChartFixture, LogScaleRefusedForNonPositiveEquity)
{
    // The run's lowest equity below zero (as a big loss leaves it).
    ms.equityCurve[2] = -300.0;
    ms.analysis.statsAll.values[5] = -300.0;
    format.logScale = 1;
    const ChartEffects effects = Layout();
    ASSERT_EQ(effects.messages.size(), 1u);
    EXPECT_EQ(effects.messages[0].text,
              "Log plotting unavailable. Negative or zero equity values.");
    // The refusal carries the exclamation icon.
    EXPECT_EQ(effects.messages[0].icon, kIconExclamation);
    EXPECT_EQ(format.logScale, 0);
    EXPECT_EQ(chart.logScale, 0);
    // On the linear axis the bottom drops below the negative equity.
    EXPECT_LT(chart.yMin, 0.0);
    // Fill down to the zero line when the axis goes below zero.
    chart.Draw(canvas, ms);
    const auto fills = canvas.find(Recorded::Polygon, format.equityColor);
    ASSERT_EQ(fills.size(), 1u);
    // The zero equity line's pixel, where the fill must close.
    int lx, ly;
    chart.DataToPixel(0, 0.0, lx, ly);
    EXPECT_DOUBLE_EQ(fills[0]->points.back().y, chart.DeviceY(ly));
}

TEST_F(ChartFixture, LogScaleAxisAndDateAxis)
{
    format.logScale = 1;
    EXPECT_FALSE(Layout().any());
    // log10(1000) = 3, so the axis starts at the leading digit of the starting equity.
    EXPECT_DOUBLE_EQ(chart.yMin, 3.0); // 1000 at its leading digit
    EXPECT_GE(std::pow(10.0, chart.yMax), HighestEquity());

    format.logScale = 0;
    format.plotType = 1;
    EXPECT_FALSE(Layout().any());
    EXPECT_TRUE(chart.dateAxis());
    // A date axis has no size panel, so no bars or "Trade" title are drawn.
    EXPECT_EQ(chart.sizePanelHeight, 0);
    // The x range runs from the first point's date to the last point's date.
    EXPECT_DOUBLE_EQ(chart.xMin, ms.GetTradeDate(0).value());
    EXPECT_DOUBLE_EQ(chart.xMax, ms.GetTradeDate(4).value());
    chart.Draw(canvas, ms);
    EXPECT_TRUE(canvas.find(Recorded::Rect, format.sizeColor).empty());
    EXPECT_FALSE(canvas.hasText("Trade"));
}

TEST_F(ChartFixture, HugeEquityAndTinyFontsStillLayOut)
{
    // Equity goes 3e9, 4e9, 6e9 and 5.5e9, beyond 32-bit integers.
    Load({1e9, 2e9, -5e8}, 3e9);
    // Zero point sizes must still give a finite step and a full axis.
    format.labelPointSize = 0;
    format.titlePointSize = 0;
    Layout(300, 200);
    EXPECT_TRUE(std::isfinite(chart.yStep));
    EXPECT_GE(chart.yMax, HighestEquity());
    EXPECT_GT(HighestEquity(), 3e9);
    chart.Draw(canvas, ms);
    const auto curve = canvas.find(Recorded::Polyline, format.equityColor);
    ASSERT_FALSE(curve.empty());
    const PixelRect r = chart.GetPlotRect();
    // Every curve vertex stays within the plot, allowing one pixel each side.
    for (const CanvasPoint& p : curve.front()->points) {
        EXPECT_GE(p.y, r.top - 1);
        EXPECT_LE(p.y, r.bottom + 1);
    }
    // A window too small for a plot paints nothing but the background.
    RecordingCanvas tiny;
    // At 20 x 20 no plot fits, so Draw only paints the background fill.
    Layout(20, 20);
    EXPECT_FALSE(chart.plotValid);
    chart.Draw(tiny, ms);
    ASSERT_EQ(tiny.calls.size(), 1u);
    EXPECT_EQ(tiny.calls[0].kind, Recorded::Fill);
}

TEST_F(ChartFixture, EquityBeyondAQuadrillionKeepsPlainLocaleLabels)
{
    ms.accountLcid = kLcidEnglishUS;
    // Equity goes 3e16, 4e16, 6e16, past a quadrillion.
    Load({1e16, 2e16}, 3e16);
    Layout();
    chart.Draw(canvas, ms);
    int equityLabels = 0;
    for (const Recorded& call : canvas.calls) {
        // Labels must use grouped digits, never exponent notation.
        EXPECT_EQ(call.text.find("e+"), std::string::npos) << call.text;
        // Counts long labels that show full digit groups.
        if (call.text.size() > 20 && call.text.find(",000,000,000,000") != std::string::npos)
            ++equityLabels;
    }
    EXPECT_GE(equityLabels, 2);
    // The margin holds the longest label.
    EXPECT_GE(chart.leftMargin,
              6 *
                  static_cast<int>(
                      FormatLocaleNumber(chart.dataMax, false, false, kLcidEnglishUS).size()) *
                  chart.unitsPerPixel);
}

TEST_F(ChartFixture, UnknownLocaleGivesNoCurrencySymbol)
{
    ms.accountLcid = 0x7FFF; // no such locale: the lookup fails
    Layout();
    // The currency symbol is empty, yet the layout still succeeds.
    EXPECT_EQ(chart.yTitle, "Equity ()");
    EXPECT_TRUE(chart.plotValid);
}

TEST_F(ChartFixture, BusySystemPaintsOnlyTheBusyText)
{
    ms.busy = 1;
    format.equityType = 1; // no fall-back while calculating
    EXPECT_FALSE(Layout().any());
    chart.Draw(canvas, ms);
    // Exactly two calls: the background, then the busy text.
    ASSERT_EQ(canvas.calls.size(), 2u);
    EXPECT_EQ(canvas.calls[1].text, "Calculations in progress. Press 'Esc' key to cancel...");
    ms.busy = 0;
}

// Mode 0 shows the trade, the account and the drawdown. A true flag appends the system to the
// trade after three spaces. showMovingAverage adds the MA line before the drawdown. Mode 1 puts
// high equity before the account and drops the drawdown. With no trade text, the system line
// leads.
TEST(TipLinesTest, DisplayRules)
{
    ChartTip tip;
    tip.trade = "Trade: 3 ";
    tip.system = "MS: 2";
    tip.account = "Account: $1.00";
    tip.drawdown = "DD";
    tip.high = "High Equity: $2.00";
    tip.movingAverage = "MA: NA";
    EXPECT_EQ(TipLines(tip, 0, false),
              (std::vector<std::string>{"Trade: 3 ", "Account: $1.00", "DD"}));
    tip.showMovingAverage = true;
    EXPECT_EQ(TipLines(tip, 0, true),
              (std::vector<std::string>{"Trade: 3    MS: 2", "Account: $1.00", "MA: NA", "DD"}));
    EXPECT_EQ(TipLines(tip, 1, false),
              (std::vector<std::string>{"Trade: 3 ", "High Equity: $2.00", "Account: $1.00"}));
    tip.trade.clear();
    EXPECT_EQ(TipLines(tip, 1, true).front(), "MS: 2");
}

// 10000 points over x 0..100 fall into 100 pixel columns. At most 400 survive, and each column's
// lowest and highest y must remain, as must the first and last points.
TEST(ThinPolylineTest, KeepsExtremesOfEachColumn)
{
    std::vector<CanvasPoint> pts;
    for (int i = 0; i < 10000; ++i)
        pts.push_back({i / 100.0, std::sin(i * 0.37) * 50});
    const std::vector<CanvasPoint> thin = ThinPolyline(pts);
    EXPECT_LE(thin.size(), 400u);
    EXPECT_DOUBLE_EQ(thin.front().x, pts.front().x);
    EXPECT_DOUBLE_EQ(thin.back().x, pts.back().x);
    for (int column = 0; column < 100; ++column) {
        double lo = 1e9, hi = -1e9, tlo = 1e9, thi = -1e9;
        for (const CanvasPoint& p : pts)
            if (static_cast<int>(p.x) == column)
                lo = std::min(lo, p.y), hi = std::max(hi, p.y);
        for (const CanvasPoint& p : thin)
            if (static_cast<int>(p.x) == column)
                tlo = std::min(tlo, p.y), thi = std::max(thi, p.y);
        EXPECT_DOUBLE_EQ(lo, tlo);
        EXPECT_DOUBLE_EQ(hi, thi);
    }
}

// Pixels covered by the recorded size bars (a rectangle drawn with a
// one-pixel pen covers its corners' pixels inclusive) and the markers'
// squares, per pixel row and column.
struct Coverage {
    // One flag per pixel, indexed by row then column.
    std::vector<std::vector<bool>> bars;
    // Kept unique, so markers drawn more than once count once.
    std::vector<std::pair<double, double>> markers; // sorted top-left corners
};

// Clamps each recorded rectangle to the canvas and marks its pixels inclusive of both corners.
Coverage CoverageOf(const test::RecordingCanvas& canvas, ColorRef bars, ColorRef markers, int width,
                    int height)
{
    Coverage c;
    c.bars.assign(static_cast<std::size_t>(height), std::vector<bool>(width, false));
    for (const test::Recorded* r : canvas.find(test::Recorded::Rect, bars)) {
        const int l = std::max(0, static_cast<int>(r->points[0].x));
        const int t = std::max(0, static_cast<int>(r->points[0].y));
        const int rr = std::min(width - 1, static_cast<int>(r->points[1].x));
        const int b = std::min(height - 1, static_cast<int>(r->points[1].y));
        for (int y = t; y <= b; ++y)
            for (int x = l; x <= rr; ++x)
                c.bars[y][x] = true;
    }
    for (const test::Recorded* r : canvas.find(test::Recorded::Ellipse, markers))
        c.markers.emplace_back(r->points[0].x, r->points[0].y);
    std::sort(c.markers.begin(), c.markers.end());
    // Removes duplicate marker corners, so stacked markers in the full drawing compare equal to a
    // single one.
    c.markers.erase(std::unique(c.markers.begin(), c.markers.end()), c.markers.end());
    return c;
}

TEST(ThinningTest, DenseBarsAndMarkersCoverTheSamePixelsWithFewerShapes)
{
    MarketSystem ms;
    // 5000 dated futures trades, analysed, are far more than the plot has pixel columns.
    test::AnalysedDatedFuturesTrades(ms, 5000, -600.0);
    KEQ2ChartFormat format;
    format.showMarkers = 1;
    constexpr int kWidth = 640, kHeight = 400;
    auto draw = [&](bool thin, test::RecordingCanvas& canvas) {
        KEQ2Chart chart;
        chart.CopyFormat(format, ms.sequence);
        chart.thinToPixels = thin;
        chart.Layout(canvas, kWidth, kHeight, 96, 96, ms, format);
        chart.Draw(canvas, ms);
        return chart.GetPlotRect();
    };
    test::RecordingCanvas thin, full;
    const PixelRect plot = draw(true, thin);
    draw(false, full);
    const Coverage a = CoverageOf(thin, format.sizeColor, format.equityColor, kWidth, kHeight);
    const Coverage b = CoverageOf(full, format.sizeColor, format.equityColor, kWidth, kHeight);
    EXPECT_TRUE(a.bars == b.bars);
    EXPECT_EQ(a.markers, b.markers);
    // One bar per run of pixel columns, each marker once.
    const auto columns = static_cast<std::size_t>(plot.right - plot.left + 4);
    EXPECT_LE(thin.find(test::Recorded::Rect, format.sizeColor).size(), columns);
    // Without thinning, every trade gets its own bar.
    EXPECT_EQ(full.find(test::Recorded::Rect, format.sizeColor).size(), 5000u);
    EXPECT_EQ(thin.find(test::Recorded::Ellipse, format.equityColor).size(), a.markers.size());
    EXPECT_LT(a.markers.size(), 5000u);
}

TEST(PortChartTest, PlottedSystemOutOfRangeFallsBackToTheCombinedSystem)
{
    Portfolio portfolio;
    PortChartFormat format;
    format.plotPortfolio = 0;
    format.plottedSystem = 3; // members were removed since
    // An empty portfolio has no member 3, so the combined system is plotted.
    EXPECT_EQ(&PortChart::PlottedSystem(portfolio, format), &portfolio.combined);
    format.plottedSystem = -1;
    // A negative index also falls back to the combined system.
    EXPECT_EQ(&PortChart::PlottedSystem(portfolio, format), &portfolio.combined);
}

} // namespace
} // namespace keq
