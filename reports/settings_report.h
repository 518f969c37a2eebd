#pragma once
// The market-system settings report and the two sentence writers for
// trading rules that the optimisation, Monte Carlo and portfolio reports
// share. Builders read the model and write markup (reports/markup.h); they
// change nothing and report no failure.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/locale_info.h"

namespace keq {

class MarketSystem;
struct DependRules;
struct ProfitLossRules;

// What the reports need of the document around a market system: its path
// ("" for a document never saved) and its chart title, which counts only
// when the chart does not title itself.
struct ReportDocumentInfo {
    std::string path;
    bool autoTitle = true;
    std::string title;
};

// "\bMarket System", then ": <file name>" and " (<title>)" for a user
// title; for an unsaved document ": <title>" when there is a user title.
// Outside text is escaped.
std::string MarketSystemTitleLine(const ReportDocumentInfo& doc);

// Empties `lines` and writes the settings report.
void BuildSettingsReport(const MarketSystem& system, const ReportDocumentInfo& doc,
                         std::vector<std::string>& lines);

// Appends the crossover-rule sentences and, when any was written to an
// empty array, the moving-average length line. The decrease direction is
// nonzero for "above", the other two for "below".
void DescribeCrossoverRules(std::vector<std::string>& lines, Lcid lcid, int32_t maLength,
                            int32_t stopOn, int32_t stopBelow, int32_t increaseOn,
                            double increasePercent, int32_t increaseBelow, int32_t decreaseOn,
                            double decreasePercent, int32_t decreaseAbove);

// Appends the dependency and periodic profit/loss rule sentences. Unit
// word: "shrs/cntrs" on a combined system, else "units" with the units
// flag, else "shares" or "contracts" by the vehicle.
void DescribeDependencyRules(std::vector<std::string>& lines, const MarketSystem& system,
                             const DependRules& depend, const ProfitLossRules& profitLoss,
                             int32_t unitsFlag);

} // namespace keq
