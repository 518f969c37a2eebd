#pragma once
// The report of the last portfolio position-sizing optimisation: the
// settings snapshot of the run, the genetic-algorithm settings, the fitness
// at the optimum and each member's method with its optimal parameters.
#include <cstdint>
#include <string>
#include <vector>

namespace keq {

class Portfolio;
struct ReportDocumentInfo;

// Empties `lines` and writes the report. `documentVersion` is the version
// the portfolio document was read from (the start-point line is written
// above 35000). The member table is written only when the run's member
// count is the portfolio's; a stored method outside the method table
// reads "NA".
void BuildPortfolioOptimizationReport(const Portfolio& portfolio, const ReportDocumentInfo& doc,
                                      int32_t documentVersion, std::vector<std::string>& lines);

} // namespace keq
