#include "app/document_views.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>
#include <QHash>
#include <QStatusBar>
#include <cmath>
#include <thread>

#include "app/keq_doc.h"
#include "app/main_frame.h"
#include "app/port_doc.h"
#include "app/recalculation.h"
#include "charts/chart_paint.h"
#include "charts/equity_curve_selection.h"
#include "engine/perf_stats.h"
#include "framework/action_manager.h"
#include "framework/child_frame.h"
#include "framework/message_box_qt.h"
#include "framework/posted_messages.h"
#include "framework/print_setup.h"
#include "framework/themes.h"
#include "portfolio/port_settings.h"
#include "reports/ui/report_painter.h"
#include "resources/command_ids.h"
#include "resources/resources.h"

namespace keq::app {

namespace {

constexpr char kRecalcPending[] = "keqRecalcPending";
constexpr char kRecalcFull[] = "keqRecalcFull";
constexpr char kMonteCarloResultsDue[] = "keqMonteCarloResultsDue";
int gRecalculations = 0;

// Systems a worker started by these views is working on, and what the
// worker does. The portfolio setup sets busy ahead of the automatic run it
// asks for; that busy flag has no worker behind it and must not stop the
// run.
enum class WorkerKind { Recalculation, MonteCarlo };

QHash<const MarketSystem*, WorkerKind>& RunningSystems()
{
    static QHash<const MarketSystem*, WorkerKind> running;
    return running;
}

} // namespace

bool WorkerOwns(const MarketSystem& system)
{
    return system.busy.load() && RunningSystems().contains(&system);
}

void StopMonteCarloRun(MarketSystem& system)
{
    const auto worker = RunningSystems().constFind(&system);
    if (system.busy.load() && worker != RunningSystems().constEnd() &&
        *worker == WorkerKind::MonteCarlo)
        system.cancel = 1;
}

namespace {

// Metric numbers of the figures summaryLines shows.
constexpr int kShownMetrics[] = {0, 6, 7, 10, 11, 35, 36, 3};

QStringList Figures(const MarketSystem& ms, const QString& name)
{
    QStringList lines;
    lines << name;
    const int n = ms.sequence.tradeCount;
    if (n == 0) {
        lines << QStringLiteral("No trades. Use File > Open to read a file of trades.");
        return lines;
    }
    lines << QStringLiteral("Trades: %1").arg(n);
    if (ms.busy.load()) {
        lines << QStringLiteral("Calculating...");
        return lines;
    }
    const PerfStats& stats = ms.analysis.statsAll;
    for (int id : kShownMetrics) {
        try {
            lines << QStringLiteral("%1: %2").arg(
                QString::fromStdString(PerfStats::GetMetricName(id)),
                QString::fromStdString(stats.GetMetricText(id, ms.accountLcid)));
        } catch (const std::exception&) {
            // Not computed for this list (no run yet).
        }
    }
    return lines;
}

// Asks once per document and event-loop turn; `full` when any request of
// the turn was not a redraw only (the flag is read now: its setter restores
// it right after the update).
bool ScheduleRecalculation(QObject* doc, bool full)
{
    if (full)
        doc->setProperty(kRecalcFull, true);
    if (doc->property(kRecalcPending).toBool())
        return false;
    doc->setProperty(kRecalcPending, true);
    return true;
}

bool TakeRecalculation(QObject* doc)
{
    const bool full = doc->property(kRecalcFull).toBool();
    doc->setProperty(kRecalcPending, false);
    doc->setProperty(kRecalcFull, false);
    return full;
}

// What one recalculation of the views gave.
struct RecalcOutcome {
    int result = 0;
    int sizingError = 0;
    bool cutShort = false; // stopped by the cancel flag (Esc on the chart)
};

void ShowRecalcMessages(const RecalcOutcome& outcome)
{
    const int result = outcome.result;
    const int reminder = outcome.sizingError;
    // Figures of half a run must not pass for the document's.
    if (outcome.cutShort)
        ui::ShowMessageBox(
            QStringLiteral("KEQ"),
            QStringLiteral("Calculations cancelled. Equity curve may be incomplete."), MbOk,
            MbIconExclamation);
    if (result < -1)
        ui::ShowMessageBox(
            QStringLiteral("KEQ"),
            QStringLiteral(
                "Profit/loss undefined for one or more trades. Equity curve may be incomplete."),
            MbOk, MbIconExclamation);
    const char* text = nullptr;
    switch (reminder) {
        case 4:
            text =
                "REMINDER. Fixed Risk and Profit Risk position sizing require risk values for each "
                "trade.";
            break;
        case 5:
            text = "REMINDER. Entry prices are required for selected position sizing method.";
            break;
        case 6:
            text = "REMINDER. Average True Range (ATR) values are required for selected position "
                   "sizing "
                   "method.";
            break;
        default:
            break;
    }
    if (text)
        ui::ShowMessageBox(QStringLiteral("KEQ"), QString::fromUtf8(text), MbOk, MbIconExclamation);
}

// Index order over the range: position i takes trade firstIndex + i.
void RestoreIndexOrder(Sequence& seq)
{
    const int32_t n =
        std::min<int32_t>(std::max(seq.orderLength, 0), static_cast<int32_t>(seq.order.size()));
    for (int32_t i = 0; i < n; ++i)
        seq.order[static_cast<std::size_t>(i)] = seq.firstIndex + i;
    seq.orderChanged = 0;
}

template <class ViewT, class DocT>
QList<ViewT*> ViewsOf(DocT* doc)
{
    QList<ViewT*> out;
    for (ui::View* v : doc->views())
        if (auto* view = qobject_cast<ViewT*>(v))
            out << view;
    return out;
}

// What the views need to know of each document kind: the system whose
// trades the chart shows (a portfolio's combined system), the record the
// chart and the engine run on, and when a recalculation may run.
MarketSystem& AnalysedSystem(KEQDoc& d)
{
    return d.marketSystem;
}

MarketSystem& AnalysedSystem(PortDoc& d)
{
    return d.combined();
}

MarketSystem& ChartedRecord(KEQDoc& d)
{
    return d.marketSystem;
}

Portfolio& ChartedRecord(PortDoc& d)
{
    return *d.portfolio;
}

// The system the chart plots (a portfolio may plot one member).
const MarketSystem& PlottedSystem(KEQDoc& d)
{
    return d.marketSystem;
}

const MarketSystem& PlottedSystem(PortDoc& d)
{
    return PortChart::PlottedSystem(*d.portfolio, d.chartFormat);
}

void RunAnalysis(MarketSystem& ms, RecalcOutcome& outcome, bool)
{
    outcome.result = RecalculateMarketSystem(ms, outcome.sizingError);
    outcome.cutShort = ms.cutShort != 0;
}

// `ownBusy`: the system is busy only by this recalculation's own mark. (The
// simulation runs to its end whatever the cancel flag says.)
void RunAnalysis(Portfolio& portfolio, RecalcOutcome& outcome, bool ownBusy)
{
    outcome.result = RecalculatePortfolio(portfolio, outcome.sizingError, ownBusy);
}

// While a worker owns the system its results are not read or rerun.
bool MayRecalculate(KEQDoc& d)
{
    return !d.marketSystem.busy.load() && !ViewsOf<KEQView>(&d).isEmpty();
}

bool MayRecalculate(PortDoc& d)
{
    return !WorkerOwns(d.combined()) && d.portfolio->count != 0;
}

bool MayStartMonteCarlo(KEQDoc& d)
{
    return !d.marketSystem.busy.load();
}

bool MayStartMonteCarlo(PortDoc& d)
{
    return !WorkerOwns(d.combined());
}

// A view waiting for the market system's first paint stops waiting.
void NoteDrawn(KEQDoc& d)
{
    d.drawnEvent.set();
}

void NoteDrawn(PortDoc&)
{
}

// A Monte Carlo run that ended with its results window due: the window
// opens once the recalculation the run's end asked for is over, so that it
// shows the settled document and no busy flag of that recalculation holds
// it back.
void SetMonteCarloResultsDue(QObject* doc)
{
    doc->setProperty(kMonteCarloResultsDue, true);
}

bool TakeMonteCarloResultsDue(QObject* doc)
{
    const bool due = doc->property(kMonteCarloResultsDue).toBool();
    doc->setProperty(kMonteCarloResultsDue, false);
    return due;
}

// The results of the run open for the document that ran it, whichever
// document is active by then: its own command, not the active window's,
// and only while its rule allows (results still valid, nothing busy).
template <class DocT>
void OpenMonteCarloResults(DocT* doc)
{
    QPointer<DocT> guard(doc);
    ui::Post(doc, [guard] {
        if (!guard)
            return;
        // Work started meanwhile writes the system: the results wait for
        // the recalculation that ends it.
        if (guard->isBusy())
            SetMonteCarloResultsDue(guard);
        else
            guard->runIfEnabled(cmd::kMonteCarloResults);
    });
}

template <class ViewT, class DocT>
void RecalculateDocument(DocT* d, bool full)
{
    auto finish = [d]() {
        for (ViewT* v : ViewsOf<ViewT>(d))
            v->afterRecalculation();
    };
    if (!full || !MayRecalculate(*d)) {
        finish();
        // While the document is busy the results wait for the
        // recalculation that follows the work under way.
        if (!d->isBusy() && TakeMonteCarloResultsDue(d))
            OpenMonteCarloResults(d);
        emit RecalculationEvents::instance().ended(d);
        return;
    }
    const bool resultsDue = TakeMonteCarloResultsDue(d);
    ++gRecalculations;
    auto& record = ChartedRecord(*d);
    MarketSystem& system = AnalysedSystem(*d);
    auto outcome = std::make_shared<RecalcOutcome>();
    QPointer<DocT> guard(d);
    RunningSystems().insert(&system, WorkerKind::Recalculation);
    // A long run marks the system busy to hold the commands back; that mark
    // must not read as a Monte Carlo run's, which leaves the members' results
    // out.
    const bool idle = system.busy.load() == 0;
    // Esc from here on stops this run (a portfolio's simulation runs on).
    system.cancel = 0;
    const bool over = RunRecalculation(
        d, system.busy, system.sequence.tradeCount,
        [&record, outcome, idle] { RunAnalysis(record, *outcome, idle); },
        [guard, outcome, finish, resultsDue, running = &system] {
            RunningSystems().remove(running);
            if (!guard)
                return;
            DocT* doc = guard;
            if (doc->chartFormat.equityType != 0 &&
                !AnalysedSystem(*doc).analysis.monteCarloValid) {
                // (Esc may also come after the walk, or in a portfolio,
                // whose simulation runs to its end.)
                if (outcome->cutShort || running->cancel.load() != 0) {
                    // The user stopped the calculations: no run starts on
                    // its own, and the chart shows the curve there is.
                    doc->chartFormat.equityType = 0;
                    for (ViewT* view : ViewsOf<ViewT>(doc))
                        view->RefreshChartOptions();
                } else if (MayStartMonteCarlo(*doc)) {
                    doc->showMonteCarloResults = 0;
                    if (ViewT* view = ViewsOf<ViewT>(doc).value(0))
                        view->startMonteCarlo();
                }
            }
            ShowRecalcMessages(*outcome);
            // The recalculation runs a turn after the change that asked for
            // it, so a refresh may already have shown the old figures: the
            // pane and the table follow the new ones.
            doc->refreshPanes = 1;
            PostActiveDocumentChanged();
            finish();
            // (Results may have come due while this ran.)
            if (TakeMonteCarloResultsDue(doc) || resultsDue)
                OpenMonteCarloResults(doc);
            emit RecalculationEvents::instance().ended(doc);
        },
        ChartWorkerStarter());
    // Meanwhile the views show the document calculating.
    if (!over)
        finish();
}

// The end of a Monte Carlo run of `doc` on the GUI thread.
template <class DocT>
void MonteCarloDone(DocT& doc, MarketSystem& system, int result, const std::string& statusText)
{
    QApplication::restoreOverrideCursor();
    RunningSystems().remove(&system);
    system.busy = 0;
    PostActiveDocumentChanged();
    if (result == 0) {
        system.analysis.monteCarloValid = 0;
        doc.chartFormat.equityType = 0;
        doc.updateAllViews();
        ui::ShowMessageBox(QStringLiteral("Monte Carlo Analysis"),
                           QString::fromStdString(statusText), MbOk, MbIconExclamation);
        return;
    }
    doc.setModified(true);
    doc.refreshPanes = 1;
    doc.chartFormat.equityType = 1;
    // An automatic re-run opens no window.
    if (doc.showMonteCarloResults)
        SetMonteCarloResultsDue(&doc);
    else
        doc.showMonteCarloResults = 1;
    doc.updateAllViews();
}

// The start of a run: busy, wait cursor, the frame's refresh, the worker.
// A worker that cannot start leaves nothing busy and says so.
void StartRun(MarketSystem& system, std::function<void()> work)
{
    system.busy = 1;
    RunningSystems().insert(&system, WorkerKind::MonteCarlo);
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    system.cancel = 0;
    PostActiveDocumentChanged();
    if (!ChartWorkerStarter()(std::move(work))) {
        RunningSystems().remove(&system);
        system.busy = 0;
        QApplication::restoreOverrideCursor();
        PostActiveDocumentChanged();
        ui::ShowMessageBox(QStringLiteral("Monte Carlo Analysis"),
                           QStringLiteral("The Monte Carlo analysis could not be started."), MbOk,
                           MbIconExclamation);
    }
}

} // namespace

double ChartWidthScale(ui::Document* doc)
{
    ChartView* view = nullptr;
    if (MainFrame* frame = MainFrame::instance())
        if (auto* active = qobject_cast<ChartView*>(frame->activeView()))
            if (active->document() == doc)
                view = active;
    if (!view && doc)
        for (ui::View* v : doc->views())
            if ((view = qobject_cast<ChartView*>(v)))
                break;
    // A chart not painted yet has no scale of its own.
    if (view && view->chart().unitsPerPixel > 1.0)
        return view->chart().unitsPerPixel;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchX() : 96.0;
    return 1440.0 / std::max(1.0, dpi);
}

void RecalculateNow(ui::Document* doc)
{
    if (!doc || !doc->property(kRecalcPending).toBool())
        return;
    if (auto* market = qobject_cast<KEQDoc*>(doc))
        RecalculateDocument<KEQView>(market, TakeRecalculation(market));
    else if (auto* port = qobject_cast<PortDoc*>(doc))
        RecalculateDocument<PortView>(port, TakeRecalculation(port));
}

bool RecalculationUnderWay(ui::Document* doc)
{
    return doc && (doc->isBusy() || doc->property(kRecalcPending).toBool());
}

RecalculationEvents& RecalculationEvents::instance()
{
    static RecalculationEvents events;
    return events;
}

int ViewRecalculationCount()
{
    return gRecalculations;
}

WorkerStarter& ChartWorkerStarter()
{
    static WorkerStarter starter = [](std::function<void()> work) {
        try {
            std::thread(std::move(work)).detach();
            return true;
        } catch (const std::system_error&) {
            return false;
        }
    };
    return starter;
}

// ---- shared view ------------------------------------------------------------------

ChartView::ChartView(ui::Document* doc, QWidget* parent) : ui::View(doc, parent)
{
    setMinimumSize(200, 150);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    reloadTimer_.setSingleShot(false);
    registerChartCommands();
}

void ChartView::RefreshChartOptions()
{
    chart().CopyOptions(chartFormat());
    update();
}

void ChartView::paintEvent(QPaintEvent* event)
{
    ChartEffects effects;
    const qreal ratio = devicePixelRatioF();
    // A part (the crosshair, the data tip, the zoom box) is drawn by the
    // window's own painter, clipped to what changed.
    if (ratio != 1.0 || !QRegion(rect()).subtracted(event->region()).isEmpty()) {
        QPainter painter(this);
        effects = paintChart(painter, rect());
    } else {
        // Drawn on an image first: a large chart on a raster image is
        // painted in strips at the same time, a window's own painter draws
        // alone. Opaque, as the window is, so that text is smoothed alike.
        if (frame_.size() != size()) {
            frame_ = QImage(size(), QImage::Format_RGB32);
            frame_.fill(ui::CurrentThemeColors().chartBack);
        }
        frame_.setDotsPerMeterX(qRound(logicalDpiX() / 0.0254));
        frame_.setDotsPerMeterY(qRound(logicalDpiY() / 0.0254));
        {
            QPainter painter(&frame_);
            effects = paintChart(painter, rect());
        }
        QPainter(this).drawImage(QPoint(0, 0), frame_);
    }
    applyEffects(effects);
    if (tipRefreshPending_) {
        tipRefreshPending_ = false;
        ui::Post(this, [this] { refreshTipTexts(); });
    }
}

void ChartView::noteResultsChanged()
{
    if (!statusText_.isEmpty())
        tipRefreshPending_ = true;
}

void ChartView::refreshTipTexts()
{
    MainFrame* frame = MainFrame::instance();
    if (!frame || statusText_.isEmpty())
        return;
    // Another view's tip or a menu prompt has taken the line's place.
    if (frame->statusBar()->currentMessage() != statusText_) {
        statusText_.clear();
        return;
    }
    if (isBusy()) {
        tipRefreshPending_ = true; // the run's end brings another paint
        return;
    }
    if (orderLength() < 1) {
        statusText_.clear();
        frame->statusBar()->clearMessage();
        return;
    }
    if (dataTipActive_) {
        showTip(tipPoint_, false);
        return;
    }
    const DataTipTexts texts = formatDataTip(tipPoint_.x(), tipPoint_.y());
    setStatus(QString::fromStdString(DataTipStatusText(texts, chart().equityType, isPortfolio())));
}

void ChartView::applyEffects(const ChartEffects& effects)
{
    if (!effects.any())
        return;
    QPointer<ui::Document> doc(document());
    auto* analysis = dynamic_cast<ui::AnalysisDocument*>(document());
    if (!analysis)
        return;
    // The document's other windows may paint in this same pass, before the
    // posted update reaches them: they take the fallen-back options now, so
    // that the fallback, and its message, comes once.
    if (effects.formatChanged)
        for (ui::View* v : document()->views())
            if (auto* other = qobject_cast<ChartView*>(v); other && other != this)
                other->chart().CopyOptions(other->chartFormat());
    ui::Post(this, [doc, analysis, effects] {
        if (!doc)
            return;
        if (effects.formatChanged) {
            analysis->markModified();
            analysis->updateViews();
        }
        for (const ChartMessage& m : effects.messages)
            ui::ShowMessageBox(QString::fromStdString(m.caption), QString::fromStdString(m.text),
                               MbOk,
                               m.icon == kIconExclamation ? MbIconExclamation : MbIconInformation);
    });
}

bool ChartView::insidePlot(const QPoint& p) const
{
    return const_cast<ChartView*>(this)->chart().GetPlotRect().contains(p.x(), p.y());
}

void ChartView::setStatus(const QString& text)
{
    statusText_ = text;
    if (MainFrame* frame = MainFrame::instance()) {
        frame->statusBar()->showMessage(text);
        frame->statusBar()->repaint();
    }
}

void ChartView::showTip(const QPoint& point, bool first)
{
    EquityChart& c = chart();
    tipPoint_ = point;
    const DataTipTexts texts = formatDataTip(point.x(), point.y());
    setStatus(QString::fromStdString(DataTipStatusText(texts, c.equityType, isPortfolio())));
    if (first) {
        c.dataTipShown = 1;
        c.SetCrosshair({point.x(), point.y()});
    }
    c.SetCrosshair({point.x(), point.y()});
    c.tip = DataTipForChart(texts, c.equityType);
    if (first)
        c.tipBox = PixelRect{};
    invalidateTip();
    setCursor(insidePlot(point) ? Qt::BlankCursor : Qt::ArrowCursor);
}

// Only the crosshair lines and the two tip boxes change, never the chart.
void ChartView::invalidateTip()
{
    EquityChart& c = chart();
    for (const PixelRect& r : c.GetCrosshairRects(isPortfolio()))
        update(QRect(QPoint(r.left, r.top), QPoint(r.right, r.bottom)));
    for (const PixelRect& r : {c.tipBox, c.prevTipBox})
        if (!r.empty())
            update(QRect(QPoint(r.left, r.top), QPoint(r.right, r.bottom)).adjusted(-1, -1, 1, 1));
}

void ChartView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return ui::View::mousePressEvent(event);
    const QPoint p = event->position().toPoint();
    EquityChart& c = chart();
    if (overDivider_ && c.plotType == 0 && !isBusy()) {
        draggingDivider_ = true;
        overDivider_ = false;
    } else if (zoomArmed_) {
        if (insidePlot(p)) {
            zoomArmed_ = false;
            zoomDragging_ = true;
            c.zoomBoxShown = 1;
            c.zoomAnchor = c.zoomCorner = c.zoomPrevCorner = {p.x(), p.y()};
        }
    } else if (orderLength() > 0 && !isBusy()) {
        dataTipActive_ = true;
        showTip(p, true);
    }
}

