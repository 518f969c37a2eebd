// The analysis commands of both documents: each opens its sheet, dialog or
// report window on the document, with the update rule it is enabled by.
// The sheets and dialogs do their own applying; the commands only choose
// when they may open.
#include <QApplication>
#include <QPointer>

#include "app/document_views.h"
#include "app/keq_app.h"
#include "app/keq_doc.h"
#include "app/main_frame.h"
#include "app/port_doc.h"
#include "charts/chart_format_sheet.h"
#include "dialogs/create_trades_dlg.h"
#include "dialogs/depend_sheet.h"
#include "dialogs/edit_add_trades_dlg.h"
#include "dialogs/optimisation_dlg.h"
#include "dialogs/parameter_studies_dlg.h"
#include "dialogs/port_ps_sheet.h"
#include "dialogs/port_setup_sheet.h"
#include "dialogs/port_trade_size_dlg.h"
#include "dialogs/pos_size_sheet.h"
#include "dialogs/setup_sheet.h"
#include "dialogs/trade_risks_dlg.h"
#include "dialogs/trade_size_dlg.h"
#include "engine/ps_method.h"
#include "reports/monte_carlo_report.h"
#include "reports/optimisation_report.h"
#include "reports/portfolio_monte_carlo_report.h"
#include "reports/portfolio_optimisation_report.h"
#include "reports/settings_report.h"
#include "reports/ui/results_windows.h"
#include "resources/command_ids.h"
#include "resources/resources.h"
#include "trades/shared_functions.h"

