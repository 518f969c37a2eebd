#pragma once
// The chart canvas on a QPainter: the screen, the printer and the
// clipboard image all draw through it, antialiased.
#include <QColor>
#include <QFont>
#include <QHash>
#include <QPainter>
#include <optional>

#include "charts/core/chart_canvas.h"

namespace keq::charts {

QColor ToQColor(ColorRef color);

class QtChartCanvas : public ChartCanvas {
public:
    explicit QtChartCanvas(QPainter& painter);

    double textWidth(const CanvasFont& font, const std::string& text) override;
    double textHeight(const CanvasFont& font, const std::string& text) override;
    void fillRect(double x, double y, double w, double h, ColorRef color) override;
    void setPen(ColorRef color, double width, PenStyle style, bool opaqueGaps,
                ColorRef gapColor) override;
    void setBrush(ColorRef color) override;
    void setNoBrush() override;
    void drawLine(double x1, double y1, double x2, double y2) override;
    void drawPolyline(const CanvasPoint* points, std::size_t count) override;
    void drawPolygon(const CanvasPoint* points, std::size_t count) override;
    void fillPolygon(const CanvasPoint* points, std::size_t count, ColorRef color) override;
    void drawRect(double left, double top, double right, double bottom) override;
    void drawRects(const std::vector<CanvasPoint>& corners) override;
    void drawEllipse(double left, double top, double right, double bottom) override;
    void drawMarkers(const CanvasPoint* centres, std::size_t count, double half,
                     double size) override;
    void setSmoothing(bool on) override;
    void drawText(double x, double y, const CanvasFont& font, const std::string& text,
                  ColorRef color) override;
    void drawTextUp(double x, double y, const CanvasFont& font, const std::string& text,
                    ColorRef color) override;
    void setClip(double left, double top, double right, double bottom) override;
    void clearClip() override;

private:
    const QFont& fontFor(const CanvasFont& font);
    QPainter& painter_;
    QHash<QString, QFont> fonts_;
    bool smoothing_ = true;
    std::optional<QRectF> startClip_; // the painter's clip when the canvas began
};

// Text measurement on a paint device without painting (layout between
// paints, e.g. for the mouse).
class QtTextMeasure : public TextMeasure {
public:
    explicit QtTextMeasure(QPaintDevice* device) : device_(device) { }
    double textWidth(const CanvasFont& font, const std::string& text) override;
    double textHeight(const CanvasFont& font, const std::string& text) override;

private:
    QPaintDevice* device_;
};

QFont MakeChartFont(const CanvasFont& font, QPaintDevice* device);

// Whether the painter draws on a raster image with only a whole-pixel
// shift (a picture drawn there lands on the pixels of the image it is
// drawn on).
bool WholePixelRaster(const QPainter& painter);

} // namespace keq::charts
