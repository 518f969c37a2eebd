/*
 * Stands in for a drawing surface in tests by appending each draw call to calls as a Recorded
 * entry. Each entry carries the pen colour, brush colour and dotted flag set most recently through
 * setPen, setBrush or setNoBrush, so a test must set these before drawing for them to be recorded.
 * Text width is fixed at 6 pixels per byte of the string and text height is the font's pixel
 * height, which makes layout positions predictable. find and hasText then search the recorded
 * calls by kind and pen, or by exact text.
 */
#pragma once
// A canvas that records what a chart draws, with fixed text metrics: every
// character is 6 pixels wide and a text is as high as its font.
#include <string>
#include <vector>

#include "charts/core/chart_canvas.h"

namespace keq::test {

// One recorded call: points holds two corners for Fill, Rect and Ellipse, the two ends for Line,
// every vertex for Polyline and Polygon, and the anchor for Text and TextUp. textColor is set only
// for the two text kinds.
struct Recorded {
    enum Kind { Fill, Line, Polyline, Polygon, Rect, Ellipse, Text, TextUp } kind;
    std::vector<CanvasPoint> points;
    std::string text;
    ColorRef pen = 0;
    ColorRef brush = 0;
    ColorRef textColor = 0;
    bool dotted = false;
};

class RecordingCanvas : public ChartCanvas {
public:
    std::vector<Recorded> calls;
    bool clipped = false;

    double textWidth(const CanvasFont&, const std::string& text) override
    {
        return 6.0 * static_cast<double>(text.size());
    }
    double textHeight(const CanvasFont& font, const std::string&) override
    {
        return font.pixelHeight;
    }
    void fillRect(double x, double y, double w, double h, ColorRef color) override
    {
        // A fill is stored as corners, not size: a 10 by 5 fill at (2, 3) records (2, 3) and (12,
        // 8). Its colour overwrites the brush that add copied from the current state.
        add(Recorded::Fill, {{x, y}, {x + w, y + h}}).brush = color;
    }
    // Only the colour and whether the style is Dot are kept; the width and the last two arguments
    // are dropped.
    void setPen(ColorRef color, double, PenStyle style, bool, ColorRef) override
    {
        pen_ = color;
        dotted_ = style == PenStyle::Dot;
    }
    void setBrush(ColorRef color) override { brush_ = color; }
    // Having no brush is stored as the all-ones colour, which keeps it apart from the default
    // brush of 0.
    void setNoBrush() override { brush_ = 0xFFFFFFFF; }
    void drawLine(double x1, double y1, double x2, double y2) override
    {
        add(Recorded::Line, {{x1, y1}, {x2, y2}});
    }
    void drawPolyline(const CanvasPoint* p, std::size_t n) override
    {
        add(Recorded::Polyline, std::vector<CanvasPoint>(p, p + n));
    }
    void drawPolygon(const CanvasPoint* p, std::size_t n) override
    {
        add(Recorded::Polygon, std::vector<CanvasPoint>(p, p + n));
    }
    void drawRect(double l, double t, double r, double b) override
    {
        add(Recorded::Rect, {{l, t}, {r, b}});
    }
    void drawEllipse(double l, double t, double r, double b) override
    {
        add(Recorded::Ellipse, {{l, t}, {r, b}});
    }
    void drawText(double x, double y, const CanvasFont&, const std::string& text,
                  ColorRef color) override
    {
        Recorded& r = add(Recorded::Text, {{x, y}});
        r.text = text;
        r.textColor = color;
    }
    void drawTextUp(double x, double y, const CanvasFont&, const std::string& text,
                    ColorRef color) override
    {
        Recorded& r = add(Recorded::TextUp, {{x, y}});
        r.text = text;
        r.textColor = color;
    }
    // Clipping is only noted as a flag; recorded coordinates are never clipped.
    void setClip(double, double, double, double) override { clipped = true; }
    void clearClip() override { clipped = false; }

    // The pointers point into calls, so any later draw call may reallocate the vector and leave
    // them dangling.
    std::vector<const Recorded*> find(Recorded::Kind kind, ColorRef pen) const
    {
        std::vector<const Recorded*> out;
        for (const Recorded& r : calls)
            if (r.kind == kind && r.pen == pen)
                out.push_back(&r);
        return out;
    }
    bool hasText(const std::string& text) const
    {
        for (const Recorded& r : calls)
            if ((r.kind == Recorded::Text || r.kind == Recorded::TextUp) && r.text == text)
                return true;
        return false;
    }

private:
    // Copying pen_, brush_ and dotted_ into each entry means a later setPen or setBrush does not
    // alter calls already recorded. The returned reference is only good until the next push.
    Recorded& add(Recorded::Kind kind, std::vector<CanvasPoint> points)
    {
        calls.push_back({kind, std::move(points), {}, pen_, brush_, 0, dotted_});
        return calls.back();
    }
    ColorRef pen_ = 0;
    ColorRef brush_ = 0;
    bool dotted_ = false;
};

} // namespace keq::test
