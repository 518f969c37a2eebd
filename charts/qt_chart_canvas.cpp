#include "charts/qt_chart_canvas.h"

#include <QFontMetricsF>
#include <QPolygonF>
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

QString Text(const std::string& s)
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
    return QFontMetricsF(fontFor(font), painter_.device()).horizontalAdvance(Text(text));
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
    pen.setJoinStyle(Qt::RoundJoin);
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

void QtChartCanvas::drawLine(double x1, double y1, double x2, double y2)
{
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
    ~SmoothingFor() { painter_.setRenderHint(QPainter::Antialiasing, true); }

private:
    QPainter& painter_;
};

} // namespace

void QtChartCanvas::drawPolyline(const CanvasPoint* points, std::size_t count)
{
    if (count < 2)
        return;
    const SmoothingFor smoothing(painter_, count);
    painter_.drawPolyline(Polygon(points, count));
}

void QtChartCanvas::drawPolygon(const CanvasPoint* points, std::size_t count)
{
    if (count < 3)
        return;
    const SmoothingFor smoothing(painter_, count);
    painter_.drawPolygon(Polygon(points, count));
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

void QtChartCanvas::drawText(double x, double y, const CanvasFont& font, const std::string& text,
                             ColorRef color)
{
    const QFont& f = fontFor(font);
    painter_.setFont(f);
    painter_.setPen(ToQColor(color));
    const double ascent = QFontMetricsF(f, painter_.device()).ascent();
    painter_.drawText(QPointF(x, y + ascent), Text(text));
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
    painter_.drawText(QPointF(0, ascent), Text(text));
    painter_.restore();
}

void QtChartCanvas::setClip(double left, double top, double right, double bottom)
{
    painter_.setClipRect(QRectF(QPointF(left, top), QPointF(right, bottom)));
}

void QtChartCanvas::clearClip()
{
    painter_.setClipping(false);
}

double QtTextMeasure::textWidth(const CanvasFont& font, const std::string& text)
{
    return QFontMetricsF(QFont(MakeChartFont(font, device_), device_), device_)
        .horizontalAdvance(Text(text));
}

double QtTextMeasure::textHeight(const CanvasFont& font, const std::string&)
{
    return QFontMetricsF(QFont(MakeChartFont(font, device_), device_), device_).height();
}

} // namespace keq::charts