void ChartView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    EquityChart& c = chart();
    if (dataTipActive_) {
        showTip(p, false);
    } else if (overDivider_) {
        if (!c.HitDivider(p.x(), p.y())) {
            overDivider_ = false;
            unsetCursor();
        }
    } else if (draggingDivider_) {
        dragDivider(p);
    } else if (zoomArmed_) {
        if (!zoomEnteredPlot_)
            zoomEnteredPlot_ = insidePlot(p);
        else if (!insidePlot(p))
            endZoom();
    } else if (zoomDragging_) {
        c.zoomPrevCorner = c.zoomCorner;
        c.zoomCorner = {p.x(), p.y()};
        for (const PixelRect& r : c.GetZoomBoxEdges())
            update(QRect(QPoint(r.left, r.top), QPoint(r.right, r.bottom)).adjusted(-1, -1, 1, 1));
    } else if (c.plotType == 0 && !isBusy() && c.HitDivider(p.x(), p.y())) {
        overDivider_ = true;
        setCursor(Qt::SizeVerCursor);
    }
}

// The divider follows the pointer; a moved divider changes the document.
void ChartView::dragDivider(const QPoint& p)
{
    bool changed = false;
    if (chart().DragDivider(p.x(), p.y(), chartFormat(), changed)) {
        if (changed)
            if (auto* a = dynamic_cast<ui::AnalysisDocument*>(document()))
                a->markModified();
        update();
    }
}

