/*
 * Turns report markup lines into laid-out lines, paints them, and scrolls or paginates them.
 * Layout parses each line with ParseLine, carrying the style over from the previous line, and
 * stacks the y positions. Whenever a table closes it calls LayoutTable to set column positions
 * shared across that table's rows. Layout then derives totals and scroll ranges from the measured
 * advance and "W" width. Draw, Scroll, Resize and ReducedPrintFontHeight read lines_,
 * normalAdvance, widthUnit and widest, so they follow a Layout. When printing, SetPrintMetrics and
 * the printing flag are set before Layout, which then skips the scroll setup.
 */
#include "reports/report.h"

#include <algorithm>
#include <utility>

namespace keq {

namespace {

// Only the heights measured for this text are used, to derive the heading and normal line
// advances.
constexpr std::string_view kMeasureSample = "All TypqZj1()";

// Scale 1 returns the value untouched; otherwise positive values round half up, e.g. 5 × 1.25 =
// 6.25 + 0.5 truncates to 6.
int32_t Scaled(int32_t value, double scale)
{
    if (scale == 1.0)
        return value;
    return static_cast<int32_t>(value * scale + 0.5);
}

struct ParsedLine {
    int32_t style = kReportNormal;
    bool tableStart = false;
    bool tableEnd = false;
    // Extra line gaps to add above this line, counted from its style codes.
    int32_t gaps = 0;
    std::vector<std::string> cells;
};

ParsedLine ParseLine(std::string_view text, int32_t startStyle, bool firstLine)
{
    ParsedLine out;
    out.style = startStyle;
    std::string cell;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '\\') {
            cell += c;
            continue;
        }
        if (++i >= text.size())
            break; // a backslash ending the line stands for nothing
        switch (text[i]) {
            case 'h':
                // A heading gets a gap when it follows a non-heading line, but not on the first
                // line, so the report's top does not move down.
                if (!firstLine && startStyle != kReportHeading)
                    ++out.gaps;
                out.style = kReportHeading;
                break;
            case 'b':
                // A bold line right after a heading gets a gap that separates it from the heading.
                if (startStyle == kReportHeading)
                    ++out.gaps;
                out.style = kReportBold;
                break;
            case 'n':
                out.style = kReportNormal;
                break;
            case 's':
                out.style = kReportSpacer;
                break;
            case 't':
                out.tableStart = true;
                break;
            case 'e':
                out.tableEnd = true;
                break;
            case 'f':
                // An empty cell becomes a space so it still takes a column and is measured.
                out.cells.push_back(cell.empty() ? std::string(" ") : std::move(cell));
                cell.clear();
                break;
            default:
                // Any other escaped character is kept literally, so a doubled backslash yields one
                // backslash.
                cell += text[i];
                break;
        }
    }
    // A line ending in \f adds no extra empty cell.
    if (!cell.empty())
        out.cells.push_back(std::move(cell));
    return out;
}

} // namespace

int32_t ReportScrollState::Limit() const
{
    // For max 40 and page 10 the limit is 31, the last position a full page can start from; a page
    // below 1 leaves max.
    return page >= 1 ? max - page + 1 : max;
}

Report::Report(double dpiScale, std::string faceName, Lcid localeId)
    : lineGap(Scaled(5, dpiScale)), leftMargin(Scaled(15, dpiScale)),
      pageWidth(Scaled(700, dpiScale)), normalHeight(Scaled(12, dpiScale)),
      headingHeight(Scaled(14, dpiScale)), face(std::move(faceName)), lcid(localeId),
      topMargin(Scaled(45, dpiScale))
{
}

void Report::SetPageMetrics(int32_t top, int32_t gap, int32_t left, int32_t width, int32_t normal,
                            int32_t heading, std::string faceName, Lcid localeId)
{
    topMargin = top;
    lineGap = gap;
    leftMargin = left;
    pageWidth = width;
    normalHeight = normal;
    headingHeight = heading;
    face = std::move(faceName);
    lcid = localeId;
}

