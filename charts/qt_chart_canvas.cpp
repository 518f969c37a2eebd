#include "charts/qt_chart_canvas.h"

#include <QFontMetricsF>
#include <QPaintEngine>
#include <QPolygonF>
#include <cmath>
#include <cstring>
#include <vector>

namespace keq::charts {

QColor ToQColor(ColorRef color)
{
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

QFont MakeChartFont(const CanvasFont& font, QPaintDevice* device)
{
    QFont f = device ? QFont(QString::fromStdString(font.face), -1, -1, false)
                     : QFont(QString::fromStdString(font.face));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(std::max(1, font.pixelHeight));
    f.setBold(font.bold);
    return f;
}

namespace {

QString FromUtf8(const std::string& s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QPolygonF Polygon(const CanvasPoint* points, std::size_t count)
{
    QPolygonF poly;
    poly.reserve(static_cast<qsizetype>(count));
    for (std::size_t i = 0; i < count; ++i)
        poly.append(QPointF(points[i].x, points[i].y));
    return poly;
}

} // namespace

QtChartCanvas::QtChartCanvas(QPainter& painter) : painter_(painter)
{
    if (painter_.hasClipping())
        startClip_ = painter_.clipBoundingRect();
    painter_.setRenderHint(QPainter::Antialiasing, true);
    painter_.setRenderHint(QPainter::TextAntialiasing, true);
}

const QFont& QtChartCanvas::fontFor(const CanvasFont& font)
{
    const QString key = QStringLiteral("%1|%2|%3")
                            .arg(QString::fromStdString(font.face))
                            .arg(font.pixelHeight)
                            .arg(font.bold);
    auto it = fonts_.find(key);
    if (it == fonts_.end())
        it = fonts_.insert(key, QFont(MakeChartFont(font, painter_.device()), painter_.device()));
    return it.value();
}

double QtChartCanvas::textWidth(const CanvasFont& font, const std::string& text)
{
    return QFontMetricsF(fontFor(font), painter_.device()).horizontalAdvance(FromUtf8(text));
}

double QtChartCanvas::textHeight(const CanvasFont& font, const std::string&)
{
    return QFontMetricsF(fontFor(font), painter_.device()).height();
}

void QtChartCanvas::fillRect(double x, double y, double w, double h, ColorRef color)
{
    painter_.fillRect(QRectF(x, y, w, h), ToQColor(color));
}

void QtChartCanvas::setPen(ColorRef color, double width, PenStyle style, bool opaqueGaps,
                           ColorRef gapColor)
{
    QPen pen(ToQColor(color));
    pen.setWidthF(width);
    pen.setStyle(style == PenStyle::Dot ? Qt::DotLine : Qt::SolidLine);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(smoothing_ ? Qt::RoundJoin : Qt::BevelJoin);
    painter_.setPen(pen);
    painter_.setBackgroundMode(opaqueGaps ? Qt::OpaqueMode : Qt::TransparentMode);
    if (opaqueGaps)
        painter_.setBackground(ToQColor(gapColor));
}

void QtChartCanvas::setBrush(ColorRef color)
{
    painter_.setBrush(ToQColor(color));
}

void QtChartCanvas::setNoBrush()
{
    painter_.setBrush(Qt::NoBrush);
}

namespace {

// What the painter can change, in its own coordinates: the window onto its
// device, within its clip.
QRectF VisibleRect(const QPainter& painter)
{
    const QRectF window = painter.worldTransform().inverted().mapRect(QRectF(painter.window()));
    return painter.hasClipping() ? window & painter.clipBoundingRect() : window;
}

// The columns the painter can change, when it draws unturned and unscaled
// (a screen or an image; the printer scales).
bool VisibleColumns(const QPainter& painter, double& left, double& right)
{
    if (painter.combinedTransform().type() > QTransform::TxTranslate)
        return false;
    const QRectF visible = VisibleRect(painter);
    left = visible.left();
    right = visible.right();
    return true;
}

// A dotted line's dots count from where the painter starts drawing it, and
// a line that starts outside the clip is started at the clip's edge. A
// level dotted line that starts before the visible columns is started a
// whole number of dots further on instead, just before them, so that its
// dots fall where the whole line's do (a strip of the picture draws the
// grid's dots where one painter draws them).
void StartDotsBeforeVisible(const QPainter& painter, double& x1, double x2)
{
    const QPen& pen = painter.pen();
    double left = 0.0, right = 0.0;
    if (pen.style() == Qt::SolidLine || pen.style() == Qt::NoPen ||
        !VisibleColumns(painter, left, right))
        return;
    double period = 0.0;
    for (qreal dash : pen.dashPattern())
        period += dash;
    period *= std::max(1.0, pen.widthF());
    if (!(period > 0.0))
        return;
    // The painter starts a clipped line a pixel before the clip.
    if (x1 < x2 && x1 < left - 1.0 && x2 >= left)
        x1 += period * std::ceil((left - 1.0 - x1) / period);
    else if (x1 > x2 && x1 > right + 1.0 && x2 <= right)
        x1 -= period * std::ceil((x1 - right - 1.0) / period);
}

} // namespace

void QtChartCanvas::drawLine(double x1, double y1, double x2, double y2)
{
    if (y1 == y2)
        StartDotsBeforeVisible(painter_, x1, x2);
    painter_.drawLine(QPointF(x1, y1), QPointF(x2, y2));
}

namespace {

// A curve with several points in most pixel columns looks the same without
// smoothing its edges, and draws many times faster.
constexpr std::size_t kSmoothedPointLimit = 1000;

class SmoothingFor {
public:
    SmoothingFor(QPainter& painter, std::size_t count) : painter_(painter)
    {
        if (count > kSmoothedPointLimit)
            painter_.setRenderHint(QPainter::Antialiasing, false);
    }
    ~SmoothingFor() { painter_.setRenderHint(QPainter::Antialiasing, on_); }

private:
    QPainter& painter_;
    bool on_ = painter_.testRenderHint(QPainter::Antialiasing);
};

} // namespace

bool WholePixelRaster(const QPainter& painter)
{
    const QPaintEngine* engine = painter.paintEngine();
    const QTransform t = painter.deviceTransform();
    return engine && engine->type() == QPaintEngine::Raster &&
        t.type() <= QTransform::TxTranslate && t.dx() == std::floor(t.dx()) &&
        t.dy() == std::floor(t.dy());
}

namespace {

// The points of a polyline that can change a visible pixel: [first, end).
// A solid stroke reaches no further than its pen width around its points,
// so along a line drawn left to right, the points well left or right of
// the visible columns (a zoomed curve, a strip of the picture) draw only
// what the clip discards. The whole line when that cannot be told: a
// dotted pen (its dashes count from the first point), a line that turns
// back, a turned or sheared painter.
std::pair<std::size_t, std::size_t> VisibleRun(const QPainter& painter, const CanvasPoint* points,
                                               std::size_t count)
{
    const std::pair<std::size_t, std::size_t> whole(0, count);
    const QPen& pen = painter.pen();
    const QTransform t = painter.combinedTransform();
    if (pen.style() != Qt::SolidLine || t.type() > QTransform::TxScale || t.m11() == 0.0)
        return whole;
    const QRectF visible = VisibleRect(painter);
    const double devicePixel = 1.0 / std::fabs(t.m11());
    const double margin = 2.0 * std::max(pen.widthF(), devicePixel) + 3.0 * devicePixel;
    const double lo = visible.left() - margin, hi = visible.right() + margin;
    std::size_t first = 0, end = count;
    bool endFound = false;
    for (std::size_t i = 0; i < count; ++i) {
        const double x = points[i].x;
        if (i > 0 && !(x >= points[i - 1].x))
            return whole;
        if (x < lo)
            first = i;
        if (!endFound && x > hi) {
            end = i + 1;
            endFound = true;
        }
    }
    return {first, std::max(first, end)};
}

} // namespace

void QtChartCanvas::drawPolyline(const CanvasPoint* points, std::size_t count)
{
    if (count < 2)
        return;
    // Smoothing follows the whole line, however little of it is visible.
    const SmoothingFor smoothing(painter_, count);
    const auto [first, end] = VisibleRun(painter_, points, count);
    if (end - first >= 2)
        painter_.drawPolyline(Polygon(points + first, end - first));
}

void QtChartCanvas::drawPolygon(const CanvasPoint* points, std::size_t count)
{
    if (count < 3)
        return;
    const SmoothingFor smoothing(painter_, count);
    painter_.drawPolygon(Polygon(points, count));
}

void QtChartCanvas::fillPolygon(const CanvasPoint* points, std::size_t count, ColorRef color)
{
    if (count < 3)
        return;
    const SmoothingFor smoothing(painter_, count);
    const QPen pen = painter_.pen();
    const QBrush brush = painter_.brush();
    painter_.setPen(Qt::NoPen);
    painter_.setBrush(ToQColor(color));
    painter_.drawPolygon(Polygon(points, count));
    painter_.setPen(pen);
    painter_.setBrush(brush);
}

void QtChartCanvas::drawRect(double left, double top, double right, double bottom)
{
    painter_.drawRect(QRectF(QPointF(left, top), QPointF(right, bottom)));
}

void QtChartCanvas::drawRects(const std::vector<CanvasPoint>& corners)
{
    QVector<QRectF> rects;
    rects.reserve(static_cast<qsizetype>(corners.size() / 2));
    for (std::size_t i = 0; i + 1 < corners.size(); i += 2)
        rects.append(QRectF(QPointF(corners[i].x, corners[i].y),
                            QPointF(corners[i + 1].x, corners[i + 1].y)));
    // Upright rectangles lose nothing without edge smoothing.
    const SmoothingFor smoothing(painter_, kSmoothedPointLimit + 1);
    painter_.drawRects(rects);
}

void QtChartCanvas::drawEllipse(double left, double top, double right, double bottom)
{
    painter_.drawEllipse(QRectF(QPointF(left, top), QPointF(right, bottom)));
}

void QtChartCanvas::setSmoothing(bool on)
{
    smoothing_ = on;
    painter_.setRenderHint(QPainter::Antialiasing, on);
    // Without smoothing a join's roundness is lost in the pixels; bevels
    // stroke a dense curve several times faster.
    QPen pen = painter_.pen();
    pen.setJoinStyle(on ? Qt::RoundJoin : Qt::BevelJoin);
    painter_.setPen(pen);
}

void QtChartCanvas::drawMarkers(const CanvasPoint* centres, std::size_t count, double half,
                                double size)
{
    constexpr std::size_t kStampFrom = 16;
    if (smoothing_ || count < kStampFrom || !WholePixelRaster(painter_)) {
        ChartCanvas::drawMarkers(centres, count, half, size);
        return;
    }
    // Unsmoothed, a marker covers the same pixels wherever a whole-pixel
    // shift puts it: draw it once into a stamp and copy the stamp.
    const int margin = static_cast<int>(std::ceil(painter_.pen().widthF())) + 1;
    const int side = static_cast<int>(std::ceil(size)) + 2 * margin + 1;
    const double frac = (centres[0].x - half) - std::floor(centres[0].x - half);
    const double fracY = (centres[0].y - half) - std::floor(centres[0].y - half);
    QImage stamp(side, side, QImage::Format_ARGB32_Premultiplied);
    stamp.fill(Qt::transparent);
    {
        QPainter p(&stamp);
        p.setPen(painter_.pen());
        p.setBrush(painter_.brush());
        p.drawEllipse(QRectF(margin + frac, margin + fracY, size, size));
    }
    // The stamp's pixels are opaque or empty; when they are all of one
    // colour, the markers together cover a set of pixels in that colour,
    // painted as runs along the rows.
    QRgb ink = 0;
    bool oneInk = true;
    struct Run {
        int y, x, length;
    };
    std::vector<Run> inked; // the stamp's covered pixels, along its rows
    for (int y = 0; y < side && oneInk; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(stamp.constScanLine(y));
        for (int x = 0; x < side && oneInk; ++x) {
            if (qAlpha(row[x]) == 0)
                continue;
            if (qAlpha(row[x]) != 255 || (!inked.empty() && row[x] != ink)) {
                oneInk = false;
                break;
            }
            ink = row[x];
            if (!inked.empty() && inked.back().y == y && inked.back().x + inked.back().length == x)
                ++inked.back().length;
            else
                inked.push_back({y, x, 1});
        }
    }
    // Stamps at whole pixels, in the marker coordinates' frame.
    std::vector<QPoint> corners;
    corners.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double left = centres[i].x - half, top = centres[i].y - half;
        if (left - std::floor(left) != frac || top - std::floor(top) != fracY ||
            std::fabs(left) > 1e6 || std::fabs(top) > 1e6) {
            drawEllipse(left, top, left + size, top + size);
            continue;
        }
        const QPoint corner(static_cast<int>(std::floor(left)) - margin,
                            static_cast<int>(std::floor(top)) - margin);
        if (oneInk)
            corners.push_back(corner);
        else
            painter_.drawImage(corner, stamp);
    }
    if (corners.empty() || inked.empty())
        return;
    // Only what the clip can show needs a mask.
    QRect box;
    for (const QPoint& c : corners)
        box |= QRect(c, QSize(side, side));
    const QRect visible = VisibleRect(painter_).toAlignedRect().adjusted(-1, -1, 1, 1);
    box &= visible;
    if (box.isEmpty())
        return;
    std::vector<unsigned char> mask(static_cast<std::size_t>(box.width()) * box.height(), 0);
    for (const QPoint& c : corners)
        for (const Run& run : inked) {
            const int py = c.y() + run.y - box.top();
            const int from = std::max(0, c.x() + run.x - box.left());
            const int to = std::min(box.width(), c.x() + run.x + run.length - box.left());
            if (py >= 0 && py < box.height() && from < to)
                std::memset(mask.data() + static_cast<std::size_t>(py) * box.width() + from, 1,
                            static_cast<std::size_t>(to - from));
        }
    const QColor color = QColor::fromRgba(ink);
    for (int y = 0; y < box.height(); ++y) {
        const unsigned char* row = mask.data() + static_cast<std::size_t>(y) * box.width();
        for (int x = 0; x < box.width();) {
            const void* next = std::memchr(row + x, 1, static_cast<std::size_t>(box.width() - x));
            if (!next)
                break;
            x = static_cast<int>(static_cast<const unsigned char*>(next) - row);
            int end = x;
            while (end < box.width() && row[end])
                ++end;
            painter_.fillRect(QRect(box.left() + x, box.top() + y, end - x, 1), color);
            x = end;
        }
    }
}

void QtChartCanvas::drawText(double x, double y, const CanvasFont& font, const std::string& text,
                             ColorRef color)
{
    const QFont& f = fontFor(font);
    painter_.setFont(f);
    painter_.setPen(ToQColor(color));
    const double ascent = QFontMetricsF(f, painter_.device()).ascent();
    painter_.drawText(QPointF(x, y + ascent), FromUtf8(text));
}

void QtChartCanvas::drawTextUp(double x, double y, const CanvasFont& font, const std::string& text,
                               ColorRef color)
{
    const QFont& f = fontFor(font);
    painter_.save();
    painter_.setFont(f);
    painter_.setPen(ToQColor(color));
    painter_.translate(x, y);
    painter_.rotate(-90);
    const double ascent = QFontMetricsF(f, painter_.device()).ascent();
    painter_.drawText(QPointF(0, ascent), FromUtf8(text));
    painter_.restore();
}

void QtChartCanvas::setClip(double left, double top, double right, double bottom)
{
    painter_.setClipRect(QRectF(QPointF(left, top), QPointF(right, bottom)));
}

void QtChartCanvas::clearClip()
{
    // Back to the clip the canvas was given (a chart's own area), never
    // beyond it.
    if (startClip_)
        painter_.setClipRect(*startClip_);
    else
        painter_.setClipping(false);
}

double QtTextMeasure::textWidth(const CanvasFont& font, const std::string& text)
{
    return QFontMetricsF(QFont(MakeChartFont(font, device_), device_), device_)
        .horizontalAdvance(FromUtf8(text));
}

double QtTextMeasure::textHeight(const CanvasFont& font, const std::string&)
{
    return QFontMetricsF(QFont(MakeChartFont(font, device_), device_), device_).height();
}

} // namespace keq::charts
