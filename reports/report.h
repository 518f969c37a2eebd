#pragma once
// The report renderer without a device: parses report markup (see
// reports/markup.h) once into laid-out lines, then paints them through a
// canvas, scrolls, paginates, and gives the lines to the exporters.
//
// Layout rules, per markup line:
//  - the last style code of a line decides its style; a line without one
//    keeps the style the previous line ended with; a spacer is one-shot
//    (the next line gets the style in force at the start of the spacer);
//  - \h adds one line gap above its line unless it is the first line or
//    the line starts in heading style; \b adds one when the line starts in
//    heading style; every occurrence adds its gap;
//  - \f closes a cell (an empty cell becomes " "), text after the last \f
//    is one more cell;
//  - y advances by 2 gaps after a spacer, heading height + gap after a
//    heading, else by the normal advance (gap + normal text height).
// Table layout, at the row closing a table: column width c = the widest
// cell c over the rows where c is not the row's last cell; position k =
// position k-1 + width k-1 + 2 W (W = width of "W" in the normal font).
//
// Broken markup never reads outside the lines: an \e with no open table is
// a one-row table, a \t inside an open table first closes the open one at
// the row before, a table still open after the last line is closed there,
// and a backslash ending a line is dropped.
//
// All positions are logical units of the target: pixels on screen, twips
// (1/1440 inch) when printing.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/locale_info.h"

namespace keq {

enum ReportStyle : int32_t {
    kReportNormal = 0,
    kReportBold = 1,
    kReportHeading = 2,
    kReportSpacer = 3,
};

struct ReportFont {
    int32_t height = 12; // character height, logical units
    int32_t weight = 400;
    std::string face;
};

struct TextExtent {
    int32_t width = 0;
    int32_t height = 0;
};

// Text measurement of the device a report is laid out for.
class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    virtual TextExtent Measure(std::string_view utf8, const ReportFont& font) const = 0;
};

// Widths by character count (three fifths of the font's height each), for
// a report that is never painted: copy, save and export read only its
// cells, and a font engine would measure every cell of a long table.
class CharacterCountMeasurer : public TextMeasurer {
public:
    TextExtent Measure(std::string_view utf8, const ReportFont& font) const override
    {
        int32_t chars = 0;
        for (const char c : utf8)
            chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        return {chars * std::max(1, font.height * 3 / 5), font.height};
    }
};

// What painting needs of a device. Page calls are made only when printing.
class ReportCanvas {
public:
    virtual ~ReportCanvas() = default;
    virtual void SetFont(const ReportFont& font) = 0;
    virtual void DrawText(int32_t x, int32_t y, std::string_view utf8) = 0;
    // False when the page could not be started.
    virtual bool BeginPage() = 0;
    virtual void EndPage() = 0;
};

// A scroll bar's range in its own units; limit = max - page + 1.
struct ReportScrollState {
    int32_t min = 1;
    int32_t max = 10;
    int32_t page = 2;
    int32_t pos = 1;
    int32_t Limit() const;
};

enum class ReportScrollCode {
    LineUp,
    LineDown,
    PageUp,
    PageDown,
    ThumbPosition,
    ThumbTrack,
    Top,
    Bottom,
    EndScroll,
};

struct ReportLine {
    int32_t style = kReportNormal;
    bool tableStart = false;
    bool tableEnd = false;
    std::vector<int32_t> columns; // x of each cell from the left margin; first 0
    int32_t y = 0;                // top, from the top margin
    std::vector<std::string> cells;
};

// The pages of one print job, shared by the reports printed one after
// another. A page break is taken only when a further line is drawn, so a
// report ending right at a break leaves no page with a header alone.
struct ReportPageStream {
    int32_t page = 1;
    bool breakPending = false;
    bool failed = false;                    // a page could not be started; nothing more is drawn
    std::string headerDate;                 // date-time text of the page headers
    const TextMeasurer* measurer = nullptr; // places the page headers
};

class Report {
public:
    // Screen defaults: top margin 45, line gap 5, left margin 15, page width
    // 700, each times `dpiScale` (when not 1: value x scale + 0.5,
    // truncated); font heights 12 and 14 scaled the same way.
    explicit Report(double dpiScale = 1.0, std::string face = std::string(),
                    Lcid lcid = kLcidEnglishUS);