ReportFont Report::FontOf(int32_t style) const
{
    switch (style) {
        case kReportNormal:
            return NormalFont();
        case kReportHeading:
            return HeadingFont();
        default:
            return BoldFont();
    }
}

void Report::Layout(const std::vector<std::string>& markup, int32_t clientHeight,
                    int32_t clientWidth, const TextMeasurer& measurer)
{
    // Lines are cleared before the empty check, so empty markup leaves no old lines behind.
    ClearLines();
    if (markup.empty())
        return;

    const int32_t headingTextHeight = measurer.Measure(kMeasureSample, HeadingFont()).height;
    normalAdvance = lineGap + measurer.Measure(kMeasureSample, NormalFont()).height;
    widthUnit = measurer.Measure("W", NormalFont()).width;

    widest = 0;
    int32_t y = 0;
    int32_t style = kReportNormal;
    bool tableOpen = false;
    size_t tableFirst = 0;
    lines_.reserve(markup.size());
    for (size_t j = 0; j < markup.size(); ++j) {
        const int32_t startStyle = style;
        ParsedLine parsed = ParseLine(markup[j], startStyle, j == 0);
        // The gaps go above the line, before its y is fixed.
        y += parsed.gaps * lineGap;

        if (parsed.tableStart && tableOpen) {
            // Tables do not nest: the open one ends at the row before.
            lines_.back().tableEnd = true;
            LayoutTable(tableFirst, j - 1, measurer);
            tableOpen = false;
        }
        // An \e with no open table makes this row both start and end of a one-row table.
        if (parsed.tableStart || (parsed.tableEnd && !tableOpen)) {
            parsed.tableStart = true;
            tableOpen = true;
            tableFirst = j;
        }

        ReportLine& line = lines_.emplace_back();
        line.style = parsed.style;
        line.tableStart = parsed.tableStart;
        line.tableEnd = parsed.tableEnd;
        line.y = y;
        line.cells = std::move(parsed.cells);
        if (!line.cells.empty()) {
            line.columns.assign(line.cells.size(), 0);
            // The first cell's width counts toward widest so rows outside tables set the report
            // width; table rows are widened again in LayoutTable.
            widest = std::max(widest, measurer.Measure(line.cells[0], FontOf(line.style)).width);
        }
        if (line.tableEnd) {
            // The table is laid out when its closing row is stored, because LayoutTable reads rows
            // first through j from lines_.
            LayoutTable(tableFirst, j, measurer);
            tableOpen = false;
        }

        // With gap 5 and normal text height 12 a normal or bold line advances y by 17, and a
        // spacer by 10.
        if (line.style == kReportSpacer)
            y += 2 * lineGap;
        else if (line.style == kReportHeading)
            y += headingTextHeight + lineGap;
        else
            y += normalAdvance;
        // A spacer does not pass its style on; the next line starts in the style that was in force
        // before it.
        style = line.style == kReportSpacer ? startStyle : line.style;
    }
    if (tableOpen) {
        lines_.back().tableEnd = true;
        LayoutTable(tableFirst, lines_.size() - 1, measurer);
    }

    if (printing)
        return;
    // The total adds the top margin plus one advance and a gap below the last line.
    totalHeight = topMargin + normalAdvance + lineGap + y;
    if (normalAdvance < 1) {
        vScroll.max = 1;
        vScroll.page = 1;
    } else {
        // Vertical units are line advances, e.g. total 850, advance 17 and client 340 give max 50,
        // page 20 and limit 31.
        vScroll.max = totalHeight / normalAdvance;
        vScroll.page = clientHeight / normalAdvance;
    }
    vScroll.min = 1;
    totalWidth = leftMargin + 2 * widthUnit + widest;
    if (widthUnit < 1) {
        hScroll.max = 1;
        hScroll.page = 1;
    } else {
        hScroll.max = totalWidth / widthUnit;
        hScroll.page = clientWidth / widthUnit;
    }
    hScroll.min = 1;
    // On screen the page width becomes the measured report width.
    pageWidth = totalWidth;
}