void ChartView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return ui::View::mouseReleaseEvent(event);
    const QPoint p = event->position().toPoint();
    EquityChart& c = chart();
    if (dataTipActive_) {
        dataTipActive_ = false;
        c.dataTipShown = 0;
        c.SetCrosshair({p.x(), p.y()});
        invalidateTip();
        unsetCursor();
    } else if (draggingDivider_) {
        draggingDivider_ = false;
        unsetCursor();
        dragDivider(p);
    } else if (zoomDragging_) {
        endZoom();
        c.zoomPrevCorner = c.zoomCorner;
        c.zoomCorner = {p.x(), p.y()};
        applyZoomRule();
        update();
    }
}

void ChartView::applyZoomRule()
{
    EquityChart& c = chart();
    // The corners map as the data tip maps a point, so a box dragged to an
    // edge of the plot ends on the first or last trade shown, never past it.
    const MarketSystem& plotted = plottedSystem();
    auto map = [&](const PixelPoint& p) { return c.PixelToData(p.x, p.y, plotted); };
    const ChartHit a = map(c.zoomAnchor);
    const ChartHit b = map(c.zoomCorner);
    c.zoomFirstTrade = a.trade;
    c.zoomLastTrade = b.trade;
    c.zoomAnchorPanel = a.panel;
    c.zoomCornerPanel = b.panel;
    if (a.panel == 0)
        c.zoomEquityLow = a.value;
    else
        c.zoomSizeLow = static_cast<int>(a.value);
    if (b.panel == 0)
        c.zoomEquityHigh = b.value;
    else
        c.zoomSizeHigh = static_cast<int>(b.value);
    const double axisBottom = c.logScale ? std::pow(10.0, c.yMin) : c.yMin;
    if (a.panel == 0 && b.panel == 0) {
        c.equityZoom = 1;
        c.sizeZoom = 0;
    } else if (a.panel == 1 && b.panel == 1) {
        c.equityZoom = 0;
        c.sizeZoom = 1;
    } else if (a.panel == 0) {
        c.equityZoom = c.sizeZoom = 1;
        c.zoomEquityHigh = axisBottom;
        c.zoomSizeLow = static_cast<int>(c.sizeMax);
    } else {
        c.equityZoom = c.sizeZoom = 1;
        c.zoomSizeHigh = static_cast<int>(c.sizeMax);
        c.zoomEquityLow = axisBottom;
    }
}

