#pragma once
// The portfolio's report sections: settings, performance, period returns
// and results by market system. Each reads the portfolio (its combined
// market system carries the portfolio's settings and results) and writes
// markup; nothing in the portfolio changes.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ole_date.h"

namespace keq {

class Portfolio;
struct MSSettings;
struct ReportDocumentInfo;

// The settings entry of included member `i`; null for an index outside the
// included members or an entry index outside the entries.
const MSSettings* IncludedMemberSettings(const Portfolio& portfolio, int32_t i);

// "\bPortfolio", then ": <document title's last part>" and " (<chart
// title>)" for a user chart title, or ": <chart title>" without a title.
std::string PortfolioTitleLine(const ReportDocumentInfo& doc);

// Empties `lines` and writes the settings section. A member without trades
// has no parameters ("NA"); a method outside the method table reads "NA".
// Reading the members' parameters does not change them.
void BuildPortfolioSettingsReport(Portfolio& portfolio, const ReportDocumentInfo& doc,
                                  std::vector<std::string>& lines);

void BuildPortfolioPerformanceReport(const Portfolio& portfolio, std::vector<std::string>& lines,
                                     const OleDate& now = OleDate::now());

void BuildPortfolioPeriodReturnsReport(const Portfolio& portfolio, std::vector<std::string>& lines);

// One row per member with its all-trades results, then the mean and the
// sample deviation of each column. An undated member's Sharpe ratio reads
// "NA" and counts as 0.
void BuildSystemResultsReport(const Portfolio& portfolio, std::vector<std::string>& lines);

} // namespace keq