void Report::LayoutTable(size_t first, size_t last, const TextMeasurer& measurer)
{
    std::vector<int32_t> widths;
    for (size_t r = first; r <= last; ++r) {
        const ReportLine& row = lines_[r];
        const ReportFont font = FontOf(row.style);
        // A row's last cell never widens a column, so long trailing text such as a description
        // does not spread the other columns.
        for (size_t c = 0; c + 1 < row.cells.size(); ++c) {
            if (widths.size() <= c)
                widths.resize(c + 1, 0);
            widths[c] = std::max(widths[c], measurer.Measure(row.cells[c], font).width);
        }
    }
    for (size_t r = first; r <= last; ++r) {
        ReportLine& row = lines_[r];
        if (row.cells.empty())
            continue;
        int32_t x = 0;
        for (size_t c = 0; c < row.cells.size(); ++c) {
            row.columns[c] = x;
            // With widths 40 and 60 and W = 10, the columns start at 0, 60 and 140.
            x += (c < widths.size() ? widths[c] : 0) + 2 * widthUnit;
        }
        const int32_t right =
            row.columns.back() + measurer.Measure(row.cells.back(), FontOf(row.style)).width;
        widest = std::max(widest, right);
    }
}

int32_t Report::Draw(ReportCanvas& canvas, int32_t xOffset, int32_t yOrigin, int32_t clipBottom,
                     ReportPageStream* stream)
{
    // Page breaks need both the printing flag and a stream; otherwise every line is drawn on one
    // surface.
    const bool paging = printing && stream != nullptr;
    int32_t shift = 0;
    int32_t lastY = 0;
    canvas.SetFont(BoldFont());
    for (const ReportLine& line : lines_) {
        if (paging && stream->failed)
            break;
        // A break is taken only when another line needs drawing, so an ending report leaves no
        // empty page.
        if (paging && stream->breakPending) {
            canvas.EndPage();
            stream->breakPending = false;
            if (!canvas.BeginPage()) {
                stream->failed = true;
                break;
            }
            ++stream->page;
            if (stream->measurer != nullptr)
                DrawPageHeader(canvas, *stream->measurer, stream->page, stream->headerDate);
        }
        // A spacer keeps the current font, as it draws no text of its own.
        if (line.style != kReportSpacer)
            canvas.SetFont(FontOf(line.style));
        const int32_t y = line.y + yOrigin - shift;
        if (printing || (y > -normalAdvance && y < clipBottom)) {
            for (size_t c = 0; c < line.cells.size(); ++c)
                canvas.DrawText(leftMargin - xOffset + line.columns[c], y, line.cells[c]);
        }
        lastY = y;
        // The shift moves the following lines so the next one lands one advance below the top
        // margin, e.g. y 14500 with top 1152 adds 13348.
        if (paging && y > bottomLimit) {
            shift += y - topMargin;
            lastY = topMargin;
            stream->breakPending = true;
        }
    }
    // The end position is one advance below the last drawn line, in the current page's
    // coordinates.
    endPosition = lines_.empty() ? yOrigin : lastY + normalAdvance;
    return endPosition;
}

void Report::DrawPageHeader(ReportCanvas& canvas, const TextMeasurer& measurer, int32_t page,
                            const std::string& dateText) const
{
    const std::string text = dateText + " Page " + std::to_string(page);
    const ReportFont font = NormalFont();
    const TextExtent extent = measurer.Measure(text, font);
    canvas.SetFont(font);
    // The header's right edge is at the page width, and its bottom sits four gaps above the top
    // margin.
    canvas.DrawText(pageWidth - extent.width, topMargin - 4 * lineGap - extent.height, text);
}

