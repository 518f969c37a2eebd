/*
 * Holds the shared portfolio helpers and the portfolio report sections built on them.
 * IncludedMemberSettings maps an included member's position through includedIndex to its settings
 * entry, checking bounds at both steps. MemberCount caps every member loop so that both the
 * members list and that lookup stay in range. PortfolioTitleLine gives the title line that this
 * file's settings section and the Monte Carlo and optimisation reports open with. The performance
 * and period-return sections hand the combined market system to the market-system report code. The
 * settings and per-system results sections build their own tables, and every builder empties
 * `lines` first.
 */
#include "reports/portfolio_reports.h"

#include <algorithm>
#include <array>

#include "engine/ps_texts.h"
#include "engine/series_stats.h"
#include "portfolio/portfolio.h"
#include "reports/markup.h"
#include "reports/performance_report.h"
#include "reports/period_returns_report.h"
#include "reports/report_numbers.h"
#include "reports/settings_report.h"
#include "trades/shared_functions.h"

namespace keq {

namespace {

// Members that have a settings entry and a loaded system.
int32_t MemberCount(const Portfolio& p)
{
    // Smallest of the three counts, floored at zero.
    return std::max(
        0, std::min({p.count, static_cast<int32_t>(p.members.size()), p.settings.IncludedCount()}));
}

double Metric(const PerfStats& stats, int id)
{
    // Metric ids at or past the end of the stored values read as 0.
    return id < static_cast<int>(stats.values.size()) ? stats.values[id] : 0.0;
}

} // namespace

const MSSettings* IncludedMemberSettings(const Portfolio& p, int32_t i)
{
    // Two checked steps: the included position must be within includedIndex, and the entry index
    // found there must be within the entries.
    if (i < 0 || i >= p.settings.IncludedCount())
        return nullptr;
    const int32_t k = p.settings.includedIndex[static_cast<size_t>(i)];
    if (k < 0 || k >= p.settings.EntryCount())
        return nullptr;
    return &p.settings.settings[static_cast<size_t>(k)];
}

std::string PortfolioTitleLine(const ReportDocumentInfo& doc)
{
    std::string line = "\\bPortfolio";
    const std::string name = GetFileName(doc.path);
    // The title has four cases. A file name with an automatic title gives ": name", and with a
    // user title ": name (title)". No file name with a user title gives ": title", and with
    // neither the line stays "\bPortfolio".
    if (!name.empty()) {
        line += ": " + EscapeMarkup(name);
        if (!doc.autoTitle)
            line += " (" + EscapeMarkup(doc.title) + ")";
    } else if (!doc.autoTitle) {
        line += ": " + EscapeMarkup(doc.title);
    }
    return line;
}

void BuildPortfolioSettingsReport(Portfolio& portfolio, const ReportDocumentInfo& doc,
                                  std::vector<std::string>& lines)
{
    lines.clear();
    const MarketSystem& combined = portfolio.combined;
    const Analysis& ca = combined.analysis;
    const Lcid lcid = combined.accountLcid;
    const int32_t n = MemberCount(portfolio);

    lines.push_back(PortfolioTitleLine(doc));
    lines.push_back("\\s");
    lines.push_back("\\hPortfolio Settings");
    lines.push_back("\\nStarting Equity: " + MoneyText(ca.startingEquity, lcid));
    lines.push_back("\\s");

    std::string header = "\\t\\b \\fMarket System\\fVehicle\\fDescription\\fFile Location\\f";
    // With no members the header row itself closes the table.
    if (n == 0)
        header += "\\e";
    lines.push_back(std::move(header));
    for (int32_t i = 0; i < n; ++i) {
        const MarketSystem& m = portfolio.members[static_cast<size_t>(i)];
        const MSSettings* s = IncludedMemberSettings(portfolio, i);
        const std::string path = s != nullptr ? s->path : std::string();
        std::string row = i == 0 ? "\\n" : "";
        row += CountText(i + 1, lcid) + "\\f" + EscapeMarkup(GetFileName(path)) + "\\f" +
            (m.analysis.vehicle != 0 ? "Stocks\\f" : "Futures\\f") + EscapeMarkup(m.name) + "\\f" +
            EscapeMarkup(GetFolderPath(path)) + "\\f";
        if (i == n - 1)
            row += "\\e";
        lines.push_back(std::move(row));
    }
    lines.push_back("\\s");

    lines.push_back("\\hPosition Sizing Settings & Rules");
    header = "\\t\\b \\fMarket System\\fSizing Method\\fParameters\\f";
    if (n == 0)
        header += "\\e";
    lines.push_back(std::move(header));
    Analysis scratch;
    scratch.Reset(false);
    for (int32_t i = 0; i < n; ++i) {
        const MarketSystem& m = portfolio.members[static_cast<size_t>(i)];
        const MSSettings* s = IncludedMemberSettings(portfolio, i);
        // A missing settings entry gives kPSUndefined here.
        const int32_t method = s != nullptr ? s->method : kPSUndefined;
        scratch.psMethod = method;
        scratch.roundLots = m.analysis.roundLots;
        scratch.vehicle = m.analysis.vehicle;
        std::string parameters = "NA";
        const int32_t last = m.sequence.orderLength - 1;
        // The parameters need a valid method and at least one order. The name column below checks
        // the method on its own, so a member with a valid method and no orders shows the name with
        // "NA" parameters.
        if (IsValidPSMethod(method) && last >= 0) {
            double p1 = 0, p2 = 0, p3 = 0;
            int32_t skip = 0;
            portfolio.GetPSParameters(i, last, method, p1, p2, p3, skip);
            parameters = GetPSSummaryText(scratch, method, p1, p2, p3, m.accountLcid);
        }
        std::string row = i == 0 ? "\\n" : "";
        row += CountText(i + 1, lcid) + "\\f" +
            EscapeMarkup(GetFileName(s != nullptr ? s->path : std::string())) + "\\f" +
            (IsValidPSMethod(method) ? GetPSMethodName(scratch) : std::string("NA")) + "\\f" +
            EscapeMarkup(parameters) + "\\f";
        if (i == n - 1)
            row += "\\e";
        lines.push_back(std::move(row));
    }
    lines.push_back("\\s");

    // These two limits are written inline here instead of through AppendPositionLimits.
    if (ca.openPositionLimitOn)
        lines.push_back("Limit number of open postions to " + std::to_string(ca.maxOpenPositions) +
                        ".");
    if (ca.marginLimitOn)
        lines.push_back("Skip trade if total allocated margin would exceed " +
                        FixedText(ca.marginLimitPercent, 2) + "% of equity.");
    // Each rule block is gathered in a separate vector and appended, and each deactivation line
    // follows its own block.
    std::vector<std::string> rules;
    DescribeCrossoverRules(rules, lcid, ca.maLength, ca.stopRuleOn, ca.stopBelow, ca.increaseRuleOn,
                           ca.increasePercent, ca.increaseBelow, ca.decreaseRuleOn,
                           ca.decreasePercent, ca.decreaseAbove);
    lines.insert(lines.end(), rules.begin(), rules.end());
    if (portfolio.deactivateMemberCrossover)
        lines.push_back("All crossover rules in market system files deactivated.");
    rules.clear();
    // The combined system's lot rounding is passed here, where the Monte Carlo and optimisation
    // reports pass 0.
    DescribeDependencyRules(rules, combined, ca.dependRules, ca.profitLossRules, ca.roundLots);
    lines.insert(lines.end(), rules.begin(), rules.end());
    if (portfolio.deactivateMemberDependency)
        lines.push_back("All dependency rules in market system files deactivated.");
    lines.push_back("\\s");
}

void BuildPortfolioPerformanceReport(const Portfolio& portfolio, std::vector<std::string>& lines,
                                     const OleDate& now)
{
    lines.clear();
    // `true` swaps in the portfolio's size rows for the market system's.
    AppendPerformanceTable(portfolio.combined, true, lines, now);
}

void BuildPortfolioPeriodReturnsReport(const Portfolio& portfolio, std::vector<std::string>& lines)
{
    lines.clear();
    const MarketSystem& c = portfolio.combined;
    AppendPeriodReturnTables(c.analysis.statsAll, c.analysis.startingEquity,
                             c.sequence.IsChronological() != 0, c.accountLcid, lines);
}

void BuildSystemResultsReport(const Portfolio& portfolio, std::vector<std::string>& lines)
{
    lines.clear();
    const Lcid lcid = portfolio.combined.accountLcid;
    const int32_t n = MemberCount(portfolio);
    // Value columns: metric and whether it is money (else 4 significant
    // digits); the trades column is a count in member rows.
    struct Column {
        int metric;
        bool money;
    };
    // Each column pairs a metric id in the statistics values with its number format.
    constexpr std::array<Column, 9> kColumns = {{{0, true},
                                                 {7, false},
                                                 {35, true},
                                                 {36, false},
                                                 {10, false},
                                                 {28, true},
                                                 {11, false},
                                                 {3, false},
                                                 {57, false}}};
    // kTrades and kSharpe are positions in kColumns, not metric ids.
    constexpr size_t kTrades = 4;
    constexpr size_t kSharpe = 8;
    // One series per column over the members, with exactly one value pushed per member, feeding
    // the summary rows.
    std::array<std::vector<double>, 9> values;

    lines.push_back("\\hResults by Market System");
    lines.push_back(
        "\\t\\bMarket System\\fNet Profit\\fReturn(%)\\fDrawdown\\fDrawdown(%)\\fTrades\\f"
        "Ave Trade\\fWins(%)\\fP Fac\\fSharpe\\f");
    for (int32_t i = 0; i < n; ++i) {
        const MarketSystem& m = portfolio.members[static_cast<size_t>(i)];
        const PerfStats& s = m.analysis.statsAll;
        const MSSettings* entry = IncludedMemberSettings(portfolio, i);
        std::string row = "\\n" +
            EscapeMarkup(GetFileName(entry != nullptr ? entry->path : std::string())) + "\\f";
        const bool dated = m.sequence.IsChronological() != 0;
        for (size_t c = 0; c < kColumns.size(); ++c) {
            double v = Metric(s, kColumns[c].metric);
            // An undated member shows "NA" but pushes 0, so it still counts in the mean and
            // deviation; for example, Sharpe ratios of 1.2 and an undated member give a mean of
            // 0.6.
            if (c == kSharpe && !dated) {
                v = 0.0;
                row += "NA\\f";
            } else if (kColumns[c].money) {
                row += MoneyText(v, lcid) + "\\f";
            } else if (c == kTrades) {
                row += CountText(v, lcid) + "\\f";
            } else {
                row += RatioText(v, lcid) + "\\f";
            }
            values[c].push_back(v);
        }
        lines.push_back(std::move(row));
    }
    lines.push_back("\\s");
    std::string average = "\\bAve\\f";
    std::string deviation = "SD\\f";
    // A Sharpe mean or deviation of exactly 0 also reads "NA". In summary rows the trades column
    // is not money, so it prints as a ratio, not a count.
    auto text = [&](size_t c, double v) {
        if (c == kSharpe && v == 0.0)
            return std::string("NA");
        return kColumns[c].money ? MoneyText(v, lcid) : RatioText(v, lcid);
    };
    for (size_t c = 0; c < kColumns.size(); ++c) {
        average += text(c, SeriesMean(values[c].data(), n)) + "\\f";
        deviation += text(c, SampleStdDev(values[c].data(), n)) + "\\f";
    }
    lines.push_back(std::move(average));
    lines.push_back(deviation + "\\e");
    lines.push_back("\\s");
}

} // namespace keq
