// Monte Carlo, optimisation and summary-pane builders.
#include <algorithm>

#include <gtest/gtest.h>

#include "engine/market_system.h"
#include "engine/ps_texts.h"
#include "reports/monte_carlo_report.h"
#include "reports/optimisation_report.h"
#include "reports/report_fixtures.h"
#include "reports/settings_report.h"
#include "reports/summary_rows.h"

namespace keq {
namespace {

using Lines = std::vector<std::string>;
using test::FindLine;

// Builds a futures system with round account figures so the report text is easy to predict:
// $100,000 equity, $5,000 margin and $10 commission under fixed-contract sizing, with 1,000 Monte
// Carlo samples at 95% confidence. Only two Monte Carlo statistics are given values: values[0]
// appears below as Total Net Profit 12,345.50, and values[33] as the minimum number of contracts,
// 1.
MarketSystem Futures(Lcid lcid = kLcidEnglishUS)
{
    MarketSystem ms;
    ms.Reset(1, 0, 0, 1, 0, 0);
    ms.accountLcid = lcid;
    Analysis& a = ms.analysis;
    a.startingEquity = 100000;
    a.initialMargin = 5000;
    a.commission = 10;
    a.psMethod = kPSFixedSize;
    a.mcSamples = 1000;
    a.mcConfidence = 95;
    // Reset comes before the two assignments so no other statistic carries a value into the
    // expected lines.
    a.statsMonteCarlo.Reset();
    a.statsMonteCarlo.values[0] = 12345.5;
    a.statsMonteCarlo.values[33] = 1;
    return ms;
}

// ---- Monte Carlo -------------------------------------------------------------------

TEST(MonteCarloReport, TradingParametersVerbatim)
{
    MarketSystem ms = Futures();
    // With the minimum size on and set to 2, the parameters read "No skipped trades. Trade at
    // least 2 contracts per trade."
    ms.analysis.minSizeOn = 1;
    ms.analysis.minSize = 2;
    Lines lines;
    // The directory is dropped from the path, so only "Breakout.keq" and the bracketed text after
    // it reach the bold title line.
    BuildMonteCarloReport(ms, ReportDocumentInfo{"/d/Breakout.keq", false, "Test"}, lines);
    const Lines expected = {
        "\\bMarket System: Breakout.keq (Test)",
        "\\s",
        "\\hTrading Parameters",
        "\\nInitial Account Equity: $100,000.00",
        "Trading Vehicle: Futures",
        "Initial Margin: $5,000.00",
        "Commissions and fees per contract per round-turn: $10.00",
        "Slippage per contract per round-turn: $0.00",
        "No skipped trades. Trade at least 2 contracts per trade.",
        "\\s",
        "Position Sizing Method: Fixed Contracts",
        "No. Contracts: 1",
        "Number of Monte Carlo Samples: 1,000",
        "\\s",
        "\\hKey Results at Select Confidence Levels",
        "\\t\\bConfidence (%)\\fNet Profit\\fRate of Return (%)\\fMax Drawdown\\fMax Drawdown "
        "(%)\\fReturn-DD Ratio\\fProfit Factor\\fMod. Sharpe Ratio\\fSharpe Ratio\\f",
    };
    // Only the first 16 lines are compared: the parameters block and the header of the key results
    // table, which opens with \t\b.
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + 16), expected);
}

