// The performance, significance, dependency and period-return reports.
#include <algorithm>

#include <gtest/gtest.h>

#include "engine/market_system.h"
#include "platform/date_text.h"
#include "reports/performance_report.h"
#include "reports/period_returns_report.h"
#include "reports/report_fixtures.h"
#include "reports/significance_reports.h"
#include "support/market_system_fixtures.h"

namespace keq {
namespace {

using Lines = std::vector<std::string>;
using test::D;
using test::T;

// An exact whole-line match found by linear search. A line that differs by one format code or
// separator does not match, so the expectations spell out every "\\f" and "\\e".
bool Has(const Lines& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Three dated trades (two long, one short) with hand-set statistics.
MarketSystem Small(Lcid lcid = kLcidEnglishUS)
{
    MarketSystem ms;
    // The P/Ls sum to 75 overall and 50 for the two longs, matching values[0] below. The dates
    // span D(1) to D(8), which the Trading Period row reports.
    test::LoadFreshTrades(ms,
                          {T().pl(100).dir(1).dates(D(1), D(2)),
                           T().pl(-50).dir(1).dates(D(3), D(4)),
                           T().pl(25).dir(-1).dates(D(5), D(8))},
                          1);
    ms.accountLcid = lcid;
    Analysis& a = ms.analysis;
    a.startingEquity = 10000;
    // All three records are reset, but only All and Long get hasTrades, so the expected header has
    // no Short column.
    for (PerfStats* s : {&a.statsAll, &a.statsLong, &a.statsShort})
        s->Reset();
    a.statsAll.hasTrades = 1;
    a.statsLong.hasTrades = 1;
    a.statsAll.values[0] = 75;
    a.statsLong.values[0] = 50;
    // The expected "Trades Not Taken" cells match 10 − 6 − 3 = 1 for All Trades and 2 − 1 − 1 = 0
    // for Long.
    a.statsAll.values[10] = 10;
    a.statsAll.values[8] = 6;
    a.statsAll.values[9] = 3;
    a.statsLong.values[10] = 2;
    a.statsLong.values[8] = 1;
    a.statsLong.values[9] = 1;
    // ReportMetricText renders values[73] inside the Trading Period parentheses in the first test.
    a.statsAll.values[73] = 7;
    // The Profit Factor check below relies on this value carrying no minus sign once printed.
    a.statsAll.values[3] = -1e-9; // rounds to zero
    return ms;
}

TEST(PerformanceReport, ColumnsRowsAndComputedCells)
{
    MarketSystem ms = Small();
    Lines lines;
    // A fixed date passed as now keeps the output independent of the clock.
    BuildPerformanceReport(ms, lines, OleDate::fromParts(2026, 1, 2));
    // The header opens the table ("\\t") as a heading row ("\\h") and has one column per record
    // that has trades.
    EXPECT_EQ(lines.front(), "\\t\\h  \\fAll Trades\\fLong\\f");
    EXPECT_EQ(lines[1], "\\nTotal Net Profit\\f$75.00\\f$50.00\\f");
    EXPECT_TRUE(Has(lines, "  Trades Not Taken\\f1\\f0\\f"));
    EXPECT_TRUE(Has(lines, "Starting Account Equity\\f$10,000.00\\f"));
    // The second operand accepts any row starting with this label, so only the row's presence is
    // checked and its values are not fixed.
    EXPECT_TRUE(Has(lines, "Max Number of Contracts\\f0\\f0\\f") ||
                std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
                    return l.rfind("Max Number of Contracts\\f", 0) == 0;
                }));
    // The expectation is built with the same formatters the report uses, so it follows locale
    // formatting instead of hard-coded date text.
    const std::string period = "Trading Period\\f" + FormatDateText(D(1), kLcidEnglishUS, 0) +
        " to " + FormatDateText(D(8), kLcidEnglishUS, 0) + " (" +
        ReportMetricText(ms.analysis.statsAll, 73, kLcidEnglishUS) + ")\\f";
    EXPECT_TRUE(Has(lines, period)) << period;
    EXPECT_TRUE(Has(lines, "\\hClosed Trade Drawdowns\\fAll Trades\\fLong\\f"));
    // The report ends with a spacer that closes the table ("\\s\\e"), followed by a bare spacer.
    EXPECT_EQ(lines[lines.size() - 2], "\\s\\e");
    EXPECT_EQ(lines.back(), "\\s");
    // A profit factor that rounds to zero shows no sign.
    const auto pf = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.rfind("Profit Factor\\f", 0) == 0;
    });
    ASSERT_NE(pf, lines.end());
    EXPECT_EQ(pf->find('-'), std::string::npos) << *pf;

    // Every row has the same cells: label plus one per column, or the All
    // Trades cell alone on the rows that only it has.
    Report r = test::LaidOut(lines);
    // test::LaidOut parses the coded lines into ReportLine cells with table start and end flags.
    // The end flag sits on the "\\s\\e" line.
    EXPECT_TRUE(r.lines().front().tableStart);
    EXPECT_TRUE(r.lines()[lines.size() - 2].tableEnd);
    for (const ReportLine& l : r.lines())
        EXPECT_TRUE(l.cells.empty() || l.cells.size() == 2 || l.cells.size() == 3);
}

