#pragma once
// The "Performance Results" windows: one report per tab for the active
// market-system document (SimResultsDialog, 5 tabs) or portfolio document
// (PortResultsDialog, 7 tabs), and the single-report window.
//
// A window holds its document through a guarded pointer: a document closed
// before the next rebuild leaves the window without one (it paints
// nothing and does not print) instead of with a dangling reference. The
// locale of the reports is taken at each build, so print needs nothing of
// the document. The window never closes itself (see ModelessReportDialog).
#include <QDialog>
#include <QPointer>
#include <string>
#include <vector>

#include "platform/locale_info.h"
#include "reports/report.h"
#include "reports/ui/modeless_report_dialog.h"
#include "reports/ui/report_painter.h"
#include "resources/resources.h"

class QTabBar;
class QMenu;

namespace keq::ui {

class AnalysisDocument;
class MarketSystemDocument;
class PortfolioDocument;
class ReportView;

// The tabbed twin windows' common body.
class ResultsWindow : public ModelessReportDialog {
    Q_OBJECT
public:
    ~ResultsWindow() override;

    int tabCount() const { return static_cast<int>(reports_.size()); }
    int selectedTab() const;
    void selectTab(int index);
    QString caption() const { return caption_; }
    bool hasDocument() const { return !docGuard_.isNull(); }
    const Report& report(int i) const { return reports_[static_cast<size_t>(i)]; }
    const std::vector<std::string>& markup(int i) const { return markups_[static_cast<size_t>(i)]; }
    ReportView* view() const { return view_; }
    QMenu* contextMenu() const { return menu_; }

    // The three commands of the context menu, in tab order over all reports.
    int saveToFile();
    bool print();
    void copyAll();
    // Copy, Save and Print need at least one line.
    bool hasLines() const;

protected:
    ResultsWindow(const QStringList& tabs, QWidget* parent);
    // Runs the builders into the markups; false when `doc` cannot be shown.
    virtual bool buildMarkups(AnalysisDocument* doc, Lcid& lcid) = 0;
    // Open and Build of both twins; Open also takes the fonts afresh, Build
    // only when the locale changed.
    void openOn(AnalysisDocument* doc);
    void buildFrom(AnalysisDocument* doc, bool newMetrics = false);

    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    std::vector<Report> reports_;
    std::vector<std::vector<std::string>> markups_;

private:
    void setDocument(AnalysisDocument* doc);
    void setMetrics();
    void layoutForScreen();
    void updateMenu();
    std::vector<Report*> reportPointers();
    std::vector<const Report*> constReports() const;

    QTabBar* tabs_ = nullptr;
    ReportView* view_ = nullptr;
    QMenu* menu_ = nullptr;
    QString caption_;
    Lcid lcid_ = kLcidEnglishUS;
    QPointer<QObject> docGuard_;
    // Kept across rebuilds: most texts of a rebuilt report were measured
    // before.
    QtTextMeasurer measurer_;
};

class SimResultsDialog : public ResultsWindow {
    Q_OBJECT
public:
    explicit SimResultsDialog(QWidget* parent = nullptr);
    // Shows the window on `doc` (nullptr: tabs only).
    void Open(MarketSystemDocument* doc);
    // Rebuilds from `doc`; without one the last reports stay.
    void BuildReports(MarketSystemDocument* doc);

protected:
    bool buildMarkups(AnalysisDocument* doc, Lcid& lcid) override;
};

class PortResultsDialog : public ResultsWindow {
    Q_OBJECT
public:
    explicit PortResultsDialog(QWidget* parent = nullptr);
    void Open(PortfolioDocument* doc);
    void BuildReports(PortfolioDocument* doc);

protected:
    bool buildMarkups(AnalysisDocument* doc, Lcid& lcid) override;
};

// A modal window showing one report with Copy All, Save to File and Print
// in its context menu (the views' Monte Carlo and optimisation results).
// Its caption shows the icon of the document kind the report belongs to.
class KEQReportDlgNoTabs : public QDialog {
    Q_OBJECT
public:
    KEQReportDlgNoTabs(std::vector<std::string> lines, Lcid lcid, const QString& caption,
                       QWidget* parent = nullptr, int iconId = res::kMarketSystemIcon);

    const Report& report() const { return report_; }
    ReportView* view() const { return view_; }
    QMenu* contextMenu() const { return menu_; }
    int saveToFile();
    bool print();
    void copyAll();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void layoutForScreen();

    std::vector<std::string> lines_;
    Report report_;
    ReportView* view_ = nullptr;
    QMenu* menu_ = nullptr;
    Lcid lcid_;
};

} // namespace keq::ui
