// A chart painted as strips at the same time must be the picture one
// painter draws, and a curve drawn only where it can be seen must cover
// the pixels the whole curve covers.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "charts/chart_paint.h"
#include "charts/qt_chart_canvas.h"
#include "engine/market_system.h"
#include "portfolio/portfolio.h"
#include "support/market_system_fixtures.h"
#include "portfolio/portfolio_fixtures.h"

namespace keq::test {
namespace {

// How many pixels differ and where the first one is; empty when none do.
std::string Differences(const QImage& a, const QImage& b)
{
    // Comparing sizes first keeps the pixel loop below from reading past the smaller image; a size
    // mismatch reports as a non-empty string, so it fails the same way as a pixel mismatch.
    if (a.size() != b.size())
        return "sizes differ";
    int count = 0, firstX = 0, firstY = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y) && count++ == 0) {
                // The post-increment in the condition is true only for the first differing pixel,
                // so firstX and firstY keep the earliest difference in row order while count still
                // counts every one.
                firstX = x;
                firstY = y;
            }
    // Callers compare the result with "", so identical images pass and any difference prints its
    // count and first position in the failure message.
    if (count == 0)
        return {};
    return std::to_string(count) + " pixels, the first at " + std::to_string(firstX) + "," +
        std::to_string(firstY);
}

// Strips of uneven widths (a 700-pixel chart in seven), forced on charts
// of any size.
const QSize kSize(700, 420);
// Differs from kOnePainter only in its last value, 7 against 1; the picture rendered under
// kOnePainter is the reference every strip picture must match.
constexpr charts::StripPolicy kStrips{50, 0, 7};
constexpr charts::StripPolicy kOnePainter{50, 0, 1};

// The strip policy is global state set through charts::SetStripPolicy, so every render must set it
// first and each test must put it back.
class ChartStripsTest : public ::testing::Test {
protected:
    // Restores the default-constructed policy so a forced policy never leaks into later tests in
    // the same run.
    void TearDown() override { charts::SetStripPolicy({}); }

    // 20,000 dated futures trades, analysed once for every test.
    static MarketSystem& DenseSystem()
    {
        // Function-local statics build the 20,000-trade system once, on the first call, and every
        // later test in this fixture reads that same object.
        static MarketSystem ms;
        // The comma expression runs the fixture for its side effect and stores true, so the
        // initialisation happens exactly once.
        static const bool ready = (AnalysedDatedFuturesTrades(ms, 20000, -600.0), true);
        (void)ready;
        return ms;
    }
    static KEQ2ChartFormat MarkersFormat()
    {
        KEQ2ChartFormat format;
        format.showMarkers = 1;
        return format;
    }

    // The chart is copied and the format taken by value, so each render starts from the same
    // prepared state whatever RenderChartImage does to the objects it is given.
    template <class Chart, class Model, class Format>
    QImage Render(const charts::StripPolicy& policy, const Chart& prepared, Model& model,
                  Format format)
    {
        charts::SetStripPolicy(policy);
        Chart chart = prepared;
        return charts::RenderChartImage(kSize, chart, model, format);
    }

    template <class Chart, class Model, class Format>
    void ExpectSamePicture(const Chart& chart, Model& model, const Format& format,
                           const std::string& what)
    {
        // Both pictures come from the same chart, model and format; only the global policy differs
        // between the two calls.
        const QImage strips = Render(kStrips, chart, model, format);
        const QImage one = Render(kOnePainter, chart, model, format);
        EXPECT_EQ(Differences(strips, one), "") << what;
        // Something was drawn across the strips.
        int curve = 0;
        // Counting exact equity-coloured pixels guards against two blank pictures, which would
        // compare equal; more than 300 shows the curve crossed the plot.
        const QRgb equity = charts::ToQColor(format.equityColor).rgb();
        for (int y = 0; y < one.height(); ++y)
            for (int x = 0; x < one.width(); ++x)
                curve += one.pixel(x, y) == equity ? 1 : 0;
        EXPECT_GT(curve, 300) << what;
    }
};

// trades chooses the model: 60 selects the small system built in the test, any other value the
// shared dense one.
struct Case {
    const char* name;
    int trades;
    std::function<void(KEQ2ChartFormat&, KEQ2Chart&)> prepare;
};