TEST(PerformanceReport, UndatedTradesDropTheDatedRowsAndStocksSayShares)
{
    MarketSystem ms = Small();
    // Undated trades drop every row that needs dates. Vehicle 1 changes the wording to shares, and
    // clearing Long's flag leaves a single column.
    ms.sequence.chronological = 0;
    ms.analysis.vehicle = 1;
    ms.analysis.statsLong.hasTrades = 0;
    Lines lines;
    BuildPerformanceReport(ms, lines);
    EXPECT_EQ(lines.front(), "\\t\\h  \\fAll Trades\\f");
    for (const char* dated : {"Trading Period", "Average Length of Wins", "Date of Max Risk",
                              "Average Annual Profit/Loss", "Longest Drawdown"})
        EXPECT_FALSE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.find(dated) != std::string::npos;
        })) << dated;
    const auto ruin = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.rfind("Risk of Ruin\\f", 0) == 0;
    });
    ASSERT_NE(ruin, lines.end());
    // Without the dated rows, Risk of Ruin ends its section and is followed directly by the spacer
    // and the drawdown header.
    EXPECT_EQ(*(ruin + 1), "\\s");
    EXPECT_EQ(*(ruin + 2), "\\hClosed Trade Drawdowns\\fAll Trades\\f");
    EXPECT_EQ(lines[lines.size() - 3], "\\s"); // after the last Trades in Drawdown row
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.rfind("Total Number of Shares\\f", 0) == 0;
    }));
}

TEST(PerformanceReport, TradingPeriodOutsideTheTradesShowsNow)
{
    MarketSystem ms = Small();
    // This index lies past the three loaded trades, so the period's end is taken from now.
    ms.sequence.lastIndex = 99;
    const OleDate now = OleDate::fromParts(2026, 1, 2, 9, 30, 0);
    Lines lines;
    BuildPerformanceReport(ms, lines, now);
    const std::string end = " to " + FormatDateText(now, kLcidEnglishUS, 0) + " (";
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
        return l.rfind("Trading Period\\f", 0) == 0 && l.find(end) != std::string::npos;
    }));
}

TEST(PerformanceReport, RecordWithoutValuesReadsZero)
{
    MarketSystem ms;
    ms.Reset(1, 0, 0, 1, 0, 0);
    // Even so, the single All Trades column must print $0.00 for Total Net Profit.
    ms.analysis.statsAll = PerfStats(); // never reset: no values
    Lines lines;
    BuildPerformanceReport(ms, lines);
    EXPECT_EQ(lines[1], "\\nTotal Net Profit\\f$0.00\\f");
}

// ---- significance test ----------------------------------------------------------

Analysis Tested()
{
    Analysis a;
    // The analysis starts from cleared fields, and the t-test results below are set by hand
    // instead of computed.
    a.Reset(false);
    a.tTestDone = 1;
    a.tTestRules = 3;
    // The expected text shows this index as 95.00%, which is read through the report's table of
    // confidence levels.
    a.tTestConfidenceIndex = 4;
    a.tTestHalfWidth = 80.25;
    a.tTestProbability = 97.35;
    a.tTestDegreesOfFreedom = 96;
    // Wins of 60 and losses of 40 give the expected "Number of Trades: 100".
    a.statsAll.values[8] = 60;
    a.statsAll.values[9] = 40;
    // An average trade of 125.5 with a half-width of 80.25 gives a worst case of 125.50 − 80.25 =
    // $45.25.
    a.statsAll.values[28] = 125.5;
    return a;
}

