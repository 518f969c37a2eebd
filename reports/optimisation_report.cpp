/*
 * Builds the position-sizing optimisation report for the analysis's current method.
 * BuildOptimizationReport writes the title and method lines, then looks up that method's
 * all-trades and walk-forward OptimData records. For each record with a result present, it writes
 * a SettingsBlock followed by the results. The all-trades part gives the optimum; the walk-forward
 * part gives a per-window table. The settings come from the record itself, except the vehicle and
 * the method choice, which are taken from the current analysis. AppendOptimisationGoal is shared
 * with other reports.
 */
#include "reports/optimisation_report.h"

#include <algorithm>

#include "engine/market_system.h"
#include "engine/ps_texts.h"
#include "reports/report_numbers.h"
#include "reports/settings_report.h"

namespace keq {

namespace {

// "%.0lf" for Fixed Size, else "%.4lf" up to 1 and "%.2lf" above.
std::string ParameterText(int32_t method, double v)
{
    // Fixed Size prints whole numbers. Other methods print 0.25 as four decimals and 2.5 as two,
    // with exactly 1.0 falling into the four-decimal case.
    if (method == kPSFixedSize)
        return FixedText(v, 0);
    return FixedText(v, v <= 1.0 ? 4 : 2);
}

// Decimals shrink as the value grows: 0.5 gets four, 5 gets three, 12 gets two. Negative values
// count as below 1 and get four.
std::string ObjectiveText(double v)
{
    return FixedText(v, v < 1.0 ? 4 : v < 10.0 ? 3 : 2);
}

// `allTrades` adds the position-limit lines and lets their flags, along with trade-in-units, take
// part in the spacer test. The walk-forward block leaves these out.
void SettingsBlock(const MarketSystem& system, const OptimData& r, bool allTrades,
                   std::vector<std::string>& lines)
{
    const Analysis& a = system.analysis;
    const Lcid lcid = system.accountLcid;
    const bool futures = a.vehicle == 0;
    const std::string unit = futures ? "contract" : "share";
    const std::string units = unit + "s";

    lines.push_back("\\bANALYSIS SETTINGS:");
    lines.push_back("\\nInitial Account Equity: " + MoneyText(r.startingEquity, lcid));
    // Only the Fixed Ratio, Generalized Ratio and Profit Risk methods print a second-parameter
    // line, each with its own precision.
    if (a.psMethod == kPSFixedRatio)
        lines.push_back("Initial Size for Fixed Ratio Method: " + FixedText(r.secondParameter, 0));
    else if (a.psMethod == kPSGeneralizedRatio)
        lines.push_back("Exponent for Generalized Ratio Method: " +
                        FixedText(r.secondParameter, 4));
    else if (a.psMethod == kPSProfitRisk)
        lines.push_back(
            "Percent of Equity for Profit Risk Method: " + FixedText(r.secondParameter, 2) + "%");
    // Commission and slippage are assembled from the record's snapshot fields instead of from the
    // current analysis.
    AppendVehicleAndCosts(
        lines, lcid, futures, "Stocks/Forex", r.initialMargin, r.minimumMargin,
        {r.commissionSide, r.commissionPerTrade, r.commissionInPercent, r.commission},
        {r.slippageSide, r.slippagePerTrade, r.slippageInPercent, r.slippage});

    // The spacer before the options counts only these flags.
    bool options = r.fixedSizeUntilEquity || r.noSkippedTrades || r.stopRuleOn ||
        r.increaseRuleOn || r.decreaseRuleOn || r.dependRules.type != 0;
    if (allTrades)
        options = options || r.openPositionsLimitOn || r.marginLimitOn || r.tradeInUnits;
    if (options)
        lines.push_back("\\s");
    if (r.fixedSizeUntilEquity)
        lines.push_back(FixedSizeUntilLine(std::to_string(r.unitsUntilEquity) + " " + units,
                                           r.equityLevel, lcid));
    if (r.noSkippedTrades)
        lines.push_back("No skipped trades. Trade at least " + std::to_string(r.minimumUnits) +
                        " " + units + " per trade.");
    if (allTrades)
        AppendPositionLimits(lines, r.openPositionsLimitOn, r.openPositionsLimit, r.marginLimitOn,
                             r.marginLimit);
    // This overload receives the crossover rule values one by one, taken from the record.
    DescribeCrossoverRules(lines, lcid, r.averageLength, r.stopRuleOn, r.stopBelow,
                           r.increaseRuleOn, r.increasePercent, r.increaseBelow, r.decreaseRuleOn,
                           r.decreasePercent, r.decreaseAbove);
    DescribeDependencyRules(lines, system, r.dependRules, r.profitLossRules, r.tradeInUnits);
    if (r.tradeInUnits)
        lines.push_back(TradeInUnitsLine(r.unitSize, futures, lcid));
    // The goal block is set apart from the options and from the "RESULTS:" heading by spacers.
    lines.push_back("\\s");
    AppendOptimisationGoal(lines, r.objective, r.drawdownLimited, r.drawdownLimit, r.usedMonteCarlo,
                           r.confidenceLevel, r.monteCarloSamples, lcid);
    lines.push_back("\\s");
    lines.push_back("\\bRESULTS:");
}

} // namespace

// Always writes the objective line and the drawdown line. After them come either the three Monte
// Carlo lines or the single existing-sequence line.
void AppendOptimisationGoal(std::vector<std::string>& lines, int32_t objective,
                            bool drawdownLimited, double drawdownLimit, bool monteCarlo,
                            double confidenceLevel, int32_t samples, Lcid lcid)
{
    lines.push_back("Optimized for " + GetOptMetricName(objective) + ".");
    lines.push_back(drawdownLimited ? "Drawdown limited to " + FixedText(drawdownLimit, 2) + "%."
                                    : std::string("No constraint on max percent drawdown."));
    if (monteCarlo) {
        lines.push_back("Optimized using Monte Carlo analysis.");
        lines.push_back(
            "Confidence Level for Monte Carlo Analysis: " + FixedText(confidenceLevel, 2) + "%");
        lines.push_back("Number of Monte Carlo Samples: " + CountText(samples, lcid));
    } else {
        lines.push_back("Optimized over existing sequence of trades.");
    }
}

void BuildOptimizationReport(const MarketSystem& system, const ReportDocumentInfo& doc,
                             std::vector<std::string>& lines)
{
    lines.clear();
    const Analysis& a = system.analysis;
    const int32_t method = a.psMethod;
    lines.push_back(MarketSystemTitleLine(doc));
    lines.push_back("\\s");
    lines.push_back("POSITION SIZING METHOD:   " + GetPSMethodName(a));
    lines.push_back("OPTIMIZED PARAMETER:   " + GetPSParamName(a));
    lines.push_back("\\s");
    // An out-of-range method ends the report before optimAllTrades or optimWalkForward is indexed
    // with it.
    if (method < 0 || method >= kPSMethodCount) {
        lines.push_back("\\s");
        return;
    }
    const OptimData& all = a.optimAllTrades[method];
    const OptimData& walk = a.optimWalkForward[method];
    if (all.resultPresent) {
        lines.push_back("\\hOptimal Results Over All Trades");
        SettingsBlock(system, all, true, lines);
        lines.push_back("\\nOptimal " + GetPSParamName(a) + ": " +
                        ParameterText(method, all.optimalParameter));
        lines.push_back(GetOptMetricName(all.objective) +
                        " at Optimum: " + ObjectiveText(all.objectiveAtOptimum));
        lines.push_back("Max Percent Drawdown at Optimum: " + FixedText(all.drawdownAtOptimum, 2) +
                        "%");
        // A spacer separates the two sections only when both have results.
        if (walk.resultPresent)
            lines.push_back("\\s");
    }
    if (walk.resultPresent) {
        lines.push_back("\\hWalk Forward Optimal Results");
        SettingsBlock(system, walk, false, lines);
        // The row count is the smallest of the window count and the three array sizes, floored at
        // 0. With 5 windows but arrays of size 4, four rows print; a negative window count prints
        // none.
        const int32_t count = std::max<int32_t>(
            0,
            std::min({walk.walkForwardWindows, static_cast<int32_t>(walk.windowOptima.size()),
                      static_cast<int32_t>(walk.windowObjectives.size()),
                      static_cast<int32_t>(walk.windowDrawdowns.size())}));
        // The header opens the table without a style code. With no rows it is also closed at once,
        // so the table never stays open.
        std::string header = "\\tWindow\\f*Trades\\f" + GetPSMethodColumnName(a) + "\\f" +
            GetOptMetricName(walk.objective) + "\\fMax DD";
        if (count == 0)
            header += "\\e";
        lines.push_back(std::move(header));
        for (int32_t i = 0; i < count; ++i) {
            std::string row = i == 0 ? "\\n" : "";
            // Trade range for window i runs from i+1 to i+optimisationWindow. With a window of 50,
            // the first row reads "1-50" and the third "3-52". The 64-bit cast keeps the sum from
            // overflowing int32.
            row += std::to_string(i + 1) + "\\f" + std::to_string(i + 1) + "-" +
                std::to_string(static_cast<int64_t>(i) + walk.optimisationWindow) + "\\f" +
                ParameterText(method, walk.windowOptima[i]) + "\\f" +
                ObjectiveText(walk.windowObjectives[i]) + "\\f" +
                FixedText(walk.windowDrawdowns[i], 2);
            if (i + 1 == count)
                row += "\\e";
            lines.push_back(std::move(row));
        }
        // The footnote explains the asterisk in the "*Trades" column header.
        lines.push_back("* Trade numbers refer to optimized (in-sample) trade sequence.");
    }
    lines.push_back("\\s");
}

} // namespace keq