void Report::Scroll(ReportScrollState& state, int32_t& offset, int32_t total, int32_t client,
                    ReportScrollCode code, int32_t thumb)
{
    const int32_t min = state.min;
    const int32_t limit = state.Limit();
    // A resize or a shorter rebuild can leave the stored position past the
    // limit, where a scroll bar never stands; each step starts from where
    // the bar shows it.
    state.pos = std::clamp(state.pos, min, std::max(min, limit));
    const int32_t pos = state.pos;
    int32_t next = pos;
    switch (code) {
        case ReportScrollCode::LineUp:
            if (pos > min)
                next = std::max(min, pos - 1);
            break;
        case ReportScrollCode::LineDown:
            if (pos < limit)
                next = std::min(limit, pos + 1);
            break;
        case ReportScrollCode::PageUp:
            if (pos > min)
                next = std::max(min, pos - state.page);
            break;
        case ReportScrollCode::PageDown:
            if (pos < limit)
                next = std::min(limit, pos + state.page);
            break;
        case ReportScrollCode::ThumbPosition:
        case ReportScrollCode::ThumbTrack:
            // A thumb position outside the range is clamped to min or the limit.
            next = std::min(std::max(thumb, min), limit);
            break;
        case ReportScrollCode::Top:
            next = min;
            break;
        case ReportScrollCode::Bottom:
            next = limit;
            break;
        case ReportScrollCode::EndScroll:
            break;
    }
    // Moving up, the offset shrinks in proportion to the distance left to min, e.g. offset 300,
    // pos 11, min 1, next 6 gives 300 + 30 × -5 = 150; min itself gives 0.
    if (next < pos && pos > min) {
        offset += static_cast<int32_t>(static_cast<double>(offset) / (pos - min) * (next - pos));
    } else if (next > pos && limit > pos) {
        offset += static_cast<int32_t>(static_cast<double>(total - offset - client) /
                                       (limit - pos) * (next - pos));
    }
    state.pos = next;
}

void Report::OnVScroll(ReportScrollCode code, int32_t thumb, int32_t clientHeight)
{
    Scroll(vScroll, vOffset, totalHeight, clientHeight, code, thumb);
}

void Report::OnHScroll(ReportScrollCode code, int32_t thumb, int32_t clientWidth)
{
    Scroll(hScroll, hOffset, totalWidth, clientWidth, code, thumb);
}

void Report::Resize(ReportScrollState& state, int32_t& offset, int32_t total, int32_t client,
                    int32_t unit)
{
    // When the whole report fits, the offset returns to 0 and the position is left as it was.
    if (client >= total) {
        offset = 0;
        return;
    }
    const int32_t oldLimit = state.Limit();
    // Only the page is recomputed; max stays from Layout, and a unit of 0 gives page 0.
    state.page = unit > 0 ? client / unit : 0;
    const int32_t d = total - client;
    int32_t pos =
        state.min + static_cast<int32_t>(static_cast<double>(offset) / d * (oldLimit - state.min));
    // A nonzero offset never maps to min, so a line-up step still has distance left to scroll.
    if (offset > 0)
        pos = std::max(pos, state.min + 1);
    state.pos = pos;
    // Enlarging the client shrinks the hidden height, so the offset is capped to keep the report's
    // end at the window's bottom.
    if (offset > d)
        offset = d;
}

void Report::OnResize(int32_t clientHeight, int32_t clientWidth)
{
    Resize(vScroll, vOffset, totalHeight, clientHeight, normalAdvance);
    Resize(hScroll, hOffset, totalWidth, clientWidth, widthUnit);
}

void Report::SetPrintMetrics(int32_t physicalHeightDots, int32_t dpiY, std::string faceName,
                             Lcid localeId)
{
    SetPageMetrics(1152, 72, 1080, 11160, 200, 200, std::move(faceName), localeId);
    const int32_t dpi = std::max(dpiY, 1);
    // The page height converted to twips, less one inch, e.g. 3300 dots at 300 dpi gives 15840 -
    // 1440 = 14400.
    bottomLimit =
        static_cast<int32_t>(static_cast<double>(physicalHeightDots) / dpi * 1440.0) - 1440;
}

int32_t Report::ReducedPrintFontHeight() const
{
    const double inches = widest / 1440.0;
    if (!(inches + 0.75 > 7.75))
        return 0;
    // With widest 11520 (8 inches), 8.75 exceeds 7.75, so the height is 7 / 8 × 200 = 175.
    return static_cast<int32_t>(7.0 / inches * 20.0 * 10.0);
}

} // namespace keq