void ChartView::armZoom()
{
    zoomArmed_ = true;
    // The magnifier's lens is the middle of the picture, the hot spot.
    const QPixmap lens = res::Icon(res::kZoomInIcon).pixmap(32, 32);
    setCursor(lens.isNull() ? QCursor(Qt::CrossCursor) : QCursor(lens));
    // The view follows the pointer out of itself, so that leaving the
    // plot cancels the zoom however fast the pointer goes.
    grabMouse();
    // Meanwhile its window is watched: a modal window over it, or another
    // window taking over, ends the zoom, since the hold would send every
    // click meant for that window here.
    if (zoomWindow_ != window()) {
        if (zoomWindow_)
            zoomWindow_->removeEventFilter(this);
        zoomWindow_ = window();
        zoomWindow_->installEventFilter(this);
    }
}

void ChartView::endZoom()
{
    if (zoomWindow_) {
        zoomWindow_->removeEventFilter(this);
        zoomWindow_ = nullptr;
    }
    EquityChart& c = chart();
    if (c.zoomBoxShown) {
        c.zoomBoxShown = 0;
        update();
    }
    if (zoomArmed_ || zoomDragging_) {
        zoomArmed_ = zoomDragging_ = false;
        releaseMouse();
        unsetCursor();
    }
}

