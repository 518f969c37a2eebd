/*
 * Tests exporting laid-out reports as plain text, CSV or HTML. It covers the form chosen from a
 * file name, the line and cell rules of each form, and escaping of hostile text. It also covers
 * Windows-1252 file bytes against Unicode clipboard text, and writing to disk with its replace
 * question and failure message. Helpers lay markup out with the fixed measurer, cut the HTML head
 * off, and parse CSV back into cells. The ExportFile fixture gives each test its own temporary
 * directory and installs a MessageBoxRecorder, so questions can be answered and counted without
 * any window.
 */
#include "reports/report_export.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/message_box_recorder.h"
#include "platform/save_file.h"
#include "reports/markup.h"
#include "reports/report.h"
#include "reports/report_fixtures.h"

namespace keq {
namespace {

using test::LaidOut;

// Lays the markup out at the fixture's default client size and returns one report's export in the
// given form.
std::string Text(const std::vector<std::string>& markup, ReportExportForm form)
{
    Report r = LaidOut(markup);
    return ReportExportText(r, form);
}

// Returns everything after "<body>\r\n" (8 characters), or an empty string when that marker is
// absent, so tests can compare bodies without the head.
std::string HtmlBody(const std::string& html)
{
    const auto body = html.find("<body>\r\n");
    return body == std::string::npos ? std::string() : html.substr(body + 8);
}

// RFC 4180 records, for reading exports back.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text)
{
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string cell;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                cell += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row.push_back(cell);
            cell.clear();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            row.push_back(cell);
            rows.push_back(row);
            row.clear();
            cell.clear();
            ++i;
        } else {
            cell += c;
        }
    }
    // A quote left open at the end means the export produced an unbalanced cell.
    EXPECT_FALSE(quoted) << "unterminated quoted cell";
    return rows;
}

TEST(ReportExport, FormByFileName)
{
    struct Case {
        const char* name;
        ReportExportForm form;
    };
    // Only the last path component counts, compared without regard to case. Any name ending in
    // csv, even without a dot, as in mycsv, gives Csv. Folders named .csv or .html change nothing,
    // and unknown or missing extensions fall back to Text.
    const Case cases[] = {
        {"/tmp/a.HTML", ReportExportForm::Html},
        {"a.htm", ReportExportForm::Html},
        {"out.CSV", ReportExportForm::Csv},
        {"mycsv", ReportExportForm::Csv},
        {"r.doc", ReportExportForm::Text},
        {"r.txt", ReportExportForm::Text},
        {"noextension", ReportExportForm::Text},
        {"C:\\x.csv\\r.txt", ReportExportForm::Text},
        {"/dir.html/report", ReportExportForm::Text},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExportFormForFileName(c.name), c.form) << c.name;
}

TEST(ReportExport, TextFormPadsAllButTheLastCell)
{
    // The first column is as wide as its widest cell, ccc, so a is padded to three characters.
    // Each row's last cell (bb, d) gets no padding, and cells are joined by tabs.
    EXPECT_EQ(Text({"\\t\\na\\fbb", "ccc\\fd\\e"}, ReportExportForm::Text),
              "a  \tbb\r\nccc\td\r\n");
}

TEST(ReportExport, LinesOutsideTablesInEveryForm)
{
    const std::vector<std::string> markup = {"\\hHead straße", "\\nplain, text", "\\s", "\\bBold"};
    // Headings and bold lines are upper-cased in text and CSV, with ß left as it is. A spacer
    // becomes an empty line, and only CSV quotes the line holding a comma.
    EXPECT_EQ(Text(markup, ReportExportForm::Text), "HEAD STRAßE\r\nplain, text\r\n\r\nBOLD\r\n");
    EXPECT_EQ(Text(markup, ReportExportForm::Csv),
              "HEAD STRAßE\r\n\"plain, text\"\r\n\r\nBOLD\r\n");
    // In HTML the heading is upper-cased and bold, but the bold line keeps its case inside b tags,
    // and the spacer becomes a non-breaking space paragraph.
    EXPECT_EQ(HtmlBody(Text(markup, ReportExportForm::Html)),
              "<p class=\"MsoNormal\"><b>HEAD STRAßE</b></p>\r\n"
              "<p class=\"MsoNormal\">plain, text</p>\r\n"
              "<p class=\"MsoNormal\">&nbsp;</p>\r\n"
              "<p class=\"MsoNormal\"><b>Bold</b></p>\r\n");
}

