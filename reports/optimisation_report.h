#pragma once
// The position-sizing optimisation report of the current method: the
// all-trades optimum and the walk-forward table, each with the settings its
// optimisation ran with (the record's own snapshot; only the vehicle is the
// current one).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/locale_info.h"

namespace keq {

class MarketSystem;
struct ReportDocumentInfo;

// Empties `lines` and writes the report. A method number outside the
// method table has no results; window rows are read only inside the
// record's arrays.
void BuildOptimizationReport(const MarketSystem& system, const ReportDocumentInfo& doc,
                             std::vector<std::string>& lines);

// Appends what an optimisation sought: its objective, its drawdown limit,
// and the Monte Carlo samples it judged by or the existing sequence.
void AppendOptimisationGoal(std::vector<std::string>& lines, int32_t objective,
                            bool drawdownLimited, double drawdownLimit, bool monteCarlo,
                            double confidenceLevel, int32_t samples, Lcid lcid);

} // namespace keq
