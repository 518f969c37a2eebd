/*
 * Prepares every report for the printer, then draws all of them as one stream of pages. Each
 * report is laid out from its markup, and laid out again when ReducedPrintFontHeight asks for a
 * smaller font. Only then is the first page begun. The printing flags set here are cleared on
 * every return path.
 */
#include "reports/report_printing.h"

#include <algorithm>

#include "reports/report.h"

namespace keq {

ReportPrintResult PrintReports(const std::vector<Report*>& reports,
                               const std::vector<const std::vector<std::string>*>& markups,
                               ReportCanvas& canvas, const TextMeasurer& measurer,
                               const ReportPrintJob& job)
{
    // Only pairs present in both lists are printed.
    const size_t count = std::min(reports.size(), markups.size());
    for (size_t i = 0; i < count; ++i) {
        Report& r = *reports[i];
        r.printing = true;
        r.SetPrintMetrics(job.physicalHeightDots, job.dpiY, job.face, job.lcid);
        r.Layout(*markups[i], 0, 0, measurer);
        if (const int32_t height = r.ReducedPrintFontHeight(); height > 0) {
            r.normalHeight = height;
            r.headingHeight = height;
            r.Layout(*markups[i], 0, 0, measurer);
        }
    }
    auto clear = [&] {
        for (size_t i = 0; i < count; ++i)
            reports[i]->printing = false;
    };
    if (!canvas.BeginPage()) {
        clear();
        return ReportPrintResult::FirstPageFailed;
    }
    ReportPageStream stream;
    stream.headerDate = job.headerDate;
    stream.measurer = &measurer;
    if (count > 0) {
        reports[0]->DrawPageHeader(canvas, measurer, 1, job.headerDate);
        // The first report starts below its top margin on page 1; each Draw returns the y where
        // the next report continues.
        int32_t y = reports[0]->topMargin;
        // Drawing stops at the first report whose stream records a failed page.
        for (size_t i = 0; i < count && !stream.failed; ++i)
            y = reports[i]->Draw(canvas, 0, y, 0, &stream);
    }
    if (!stream.failed)
        canvas.EndPage();
    clear();
    return stream.failed ? ReportPrintResult::LaterPageFailed : ReportPrintResult::Printed;
}

} // namespace keq
