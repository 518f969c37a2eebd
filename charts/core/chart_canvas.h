#pragma once
// The few drawing primitives a chart needs, in device pixels (x right,
// y down). The screen, the printer and the clipboard image draw through a
// QPainter implementation; tests record the calls.
#include <cstddef>
#include <string>
#include <vector>

#include "charts/core/chart_format.h"

namespace keq {

struct CanvasPoint {
    double x = 0.0;
    double y = 0.0;
};

struct CanvasFont {
    std::string face = "Arial";
    int pixelHeight = 12; // character height in device pixels
    bool bold = false;
};

enum class PenStyle { Solid, Dot };

// Text measurement alone, for the layout.
class TextMeasure {
public:
    virtual ~TextMeasure() = default;
    // Width and height (ascent + descent) of `text` in `font`, pixels.
    virtual double textWidth(const CanvasFont& font, const std::string& text) = 0;
    virtual double textHeight(const CanvasFont& font, const std::string& text) = 0;
};

class ChartCanvas : public TextMeasure {
public:
    virtual void fillRect(double x, double y, double w, double h, ColorRef color) = 0;
    // gapColor fills the gaps of a dotted pen when opaque is set.
    virtual void setPen(ColorRef color, double width, PenStyle style = PenStyle::Solid,
                        bool opaqueGaps = false, ColorRef gapColor = 0) = 0;
    virtual void setBrush(ColorRef color) = 0;
    virtual void setNoBrush() = 0;
    virtual void drawLine(double x1, double y1, double x2, double y2) = 0;
    virtual void drawPolyline(const CanvasPoint* points, std::size_t count) = 0;
    virtual void drawPolygon(const CanvasPoint* points, std::size_t count) = 0;
    // The polygon's inside in `color`, without its outline.
    virtual void fillPolygon(const CanvasPoint* points, std::size_t count, ColorRef color)
    {
        setBrush(color);
        drawPolygon(points, count);
    }
    virtual void drawRect(double left, double top, double right, double bottom) = 0;
    // Many axis-aligned rectangles (left, top, right, bottom each) at once.
    virtual void drawRects(const std::vector<CanvasPoint>& corners)
    {
        for (std::size_t i = 0; i + 1 < corners.size(); i += 2)
            drawRect(corners[i].x, corners[i].y, corners[i + 1].x, corners[i + 1].y);
    }
    virtual void drawEllipse(double left, double top, double right, double bottom) = 0;
    // Equal circles in the current pen and brush: each fills the square
    // from (centre - half) to (centre - half + size) on both axes.
    virtual void drawMarkers(const CanvasPoint* centres, std::size_t count, double half,
                             double size)
    {
        for (std::size_t i = 0; i < count; ++i)
            drawEllipse(centres[i].x - half, centres[i].y - half, centres[i].x - half + size,
                        centres[i].y - half + size);
    }
    // Edge smoothing of what follows (on by default). A series with more
    // points than pixel columns is drawn without: its edges overlap anyway,
    // and the unsmoothed pixels are the same whatever is drawn twice.
    virtual void setSmoothing(bool) { }
    // Text with its top-left corner at (x, y).
    virtual void drawText(double x, double y, const CanvasFont& font, const std::string& text,
                          ColorRef color) = 0;
    // Text read from bottom to top, starting at (x, y) (the left edge of its
    // glyphs' tops): it extends upwards from y and to the right of x.
    virtual void drawTextUp(double x, double y, const CanvasFont& font, const std::string& text,
                            ColorRef color) = 0;
    virtual void setClip(double left, double top, double right, double bottom) = 0;
    virtual void clearClip() = 0;
};

} // namespace keq
