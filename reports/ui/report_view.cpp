/*
 * Paints the current one of a list of borrowed report pointers into the viewport, and keeps the
 * two Qt scroll bars in step with that report's own vScroll and hScroll state. Each change ends in
 * syncBars: a new list, a new index, the showing flag, a resize, a wheel step or a bar drag.
 * syncBars copies the report's scroll state into the bars with their signals blocked, then turns
 * each bar on or off as the report asks. A dragged bar goes back to the report through OnVScroll
 * or OnHScroll. The syncing_ flag stops handlers and nested syncs while syncBars is setting the
 * bars.
 */
#include "reports/ui/report_view.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include "reports/report.h"
#include "reports/ui/report_painter.h"

namespace keq::ui {

ReportView::ReportView(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    // Both bars start off; syncBars turns one on only when the shown report reports that it needs
    // it.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &ReportView::onVertical);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &ReportView::onHorizontal);
}

void ReportView::setReports(std::vector<Report*> reports)
{
    // Only pointers are kept, so the caller must keep every report alive while it is listed here.
    reports_ = std::move(reports);
    // Back to the first report; with an empty list currentReport then returns nullptr.
    current_ = 0;
    syncBars();
    viewport()->update();
}

void ReportView::setCurrent(int index)
{
    // Negative or too-large indexes are ignored and the shown report stays, e.g. 5 with five
    // reports.
    if (index < 0 || index >= static_cast<int>(reports_.size()))
        return;
    current_ = index;
    syncBars();
    viewport()->update();
}

Report* ReportView::currentReport() const
{
    // setCurrent never stores a negative index, so only the upper bound needs checking.
    return current_ < static_cast<int>(reports_.size()) ? reports_[current_] : nullptr;
}

void ReportView::setShowing(bool on)
{
    showing_ = on;
    syncBars();
    viewport()->update();
}

void ReportView::reportsChanged()
{
    // Every report gets the size, not only the shown one, so switching to another needs no fresh
    // resize.
    const QSize size = viewport()->size();
    for (Report* r : reports_)
        r->OnResize(size.height(), size.width());
    syncBars();
    viewport()->update();
}

// The bars are set from the report; a bar that appears or goes changes the
// viewport, which resizes the reports once more.
void ReportView::syncBars()
{
    if (syncing_)
        return;
    syncing_ = true;
    // With showing_ off, r is null and both bars end up off even when reports exist.
    Report* r = showing_ ? currentReport() : nullptr;
    const QSize size = viewport()->size();
    auto apply = [](QScrollBar* bar, const ReportScrollState& s) {
        // Blocked, setValue cannot call onVertical or onHorizontal and push the same value back
        // into the report.
        const QSignalBlocker block(bar);
        // A limit below min collapses the range, e.g. min 0 and Limit -20 give 0..0.
        bar->setRange(s.min, std::max(s.min, s.Limit()));
        // Qt wants a positive page step, so a zero page becomes 1.
        bar->setPageStep(std::max(1, s.page));
        bar->setSingleStep(1);
        bar->setValue(s.pos);
    };
    if (r) {
        apply(verticalScrollBar(), r->vScroll);
        apply(horizontalScrollBar(), r->hScroll);
    }
    const bool v = r && r->VerticalBarVisible(size.height());
    const bool h = r && r->HorizontalBarVisible(size.width());
    const auto vPolicy = v ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    const auto hPolicy = h ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    if (verticalScrollBarPolicy() != vPolicy)
        setVerticalScrollBarPolicy(vPolicy);
    if (horizontalScrollBarPolicy() != hPolicy)
        setHorizontalScrollBarPolicy(hPolicy);
    syncing_ = false;
}

void ReportView::onVertical(int value)
{
    Report* r = currentReport();
    if (!r || syncing_)
        return;
    // The thumb value goes in as an absolute position; syncBars then writes back the position the
    // report keeps.
    r->OnVScroll(ReportScrollCode::ThumbPosition, value, viewport()->height());
    syncBars();
    viewport()->update();
}

void ReportView::onHorizontal(int value)
{
    Report* r = currentReport();
    if (!r || syncing_)
        return;
    r->OnHScroll(ReportScrollCode::ThumbPosition, value, viewport()->width());
    syncBars();
    viewport()->update();
}

void ReportView::scrollLines(int lines)
{
    Report* r = currentReport();
    // Unlike the bar handlers, this also checks showing_, so wheel steps on a hidden view do
    // nothing.
    if (!r || !showing_)
        return;
    // One call per line: 3 gives three LineDown calls, -2 two LineUp calls, 0 none.
    for (int i = 0; i < std::abs(lines); ++i)
        r->OnVScroll(lines > 0 ? ReportScrollCode::LineDown : ReportScrollCode::LineUp, 0,
                     viewport()->height());
    syncBars();
    viewport()->update();
}

void ReportView::wheelEvent(QWheelEvent* event)
{
    if (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) {
        event->ignore();
        return;
    }
    const int delta = event->angleDelta().y();
    // A sideways step, or the empty event some touchpads send when a
    // scroll ends, moves no line.
    if (delta == 0) {
        event->ignore();
        return;
    }
    // Only the sign counts: +120 and +15 both move one line up, any negative delta one line down.
    scrollLines(delta <= 0 ? 1 : -1);
    event->accept();
}

bool ReportView::viewportEvent(QEvent* event)
{
    // Wheel events reach wheelEvent; everything else as usual.
    return QAbstractScrollArea::viewportEvent(event);
}

void ReportView::resizeEvent(QResizeEvent* event)
{
    // The base class runs first so that viewport() already has its new size.
    QAbstractScrollArea::resizeEvent(event);
    const QSize size = viewport()->size();
    for (Report* r : reports_)
        r->OnResize(size.height(), size.width());
    syncBars();
}

void ReportView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const QColor back = ReportBackColour();
    painter.fillRect(event->rect(), back);
    Report* r = showing_ ? currentReport() : nullptr;
    // While the report's printing flag is set, only the background is drawn.
    if (!r || r->printing)
        return;
    QPainterReportCanvas canvas(painter, ReportTextColour(), back);
    // The origin is hOffset across and topMargin minus vOffset down, e.g. margin 5 and vOffset 40
    // give -35.
    r->Draw(canvas, r->hOffset, r->topMargin - r->vOffset, event->rect().bottom() + 1);
}

} // namespace keq::ui
