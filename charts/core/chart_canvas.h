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
    virtual void drawRect(double left, double top, double right, double bottom) = 0;
    // Many axis-aligned rectangles (left, top, right, bottom each) at once.
    virtual void drawRects(const std::vector<CanvasPoint>& corners)
    {
        for (std::size_t i = 0; i + 1 < corners.size(); i += 2)
            drawRect(corners[i].x, corners[i].y, corners[i + 1].x, corners[i + 1].y);
    }
    virtual void drawEllipse(double left, double top, double right, double bottom) = 0;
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