bool ChartView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == zoomWindow_ &&
        (event->type() == QEvent::WindowBlocked ||
         (event->type() == QEvent::ActivationChange && !zoomWindow_->isActiveWindow())))
        endZoom();
    return ui::View::eventFilter(watched, event);
}

void ChartView::zoomIn()
{
    EquityChart& c = chart();
    zoomEnteredPlot_ = false;
    armZoom();
    if (c.equityZoom || c.sizeZoom)
        return;
    c.zoomEquityLow = c.logScale ? std::pow(10.0, c.yMin) : c.yMin;
    c.zoomEquityHigh = c.logScale ? std::pow(10.0, c.yMax) : c.yMax;
    c.zoomSizeLow = static_cast<int>(c.sizeMin);
    c.zoomSizeHigh = static_cast<int>(c.sizeMax);
    if (c.dateAxis()) {
        const MarketSystem& plotted = plottedSystem();
        c.zoomFirstTrade = plotted.FindTradeAtDate(OleDate(c.xMin), 1);
        c.zoomLastTrade = plotted.FindTradeAtDate(OleDate(c.xMax), 0);
    } else {
        c.zoomFirstTrade = static_cast<int>(c.xMin);
        c.zoomLastTrade = static_cast<int>(c.xMax);
    }
    c.splitBeforeZoom =
        (c.plotType == 0 && c.equityType == 0) ? c.sizePanelHeight : c.hiddenPanelSplit;
}

void ChartView::zoomOut()
{
    endZoom();
    EquityChart& c = chart();
    c.equityZoom = c.sizeZoom = 0;
    c.sizePanelHeight = c.splitBeforeZoom;
    if (c.plotType != 0 || c.equityType != 0)
        c.hiddenPanelSplit = c.splitBeforeZoom;
    update();
}

void ChartView::resetMouseModes()
{
    endZoom();
    EquityChart& c = chart();
    c.equityZoom = c.sizeZoom = c.dataTipShown = 0;
}

// A view that goes out of sight (another tab, a closed window) gives up an
// armed zoom: its hold on the pointer would keep every other window from
// the mouse.
void ChartView::hideEvent(QHideEvent* event)
{
    endZoom();
    ui::View::hideEvent(event);
}

void ChartView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The format sheet must not open over a running analysis; a chart with
    // no trades in range can still be formatted, though the menu item is
    // off for it.
    if (event->button() == Qt::LeftButton && !isBusy() && document()) {
        // A zoom armed with the pointer outside the plot must not hold the
        // pointer over the sheet.
        endZoom();
        document()->runCommand(cmd::kFormatChart);
    }
}

