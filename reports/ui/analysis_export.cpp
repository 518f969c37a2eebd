/*
 * Builds the markup of every analysis section for a market system or a portfolio and passes the
 * laid-out reports to the export dialog. Each section builder fills one string vector, reached
 * through a lambda that appends an empty section and returns it. ExportSections then lays every
 * section out with fixed page metrics and a character-count measurer. The analysis commands do
 * nothing while the run is busy. After a file is written, they free the per-trade caches that
 * building the equity table filled.
 */
#include "reports/ui/analysis_export.h"

#include <QString>
#include <QWidget>

#include "charts/core/chart_format.h"
#include "engine/market_system.h"
#include "framework/document_interfaces.h"
#include "portfolio/portfolio.h"
#include "reports/monte_carlo_report.h"
#include "reports/optimisation_report.h"
#include "reports/performance_report.h"
#include "reports/period_returns_report.h"
#include "reports/portfolio_monte_carlo_report.h"
#include "reports/portfolio_optimisation_report.h"
#include "reports/portfolio_reports.h"
#include "reports/portfolio_tables_report.h"
#include "reports/settings_report.h"
#include "reports/significance_reports.h"
#include "reports/trade_tables_report.h"
#include "reports/ui/report_painter.h"
#include "trades/shared_functions.h"

