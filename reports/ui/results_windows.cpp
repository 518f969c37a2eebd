/*
 * Builds the performance-results windows. A tabbed base owns one Report and one markup list per
 * tab and shows them in a shared ReportView, and two subclasses fill the markups from a
 * market-system or a portfolio document; a modal dialog shows a single report. A build runs
 * buildMarkups, sets DPI-scaled page metrics when they are due, lays each report out at the
 * viewport size and enables Copy, Save and Print only when some report has lines. The document is
 * watched through its QObject destroyed signal, so a closed document blanks the view. Printing
 * lays the reports out for the printer, so both windows lay them out for the screen again
 * afterwards.
 */
#include "reports/ui/results_windows.h"

#include "resources/resources.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QResizeEvent>
#include <QTabBar>
#include <QVBoxLayout>

#include "charts/core/chart_format.h"
#include "engine/market_system.h"
#include "framework/dialog_units.h"
#include "framework/document_interfaces.h"
#include "framework/help_window.h"
#include "portfolio/portfolio.h"
#include "reports/performance_report.h"
#include "reports/period_returns_report.h"
#include "reports/portfolio_reports.h"
#include "reports/portfolio_tables_report.h"
#include "reports/settings_report.h"
#include "reports/significance_reports.h"
#include "reports/ui/analysis_export.h"
#include "reports/ui/report_commands.h"
#include "reports/ui/report_painter.h"
#include "reports/ui/report_view.h"
#include "resources/command_ids.h"
#include "trades/shared_functions.h"

namespace keq::ui {

namespace {

// buildFrom adds ": " and the document's file name to this text when the name is not empty.
const QString kResultsCaption = QStringLiteral("Performance Results");

// The window's initial size: template 197, 599 x 390 dialog units.
QSize TemplateSize(int width, int height, const QString& face, int points)
{
    return DluToPixels(width, height, BaseUnitsOf(DialogFont(face, points)));
}

QMenu* MakeReportMenu(QWidget* owner, const std::function<void()>& copy,
                      const std::function<void()>& save, const std::function<void()>& print)
{
    // Parented to the owner, so the menu is deleted with the window.
    auto* menu = new QMenu(owner);
    menu->setObjectName(QStringLiteral("menu%1").arg(kReportMenu));
    auto add = [&](int id, const QString& text, const std::function<void()>& run) {
        QAction* a = menu->addAction(text);
        a->setObjectName(QStringLiteral("cmd%1").arg(id));
        // EnableReportCommands reads this id back to find the three report commands.
        a->setData(id);
        // A null function leaves the action without a handler.
        if (run)
            QObject::connect(a, &QAction::triggered, owner, run);
        return a;
    };
    add(cmd::kEditCopy, QStringLiteral("&Copy All"), copy);
    add(kReportSaveToFile, QStringLiteral("&Save to File..."), save);
    add(kReportPrint, QStringLiteral("&Print..."), print);
    // Help is not one of the ids EnableReportCommands touches, so it stays enabled even with empty
    // reports.
    add(cmd::kHelp, QStringLiteral("&Help"), [owner] { ShowWindowHelp(owner); });
    return menu;
}

void EnableReportCommands(QMenu* menu, bool on)
{
    // Actions whose id is not Copy, Save or Print keep their enabled state.
    for (QAction* a : menu->actions()) {
        const int id = a->data().toInt();
        if (id == cmd::kEditCopy || id == kReportSaveToFile || id == kReportPrint)
            a->setEnabled(on);
    }
}

} // namespace

ResultsWindow::ResultsWindow(const QStringList& tabs, QWidget* parent)
    : ModelessReportDialog(parent)
{
    // A dialog window, so that the window system keeps it above the main
    // window that owns it (X tells only dialogs their owner).
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setModal(false);
    setWindowTitle(kResultsCaption);
    // Kept apart from the title so that buildFrom can compare them and set the title only when it
    // changes.
    caption_ = kResultsCaption;
    tabs_ = new QTabBar(this);
    SetControlId(tabs_, 1442);
    tabs_->setExpanding(false);
    tabs_->setDrawBase(true);
    for (const QString& t : tabs)
        tabs_->addTab(t);
    view_ = new ReportView(this);
    view_->setObjectName(QStringLiteral("ReportArea"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tabs_);
    layout->addWidget(view_, 1);

    // Reports and markups get the same count, so index i of each belongs to tab i.
    reports_.reserve(static_cast<size_t>(tabs.size()));
    for (int i = 0; i < tabs.size(); ++i)
        reports_.emplace_back(DpiFactor(this), ToUtf8(ReportWindowFonts().face));
    markups_.resize(static_cast<size_t>(tabs.size()));
    // reports_ is filled once, before the pointers are taken; growing it later would move the
    // Reports the view points to.
    view_->setReports(reportPointers());
    // Nothing is painted until a build succeeds.
    view_->setShowing(false);
    connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
        // The bar sends -1 when it has no current tab, and the view ignores that value.
        if (index >= 0)
            view_->setCurrent(index);
    });
    menu_ = MakeReportMenu(
        this, [this] { copyAll(); }, [this] { saveToFile(); }, [this] { print(); });
    updateMenu();
    resize(TemplateSize(599, 390, QStringLiteral("MS Shell Dlg"), 8));
}

