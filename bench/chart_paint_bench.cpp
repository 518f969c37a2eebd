// Painting the equity chart: a 100,000-trade market system and a portfolio
// of ten 10,000-trade members into a 1920 x 1080 image (layout and drawing,
// as a paint does), and the layout alone (what a resize costs before the
// drawing; no analysis is rerun).
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "charts/chart_paint.h"
#include "charts/qt_chart_canvas.h"
#include "engine/market_system.h"
#include "portfolio/portfolio.h"
#include "support/market_system_fixtures.h"
#include "portfolio/portfolio_fixtures.h"

namespace {

keq::MarketSystem& LargeSystem()
{
    static keq::MarketSystem ms;
    static bool ready = false;
    if (!ready) {
        keq::test::AnalysedDatedFuturesTrades(ms, 100000, -600.0);
        ready = true;
    }
    return ms;
}

// One paint as a window's paint event does it (a separate function, so a
// profiler can count the instructions of the measured paints alone).
template <class Chart, class Model, class Format>
[[gnu::noinline]] void PaintFrame(QImage& image, Chart& chart, Model& model, Format& format)
{
    QPainter painter(&image);
    keq::charts::PaintChart(painter, image.rect(), chart, model, format);
    benchmark::DoNotOptimize(image.bits());
}

// The first paint loads fonts; a shown window has done it.
template <class Chart, class Model, class Format>
void PaintOnce(QImage& image, Chart& chart, Model& model, Format& format)
{
    QPainter painter(&image);
    keq::charts::PaintChart(painter, image.rect(), chart, model, format);
}

void BM_PaintMarketSystemChart(benchmark::State& state)
{
    keq::MarketSystem& ms = LargeSystem();
    keq::KEQ2ChartFormat format;
    format.showMarkers = state.range(0) != 0;
    keq::KEQ2Chart chart;
    chart.CopyFormat(format, ms.sequence);
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    PaintOnce(image, chart, ms, format);
    for (auto _ : state)
        PaintFrame(image, chart, ms, format);
}
// Wall time: a large chart is painted by several threads at once.
BENCHMARK(BM_PaintMarketSystemChart)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// Ten members of 10,000 trades each, every member's curve and the
// portfolio's charted.
keq::Portfolio& LargePortfolio()
{
    static keq::Portfolio portfolio;
    static bool ready = false;
    if (!ready) {
        constexpr int kMembers = 10;
        std::vector<std::string> paths;
        std::vector<double> lows;
        // Every member earns on average, so the portfolio lives to its last
        // trade and every curve moves across the whole chart (a portfolio
        // that goes flat early thins to almost nothing and flatters the paint).
        for (int i = 0; i < kMembers; ++i) {
            paths.push_back("/data/member" + std::to_string(i) + ".keq");
            lows.push_back(-560.0 - 5.0 * i);
        }
        keq::test::ChartedDatedFuturesPortfolio(portfolio, paths,
                                                std::vector<int32_t>(kMembers, 10000), lows);
        ready = true;
    }
    return portfolio;
}

void BM_PaintPortfolioChart(benchmark::State& state)
{
    keq::Portfolio& portfolio = LargePortfolio();
    keq::PortChartFormat format;
    keq::PortChart chart;
    chart.CopyFormat(format, portfolio.combined.sequence);
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    PaintOnce(image, chart, portfolio, format);
    for (auto _ : state)
        PaintFrame(image, chart, portfolio, format);
}
BENCHMARK(BM_PaintPortfolioChart)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_LayoutOnResize(benchmark::State& state)
{
    keq::MarketSystem& ms = LargeSystem();
    keq::KEQ2ChartFormat format;
    keq::KEQ2Chart chart;
    chart.CopyFormat(format, ms.sequence);
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    keq::charts::QtTextMeasure measure(&image);
    int width = 1200;
    for (auto _ : state) {
        width = width == 1200 ? 1210 : 1200;
        benchmark::DoNotOptimize(chart.Layout(measure, width, 800, 96, 96, ms, format));
    }
}
BENCHMARK(BM_LayoutOnResize)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