void ChartView::contextMenuEvent(QContextMenuEvent* event)
{
    // A box being dragged ends too: the menu takes the button's release,
    // and a box left standing would be drawn, and copied, until Zoom Out.
    endZoom();
    MainFrame* frame = MainFrame::instance();
    if (!frame)
        return;
    // The items act on this view's document, whichever window is active.
    QPointer<ui::ChildFrame> own = this->frame();
    QMenu menu(this);
    for (const ContextMenuItem& item : contextMenuItems()) {
        if (item.id == 0) {
            menu.addSeparator();
            continue;
        }
        QAction* a = menu.addAction(QString::fromLatin1(item.text));
        a->setObjectName(QStringLiteral("cmd%1").arg(item.id));
        a->setData(item.id);
        a->setStatusTip(ui::ActionManager::statusPrompt(item.id));
        a->setIcon(frame->actions()->action(item.id)->icon());
        a->setEnabled(frame->commandState(item.id, own).enabled);
        connect(a, &QAction::triggered, frame, [frame, own, id = item.id] {
            if (own)
                frame->routeCommand(id, own);
        });
    }
    MainFrame::ShowMenuPrompts(&menu);
    menu.exec(event->globalPos());
}

void ChartView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        cancelRun();
        return;
    }
    ui::View::keyPressEvent(event);
}

void ChartView::copyChart()
{
    QApplication::clipboard()->setImage(chartImage());
}

void ChartView::printView(bool preview)
{
    QPrinter& printer = ui::SharedPrinter();
    // The job, and a PDF's title, carry the document's name.
    printer.setDocName(document() ? document()->title() : QString());
    auto print = [this](QPrinter* p) {
        QPainter painter(p);
        printChart(painter,
                   p->pageRect(QPrinter::DevicePixel)
                       .toRect()
                       .translated(-p->pageRect(QPrinter::DevicePixel).toRect().topLeft()));
    };
    if (preview) {
        QPrintPreviewDialog dialog(&printer, this);
        connect(&dialog, &QPrintPreviewDialog::paintRequested, this, print);
        dialog.exec();
        return;
    }
    if (ui::RunPrintDialog(printer, this))
        print(&printer);
}

void ChartView::armReloadTimer(int32_t autoReload, double reloadDays, int& reloadChanged)
{
    if (autoReload) {
        if (!reloadTimerSet_ || reloadChanged) {
            const double half = 0.5 / 86400.0;
            const int64_t seconds =
                static_cast<int64_t>((reloadDays + (reloadDays < 0 ? -half : half)) * 86400.0);
            const int64_t period = seconds * 1000;
            reloadTimer_.stop();
            if (seconds >= 1) {
                reloadTimer_.start(static_cast<int>(std::min<int64_t>(period, 2147483647)));
                reloadTimerSet_ = true;
            }
            reloadChanged = 0;
        }
    } else if (reloadTimerSet_) {
        reloadTimer_.stop();
        reloadTimerSet_ = false;
    }
}

void ChartView::registerChartCommands()
{
    onCommand(
        cmd::kZoomIn, [this] { zoomIn(); },
        [this](ui::CommandState& s) {
            // A box is drawn over the trades of the system on show.
            s.enabled = document() && plottedSystem().sequence.GetOrderLength() >= 1 && !isBusy() &&
                !zoomArmed_ && !zoomDragging_;
        });
    onCommand(
        cmd::kZoomOut, [this] { zoomOut(); },
        [this](ui::CommandState& s) {
            s.enabled = !isBusy() &&
                (zoomArmed_ || zoomDragging_ || chart().equityZoom || chart().sizeZoom);
        });
    onCommand(cmd::kEditCopy, [this] { copyChart(); });
    onCommand(cmd::kFilePrint, [this] { printView(false); });
    onCommand(cmd::kFilePrintDirect, [this] { printView(false); });
    onCommand(cmd::kFilePrintPreview, [this] { printView(true); });
}

// ---- both views ---------------------------------------------------------------------

template <class ViewT, class DocT, class ChartT>
DocumentChartView<ViewT, DocT, ChartT>::DocumentChartView(DocT* doc, QWidget* parent)
    : ChartView(doc, parent)
{
    onCommand(
        kPortfolio ? cmd::kPortfolioMonteCarlo : cmd::kMonteCarloAnalysis,
        [this] {
            // The user's own run opens its results, even after an
            // automatic re-run that failed or was cancelled before its end
            // could give the flag back.
            this->doc()->showMonteCarloResults = 1;
            startMonteCarlo();
        },
        [this](ui::CommandState& s) { s.enabled = orderLength() >= 1 && !isBusy(); });
    // The timer reloads this view's own document, whichever window is
    // active; the reload itself waits for the next tick while the document
    // calculates, and a market system's while its trades hold changes not
    // yet saved to its file. A modal window passes every tick by: what it
    // shows or edits (the trade editor's own copy of the trades, a sheet's
    // settings, the message of a failed reload) must not change beneath it,
    // and its OK must not write into a document that a large list's
    // recalculation, started by the reload, is still reading.
    connect(&reloadTimer_, &QTimer::timeout, this, [this] {
        DocT* d = this->doc();
        if (!d || QApplication::activeModalWidget() != nullptr)
            return;
        if constexpr (kPortfolio)
            d->onPortfolioReload();
        else
            d->onReloadTimer();
    });
}

template <class ViewT, class DocT, class ChartT>
DocT* DocumentChartView<ViewT, DocT, ChartT>::doc() const
{
    return static_cast<DocT*>(document());
}

template <class ViewT, class DocT, class ChartT>
KEQ2ChartFormat& DocumentChartView<ViewT, DocT, ChartT>::chartFormat()
{
    return doc()->chartFormat;
}

