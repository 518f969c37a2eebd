/*
 * Turns the stored t-test and runs-test results of an Analysis into report lines, each starting
 * with a markup code. Both builders first empty the output vector. Each then writes either a short
 * "not available" notice or the full section. Neither computes any statistics: they read fields
 * already set on the analysis and format numbers with FixedText. The dependency builder adds a
 * sliding-window table only when that option is on.
 */
#include "reports/significance_reports.h"

#include <algorithm>
#include <cmath>

#include "engine/analysis.h"
#include "reports/report_numbers.h"

namespace keq {

namespace {

// Reads statistic `id` from `values` and gives 0 for an id at or past the end, so a short or empty
// values vector prints zeros instead of reading out of range.
double Metric(const PerfStats& stats, int id)
{
    return id < static_cast<int>(stats.values.size()) ? stats.values[id] : 0.0;
}

} // namespace

void BuildSignificanceTestReport(const Analysis& a, std::vector<std::string>& lines)
{
    lines.clear();
    if (!a.tTestDone) {
        lines.push_back("\\bSignificance test results not available.");
        lines.push_back("\\s");
        return;
    }
    // Clamps the stored index into the level table: -1 reads the first level and kTTestLevelCount
    // reads the last.
    const int index = std::clamp<int>(a.tTestConfidenceIndex, 0, kTTestLevelCount - 1);
    const double level = kTTestLevels[index];
    const double average = Metric(a.statsAll, 28);
    // Lower end of the interval. For example, an average of 50 with a half width of 60 gives -10,
    // which selects the "may not be profitable" verdict below.
    const double worst = average - a.tTestHalfWidth;
    const std::string l = FixedText(level, 2);
    lines.push_back("\\hSignificance Test Settings");
    lines.push_back("\\nNumber of rules and/or restrictions in trading system or method: " +
                    std::to_string(a.tTestRules));
    lines.push_back("Confidence level for confidence intervals around average trade: " + l + "%");
    lines.push_back("\\s");
    lines.push_back("\\hSignificance Test Results");
    // The trade count is the sum of two statistics, truncated toward zero before it is printed
    // without decimals.
    const double trades = std::trunc(Metric(a.statsAll, 8) + Metric(a.statsAll, 9));
    lines.push_back("\\nNumber of Trades: " + FixedText(trades, 0));
    lines.push_back("Number of Degrees of Freedom: " + std::to_string(a.tTestDegreesOfFreedom));
    lines.push_back("Average trade at " + l + "% confidence: $" + FixedText(average, 2) + " +/- " +
                    FixedText(a.tTestHalfWidth, 2));
    lines.push_back("Worst-case average trade at " + l + "% confidence: $" + FixedText(worst, 2));
    // A stored probability of exactly -100 prints as "> 99.95%" instead of the number itself.
    if (a.tTestProbability == -100.0)
        lines.push_back("Probability that average trade is greater than zero: > " +
                        FixedText(99.95, 2) + "%");
    else
        lines.push_back("Probability that average trade is greater than zero: " +
                        FixedText(a.tTestProbability, 2) + "%");
    lines.push_back("\\s");
    // The verdict depends only on the worst case being strictly above zero, so a worst case of
    // exactly 0 takes the second line.
    lines.push_back(
        worst > 0.0 ? "\\b>Trades pass statistical significance test at specified confidence level<"
                    : "\\b<System/method may not be profitable at specified confidence level>");
    lines.push_back("\\s");
}

void BuildDependencyReport(const Analysis& a, std::vector<std::string>& lines)
{
    lines.clear();
    if (!a.runsTestDone) {
        lines.push_back("\\bDependency analysis results not available.");
        lines.push_back("\\s");
        return;
    }
    lines.push_back("\\hDependency Analysis Results for All Trades");
    lines.push_back(a.dependencySign > 0 ? "\\bDependency:  Positive" : "\\bDependency:  Negative");
    lines.push_back("\\s");
    // At 99.99 or above, four decimals are shown, so 99.9987 prints as 99.9987 rather than 100.00.
    lines.push_back("\\nConfidence Level: " +
                    FixedText(a.runsConfidence, a.runsConfidence >= 99.99 ? 4 : 2) + "%");
    lines.push_back("Total Number of Runs: " + std::to_string(a.runsTotal));
    lines.push_back("Number of Runs of Wins: " + std::to_string(a.runsOfWins));
    lines.push_back("Number of Runs of Losses: " + std::to_string(a.runsOfLosses));
    lines.push_back("Average Length of Winning Runs: " + FixedText(a.avgWinRunLength, 1));
    lines.push_back("Average Length of Losing Runs: " + FixedText(a.avgLossRunLength, 1));
    lines.push_back("\\s");
    // Without sliding windows, the section ends after the all-trades block.
    if (!a.slidingWindowsOn)
        return;
    lines.push_back("\\hDependency Analysis Results for Sliding Windows");
    std::string header = "\\t\\bWindow\\fTrades\\fDependency\\fConfidence(%)\\f";
    // The row count is the smallest of windowCount and the two array sizes, and never below 0, so
    // neither array is indexed past its end.
    const int count = std::max(0,
                               std::min({a.windowCount, static_cast<int32_t>(a.windowSigns.size()),
                                         static_cast<int32_t>(a.windowConfidence.size())}));
    // With no rows, the table's closing code goes on the header line itself.
    if (count == 0)
        header += "\\e";
    lines.push_back(header);
    for (int i = 0; i < count; ++i) {
        std::string row = i == 0 ? "\\n" : "";
        // Window i covers trades i+1 through i+windowLength; with a windowLength of 20, the third
        // row reads "3" and "3-22". The 64-bit sum keeps a large window length from overflowing
        // int.
        row += std::to_string(i + 1) + "\\f" + std::to_string(i + 1) + "-" +
            std::to_string(static_cast<int64_t>(i) + a.windowLength) + "\\f";
        row += a.windowSigns[i] > 0 ? "Positive\\f" : "Negative\\f";
        const double c = a.windowConfidence[i];
        // Unlike the all-trades confidence above, four decimals here need a value strictly above
        // 99.99.
        row += FixedText(c, c > 99.99 ? 4 : 2) + "\\f";
        // Only the last row carries the closing code.
        if (i + 1 == count)
            row += "\\e";
        lines.push_back(std::move(row));
    }
    lines.push_back("\\s");
}

} // namespace keq
