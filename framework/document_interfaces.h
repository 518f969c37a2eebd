#pragma once
// What the charts, reports and dialogs may read and change of the two
// documents, declared below them so that none of them includes the
// application. The market-system and portfolio documents implement these;
// tests use fakes.
#include <cstdint>
#include <string>
#include <vector>

class QWidget;

namespace keq {
class KEQ2ChartFormat;
class MarketSystem;
class PortChartFormat;
class Portfolio;
} // namespace keq

namespace keq::ui {

// Flags, remembered pages and update calls shared by both documents.
class AnalysisDocument {
public:
    virtual ~AnalysisDocument() = default;

    // The document's title (file name, or "MarketSystem1" while unsaved).
    virtual std::string documentTitle() const = 0;
    virtual std::string documentPath() const = 0;
    virtual void markModified() = 0;
    // Every view updates (recalculates unless redrawOnly is set).
    virtual void updateViews() = 0;
    // The same, with the recalculation run before this returns instead of
    // on the next turn of the event loop: results just invalidated are
    // never painted in between (a chart in the Monte Carlo display would
    // give it up instead of re-running it).
    virtual void updateViewsNow() { updateViews(); }
    // The main window's refresh from the active document, queued.
    virtual void postFrameRefresh() = 0;
    // Sets or clears the main window's one-shot flag that skips its refresh
    // on the next activation of a document window.
    virtual void suppressNextFrameRefresh(bool on) { (void)on; }
    // A worker (a recalculation or a Monte Carlo run) reads the document's
    // system: nothing may change its settings until it ends.
    virtual bool workerRunning() const { return false; }
    // Stops a Monte Carlo run that such a worker does, as Esc on the chart
    // does; a recalculation is left to end (its figures cut short would be
    // no results).
    virtual void stopMonteCarloRun() { }

    virtual int& setupPageIndex() = 0;
    virtual int& dependencyPageIndex() = 0;
    virtual int& formatPageIndex() = 0;
    virtual int& positionSizingPageIndex() = 0;
    virtual int& redrawOnlyFlag() = 0;
    virtual int& reloadChangedFlag() = 0;
    virtual int& refreshPanesFlag() = 0;
    virtual int& showMonteCarloResultsFlag() = 0;
    virtual std::vector<int32_t>& summaryMetricList() = 0;
};

class MarketSystemDocument : public AnalysisDocument {
public:
    virtual MarketSystem& system() = 0;
    virtual KEQ2ChartFormat& chartFormatRecord() = 0;
};

class PortfolioDocument : public AnalysisDocument {
public:
    virtual Portfolio& portfolioObject() = 0;
    virtual PortChartFormat& chartFormatRecord() = 0;
    // The view's answer to new portfolio settings (posted by the setup sheet).
    virtual void postPortfolioChanged() = 0;
};

} // namespace keq::ui
