#pragma once
// What a chart draws, kept to be drawn again on another canvas: a large
// raster picture is painted as strips side by side at the same time, each
// strip drawing the whole list clipped to its columns.
#include <cstddef>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "charts/core/chart_canvas.h"

namespace keq {

class ChartDisplayList : public ChartCanvas {
public:
    // Text is measured by `measure` (the canvas the list stands in for).
    explicit ChartDisplayList(TextMeasure& measure) : measure_(measure) { }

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

    // Every call recorded, in order, on `canvas`.
    void Replay(ChartCanvas& canvas) const;
    // The points the recorded calls carry: how much drawing the list holds.
    std::size_t PointCount() const { return points_.size(); }
    // Whether the first thing drawn fills the rectangle from (0, 0) of
    // `width` x `height` (every colour is opaque): what lay below shows
    // nowhere in it.
    bool StartsWithFill(double width, double height) const;
    // The longest line neither level nor upright drawn by a pen of one
    // pixel or less (curves of outlines counted by their size): a painter
    // steps such a line from where a clip cuts it.
    double LongestThinSlant() const { return longestThinSlant_; }

private:
    enum class Op : std::uint8_t {
        FillRect,
        SetPen,
        SetBrush,
        SetNoBrush,
        Line,
        Polyline,
        Polygon,
        FillPolygon,
        Rect,
        Rects,
        Ellipse,
        Markers,
        Smoothing,
        Text,
        TextUp,
        Clip,
        ClearClip,
    };
    struct Call {
        Op op;
        PenStyle style = PenStyle::Solid;
        bool flag = false;
        ColorRef color = 0;
        ColorRef color2 = 0;
        double v[4] = {0.0, 0.0, 0.0, 0.0};
        std::size_t first = 0; // into the points, or the text
        std::size_t count = 0; // points, or the font
    };
    Call& add(Op op);
    Call& add(Op op, double a, double b, double c, double d);
    Call& addPoints(Op op, const CanvasPoint* points, std::size_t count);
    Call& addText(Op op, double x, double y, const CanvasFont& font, const std::string& text,
                  ColorRef color);

    void noteSlants(const CanvasPoint* points, std::size_t count, bool closed);
    void noteCurves(double size);

    TextMeasure& measure_;
    double penWidth_ = 1.0;
    double longestThinSlant_ = 0.0;
    std::vector<Call> calls_;
    std::vector<CanvasPoint> points_;
    std::vector<std::string> texts_;
    std::vector<CanvasFont> fonts_;
};

} // namespace keq
