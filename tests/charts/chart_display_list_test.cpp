/*
 * Tests ChartDisplayList, a ChartCanvas that records a chart's drawing calls and can replay them
 * onto another canvas. LoggingCanvas writes each call and its arguments as one text line, so two
 * logs are equal only when the calls, the arguments and their order all match. The first test
 * draws a chart straight onto one log and also through a list. The list wraps a measuring canvas
 * and is replayed onto a third log, and the two logs are compared. The other tests feed short
 * drawing scripts to a list and check LongestThinSlant and StartsWithFill against worked values.
 */
#include "charts/core/chart_display_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "charts/core/equity_chart.h"
#include "engine/market_system.h"
#include "support/market_system_fixtures.h"

namespace keq {
namespace {

// Every call with every argument, one line each; text is 7 pixels a
// character.
class LoggingCanvas : public ChartCanvas {
public:
    std::vector<std::string> log;

    double textWidth(const CanvasFont&, const std::string& text) override
    {
        // A fixed 7 pixels per character makes direct and recorded layouts measure text
        // identically; "Trade: 12" is 9 characters, so 63 pixels.
        return 7.0 * static_cast<double>(text.size());
    }
    double textHeight(const CanvasFont& font, const std::string&) override
    {
        // The height depends only on the font, not on the text.
        return font.pixelHeight + 1;
    }
    void fillRect(double x, double y, double w, double h, ColorRef color) override
    {
        add("fillRect", x, y, w, h, color);
    }
    void setPen(ColorRef color, double width, PenStyle style, bool opaqueGaps,
                ColorRef gapColor) override
    {
        // The pen style is logged as its number, so the line needs no stream output for the enum.
        add("setPen", color, width, static_cast<int>(style), opaqueGaps, gapColor);
    }
    void setBrush(ColorRef color) override { add("setBrush", color); }
    void setNoBrush() override { add("setNoBrush"); }
    void drawLine(double x1, double y1, double x2, double y2) override
    {
        add("drawLine", x1, y1, x2, y2);
    }
    void drawPolyline(const CanvasPoint* points, std::size_t count) override
    {
        addPoints("drawPolyline", points, count);
    }
    void drawPolygon(const CanvasPoint* points, std::size_t count) override
    {
        addPoints("drawPolygon", points, count);
    }
    void fillPolygon(const CanvasPoint* points, std::size_t count, ColorRef color) override
    {
        addPoints("fillPolygon", points, count, color);
    }
    void drawRect(double l, double t, double r, double b) override { add("drawRect", l, t, r, b); }
    void drawRects(const std::vector<CanvasPoint>& corners) override
    {
        addPoints("drawRects", corners.data(), corners.size());
    }
    void drawEllipse(double l, double t, double r, double b) override
    {
        add("drawEllipse", l, t, r, b);
    }
    void drawMarkers(const CanvasPoint* centres, std::size_t count, double half,
                     double size) override
    {
        addPoints("drawMarkers", centres, count, half, size);
    }
    void setSmoothing(bool on) override { add("setSmoothing", on); }
    void drawText(double x, double y, const CanvasFont& font, const std::string& text,
                  ColorRef color) override
    {
        // Only face, pixel height and boldness go into the line, so these are the font fields the
        // comparison can see.
        add("drawText", x, y, font.face, font.pixelHeight, font.bold, text, color);
    }
    void drawTextUp(double x, double y, const CanvasFont& font, const std::string& text,
                    ColorRef color) override
    {
        add("drawTextUp", x, y, font.face, font.pixelHeight, font.bold, text, color);
    }
    void setClip(double l, double t, double r, double b) override { add("setClip", l, t, r, b); }
    void clearClip() override { add("clearClip"); }

private:
    template <class... Args>
    void add(const char* name, const Args&... args)
    {
        std::ostringstream line;
        // Seventeen significant digits are enough to print any double exactly, so coordinates
        // differing in the last bit give different lines.
        line.precision(17);
        line << name;
        ((line << ' ' << args), ...);
        log.push_back(line.str());
    }
    template <class... Args>
    void addPoints(const char* name, const CanvasPoint* points, std::size_t count,
                   const Args&... args)
    {
        std::ostringstream line;
        line.precision(17);
        line << name;
        ((line << ' ' << args), ...);
        // The points follow the extra arguments; for drawMarkers the half and the size come before
        // the centres, each centre written as x,y.
        for (std::size_t i = 0; i < count; ++i)
            line << ' ' << points[i].x << ',' << points[i].y;
        log.push_back(line.str());
    }
};

// A chart drawn through the list and replayed makes the calls, arguments
// and order of the chart drawn straight on the canvas: sparse and dense
// (thinned curves, merged bars, markers), with every optional part shown.
TEST(ChartDisplayListTest, ReplayMakesTheCallsOfTheDirectDrawing)
{
    std::set<std::string> kinds;
    // The two trade counts give the sparse and the dense charts the test's comment names, so both
    // drawing paths are compared.
    for (int trades : {40, 5000}) {
        MarketSystem ms;
        test::AnalysedDatedFuturesTrades(ms, trades, -600.0);
        KEQ2ChartFormat format;
        format.showMarkers = 1;
        format.showNewHighs = 1;
        format.showMovingAverage = 1;
        KEQ2Chart chart;
        // The data tip, crosshair, tip box and tip texts are set so that the tip is drawn too.
        chart.CopyFormat(format, ms.sequence);
        chart.dataTipShown = 1;
        chart.crosshair = {300, 200};
        chart.tipBox = {250, 150, 380, 245};
        chart.tip.trade = "Trade: 12";
        chart.tip.account = "Account: 1,234.50";

        LoggingCanvas direct;
        chart.Layout(direct, 900, 500, 96, 96, ms, format);
        chart.Draw(direct, ms);

        // The measuring canvas is the one the list is built on. Its text calls are not logged, and
        // the test requires that nothing is drawn on it.
        LoggingCanvas measure, replayed;
        ChartDisplayList list(measure);
        // Layout runs again through the list with the same 900x500 size and 96 dpi, so its
        // measurements match the direct pass.
        chart.Layout(list, 900, 500, 96, 96, ms, format);
        chart.Draw(list, ms);
        list.Replay(replayed);

        ASSERT_GT(direct.log.size(), 20u) << trades;
        EXPECT_TRUE(measure.log.empty()) << "measuring draws nothing";
        EXPECT_EQ(replayed.log, direct.log) << trades << " trades";
        // The list must hold more points than a tenth of the trades, for example more than 500
        // points for 5000 trades.
        EXPECT_GT(list.PointCount(), static_cast<std::size_t>(trades) / 10) << trades;
        // The call name is the text before the first space; the names from both passes are
        // gathered for the check below.
        for (const std::string& line : direct.log)
            kinds.insert(line.substr(0, line.find(' ')));
    }
    // The charts made every kind of call the list keeps (markers come as
    // one call, never as single ellipses).
    EXPECT_EQ(kinds,
              (std::set<std::string>{"fillRect", "setPen", "setBrush", "setNoBrush", "drawLine",
                                     "drawPolyline", "fillPolygon", "drawRect", "drawRects",
                                     "drawPolygon", "drawMarkers", "setSmoothing", "drawText",
                                     "drawTextUp", "setClip", "clearClip"}));
}

// What a painter steps from where a clip cuts it: lines neither level nor
// upright, drawn with a pen of a pixel or less, and the curves of thin
// outlines by their size.
TEST(ChartDisplayListTest, LongestThinSlantCountsOnlyThinSlantedLines)
{
    struct Case {
        const char* name;
        std::function<void(ChartCanvas&)> draw;
        double longest;
    };
    // Only the first segment, (0,0) to (3,4), is slanted, and its length is 5; the other two are
    // upright and level.
    const CanvasPoint zigzag[] = {{0, 0}, {3, 4}, {3, 10}, {9, 10}};
    // Two sides are level or upright; the closing side, (10,20) back to (0,0), is slanted, with
    // length hypot(10,20), about 22.36.
    const CanvasPoint triangle[] = {{0, 0}, {10, 0}, {10, 20}};
    const Case cases[] = {
        {"level and upright lines",
         [](ChartCanvas& c) {
             c.setPen(0, 1.0);
             c.drawLine(0, 5, 300, 5);
             c.drawLine(7, 0, 7, 300);
         },
         0.0},
        {"a slanted line of a wide pen",
         [](ChartCanvas& c) {
             c.setPen(0, 2.0);
             // The same slanted line drawn with a 2-pixel pen counts for nothing, since only pens
             // of a pixel or less count.
             c.drawLine(0, 0, 300, 400);
         },
         0.0},
        {"a slanted line of a one-pixel pen",
         [](ChartCanvas& c) {
             c.setPen(0, 1.0);
             // A 300 by 400 slant is a 3-4-5 triangle scaled by 100, so its length is 500.
             c.drawLine(0, 0, 300, 400);
         },
         500.0},
        {"a polyline's longest slanted segment",
         [&](ChartCanvas& c) {
             c.setPen(0, 0.5);
             c.drawPolyline(zigzag, 4);
         },
         5.0},
        {"a polygon's closing side",
         [&](ChartCanvas& c) {
             c.setPen(0, 1.0);
             c.drawPolygon(triangle, 3);
         },
         std::hypot(10.0, 20.0)},
        {"markers and an ellipse by their size",
         [&](ChartCanvas& c) {
             c.setPen(0, 1.0);
             c.drawMarkers(zigzag, 4, 3.0, 6.0);
             // The expected 12 is this ellipse's width; it is larger than its height, 9, and the
             // markers' size, 6.
             c.drawEllipse(0, 0, 12, 9);
         },
         12.0},
        {"upright text keeps the pen",
         [](ChartCanvas& c) {
             c.setPen(0, 2.0);
             c.drawTextUp(0, 0, CanvasFont{}, "x", 0);
             // The pen is still 2 pixels wide after upright text, so this slanted line of length
             // 10 does not count.
             c.drawLine(0, 0, 6, 8);
         },
         0.0},
        {"text leaves a one-pixel pen behind",
         [](ChartCanvas& c) {
             c.setPen(0, 2.0);
             c.drawText(0, 0, CanvasFont{}, "x", 0);
             // After drawText the pen counts as one pixel, so the same line counts with its length
             // of 10.
             c.drawLine(0, 0, 6, 8);
         },
         10.0},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh list, so no earlier pen or line carries over.
        LoggingCanvas measure;
        ChartDisplayList list(measure);
        c.draw(list);
        // EXPECT_DOUBLE_EQ allows a few units of rounding, which the hypot value needs.
        EXPECT_DOUBLE_EQ(list.LongestThinSlant(), c.longest) << c.name;
    }
}

// Whether the first thing drawn covers the whole picture (what lay below
// then shows nowhere).
TEST(ChartDisplayListTest, StartsWithFillOnlyWhenTheFirstDrawingCoversAll)
{
    struct Case {
        const char* name;
        std::function<void(ChartCanvas&)> draw;
        bool covers;
    };
    const Case cases[] = {
        {"a fill of the whole after setting a pen",
         [](ChartCanvas& c) {
             c.setPen(0, 1.0);
             // Setting a pen draws nothing, so the fill of the whole 300x200 picture is still the
             // first drawing.
             c.fillRect(0, 0, 300, 200, 0xFFFFFF);
         },
         true},
        {"a fill beyond the whole", [](ChartCanvas& c) { c.fillRect(-5, -5, 310, 210, 0); }, true},
        {"a fill one column short", [](ChartCanvas& c) { c.fillRect(0, 0, 299, 200, 0); }, false},
        {"a line before the fill",
         [](ChartCanvas& c) {
             c.drawLine(0, 0, 1, 1);
             c.fillRect(0, 0, 300, 200, 0);
         },
         false},
        {"a clip before the fill",
         [](ChartCanvas& c) {
             // A clip set before the fill may limit it, so the fill no longer counts as covering
             // all.
             c.setClip(10, 10, 20, 20);
             c.fillRect(0, 0, 300, 200, 0);
         },
         false},
        {"nothing drawn", [](ChartCanvas&) {}, false},
    };
    for (const Case& c : cases) {
        LoggingCanvas measure;
        ChartDisplayList list(measure);
        c.draw(list);
        // StartsWithFill is given the picture's size, which the first fill's rectangle must cover.
        EXPECT_EQ(list.StartsWithFill(300, 200), c.covers) << c.name;
    }
}

} // namespace
} // namespace keq