TEST(MonteCarloReport, KeyResultsTableAndChosenLevel)
{
    MarketSystem ms = Futures();
    // mcKeyResults is read as [column][row]. Here [0][0] is the Net Profit of the first row
    // (50.0), [1][0] is its rate of return, and [2][28] is the Max Drawdown of the last row
    // (100.0).
    ms.analysis.mcKeyResults[0][0] = 1500;
    ms.analysis.mcKeyResults[1][0] = 1.5;
    // kKeyResultMissing prints as NA instead of a number. Every cell with no value set prints as
    // $0.00 or 0.000.
    ms.analysis.mcKeyResults[2][28] = kKeyResultMissing;
    Lines lines;
    BuildMonteCarloReport(ms, ReportDocumentInfo{}, lines);
    // This is the first data row. Its leading \n ends the bold that the header opened.
    const auto first = FindLine(lines, "\\n50.0\\f");
    ASSERT_NE(first, lines.end());
    EXPECT_EQ(*first,
              "\\n50.0\\f$1,500.00\\f1.500\\f$0.00\\f0.000\\f0.000\\f0.000\\f0.000\\f"
              "0.000\\f");
    // Eleven rows after 50.0 comes the 95.5 level, and row 28 (100.0) closes the table with \e.
    // That makes 29 confidence levels.
    EXPECT_EQ(*(first + 11),
              "95.5\\f$0.00\\f0.000\\f$0.00\\f0.000\\f0.000\\f0.000\\f0.000\\f"
              "0.000\\f");
    EXPECT_EQ(*(first + 28),
              "100.0\\f$0.00\\f0.000\\fNA\\f0.000\\f0.000\\f0.000\\f0.000\\f"
              "0.000\\f\\e");
    EXPECT_EQ(*(first + 29), "\\s");
    // After a blank line, a section follows for the chosen confidence of 95, printed with two
    // decimals. Its table opens with \t and holds two label/value pairs per line.
    EXPECT_EQ(*(first + 30), "\\hMonte Carlo Results at 95.00% Confidence");
    EXPECT_EQ(*(first + 31),
              "\\n\\tTotal Net Profit: $12,345.50\\fMinimum Number of Contracts: "
              "1\\f");
    // Not chronological: the table ends at the drawdown (%) row.
    EXPECT_EQ(lines[lines.size() - 2].rfind("Worst-Case Drawdown (%): ", 0), 0u);
    // The results table closes with \e on the second-to-last line, and a blank line follows it.
    EXPECT_EQ(lines[lines.size() - 2].substr(lines[lines.size() - 2].size() - 4), "\\f\\e");
    EXPECT_EQ(lines.back(), "\\s");
    // Annual profit/loss is left out when the sequence is not chronological.
    EXPECT_EQ(FindLine(lines, "Average Annual Profit/Loss"), lines.end());

    // With the sequence marked chronological, the table ends at Longest Drawdown and gains the
    // Average Annual Profit/Loss line.
    ms.sequence.chronological = 1;
    // The same vector is passed again. The checks below rely on the builder replacing its contents
    // rather than appending to them.
    BuildMonteCarloReport(ms, ReportDocumentInfo{}, lines);
    EXPECT_EQ(lines[lines.size() - 2].rfind("Longest Drawdown: ", 0), 0u);
    EXPECT_NE(FindLine(lines, "Average Annual Profit/Loss: "), lines.end());
    // After layout no line is wider than the key results table: Confidence plus eight metrics
    // gives 9 cells.
    Report r = test::LaidOut(lines);
    for (const ReportLine& l : r.lines())
        EXPECT_LE(l.cells.size(), 9u);
}

TEST(MonteCarloReport, StocksAndOptionalAnalyses)
{
    // The German locale swaps the separators (12.345,50), puts the euro sign after the amount, and
    // formats percentages as 50,00%.
    MarketSystem ms = Futures(kLcidGerman);
    Analysis& a = ms.analysis;
    // Vehicle 1 turns the report to stocks. Margin then shows as a minimum percentage, costs are
    // per share, and the result reads "Minimum Number of Shares".
    a.vehicle = 1;
    a.minMarginPercent = 50;
    // Round lots of 1000 add "Trade in units of 1.000 shares.", with the count grouped by the
    // German locale.
    a.roundLots = 1;
    a.lotSize = 1000;
    // The at-least analysis prints the metric name from the catalogue, the threshold and the 87.5
    // result as 87,50%.
    a.probAtLeastOn = 1;
    a.probAtLeastMetric = 0;
    a.probAtLeastValue = 10000;
    a.probAtLeastResult = 87.5;
    a.probLessThanOn = 1;
    a.probLessThanMetric = 105; // outside the catalogue: left out
    Lines lines;
    BuildMonteCarloReport(ms, ReportDocumentInfo{}, lines);
    EXPECT_EQ(lines[4], "Trading Vehicle: Stocks");
    EXPECT_EQ(lines[5], "Minimum Margin Requirement: 50,00%");
    EXPECT_EQ(lines[6], "Commissions and fees per share per round-turn: 10,00 €");
    EXPECT_NE(FindLine(lines, "Trade in units of 1.000 shares."), lines.end());
    EXPECT_NE(
        FindLine(lines, "\\n\\tTotal Net Profit: 12.345,50 €\\fMinimum Number of Shares: 1\\f"),
        lines.end());
    const Lines tail = {"\\s", "\\hOptional Analyses",
                        "\\nProbability that " + PerfStats::GetMetricName(0) +
                            " will be at least 10000,: 87,50%",
                        "\\s"};
    // The optional analyses close the report. Only the at-least probability appears, because the
    // less-than metric is outside the catalogue.
    EXPECT_EQ(Lines(lines.end() - 4, lines.end()), tail);
}

// ---- optimisation ------------------------------------------------------------------

