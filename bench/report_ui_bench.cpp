// The report windows on the screen's font engine: the market-system
// results window built and laid out for a 10,000-trade document, the
// equity table of 100,000 trades opened, and one screenful of its grid
// cells read (all the grid formats while scrolling).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QObject>

#include "charts/core/chart_format.h"
#include "engine/market_system.h"
#include "framework/document_interfaces.h"
#include "reports/ui/equity_table_windows.h"
#include "reports/ui/results_windows.h"
#include "support/market_system_fixtures.h"

namespace {

using namespace keq;

class BenchDocument : public QObject, public ui::MarketSystemDocument {
public:
    explicit BenchDocument(int trades)
    {
        test::LoadDatedFuturesTrades(ms, trades, -600);
        ms.analysis.psMethod = kPSFixedRisk;
        int32_t error = 0;
        ms.CalcEquity(error);
        ms.RunDependencyAnalysis();
        ms.analysis.TestAverageTrade();
    }
    std::string documentTitle() const override { return "Breakout.keq"; }
    std::string documentPath() const override { return "/home/u/Breakout.keq"; }
    void markModified() override { }
    void updateViews() override { }
    void postFrameRefresh() override { }
    int& setupPageIndex() override { return page; }
    int& dependencyPageIndex() override { return page; }
    int& formatPageIndex() override { return page; }
    int& positionSizingPageIndex() override { return page; }
    int& redrawOnlyFlag() override { return flag; }
    int& reloadChangedFlag() override { return flag; }
    int& refreshPanesFlag() override { return flag; }
    int& showMonteCarloResultsFlag() override { return flag; }
    std::vector<int32_t>& summaryMetricList() override { return metrics; }
    MarketSystem& system() override { return ms; }
    KEQ2ChartFormat& chartFormatRecord() override { return format; }

    MarketSystem ms;
    KEQ2ChartFormat format;
    int page = 0;
    int flag = 0;
    std::vector<int32_t> metrics;
};

BenchDocument& Document(int trades)
{
    static BenchDocument* small = new BenchDocument(10000);
    static BenchDocument* large = trades > 10000 ? new BenchDocument(100000) : nullptr;
    return trades > 10000 ? *large : *small;
}

void BM_ResultsWindowBuild10k(benchmark::State& state)
{
    BenchDocument& doc = Document(10000);
    ui::SimResultsDialog window;
    window.resize(900, 600);
    window.Open(&doc);
    for (auto _ : state) {
        window.BuildReports(&doc);
        benchmark::DoNotOptimize(window.report(1).widest);
    }
}
BENCHMARK(BM_ResultsWindowBuild10k)->Unit(benchmark::kMillisecond);

void BM_EquityTableOpen100k(benchmark::State& state)
{
    BenchDocument& doc = Document(100000);
    for (auto _ : state) {
        ui::TradeViewDialog window;
        window.BuildTable(&doc);
        benchmark::DoNotOptimize(window.rows());
    }
}
BENCHMARK(BM_EquityTableOpen100k)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_EquityTableScreenOfCells100k(benchmark::State& state)
{
    BenchDocument& doc = Document(100000);
    ui::TradeViewDialog window;
    window.BuildTable(&doc);
    int top = 0;
    for (auto _ : state) {
        for (int r = top; r < top + 40; ++r)
            for (int c = 0; c < window.columns(); ++c)
                benchmark::DoNotOptimize(window.cellText(r, c));
        top = (top + 997) % (window.rows() - 40);
    }
    state.SetItemsProcessed(state.iterations() * 40 * window.columns());
}
BENCHMARK(BM_EquityTableScreenOfCells100k)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