namespace keq::app {

namespace {

// The parent of every sheet, dialog and report opened here is the main frame's instance, whichever
// view asked for it.
QWidget* Parent()
{
    return MainFrame::instance();
}

// Four methods count as having nothing to optimise; every other value, including one outside the
// known methods, counts as optimisable.
bool Optimisable(int32_t method)
{
    return method != kPSNone && method != kPSKellyFormula && method != kPSOptimalF &&
        method != kPSMaxPossible;
}

// "Caption" or "Caption: file name".
QString ReportCaption(const char* base, const ui::Document& doc)
{
    // With an empty path (an untitled document) the caption is the base alone; otherwise ": " and
    // the file name follow, e.g. "Optimization Results: name.keq".
    QString caption = QString::fromLatin1(base);
    if (!doc.path().isEmpty())
        caption +=
            QStringLiteral(": ") + QString::fromStdString(GetFileName(doc.path().toStdString()));
    return caption;
}

ReportDocumentInfo InfoOf(const ui::Document& doc, const KEQ2ChartFormat& format)
{
    ReportDocumentInfo info;
    info.path = doc.path().toStdString();
    // Any nonzero autoTitle reads as true; the title is copied either way, and the report builder
    // chooses which to use.
    info.autoTitle = format.autoTitle != 0;
    info.title = format.title;
    return info;
}

void ShowReport(std::vector<std::string> lines, Lcid lcid, const QString& caption, int iconId)
{
    // Modal: exec returns only after the window closes, so `lines` lives as long as the window
    // needs it.
    ui::KEQReportDlgNoTabs window(std::move(lines), lcid, caption, Parent(), iconId);
    window.exec();
}

} // namespace

// Each onCommand pairs a handler with the rule that enables it; `notBusy` only needs the document
// idle, while `analysis` also needs at least one trade in the order.
void KEQDoc::registerAnalysisCommands()
{
    using ui::CommandState;
    auto notBusy = [this](CommandState& s) { s.enabled = !isBusy(); };
    auto analysis = [this](CommandState& s) {
        s.enabled = !isBusy() && marketSystem.sequence.orderLength >= 1;
    };
    onCommand(
        cmd::kFormatChart,
        [this] { charts::RunChartFormatSheet(*this, ChartWidthScale(this), Parent()); }, analysis);
    onCommand(
        cmd::kAnalysisSetup, [this] { ui::RunAnalysisSetupSheet(*this, Parent()); }, notBusy);
    onCommand(
        cmd::kAnalysisPositionSizing, [this] { ui::RunPositionSizingSheet(*this, Parent()); },
        notBusy);
    onCommand(
        cmd::kAnalysisDependencyRules, [this] { ui::RunDependencyRulesSheet(*this, Parent()); },
        analysis);
    onCommand(
        cmd::kAnalysisParameterStudies, [this] { ui::RunParameterStudies(*this, Parent()); },
        analysis);
    onCommand(
        cmd::kAnalysisTradeSize, [this] { ui::RunTradeSizeDialog(*this, Parent()); }, notBusy);
    onCommand(
        cmd::kTradesEditAdd, [this] { ui::RunEditAddTradesDialog(*this, Parent()); }, notBusy);
    onCommand(
        cmd::kTradesCreateFromStatistics,
        [this] {
            ui::RunCreateTradesDialog(*this, Parent(), [] {
                // Opens the equity table; never closes an open one.
                MainFrame* frame = MainFrame::instance();
                // The equity table's checked state is read first, so the command is routed only
                // while the table is not shown.
                if (frame && !frame->commandState(cmd::kViewEquityTable).checked)
                    frame->routeCommand(cmd::kViewEquityTable);
            });
        },
        notBusy);
    // Risks can be set on any trades the document holds, whatever the order length.
    onCommand(
        cmd::kTradesSpecifyRisks, [this] { ui::RunTradeRisksDialog(*this, Parent()); },
        [this](CommandState& s) { s.enabled = !isBusy() && hasTrades(); });
    onCommand(
        cmd::kMonteCarloResults,
        [this] {
            std::vector<std::string> lines;
            BuildMonteCarloReport(marketSystem, InfoOf(*this, chartFormat), lines);
            // The report is built before the equity type changes, and a chart still on type 0
            // switches to 1, which marks the document modified and redraws its views.
            if (chartFormat.equityType == 0) {
                chartFormat.equityType = 1;
                setModified(true);
                updateAllViews();
            }
            ShowReport(std::move(lines), marketSystem.accountLcid,
                       ReportCaption("Monte Carlo Results", *this), res::kMarketSystemIcon);
        },
        [this](CommandState& s) {
            s.enabled = marketSystem.analysis.monteCarloValid && !isBusy();
        });
    onCommand(
        cmd::kOptimizationResults,
        [this] {
            std::vector<std::string> lines;
            BuildOptimizationReport(marketSystem, InfoOf(*this, chartFormat), lines);
            ShowReport(std::move(lines), marketSystem.accountLcid,
                       ReportCaption("Optimization Results", *this), res::kMarketSystemIcon);
        },
        [this](CommandState& s) {
            const Analysis& a = marketSystem.analysis;
            const int32_t m = a.psMethod;
            // The method is range-checked before it indexes the per-method arrays: with m = -1 or
            // m = kPSMethodCount the command stays off. Otherwise either the all-trades or the
            // walk-forward result of that method enables it.
            const bool result = m >= 0 && m < kPSMethodCount &&
                (a.optimAllTrades[static_cast<size_t>(m)].resultPresent ||
                 a.optimWalkForward[static_cast<size_t>(m)].resultPresent);
            s.enabled = !isBusy() && result;
        });
    onCommand(
        cmd::kOptimizePositionSizing,
        [this] {
            // View Full Results shows this document's report, whichever
            // document is active when it is pressed, and only while the
            // report may be read (not while a worker writes the system).
            optimisationDialog = ui::OpenOptimisationDialog(
                *this, Parent(), [this] { runIfEnabled(cmd::kOptimizationResults); });
        },
        [this](CommandState& s) {
            // Open while a Monte Carlo run is busy: the window's Optimize
            // waits for the run to end.
            s.enabled = marketSystem.sequence.orderLength >= 1 && !optimisationDialog &&
                Optimisable(marketSystem.analysis.psMethod);
        });
}

// The same pattern as the market system, with every rule reading the portfolio's combined system
// or the portfolio itself.
void PortDoc::registerAnalysisCommands()
{
    using ui::CommandState;
    auto notBusy = [this](CommandState& s) { s.enabled = !isBusy(); };
    auto analysis = [this](CommandState& s) {
        s.enabled = !isBusy() && combined().sequence.orderLength >= 1;
    };
    onCommand(
        cmd::kFormatChart,
        [this] { charts::RunChartFormatSheet(*this, ChartWidthScale(this), Parent()); }, analysis);
    onCommand(
        cmd::kPortfolioSetup,
        [this] {
            // A member file chosen in the sheet opens as a document of its own through the
            // application, when an application instance exists.
            ui::RunPortfolioSetupSheet(*this, Parent(), [](const QString& path) {
                if (KEQApp* app = KEQApp::instance())
                    app->openDocumentFile(path);
            });
        },
        notBusy);
    onCommand(
        cmd::kPortfolioPositionSizing,
        [this] { ui::RunPortfolioPositionSizingSheet(*this, Parent()); }, notBusy);
    onCommand(
        cmd::kPortfolioDependencyRules,
        [this] { ui::RunPortfolioDependencyRulesSheet(*this, Parent()); }, analysis);
    // Trade size and reload need at least one member system in the portfolio, not trades in the
    // combined order.
    auto needSystems = [this](CommandState& s) { s.enabled = portfolio->count >= 1 && !isBusy(); };
    onCommand(
        cmd::kPortfolioTradeSize, [this] { ui::RunPortfolioTradeSize(*this, Parent()); },
        needSystems);
    onCommand(
        cmd::kPortfolioReload, [this] { onPortfolioReload(); }, needSystems);
    onCommand(
        cmd::kMonteCarloResults,
        [this] {
            std::vector<std::string> lines;
            // The report is built from the whole portfolio, while the locale and the enable rule
            // come from the combined system.
            BuildPortfolioMonteCarloReport(*portfolio, InfoOf(*this, chartFormat), lines);
            if (chartFormat.equityType == 0) {
                chartFormat.equityType = 1;
                setModified(true);
                updateAllViews();
            }
            ShowReport(std::move(lines), combined().accountLcid,
                       ReportCaption("Monte Carlo Results", *this), res::kPortfolioIcon);
        },
        [this](CommandState& s) { s.enabled = combined().analysis.monteCarloValid && !isBusy(); });
    onCommand(
        cmd::kOptimizationResults,
        [this] {
            std::vector<std::string> lines;
            // Unlike the market-system report, the portfolio report also takes the document's file
            // version.
            BuildPortfolioOptimizationReport(*portfolio, InfoOf(*this, chartFormat), fileVersion,
                                             lines);
            ShowReport(std::move(lines), combined().accountLcid,
                       ReportCaption("Optimization Results", *this), res::kPortfolioIcon);
        },
        [this](CommandState& s) { s.enabled = !isBusy() && portfolio->optData.hasResult; });
    onCommand(
        cmd::kPortfolioOptimize,
        [this] {
            optimisationDialog = ui::OpenPortfolioOptimisationDialog(
                *this, Parent(), [this] { runIfEnabled(cmd::kOptimizationResults); });
        },
        [this](CommandState& s) {
            bool any = false;
            const PortSettings& settings = portfolio->settings;
            // Enabled when any included member uses an optimisable method: members on Kelly and
            // Optimal f alone leave it off, and one member on another method turns it on. Once
            // `any` is true, GetMethod is no longer called.
            for (int32_t i = 0; i < settings.IncludedCount(); ++i)
                any = any || Optimisable(settings.GetMethod(i));
            s.enabled =
                !isBusy() && combined().sequence.orderLength >= 1 && !optimisationDialog && any;
        });
}

} // namespace keq::app