OptimData AllTradesResult()
{
    // An all-trades result for the Net Profit objective whose figures show the rounding: 2.5
    // prints as 2.50, 123456.789 as 123456.79 with no grouping, and 23.456 as 23.46%.
    OptimData r;
    r.resultPresent = 1;
    r.startingEquity = 100000;
    r.initialMargin = 5000;
    r.commission = 10;
    r.objective = 0;
    r.optimalParameter = 2.5;
    r.objectiveAtOptimum = 123456.789;
    r.drawdownAtOptimum = 23.456;
    return r;
}

TEST(OptimizationReport, AllTradesWorkedExample)
{
    MarketSystem ms = Futures();
    ms.analysis.psMethod = kPSFixedRisk;
    // optimAllTrades is indexed by sizing method, and the report reads the entry of the current
    // psMethod.
    ms.analysis.optimAllTrades[kPSFixedRisk] = AllTradesResult();
    Lines lines;
    BuildOptimizationReport(ms, ReportDocumentInfo{}, lines);
    // The parameter name depends on the sizing method, so the expected lines take it from the same
    // function instead of hard-coding it.
    const std::string param = GetPSParamName(ms.analysis);
    const Lines expected = {
        "\\bMarket System",
        "\\s",
        "POSITION SIZING METHOD:   " + GetPSMethodName(ms.analysis),
        "OPTIMIZED PARAMETER:   " + param,
        "\\s",
        "\\hOptimal Results Over All Trades",
        "\\bANALYSIS SETTINGS:",
        "\\nInitial Account Equity: $100,000.00",
        "Trading Vehicle: Futures",
        "Initial Margin: $5,000.00",
        "Commissions and fees per contract per round-turn: $10.00",
        "Slippage per contract per round-turn: $0.00",
        "\\s",
        "Optimized for Net Profit.",
        "No constraint on max percent drawdown.",
        "Optimized over existing sequence of trades.",
        "\\s",
        "\\bRESULTS:",
        "\\nOptimal " + param + ": 2.50",
        "Net Profit at Optimum: 123456.79",
        "Max Percent Drawdown at Optimum: 23.46%",
        "\\s",
    };
    // The whole output is compared. There is no walk-forward section because walkForward is unset,
    // and the title has no name because the document info is empty.
    EXPECT_EQ(lines, expected);
}

TEST(OptimizationReport, NumberFormsOfOptimaAndObjectives)
{
    // Each case pairs a method and values with the text expected. A fixed-size optimum of 3 prints
    // as "3", a fixed-risk optimum of 1 as "1.0000" and one of 1.5 as "1.50". Objectives 0.5, 5
    // and 50 print as 0.5000, 5.000 and 50.00.
    struct Case {
        int method;
        double optimum;
        double objective;
        const char* optimumText;
        const char* objectiveText;
    };
    const Case cases[] = {
        {kPSFixedSize, 3, 0.5, "3", "0.5000"},
        {kPSFixedRisk, 1, 5, "1.0000", "5.000"},
        {kPSFixedRisk, 1.5, 50, "1.50", "50.00"},
    };
    for (const Case& c : cases) {
        MarketSystem ms = Futures();
        ms.analysis.psMethod = c.method;
        OptimData r = AllTradesResult();
        r.optimalParameter = c.optimum;
        r.objectiveAtOptimum = c.objective;
        ms.analysis.optimAllTrades[c.method] = r;
        Lines lines;
        BuildOptimizationReport(ms, ReportDocumentInfo{}, lines);
        EXPECT_EQ(lines[18], "\\nOptimal " + GetPSParamName(ms.analysis) + ": " + c.optimumText);
        EXPECT_EQ(lines[19], std::string("Net Profit at Optimum: ") + c.objectiveText);
    }
}

