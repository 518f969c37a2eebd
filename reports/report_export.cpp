/*
 * Turns a report's styled lines into CSV, HTML or padded text, or into clipboard text.
 * AppendReport walks the lines in order and sends each line outside a table to AppendLine. Each
 * run from a tableStart row to its tableEnd row goes to AppendTable, and all of them write into
 * one growing string. ReportExportText puts the HTML head in front, and ReportExportBytes joins
 * several reports and encodes the result to Windows-1252 once. The clipboard path keeps UTF-8 and
 * passes the clipboard flag, while ExportReportsToFile checks the target, asks before replacing
 * it, then saves.
 */
#include "reports/report_export.h"

#include <algorithm>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "platform/codec_1252.h"
#include "platform/locale_info.h"
#include "platform/message_box.h"
#include "platform/save_file.h"
#include "reports/report.h"
#include "trades/shared_functions.h"

namespace keq {

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kP = "<p class=\"MsoNormal\">";
constexpr std::string_view kExportCaption = "Export Report";

// Simple (one to one) upper-case mapping per character, so a text keeps its
// length and "ß" stays one character.
std::string Upper(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < length) {
        const int32_t start = i;
        UChar32 c;
        // U8_NEXT reads one code point and moves i past it; for an ill-formed byte sequence it
        // gives a negative c, and those bytes are copied through unchanged.
        U8_NEXT(s, i, length, c);
        if (c < 0) {
            out.append(text.substr(start, i - start));
            continue;
        }
        // u_toupper maps one code point to one code point, so "é" becomes "É" while "ß" stays as
        // it is rather than becoming "SS".
        const UChar32 u = u_toupper(c);
        uint8_t buffer[4];
        int32_t n = 0;
        UBool error = false;
        // The buffer holds the longest UTF-8 sequence; if the mapped code point cannot be written,
        // the original bytes of the character are kept.
        U8_APPEND(buffer, n, 4, u, error);
        if (error)
            out.append(text.substr(start, i - start));
        else
            out.append(reinterpret_cast<const char*>(buffer), n);
    }
    return out;
}

