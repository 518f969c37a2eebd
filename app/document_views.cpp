#include "app/document_views.h"

#include <QPainter>

#include "app/keq_doc.h"
#include "app/port_doc.h"
#include "app/recalculation.h"
#include "engine/perf_stats.h"
#include "framework/posted_messages.h"
#include "framework/themes.h"

namespace keq::app {

namespace {

// Metric numbers of the figures the view shows.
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

void PaintLines(QWidget* widget, const QStringList& lines)
{
    QPainter p(widget);
    const ui::ThemeColors& colors = ui::CurrentThemeColors();
    p.fillRect(widget->rect(), colors.chartBack);
    p.setPen(colors.chartText);
    QFont font = widget->font();
    font.setPointSizeF(font.pointSizeF() * 1.2);
    p.setFont(font);
    const int step = QFontMetrics(font).lineSpacing();
    int y = 24 + step;
    for (int i = 0; i < lines.size(); ++i) {
        QFont f = font;
        f.setBold(i == 0);
        p.setFont(f);
        p.drawText(24, y, lines[i]);
        y += step + (i == 0 ? step / 2 : 0);
    }
}

} // namespace

KEQView::KEQView(KEQDoc* doc, QWidget* parent) : ui::View(doc, parent)
{
    setMinimumSize(200, 150);
}

KEQDoc* KEQView::doc() const
{
    return static_cast<KEQDoc*>(document());
}

void KEQView::onUpdate(ui::View*, int)
{
    recalculate();
}

void KEQView::recalculate()
{
    KEQDoc* d = doc();
    if (!d || d->isBusy())
        return;
    if (d->redrawOnly) {
        update();
        return;
    }
    MarketSystem& ms = d->marketSystem;
    auto result = std::make_shared<int>(0);
    RunRecalculation(
        this, ms.busy, ms.sequence.tradeCount,
        [&ms, result] {
            int sizing = 0;
            *result = RecalculateMarketSystem(ms, sizing);
        },
        [this, result] {
            lastResult_ = *result;
            update();
            PostActiveDocumentChanged();
        });
    update();
    PostActiveDocumentChanged();
}

QStringList KEQView::summaryLines() const
{
    KEQDoc* d = doc();
    return d ? Figures(d->marketSystem, d->title()) : QStringList();
}

void KEQView::paintEvent(QPaintEvent*)
{
    PaintLines(this, summaryLines());
    if (KEQDoc* d = doc())
        d->drawnEvent.set();
}

PortView::PortView(PortDoc* doc, QWidget* parent) : ui::View(doc, parent)
{
    setMinimumSize(200, 150);
}

PortDoc* PortView::doc() const
{
    return static_cast<PortDoc*>(document());
}

void PortView::onUpdate(ui::View*, int)
{
    recalculate();
}

void PortView::recalculate()
{
    PortDoc* d = doc();
    if (!d || d->isBusy())
        return;
    if (d->redrawOnly || d->portfolio->count == 0) {
        update();
        return;
    }
    Portfolio& portfolio = *d->portfolio;
    RunRecalculation(
        this, portfolio.combined.busy, portfolio.combined.sequence.tradeCount,
        [&portfolio] {
            int sizing = 0;
            RecalculatePortfolio(portfolio, sizing);
        },
        [this] {
            update();
            PostActiveDocumentChanged();
        });
    update();
    PostActiveDocumentChanged();
}

QStringList PortView::summaryLines() const
{
    PortDoc* d = doc();
    if (!d)
        return {};
    QStringList lines = Figures(d->combined(), d->title());
    lines.insert(1, QStringLiteral("Market systems: %1").arg(d->portfolio->count));
    return lines;
}

void PortView::paintEvent(QPaintEvent*)
{
    PaintLines(this, summaryLines());
}

} // namespace keq::app
