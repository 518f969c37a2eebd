// Painting the equity chart: a 100,000-trade market system into a
// 1920 x 1080 image (layout and drawing, as a paint does), and the layout
// alone (what a resize costs before the drawing; no analysis is rerun).
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "charts/chart_paint.h"
#include "charts/qt_chart_canvas.h"
#include "engine/market_system.h"
#include "support/market_system_fixtures.h"

namespace {

keq::MarketSystem& LargeSystem()
{
    static keq::MarketSystem ms;
    static bool ready = false;
    if (!ready) {
        keq::test::LoadDatedFuturesTrades(ms, 100000, -600.0);
        ms.CalcLargestLoss();
        ms.CalcKellyAndOptimalF();
        ms.SetDefaultStartingEquity();
        int32_t sizing = 0;
        ms.CalcEquity(sizing);
        ready = true;
    }
    return ms;
}

void BM_PaintMarketSystemChart(benchmark::State& state)
{
    keq::MarketSystem& ms = LargeSystem();
    keq::KEQ2ChartFormat format;
    format.showMarkers = state.range(0) != 0;
    keq::KEQ2Chart chart;
    chart.CopyFormat(format, ms.sequence);
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        keq::charts::PaintChart(painter, image.rect(), chart, ms, format);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_PaintMarketSystemChart)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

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
