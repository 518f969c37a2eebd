#pragma once
// The report of the last portfolio Monte Carlo analysis: the portfolio's
// trading parameters as now set (one row per member with its method and
// parameters), then the key results, the statistics at the chosen level
// and the optional probability lines of the combined system.
#include <string>
#include <vector>

namespace keq {

class Portfolio;
struct ReportDocumentInfo;

// Empties `lines` and writes the report. A member without trades has no
// parameters ("NA"); a method outside the method table reads "NA".
// Reading the members' parameters does not change them.
void BuildPortfolioMonteCarloReport(Portfolio& portfolio, const ReportDocumentInfo& doc,
                                    std::vector<std::string>& lines);

} // namespace keq