ResultsWindow::~ResultsWindow()
{
    // reports_ is destroyed before the base class deletes the child view, so the view is left with
    // no pointers into it.
    view_->setReports({});
}

int ResultsWindow::selectedTab() const
{
    return tabs_->currentIndex();
}

void ResultsWindow::selectTab(int index)
{
    tabs_->setCurrentIndex(index);
}

std::vector<Report*> ResultsWindow::reportPointers()
{
    std::vector<Report*> out;
    for (Report& r : reports_)
        out.push_back(&r);
    return out;
}

std::vector<const Report*> ResultsWindow::constReports() const
{
    std::vector<const Report*> out;
    for (const Report& r : reports_)
        out.push_back(&r);
    return out;
}

bool ResultsWindow::hasLines() const
{
    // True as soon as any report has a line; every report empty gives false.
    for (const Report& r : reports_)
        if (!r.lines().empty())
            return true;
    return false;
}

void ResultsWindow::updateMenu()
{
    EnableReportCommands(menu_, hasLines());
}

void ResultsWindow::setDocument(AnalysisDocument* doc)
{
    // A cross-cast to QObject; a document that is not a QObject gives null and is not watched.
    QObject* object = doc ? dynamic_cast<QObject*>(doc) : nullptr;
    // The old connection is dropped and a new one made only when the object changes, so the same
    // document twice keeps one connection.
    if (docGuard_ && docGuard_ != object)
        disconnect(docGuard_, &QObject::destroyed, this, nullptr);
    if (object && docGuard_ != object)
        connect(object, &QObject::destroyed, this, [this] { view_->setShowing(false); });
    docGuard_ = object;
}

void ResultsWindow::setMetrics()
{
    const ReportScreenFonts& fonts = ReportWindowFonts();
    const double f = DpiFactor(this);
    // Rounds to the nearest pixel: at factor 1.5, 45 gives 68 (67.5 + 0.5 truncated) and 5 gives
    // 8.
    auto scale = [f](int v) { return f == 1.0 ? v : static_cast<int>(v * f + 0.5); };
    for (Report& r : reports_)
        r.SetPageMetrics(scale(45), scale(5), scale(15), scale(700), scale(fonts.height),
                         scale(fonts.headingHeight), ToUtf8(fonts.face), lcid_);
}

void ResultsWindow::layoutForScreen()
{
    // Text is measured on the viewport's device, which print replaces with the printer's.
    measurer_.setDevice(view_->viewport());
    const QSize area = view_->viewport()->size();
    // Report i is laid out from markup i at the viewport's height and width.
    for (size_t i = 0; i < reports_.size(); ++i)
        reports_[i].Layout(markups_[i], area.height(), area.width(), measurer_);
    view_->reportsChanged();
    updateMenu();
}

void ResultsWindow::openOn(AnalysisDocument* doc)
{
    // If tab 0 is already current, the tab bar emits nothing, so the view is also set directly.
    selectTab(0);
    view_->setCurrent(0);
    buildFrom(doc, true);
}

