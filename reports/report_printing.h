#pragma once
// The print protocol of a report window, without a device: every report
// laid out again in twips for the printer (10-point fonts, reduced so that
// a report wider than 7 inches fits), then drawn one after another as one
// stream of pages with a "<date> Page <n>" header on each page. The caller
// owns the printer: it opens the document before and ends or aborts it
// after, and lays the reports out again for the screen.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/locale_info.h"

namespace keq {

class Report;
class ReportCanvas;
class TextMeasurer;

struct ReportPrintJob {
    int32_t physicalHeightDots = 0; // paper height in printer dots
    int32_t dpiY = 0;               // vertical dots per inch; below 1 counts as 1
    std::string face;               // report font face
    Lcid lcid = kLcidEnglishUS;     // the page header's locale
    std::string headerDate;         // current date-time text in that locale
};

enum class ReportPrintResult {
    Printed,
    FirstPageFailed, // "Could not start page": the caller aborts the document
    LaterPageFailed, // the pages so far were printed; the caller ends the document
};

// Prints `reports[i]` laid out from `markups[i]` (the two lists in tab
// order and of one length). The printing flags are clear again on return,
// whatever the result.
ReportPrintResult PrintReports(const std::vector<Report*>& reports,
                               const std::vector<const std::vector<std::string>*>& markups,
                               ReportCanvas& canvas, const TextMeasurer& measurer,
                               const ReportPrintJob& job);

} // namespace keq
