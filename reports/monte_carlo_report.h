#pragma once
// The market-system Monte Carlo results report: the trading parameters the
// analysis ran with, the key results at the 29 fixed confidence levels, the
// statistics at the chosen level and the optional probability lines.
#include <array>
#include <string>
#include <vector>

namespace keq {

class MarketSystem;
struct ReportDocumentInfo;

// The confidence levels of the key-results table, in percent.
constexpr std::array<double, 29> kMonteCarloLevels = {
    50,   60, 70,   80, 85,   90,   91,   92,   93,   94,   95,   95.5, 96,   96.5, 97,
    97.5, 98, 98.5, 99, 99.1, 99.2, 99.3, 99.4, 99.5, 99.6, 99.7, 99.8, 99.9, 100};

// Empties `lines` and writes the report. A key result marked missing reads
// "NA"; a probability test on a metric outside the catalogue is left out.
void BuildMonteCarloReport(const MarketSystem& system, const ReportDocumentInfo& doc,
                           std::vector<std::string>& lines);

// The key-results table, the statistics at the chosen level and the
// optional probability lines of `system`'s last Monte Carlo run, ending with
// "\s"; `portfolio` names the size rows as the portfolio report does.
void AppendMonteCarloResults(const MarketSystem& system, bool portfolio,
                             std::vector<std::string>& lines);

} // namespace keq
