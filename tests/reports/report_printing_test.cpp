#include "reports/report_printing.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "reports/report.h"
#include "reports/report_fixtures.h"

namespace keq {
namespace {

using test::FixedMeasurer;
using test::RecordingCanvas;

// Letter paper at 100 dpi: bottom limit 11 x 1440 - 1440 = 14400 twips.
// Fonts 200 twips high, gap 72: a normal line advances 272 twips.
ReportPrintJob Letter()
{
    ReportPrintJob job;
    job.physicalHeightDots = 1100;
    job.dpiY = 100;
    job.face = "Face";
    job.headerDate = "1/2/2026";
    return job;
}

std::vector<std::string> NumberedLines(int n, const std::string& text = "line")
{
    return std::vector<std::string>(static_cast<size_t>(n), text);
}

int PagesWithText(const RecordingCanvas& canvas)
{
    int last = 0;
    for (const auto& t : canvas.texts)
        last = std::max(last, t.page);
    return last;
}

TEST(ReportPrinting, ReportsContinueAcrossPagesWithHeaders)
{
    // 1152 + 272 k > 14400 from k = 49: the 50th line ends page 1.
    const auto a = NumberedLines(30);
    const auto b = NumberedLines(30);
    Report ra, rb;
    RecordingCanvas canvas;
    canvas.page = 0;
    canvas.pagesBegun = 0;
    FixedMeasurer measurer;
    ASSERT_EQ(PrintReports({&ra, &rb}, {&a, &b}, canvas, measurer, Letter()),
              ReportPrintResult::Printed);
    EXPECT_EQ(canvas.pagesBegun, 2);
    EXPECT_EQ(canvas.pagesEnded, 2);
    int headers = 0;
    for (const auto& t : canvas.texts)
        if (t.text.rfind("1/2/2026 Page ", 0) == 0) {
            ++headers;
            EXPECT_EQ(t.text, "1/2/2026 Page " + std::to_string(t.page));
            EXPECT_EQ(t.y, 1152 - 4 * 72 - 200);
        }
    EXPECT_EQ(headers, 2);
    // The second report starts right below the first one's last line.
    EXPECT_EQ(canvas.texts[31].y, 1152 + 30 * 272);
    EXPECT_FALSE(ra.printing || rb.printing);
}

TEST(ReportPrinting, NoTrailingPageWhenTheLastLineEndsAPage)
{
    const auto a = NumberedLines(49);     // lines at 1152 + 272 k up to 14208
    std::vector<std::string> b = {"\\s"}; // the final spacer crosses the limit
    Report ra, rb;
    RecordingCanvas canvas;
    canvas.page = 0;
    canvas.pagesBegun = 0;
    ASSERT_EQ(PrintReports({&ra, &rb}, {&a, &b}, canvas, FixedMeasurer(), Letter()),
              ReportPrintResult::Printed);
    EXPECT_EQ(canvas.pagesBegun, 1);
    EXPECT_EQ(canvas.pagesEnded, 1);
    EXPECT_EQ(PagesWithText(canvas), 1);
}

TEST(ReportPrinting, WideReportsGetSmallerFonts)
{
    // 100 characters of 10 twips at weight 400 stay narrow; a row of 1,100
    // characters is 11,000 twips = 7.64 inches + 0.75 > 7.75.
    const std::vector<std::string> narrow = {"\\n" + std::string(100, 'x')};
    const std::vector<std::string> wide = {"\\n" + std::string(1100, 'x')};
    Report rn, rw;
    RecordingCanvas canvas;
    ASSERT_EQ(PrintReports({&rn, &rw}, {&narrow, &wide}, canvas, FixedMeasurer(), Letter()),
              ReportPrintResult::Printed);
    EXPECT_EQ(rn.normalHeight, 200);
    EXPECT_EQ(rw.normalHeight, static_cast<int>(7.0 / (11000 / 1440.0) * 200));
    EXPECT_EQ(rw.headingHeight, rw.normalHeight);
}

TEST(ReportPrinting, FirstPageFailure)
{
    const auto a = NumberedLines(3);
    Report r;
    RecordingCanvas canvas;
    canvas.failNextPage = true;
    EXPECT_EQ(PrintReports({&r}, {&a}, canvas, FixedMeasurer(), Letter()),
              ReportPrintResult::FirstPageFailed);
    EXPECT_TRUE(canvas.texts.empty());
    EXPECT_FALSE(r.printing);
}

} // namespace
} // namespace keq
