#include "charts/chart_paint.h"

#include <QPaintEngine>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <cstring>
#include <latch>
#include <vector>

#include "charts/core/chart_display_list.h"
#include "charts/qt_chart_canvas.h"
#include "engine/market_system.h"
#include "framework/themes.h"
#include "portfolio/portfolio.h"

namespace keq::charts {

namespace {

ColorRef FromQColor(const QColor& c)
{
    return MakeColorRef(c.red(), c.green(), c.blue());
}

StripPolicy& Policy()
{
    static StripPolicy policy;
    return policy;
}

// The raster image `painter` draws on at whole pixels, when the chart can
// be painted on it as strips drawn at the same time: a 32-bit image, no
// scaling, and no clip or blending of the caller's that the strips would
// have to repeat.
QImage* StripTarget(QPainter& painter)
{
    QPaintDevice* device = painter.device();
    const QPaintEngine* engine = painter.paintEngine();
    if (!device || !engine || engine->type() != QPaintEngine::Raster ||
        device->devType() != QInternal::Image)
        return nullptr;
    auto* image = static_cast<QImage*>(device);
    const QImage::Format f = image->format();
    if (f != QImage::Format_ARGB32_Premultiplied && f != QImage::Format_ARGB32 &&
        f != QImage::Format_RGB32)
        return nullptr;
    const QTransform t = painter.deviceTransform();
    if (image->devicePixelRatio() != 1.0 || t.type() > QTransform::TxTranslate ||
        t.dx() != std::floor(t.dx()) || t.dy() != std::floor(t.dy()) || painter.hasClipping() ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver ||
        painter.opacity() != 1.0)
        return nullptr;
    return image;
}

int StripCount(int width)
{
    const StripPolicy& policy = Policy();
    const int threads =
        policy.maxStrips > 0 ? policy.maxStrips : std::max(1, QThread::idealThreadCount());
    return std::clamp(width / std::max(1, policy.minStripWidth), 1, threads);
}

// A painter treats a line cut by its clip a little differently near the
// cut (where its dots start, which end pixel a thin outline leaves out):
// each strip is drawn a few columns wider than the part of it kept.
constexpr int kStripOverlap = 8;

// Draws `list` on `image` inside `area` (in the painter's coordinates,
// shifted by `shift` on the image) as vertical strips, one per thread:
// each strip draws the whole list, clipped to its columns and a few more,
// on a copy of its part of the image, and keeps its own columns. The
// painter draws a pixel from what covers it, so the picture is the one a
// single painter draws.
void PaintStrips(QImage& image, QPoint shift, const QRect& area, const ChartDisplayList& list,
                 int strips)
{
    const QRect target = area.translated(shift) & image.rect();
    if (target.isEmpty())
        return;
    struct Strip {
        int keepFrom = 0, keepTo = 0; // the columns kept
        QRect drawn;                  // the part of the image drawn
    };
    std::vector<Strip> parts(static_cast<std::size_t>(strips));
    for (int s = 0; s < strips; ++s) {
        Strip& part = parts[static_cast<std::size_t>(s)];
        part.keepFrom = target.left() + target.width() * s / strips;
        part.keepTo = target.left() + target.width() * (s + 1) / strips;
        part.drawn = QRect(QPoint(part.keepFrom - kStripOverlap, target.top()),
                           QPoint(part.keepTo - 1 + kStripOverlap, target.bottom())) &
            image.rect();
    }
    // Kept by the painting thread from paint to paint (a new image of this
    // size would be fresh memory to fault in every time).
    thread_local std::vector<QImage> kept;
    std::vector<QImage>& buffers = kept; // the calling thread's, seen by every strip
    buffers.resize(parts.size());
    const QImage& source = image;
    auto paintStrip = [&](std::size_t s) {
        const Strip& part = parts[s];
        QImage& buffer = buffers[s];
        if (buffer.size() != part.drawn.size() || buffer.format() != image.format())
            buffer = QImage(part.drawn.size(), image.format());
        buffer.setDotsPerMeterX(image.dotsPerMeterX());
        buffer.setDotsPerMeterY(image.dotsPerMeterY());
        const qsizetype rowBytes = static_cast<qsizetype>(part.drawn.width()) * 4;
        for (int y = 0; y < part.drawn.height(); ++y)
            std::memcpy(buffer.scanLine(y),
                        source.constScanLine(part.drawn.top() + y) + part.drawn.left() * 4,
                        static_cast<std::size_t>(rowBytes));
        QPainter painter(&buffer);
        painter.translate(shift.x() + area.left() - part.drawn.left(),
                          shift.y() + area.top() - part.drawn.top());
        painter.setClipRect(QRect(QPoint(0, 0), area.size()));
        QtChartCanvas canvas(painter);
        list.Replay(canvas);
    };
    auto keepStrip = [&](std::size_t s) {
        const Strip& part = parts[s];
        const qsizetype from = static_cast<qsizetype>(part.keepFrom - part.drawn.left()) * 4;
        const std::size_t bytes = static_cast<std::size_t>(part.keepTo - part.keepFrom) * 4;
        for (int y = 0; y < part.drawn.height(); ++y)
            std::memcpy(image.scanLine(part.drawn.top() + y) + part.keepFrom * 4,
                        buffers[s].constScanLine(y) + from, bytes);
    };
    // Threads kept from paint to paint: a new thread would load its fonts
    // again for the strip's text.
    static QThreadPool pool;
    static const bool ready = [] {
        pool.setExpiryTimeout(-1);
        pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
        return true;
    }();
    (void)ready;
    // Every strip is drawn from the image as it was before any is kept.
    auto onEveryStrip = [&](const auto& work) {
        std::latch done(strips - 1);
        for (std::size_t s = 1; s < parts.size(); ++s)
            pool.start([&work, &done, s] {
                work(s);
                done.count_down();
            });
        work(0);
        done.wait();
    };
    onEveryStrip(paintStrip);
    onEveryStrip(keepStrip);
}

template <class Chart, class Model, class Format>
ChartEffects Paint(QPainter& painter, const QRect& area, Chart& chart, Model& model, Format& format)
{
    LoadThemeColors(chart);
    QPaintDevice* device = painter.device();
    const int ppiX = device ? device->logicalDpiX() : 96;
    const int ppiY = device ? device->logicalDpiY() : 96;
    QImage* image = StripTarget(painter);
    const int strips = image ? StripCount(area.width()) : 1;
    const QPoint shift(static_cast<int>(painter.deviceTransform().dx()),
                       static_cast<int>(painter.deviceTransform().dy()));
    painter.save();
    painter.translate(area.topLeft());
    painter.setClipRect(QRect(QPoint(0, 0), area.size()));
    QtChartCanvas canvas(painter);
    const ChartEffects effects =
        chart.Layout(canvas, area.width(), area.height(), ppiX, ppiY, model, format);
    if (strips < 2) {
        chart.Draw(canvas, model);
        painter.restore();
        return effects;
    }
    ChartDisplayList list(canvas);
    chart.Draw(list, model);
    if (list.PointCount() < Policy().fromPoints) {
        list.Replay(canvas);
        painter.restore();
        return effects;
    }
    painter.restore();
    PaintStrips(*image, shift, area, list, strips);
    return effects;
}

} // namespace

void SetStripPolicy(const StripPolicy& policy)
{
    Policy() = policy;
}

void LoadThemeColors(EquityChart& chart)
{
    const ui::ThemeColors& colors = ui::CurrentThemeColors();
    chart.textColor = FromQColor(colors.chartText);
    chart.backgroundColor = FromQColor(colors.chartBack);
    chart.frameColor = FromQColor(colors.chartFrame);
}

ChartEffects PaintChart(QPainter& painter, const QRect& area, KEQ2Chart& chart,
                        MarketSystem& system, KEQ2ChartFormat& format)
{
    return Paint(painter, area, chart, system, format);
}

ChartEffects PaintChart(QPainter& painter, const QRect& area, PortChart& chart,
                        Portfolio& portfolio, PortChartFormat& format)
{
    return Paint(painter, area, chart, portfolio, format);
}

} // namespace keq::charts
