// Fuzzes the report markup layout, painting and export. The input is the
// markup, one line per '\n'-separated piece (any bytes, so broken codes,
// stray table ends, nested table starts and backslashes at line ends all
// occur). The laid-out lines must stay sound: every table start is closed
// at or after it before the next start, and every cell has its column.
// Then the report is painted on a page stream with a low bottom limit and
// exported in all three forms.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "reports/report.h"
#include "reports/report_export.h"

namespace {

using namespace keq;

class Measurer : public TextMeasurer {
public:
    TextExtent Measure(std::string_view utf8, const ReportFont& font) const override
    {
        return {static_cast<int32_t>(utf8.size()) * 7, font.height};
    }
};

class Canvas : public ReportCanvas {
public:
    void SetFont(const ReportFont&) override { }
    void DrawText(int32_t, int32_t, std::string_view) override { }
    bool BeginPage() override { return true; }
    void EndPage() override { }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> markup;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = text.find('\n', start);
        markup.emplace_back(
            text.substr(start, end == std::string_view::npos ? text.size() - start : end - start));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    Report report;
    const Measurer measurer;
    report.Layout(markup, 300, 400, measurer);

    bool open = false;
    for (const ReportLine& line : report.lines()) {
        if (line.tableStart) {
            if (open)
                std::abort();
            open = true;
        }
        if (line.tableEnd) {
            if (!open)
                std::abort();
            open = false;
        }
        if (line.columns.size() != line.cells.size())
            std::abort();
        for (const std::string& cell : line.cells)
            if (cell.empty())
                std::abort();
    }
    if (open)
        std::abort();

    Canvas canvas;
    report.Draw(canvas, 0, report.topMargin, 300);
    report.printing = true;
    report.bottomLimit = 100;
    ReportPageStream stream;
    stream.measurer = &measurer;
    report.Draw(canvas, 0, report.topMargin, 0, &stream);
    for (ReportExportForm form :
         {ReportExportForm::Text, ReportExportForm::Csv, ReportExportForm::Html})
        (void)ReportExportText(report, form);
    std::string clip;
    AppendClipboardText(report, clip);
    return 0;
}
