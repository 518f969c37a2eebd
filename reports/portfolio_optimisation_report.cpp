/*
 * Writes the report of the portfolio's last position-sizing optimisation. Every settings line
 * comes from the stored PortOptData of that run, not from the combined system's current analysis.
 * That covers the sizing rules, the goal, the genetic-algorithm settings, and the fitness and
 * maximum drawdown at the optimum. Only the closing member table reads the live members and
 * settings entries, pairing each member with the method stored for it in the run. The table is
 * written only when the run's system count agrees with the portfolio.
 */
#include "reports/portfolio_optimisation_report.h"

#include "engine/optim_data.h"
#include "engine/ps_texts.h"
#include "portfolio/portfolio.h"
#include "reports/markup.h"
#include "reports/optimisation_report.h"
#include "reports/portfolio_reports.h"
#include "reports/report_numbers.h"
#include "reports/settings_report.h"
#include "trades/shared_functions.h"

namespace keq {

void BuildPortfolioOptimizationReport(const Portfolio& portfolio, const ReportDocumentInfo& doc,
                                      int32_t documentVersion, std::vector<std::string>& lines)
{
    lines.clear();
    const PortOptData& r = portfolio.optData;
    const MarketSystem& combined = portfolio.combined;
    // The combined system supplies only the locale here and the context for the dependency-rule
    // text; every other value reads r.
    const Lcid lcid = combined.accountLcid;

    lines.push_back(PortfolioTitleLine(doc));
    lines.push_back("\\s");
    lines.push_back("\\hAnalysis Settings");
    lines.push_back("\\nInitial Account Equity: " + MoneyText(r.startingEquity, lcid));
    lines.push_back("Refer to market systems for margins, costs, and fees.");
    // The separator depends on these flags only, not on the open-position or margin limits that
    // may follow.
    if (r.fixedSizeUntilEquity || r.noSkippedTrades || r.stopRuleOn || r.increaseRuleOn ||
        r.decreaseRuleOn || r.dependRules.type != 0)
        lines.push_back("\\s");
    if (r.fixedSizeUntilEquity)
        lines.push_back(FixedSizeUntilLine(std::to_string(r.unitsUntilEquity) + " shr/cntr",
                                           r.equityLevel, lcid));
    if (r.noSkippedTrades)
        lines.push_back("No skipped trades. Trade at least one shr/cntr per trade.");
    AppendPositionLimits(lines, r.openPositionsLimitOn, r.openPositionsLimit, r.marginLimitOn,
                         r.marginLimit);
    DescribeCrossoverRules(lines, lcid, r.averageLength, r.stopRuleOn, r.stopBelow,
                           r.increaseRuleOn, r.increasePercent, r.increaseBelow, r.decreaseRuleOn,
                           r.decreasePercent, r.decreaseAbove);
    if (r.memberCrossoverOff)
        lines.push_back("All crossover rules in individual market system files deactivated.");
    DescribeDependencyRules(lines, combined, r.dependRules, r.profitLossRules, 0);
    if (r.memberDependencyOff)
        lines.push_back("All dependency rules in individual market system files deactivated.");
    lines.push_back("\\s");
    AppendOptimisationGoal(lines, r.objective, r.drawdownLimited, r.drawdownLimit, r.useMonteCarlo,
                           r.confidenceLevel, r.monteCarloSamples, lcid);
    // Documents at version 35000 or below get no start-point line.
    if (documentVersion > 35000)
        lines.push_back(r.geneticStart
                            ? "Optimization started at values randomly chosen by program."
                            : "Optimization started at current position sizing values.");
    lines.push_back("\\s");
    lines.push_back("Population Size: " + std::to_string(r.populationSize));
    lines.push_back("Number of Generations: " + std::to_string(r.generations));
    lines.push_back("Crossover Percentage: " + FixedText(r.crossoverPercent, 2) + "%");
    lines.push_back("Mutation Percentage: " + FixedText(r.mutationPercent, 2) + "%");
    lines.push_back("\\s");
    lines.push_back("\\hOptimization Results");
    const double f = r.fitness;
    // Fitness below 1 prints with four decimals, from 1 up to but not including 10 with three, and
    // otherwise with two; for example, 0.5, 5 and 50 get four, three and two decimals. A negative
    // fitness also gets four.
    lines.push_back("\\nFitness at Optimum: " + FixedText(f, f < 1.0 ? 4 : f < 10.0 ? 3 : 2));
    lines.push_back("Max Percent Drawdown at Optimum: " + FixedText(r.maxDrawdown, 2) + "%");
    lines.push_back("\\s");

    const int32_t m = r.systemCount;
    const int32_t n = portfolio.count;
    // The member table is skipped when the run's system count differs from portfolio.count or is
    // not positive, or when fewer members or included entries exist. The report then ends with the
    // separator above.
    if (m != n || m <= 0 || static_cast<int32_t>(portfolio.members.size()) < m ||
        portfolio.settings.IncludedCount() < m)
        return;
    lines.push_back("\\t\\b \\fMarket System\\fSizing Method\\fOptimal Parameter\\f");
    // Names and summaries are worded by each member's units flag and vehicle.
    Analysis judged;
    judged.Reset(false);
    for (int32_t j = 0; j < m; ++j) {
        const MarketSystem& member = portfolio.members[static_cast<size_t>(j)];
        // The method comes from the run's stored list; a member beyond that list gets kPSUndefined
        // + 1, which the IsValidPSMethod check below then judges.
        const int32_t k = j < static_cast<int32_t>(r.memberMethods.size())
            ? r.memberMethods[static_cast<size_t>(j)]
            : kPSUndefined + 1;
        const MSSettings* s = IncludedMemberSettings(portfolio, j);
        // A method number no table knows is named "Unknown" and has no
        // parameters to show.
        std::string method = "Unknown";
        std::string parameters = "NA";
        if (IsValidPSMethod(k)) {
            judged.psMethod = k;
            judged.roundLots = member.analysis.roundLots;
            judged.vehicle = member.analysis.vehicle;
            method = GetPSMethodName(judged);
            const size_t mk = static_cast<size_t>(k);
            // Optimal values are read from three consecutive rows of the entry's parameter grid
            // starting at kMSFirstOptimisedRow, in the column numbered by the method; without a
            // settings entry all three are zero.
            const double p1 = s != nullptr ? s->parameters[kMSFirstOptimisedRow][mk] : 0.0;
            const double p2 = s != nullptr ? s->parameters[kMSFirstOptimisedRow + 1][mk] : 0.0;
            const double p3 = s != nullptr ? s->parameters[kMSFirstOptimisedRow + 2][mk] : 0.0;
            parameters = GetPSSummaryText(judged, k, p1, p2, p3, member.accountLcid);
        }
        std::string row = j == 0 ? "\\n" : "";
        // Row numbers here use std::to_string rather than the locale-aware CountText used by the
        // other portfolio tables.
        row += std::to_string(j + 1) + "\\f" +
            EscapeMarkup(GetFileName(s != nullptr ? s->path : std::string())) + "\\f" + method +
            "\\f" + EscapeMarkup(parameters) + "\\f";
        // m is positive at this point, so a last row always exists to carry the end mark.
        if (j == m - 1)
            row += "\\e";
        lines.push_back(std::move(row));
    }
    lines.push_back("\\s");
}

} // namespace keq
