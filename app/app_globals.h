#pragma once
// Program-wide values the documents, charts and reports share: the default
// list of summary metrics and the report fonts. The theme colours live with
// the themes (framework/themes.h).
#include <QString>
#include <cstdint>
#include <vector>

namespace keq::app {

// The 24 metrics a new document's summary pane shows when the user has
// not chosen others.
const std::vector<int32_t>& DefaultMetricList();

// The user's default list (from "Metrics"), the 24 defaults when empty.
std::vector<int32_t>& DefaultMetrics();
// Loads it from the settings store, keeping only catalogue numbers.
void LoadDefaultMetrics();
void SaveDefaultMetrics();

// Report fonts: face and pixel heights of normal text and headings.
QString ReportFontFace();
int ReportFontHeight();
int ReportHeadingHeight();

} // namespace keq::app