template <class ViewT, class DocT, class ChartT>
bool DocumentChartView<ViewT, DocT, ChartT>::isBusy() const
{
    return doc() && doc()->isBusy();
}

template <class ViewT, class DocT, class ChartT>
int DocumentChartView<ViewT, DocT, ChartT>::orderLength() const
{
    return doc() ? AnalysedSystem(*doc()).sequence.GetOrderLength() : 0;
}

template <class ViewT, class DocT, class ChartT>
void DocumentChartView<ViewT, DocT, ChartT>::onUpdate(ui::View*, int)
{
    DocT* d = doc();
    if (!d)
        return;
    chart_.CopyFormat(d->chartFormat, AnalysedSystem(*d).sequence);
    if (!ScheduleRecalculation(d, d->redrawOnly == 0))
        return;
    QPointer<DocT> guard(d);
    ui::Post(d, [guard] {
        // (RecalculateNow may have run it already.)
        if (guard && guard->property(kRecalcPending).toBool())
            RecalculateDocument<ViewT>(guard.data(), TakeRecalculation(guard));
    });
}

template <class ViewT, class DocT, class ChartT>
void DocumentChartView<ViewT, DocT, ChartT>::afterRecalculation()
{
    DocT* d = doc();
    if (!d)
        return;
    const MarketSystem& system = AnalysedSystem(*d);
    armReloadTimer(system.autoReload, system.reloadDays.totalDays(), d->reloadChanged);
    noteResultsChanged();
    update();
}

template <class ViewT, class DocT, class ChartT>
ChartEffects DocumentChartView<ViewT, DocT, ChartT>::paintChart(QPainter& painter,
                                                                const QRect& area)
{
    DocT* d = doc();
    if (!d) {
        painter.fillRect(area, ui::CurrentThemeColors().chartBack);
        return {};
    }
    const ChartEffects effects =
        charts::PaintChart(painter, area, chart_, ChartedRecord(*d), d->chartFormat);
    NoteDrawn(*d);
    return effects;
}

template <class ViewT, class DocT, class ChartT>
QImage DocumentChartView<ViewT, DocT, ChartT>::chartImage()
{
    ChartEffects effects;
    const QImage image = charts::RenderChartImage(size(), chart_, ChartedRecord(*doc()),
                                                  doc()->chartFormat, &effects);
    applyEffects(effects);
    return image;
}

template <class ViewT, class DocT, class ChartT>
void DocumentChartView<ViewT, DocT, ChartT>::printChart(QPainter& painter, const QRect& area)
{
    ChartT printed = chart_;
    printed.dataTipShown = 0;
    printed.zoomBoxShown = 0;
    applyEffects(charts::PaintChart(painter, area, printed, ChartedRecord(*doc()),
                                    doc()->chartFormat, charts::ChartMedium::Paper));
}

template <class ViewT, class DocT, class ChartT>
void DocumentChartView<ViewT, DocT, ChartT>::cancelRun()
{
    if (doc())
        AnalysedSystem(*doc()).cancel = 1;
}

template <class ViewT, class DocT, class ChartT>
void DocumentChartView<ViewT, DocT, ChartT>::onInitialUpdate()
{
    const int tip = chart_.dataTipShown;
    resetMouseModes();
    // The data-tip flag is kept, as the portfolio chart always did.
    if (kPortfolio)
        chart_.dataTipShown = tip;
    ChartView::onInitialUpdate();
}

template <class ViewT, class DocT, class ChartT>
QStringList DocumentChartView<ViewT, DocT, ChartT>::summaryLines() const
{
    DocT* d = doc();
    if (!d)
        return {};
    QStringList lines = Figures(AnalysedSystem(*d), d->title());
    if constexpr (kPortfolio)
        lines.insert(1, QStringLiteral("Market systems: %1").arg(d->portfolio->count));
    return lines;
}

template <class ViewT, class DocT, class ChartT>
DataTipTexts DocumentChartView<ViewT, DocT, ChartT>::formatDataTip(int x, int y)
{
    DocT* d = doc();
    // A date under the pointer is searched among the dates of the system
    // whose curve is shown (one charted member, or the combined system).
    if constexpr (kPortfolio)
        return FormatDataTip(chart_, *d->portfolio, GetDisplayedSystem(*d->portfolio), x, y);
    else
        return FormatDataTip(chart_, d->marketSystem, x, y);
}

template <class ViewT, class DocT, class ChartT>
const MarketSystem& DocumentChartView<ViewT, DocT, ChartT>::plottedSystem() const
{
    return PlottedSystem(*doc());
}

template <class ViewT, class DocT, class ChartT>
QList<ChartView::ContextMenuItem> DocumentChartView<ViewT, DocT, ChartT>::contextMenuItems() const
{
    if constexpr (kPortfolio)
        return {{cmd::kPortfolioSetup, "Setup..."},
                {cmd::kPortfolioPositionSizing, "Position Sizing..."},
                {cmd::kPortfolioDependencyRules, "Dependency Rules..."},
                {0, nullptr},
                {cmd::kPortfolioMonteCarlo, "Monte Carlo Analysis"},
                {cmd::kPortfolioOptimize, "Optimize Position Sizing..."},
                {0, nullptr},
                {cmd::kRandomizeTradeOrder, "Randomize Trade Order"},
                {cmd::kRestoreOriginalOrder, "Restore Original Order"},
                {0, nullptr},
                {cmd::kZoomIn, "Zoom In"},
                {cmd::kZoomOut, "Zoom Out"},
                {0, nullptr},
                {cmd::kEquityCurveSelection, "Equity Curve Selection..."},
                {cmd::kFormatChart, "Format Chart..."},
                {0, nullptr},
                {cmd::kPortfolioTradeSize, "Trade Size..."},
                {0, nullptr},
                {cmd::kPortfolioReload, "Reload"},
                {cmd::kEditCopy, "Copy"}};
    else
        return {{cmd::kAnalysisSetup, "Setup..."},
                {cmd::kAnalysisPositionSizing, "Position Sizing..."},
                {cmd::kAnalysisDependencyRules, "Dependency Rules..."},
                {0, nullptr},
                {cmd::kMonteCarloAnalysis, "Monte Carlo Analysis"},
                {cmd::kOptimizePositionSizing, "Optimize Position Sizing..."},
                {0, nullptr},
                {cmd::kRandomizeTradeOrder, "Randomize Trade Order"},
                {cmd::kRestoreOriginalOrder, "Restore Original Order"},
                {0, nullptr},
                {cmd::kZoomIn, "Zoom In"},
                {cmd::kZoomOut, "Zoom Out"},
                {0, nullptr},
                {cmd::kFormatChart, "Format Chart..."},
                {0, nullptr},
                {cmd::kAnalysisTradeSize, "Trade Size..."},
                {0, nullptr},
                {cmd::kTradesReload, "Reload"},
                {cmd::kEditCopy, "Copy"}};
}