TEST(ReportExport, HtmlHeadAndTables)
{
    const std::string html =
        Text({"\\t\\hx\\fy\\f", "\\n1\\f2\\f", "\\s", "\\s\\e"}, ReportExportForm::Html);
    EXPECT_EQ(html.substr(0, 8), "<html>\r\n");
    EXPECT_NE(html.find("<meta http-equiv=\"Content-Type\" content=\"text/html; "
                        "charset=windows-1252\">\r\n<title>KEQ Report</title>\r\n"),
              std::string::npos);
    EXPECT_NE(html.find("font-family:\"Calibri\",\"sans-serif\";\r\n}--></style>\r\n"),
              std::string::npos);
    // The two spacer rows inside the table, including the one that ends it, produce no HTML row.
    // The heading row's cells are upper-cased and bold.
    EXPECT_EQ(HtmlBody(html),
              "<table border=\"0\" width=\"100%\">\r\n"
              "<tr><td><p class=\"MsoNormal\"><b>X</b></td>"
              "<td><p class=\"MsoNormal\"><b>Y</b></td></tr>\r\n"
              "<tr><td><p class=\"MsoNormal\">1</td>"
              "<td><p class=\"MsoNormal\">2</td></tr>\r\n"
              "</table>\r\n");
    // A report without lines: the head alone.
    EXPECT_EQ(HtmlBody(Text({}, ReportExportForm::Html)), "");
    // With no lines, CSV yields nothing at all, while HTML still writes its head.
    EXPECT_EQ(Text({}, ReportExportForm::Csv), "");
}

TEST(ReportExport, CsvParsesBackIntoTheSameCells)
{
    // The cells hold a comma, embedded quotes, both together, and a lone space, so that every
    // quoting path of the CSV writer is exercised.
    const std::vector<std::string> cells = {"$1,234.00", "say \"hi\"", "plain", "a\"b,c", " "};
    std::string row = "\\t\\n";
    for (const std::string& cell : cells)
        row += EscapeMarkup(cell) + "\\f";
    // Each cell is passed through EscapeMarkup, so its text cannot be read as codes. The line
    // after the table is one cell holding both a comma and quotes.
    const std::string csv = Text({row + "\\e", "\\nafter, \"quoted\""}, ReportExportForm::Csv);
    const auto rows = ParseCsv(csv);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], cells);
    EXPECT_EQ(rows[1], std::vector<std::string>{"after, \"quoted\""});
}

// Tags allowed in an export body, checked for balance; anything else
// between < and > means markup leaked from the text.
void ExpectWellFormedBody(const std::string& body)
{
    std::vector<std::string> open;
    size_t i = 0;
    while ((i = body.find('<', i)) != std::string::npos) {
        const size_t close = body.find('>', i);
        // A tag with no closing bracket ends the check here; ASSERT returns only from this helper.
        ASSERT_NE(close, std::string::npos);
        std::string tag = body.substr(i + 1, close - i - 1);
        i = close + 1;
        const bool closing = !tag.empty() && tag[0] == '/';
        if (closing)
            tag.erase(0, 1);
        tag = tag.substr(0, tag.find(' '));
        ASSERT_TRUE(tag == "table" || tag == "tr" || tag == "td" || tag == "p" || tag == "b")
            << "unexpected tag <" << tag << ">";
        if (!closing) {
            open.push_back(tag);
        } else {
            // <p> inside a cell is left open by the format; closing tags
            // pop through it.
            while (!open.empty() && open.back() == "p" && tag != "p")
                open.pop_back();
            ASSERT_FALSE(open.empty());
            ASSERT_EQ(open.back(), tag);
            open.pop_back();
        }
    }
    while (!open.empty() && open.back() == "p")
        open.pop_back();
    EXPECT_TRUE(open.empty());
}

