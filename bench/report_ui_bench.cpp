// The report windows on the screen's font engine: the market-system
// results window opened, and rebuilt, for a 10,000-trade document, the
// equity tables of 100,000 trades (one market system, or a portfolio of
// 10 members of 10,000) opened, and one screenful of grid cells read (all
// the grid formats while scrolling).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QObject>

#include "charts/core/chart_format.h"
#include "engine/market_system.h"
#include "engine/ps_texts.h"
#include "framework/document_interfaces.h"
#include "portfolio/portfolio.h"
#include "reports/ui/equity_table_windows.h"
#include "reports/ui/results_windows.h"
#include "support/market_system_fixtures.h"

namespace {

using namespace keq;

// A document of kind `Interface` that does nothing but hold its analysis.
template <class Interface>
class BenchDocumentOf : public QObject, public Interface {
public:
    // These notifications do nothing, so any call a window makes to them adds no work to the timed
    // code.
    void markModified() override { }
    void updateViews() override { }
    void postFrameRefresh() override { }
    // Every page-index accessor returns a reference to the one field page, and every flag accessor
    // the one field flag, so a write through one of them is seen through all the others of its
    // kind.
    int& setupPageIndex() override { return page; }
    int& dependencyPageIndex() override { return page; }
    int& formatPageIndex() override { return page; }
    int& positionSizingPageIndex() override { return page; }
    int& redrawOnlyFlag() override { return flag; }
    int& reloadChangedFlag() override { return flag; }
    int& refreshPanesFlag() override { return flag; }
    int& showMonteCarloResultsFlag() override { return flag; }
    // The metric list starts empty and stays so unless a window fills it.
    std::vector<int32_t>& summaryMetricList() override { return metrics; }

    int page = 0;
    int flag = 0;
    std::vector<int32_t> metrics;
};

// A market-system document whose trades and results are computed once, in its constructor, before
// any timing starts.
class BenchDocument : public BenchDocumentOf<ui::MarketSystemDocument> {
public:
    explicit BenchDocument(int trades)
    {
        test::LoadDatedFuturesTrades(ms, trades, -600);
        ms.analysis.psMethod = kPSFixedRisk;
        // Equity, the dependency analysis and the t-test are run here, so the windows find
        // finished results and the timed loops measure only building and laying out.
        int32_t error = 0;
        ms.CalcEquity(error);
        ms.RunDependencyAnalysis();
        ms.analysis.TestAverageTrade();
    }
    // Title and path are fixed strings, so headings and captions have the same length on every
    // run.
    std::string documentTitle() const override { return "Breakout.keq"; }
    std::string documentPath() const override { return "/home/u/Breakout.keq"; }
    MarketSystem& system() override { return ms; }
    KEQ2ChartFormat& chartFormatRecord() override { return format; }

    MarketSystem ms;
    KEQ2ChartFormat format;
};

class BenchPortfolio : public BenchDocumentOf<ui::PortfolioDocument> {
public:
    // A portfolio of members that each hold the same dated futures trades from the fixture, each
    // on Fixed Risk 1 %.
    BenchPortfolio(int members, int tradesPerMember)
    {
        std::vector<std::string> paths;
        for (int j = 0; j < members; ++j)
            paths.push_back(std::to_string(j) + ".keq");
        pf.SetMarketSystems(members, 0, paths, std::vector<int32_t>(members, 1));
        for (int j = 0; j < members; ++j) {
            MarketSystem& ms = pf.members[static_cast<size_t>(j)];
            test::LoadDatedFuturesTrades(ms, tradesPerMember, -600);
            // The member index is set before AppendTrades, so every trade copied into the combined
            // list carries the number of its member.
            for (Trade& t : ms.sequence.trades)
                t.memberIndex = j;
            ms.analysis.psMethod = kPSFixedRisk;
            pf.combined.AppendTrades(ms);
            MSSettings& e = pf.settings.Member(j);
            e.method = kPSFixedRisk;
            e.parameterSource = kPSSourceUser;
            e.parameters[0][kPSFixedRisk] = 1.0;
        }
        // With 10 members of 10,000 trades, the simulation here walks 100,000 combined trades
        // once, so the equity table finds results already made.
        pf.combined.analysis.startingEquity = 1000000;
        int32_t error = 0;
        pf.Simulate(error);
    }
    std::string documentTitle() const override { return "Futures.kpf"; }
    std::string documentPath() const override { return "/home/u/Futures.kpf"; }
    Portfolio& portfolioObject() override { return pf; }
    PortChartFormat& chartFormatRecord() override { return format; }
    void postPortfolioChanged() override { }