TEST_F(ChartStripsTest, MarketSystemChartIsOnePainterPicture)
{
    // The dense system is shared through DenseSystem; the 60-trade one is built fresh here for the
    // sparse cases.
    MarketSystem& many = DenseSystem();
    MarketSystem few;
    AnalysedDatedFuturesTrades(few, 60, -600.0);
    const Case cases[] = {
        {"dense curve, area, ideal and bars", 20000, [](KEQ2ChartFormat&, KEQ2Chart&) {}},
        {"dense markers and new highs", 20000,
         [](KEQ2ChartFormat& f, KEQ2Chart&) {
             f.showMarkers = 1;
             f.showNewHighs = 1;
         }},
        {"moving average without area, by date", 20000,
         [](KEQ2ChartFormat& f, KEQ2Chart&) {
             f.fillArea = 0;
             f.showMovingAverage = 1;
             f.plotType = 1;
         }},
        {"zoomed", 20000,
         [](KEQ2ChartFormat& f, KEQ2Chart& chart) {
             f.showMarkers = 1;
             chart.equityZoom = chart.sizeZoom = 1;
             chart.zoomFirstTrade = 5000;
             chart.zoomLastTrade = 12000;
             chart.zoomEquityLow = 100000.0;
             chart.zoomEquityHigh = 400000.0;
             chart.zoomSizeLow = 0;
             chart.zoomSizeHigh = 2;
         }},
        {"smoothed curve with markers and a data tip across strips", 60,
         [](KEQ2ChartFormat& f, KEQ2Chart& chart) {
             f.showMarkers = 1;
             f.showMovingAverage = 1;
             chart.dataTipShown = 1;
             chart.crosshair = {301, 150};
             chart.tipBox = {180, 120, 330, 215};
             chart.tip.trade = "Trade: 31";
             chart.tip.account = "Account: 123,456.78";
             chart.tip.position = "Position Size: 3";
         }},
        {"log scale", 60, [](KEQ2ChartFormat& f, KEQ2Chart&) { f.logScale = 1; }},
        {"one-pixel lines, zoomed", 20000,
         [](KEQ2ChartFormat& f, KEQ2Chart& chart) {
             f.equityWidth = f.maWidth = f.idealWidth = 15;
             f.showMovingAverage = 1;
             chart.equityZoom = 1;
             chart.zoomFirstTrade = 9000;
             chart.zoomLastTrade = 9400;
             chart.zoomEquityLow = 100000.0;
             chart.zoomEquityHigh = 900000.0;
         }},
        {"one-pixel lines, sparse", 60,
         [](KEQ2ChartFormat& f, KEQ2Chart&) {
             f.equityWidth = f.maWidth = f.idealWidth = 15;
             f.showMovingAverage = 1;
         }},
    };
    for (const Case& c : cases) {
        MarketSystem& ms = c.trades == 60 ? few : many;
        KEQ2ChartFormat format;
        KEQ2Chart chart;
        c.prepare(format, chart);
        // CopyFormat runs after prepare so the format changes made by each case reach the chart
        // before rendering.
        chart.CopyFormat(format, ms.sequence);
        ExpectSamePicture(chart, ms, format, c.name);
    }
}

TEST_F(ChartStripsTest, PortfolioChartIsOnePainterPicture)
{
    Portfolio portfolio;
    ChartedDatedFuturesPortfolio(portfolio, {"/data/a.keq", "/data/b.keq", "/data/c.keq"},
                                 {3000, 3000, 3000}, {-600.0, -560.0, -520.0});
    // Runs once with markers off and once with them on.
    for (int markers = 0; markers <= 1; ++markers) {
        PortChartFormat format;
        format.showMarkers = markers;
        PortChart chart;
        chart.CopyFormat(format, portfolio.combined.sequence);
        ExpectSamePicture(chart, portfolio, format, markers ? "markers" : "curves and bars");
    }
}

// A chart drawn inside a larger image, off its corner and through a
// shifted painter, by strips that start at neither edge.
TEST_F(ChartStripsTest, ChartOffTheImageCornerIsOnePainterPicture)
{
    MarketSystem& ms = DenseSystem();
    KEQ2ChartFormat format = MarkersFormat();
    KEQ2Chart prepared;
    prepared.CopyFormat(format, ms.sequence);
    // With the painter translated by (5,3), this area covers device pixels x 18 to 667 and y 10 to
    // 389, which the checks at the end probe.
    const QRect area(13, 7, 650, 380);
    auto render = [&](const charts::StripPolicy& policy) {
        charts::SetStripPolicy(policy);
        // A green fill marks every pixel the chart never touched.
        QImage image(700, 420, QImage::Format_RGB32);
        image.fill(Qt::green);
        QPainter painter(&image);
        painter.translate(5, 3);
        KEQ2Chart chart = prepared;
        KEQ2ChartFormat f = format;
        charts::PaintChart(painter, area, chart, ms, f);
        return image;
    };
    // Five strips rather than kStrips' seven, over an area that begins neither at the image's
    // corner nor at its edge.
    const QImage strips = render({50, 0, 5});
    const QImage one = render(kOnePainter);
    EXPECT_EQ(Differences(strips, one), "");
    // Nothing outside the chart's own rectangle was drawn.
    EXPECT_EQ(strips.pixel(17, 9), QColor(Qt::green).rgb());
    // 18 + 650 = 668 is the first column past the chart's right edge.
    EXPECT_EQ(strips.pixel(18 + 650, 200), QColor(Qt::green).rgb());
    EXPECT_NE(strips.pixel(18, 10), QColor(Qt::green).rgb());
}