TEST(ReportExport, HtmlEscapesHostileText)
{
    const std::string symbol = "<script>alert(\"x&y\")</script>a\\tb";
    // The symbol is escaped for markup, once in a bold title and once in a table cell.
    const std::string html = Text({"\\bTitle " + EscapeMarkup(symbol), "\\t\\bSymbol\\fValue\\f",
                                   "\\n" + EscapeMarkup(symbol) + "\\f1\\f\\e"},
                                  ReportExportForm::Html);
    const std::string body = HtmlBody(html);
    // The export turns <, >, & and quotes into entities, and the literal backslash-t stays as
    // text.
    EXPECT_EQ(body.find("<script"), std::string::npos);
    EXPECT_NE(body.find("&lt;script&gt;alert(&quot;x&amp;y&quot;)&lt;/script&gt;a\\tb"),
              std::string::npos);
    ExpectWellFormedBody(body);
    // The text stayed one cell: the symbol's "\t" opened no table.
    Report r = LaidOut({"\\bTitle " + EscapeMarkup(symbol)});
    EXPECT_FALSE(r.lines()[0].tableStart);
}

TEST(ReportExport, FileBytesAreWindows1252)
{
    Report r = LaidOut({"\\n€ 1\u202F234 → x"}); // euro, narrow no-break space, arrow
    const std::string bytes = ReportExportBytes({&r}, ReportExportForm::Text);
    // The euro sign has a Windows-1252 byte, 0x80, while the narrow no-break space and the arrow
    // have none and become question marks.
    EXPECT_EQ(bytes, std::string("\x80 1?234 ? x\r\n"));
}

TEST(ReportExport, ClipboardTextIsUnicodeWithSpacerRows)
{
    Report a = LaidOut({"\\hA", "\\t\\nk\\fv", "\\s", "x\\fy\\e"});
    Report b = LaidOut({"\\n€"});
    const std::string text = ReportsClipboardText({&a, &b});
    // The clipboard keeps the euro sign as Unicode and writes the table's spacer row as an empty
    // line. An empty line also separates report a from report b.
    EXPECT_EQ(text, "A\r\nk\tv\r\n\r\nx\ty\r\n\r\n€\r\n");
    // The returned string carries no terminating NUL inside it.
    EXPECT_EQ(text.find('\0'), std::string::npos);
    // Files leave out the table's spacer row.
    EXPECT_EQ(ReportExportText(a, ReportExportForm::Text), "A\r\nk\tv\r\nx\ty\r\n");
}

// The files take the cells alone: a report laid out by character counts
// exports what one measured by a font would.
TEST(ReportExport, FilesDoNotDependOnHowTheReportWasMeasured)
{
    const std::vector<std::string> markup = {"\\hHEADING", "\\t\\nShort\\fa much longer cell",
                                             "\\s", "\\bBold\\f€ 1,234.50\\e", "\\nplain line"};
    Report measured = LaidOut(markup);
    Report counted;
    // CharacterCountMeasurer gives different widths from FixedMeasurer, yet every export form must
    // come out the same.
    counted.Layout(markup, 400, 600, CharacterCountMeasurer());
    for (ReportExportForm form :
         {ReportExportForm::Text, ReportExportForm::Csv, ReportExportForm::Html})
        EXPECT_EQ(ReportExportText(counted, form), ReportExportText(measured, form))
            << static_cast<int>(form);
    EXPECT_EQ(ReportsClipboardText({&counted}), ReportsClipboardText({&measured}));
}

class ExportFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Combining the run's random seed with the test name keeps the directories of separate
        // tests and runs apart.
        dir_ = std::filesystem::temp_directory_path() /
            ("keq_export_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
        // Every message box shown during the test goes to recorder_. TearDown removes the service
        // before deleting the directory.
        install_ = std::make_unique<ScopedMessageBoxService>(recorder_);
    }
    void TearDown() override
    {
        install_.reset();
        std::filesystem::remove_all(dir_);
    }
    std::string Read(const std::filesystem::path& p)
    {
        std::string out;
        // ReadWholeFile is called with nullptr as its last argument; a file that cannot be read
        // leaves out empty.
        ReadWholeFile(p.string(), out, nullptr);
        return out;
    }
    void Write(const std::filesystem::path& p, const std::string& bytes)
    {
        // Binary mode writes the bytes exactly, with no newline translation.
        std::ofstream(p, std::ios::binary) << bytes;
    }

    std::filesystem::path dir_;
    std::shared_ptr<MessageBoxRecorder> recorder_ = std::make_shared<MessageBoxRecorder>();
    // Declared after recorder_, so it is destroyed first and never outlives the recorder it
    // installed.
    std::unique_ptr<ScopedMessageBoxService> install_;
};

