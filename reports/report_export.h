#pragma once
// The bytes of exported reports and the clipboard text.
//
// Three forms, chosen by the end of the file name (case-insensitive):
// "csv" -> CSV, "htm"/"html" -> HTML, anything else -> padded text with
// tabs. Every line ends with CR LF. Lines outside tables write their first
// cell; headings (and bold lines except in HTML) are upper-cased per
// character, which keeps the column padding true. Table rows are written
// at the row that closes the table: in text form every cell but the last is
// padded to its column's width in characters and followed by a tab.
//
// Outside text is made safe for each form: CSV cells holding a comma, a
// quote or a line break are quoted with inner quotes doubled (RFC 4180);
// HTML escapes &, <, > and " in every cell. Files are Windows-1252 (a
// character it lacks becomes "?"); clipboard text stays Unicode.
#include <string>
#include <string_view>
#include <vector>

namespace keq {

class Report;

enum class ReportExportForm { Text, Csv, Html };

ReportExportForm ExportFormForFileName(std::string_view path);

// The form's text of one report (UTF-8), the HTML head included.
std::string ReportExportText(const Report& report, ReportExportForm form);

// The text form, except that a table spacer row without cells gives an
// empty line; appended to `text`.
void AppendClipboardText(const Report& report, std::string& text);
// The reports' clipboard texts joined by CR LF (no terminating NUL).
std::string ReportsClipboardText(const std::vector<const Report*>& reports);

// Every report in order, as Windows-1252 bytes; in HTML each report carries
// its own head, as appending reports one by one gives.
std::string ReportExportBytes(const std::vector<const Report*>& reports, ReportExportForm form);

// Writes the reports to `path` in the form its name chooses, through the
// atomic save: a non-empty file is replaced only after the user agrees
// ("Are you sure you want to replace contents of %s?"), and a failed write
// shows "Exporting failed. Please try exporting to another file." and
// leaves the old file whole. 1 when written, 0 otherwise.
int ExportReportsToFile(const std::string& path, const std::vector<const Report*>& reports);

} // namespace keq