// Two pictures painted at once from two threads, each in strips sharing
// the one pool of strip threads, come out as one painter draws them.
TEST_F(ChartStripsTest, TwoChartsPaintedAtOnceAreOnePainterPictures)
{
    MarketSystem& ms = DenseSystem();
    KEQ2ChartFormat format = MarkersFormat();
    KEQ2Chart prepared;
    prepared.CopyFormat(format, ms.sequence);
    // The reference is painted before strips are forced; the policy is then set once, before the
    // threads start, so both threads render under the same global policy.
    const QImage one = Render(kOnePainter, prepared, ms, format);
    charts::SetStripPolicy(kStrips);
    QImage pictures[2];
    {
        std::vector<std::thread> painters;
        for (QImage& picture : pictures)
            painters.emplace_back([&] {
                KEQ2Chart chart = prepared;
                KEQ2ChartFormat f = format;
                picture = charts::RenderChartImage(kSize, chart, ms, f);
            });
        // Joining inside the block ensures both images are complete before they are compared.
        for (std::thread& t : painters)
            t.join();
    }
    for (const QImage& picture : pictures)
        EXPECT_EQ(Differences(picture, one), "");
}

// A long curve seen through a narrow window, drawn by the canvas (which
// strokes only the points near the window) and by the painter whole.
TEST(ChartCanvasTest, CurveDrawnWhereVisibleCoversTheSamePixels)
{
    struct Pen {
        double width;
        bool smoothed;
        int points; // a curve of more than 1,000 points is drawn unsmoothed
    };
    // 900 and 3000 points straddle the 1,000-point limit, so smoothing is tested both where it
    // applies and where it is dropped.
    const Pen pens[] = {{1.0, true, 900},
                        {2.0, true, 900},
                        {2.0, true, 3000},
                        {2.0, false, 3000},
                        {3.0, false, 3000}};
    // A narrow middle window, a wide horizontal band, and one lying wholly left of the image,
    // where neither drawing should mark any pixel.
    const QRectF windows[] = {QRectF(140, 0, 90, 200), QRectF(0, 30, 300, 100),
                              QRectF(-50, 0, 20, 200)};
    for (const Pen& pen : pens)
        for (const QRectF& window : windows) {
            // Left to right, across the window and far past it.
            std::vector<CanvasPoint> points;
            // x runs from -400 to about 800 in 1200 / points steps, for example 1.33 pixels for
            // 900 points, so most of the curve lies outside the 300-pixel image.
            const double step = 1200.0 / pen.points;
            for (int i = 0; i < pen.points; ++i)
                points.push_back(
                    {-400.0 + i * step, 100.0 + 80.0 * std::sin(i * 0.37) * std::cos(i * 0.011)});
            QImage canvasImage(300, 200, QImage::Format_ARGB32_Premultiplied);
            canvasImage.fill(Qt::white);
            // The copy gives both drawings the same white start.
            QImage wholeImage = canvasImage.copy();
            {
                QPainter painter(&canvasImage);
                painter.setClipRect(window);
                charts::QtChartCanvas canvas(painter);
                canvas.setSmoothing(pen.smoothed);
                canvas.setPen(0x800000, pen.width, PenStyle::Solid, false, 0);
                // The painter's scope ends right after drawing, so the image is finished before it
                // is compared.
                canvas.drawPolyline(points.data(), points.size());
            }
            {
                QPainter painter(&wholeImage);
                painter.setClipRect(window);
                // The reference antialiases only for smoothed curves of at most 1,000 points, and
                // uses flat caps with round or bevel joins, so its stroke matches what the canvas
                // is expected to draw for each pen.
                painter.setRenderHint(QPainter::Antialiasing, pen.smoothed && pen.points <= 1000);
                QPen qpen(charts::ToQColor(0x800000));
                qpen.setWidthF(pen.width);
                qpen.setCapStyle(Qt::FlatCap);
                qpen.setJoinStyle(pen.smoothed ? Qt::RoundJoin : Qt::BevelJoin);
                painter.setPen(qpen);
                QPolygonF line;
                for (const CanvasPoint& p : points)
                    line.append(QPointF(p.x, p.y));
                painter.drawPolyline(line);
            }
            EXPECT_EQ(Differences(canvasImage, wholeImage), "")
                << "width " << pen.width << (pen.smoothed ? " smoothed, " : ", ") << pen.points
                << " points, window at " << window.left();
        }
}

} // namespace
} // namespace keq::test