TEST(OptimizationReport, WalkForwardSectionAndLimits)
{
    MarketSystem ms = Futures();
    ms.analysis.psMethod = kPSFixedRisk;
    OptimData all = AllTradesResult();
    // Both results carry the open-positions limit, yet the count below shows the line is printed
    // once.
    all.openPositionsLimitOn = 1;
    all.openPositionsLimit = 4;
    OptimData walk = AllTradesResult();
    walk.walkForward = 1;
    walk.openPositionsLimitOn = 1;
    walk.openPositionsLimit = 4;
    // A 50-trade window over 3 windows makes window k cover trades k to k+49, shown as 1-50, 2-51
    // and 3-52.
    walk.optimisationWindow = 50;
    walk.walkForwardWindows = 3;
    walk.windowOptima = {0.5, 1, 2.25};
    walk.windowObjectives = {0.5, 5, 50};
    // Drawdowns print with two decimals: 12.345 becomes 12.35 and 0 becomes 0.00.
    walk.windowDrawdowns = {10, 12.345, 0};
    ms.analysis.optimAllTrades[kPSFixedRisk] = all;
    ms.analysis.optimWalkForward[kPSFixedRisk] = walk;
    Lines lines;
    BuildOptimizationReport(ms, ReportDocumentInfo{}, lines);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Limit number of open postions to 4."), 1);
    const auto max = FindLine(lines, "Max Percent Drawdown at Optimum: ");
    ASSERT_NE(max, lines.end());
    EXPECT_EQ(*(max + 1), "\\s");
    EXPECT_EQ(*(max + 2), "\\hWalk Forward Optimal Results");
    const auto header = FindLine(lines, "\\tWindow");
    ASSERT_NE(header, lines.end());
    // The window header opens with \t but no \b. The starred Trades column refers to the footnote
    // that follows the last row.
    EXPECT_EQ(*header,
              "\\tWindow\\f*Trades\\f" + GetPSMethodColumnName(ms.analysis) +
                  "\\fNet Profit\\fMax DD");
    EXPECT_EQ(*(header + 1), "\\n1\\f1-50\\f0.5000\\f0.5000\\f10.00");
    EXPECT_EQ(*(header + 2), "2\\f2-51\\f1.0000\\f5.000\\f12.35");
    // The last window row closes the table with \e.
    EXPECT_EQ(*(header + 3), "3\\f3-52\\f2.25\\f50.00\\f0.00\\e");
    EXPECT_EQ(*(header + 4), "* Trade numbers refer to optimized (in-sample) trade sequence.");
    EXPECT_EQ(lines.back(), "\\s");

    // Windows counted beyond the arrays are not read.
    ms.analysis.optimWalkForward[kPSFixedRisk].walkForwardWindows = 9;
    // Although nine windows are counted, the third row is still the one that closes the table.
    BuildOptimizationReport(ms, ReportDocumentInfo{}, lines);
    EXPECT_EQ(*(FindLine(lines, "\\tWindow") + 3), "3\\f3-52\\f2.25\\f50.00\\f0.00\\e");
}

TEST(OptimizationReport, NoResultsOrUnknownMethod)
{
    MarketSystem ms = Futures();
    Lines lines;
    // With no result stored for the current method, only six heading lines remain.
    BuildOptimizationReport(ms, ReportDocumentInfo{}, lines);
    EXPECT_EQ(lines.size(), 6u);
    // A method number outside the known set also yields the six lines, still ending with a blank
    // line.
    ms.analysis.psMethod = 99;
    BuildOptimizationReport(ms, ReportDocumentInfo{}, lines);
    EXPECT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines.back(), "\\s");
}

// ---- summary pane ------------------------------------------------------------------

TEST(SummaryRows, FixedRowsOptionsAndMetrics)
{
    MarketSystem ms = Futures();
    ms.analysis.statsAll.Reset();
    ms.analysis.statsAll.values[0] = 2500;
    std::string caption;
    Lines labels, values, descriptions;
    // Of the metric ids only 0 is in the catalogue. Ids 105 and -1 are dropped, so a single metric
    // row follows the fixed rows, and the caption is the name passed in.
    BuildSummaryRows(ms, "Breakout", {0, 105, -1}, caption, labels, values, descriptions);
    EXPECT_EQ(caption, "Breakout");
    EXPECT_EQ(labels,
              (Lines{"Position Sizing:", "No. Contracts:", "Starting Equity:",
                     PerfStats::GetMetricName(0)}));
    EXPECT_EQ(values, (Lines{"Fixed Contracts", "1", "$100,000.00", "$2,500.00"}));
    // Each label is given a description, in the same order.
    EXPECT_EQ(descriptions.size(), labels.size());
    EXPECT_EQ(descriptions[2],
              "The starting account size in currency units (e.g., dollars) entered in Setup.");

    // For stocks with round lots, the unit rows change wording. Each rule switched on below adds
    // its own row ahead of Starting Equity, and the empty metric list adds no metric row.
    Analysis& a = ms.analysis;
    a.vehicle = 1;
    a.roundLots = 1;
    a.lotSize = 1000;
    a.decreaseRuleOn = 1;
    a.profitLossRules.lossOn = 1;
    a.minSizeOn = 1;
    labels.clear();
    values.clear();
    descriptions.clear();
    BuildSummaryRows(ms, "B", {}, caption, labels, values, descriptions);
    EXPECT_EQ(
        labels,
        (Lines{"Position Sizing:", "No. Units:", "Trade in Units of:", "Equity Crossover Rule:",
               "Dependency Rule(s):", "No skipped trades", "Starting Equity:"}));
    EXPECT_EQ(values[2], "1,000 shares");
    // The "No skipped trades" row carries a single space as its value.
    EXPECT_EQ(values[5], " ");
}

} // namespace
} // namespace keq
