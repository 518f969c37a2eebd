#include "reports/report.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "reports/markup.h"
#include "reports/report_fixtures.h"

namespace keq {
namespace {

using test::FixedMeasurer;
using test::LaidOut;
using test::RecordingCanvas;

// Screen metrics at scale 1: gap 5, normal height 12, heading 14, so the
// normal advance is 17, a heading line advances 19 and a spacer 10.
TEST(ReportLayout, StylesGapsAndAdvances)
{
    Report r = LaidOut({"\\hTitle", "\\nA", "\\hB", "\\hC", "\\bD", "\\s", "E", "\\s\\bF", "G"});
    const auto& l = r.lines();
    ASSERT_EQ(l.size(), 9u);
    struct Expect {
        int style;
        int y;
    };
    const Expect expected[] = {
        {kReportHeading, 0},  // first line: no gap
        {kReportNormal, 19},  // heading advance 14 + 5
        {kReportHeading, 41}, // one gap above a heading after normal text
        {kReportHeading, 60}, // a run of headings: no second gap
        {kReportBold, 84},    // bold right after a heading: one gap
        {kReportSpacer, 101}, // spacer
        {kReportBold, 111},   // the spacer handed on the bold in force before it
        {kReportBold, 128},   // "\s" then "\b" is a bold line
        {kReportBold, 145},   // and bold stays
    };
    for (size_t i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(l[i].style, expected[i].style);
        EXPECT_EQ(l[i].y, expected[i].y);
    }
    EXPECT_EQ(r.normalAdvance, 17);
    EXPECT_EQ(r.widthUnit, 10);
}

TEST(ReportLayout, CellsAndEscapes)
{
    struct Case {
        const char* markup;
        std::vector<std::string> cells;
    };
    const Case cases[] = {
        {"a\\f\\fb", {"a", " ", "b"}},
        {"a\\fb\\f", {"a", "b"}},
        {"C:\\\\T\\\\a.txt", {"C:\\T\\a.txt"}},
        {"\\Hx\\N", {"HxN"}}, // upper-case letters are no codes
        {"", {}},
        {"end\\", {"end"}}, // a trailing backslash is dropped
        {"\\b\\t\\e", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.markup);
        Report r = LaidOut({c.markup});
        EXPECT_EQ(r.lines()[0].cells, c.cells);
    }
}

TEST(ReportLayout, EscapedTextReadsBackUnchanged)
{
    for (std::string text : {"a\\tb", "\\", "x\\e\\f\\s", "plain"}) {
        Report r = LaidOut({"\\nSymbol: " + EscapeMarkup(text)});
        ASSERT_EQ(r.lines().size(), 1u);
        EXPECT_FALSE(r.lines()[0].tableStart);
        EXPECT_EQ(r.lines()[0].cells, std::vector<std::string>{"Symbol: " + text});
    }
}

TEST(ReportLayout, TableColumnsIgnoreEachRowsLastCell)
{
    // Widths: normal 10 per character, bold 12; W = 10, so columns are
    // separated by 20.
    Report r = LaidOut({"\\t\\bab\\fcdef\\fg\\fh", "\\nxxxxx\\fyy", "\\s", "p\\fq\\f\\e"});
    const auto& l = r.lines();
    EXPECT_TRUE(l[0].tableStart);
    EXPECT_TRUE(l[3].tableEnd);
    // column 0: max(bold "ab" 24, "p" 10) = 24; the 2-cell row's "xxxxx"
    // is not its last cell, so 50 wins.
    EXPECT_EQ(l[0].columns, (std::vector<int32_t>{0, 70, 138, 170}));
    EXPECT_EQ(l[1].columns, (std::vector<int32_t>{0, 70}));
    EXPECT_EQ(l[3].columns, (std::vector<int32_t>{0, 70}));
    // widest: the header's right edge 170 + bold "h" 12.
    EXPECT_EQ(r.widest, 182);
}

TEST(ReportLayout, OneRowTable)
{
    Report r = LaidOut({"\\t\\nab\\fc\\f\\e", "long line of text"});
    EXPECT_TRUE(r.lines()[0].tableStart);
    EXPECT_TRUE(r.lines()[0].tableEnd);
    EXPECT_EQ(r.lines()[0].columns, (std::vector<int32_t>{0, 40}));
    EXPECT_EQ(r.widest, 170);
}

TEST(ReportLayout, BrokenTablesStayInsideTheLines)
{
    // A stray \e is a one-row table; a \t inside a table closes the open one
    // at the row before; a table never closed is closed at the last line.
    Report r = LaidOut({"x\\fy\\e", "\\tA\\fB", "C\\fD", "\\tE\\fF", "G\\fH"});
    const auto& l = r.lines();
    ASSERT_EQ(l.size(), 5u);
    EXPECT_TRUE(l[0].tableStart && l[0].tableEnd);
    EXPECT_TRUE(l[1].tableStart && !l[1].tableEnd);
    EXPECT_TRUE(l[2].tableEnd);
    EXPECT_TRUE(l[3].tableStart);
    EXPECT_TRUE(l[4].tableEnd);
    EXPECT_EQ(l[4].columns, (std::vector<int32_t>{0, 30}));
}

TEST(ReportLayout, ScreenTotalsAndScrollRanges)
{
    Report r = LaidOut({"\\hTitle", "\\nA"}, 51, 95);
    // y after both lines: 19 + 17 = 36; total = 45 + 17 + 5 + 36.
    EXPECT_EQ(r.totalHeight, 103);
    EXPECT_EQ(r.vScroll.max, 103 / 17);
    EXPECT_EQ(r.vScroll.page, 3);
    // widest: heading "Title" 5 x 12 = 60; total = 15 + 20 + 60.
    EXPECT_EQ(r.totalWidth, 95);
    EXPECT_EQ(r.pageWidth, 95);
    EXPECT_EQ(r.hScroll.max, 9);
    EXPECT_EQ(r.hScroll.page, 9);
}

TEST(ReportLayout, EmptyMarkupAndRelayoutKeepTheScrollState)
{
    Report r = LaidOut({"a", "b", "c", "d", "e", "f", "g", "h"}, 40, 100);
    r.OnVScroll(ReportScrollCode::LineDown, 0, 40);
    const int32_t pos = r.vScroll.pos;
    const int32_t offset = r.vOffset;
    const int32_t total = r.totalHeight;
    r.Layout({}, 40, 100, FixedMeasurer());
    EXPECT_TRUE(r.lines().empty());
    EXPECT_EQ(r.totalHeight, total);
    EXPECT_EQ(r.vScroll.pos, pos);
    r.Layout({"a", "b", "c", "d", "e", "f", "g", "h"}, 40, 100, FixedMeasurer());
    EXPECT_EQ(r.vScroll.pos, pos);
    EXPECT_EQ(r.vOffset, offset);
}

TEST(ReportLayout, ScaledScreenMetrics)
{
    Report r(1.5);
    EXPECT_EQ(r.topMargin, 68);
    EXPECT_EQ(r.lineGap, 8);
    EXPECT_EQ(r.leftMargin, 23);
    EXPECT_EQ(r.pageWidth, 1050);
    EXPECT_EQ(r.normalHeight, 18);
    EXPECT_EQ(r.headingHeight, 21);
}

// ---- painting and pages ----------------------------------------------------

TEST(ReportDraw, ScreenDrawsOnlyVisibleLinesAtTheirColumns)
{
    Report r = LaidOut({"\\t\\nab\\fc\\f\\e", "one", "two", "three"});
    RecordingCanvas canvas;
    // y origin 45 - 20 (scrolled); clip bottom 60: lines at 25, 42, 59 and 76.
    const int32_t end = r.Draw(canvas, 5, 25, 60);
    ASSERT_EQ(canvas.texts.size(), 4u);
    EXPECT_EQ(canvas.texts[0].x, 10);
    EXPECT_EQ(canvas.texts[1].x, 50);
    EXPECT_EQ(canvas.texts[3].text, "two");
    EXPECT_EQ(end, 76 + 17);
}

// Print-like report: advance 17, top margin 45, bottom limit 100, so lines
// at y 45, 62, 79, 96, 113 and the line at 113 ends the first page.
Report Printing(std::vector<std::string> markup, int32_t bottom = 100)
{
    Report r = LaidOut(markup);
    r.printing = true;
    r.bottomLimit = bottom;
    return r;
}

TEST(ReportDraw, PageBreaksAfterTheLineThatCrossesTheLimit)
{
    Report r = Printing({"1", "2", "3", "4", "5", "6", "7"});
    RecordingCanvas canvas;
    ReportPageStream stream;
    FixedMeasurer measurer;
    stream.measurer = &measurer;
    stream.headerDate = "1/2/2026";
    r.Draw(canvas, 0, r.topMargin, 0, &stream);
    std::vector<std::pair<int, int>> seen; // page, y of the report lines
    for (const auto& t : canvas.texts)
        if (t.text.size() == 1)
            seen.push_back({t.page, t.y});
    const std::vector<std::pair<int, int>> expected = {{1, 45},  {1, 62}, {1, 79}, {1, 96},
                                                       {1, 113}, {2, 62}, {2, 79}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(stream.page, 2);
    // The header of page 2: right edge at the page width, top 45 - 20 - 12.
    const auto header = std::find_if(canvas.texts.begin(), canvas.texts.end(),
                                     [](const auto& t) { return t.text == "1/2/2026 Page 2"; });
    ASSERT_NE(header, canvas.texts.end());
    EXPECT_EQ(header->x + 150, r.pageWidth);
    EXPECT_EQ(header->y, 13);
}

TEST(ReportDraw, LineExactlyAtTheLimitDoesNotBreak)
{
    Report r = Printing({"1", "2", "3"}, 79);
    RecordingCanvas canvas;
    ReportPageStream stream;
    r.Draw(canvas, 0, r.topMargin, 0, &stream);
    EXPECT_EQ(canvas.pagesEnded, 0);
    EXPECT_FALSE(stream.breakPending);
}

TEST(ReportDraw, ReportEndingAtABreakLeavesNoEmptyPage)
{
    // The fifth line crosses the limit and is the last: no page follows
    // unless another report draws a line, which then starts at the top.
    Report first = Printing({"1", "2", "3", "4", "\\s"});
    Report second = Printing({"a", "b"});
    Report empty = Printing({});
    RecordingCanvas canvas;
    ReportPageStream stream;
    int32_t y = first.Draw(canvas, 0, first.topMargin, 0, &stream);
    EXPECT_EQ(canvas.pagesEnded, 0);
    EXPECT_TRUE(stream.breakPending);
    EXPECT_EQ(y, 45 + 17); // in the next page's coordinates
    EXPECT_EQ(empty.Draw(canvas, 0, y, 0, &stream), y);
    y = second.Draw(canvas, 0, y, 0, &stream);
    EXPECT_EQ(canvas.pagesEnded, 1);
    EXPECT_EQ(stream.page, 2);
    ASSERT_EQ(canvas.texts.back().text, "b");
    EXPECT_EQ(canvas.texts.back().page, 2);
    EXPECT_EQ(canvas.texts.back().y, 62 + 17);
    EXPECT_EQ(y, 96);
}

TEST(ReportDraw, ReportsContinueOnTheSamePage)
{
    Report a = Printing({"1", "2"}, 1000);
    Report b = Printing({"3"}, 1000);
    RecordingCanvas canvas;
    ReportPageStream stream;
    const int32_t y = a.Draw(canvas, 0, a.topMargin, 0, &stream);
    b.Draw(canvas, 0, y, 0, &stream);
    EXPECT_EQ(canvas.texts.back().y, 45 + 34);
    EXPECT_EQ(canvas.texts.back().page, 1);
}

TEST(ReportDraw, FailedPageStopsDrawing)
{
    Report r = Printing({"1", "2", "3", "4", "5", "6", "7"});
    RecordingCanvas canvas;
    canvas.failNextPage = true;
    ReportPageStream stream;
    r.Draw(canvas, 0, r.topMargin, 0, &stream);
    EXPECT_TRUE(stream.failed);
    EXPECT_EQ(canvas.texts.size(), 5u);
}

TEST(ReportPrint, MetricsAndWideReportFontHeight)
{
    Report r;
    r.SetPrintMetrics(3300, 300, "Face", kLcidEnglishUS); // 11 inches
    EXPECT_EQ(r.bottomLimit, 11 * 1440 - 1440);
    EXPECT_EQ(r.topMargin, 1152);
    EXPECT_EQ(r.normalHeight, 200);
    r.widest = 7 * 1440;
    EXPECT_EQ(r.ReducedPrintFontHeight(), 0);
    r.widest = 8 * 1440;
    EXPECT_EQ(r.ReducedPrintFontHeight(), 175);
}

// ---- scrolling ----------------------------------------------------------------

// 30 lines: total height 45 + 17 + 5 + 510 = 577; client 170 shows 10.
Report Tall()
{
    std::vector<std::string> markup(30, "line");
    return LaidOut(markup, 170, 600);
}

TEST(ReportScroll, EdgesAndProportionalOffsets)
{
    Report r = Tall();
    ASSERT_EQ(r.vScroll.max, 33);
    ASSERT_EQ(r.vScroll.page, 10);
    const int32_t limit = r.vScroll.Limit();
    EXPECT_EQ(limit, 24);

    r.OnVScroll(ReportScrollCode::LineUp, 0, 170); // at the minimum: nothing
    EXPECT_EQ(r.vScroll.pos, 1);
    EXPECT_EQ(r.vOffset, 0);

    r.OnVScroll(ReportScrollCode::LineDown, 0, 170);
    EXPECT_EQ(r.vScroll.pos, 2);
    EXPECT_EQ(r.vOffset, (577 - 170) / 23);

    r.OnVScroll(ReportScrollCode::ThumbTrack, 500, 170); // beyond the limit
    EXPECT_EQ(r.vScroll.pos, limit);
    EXPECT_EQ(r.vOffset, 577 - 170);

    r.OnVScroll(ReportScrollCode::LineDown, 0, 170); // at the limit: nothing
    EXPECT_EQ(r.vScroll.pos, limit);
    EXPECT_EQ(r.vOffset, 577 - 170);

    r.OnVScroll(ReportScrollCode::PageUp, 0, 170);
    EXPECT_EQ(r.vScroll.pos, limit - 10);
    EXPECT_EQ(r.vOffset, 407 + static_cast<int>(407.0 / 23 * -10));

    r.OnVScroll(ReportScrollCode::Top, 0, 170);
    EXPECT_EQ(r.vScroll.pos, 1);
    EXPECT_EQ(r.vOffset, 0);
}

TEST(ReportScroll, ResizeKeepsTheProportionAndResetsWhenAllFits)
{
    Report r = Tall();
    r.OnVScroll(ReportScrollCode::Bottom, 0, 170);
    ASSERT_EQ(r.vOffset, 407);
    r.OnResize(340, 600);
    EXPECT_EQ(r.vScroll.page, 20);
    // old limit 24: position = 1 + trunc(407 / 237 x 23) = 40; the offset is
    // then capped at the new excess.
    EXPECT_EQ(r.vScroll.pos, 1 + static_cast<int>(407.0 / 237 * 23));
    EXPECT_EQ(r.vOffset, 237);
    // The next step starts from the bar's place, the new limit: one line up
    // moves a line's share, one line down nothing.
    const int32_t limit = r.vScroll.Limit();
    ASSERT_EQ(limit, 14);
    r.OnVScroll(ReportScrollCode::LineDown, 0, 340);
    EXPECT_EQ(r.vScroll.pos, limit);
    EXPECT_EQ(r.vOffset, 237);
    r.OnVScroll(ReportScrollCode::LineUp, 0, 340);
    EXPECT_EQ(r.vScroll.pos, limit - 1);
    EXPECT_EQ(r.vOffset, 237 + static_cast<int>(237.0 / (limit - 1) * -1));
    r.OnResize(1000, 600);
    EXPECT_EQ(r.vOffset, 0);
    EXPECT_FALSE(r.VerticalBarVisible(1000));
    EXPECT_TRUE(r.VerticalBarVisible(170));
}

} // namespace
} // namespace keq