TEST(SignificanceReport, WorkedExampleVerbatim)
{
    Lines lines;
    BuildSignificanceTestReport(Tested(), lines);
    const Lines expected = {
        "\\hSignificance Test Settings",
        "\\nNumber of rules and/or restrictions in trading system or method: 3",
        "Confidence level for confidence intervals around average trade: 95.00%",
        "\\s",
        "\\hSignificance Test Results",
        "\\nNumber of Trades: 100",
        "Number of Degrees of Freedom: 96",
        "Average trade at 95.00% confidence: $125.50 +/- 80.25",
        "Worst-case average trade at 95.00% confidence: $45.25",
        "Probability that average trade is greater than zero: 97.35%",
        "\\s",
        "\\b>Trades pass statistical significance test at specified confidence level<",
        "\\s",
    };
    // The whole report is compared, so any added, dropped or reordered line fails. The pass banner
    // appears here with a positive worst case.
    EXPECT_EQ(lines, expected);
}

TEST(SignificanceReport, NotProfitableBeyondTableAndNotRun)
{
    Analysis a = Tested();
    // 50 − 50 puts the worst-case average at exactly zero, which prints $0.00 and the "may not be
    // profitable" banner.
    a.statsAll.values[28] = 50;
    a.tTestHalfWidth = 50;
    // A negative probability prints as "> 99.95%", the top of the confidence table, instead of as
    // a number.
    a.tTestProbability = -100;
    a.tTestConfidenceIndex = 99; // out of the table: kept inside it
    Lines lines;
    BuildSignificanceTestReport(a, lines);
    // Index 99 is clamped to the last table entry, 99.95%, which also labels the worst-case row.
    EXPECT_EQ(lines[2], "Confidence level for confidence intervals around average trade: 99.95%");
    EXPECT_EQ(lines[8], "Worst-case average trade at 99.95% confidence: $0.00");
    EXPECT_EQ(lines[9], "Probability that average trade is greater than zero: > 99.95%");
    EXPECT_EQ(lines[11], "\\b<System/method may not be profitable at specified confidence level>");
    // With tTestDone cleared, the report collapses to a bold notice and a spacer that replace the
    // earlier lines.
    a.tTestDone = 0;
    BuildSignificanceTestReport(a, lines);
    EXPECT_EQ(lines, (Lines{"\\bSignificance test results not available.", "\\s"}));
}

// ---- dependency -----------------------------------------------------------------

Analysis RunsTested()
{
    Analysis a;
    a.Reset(false);
    // runsTestDone lets the full report print, and a dependencySign of 1 prints "Positive".
    a.runsTestDone = 1;
    a.dependencySign = 1;
    a.runsConfidence = 99.99;
    a.runsTotal = 40;
    a.runsOfWins = 20;
    a.runsOfLosses = 20;
    // Run lengths of 1.55 and 2.25 print with one decimal, as 1.6 and 2.2.
    a.avgWinRunLength = 1.55;
    a.avgLossRunLength = 2.25;
    return a;
}