std::string Csv(std::string_view cell)
{
    // Only a cell holding a comma, quote, CR or LF is quoted, and each inner quote is doubled, so
    // a"b,c becomes "a""b,c".
    if (cell.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(cell);
    std::string out = "\"";
    for (char c : cell) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::string Html(std::string_view cell)
{
    std::string out;
    out.reserve(cell.size());
    // Works byte by byte: the four escaped characters are ASCII and never occur inside a
    // multi-byte UTF-8 sequence, so other text passes through as it is.
    for (char c : cell) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

void AppendHtmlHead(std::string& out)
{
    static constexpr std::string_view kHead[] = {
        "<html>",
        "<head>",
        "<meta http-equiv=\"Content-Language\" content=\"en-us\">",
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">",
        "<title>KEQ Report</title>",
        "<style>",
        "<!--",
        "p.MsoNormal",
        "{mso-style-parent:\"\";",
        "margin-top:0in;",
        "margin-right:0in;",
        "margin-bottom:0in;",
        "margin-left:0in;",
        "line-height:115%;",
        "font-size:11.0pt;",
        "font-family:\"Calibri\",\"sans-serif\";",
        "}--></style>",
        "</head>",
        "<body>",
    };
    // The head declares windows-1252, matching the encoding ReportExportBytes applies to the whole
    // file.
    for (std::string_view line : kHead) {
        out += line;
        out += kCrLf;
    }
}

void AppendLine(const ReportLine& line, ReportExportForm form, std::string& out)
{
    // Only the first cell of a line outside a table is written; a line with no cells writes an
    // empty text.
    const std::string x = line.cells.empty() ? std::string() : line.cells[0];
    if (form == ReportExportForm::Html) {
        out += kP;
        switch (line.style) {
            case kReportSpacer:
                out += "&nbsp;";
                break;
            case kReportHeading:
                out += "<b>" + Html(Upper(x)) + "</b>";
                break;
            case kReportBold:
                out += "<b>" + Html(x) + "</b>";
                break;
            default:
                out += Html(x);
        }
        out += "</p>";
    } else if (line.style != kReportSpacer) {
        const std::string text = line.style == kReportNormal ? x : Upper(x);
        out += form == ReportExportForm::Csv ? Csv(text) : text;
    }
    out += kCrLf;
}

void AppendTable(const std::vector<ReportLine>& lines, size_t first, size_t last,
                 ReportExportForm form, bool clipboard, std::string& out)
{
    // Widths come from every row of the table, but only from cells before each row's last one,
    // measured with Utf16Length; rows with cells "Net", "$5" and "Gross profit", "$9" give column
    // 0 a width of 12.
    std::vector<int> widths;
    for (size_t r = first; r <= last; ++r) {
        const auto& cells = lines[r].cells;
        for (size_t c = 0; c + 1 < cells.size(); ++c) {
            if (widths.size() <= c)
                widths.resize(c + 1, 0);
            widths[c] = std::max(widths[c], Utf16Length(cells[c]));
        }
    }
    if (form == ReportExportForm::Html) {
        out += "<table border=\"0\" width=\"100%\">";
        out += kCrLf;
    }
    for (size_t r = first; r <= last; ++r) {
        const ReportLine& row = lines[r];
        // A row with no cells writes nothing, except that the clipboard keeps a spacer row as a
        // bare CR LF.
        if (row.cells.empty()) {
            if (clipboard && row.style == kReportSpacer)
                out += kCrLf;
            continue;
        }
        // Headings are always upper-cased; bold rows only outside HTML, where the <b> tag marks
        // them instead.
        const bool upper = row.style == kReportHeading ||
            (row.style == kReportBold && form != ReportExportForm::Html);
        if (form == ReportExportForm::Html) {
            // In HTML, a spacer row that has cells writes them plainly, without the paragraph
            // class or bold.
            if (row.style == kReportSpacer) {
                out += "<tr>";
                for (const std::string& cell : row.cells)
                    out += "<td>" + Html(cell) + "</td>";
                out += "</tr>";
            } else {
                const bool bold = row.style != kReportNormal;
                out += "<tr>";
                for (const std::string& cell : row.cells) {
                    out += "<td>";
                    out += kP;
                    const std::string text = Html(upper ? Upper(cell) : cell);
                    out += bold ? "<b>" + text + "</b>" : text;
                    out += "</td>";
                }
                out += "</tr>";
            }
        } else if (row.style != kReportSpacer) {
            for (size_t c = 0; c < row.cells.size(); ++c) {
                const bool lastCell = c + 1 == row.cells.size();
                std::string cell = upper ? Upper(row.cells[c]) : row.cells[c];
                if (form == ReportExportForm::Csv) {
                    if (c > 0)
                        out += ',';
                    out += Csv(cell);
                } else {
                    out += cell;
                    if (!lastCell) {
                        // The pad is measured on the unconverted cell, the same text the widths
                        // came from; with width 12, "Net" gets 9 spaces, then a tab.
                        const int pad = widths[c] - Utf16Length(row.cells[c]);
                        out.append(static_cast<size_t>(std::max(pad, 0)), ' ');
                        out += '\t';
                    }
                }
            }
        }
        out += kCrLf;
    }
    if (form == ReportExportForm::Html) {
        out += "</table>";
        out += kCrLf;
    }
}

void AppendReport(const Report& report, ReportExportForm form, bool clipboard, std::string& out)
{
    const auto& lines = report.lines();
    for (size_t j = 0; j < lines.size(); ++j) {
        if (!lines[j].tableStart) {
            AppendLine(lines[j], form, out);
            continue;
        }
        // The layout closes every table it opens, so the end row exists.
        size_t last = j;
        // Looks forward for the first tableEnd row, starting at the start row itself; if none is
        // found the table runs to the last line.
        while (!lines[last].tableEnd && last + 1 < lines.size())
            ++last;
        AppendTable(lines, j, last, form, clipboard, out);
        // Setting j to the end row makes the loop's increment resume after the table.
        j = last;
    }
}

// Only ASCII A to Z in the text are folded to lower case and the suffix is compared as given, so
// callers pass it in lower case; "Report.CSV" matches "csv".
bool EndsWithNoCase(std::string_view text, std::string_view suffix)
{
    if (text.size() < suffix.size())
        return false;
    text = text.substr(text.size() - suffix.size());
    for (size_t i = 0; i < suffix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[i])
            return false;
    }
    return true;
}

} // namespace

ReportExportForm ExportFormForFileName(std::string_view path)
{
    const std::string name = GetFileName(path);
    // Checked in this order; any other ending, or none, gives padded text.
    if (EndsWithNoCase(name, "csv"))
        return ReportExportForm::Csv;
    if (EndsWithNoCase(name, "htm") || EndsWithNoCase(name, "html"))
        return ReportExportForm::Html;
    return ReportExportForm::Text;
}

std::string ReportExportText(const Report& report, ReportExportForm form)
{
    std::string out;
    if (form == ReportExportForm::Html)
        AppendHtmlHead(out);
    AppendReport(report, form, false, out);
    return out;
}

void AppendClipboardText(const Report& report, std::string& text)
{
    AppendReport(report, ReportExportForm::Text, true, text);
}

std::string ReportsClipboardText(const std::vector<const Report*>& reports)
{
    std::string text;
    for (size_t i = 0; i < reports.size(); ++i) {
        // The separator comes between reports only; since each report already ends with CR LF,
        // this leaves one empty line between them.
        if (i > 0)
            text += kCrLf;
        AppendClipboardText(*reports[i], text);
    }
    return text;
}

std::string ReportExportBytes(const std::vector<const Report*>& reports, ReportExportForm form)
{
    std::string text;
    // Every pointer is dereferenced, so none may be null; the joined UTF-8 text is encoded once at
    // the end.
    for (const Report* report : reports)
        text += ReportExportText(*report, form);
    return EncodeWindows1252(text);
}

int ExportReportsToFile(const std::string& path, const std::vector<const Report*>& reports)
{
    // A file that cannot be written is told of before its contents are
    // asked about.
    const WriteProbe probe = ProbeForWriting(path);
    if (!probe.opened) {
        PlatformMessageBox(std::string(kExportCaption),
                           "Exporting failed. Possible solutions: (1) change file permissions, (2) "
                           "close file if currently open.",
                           MbOk, MbIconExclamation);
        return 0;
    }
    // An empty target is written without asking; a non-empty one only after the user answers Yes.
    if (!probe.empty) {
        const std::string question =
            "Are you sure you want to replace contents of " + GetFileName(path) + "?";
        if (PlatformMessageBox(std::string(kExportCaption), question, MbYesNo, MbIconQuestion) !=
            IdYes)
            return 0;
    }
    const std::string bytes = ReportExportBytes(reports, ExportFormForFileName(path));
    if (!SaveFileAtomically(path, bytes, nullptr)) {
        // Nothing of the export is left behind: not the empty file the
        // check made, which is where the path leads when it is a link.
        RemoveProbedFile(probe);
        PlatformMessageBox(std::string(kExportCaption),
                           "Exporting failed. Please try exporting to another file.", MbOk,
                           MbIconExclamation);
        return 0;
    }
    return 1;
}

} // namespace keq
