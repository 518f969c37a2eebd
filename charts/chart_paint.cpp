#include "charts/chart_paint.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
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
    if (!device || device->devType() != QInternal::Image || !WholePixelRaster(painter))
        return nullptr;
    auto* image = static_cast<QImage*>(device);
    const QImage::Format f = image->format();
    if (f != QImage::Format_ARGB32_Premultiplied && f != QImage::Format_ARGB32 &&
        f != QImage::Format_RGB32)
        return nullptr;
    if (image->devicePixelRatio() != 1.0 || painter.hasClipping() ||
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
// each strip is drawn a few columns wider than the part of it kept. A thin
// slanted line is stepped from where the clip cuts it, so one longer than
// the overlap may come out differently along its whole length: such a
// picture is drawn by one painter.
constexpr int kStripOverlap = 8;

// Threads kept from paint to paint (a new thread would load its fonts
// again for the strip's text), let go before the application's own end.
QThreadPool& StripPool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setExpiryTimeout(-1);
        p->setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
        qAddPostRoutine([] { StripPool().waitForDone(); });
        return p;
    }();
    return *pool;
}

// Runs work(0) .. work(count - 1), each once, on the pool's threads and the
// calling one, and returns when all have run. The calling thread takes
// whatever no pool thread has started, so nothing waits on a thread that
// never comes; a pool thread that starts late finds nothing left and
// touches nothing of the caller's.
void OnEveryStrip(int count, const std::function<void(int)>& work)
{
    struct Shared {
        std::atomic<int> next{0};
        int count = 0;
        int finished = 0;
        std::exception_ptr failure;
        std::mutex mutex;
        std::condition_variable allDone;
    };
    auto shared = std::make_shared<Shared>();
    shared->count = count;
    // Runs strips until none is left; `work` is touched only for a strip
    // taken, and the caller waits for every strip taken.
    auto take = [](Shared& s, const std::function<void(int)>* run) {
        for (int i = s.next.fetch_add(1); i < s.count; i = s.next.fetch_add(1)) {
            std::exception_ptr failure;
            try {
                (*run)(i);
            } catch (...) {
                failure = std::current_exception();
            }
            const std::lock_guard<std::mutex> lock(s.mutex);
            if (failure && !s.failure)
                s.failure = failure;
            if (++s.finished == s.count)
                s.allDone.notify_all();
        }
    };
    const std::function<void(int)>* run = &work;
    for (int i = 1; i < count; ++i)
        StripPool().start([shared, take, run] { take(*shared, run); });
    take(*shared, run);
    std::unique_lock<std::mutex> lock(shared->mutex);
    shared->allDone.wait(lock, [&] { return shared->finished == shared->count; });
    if (shared->failure)
        std::rethrow_exception(shared->failure);
}