TEST(DependencyReport, AllTradesAndWindows)
{
    Analysis a = RunsTested();
    a.slidingWindowsOn = 1;
    a.windowLength = 50;
    // Three windows are prepared here, and the signs and confidences below fill them.
    a.AllocateWindows(3);
    a.windowSigns = {1, -1, 1};
    // The number of decimals depends on the value: 97.5 and 99.99 print with two, and 99.995 with
    // four.
    a.windowConfidence = {97.5, 99.99, 99.995};
    Lines lines;
    BuildDependencyReport(a, lines);
    const Lines expected = {
        "\\hDependency Analysis Results for All Trades",
        "\\bDependency:  Positive",
        "\\s",
        "\\nConfidence Level: 99.9900%",
        "Total Number of Runs: 40",
        "Number of Runs of Wins: 20",
        "Number of Runs of Losses: 20",
        "Average Length of Winning Runs: 1.6",
        "Average Length of Losing Runs: 2.2",
        "\\s",
        "\\hDependency Analysis Results for Sliding Windows",
        "\\t\\bWindow\\fTrades\\fDependency\\fConfidence(%)\\f",
        "\\n1\\f1-50\\fPositive\\f97.50\\f",
        "2\\f2-51\\fNegative\\f99.99\\f",
        "3\\f3-52\\fPositive\\f99.9950\\f\\e",
        "\\s",
    };
    // Window i covers trades i through i + windowLength − 1, so window 3 with length 50 is 3-52.
    // The last row carries the table-end code.
    EXPECT_EQ(lines, expected);
}

TEST(DependencyReport, WindowTableIsAlwaysClosedAndBounded)
{
    Analysis a = RunsTested();
    a.slidingWindowsOn = 1;
    a.windowLength = 10;
    Lines lines;
    // With sliding windows on but no windows, the header alone is emitted and closed with "\\e",
    // so the table is never left open.
    BuildDependencyReport(a, lines); // no windows
    EXPECT_EQ(lines[lines.size() - 2], "\\t\\bWindow\\fTrades\\fDependency\\fConfidence(%)\\f\\e");
    EXPECT_EQ(lines.back(), "\\s");

    a.windowCount = 5; // more than the arrays hold
    a.windowSigns = {1};
    a.windowConfidence = {60};
    BuildDependencyReport(a, lines);
    // Only one row prints, since the arrays hold one entry although windowCount says 5.
    EXPECT_EQ(lines[lines.size() - 2], "\\n1\\f1-10\\fPositive\\f60.00\\f\\e");

    a.slidingWindowsOn = 0;
    BuildDependencyReport(a, lines);
    // Turning windows off leaves the ten all-trades lines: the heading, the dependency line, a
    // spacer, six statistics and a spacer.
    EXPECT_EQ(lines.size(), 10u);
    a.runsTestDone = 0;
    BuildDependencyReport(a, lines);
    EXPECT_EQ(lines, (Lines{"\\bDependency analysis results not available.", "\\s"}));
}

// ---- period returns -------------------------------------------------------------

PeriodRes Period(OleDate end, double equity, double addWith, double trades)
{
    // The four arguments vary per period and the other fields are constant. Their averages
    // therefore equal the constants and their deviations are zero.
    PeriodRes r;
    r.periodEnd = end;
    r.endEquity = equity;
    r.addWith = addWith;
    r.trades = trades;
    r.maxDD = 100;
    r.maxDDPct = 1;
    r.winPct = 50;
    r.profitFactor = 2;
    r.sharpe = 1.5;
    return r;
}

TEST(PeriodReturnsReport, HandWorkedAnnualTable)
{
    MarketSystem ms = Small();
    // Rows print newest first, so 2021 comes before 2020.
    ms.analysis.statsAll.annual = {Period(OleDate::fromParts(2020, 12, 31), 11000, 0, 4),
                                   Period(OleDate::fromParts(2021, 12, 31), 12000, -1000, 6)};
    Lines lines;
    BuildPeriodReturnsReport(ms, lines);
    // 2020: net 1,000 (10% of 10,000); 2021: net 12,000 + 1,000 - 11,000 =
    // 2,000, 18.18%. Means 1,500 / 14.09; deviations 707.11 / 5.785.
    const Lines expected = {
        "\\hAnnual Returns",
        "\\t\\bYear\\fNet Profit\\fAdd/With\\fEnd Equity\\fReturn(%)\\fDrawdown\\fDrawdown(%)\\f"
        "Trades\\fWins(%)\\fP Fac\\fSharpe\\f",
        "\\n2021\\f$2,000.00\\f($1,000.00)\\f$12,000.00\\f18.18\\f$100.00\\f1.000\\f6\\f50.00\\f"
        "2.000\\f1.500\\f",
        "\\n2020\\f$1,000.00\\f$0.00\\f$11,000.00\\f10.00\\f$100.00\\f1.000\\f4\\f50.00\\f"
        "2.000\\f1.500\\f",
        "\\s",
        "\\bAve\\f$1,500.00\\f($500.00)\\f$11,500.00\\f14.09\\f$100.00\\f1.000\\f5.000\\f50.00\\f"
        "2.000\\f1.500\\f",
        "SD\\f$707.11\\f$707.11\\f$707.11\\f5.785\\f$0.00\\f0.000\\f1.414\\f0.000\\f0.000\\f"
        "0.000\\f\\e",
        "\\s",
        "\\hMonthly Returns",
    };
    // The first nine lines cover the annual table and the Monthly heading. lines[9], the monthly
    // column header, is not compared.
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + 9), expected);
    // Empty monthly table: header, spacer, zero average and deviation rows.
    EXPECT_EQ(lines[10], "\\s");
    // An empty table still prints an average row, starting at $0.00.
    EXPECT_EQ(lines[11].rfind("\\bAve\\f$0.00\\f", 0), 0u);
    // The deviation row closes the empty monthly table.
    EXPECT_EQ(lines[12].substr(lines[12].size() - 4), "\\f\\e");
}

