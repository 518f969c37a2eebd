#pragma once
// The views of the two documents: each owns the equity chart of its
// document, paints, prints and copies it, drives the mouse modes (data tip,
// divider, zoom) and turns a document change into a recalculation.
//
// Recalculation is coalesced: every update of a document asks for one, and
// the requests of one event-loop turn (from all views of the document) run
// the engine once. Nothing on the GUI thread waits for a paint or a worker.
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <type_traits>

#include "charts/core/data_tip.h"
#include "charts/core/equity_chart.h"
#include "framework/view.h"

class QMenu;
class QPrinter;

namespace keq::app {

class KEQDoc;
class PortDoc;

// Starts `work` on a worker thread (a Monte Carlo run of the views, or the
// recalculation of a long list); false when no thread could be started.
// Tests replace it to simulate a failure, or to hold the work.
using WorkerStarter = std::function<bool(std::function<void()> work)>;
WorkerStarter& ChartWorkerStarter();
// How many times a document's analysis was run by the views (all documents).
int ViewRecalculationCount();
// Runs at once the recalculation that the updates of `doc` asked for on
// the next turn of the event loop (nothing when none is pending).
void RecalculateNow(ui::Document* doc);
// True while `doc` has a recalculation asked for, or work (a recalculation
// on a worker, a run) keeps it busy.
bool RecalculationUnderWay(ui::Document* doc);
// True while a worker the views started (a recalculation or a Monte Carlo
// run) works on `system`. The busy mark Portfolio Setup sets ahead of the
// run it asks for, and an optimisation window's, have no such worker.
bool WorkerOwns(const MarketSystem& system);
// Escape in a window that waits for a worker on `system`: a Monte Carlo
// run of the views stops (its cancel flag, as Esc on the chart sets it); a
// recalculation is left to end, as figures of half a run are no results.
void StopMonteCarloRun(MarketSystem& system);

// Tells of the end of each recalculation of the views, once its messages
// have been answered.
class RecalculationEvents : public QObject {
    Q_OBJECT
public:
    static RecalculationEvents& instance();

signals:
    void ended(ui::Document* doc);
};

// Shared by both views: mouse modes, zoom, painting, printing, copying.
class ChartView : public ui::View {
    Q_OBJECT
public:
    explicit ChartView(ui::Document* doc, QWidget* parent = nullptr);

    virtual EquityChart& chart() = 0;
    // The chart format the mouse and the toolbar change.
    virtual KEQ2ChartFormat& chartFormat() = 0;
    virtual bool isBusy() const = 0;
    virtual int orderLength() const = 0;
    virtual bool isPortfolio() const = 0;

    // Copies scale, plot and equity type from the format and repaints.
    void RefreshChartOptions();
    // The whole chart drawn into an image of the view's size.
    virtual QImage chartImage() = 0;
    // The chart drawn into `area` of a printer's page.
    virtual void printChart(QPainter& painter, const QRect& area) = 0;