TEST_F(ExportFile, ReportsOneAfterAnotherEachWithItsHtmlHead)
{
    Report a = LaidOut({"\\nfirst"});
    Report b = LaidOut({"\\nsecond"});
    const auto path = dir_ / "out.html";
    // A return of 1 means the file was written. With two reports in HTML form, each report brings
    // its own full document, head included, one after the other.
    ASSERT_EQ(ExportReportsToFile(path.string(), {&a, &b}), 1);
    const std::string html = Read(path);
    EXPECT_EQ(html,
              ReportExportText(a, ReportExportForm::Html) +
                  ReportExportText(b, ReportExportForm::Html));
    EXPECT_TRUE(recorder_->calls().empty());
}

TEST_F(ExportFile, EmptyFileIsWrittenWithoutAQuestion)
{
    Report a = LaidOut({"\\nx"});
    const auto path = dir_ / "empty.txt";
    // An existing file that is empty is overwritten with no message box at all.
    Write(path, "");
    ASSERT_EQ(ExportReportsToFile(path.string(), {&a}), 1);
    EXPECT_TRUE(recorder_->calls().empty());
    EXPECT_EQ(Read(path), "x\r\n");
}

TEST_F(ExportFile, ReplacingAsksFirstAndNoKeepsTheFile)
{
    Report a = LaidOut({"\\nnew"});
    const auto path = dir_ / "old.csv";
    Write(path, "old");
    // The answer is queued before the call that asks for it. The question names only the file, not
    // its folder.
    recorder_->queueAnswer(IdNo);
    // Answering No returns 0 and leaves the old bytes in place; a later Yes writes the new report.
    EXPECT_EQ(ExportReportsToFile(path.string(), {&a}), 0);
    ASSERT_EQ(recorder_->calls().size(), 1u);
    EXPECT_EQ(recorder_->last().caption, "Export Report");
    EXPECT_EQ(recorder_->last().text, "Are you sure you want to replace contents of old.csv?");
    EXPECT_EQ(Read(path), "old");
    recorder_->queueAnswer(IdYes);
    EXPECT_EQ(ExportReportsToFile(path.string(), {&a}), 1);
    EXPECT_EQ(Read(path), "new\r\n");
}

// A file that cannot be opened for writing is told of at once, before any
// question about its contents, and nothing is written.
TEST_F(ExportFile, FileThatCannotBeOpenedIsToldOfBeforeAnyQuestion)
{
    Report a = LaidOut({"\\nx"});
    std::filesystem::create_directory(dir_ / "folder.txt");
    Write(dir_ / "folder.txt" / "inside", "kept");
    // The first path has a parent folder that does not exist, and the second is a folder holding a
    // file. Each path must give exactly one exclamation message and a return of 0.
    for (const std::filesystem::path& path : {dir_ / "missing" / "r.txt", dir_ / "folder.txt"}) {
        SCOPED_TRACE(path.string());
        const size_t before = recorder_->count();
        EXPECT_EQ(ExportReportsToFile(path.string(), {&a}), 0);
        ASSERT_EQ(recorder_->count(), before + 1);
        EXPECT_EQ(recorder_->last().caption, "Export Report");
        EXPECT_EQ(recorder_->last().text,
                  "Exporting failed. Possible solutions: (1) change file "
                  "permissions, (2) close file if currently open.");
        EXPECT_EQ(recorder_->last().icon, MbIconExclamation);
    }
    // The export must not create the missing folder, and it must not touch the file inside the
    // folder it could not open.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "missing"));
    EXPECT_EQ(Read(dir_ / "folder.txt" / "inside"), "kept");
}

} // namespace
} // namespace keq