void ResultsWindow::buildFrom(AnalysisDocument* doc, bool newMetrics)
{
    // The old document goes first, so a failed build leaves none watched and hasDocument false.
    setDocument(nullptr);
    // Starts as the present locale; a successful buildMarkups replaces it with the document's.
    Lcid lcid = lcid_;
    // A null document, or one of the wrong kind, hides the view; the last reports stay, unpainted.
    if (!doc || !buildMarkups(doc, lcid)) {
        view_->setShowing(false);
        return;
    }
    setDocument(doc);
    // Open always sets metrics, and Build only on a new locale, e.g. a rebuild under the same
    // locale just lays out again.
    if (newMetrics || lcid != lcid_) {
        lcid_ = lcid;
        setMetrics();
    }
    layoutForScreen();
    view_->setShowing(true);
    caption_ = kResultsCaption;
    const std::string name = GetFileName(doc->documentPath());
    if (!name.empty())
        caption_ += QStringLiteral(": ") + ToQString(name);
    if (windowTitle() != caption_)
        setWindowTitle(caption_);
}

int ResultsWindow::saveToFile()
{
    if (!hasLines())
        return 0;
    // Exports every report in tab order; empty reports give 0 without a dialog.
    return ExportReportsWithDialog(this, QStringLiteral("Export ") + caption_, constReports());
}

bool ResultsWindow::print()
{
    // Printing also needs a document that has not been destroyed.
    if (!hasLines() || !hasDocument())
        return false;
    // Pointers to each tab's markup, in tab order, matching reportPointers.
    std::vector<const std::vector<std::string>*> markups;
    for (const auto& m : markups_)
        markups.push_back(&m);
    const bool printed = PrintReportWindow(this, caption_, reportPointers(), markups, lcid_);
    // The print layout is in twips; the screen gets its own back.
    setMetrics();
    // Screen layout again, at the viewport size, whether or not anything was printed.
    layoutForScreen();
    return printed;
}

void ResultsWindow::copyAll()
{
    if (hasLines())
        CopyReportsToClipboard(constReports());
}

void ResultsWindow::contextMenuEvent(QContextMenuEvent* event)
{
    // The enabled state is recomputed before each popup.
    updateMenu();
    menu_->popup(event->globalPos());
}

void ResultsWindow::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
}

// The five titles give indices 0 to 4, the same ones buildMarkups fills.
SimResultsDialog::SimResultsDialog(QWidget* parent)
    : ResultsWindow({QStringLiteral("Settings"), QStringLiteral("Summary"),
                     QStringLiteral("Return Tables"), QStringLiteral("Dependency"),
                     QStringLiteral("Significance Test")},
                    parent)
{
    setWindowIcon(res::Icon(res::kMarketSystemIcon));
    setObjectName(QStringLiteral("SimResultsDialog"));
}

void SimResultsDialog::Open(MarketSystemDocument* doc)
{
    openOn(doc);
}

void SimResultsDialog::BuildReports(MarketSystemDocument* doc)
{
    buildFrom(doc);
}

bool SimResultsDialog::buildMarkups(AnalysisDocument* base, Lcid& lcid)
{
    // A document of another kind returns false before any markup is touched.
    auto* doc = dynamic_cast<MarketSystemDocument*>(base);
    if (!doc)
        return false;
    MarketSystem& ms = doc->system();
    // The report locale comes from the system's account settings.
    lcid = ms.accountLcid;
    // Each builder writes the markup of the tab with the same index.
    BuildSettingsReport(ms, ReportInfoOf(*doc, doc->chartFormatRecord()), markups_[0]);
    BuildPerformanceReport(ms, markups_[1]);
    BuildPeriodReturnsReport(ms, markups_[2]);
    BuildDependencyReport(ms.analysis, markups_[3]);
    BuildSignificanceTestReport(ms.analysis, markups_[4]);
    return true;
}

PortResultsDialog::PortResultsDialog(QWidget* parent)
    : ResultsWindow({QStringLiteral("Settings"), QStringLiteral("Summary"),
                     QStringLiteral("Return Tables"), QStringLiteral("Market Systems"),
                     QStringLiteral("Dependency"), QStringLiteral("Significance Test"),
                     QStringLiteral("Correlation Tables")},
                    parent)
{
    setWindowIcon(res::Icon(res::kPortfolioIcon));
    setObjectName(QStringLiteral("PortResultsDialog"));
}