// Draws `list` on `image` inside `area` (in the painter's coordinates,
// shifted by `shift` on the image) as vertical strips: each strip draws
// the whole list, clipped to its columns and a few more, on a copy of its
// part of the image, and keeps its own columns. The painter draws a pixel
// from what covers it, so the picture is the one a single painter draws.
// False, with nothing drawn, when the strips' images cannot be had.
bool PaintStrips(QImage& image, QPoint shift, const QRect& area, QPainter::RenderHints hints,
                 const ChartDisplayList& list, int strips)
{
    const QRect target = area.translated(shift) & image.rect();
    if (target.isEmpty())
        return true;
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
    // Kept by the painting thread from paint to paint, and only ever grown
    // (fresh memory would be faulted in at every paint).
    thread_local std::vector<QImage> kept;
    std::vector<QImage>& buffers = kept; // the calling thread's, seen by every strip
    if (buffers.size() < parts.size())
        buffers.resize(parts.size());
    const QImage::Format format = image.format();
    for (std::size_t s = 0; s < parts.size(); ++s) {
        const QSize need = parts[s].drawn.size();
        QImage& b = buffers[s];
        if (b.format() != format || b.width() < need.width() || b.height() < need.height())
            b = QImage(need.expandedTo(b.size()), format);
        if (b.isNull())
            return false; // out of memory
    }
    // A chart that first covers its whole area leaves nothing of the image
    // below it to copy.
    const bool covered = list.StartsWithFill(area.width(), area.height());
    // Raw rows, taken here once: asking a shared image for writable rows
    // from several threads would race on its bookkeeping.
    uchar* const pixels = image.bits();
    const qsizetype stride = image.bytesPerLine();
    std::vector<uchar*> bufferBits(parts.size());
    for (std::size_t s = 0; s < parts.size(); ++s)
        bufferBits[s] = buffers[s].bits();
    const int dotsX = image.dotsPerMeterX(), dotsY = image.dotsPerMeterY();
    auto viewOf = [&](std::size_t s) {
        const QImage& b = buffers[s];
        QImage view(bufferBits[s], parts[s].drawn.width(), parts[s].drawn.height(),
                    b.bytesPerLine(), format);
        view.setDotsPerMeterX(dotsX);
        view.setDotsPerMeterY(dotsY);
        return view;
    };
    OnEveryStrip(strips, [&](int i) {
        const auto s = static_cast<std::size_t>(i);
        const Strip& part = parts[s];
        QImage view = viewOf(s);
        const std::size_t rowBytes = static_cast<std::size_t>(part.drawn.width()) * 4;
        for (int y = 0; y < part.drawn.height() && !covered; ++y)
            std::memcpy(view.scanLine(y),
                        pixels + (part.drawn.top() + y) * stride + part.drawn.left() * 4, rowBytes);
        QPainter painter(&view);
        painter.setRenderHints(hints);
        painter.translate(shift.x() + area.left() - part.drawn.left(),
                          shift.y() + area.top() - part.drawn.top());
        painter.setClipRect(QRect(QPoint(0, 0), area.size()));
        QtChartCanvas canvas(painter);
        list.Replay(canvas);
    });
    // Every strip is drawn from the image as it was before any is kept.
    OnEveryStrip(strips, [&](int i) {
        const auto s = static_cast<std::size_t>(i);
        const Strip& part = parts[s];
        const uchar* from = bufferBits[s] + (part.keepFrom - part.drawn.left()) * 4;
        const qsizetype fromStride = buffers[s].bytesPerLine();
        const std::size_t bytes = static_cast<std::size_t>(part.keepTo - part.keepFrom) * 4;
        for (int y = 0; y < part.drawn.height(); ++y)
            std::memcpy(pixels + (part.drawn.top() + y) * stride + part.keepFrom * 4,
                        from + y * fromStride, bytes);
    });
    return true;
}

template <class Chart, class Model, class Format>
ChartEffects Paint(QPainter& painter, const QRect& area, Chart& chart, Model& model, Format& format,
                   ChartMedium medium)
{
    LoadThemeColors(chart, medium);
    QPaintDevice* device = painter.device();
    const int ppiX = device ? device->logicalDpiX() : 96;
    const int ppiY = device ? device->logicalDpiY() : 96;
    QImage* image = StripTarget(painter);
    const QPainter::RenderHints hints = painter.renderHints();
    const QPoint shift(static_cast<int>(painter.deviceTransform().dx()),
                       static_cast<int>(painter.deviceTransform().dy()));
    // As many strips as the part of the chart on the image holds.
    const int strips = image ? StripCount((area.translated(shift) & image->rect()).width()) : 1;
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
    if (list.PointCount() < Policy().fromPoints || list.LongestThinSlant() > kStripOverlap - 2.0 ||
        !PaintStrips(*image, shift, area, hints, list, strips))
        list.Replay(canvas);
    painter.restore();
    return effects;
}

} // namespace

void SetStripPolicy(const StripPolicy& policy)
{
    Policy() = policy;
}

void LoadThemeColors(EquityChart& chart, ChartMedium medium)
{
    const ui::ThemeColors colors =
        medium == ChartMedium::Paper ? ui::PaperThemeColors() : ui::CurrentThemeColors();
    chart.textColor = FromQColor(colors.chartText);
    chart.backgroundColor = FromQColor(colors.chartBack);
    chart.frameColor = FromQColor(colors.chartFrame);
}

ChartEffects PaintChart(QPainter& painter, const QRect& area, KEQ2Chart& chart,
                        MarketSystem& system, KEQ2ChartFormat& format, ChartMedium medium)
{
    return Paint(painter, area, chart, system, format, medium);
}

ChartEffects PaintChart(QPainter& painter, const QRect& area, PortChart& chart,
                        Portfolio& portfolio, PortChartFormat& format, ChartMedium medium)
{
    return Paint(painter, area, chart, portfolio, format, medium);
}

} // namespace keq::charts
