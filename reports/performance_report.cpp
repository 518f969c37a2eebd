/*
 * Builds the performance statistics table as markup lines. The table has an "All Trades" column,
 * plus Long and Short columns when those statistics have trades. Rows come from kRows, filtered by
 * chronology and by which report owns them, and each row kind has its own way to build its line.
 * ReportMetricText formats a single metric, printing a value that rounds to zero without its sign,
 * and the Monte Carlo report uses it as well. BuildPerformanceReport clears the output and writes
 * the market-system form of the table.
 */
#include "reports/performance_report.h"

#include <cmath>

#include "engine/market_system.h"
#include "platform/date_text.h"
#include "reports/report_numbers.h"

namespace keq {

namespace {

// kRow reads a metric for each column. The other kinds are spacers, the drawdown heading, and rows
// with their own text.
enum RowKind { kRow, kSpacer, kDrawdownHeading, kTradingPeriod, kStartingEquity, kNotTaken };

// Which report a row belongs to: both, the market system's or the
// portfolio's (whose size rows name no unit).
enum RowOwner { kBoth, kSystemOnly, kPortfolioOnly };

struct Row {
    const char* label; // ends in \f, or "%s" for the unit word
    // Rows that read no metric carry -1.
    int metric;
    bool dated;
    // Prints a single value from the all-trades statistics under the first column only.
    bool allOnly;
    RowKind kind = kRow;
    RowOwner owner = kBoth;
};

// The order here is the display order. The dated spacer before the drawdown heading goes away
// along with the dated periodic rows before it.
constexpr Row kRows[] = {
    {"\\nTotal Net Profit\\f", 0, false, false},
    {"  Gross Profit\\f", 1, false, false},
    {"  Gross Loss\\f", 2, false, false},
    {"Profit Factor\\f", 3, false, false},
    {"Pessimistic Return Ratio\\f", 85, false, false},
    {"\\s", -1, false, false, kSpacer},
    {"Trading Period\\f", 73, true, true, kTradingPeriod},
    {"Starting Account Equity\\f", -1, false, true, kStartingEquity},
    {"Highest Closed Trade Equity\\f", 4, false, true},
    {"Lowest Closed Trade Equity\\f", 5, false, true},
    {"Additions to Equity\\f", 82, false, true},
    {"Withdrawals From Equity\\f", 83, false, true},
    {"Total Commissions & Fees\\f", 100, false, false},
    {"Total Slippage\\f", 101, false, false},
    {"Final Account Equity\\f", 6, false, true},
    {"Return on Starting Equity\\f", 7, false, false},
    {"\\s", -1, false, false, kSpacer},
    {"Total Number of Trades\\f", 10, false, false},
    {"  Number of Winning Trades\\f", 8, false, false},
    {"  Number of Losing Trades\\f", 9, false, false},
    {"  Trades Not Taken\\f", -1, false, false, kNotTaken},
    {"Percent Profitable\\f", 11, false, false},
    {"Max Number of %s", 32, false, false, kRow, kSystemOnly},
    {"Minimum Number of %s", 33, false, false, kRow, kSystemOnly},
    {"Average Number of %s", 34, false, false, kRow, kSystemOnly},
    {"Total Number of %s", 102, false, false, kRow, kSystemOnly},
    {"Max Position Size\\f", 32, false, false, kRow, kPortfolioOnly},
    {"Minimum Position Size\\f", 33, false, false, kRow, kPortfolioOnly},
    {"Average Position Size\\f", 34, false, false, kRow, kPortfolioOnly},
    {"Max Number of Open Positions\\f", 104, false, true},
    {"Ave Number of Open Positions\\f", 103, false, true},
    {"\\s", -1, false, false, kSpacer},
    {"Largest Winning Trade\\f", 12, false, false},
    {"  /Percent of Equity\\f", 13, false, false},
    {"Largest Winning Trade (%)\\f", 14, false, false},
    {"  /Trade Value\\f", 15, false, false},
    {"Average Winning Trade\\f", 16, false, false},
    {"Average Winning Trade (%)\\f", 17, false, false},
    {"Average R-Multiple, Wins\\f", 86, false, false},
    {"Average Length of Wins\\f", 71, true, false},
    {"Max Number Consecutive Wins\\f", 25, false, false},
    {"\\s", -1, false, false, kSpacer},
    {"Largest Losing Trade\\f", 18, false, false},
    {"  /Percent of Equity\\f", 19, false, false},
    {"Largest Losing Trade (%)\\f", 20, false, false},
    {"  /Trade Value\\f", 21, false, false},
    {"Average Losing Trade\\f", 22, false, false},
    {"Average Losing Trade (%)\\f", 23, false, false},
    {"Average R-Multiple, Losses\\f", 87, false, false},
    {"Average Length of Losses\\f", 72, true, false},
    {"Max Number Consecutive Losses\\f", 24, false, false},
    {"\\s", -1, false, false, kSpacer},
    {"Average Trade (Expectation)\\f", 28, false, false},
    {"Average Trade (%)\\f", 29, false, false},
    {"Trade Standard Deviation\\f", 30, false, false},
    {"Trade Standard Deviation (%)\\f", 31, false, false},
    {"\\s", -1, false, false, kSpacer},
    {"Win/Loss Ratio\\f", 26, false, false},
    {"Win/Loss Ratio (%/%)\\f", 27, false, false},
    {"Return/Drawdown Ratio\\f", 52, false, false},
    {"Profit/Drawdown Ratio\\f", 53, false, false},
    {"Sortino Ratio\\f", 54, false, false},
    {"MAR Ratio\\f", 55, false, false},
    {"Modified Sharpe Ratio\\f", 56, false, false},
    {"Sharpe Ratio\\f", 57, false, false},
    {"\\s", -1, false, false, kSpacer},
    {"Average Risk\\f", 92, false, false},
    {"Average Risk (%)\\f", 93, false, false},
    {"Max Risk (%)\\f", 94, false, false},
    {"  /Risk Value\\f", 95, false, false},
    {"Date of Max Risk\\f", 96, true, false},
    {"Average R-Multiple (Expectancy)\\f", 88, false, false},
    {"R-Multiple Standard Deviation\\f", 89, false, false},
    {"Total R-Multiple\\f", 90, false, false},
    {"Van Tharp SQN\\f", 91, false, false},
    {"Average Margin\\f", 66, false, false},
    {"Average Margin (%)\\f", 67, false, false},
    {"Max Margin (%)\\f", 68, false, false},
    {"  /Margin Value\\f", 69, false, false},
    {"Date of Max Margin\\f", 70, true, false},
    {"Average Account Leverage\\f", 97, false, false},
    {"Max Account Leverage\\f", 98, false, false},
    {"Date of Max Account Leverage\\f", 99, true, false},
    {"Risk of Ruin\\f", 84, false, false},
    {"\\s", -1, false, false, kSpacer},
    {"Average Annual Profit/Loss\\f", 58, true, false},
    {"Ave Annual Compounded Return\\f", 59, true, false},
    {"Average Monthly Profit/Loss\\f", 60, true, false},
    {"Ave Monthly Compounded Return\\f", 61, true, false},
    {"Average Weekly Profit/Loss\\f", 62, true, false},
    {"Ave Weekly Compounded Return\\f", 63, true, false},
    {"Average Daily Profit/Loss\\f", 64, true, false},
    {"Ave Daily Compounded Return\\f", 65, true, false},
    {"\\s", -1, true, false, kSpacer},
    {"\\hClosed Trade Drawdowns\\f", -1, false, false, kDrawdownHeading},
    {"\\nNumber of Drawdowns\\f", 41, false, false},
    {"Average Drawdown\\f", 39, false, false},
    {"Average Drawdown (%)\\f", 40, false, false},
    {"Average Length of Drawdowns\\f", 47, true, false},
    {"Average Trades in Drawdowns\\f", 46, false, false},
    {"\\s", -1, false, false, kSpacer},
    {"Worst-Case Drawdown\\f", 35, false, false},
    {"  /Percent of Equity\\f", 37, false, false},
    {"Date at Trough\\f", 48, true, false},
    {"Trade Number at Trough\\f", 42, false, false},
    {"Length of Drawdown\\f", 49, true, false},
    {"Trades in Drawdown\\f", 44, false, false},
    {"\\s", -1, false, false, kSpacer},
    {"Worst-Case Drawdown (%)\\f", 36, false, false},
    {"  /Equity Value\\f", 38, false, false},
    {"Date at Trough\\f", 50, true, false},
    {"Trade Number at Trough\\f", 43, false, false},
    {"Length of Drawdown\\f", 51, true, false},
    {"Trades in Drawdown\\f", 45, false, false},
    {"\\s", -1, false, false, kSpacer},
    {"Longest Drawdown\\f", 78, true, false},
    {"  Start of Drawdown\\f", 79, true, false},
    {"  End of Drawdown\\f", 80, true, false},
    {"  Percent of Equity\\f", 81, true, false},
};

// Any id outside the stored values, including -1, reads as 0.0.
double Metric(const PerfStats& stats, int id)
{
    return id >= 0 && id < static_cast<int>(stats.values.size()) ? stats.values[id] : 0.0;
}

// An index outside the trade list falls back to `now`. `entry` chooses between the trade's entry
// date and its exit date.
std::string DateOrNow(const Sequence& seq, int32_t index, bool entry, const OleDate& now, Lcid lcid)
{
    OleDate date = now;
    if (index >= 0 && index < static_cast<int32_t>(seq.trades.size()))
        date = entry ? seq.trades[index].entryDate : seq.trades[index].exitDate;
    return FormatDateText(date, lcid, 0);
}

} // namespace

// The id goes to the formatter unchanged even when Metric has turned an out-of-range id into 0.0.
std::string ReportMetricText(const PerfStats& stats, int id, Lcid lcid)
{
    const double v = Metric(stats, id);
    std::string text = PerfStats::FormatMetricValue(id, v, lcid);
    // NaN and infinities keep whatever text the formatter gives them.
    if (std::isfinite(v)) {
        // A value that rounds to zero reads as zero, without a sign.
        bool nonZeroDigit = false;
        // The text counts as zero when it has no digit from 1 to 9. If -0.001 printed as "-0.00",
        // it would be formatted again from 0.0 so that the sign disappears.
        for (char c : text)
            nonZeroDigit = nonZeroDigit || (c >= '1' && c <= '9');
        if (!nonZeroDigit)
            text = PerfStats::FormatMetricValue(id, 0.0, lcid);
    }
    return text;
}

void AppendPerformanceTable(const MarketSystem& system, bool portfolio,
                            std::vector<std::string>& lines, const OleDate& now)
{
    const Analysis& a = system.analysis;
    const Lcid lcid = system.accountLcid;
    const bool dated = system.sequence.IsChronological() != 0;
    const bool hasLong = a.statsLong.hasTrades != 0;
    const bool hasShort = a.statsShort.hasTrades != 0;
    const std::string unitWord = a.vehicle == 0 ? "Contracts" : "Shares";

    // Every column name ends in a cell mark, so the same string can follow the heading label at
    // the drawdown heading.
    std::string columns = "All Trades\\f";
    if (hasLong)
        columns += "Long\\f";
    if (hasShort)
        columns += "Short\\f";
    // "\t" opens the table in heading style, and its first cell is a blank label column.
    lines.push_back("\\t\\h  \\f" + columns);

    // Produces one cell per visible column, in the same order as `columns`, each ending in "\f".
    auto cells = [&](auto&& text) {
        std::string s = text(a.statsAll) + "\\f";
        if (hasLong)
            s += text(a.statsLong) + "\\f";
        if (hasShort)
            s += text(a.statsShort) + "\\f";
        return s;
    };

    for (const Row& row : kRows) {
        // The portfolio report drops system-only rows and the system report drops portfolio-only
        // rows; rows owned by both are always kept.
        if ((row.dated && !dated) || row.owner == (portfolio ? kSystemOnly : kPortfolioOnly))
            continue;
        std::string label = row.label;
        if (const auto at = label.find("%s"); at != std::string::npos)
            label.replace(at, 2, unitWord + "\\f");
        switch (row.kind) {
            case kSpacer:
                lines.push_back(label);
                break;
            case kDrawdownHeading:
                lines.push_back(label + columns);
                break;
            case kTradingPeriod:
                // A single cell running from the first trade's entry date to the last trade's exit
                // date, followed by metric 73 in parentheses.
                lines.push_back(
                    label +
                    DateOrNow(system.sequence, system.sequence.firstIndex, true, now, lcid) +
                    " to " +
                    DateOrNow(system.sequence, system.sequence.lastIndex, false, now, lcid) + " (" +
                    ReportMetricText(a.statsAll, 73, lcid) + ")\\f");
                break;
            case kStartingEquity:
                // Starting equity comes from the analysis settings, not from the statistics.
                lines.push_back(label + MoneyText(a.startingEquity, lcid) + "\\f");
                break;
            case kNotTaken:
                lines.push_back(label + cells([&](const PerfStats& s) {
                                    // Trades not taken equal the total minus the wins and the
                                    // losses, truncated toward zero. For example, 120 total, 70
                                    // wins and 45 losses give 5.
                                    const double n = Metric(s, 10) - (Metric(s, 8) + Metric(s, 9));
                                    return CountText(std::trunc(n), lcid);
                                }));
                break;
            case kRow:
                if (row.allOnly)
                    lines.push_back(label + ReportMetricText(a.statsAll, row.metric, lcid) + "\\f");
                else
                    lines.push_back(label + cells([&](const PerfStats& s) {
                                        return ReportMetricText(s, row.metric, lcid);
                                    }));
                break;
        }
    }
    // The table is closed on a spacer line, and a second spacer follows it outside the table.
    lines.push_back("\\s\\e");
    lines.push_back("\\s");
}

void BuildPerformanceReport(const MarketSystem& system, std::vector<std::string>& lines,
                            const OleDate& now)
{
    lines.clear();
    // Passing false selects the system-only unit rows over the portfolio position-size rows.
    AppendPerformanceTable(system, false, lines, now);
}

} // namespace keq
