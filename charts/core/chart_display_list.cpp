/*
 * Records a chart's drawing calls in order so they can be replayed later on any canvas, once or
 * once per strip. Each call keeps its operation, up to four numbers, its colours and a flag. Point
 * runs, texts and fonts live in separate vectors that a call indexes through first and count. Text
 * is measured at once through the wrapped measure, so a layout made while recording matches the
 * one replayed. While recording, the current pen width is tracked to find the longest thin slanted
 * or curved stroke.
 */
#include "charts/core/chart_display_list.h"

#include <algorithm>

namespace keq {

// Measuring is not recorded; it answers now, because the chart's layout needs the sizes before
// anything is drawn.
double ChartDisplayList::textWidth(const CanvasFont& font, const std::string& text)
{
    return measure_.textWidth(font, text);
}

double ChartDisplayList::textHeight(const CanvasFont& font, const std::string& text)
{
    return measure_.textHeight(font, text);
}

// The reference points into calls_ and holds only until the next add, so each caller fills it in
// at once.
ChartDisplayList::Call& ChartDisplayList::add(Op op)
{
    calls_.push_back(Call{op});
    return calls_.back();
}

ChartDisplayList::Call& ChartDisplayList::add(Op op, double a, double b, double c, double d)
{
    Call& call = add(op);
    call.v[0] = a;
    call.v[1] = b;
    call.v[2] = c;
    call.v[3] = d;
    return call;
}

// The points are copied, so the caller's array may go away after the call; first is where the run
// starts in points_.
ChartDisplayList::Call& ChartDisplayList::addPoints(Op op, const CanvasPoint* points,
                                                    std::size_t count)
{
    Call& call = add(op);
    call.first = points_.size();
    call.count = count;
    points_.insert(points_.end(), points, points + count);
    return call;
}

// For text, first indexes texts_ and count indexes fonts_, reusing the point-run fields.
ChartDisplayList::Call& ChartDisplayList::addText(Op op, double x, double y, const CanvasFont& font,
                                                  const std::string& text, ColorRef color)
{
    if (op == Op::Text)
        penWidth_ = 1.0; // level text leaves a pen of its colour
    Call& call = add(op);
    call.v[0] = x;
    call.v[1] = y;
    call.color = color;
    call.first = texts_.size();
    texts_.push_back(text);
    // Charts use a handful of fonts, mostly one after another.
    if (fonts_.empty() || fonts_.back().face != font.face ||
        fonts_.back().pixelHeight != font.pixelHeight || fonts_.back().bold != font.bold)
        fonts_.push_back(font);
    // A font is stored only when it differs from the last one: fonts A, A, B, A store A, B, A, and
    // each call points at the last entry.
    call.count = fonts_.size() - 1;
    return call;
}

// Only strips drawn with a pen at most one unit wide count, and only segments that are neither
// horizontal nor vertical. For example, (0,0) to (3,4) notes a length of 5. Closed shapes also
// count their closing edge.
void ChartDisplayList::noteSlants(const CanvasPoint* points, std::size_t count, bool closed)
{
    if (penWidth_ > 1.0 || count < 2)
        return;
    auto note = [this](const CanvasPoint& a, const CanvasPoint& b) {
        if (a.x != b.x && a.y != b.y)
            longestThinSlant_ = std::max(longestThinSlant_, std::hypot(b.x - a.x, b.y - a.y));
    };
    for (std::size_t i = 1; i < count; ++i)
        note(points[i - 1], points[i]);
    if (closed)
        note(points[count - 1], points[0]);
}

// An ellipse's larger side counts as its slant length; fabs keeps a reversed rectangle's negative
// width from counting as zero.
void ChartDisplayList::noteCurves(double size)
{
    if (penWidth_ <= 1.0)
        longestThinSlant_ = std::max(longestThinSlant_, std::fabs(size));
}

void ChartDisplayList::fillRect(double x, double y, double w, double h, ColorRef color)
{
    add(Op::FillRect, x, y, w, h).color = color;
}

void ChartDisplayList::setPen(ColorRef color, double width, PenStyle style, bool opaqueGaps,
                              ColorRef gapColor)
{
    // Kept so later strokes know whether they are thin.
    penWidth_ = width;
    Call& call = add(Op::SetPen);
    call.color = color;
    call.v[0] = width;
    call.style = style;
    call.flag = opaqueGaps;
    call.color2 = gapColor;
}

void ChartDisplayList::setBrush(ColorRef color)
{
    add(Op::SetBrush).color = color;
}

void ChartDisplayList::setNoBrush()
{
    add(Op::SetNoBrush);
}

void ChartDisplayList::drawLine(double x1, double y1, double x2, double y2)
{
    const CanvasPoint ends[] = {{x1, y1}, {x2, y2}};
    noteSlants(ends, 2, false);
    add(Op::Line, x1, y1, x2, y2);
}

void ChartDisplayList::drawPolyline(const CanvasPoint* points, std::size_t count)
{
    noteSlants(points, count, false);
    addPoints(Op::Polyline, points, count);
}

void ChartDisplayList::drawPolygon(const CanvasPoint* points, std::size_t count)
{
    noteSlants(points, count, true);
    addPoints(Op::Polygon, points, count);
}

// Noted as no slant, because a fill has no outline.
void ChartDisplayList::fillPolygon(const CanvasPoint* points, std::size_t count, ColorRef color)
{
    addPoints(Op::FillPolygon, points, count).color = color;
}

void ChartDisplayList::drawRect(double left, double top, double right, double bottom)
{
    add(Op::Rect, left, top, right, bottom);
}

// Noted as no slant, because every edge of these rectangles is axis-aligned.
void ChartDisplayList::drawRects(const std::vector<CanvasPoint>& corners)
{
    addPoints(Op::Rects, corners.data(), corners.size());
}

void ChartDisplayList::drawEllipse(double left, double top, double right, double bottom)
{
    noteCurves(std::max(right - left, bottom - top));
    add(Op::Ellipse, left, top, right, bottom);
}

void ChartDisplayList::drawMarkers(const CanvasPoint* centres, std::size_t count, double half,
                                   double size)
{
    // An empty run of markers draws nothing, so it must not raise the slant length.
    if (count > 0)
        noteCurves(size);
    Call& call = addPoints(Op::Markers, centres, count);
    call.v[0] = half;
    call.v[1] = size;
}

void ChartDisplayList::setSmoothing(bool on)
{
    add(Op::Smoothing).flag = on;
}

void ChartDisplayList::drawText(double x, double y, const CanvasFont& font, const std::string& text,
                                ColorRef color)
{
    addText(Op::Text, x, y, font, text, color);
}

void ChartDisplayList::drawTextUp(double x, double y, const CanvasFont& font,
                                  const std::string& text, ColorRef color)
{
    addText(Op::TextUp, x, y, font, text, color);
}

void ChartDisplayList::setClip(double left, double top, double right, double bottom)
{
    add(Op::Clip, left, top, right, bottom);
}

void ChartDisplayList::clearClip()
{
    add(Op::ClearClip);
}

// Pen, brush and smoothing calls draw nothing and are skipped. The first call that draws decides
// the answer. It is true only for a FillRect covering (0,0) to (width,height). For example,
// fillRect(0,0,800,600) gives true for an 800 by 600 area, and fillRect(1,0,800,600) gives false.
// An empty list gives false.
bool ChartDisplayList::StartsWithFill(double width, double height) const
{
    for (const Call& c : calls_) {
        switch (c.op) {
            case Op::SetPen:
            case Op::SetBrush:
            case Op::SetNoBrush:
            case Op::Smoothing:
                continue;
            case Op::FillRect:
                return c.v[0] <= 0.0 && c.v[1] <= 0.0 && c.v[0] + c.v[2] >= width &&
                    c.v[1] + c.v[3] >= height;
            default:
                return false;
        }
    }
    return false;
}

void ChartDisplayList::Replay(ChartCanvas& canvas) const
{
    // Reused for every Rects call, so its storage is allocated once per replay.
    std::vector<CanvasPoint> corners;
    for (const Call& c : calls_) {
        // For a call without points, first is 0, so this pointer is computed but never read.
        const CanvasPoint* points = points_.data() + c.first;
        switch (c.op) {
            case Op::FillRect:
                canvas.fillRect(c.v[0], c.v[1], c.v[2], c.v[3], c.color);
                break;
            case Op::SetPen:
                canvas.setPen(c.color, c.v[0], c.style, c.flag, c.color2);
                break;
            case Op::SetBrush:
                canvas.setBrush(c.color);
                break;
            case Op::SetNoBrush:
                canvas.setNoBrush();
                break;
            case Op::Line:
                canvas.drawLine(c.v[0], c.v[1], c.v[2], c.v[3]);
                break;
            case Op::Polyline:
                canvas.drawPolyline(points, c.count);
                break;
            case Op::Polygon:
                canvas.drawPolygon(points, c.count);
                break;
            case Op::FillPolygon:
                canvas.fillPolygon(points, c.count, c.color);
                break;
            case Op::Rect:
                canvas.drawRect(c.v[0], c.v[1], c.v[2], c.v[3]);
                break;
            case Op::Rects:
                corners.assign(points, points + c.count);
                canvas.drawRects(corners);
                break;
            case Op::Ellipse:
                canvas.drawEllipse(c.v[0], c.v[1], c.v[2], c.v[3]);
                break;
            case Op::Markers:
                canvas.drawMarkers(points, c.count, c.v[0], c.v[1]);
                break;
            case Op::Smoothing:
                canvas.setSmoothing(c.flag);
                break;
            case Op::Text:
                // Pen, brush, clip and smoothing calls are replayed in the order recorded, so each
                // drawing call sees the same state it had when it was recorded.
                canvas.drawText(c.v[0], c.v[1], fonts_[c.count], texts_[c.first], c.color);
                break;
            case Op::TextUp:
                canvas.drawTextUp(c.v[0], c.v[1], fonts_[c.count], texts_[c.first], c.color);
                break;
            case Op::Clip:
                canvas.setClip(c.v[0], c.v[1], c.v[2], c.v[3]);
                break;
            case Op::ClearClip:
                canvas.clearClip();
                break;
        }
    }
}

} // namespace keq