    void SetPageMetrics(int32_t topMargin, int32_t lineGap, int32_t leftMargin, int32_t pageWidth,
                        int32_t normalHeight, int32_t headingHeight, std::string face, Lcid lcid);

    // Parses and measures `markup`. The client size only sets the scroll
    // pages. Empty markup clears the lines and keeps everything else.
    void Layout(const std::vector<std::string>& markup, int32_t clientHeight, int32_t clientWidth,
                const TextMeasurer& measurer);
    void ClearLines() { lines_.clear(); }

    // Paints every line at y = layout y + yOrigin - the page shift. On
    // screen (printing flag clear) only the lines with -advance < y <
    // clipBottom; when printing, every line, breaking pages through
    // `stream` after a line whose y passes the bottom limit. Returns the end
    // position: where a following report continues (yOrigin unchanged for a
    // report without lines; after a break, in the next page's coordinates).
    int32_t Draw(ReportCanvas& canvas, int32_t xOffset, int32_t yOrigin, int32_t clipBottom,
                 ReportPageStream* stream = nullptr);
    // "%s Page %d" with the right edge at the page width and the top at top
    // margin - 4 gaps - its height.
    void DrawPageHeader(ReportCanvas& canvas, const TextMeasurer& measurer, int32_t page,
                        const std::string& dateText) const;
    // Scroll bars are shown only when the client is smaller than the report.
    bool VerticalBarVisible(int32_t clientHeight) const { return clientHeight < totalHeight; }
    bool HorizontalBarVisible(int32_t clientWidth) const { return clientWidth < totalWidth; }

    // One scroll step; offsets move in proportion so that the minimum shows
    // the start and the limit the end of the report.
    void OnVScroll(ReportScrollCode code, int32_t thumb, int32_t clientHeight);
    void OnHScroll(ReportScrollCode code, int32_t thumb, int32_t clientWidth);
    void OnResize(int32_t clientHeight, int32_t clientWidth);

    // Print layout helpers: twips metrics and the reduction for wide reports.
    // Sets the print metrics (top 1152, gap 72, left 1080, page width 11160,
    // fonts 200) and the bottom limit from the page height in dots.
    void SetPrintMetrics(int32_t physicalHeightDots, int32_t dpiY, std::string face, Lcid lcid);
    // When widest / 1440 + 0.75 > 7.75: font height trunc(7 / inches x 200);
    // 0 when the report fits at 10 points.
    int32_t ReducedPrintFontHeight() const;

    const std::vector<ReportLine>& lines() const { return lines_; }
    ReportFont NormalFont() const { return {normalHeight, 400, face}; }
    ReportFont BoldFont() const { return {normalHeight, 700, face}; }
    ReportFont HeadingFont() const { return {headingHeight, 700, face}; }
    ReportFont FontOf(int32_t style) const;

    int32_t normalAdvance = 0;
    int32_t widthUnit = 0;
    int32_t lineGap = 5;
    int32_t leftMargin = 15;
    int32_t pageWidth = 700;
    int32_t normalHeight = 12;
    int32_t headingHeight = 14;
    std::string face;
    Lcid lcid = kLcidEnglishUS;
    ReportScrollState hScroll;
    ReportScrollState vScroll;
    int32_t totalHeight = 0;
    int32_t totalWidth = 0;
    int32_t hOffset = 0;
    int32_t vOffset = 0;
    int32_t topMargin = 45;
    int32_t endPosition = 0;
    int32_t bottomLimit = 0;
    bool printing = false;
    int32_t widest = 0;

private:
    void LayoutTable(size_t first, size_t last, const TextMeasurer& measurer);
    static void Scroll(ReportScrollState& state, int32_t& offset, int32_t total, int32_t client,
                       ReportScrollCode code, int32_t thumb);
    static void Resize(ReportScrollState& state, int32_t& offset, int32_t total, int32_t client,
                       int32_t unit);

    std::vector<ReportLine> lines_;
};

} // namespace keq
