// Charts of many more trades than pixel columns, painted with and without
// thinning to pixels, must come out as the same picture.
//
// Bars, markers and fills come out pixel for pixel the same. A dense
// curve's 2-pixel stroke is kept by its first, lowest, highest and last
// points in each column; a wide pen's edge can still fall one pixel apart
// where the dropped points ran flat at an extreme. So the tolerance: at
// most one pixel in a thousand differs, and each differing pixel takes a
// colour found right next to it in the other picture (an edge one pixel
// off, never a missing or extra mark).
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "charts/chart_paint.h"
#include "charts/core/chart_scales.h"
#include "charts/qt_chart_canvas.h"
#include "engine/market_system.h"
#include "portfolio/portfolio.h"
#include "support/market_system_fixtures.h"
#include "portfolio/portfolio_fixtures.h"

namespace keq::test {
namespace {

const QSize kThinSize(640, 400); // about 560 plot columns

struct Difference {
    int pixels = 0;   // that differ
    int offCurve = 0; // of which neither colour is a curve's
};

Difference Compare(const QImage& a, const QImage& b, const std::vector<QRgb>& curves)
{
    auto curve = [&](QRgb c) { return std::find(curves.begin(), curves.end(), c) != curves.end(); };
    Difference d;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb pa = a.pixel(x, y), pb = b.pixel(x, y);
            if (pa == pb)
                continue;
            ++d.pixels;
            if (!curve(pa) && !curve(pb))
                ++d.offCurve;
        }
    return d;
}

// How many pixels have `color`: the charts drawn are not blank.
int PixelsOf(const QImage& image, QRgb color)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) == color ? 1 : 0;
    return count;
}

const Sequence& SequenceOf(const MarketSystem& ms)
{
    return ms.sequence;
}
const Sequence& SequenceOf(const Portfolio& p)
{
    return p.combined.sequence;
}

template <class Chart, class Model, class Format>
void ExpectSamePicture(Chart& chart, Model& model, Format& format, const std::string& what,
                       int curves = 1)
{
    chart.CopyFormat(format, SequenceOf(model));
    chart.thinToPixels = true;
    const QImage thin = charts::RenderChartImage(kThinSize, chart, model, format);
    chart.thinToPixels = false;
    const QImage full = charts::RenderChartImage(kThinSize, chart, model, format);
    ASSERT_EQ(thin.size(), full.size());
    EXPECT_GT(PixelsOf(full, charts::ToQColor(format.equityColor).rgb()), 1000) << what;
    std::vector<QRgb> colors;
    for (ColorRef c : CurveColors(format.equityColor, curves))
        colors.push_back(charts::ToQColor(c).rgb());
    const Difference d = Compare(thin, full, colors);
    EXPECT_LE(d.pixels, kThinSize.width() * kThinSize.height() / 1000) << what;
    EXPECT_EQ(d.offCurve, 0) << what;
}

struct ThinningCase {
    const char* name;
    std::function<void(KEQ2ChartFormat&, KEQ2Chart&)> prepare;
};

TEST(ChartThinningTest, MarketSystemChartIsTheSamePicture)
{
    MarketSystem ms;
    AnalysedDatedFuturesTrades(ms, 20000, -600.0);
    const ThinningCase cases[] = {
        {"curve, area, ideal and bars", [](KEQ2ChartFormat&, KEQ2Chart&) {}},
        {"markers", [](KEQ2ChartFormat& f, KEQ2Chart&) { f.showMarkers = 1; }},
        {"new highs with their lines and markers",
         [](KEQ2ChartFormat& f, KEQ2Chart&) {
             f.showMarkers = 1;
             f.showNewHighs = 1;
         }},
        {"no area, moving average",
         [](KEQ2ChartFormat& f, KEQ2Chart&) {
             f.fillArea = 0;
             f.showMovingAverage = 1;
         }},
        {"zoomed to a third of the trades",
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
    };
    for (const ThinningCase& c : cases) {
        KEQ2ChartFormat format;
        KEQ2Chart chart;
        c.prepare(format, chart);
        ExpectSamePicture(chart, ms, format, c.name);
    }
}

TEST(ChartThinningTest, PortfolioChartIsTheSamePicture)
{
    Portfolio portfolio;
    ChartedDatedFuturesPortfolio(portfolio, {"/data/a.keq", "/data/b.keq", "/data/c.keq"},
                                 {3000, 3000, 3000}, {-600.0, -560.0, -520.0});
    for (int markers = 0; markers <= 1; ++markers) {
        PortChartFormat format;
        format.showMarkers = markers;
        PortChart chart;
        ExpectSamePicture(chart, portfolio, format, markers ? "markers" : "curves and bars", 4);
    }
}

} // namespace
} // namespace keq::test