    Portfolio pf;
    PortChartFormat format;
};

// Each document is made when a benchmark first asks for it, whatever ran
// before.
BenchDocument& Document(int trades)
{
    // Any count above 10,000 gets the 100,000-trade document; every other count gets the
    // 10,000-trade one. Each is built on its first request and kept for the rest of the process.
    if (trades > 10000) {
        static BenchDocument* large = new BenchDocument(100000);
        return *large;
    }
    static BenchDocument* small = new BenchDocument(10000);
    return *small;
}

void BM_ResultsWindowBuild10k(benchmark::State& state)
{
    BenchDocument& doc = Document(10000);
    // The window is opened once outside the loop, so only BuildReports is timed, on a window that
    // has already measured its text.
    ui::SimResultsDialog window;
    window.resize(900, 600);
    window.Open(&doc);
    for (auto _ : state) {
        window.BuildReports(&doc);
        // Reading the second report's widest value keeps the rebuild from being optimised away.
        benchmark::DoNotOptimize(window.report(1).widest);
    }
}
BENCHMARK(BM_ResultsWindowBuild10k)->Unit(benchmark::kMillisecond);

// A new window each time: no text measured before.
void BM_ResultsWindowOpen10k(benchmark::State& state)
{
    BenchDocument& doc = Document(10000);
    for (auto _ : state) {
        // Construction, sizing and Open are all inside the loop, so each iteration pays for a
        // window's first text measurement.
        ui::SimResultsDialog window;
        window.resize(900, 600);
        window.Open(&doc);
        benchmark::DoNotOptimize(window.report(1).widest);
    }
}
BENCHMARK(BM_ResultsWindowOpen10k)->Unit(benchmark::kMillisecond);

void BM_EquityTableOpen100k(benchmark::State& state)
{
    BenchDocument& doc = Document(100000);
    // The first grid of a process also loads the fixed-pitch font.
    ui::TradeViewDialog().BuildTable(&Document(10000));
    for (auto _ : state) {
        ui::TradeViewDialog window;
        window.BuildTable(&doc);
        benchmark::DoNotOptimize(window.rows());
    }
}
// Three fixed iterations, since each one builds a whole 100,000-row table.
BENCHMARK(BM_EquityTableOpen100k)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PortfolioEquityTableOpen10x10k(benchmark::State& state)
{
    // Built on the first run of this benchmark and kept: 10 members of 10,000 trades, 100,000
    // combined trades.
    static BenchPortfolio* doc = new BenchPortfolio(10, 10000);
    ui::TradeViewDialog().BuildTable(&Document(10000));
    for (auto _ : state) {
        ui::PortTradeViewDlg window;
        window.BuildTable(doc);
        benchmark::DoNotOptimize(window.rows());
    }
    // The rows counter reports the combined sequence's order length, the number of trades the
    // portfolio table lists.
    state.counters["rows"] = static_cast<double>(doc->pf.combined.sequence.orderLength);
}
BENCHMARK(BM_PortfolioEquityTableOpen10x10k)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_EquityTableScreenOfCells100k(benchmark::State& state)
{
    BenchDocument& doc = Document(100000);
    ui::TradeViewDialog window;
    window.BuildTable(&doc);
    int top = 0;
    for (auto _ : state) {
        // Forty rows stand for one screenful; every column of each is read.
        for (int r = top; r < top + 40; ++r)
            for (int c = 0; c < window.columns(); ++c)
                benchmark::DoNotOptimize(window.cellText(r, c));
        // The top row moves 997 rows per iteration and wraps modulo rows minus 40, so r stays
        // below rows: 0, 997, 1994 and so on. The table must have more than 40 rows for this step.
        top = (top + 997) % (window.rows() - 40);
    }
    // Items are cells: 40 rows times the column count per iteration.
    state.SetItemsProcessed(state.iterations() * 40 * window.columns());
}
BENCHMARK(BM_EquityTableScreenOfCells100k)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Offscreen is set only when no platform is already chosen, so a platform given in the
    // environment is kept.
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application object is made before any benchmark runs, since every benchmark here
    // constructs windows.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