template <class ViewT, class DocT, class ChartT>
void DocumentChartView<ViewT, DocT, ChartT>::startMonteCarlo()
{
    DocT* d = doc();
    auto* record = &ChartedRecord(*d);
    MarketSystem* system = &AnalysedSystem(*d);
    QPointer<DocT> guard(d);
    StartRun(*system, [record, system, guard] {
        record->monteCarloResult = record->RunMonteCarlo();
        ui::Post(qApp, [guard, record, system] {
            // The document refuses to close while busy, so it is still here.
            if (guard)
                MonteCarloDone(*guard, *system, record->monteCarloResult, record->statusText);
        });
    });
}

// ---- market-system view ------------------------------------------------------------

KEQView::KEQView(KEQDoc* doc, QWidget* parent) : DocumentChartView(doc, parent)
{
    registerCommands();
}

// A new trade order is a change of the document: it is saved, the panes
// follow it, and the tests that rest on the order run again. The Monte
// Carlo results, drawn from the trades in any order, stay.
void KEQView::orderChanged()
{
    KEQDoc* d = doc();
    d->setModified(true);
    d->refreshPanes = 1;
    d->marketSystem.analysis.tTestDone = 0;
    d->marketSystem.analysis.runsTestDone = 0;
    d->updateAllViews();
}

void KEQView::registerCommands()
{
    onCommand(
        cmd::kRandomizeTradeOrder,
        [this] {
            doc()->marketSystem.sequence.Randomize(0, 0);
            orderChanged();
        },
        [this](ui::CommandState& s) { s.enabled = orderLength() >= 1 && !isBusy(); });
    onCommand(
        cmd::kRestoreOriginalOrder,
        [this] {
            Sequence& seq = doc()->marketSystem.sequence;
            for (int i = 0; i < seq.orderLength; ++i)
                seq.order[static_cast<std::size_t>(i)] = seq.firstIndex + i;
            seq.orderChanged = 0;
            orderChanged();
        },
        [this](ui::CommandState& s) {
            s.enabled = doc() && doc()->marketSystem.sequence.orderChanged && !isBusy();
        });
}

// ---- portfolio view ------------------------------------------------------------------

PortView::PortView(PortDoc* doc, QWidget* parent) : DocumentChartView(doc, parent)
{
    registerCommands();
}

void PortView::registerCommands()
{
    onCommand(
        cmd::kEquityCurveSelection,
        [this] {
            charts::EquityCurveSelectionHooks hooks;
            hooks.readDescription = [](const std::string& path) {
                // The member file's own title, read into a document of its own.
                KEQDoc member;
                if (!member.readFile(QString::fromStdString(path)) || member.chartFormat.autoTitle)
                    return std::string();
                return member.chartFormat.title;
            };
            hooks.chart = &chart_;
            hooks.zoomOut = [this] { zoomOut(); };
            hooks.repaint = [this] { update(); };
            charts::EquityCurveSelectionDlg dialog(*doc(), std::move(hooks), this);
            dialog.exec();
        },
        [this](ui::CommandState& s) { s.enabled = orderLength() > 0 && !isBusy(); });
    onCommand(
        cmd::kRandomizeTradeOrder,
        [this] {
            Portfolio& p = *doc()->portfolio;
            for (MarketSystem& m : p.members)
                m.sequence.Randomize(0, 0);
            // Each combined slot keeps its member and takes the member's
            // trade of the new order.
            p.MapCombinedOrder();
            p.combined.sequence.orderChanged = 1;
            orderChanged();
        },
        [this](ui::CommandState& s) { s.enabled = orderLength() >= 1 && !isBusy(); });
    onCommand(
        cmd::kRestoreOriginalOrder,
        [this] {
            Portfolio& p = *doc()->portfolio;
            for (MarketSystem& m : p.members)
                RestoreIndexOrder(m.sequence);
            p.RestoreUnreadOrders();
            RestoreIndexOrder(p.combined.sequence);
            orderChanged();
        },
        [this](ui::CommandState& s) {
            s.enabled = doc() &&
                (doc()->combined().sequence.orderChanged ||
                 doc()->portfolio->UnreadOrderChanged()) &&
                !isBusy();
        });
}

// After a new trade order: the document changed, and the tests of the old
// order are gone.
void PortView::orderChanged()
{
    PortDoc* d = doc();
    d->setModified(true);
    d->refreshPanes = 1;
    d->combined().analysis.tTestDone = 0;
    d->combined().analysis.runsTestDone = 0;
    d->updateAllViews();
}

template class DocumentChartView<KEQView, KEQDoc, KEQ2Chart>;
template class DocumentChartView<PortView, PortDoc, PortChart>;

} // namespace keq::app
