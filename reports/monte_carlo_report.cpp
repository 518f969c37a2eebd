/*
 * Builds the market-system Monte Carlo report as markup lines. BuildMonteCarloReport clears the
 * output, writes the title and the trading parameters the analysis used, then hands over to
 * AppendMonteCarloResults with `portfolio` false. AppendMonteCarloResults writes three parts in
 * order: a key-results table with one row per entry of kMonteCarloLevels, a two-column statistics
 * table driven by kRows, and the optional probability lines. Every value is read from
 * `system.analysis` and formatted with the account's locale.
 */
#include "reports/monte_carlo_report.h"

#include "engine/market_system.h"
#include "engine/ps_texts.h"
#include "reports/performance_report.h"
#include "reports/report_numbers.h"
#include "reports/settings_report.h"

namespace keq {

namespace {

// One cell of the statistics table: a label that may hold "%s" for the unit word, and a metric
// index that is passed to ReportMetricText.
struct Cell {
    const char* label;
    int metric;
};

// The two-column table at the chosen level; metric -1: no second cell,
// label nullptr: a spacer row. Units cells take the unit word.
struct Row {
    Cell first;
    Cell second;
    // Dated rows are dropped when the trade sequence is not chronological. The spacer before the
    // periodic block is itself dated, so dropping that block leaves one spacer between its
    // neighbours instead of two.
    bool dated;
};

// In `first`, a null label marks a spacer row. In `second`, it means the row has no second cell.
// The loop tests the label, not the -1 metric.
constexpr Cell kNone = {nullptr, -1};

// Display order of the statistics table, two cells per line. The numbers are metric indices, the
// same ones the performance table uses.
constexpr Row kRows[] = {
    {{"Total Net Profit: ", 0}, {"Minimum Number of %s: ", 33}, false},
    {{"Final Account Equity: ", 6}, {"Max Number of %s: ", 32}, false},
    {{"Return on Starting Equity: ", 7}, {"Average Number of %s: ", 34}, false},
    {{"Profit Factor: ", 3}, {"Percent Profitable: ", 11}, false},
    {kNone, kNone, false},
    {{"Largest Winning Trade: ", 12}, {"Largest Losing Trade: ", 18}, false},
    {{"Largest Winning Trade (%): ", 14}, {"Largest Losing Trade (%): ", 20}, false},
    {{"Average Winning Trade: ", 16}, {"Average Losing Trade: ", 22}, false},
    {{"Average Winning Trade (%): ", 17}, {"Average Losing Trade (%): ", 23}, false},
    {{"Max Consecutive Wins: ", 25}, {"Max Consecutive Losses: ", 24}, false},
    {kNone, kNone, false},
    {{"Average Trade: ", 28}, {"Trade Standard Deviation: ", 30}, false},
    {{"Average Trade (%): ", 29}, {"Trade Standard Deviation (%): ", 31}, false},
    {kNone, kNone, false},
    {{"Win/Loss Ratio: ", 26}, {"Sortino Ratio: ", 54}, false},
    {{"Win/Loss Ratio (%/%): ", 27}, {"MAR Ratio: ", 55}, false},
    {{"Return/Drawdown Ratio: ", 52}, {"Modified Sharpe Ratio: ", 56}, false},
    {{"Profit/Drawdown Ratio: ", 53}, {"Sharpe Ratio: ", 57}, false},
    {{"Risk of Ruin: ", 84}, kNone, false},
    {kNone, kNone, false},
    {{"Average Risk: ", 92}, {"Average Margin: ", 66}, false},
    {{"Average Risk (%): ", 93}, {"Average Margin (%): ", 67}, false},
    {{"Max Risk (%): ", 94}, {"Max Margin (%): ", 68}, false},
    {{"Average R-Multiple (Expectancy): ", 88}, {"Average Account Leverage: ", 97}, false},
    {{"Total R-Multiple: ", 90}, {"Max Account Leverage: ", 98}, false},
    {{"Van Tharp SQN: ", 91}, kNone, false},
    {kNone, kNone, true},
    {{"Average Annual Profit/Loss: ", 58}, {"Ave Annual Compounded Return: ", 59}, true},
    {{"Average Monthly Profit/Loss: ", 60}, {"Ave Monthly Compounded Return: ", 61}, true},
    {{"Average Weekly Profit/Loss: ", 62}, {"Ave Weekly Compounded Return: ", 63}, true},
    {{"Average Daily Profit/Loss: ", 64}, {"Ave Daily Compounded Return: ", 65}, true},
    {kNone, kNone, false},
    {{"Worst-Case Drawdown: ", 35}, {"Average Drawdown: ", 39}, false},
    {{"Worst-Case Drawdown (%): ", 36}, {"Average Drawdown (%): ", 40}, false},
    {{"Longest Drawdown: ", 78}, kNone, true},
};

} // namespace

void AppendMonteCarloResults(const MarketSystem& system, bool portfolio,
                             std::vector<std::string>& lines)
{
    const Analysis& a = system.analysis;
    const Lcid lcid = system.accountLcid;
    // Vehicle 0 reads as "Contracts" and any other value as "Shares". The word fills the "%s"
    // labels.
    const std::string Units = a.vehicle == 0 ? "Contracts" : "Shares";
    // Key results: net profit and max drawdown are money, the rest ratios.
    lines.push_back("\\hKey Results at Select Confidence Levels");
    // The header opens the table in bold. The first data row switches back to normal, and the
    // style carries on to the rows after it.
    lines.push_back("\\t\\bConfidence (%)\\fNet Profit\\fRate of Return (%)\\fMax Drawdown\\f"
                    "Max Drawdown (%)\\fReturn-DD Ratio\\fProfit Factor\\fMod. Sharpe Ratio\\f"
                    "Sharpe Ratio\\f");
    for (size_t level = 0; level < kMonteCarloLevels.size(); ++level) {
        std::string row = level == 0 ? "\\n" : "";
        // The level is shown with one decimal so that levels such as 95.5 and 99.9 keep their
        // fraction.
        row += FixedText(kMonteCarloLevels[level], 1) + "\\f";
        for (int r = 0; r < kKeyResultRows; ++r) {
            // Each key result keeps one value per confidence level, indexed as [result][level].
            const double v = a.mcKeyResults[r][level];
            // An exact match with the missing marker prints "NA" instead of a number.
            if (v == kKeyResultMissing)
                row += "NA";
            else
                row += r == 0 || r == 2 ? MoneyText(v, lcid) : RatioText(v, lcid);
            row += "\\f";
        }
        // The last level closes the table. kMonteCarloLevels has 29 entries, so the table is
        // always closed.
        if (level + 1 == kMonteCarloLevels.size())
            row += "\\e";
        lines.push_back(std::move(row));
    }
    lines.push_back("\\s");

    lines.push_back("\\hMonte Carlo Results at " + RatioText(a.mcConfidence, lcid) +
                    "% Confidence");
    // Any nonzero value from IsChronological counts as dated.
    const bool dated = system.sequence.IsChronological() != 0;
    const PerfStats& s = a.statsMonteCarlo;
    // In portfolio mode, metrics 33, 32 and 34 get position-size labels whatever the stored text
    // says. Otherwise "%s" takes the unit word, so "Max Number of %s: " with vehicle 0 becomes
    // "Max Number of Contracts: " followed by the value and a cell end.
    auto cell = [&](const Cell& c) {
        std::string label = c.label;
        if (portfolio && c.metric == 33)
            label = "Minimum Position Size: ";
        else if (portfolio && c.metric == 32)
            label = "Maximum Position Size: ";
        else if (portfolio && c.metric == 34)
            label = "Average Position Size: ";
        else if (const auto at = label.find("%s"); at != std::string::npos)
            label.replace(at, 2, Units);
        return label + ReportMetricText(s, c.metric, lcid) + "\\f";
    };
    // The first non-spacer row kept opens the table with "\n\t". kRows starts with a data row, so
    // spacer rows always fall inside the table.
    bool first = true;
    std::vector<std::string> table;
    for (const Row& row : kRows) {
        if (row.dated && !dated)
            continue;
        if (row.first.label == nullptr) {
            table.push_back("\\s");
            continue;
        }
        std::string line = first ? "\\n\\t" : "";
        first = false;
        line += cell(row.first);
        if (row.second.label != nullptr)
            line += cell(row.second);
        table.push_back(std::move(line));
    }
    // `table` is never empty because kRows has undated rows. Its last line is "Longest Drawdown"
    // when dated and the worst-case percent row otherwise, and "\e" closes the table on it.
    table.back() += "\\e";
    lines.insert(lines.end(), table.begin(), table.end());

    // A test is skipped when it is off or its metric lies outside [0, kMetricCount). A kept test
    // prints as "Probability that <metric name> will be at least <value>: <result>%".
    auto probability = [&](int32_t on, int32_t metric, const char* relation, double value,
                           double result) {
        if (!on || metric < 0 || metric >= kMetricCount)
            return;
        lines.push_back("\\nProbability that " + PerfStats::GetMetricName(metric) + " will be " +
                        relation + " " + RatioText(value, lcid) + ": " + RatioText(result, lcid) +
                        "%");
    };
    // The heading appears when either test is on. A test whose metric is out of range can still
    // leave the heading with no line under it.
    if (a.probAtLeastOn || a.probLessThanOn) {
        lines.push_back("\\s");
        lines.push_back("\\hOptional Analyses");
        probability(a.probAtLeastOn, a.probAtLeastMetric, "at least", a.probAtLeastValue,
                    a.probAtLeastResult);
        probability(a.probLessThanOn, a.probLessThanMetric, "less than", a.probLessThanValue,
                    a.probLessThanResult);
    }
    lines.push_back("\\s");
}

// Empties `lines` first, so the report always starts fresh.
void BuildMonteCarloReport(const MarketSystem& system, const ReportDocumentInfo& doc,
                           std::vector<std::string>& lines)
{
    lines.clear();
    const Analysis& a = system.analysis;
    const Lcid lcid = system.accountLcid;
    const bool futures = a.vehicle == 0;
    const std::string unit = futures ? "contract" : "share";
    const std::string units = unit + "s";

    lines.push_back(MarketSystemTitleLine(doc));
    lines.push_back("\\s");
    lines.push_back("\\hTrading Parameters");
    lines.push_back("\\nInitial Account Equity: " + MoneyText(a.startingEquity, lcid));
    // The non-futures vehicle is named "Stocks" here. The optimisation report passes
    // "Stocks/Forex" instead.
    AppendVehicleAndCosts(lines, lcid, futures, "Stocks", a.initialMargin, a.minMarginPercent,
                          CommissionOf(a), SlippageOf(a));
    if (a.fixedSizeBelowEquityOn)
        lines.push_back(FixedSizeUntilLine(std::to_string(a.fixedSizeBelowEquity) + " " + units,
                                           a.fixedSizeEquityLevel, lcid));
    if (a.minSizeOn)
        lines.push_back("No skipped trades. Trade at least " + std::to_string(a.minSize) + " " +
                        units + " per trade.");
    AppendPositionLimits(lines, a.openPositionLimitOn, a.maxOpenPositions, a.marginLimitOn,
                         a.marginLimitPercent);
    DescribeCrossoverRules(lines, lcid, a);
    DescribeDependencyRules(lines, system, a.dependRules, a.profitLossRules, a.roundLots);
    lines.push_back("\\s");
    lines.push_back("Position Sizing Method: " + GetPSMethodName(a));
    AppendPSParameterLines(lines, a, lcid);
    lines.push_back("Number of Monte Carlo Samples: " + CountText(a.mcSamples, lcid));
    lines.push_back("\\s");

    // Passing false keeps the unit-word labels for the size rows.
    AppendMonteCarloResults(system, false, lines);
}

} // namespace keq