void PortResultsDialog::Open(PortfolioDocument* doc)
{
    openOn(doc);
}

void PortResultsDialog::BuildReports(PortfolioDocument* doc)
{
    buildFrom(doc);
}

bool PortResultsDialog::buildMarkups(AnalysisDocument* base, Lcid& lcid)
{
    // A document of another kind returns false before any markup is touched.
    auto* doc = dynamic_cast<PortfolioDocument*>(base);
    if (!doc)
        return false;
    Portfolio& p = doc->portfolioObject();
    // A portfolio takes its locale from its combined account.
    lcid = p.combined.accountLcid;
    BuildPortfolioSettingsReport(p, ReportInfoOf(*doc, doc->chartFormatRecord()), markups_[0]);
    BuildPortfolioPerformanceReport(p, markups_[1]);
    BuildPortfolioPeriodReturnsReport(p, markups_[2]);
    BuildSystemResultsReport(p, markups_[3]);
    BuildDependencyReport(p.combined.analysis, markups_[4]);
    BuildSignificanceTestReport(p.combined.analysis, markups_[5]);
    // Seven builders fill the seven tabs, indices 0 to 6.
    BuildCorrelationReport(p, markups_[6]);
    return true;
}

KEQReportDlgNoTabs::KEQReportDlgNoTabs(std::vector<std::string> lines, Lcid lcid,
                                       const QString& caption, QWidget* parent, int iconId)
    : QDialog(parent), lines_(std::move(lines)),
      report_(DpiFactor(parent), ToUtf8(ReportWindowFonts().face), lcid), lcid_(lcid)
{
    setObjectName(QStringLiteral("KEQReportDlgNoTabs"));
    setWindowIcon(res::Icon(iconId));
    setWindowTitle(caption);
    setModal(true);
    view_ = new ReportView(this);
    view_->setObjectName(QStringLiteral("ReportArea"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    // The one report is the view's only entry and current.
    view_->setReports({&report_});
    menu_ = MakeReportMenu(
        this, [this] { copyAll(); }, [this] { saveToFile(); }, [this] { print(); });
    resize(TemplateSize(599, 391, QStringLiteral("MS Shell Dlg"), 8));
    // Laid out in the constructor, so the window opens with its report ready.
    layoutForScreen();
}

void KEQReportDlgNoTabs::layoutForScreen()
{
    const ReportScreenFonts& fonts = ReportWindowFonts();
    const double f = DpiFactor(this);
    auto scale = [f](int v) { return f == 1.0 ? v : static_cast<int>(v * f + 0.5); };
    report_.SetPageMetrics(scale(15), scale(5), scale(15), scale(700), scale(fonts.height),
                           scale(fonts.headingHeight), ToUtf8(fonts.face), lcid_);
    // A fresh measurer for each layout, unlike the tabbed windows' kept one.
    QtTextMeasurer measurer(view_->viewport());
    const QSize area = view_->viewport()->size();
    report_.Layout(lines_, area.height(), area.width(), measurer);
    view_->reportsChanged();
    // Copy, Save and Print are enabled only when the report has lines.
    EnableReportCommands(menu_, !report_.lines().empty());
}

int KEQReportDlgNoTabs::saveToFile()
{
    if (report_.lines().empty())
        return 0;
    return ExportReportsWithDialog(this, QStringLiteral("Export ") + windowTitle(), {&report_});
}

bool KEQReportDlgNoTabs::print()
{
    if (report_.lines().empty())
        return false;
    // lines_ is the report's only markup; the title serves as the print caption.
    const bool printed = PrintReportWindow(this, windowTitle(), {&report_}, {&lines_}, lcid_);
    // layoutForScreen sets the screen metrics too, so no separate step is needed here.
    layoutForScreen();
    return printed;
}

void KEQReportDlgNoTabs::copyAll()
{
    if (!report_.lines().empty())
        CopyReportsToClipboard({&report_});
}

void KEQReportDlgNoTabs::contextMenuEvent(QContextMenuEvent* event)
{
    // The enabled state was last set by layoutForScreen, the only place the report's lines change.
    menu_->popup(event->globalPos());
}

} // namespace keq::ui