namespace keq::ui {

namespace {

// With an empty document title the dialog title is the base alone; otherwise it is the base, a
// colon and the file-name part that GetFileName takes from the title.
QString TitleFor(const QString& base, AnalysisDocument& doc)
{
    const std::string title = doc.documentTitle();
    return title.empty() ? base : base + QStringLiteral(": ") + ToQString(GetFileName(title));
}

// Lays every section out with the export metrics and writes them to one
// file the user chooses (the file takes the cells alone, so character
// counts measure well enough).
int ExportSections(QWidget* parent, const QString& title,
                   const std::vector<std::vector<std::string>>& sections, Lcid lcid)
{
    const CharacterCountMeasurer measurer;
    // The vector is sized before any pointer is taken. Pointers into it stay valid only because it
    // never grows afterwards; a push_back that reallocated would leave them dangling.
    std::vector<Report> reports(sections.size());
    std::vector<const Report*> pointers;
    for (size_t i = 0; i < sections.size(); ++i) {
        reports[i].SetPageMetrics(5, 5, 10, 600, 10, 10, std::string(), lcid);
        // Layout takes height before width, so each section is laid out 400 high and 500 wide.
        reports[i].Layout(sections[i], 400, 500, measurer);
        pointers.push_back(&reports[i]);
    }
    // The result is what the dialog reports; the callers treat nonzero as a written file.
    return ExportReportsWithDialog(parent, title, pointers);
}

} // namespace

ReportDocumentInfo ReportInfoOf(AnalysisDocument& doc, const KEQ2ChartFormat& format)
{
    ReportDocumentInfo info;
    info.path = doc.documentPath();
    // The format keeps the auto-title flag as an integer; any nonzero value means on.
    info.autoTitle = format.autoTitle != 0;
    info.title = format.title;
    return info;
}

std::vector<std::vector<std::string>> MarketSystemAnalysisSections(MarketSystem& ms,
                                                                   const ReportDocumentInfo& info)
{
    std::vector<std::vector<std::string>> out;
    // Each call appends a fresh empty section and returns a reference to it. A builder finishes
    // with its reference before the next call appends again.
    auto next = [&out]() -> std::vector<std::string>& { return out.emplace_back(); };
    BuildSettingsReport(ms, info, next());
    BuildPerformanceReport(ms, next());
    BuildPeriodReturnsReport(ms, next());
    BuildEquityTable(ms, next());
    // The optimisation loop writes the method into this analysis, so it is taken by non-const
    // reference.
    Analysis& a = ms.analysis;
    if (a.monteCarloValid)
        BuildMonteCarloReport(ms, info, next());
    // BuildOptimizationReport reports the current method. The loop sets each stored method in
    // turn, and the saved value is put back after the loop.
    const int32_t current = a.psMethod;
    // The bound is both 15 and the number of stored all-trades results, so a shorter list stops
    // the loop early.
    for (int method = 0; method <= 15 && method < static_cast<int>(a.optimAllTrades.size());
         ++method) {
        // A method is skipped only when neither its all-trades run nor its walk-forward run holds
        // a result.
        if (!a.optimAllTrades[static_cast<size_t>(method)].resultPresent &&
            !a.optimWalkForward[static_cast<size_t>(method)].resultPresent)
            continue;
        a.psMethod = method;
        BuildOptimizationReport(ms, info, next());
    }
    a.psMethod = current;
    if (a.runsTestDone)
        BuildDependencyReport(a, next());
    if (a.tTestDone)
        BuildSignificanceTestReport(a, next());
    return out;
}

std::vector<std::vector<std::string>>
PortfolioAnalysisSections(Portfolio& p, const ReportDocumentInfo& info, int documentVersion)
{
    std::vector<std::vector<std::string>> out;
    auto next = [&out]() -> std::vector<std::string>& { return out.emplace_back(); };
    BuildPortfolioSettingsReport(p, info, next());
    BuildPortfolioPerformanceReport(p, next());
    BuildPortfolioPeriodReturnsReport(p, next());
    BuildPortfolioEquityTable(p, next());
    BuildSystemResultsReport(p, next());
    // Monte Carlo, dependency and significance sections read the combined system's analysis, not
    // any member's.
    const Analysis& a = p.combined.analysis;
    if (a.monteCarloValid)
        BuildPortfolioMonteCarloReport(p, info, next());
    if (p.optData.hasResult)
        BuildPortfolioOptimizationReport(p, info, documentVersion, next());
    if (a.runsTestDone)
        BuildDependencyReport(a, next());
    if (a.tTestDone)
        BuildSignificanceTestReport(a, next());
    return out;
}

int ExportMarketSystemAnalysisReport(QWidget* parent, MarketSystemDocument& doc)
{
    MarketSystem& ms = doc.system();
    // A nonzero busy count means a run is working on the system. The command then returns 0
    // without opening a dialog.
    if (ms.busy.load() != 0)
        return 0;
    const auto sections =
        MarketSystemAnalysisSections(ms, ReportInfoOf(doc, doc.chartFormatRecord()));
    const int written = ExportSections(
        parent, TitleFor(QStringLiteral("Export Analysis Report"), doc), sections, ms.accountLcid);
    // A cancelled or failed export keeps the caches, so an open equity table need not rebuild
    // them.
    if (written)
        ms.FreeTradeCache();
    return written;
}

int ExportPortfolioAnalysisReport(QWidget* parent, PortfolioDocument& doc, int documentVersion)
{
    Portfolio& p = doc.portfolioObject();
    if (p.combined.busy.load() != 0)
        return 0;
    const auto sections =
        PortfolioAnalysisSections(p, ReportInfoOf(doc, doc.chartFormatRecord()), documentVersion);
    const int written =
        ExportSections(parent, TitleFor(QStringLiteral("Export Portfolio Analysis Report"), doc),
                       sections, p.combined.accountLcid);
    if (written)
        for (MarketSystem& member : p.members)
            member.FreeTradeCache();
    return written;
}

int ExportTradeData(QWidget* parent, MarketSystemDocument& doc)
{
    MarketSystem& ms = doc.system();
    // The trade export is a single section holding the trade data table.
    std::vector<std::vector<std::string>> sections(1);
    BuildTradeDataTable(ms, sections[0]);
    return ExportSections(parent, TitleFor(QStringLiteral("Export Trades"), doc), sections,
                          ms.accountLcid);
}

} // namespace keq::ui