    void zoomIn();
    void zoomOut();
    bool zoomArmed() const { return zoomArmed_; }
    bool zoomDragging() const { return zoomDragging_; }
    bool dataTipActive() const { return dataTipActive_; }
    // The last status-bar text of a data tip.
    QString statusText() const { return statusText_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    virtual ChartEffects paintChart(QPainter& painter, const QRect& area) = 0;
    virtual DataTipTexts formatDataTip(int x, int y) = 0;
    virtual void cancelRun() = 0;
    // An item of the context menu: a command with the menu's own text (no
    // mnemonics: a letter would only cycle through the items that share
    // it); id 0 is a separator.
    struct ContextMenuItem {
        int id;
        const char* text;
    };
    virtual QList<ContextMenuItem> contextMenuItems() const = 0;
    // The system whose dates a zoom in a date display maps to trades.
    virtual const MarketSystem& plottedSystem() const = 0;
    // After a paint: format changes, modified flag, views, messages (queued).
    void applyEffects(const ChartEffects& effects);
    void registerChartCommands();
    void resetMouseModes();
    void armZoom();
    // Ends an armed zoom or a box being dragged without zooming: the
    // pointer goes free, the magnifier goes and the box leaves the chart.
    void endZoom();
    void copyChart();
    void printView(bool preview);
    void armReloadTimer(int32_t autoReload, double reloadDays, int& reloadChanged);
    // The results changed: the data-tip texts follow once the chart has
    // been laid out on them (after the next paint).
    void noteResultsChanged();

    QTimer reloadTimer_;
    bool reloadTimerSet_ = false;

private:
    void showTip(const QPoint& point, bool first);
    void invalidateTip();
    // Rebuilds the status-bar line (and a tip still shown) for the last
    // point from the current results, while the line is still on show.
    void refreshTipTexts();
    void dragDivider(const QPoint& point);
    void applyZoomRule();
    bool insidePlot(const QPoint& point) const;
    void setStatus(const QString& text);

    bool dataTipActive_ = false;
    bool overDivider_ = false;
    bool draggingDivider_ = false;
    bool zoomArmed_ = false;
    bool zoomDragging_ = false;
    bool zoomEnteredPlot_ = false;
    // The window watched while the zoom holds the pointer.
    QPointer<QWidget> zoomWindow_;
    QString statusText_;
    QPoint tipPoint_; // where the last data tip was asked for
    bool tipRefreshPending_ = false;
    QImage frame_; // the chart drawn before it is shown (kept between paints)
};

// The half of a view that only differs by the document kind: the
// document, its chart, the system whose trades the chart shows, the
// recalculation on update and the reload timer. `ViewT` is the view class
// itself (KEQView or PortView).
template <class ViewT, class DocT, class ChartT>
class DocumentChartView : public ChartView {
public:
    DocumentChartView(DocT* doc, QWidget* parent);
    DocT* doc() const;
    void onInitialUpdate() override;
    void onUpdate(ui::View* sender, int hint) override;
    // The main figures of the analysis as text (tests read them).
    QStringList summaryLines() const;
    bool isPortfolio() const override { return kPortfolio; }

    EquityChart& chart() override { return chart_; }
    KEQ2ChartFormat& chartFormat() override;
    bool isBusy() const override;
    int orderLength() const override;
    QImage chartImage() override;
    void printChart(QPainter& painter, const QRect& area) override;

    // After the document's recalculation: reload timer and repaint.
    void afterRecalculation();
    // Starts a Monte Carlo run of the document's analysis on a worker.
    void startMonteCarlo();

protected:
    ChartEffects paintChart(QPainter& painter, const QRect& area) override;
    DataTipTexts formatDataTip(int x, int y) override;
    void cancelRun() override;
    QList<ContextMenuItem> contextMenuItems() const override;
    const MarketSystem& plottedSystem() const override;

    static constexpr bool kPortfolio = std::is_same_v<ChartT, PortChart>;
    ChartT chart_;
};

class KEQView : public DocumentChartView<KEQView, KEQDoc, KEQ2Chart> {
    Q_OBJECT
public:
    explicit KEQView(KEQDoc* doc, QWidget* parent = nullptr);

private:
    void registerCommands();
    // After Randomize Trade Order or Restore Original Order.
    void orderChanged();
};

class PortView : public DocumentChartView<PortView, PortDoc, PortChart> {
    Q_OBJECT
public:
    explicit PortView(PortDoc* doc, QWidget* parent = nullptr);

private:
    void registerCommands();
    void orderChanged();
};

extern template class DocumentChartView<KEQView, KEQDoc, KEQ2Chart>;
extern template class DocumentChartView<PortView, PortDoc, PortChart>;

// The line-width scale the Chart Format sheet needs: chart units per screen
// pixel of `doc`'s chart in the active window when it shows `doc`, else of
// its first chart view, else of a screen at its logical resolution.
double ChartWidthScale(ui::Document* doc);

// Posts the main window's refresh from the active document.
void PostActiveDocumentChanged();

} // namespace keq::app
