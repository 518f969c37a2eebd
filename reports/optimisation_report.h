#pragma once
// The position-sizing optimisation report of the current method: the
// all-trades optimum and the walk-forward table, each with the settings its
// optimisation ran with (the record's own snapshot; only the vehicle is the
// current one).
#include <string>
#include <vector>

namespace keq {

class MarketSystem;
struct ReportDocumentInfo;

// Empties `lines` and writes the report. A method number outside the
// method table has no results; window rows are read only inside the
// record's arrays.
void BuildOptimizationReport(const MarketSystem& system, const ReportDocumentInfo& doc,
                             std::vector<std::string>& lines);

} // namespace keq
