/*
 * Checks the portfolio report builders, each of which fills a vector of markup lines from a
 * Portfolio: settings, performance, period returns and per-system results. Every test starts from
 * the three-member portfolio made by TwoMembers, sets the analysis fields the report reads, builds
 * the report, and then compares whole lines or finds lines by prefix with FindLine. The settings
 * test also lays its markup out, to show that escaped text in a member name stays inside one table
 * cell.
 */
#include "reports/portfolio_reports.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "engine/ps_texts.h"
#include "portfolio/portfolio_fixtures.h"
#include "reports/report_fixtures.h"
#include "reports/settings_report.h"

namespace keq {
namespace {

using Lines = std::vector<std::string>;
using test::Dated;
using test::FindLine;

// Two dated members and one without trades, in locale 1033.
void TwoMembers(Portfolio& pf)
{
    // Member 0 gets two dated trades, member 1 gets one and member 2 gets none. The last argument,
    // 100000, is the starting equity that the settings report shows as $100,000.00.
    test::Build(pf,
                {test::MemberSetup({Dated(100, 1, 2), Dated(-50, 3, 4)}),
                 test::MemberSetup({Dated(30, 2, 5)}, 1, kPSFixedSize, 2.0),
                 test::MemberSetup({}, 1, kPSFixedSize, 3.0)},
                100000);
    // The US locale on the combined account and on every member makes all money values come out in
    // dollars, as the expected lines assume.
    pf.combined.accountLcid = kLcidEnglishUS;
    for (MarketSystem& m : pf.members)
        m.accountLcid = kLcidEnglishUS;
    pf.settings.Member(0).path = "C:\\Data\\Growth.keq";
    pf.settings.Member(1).path = "/home/u/b.keq";
    pf.settings.Member(1).method = kPSUndefined;
    pf.settings.Member(2).path = "c.keq";
    // The name holds a literal backslash-t, which the report must escape so it is not read as a
    // table code; the expected row shows the backslash doubled.
    pf.members[0].name = "Core \\t mix";
    pf.members[1].name = "";
    // Vehicle 1 shows as Stocks; the other members keep the default, shown as Futures.
    pf.members[1].analysis.vehicle = 1;
}

TEST(PortfolioSettingsReport, TablesAndSentences)
{
    Portfolio pf;
    TwoMembers(pf);
    // Each enabled rule adds one sentence after the sizing table, quoting its value: 3 positions,
    // 50.00% margin and a 10-trade moving average.
    Analysis& c = pf.combined.analysis;
    c.openPositionLimitOn = 1;
    c.maxOpenPositions = 3;
    c.marginLimitOn = 1;
    c.marginLimitPercent = 50;
    c.stopRuleOn = 1;
    c.maLength = 10;
    pf.deactivateMemberCrossover = 1;
    pf.deactivateMemberDependency = 1;
    Lines lines;
    BuildPortfolioSettingsReport(pf, ReportDocumentInfo{"C:\\P\\Growth.keqport", false, "Core mix"},
                                 lines);
    // The expected parameters cell for member 0 comes from GetPSSummaryText on a freshly reset
    // fixed-size Analysis, so the test does not hard-code that text.
    Analysis scratch;
    scratch.Reset(false);
    scratch.psMethod = kPSFixedSize;
    const std::string summary = GetPSSummaryText(scratch, kPSFixedSize, 1, 0, 0, kLcidEnglishUS);
    const Lines expected = {
        "\\bPortfolio: Growth.keqport (Core mix)",
        "\\s",
        "\\hPortfolio Settings",
        "\\nStarting Equity: $100,000.00",
        "\\s",
        "\\t\\b \\fMarket System\\fVehicle\\fDescription\\fFile Location\\f",
        "\\n1\\fGrowth.keq\\fFutures\\fCore \\\\t mix\\fC:\\\\Data\\\\\\f",
        "2\\fb.keq\\fStocks\\f\\f/home/u/\\f", // an automatic title: empty
        "3\\fc.keq\\fFutures\\fNA\\f\\f\\e",
        "\\s",
        "\\hPosition Sizing Settings & Rules",
        "\\t\\b \\fMarket System\\fSizing Method\\fParameters\\f",
        "\\n1\\fGrowth.keq\\fFixed Contracts\\f" + summary + "\\f",
        "2\\fb.keq\\fUndefined\\fNA\\f",
        "3\\fc.keq\\fFixed Contracts\\fNA\\f\\e", // no trades: no parameters
        "\\s",
        "Limit number of open postions to 3.",
        "Skip trade if total allocated margin would exceed 50.00% of equity.",
        "Stop trading when equity crosses above moving average; resume on cross back.",
        "Length of moving average of equity curve: 10 trades.",
        "All crossover rules in market system files deactivated.",
        "All dependency rules in market system files deactivated.",
        "\\s",
    };
    EXPECT_EQ(lines, expected);
    // The description's "\t" stays text: the table keeps its rows.
    Report r = test::LaidOut(lines);
    EXPECT_TRUE(r.lines()[5].tableStart);
    EXPECT_FALSE(r.lines()[6].tableStart);
    EXPECT_EQ(r.lines()[6].cells[3], "Core \\t mix");
}

TEST(PortfolioSettingsReport, TitleLine)
{
    // With the second field false, the third field is shown: in parentheses after the file name,
    // or alone and escaped when the path is empty. With it true, only the file name, or nothing,
    // follows Portfolio.
    EXPECT_EQ(PortfolioTitleLine({"Growth.keqport", true, "x"}), "\\bPortfolio: Growth.keqport");
    EXPECT_EQ(PortfolioTitleLine({"", false, "C:\\temp"}), "\\bPortfolio: C:\\\\temp");
    EXPECT_EQ(PortfolioTitleLine({"", true, "x"}), "\\bPortfolio");
}

TEST(PortfolioPerformanceReport, PositionSizeRowsAndCombinedStatistics)
{
    Portfolio pf;
    TwoMembers(pf);
    // Reset zeroes every statistic first, so only values[0], shown as Total Net Profit, carries
    // 80.
    pf.combined.analysis.statsAll.Reset();
    pf.combined.analysis.statsAll.values[0] = 80;
    Lines lines;
    BuildPortfolioPerformanceReport(pf, lines);
    EXPECT_EQ(lines[0], "\\t\\h  \\fAll Trades\\f");
    EXPECT_EQ(lines[1], "\\nTotal Net Profit\\f$80.00\\f");
    EXPECT_NE(FindLine(lines, "Max Position Size\\f"), lines.end());
    EXPECT_NE(FindLine(lines, "Average Position Size\\f"), lines.end());
    // Position-size rows appear and the contract-count rows do not; the table closes on the
    // next-to-last line.
    EXPECT_EQ(FindLine(lines, "Total Number of Contracts"), lines.end());
    EXPECT_EQ(FindLine(lines, "Max Number of Contracts"), lines.end());
    EXPECT_EQ(lines[lines.size() - 2], "\\s\\e");
}

TEST(PortfolioPeriodReturnsReport, CombinedTables)
{
    Portfolio pf;
    TwoMembers(pf);
    PeriodRes year;
    // One annual period ending with equity 110,000 against the starting 100,000, so the row shows
    // a $10,000.00 gain and 10.00 percent.
    year.periodEnd = OleDate::fromParts(2021, 12, 31);
    year.endEquity = 110000;
    pf.combined.analysis.statsAll.annual = {year};
    pf.combined.sequence.chronological = 1;
    Lines lines;
    BuildPortfolioPeriodReturnsReport(pf, lines);
    EXPECT_EQ(lines[0], "\\hAnnual Returns");
    EXPECT_EQ(lines[2].rfind("\\n2021\\f$10,000.00\\f$0.00\\f$110,000.00\\f10.00\\f", 0), 0u);
}

TEST(SystemResultsReport, MeansDeviationsAndUndatedSharpe)
{
    Portfolio pf;
    TwoMembers(pf);
    // For each member, values[0] feeds Net Profit, values[10] feeds Trades and values[57] feeds
    // Sharpe. Member 2 is then made undated, so its Sharpe shows NA.
    const double profits[] = {1, 2, 6};
    for (int i = 0; i < 3; ++i) {
        PerfStats& s = pf.members[i].analysis.statsAll;
        s.Reset();
        s.values[0] = profits[i];
        s.values[10] = 1000 * (i + 1);
        s.values[57] = 1;
    }
    pf.members[2].sequence.chronological = 0;
    Lines lines;
    BuildSystemResultsReport(pf, lines);
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[1],
              "\\t\\bMarket System\\fNet Profit\\fReturn(%)\\fDrawdown\\fDrawdown(%)\\f"
              "Trades\\fAve Trade\\fWins(%)\\fP Fac\\fSharpe\\f");
    EXPECT_EQ(lines[2],
              "\\nGrowth.keq\\f$1.00\\f0.000\\f$0.00\\f0.000\\f1,000\\f$0.00\\f0.000\\f"
              "0.000\\f1.000\\f");
    EXPECT_EQ(lines[4],
              "\\nc.keq\\f$6.00\\f0.000\\f$0.00\\f0.000\\f3,000\\f$0.00\\f0.000\\f"
              "0.000\\fNA\\f");
    // Mean 3, deviation sqrt(14 / 2); trades 2,000 and 1,000 with 4
    // digits; the undated Sharpe counts as 0 over all three.
    EXPECT_EQ(lines[6],
              "\\bAve\\f$3.00\\f0.000\\f$0.00\\f0.000\\f2000.\\f$0.00\\f0.000\\f0.000\\f"
              "0.6667\\f");
    // The SD row divides by n - 1. The Sharpe values 1, 1 and 0 have mean 0.6667 and deviation
    // sqrt((1/9 + 1/9 + 4/9) / 2) = 0.5774.
    EXPECT_EQ(lines[7],
              "SD\\f$2.65\\f0.000\\f$0.00\\f0.000\\f1000.\\f$0.00\\f0.000\\f0.000\\f"
              "0.5774\\f\\e");

    // A portfolio with no members: the Ave row shows zeros, the Trades column in the three-decimal
    // form and the Sharpe as NA.
    Portfolio none;
    none.combined.accountLcid = kLcidEnglishUS;
    // lines still holds the earlier report here; the size check of 6 shows the builder replaces
    // its contents rather than appending.
    BuildSystemResultsReport(none, lines);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[3],
              "\\bAve\\f$0.00\\f0.000\\f$0.00\\f0.000\\f0.000\\f$0.00\\f0.000\\f0.000\\f"
              "NA\\f");
    EXPECT_EQ(lines[4].substr(lines[4].size() - 6), "NA\\f\\e");
}

} // namespace
} // namespace keq
