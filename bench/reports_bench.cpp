// The report core on a 10,000-trade dated futures document after one
// recalculation: building and laying out every market-system section (as
// the results window and the analysis export do), and the CSV and HTML
// bytes of the 10,000-row equity table. Text is measured at a fixed width,
// so the numbers are those of the core, not of a font engine.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/market_system.h"
#include "reports/monte_carlo_report.h"
#include "reports/optimisation_report.h"
#include "reports/performance_report.h"
#include "reports/period_returns_report.h"
#include "reports/report.h"
#include "reports/report_export.h"
#include "reports/settings_report.h"
#include "reports/significance_reports.h"
#include "reports/trade_tables_report.h"
#include "support/market_system_fixtures.h"

namespace {

using namespace keq;

// Width is 7 per UTF-8 byte, or 8 when the weight is 700 or more; height is the font's own. A
// regular "Total" measures 35 wide, a bold one 40. A character of several bytes counts once per
// byte.
class FixedMeasurer : public TextMeasurer {
public:
    TextExtent Measure(std::string_view utf8, const ReportFont& font) const override
    {
        return {static_cast<int32_t>(utf8.size()) * (font.weight >= 700 ? 8 : 7), font.height};
    }
};

// Built on the first call and shared by all three benchmarks: 10,000 dated futures trades on Fixed
// Risk, with equity, the dependency analysis and the t-test run once.
MarketSystem& Document()
{
    static MarketSystem* ms = [] {
        auto* m = new MarketSystem;
        test::LoadDatedFuturesTrades(*m, 10000, -600);
        m->analysis.psMethod = kPSFixedRisk;
        int32_t error = 0;
        m->CalcEquity(error);
        m->RunDependencyAnalysis();
        m->analysis.TestAverageTrade();
        return m;
    }();
    return *ms;
}

void BM_BuildAndLayOutAllSections(benchmark::State& state)
{
    MarketSystem& ms = Document();
    const FixedMeasurer measurer;
    const ReportDocumentInfo doc{"/home/u/Breakout.keq", false, "Breakout"};
    // A fixed date is passed to the builders that take one, so their text does not change from run
    // to run.
    const OleDate now = OleDate::fromParts(2026, 1, 2);
    // One line vector is passed to every builder in turn; each section is laid out right after its
    // build, before the next builder is called.
    std::vector<std::string> lines;
    // Nine reports, one per section, kept across iterations and laid out again on each pass.
    std::vector<Report> reports(9);
    for (auto _ : state) {
        BuildSettingsReport(ms, doc, lines);
        reports[0].Layout(lines, 600, 800, measurer);
        BuildPerformanceReport(ms, lines, now);
        reports[1].Layout(lines, 600, 800, measurer);
        BuildPeriodReturnsReport(ms, lines);
        reports[2].Layout(lines, 600, 800, measurer);
        BuildDependencyReport(ms.analysis, lines);
        reports[3].Layout(lines, 600, 800, measurer);
        BuildSignificanceTestReport(ms.analysis, lines);
        reports[4].Layout(lines, 600, 800, measurer);
        BuildOptimizationReport(ms, doc, lines);
        reports[5].Layout(lines, 600, 800, measurer);
        BuildMonteCarloReport(ms, doc, lines);
        reports[6].Layout(lines, 600, 800, measurer);
        BuildEquityTable(ms, lines, now);
        reports[7].Layout(lines, 600, 800, measurer);
        BuildTradeDataTable(ms, lines, now);
        reports[8].Layout(lines, 600, 800, measurer);
        // The last section's widest value keeps the loop from being optimised away.
        benchmark::DoNotOptimize(reports[8].widest);
    }
    // Items are the document's 10,000 trades per iteration, not report lines.
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_BuildAndLayOutAllSections)->Unit(benchmark::kMillisecond);

// Layout alone of the sections built once.
void BM_LayOutAllSections(benchmark::State& state)
{
    MarketSystem& ms = Document();
    const ReportDocumentInfo doc{"/home/u/Breakout.keq", false, "Breakout"};
    const OleDate now = OleDate::fromParts(2026, 1, 2);
    // All nine sections are built once, outside the loop, so the loop times layout alone.
    std::vector<std::vector<std::string>> sections(9);
    BuildSettingsReport(ms, doc, sections[0]);
    BuildPerformanceReport(ms, sections[1], now);
    BuildPeriodReturnsReport(ms, sections[2]);
    BuildDependencyReport(ms.analysis, sections[3]);
    BuildSignificanceTestReport(ms.analysis, sections[4]);
    BuildOptimizationReport(ms, doc, sections[5]);
    BuildMonteCarloReport(ms, doc, sections[6]);
    BuildEquityTable(ms, sections[7], now);
    BuildTradeDataTable(ms, sections[8], now);
    const FixedMeasurer measurer;
    std::vector<Report> reports(sections.size());
    for (auto _ : state) {
        for (size_t i = 0; i < sections.size(); ++i)
            reports[i].Layout(sections[i], 600, 800, measurer);
        benchmark::DoNotOptimize(reports[8].widest);
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_LayOutAllSections)->Unit(benchmark::kMillisecond);

void BM_EquityTableExport(benchmark::State& state)
{
    MarketSystem& ms = Document();
    std::vector<std::string> lines;
    BuildEquityTable(ms, lines, OleDate::fromParts(2026, 1, 2));
    Report report;
    // A single layout before the loop; the timed loop only turns the laid-out report into bytes.
    report.Layout(lines, 600, 800, FixedMeasurer());
    // The benchmark argument holds a ReportExportForm value cast to int: Csv for one run, Html for
    // the other.
    const auto form = static_cast<ReportExportForm>(state.range(0));
    for (auto _ : state) {
        // The export is given a list holding this one report.
        std::string bytes = ReportExportBytes({&report}, form);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_EquityTableExport)
    ->Arg(static_cast<int>(ReportExportForm::Csv))
    ->Arg(static_cast<int>(ReportExportForm::Html))
    ->Unit(benchmark::kMillisecond);

} // namespace
