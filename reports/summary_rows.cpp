/*
 * Fills the summary pane's caption and three parallel lists of label, value and description.
 * BuildSummaryRows wraps the caller's lists in a SummaryRowWriter and appends rows in a fixed
 * order: the sizing method, its parameter pairs, the optional lot and rule rows, the starting
 * equity, then the chosen metrics. Every row goes through Row, which pushes onto all three lists
 * together, so lists that start equal in length stay aligned.
 */
#include "reports/summary_rows.h"

#include <algorithm>

#include "engine/market_system.h"
#include "engine/ps_texts.h"
#include "reports/performance_report.h"
#include "reports/report_numbers.h"

namespace keq {

// Moves the by-value texts into the lists, so callers passing temporaries pay no extra copy.
void SummaryRowWriter::Row(std::string label, std::string value, std::string description)
{
    labels_.push_back(std::move(label));
    values_.push_back(std::move(value));
    descriptions_.push_back(std::move(description));
}

void SummaryRowWriter::RuleRows(const Analysis& a)
{
    // Any one of the three equity-crossover flags gives a single row; the row does not say which
    // rule is on.
    if (a.stopRuleOn || a.increaseRuleOn || a.decreaseRuleOn)
        Row("Equity Crossover Rule:", "In Effect",
            "An equity curve crossover rule selected under Position Sizing.");
    // A nonzero dependency rule type, or either profit/loss rule switch, adds the dependency row.
    if (a.dependRules.type != 0 || a.profitLossRules.profitOn || a.profitLossRules.lossOn)
        Row("Dependency Rule(s):", "In Effect",
            "One or more dependency rules selected under Dependency Rules.");
}

void SummaryRowWriter::StartingEquityRow(double equity, Lcid lcid)
{
    Row("Starting Equity:", MoneyText(equity, lcid),
        "The starting account size in currency units (e.g., dollars) entered in Setup.");
}

void SummaryRowWriter::MetricRows(const Analysis& a, const std::vector<int>& metrics, Lcid lcid)
{
    for (int m : metrics) {
        // Ids outside 0..kMetricCount-1 are skipped silently; the rest keep their order, and a
        // repeated id gives a repeated row.
        if (m < 0 || m >= kMetricCount)
            continue;
        Row(PerfStats::GetMetricName(m), ReportMetricText(a.statsAll, m, lcid),
            PerfStats::GetMetricDescription(m));
    }
}

void BuildSummaryRows(const MarketSystem& system, const std::string& title,
                      const std::vector<int>& metrics, std::string& caption,
                      std::vector<std::string>& labels, std::vector<std::string>& values,
                      std::vector<std::string>& descriptions)
{
    const Analysis& a = system.analysis;
    const Lcid lcid = system.accountLcid;
    // The caption is replaced but the lists are only appended to, so a caller that reuses them
    // must clear them first.
    caption = title;
    SummaryRowWriter rows(labels, values, descriptions);
    rows.Row("Position Sizing:", GetPSMethodName(a),
             "The name of the position sizing method chosen under Position Sizing.");
    std::vector<std::string> listing;
    int32_t count = 0;
    // The listing is read as alternating name and value entries.
    GetPSParamListing(a, listing, count, lcid);
    // `count` limits how many listing entries are read, clamped to 0 and to the listing's size.
    // For example, a count of 5 with 6 entries gives 5, so pairs (0,1) and (2,3) become rows and
    // entry 4 is dropped.
    const size_t pairs = std::min<size_t>(static_cast<size_t>(std::max(count, 0)), listing.size());
    for (size_t i = 0; i + 1 < pairs; i += 2)
        rows.Row(listing[i], listing[i + 1],
                 "The value of the position sizing parameter entered under Position Sizing or "
                 "calculated via optimization.");
    // The unit word is "shares" for a nonzero vehicle and "contracts" otherwise.
    if (a.roundLots)
        rows.Row(
            "Trade in Units of:",
            CountText(a.lotSize, lcid) + (a.vehicle != 0 ? " shares" : " contracts"),
            "Trade in units of N shares/contracts. This option is displayed if selected in Setup.");
    rows.RuleRows(a);
    // The value is a single space rather than empty.
    if (a.minSizeOn)
        rows.Row("No skipped trades", " ",
                 "No skipped trades. Trade at least N shares/contracts/units. This option is "
                 "displayed if selected in Setup.");
    rows.StartingEquityRow(a.startingEquity, lcid);
    rows.MetricRows(a, metrics, lcid);
}

} // namespace keq
