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

class Analysis;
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

// The same for the crossover rules of `a`.
void DescribeCrossoverRules(std::vector<std::string>& lines, Lcid lcid, const Analysis& a);

// One cost of trading as the settings give it: per side (2) or per
// round-turn, per trade or per unit, an amount or a percent of the value.
struct CostSetting {
    int32_t sides = 1;
    int32_t perTrade = 0;
    int32_t isPercent = 0;
    double value = 0;
};

// The commission and slippage settings of `a`.
CostSetting CommissionOf(const Analysis& a);
CostSetting SlippageOf(const Analysis& a);

// Appends the trading vehicle ("Futures", else `stocks`), its margin line,
// and the commission and slippage lines.
void AppendVehicleAndCosts(std::vector<std::string>& lines, Lcid lcid, bool futures,
                           const std::string& stocks, double initialMargin, double minMarginPercent,
                           const CostSetting& commission, const CostSetting& slippage);

// "Trade <size> until equity reaches <equity>."; `size` carries its unit.
std::string FixedSizeUntilLine(const std::string& size, double equity, Lcid lcid);

// Appends the open-position and margin limit lines of the limits that are on.
void AppendPositionLimits(std::vector<std::string>& lines, bool openLimitOn, int64_t openLimit,
                          bool marginLimitOn, double marginLimitPercent);

// "Trade in units of <lot> contracts." (or "shares.").
std::string TradeInUnitsLine(double lotSize, bool futures, Lcid lcid);

// Appends the parameter listing of the method of `a`, two to a line, and
// the unit line when it trades in units.
void AppendPSParameterLines(std::vector<std::string>& lines, const Analysis& a, Lcid lcid);

// Appends the dependency and periodic profit/loss rule sentences. Unit
// word: "shrs/cntrs" on a combined system, else "units" with the units
// flag, else "shares" or "contracts" by the vehicle.
void DescribeDependencyRules(std::vector<std::string>& lines, const MarketSystem& system,
                             const DependRules& depend, const ProfitLossRules& profitLoss,
                             int32_t unitsFlag);

} // namespace keq
