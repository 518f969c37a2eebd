/*
 * Writes the report of a portfolio Monte Carlo analysis. It starts with the title and trading
 * parameters, then a table with one row per included member showing its sizing method and
 * parameters as they are now set. After that come the portfolio-wide rule lines and the sample
 * count. It ends with the combined system's Monte Carlo results from AppendMonteCarloResults.
 * Member rows load a scratch Analysis with each member's method, lot rounding and vehicle, so
 * method names and parameter texts are worded for that member. Parameters are read through the
 * portfolio's GetPSParameters at the member's last order.
 */
#include "reports/portfolio_monte_carlo_report.h"

#include <algorithm>

#include "engine/ps_texts.h"
#include "portfolio/portfolio.h"
#include "reports/markup.h"
#include "reports/monte_carlo_report.h"
#include "reports/portfolio_reports.h"
#include "reports/report_numbers.h"
#include "reports/settings_report.h"
#include "trades/shared_functions.h"

namespace keq {

void BuildPortfolioMonteCarloReport(Portfolio& portfolio, const ReportDocumentInfo& doc,
                                    std::vector<std::string>& lines)
{
    lines.clear();
    const MarketSystem& combined = portfolio.combined;
    const Analysis& a = combined.analysis;
    const Lcid lcid = combined.accountLcid;
    // The smallest of the portfolio count, the loaded members and the included settings entries,
    // floored at zero, so every member index and settings lookup in the loop is in range.
    const int32_t n =
        std::max(0,
                 std::min({portfolio.count, static_cast<int32_t>(portfolio.members.size()),
                           portfolio.settings.IncludedCount()}));

    lines.push_back(PortfolioTitleLine(doc));
    lines.push_back("\\s");
    lines.push_back("\\hTrading Parameters");
    lines.push_back("\\nInitial Account Equity: " + MoneyText(a.startingEquity, lcid));
    lines.push_back("Refer to market systems for margins, costs, and fees.");
    lines.push_back("\\s");
    std::string header = "\\t\\b \\fMarket System\\fDescription\\fSizing Method\\fParameters\\f";
    // With no members the header row itself carries the table's end mark; otherwise the last
    // member row does.
    if (n == 0)
        header += "\\e";
    lines.push_back(std::move(header));
    // Reset once before the loop; each pass overwrites only the method, lot rounding and vehicle.
    Analysis judged;
    judged.Reset(false);
    for (int32_t i = 0; i < n; ++i) {
        const MarketSystem& member = portfolio.members[static_cast<size_t>(i)];
        const MSSettings* s = IncludedMemberSettings(portfolio, i);
        const std::string path = s != nullptr ? s->path : std::string();
        // A member without a settings entry gets kPSUndefined + 1, which then goes through the
        // same IsValidPSMethod check as a stored method.
        const int32_t method = s != nullptr ? s->method : kPSUndefined + 1;
        judged.psMethod = method;
        judged.roundLots = member.analysis.roundLots;
        judged.vehicle = member.analysis.vehicle;
        std::string name = "NA";
        std::string parameters = "NA";
        if (IsValidPSMethod(method)) {
            name = GetPSMethodName(judged);
            // A member with no orders keeps "NA" parameters even though its method is named.
            const int32_t last = member.sequence.orderLength - 1;
            if (last >= 0) {
                double p1 = 0, p2 = 0, p3 = 0;
                int32_t skip = 0;
                portfolio.GetPSParameters(i, last, method, p1, p2, p3, skip);
                parameters = GetPSSummaryText(judged, method, p1, p2, p3, member.accountLcid);
            }
        }
        // Only the first row begins with the row-start mark.
        std::string row = i == 0 ? "\\n" : "";
        row += CountText(i + 1, lcid) + "\\f" + EscapeMarkup(GetFileName(path)) + "\\f" +
            EscapeMarkup(member.name.empty() ? path : member.name) + "\\f" + name + "\\f" +
            EscapeMarkup(parameters) + "\\f";
        if (i == n - 1)
            row += "\\e";
        lines.push_back(std::move(row));
    }
    // A single separator line is written before the rule lines when any of these rules or
    // deactivation flags is on.
    if (a.fixedSizeBelowEquityOn || a.minSizeOn || a.stopRuleOn || a.increaseRuleOn ||
        a.decreaseRuleOn || a.dependRules.type != 0 || a.openPositionLimitOn || a.marginLimitOn ||
        portfolio.deactivateMemberCrossover || portfolio.deactivateMemberDependency)
        lines.push_back("\\s");
    if (a.fixedSizeBelowEquityOn)
        lines.push_back(
            FixedSizeUntilLine(std::to_string(a.fixedSizeBelowEquity) + " shares/contracts",
                               a.fixedSizeEquityLevel, lcid));
    if (a.minSizeOn)
        lines.push_back("No skipped trades. Trade at least one share/contract per trade.");
    AppendPositionLimits(lines, a.openPositionLimitOn, a.maxOpenPositions, a.marginLimitOn,
                         a.marginLimitPercent);
    DescribeCrossoverRules(lines, lcid, a);
    if (portfolio.deactivateMemberCrossover)
        lines.push_back("All crossover rules in individual market system files deactivated.");
    DescribeDependencyRules(lines, combined, a.dependRules, a.profitLossRules, 0);
    if (portfolio.deactivateMemberDependency)
        lines.push_back("All dependency rules in individual market system files deactivated.");
    lines.push_back("Number of Monte Carlo Samples: " + CountText(a.mcSamples, lcid));
    lines.push_back("\\s");
    AppendMonteCarloResults(combined, true, lines);
}

} // namespace keq