TEST(PeriodReturnsReport, UndatedTablesAreHeadersOnly)
{
    MarketSystem ms = Small();
    // Undated trades reduce each of the four tables to a heading, a column header, "\\e" and a
    // spacer, 16 lines in all, although an annual period exists.
    ms.sequence.chronological = 0;
    ms.analysis.statsAll.annual = {Period(OleDate::fromParts(2020, 12, 31), 11000, 0, 4)};
    Lines lines;
    BuildPeriodReturnsReport(ms, lines);
    ASSERT_EQ(lines.size(), 16u);
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(lines[t * 4 + 2], "\\e");
        EXPECT_EQ(lines[t * 4 + 3], "\\s");
    }
    // The monthly header lacks the Sharpe column that the annual header has.
    EXPECT_EQ(lines[5],
              "\\t\\bMonth\\fNet Profit\\fAdd/With\\fEnd Equity\\fReturn(%)\\fDrawdown\\f"
              "Drawdown(%)\\fTrades\\fWins(%)\\fP Fac\\f");
}

TEST(PeriodReturnsReport, LabelsAndCommaLocale)
{
    MarketSystem ms = Small(kLcidGerman);
    ms.analysis.startingEquity = 0;
    PerfStats& s = ms.analysis.statsAll;
    // Saturday 2 January 2021: its week began on Sunday 27 December 2020.
    s.weekly = {Period(OleDate::fromParts(2021, 1, 2), 500, 0, 1),
                Period(OleDate::fromParts(2021, 1, 9), 700, 0, 1)};
    s.monthly = {Period(OleDate::fromParts(2021, 3, 31), 1234.5, 0, 1)};
    s.daily = {Period(OleDate::fromParts(2021, 3, 5), 10, 0, 1)};
    Lines lines;
    BuildPeriodReturnsReport(ms, lines);
    auto row = [&](const std::string& start) { return test::FindLine(lines, start); };
    // Starting equity 0: the first return is 0; the second uses 500.
    ASSERT_NE(row("\\n1/1/2021\\f"), lines.end());
    // The week ending 2 January is labelled 1/1/2021, and the next week 1/3/2021. Dates stay
    // month-first in German, while amounts use German separators and the euro sign.
    EXPECT_EQ(*row("\\n1/1/2021\\f"),
              "\\n1/1/2021\\f500,00 €\\f0,00 €\\f500,00 €\\f0,000\\f"
              "100,00 €\\f1,000\\f1\\f50,00\\f2,000\\f");
    // The second week nets 700 − 500 = 200, which is 200 / 500 = 40,00 percent.
    EXPECT_NE(row("\\n1/3/2021\\f200,00 €\\f0,00 €\\f700,00 €\\f40,00\\f"), lines.end());
    // Months are labelled month-year, and 1,234.5 prints with a dot as the thousands separator.
    EXPECT_NE(row("\\n3-2021\\f1.234,50 €\\f"), lines.end());
    EXPECT_NE(row("\\n3/5/2021\\f10,00 €\\f"), lines.end());
}

} // namespace
} // namespace keq
