// Portfolio optimisation and Monte Carlo reports, equity table, summary
// rows and correlation tables.
#include <algorithm>

#include <gtest/gtest.h>

#include "engine/ps_texts.h"
#include "platform/date_text.h"
#include "portfolio/portfolio_fixtures.h"
#include "reports/portfolio_monte_carlo_report.h"
#include "reports/portfolio_optimisation_report.h"
#include "reports/portfolio_tables_report.h"
#include "reports/report_fixtures.h"
#include "reports/settings_report.h"

namespace keq {
namespace {

using Lines = std::vector<std::string>;
using test::D;
using test::Dated;
using test::FindLine;

// Three members in locale 1033: two dated, one without trades.
void Members(Portfolio& pf)
{
    // Three members on $100,000. Member 0 has a winning and a losing dated trade, member 1 has one
    // trade at fixed size 2, and member 2 has no trades at fixed size 3. Each Dated value gives
    // the profit, then the entry day and the exit day.
    test::Build(pf,
                {test::MemberSetup({Dated(100, 1, 2), Dated(-50, 3, 4)}),
                 test::MemberSetup({Dated(30, 2, 5)}, 1, kPSFixedSize, 2.0),
                 test::MemberSetup({}, 1, kPSFixedSize, 3.0)},
                100000);
    pf.combined.accountLcid = kLcidEnglishUS;
    for (MarketSystem& m : pf.members)
        m.accountLcid = kLcidEnglishUS;
    // The paths mix both separator styles. The reports show only the part after the last separator
    // of either kind: a.keq, b.keq, c.keq.
    pf.settings.Member(0).path = "C:\\Data\\a.keq";
    pf.settings.Member(1).path = "/home/u/b.keq";
    pf.settings.Member(2).path = "C:\\x\\c.keq";
    // Only member 0 has a description. The others are empty, so the Monte Carlo table shows their
    // path instead and the correlation legend leaves the cell blank.
    pf.members[0].name = "Alpha";
    pf.members[1].name = "";
    pf.members[2].name = "";
}

// ---- optimisation -----------------------------------------------------------------

TEST(PortfolioOptimizationReport, SettingsResultsAndMemberTable)
{
    Portfolio pf;
    Members(pf);
    PortOptData& r = pf.optData;
    r.startingEquity = 50000;
    r.noSkippedTrades = 1;
    r.marginLimitOn = 1;
    r.marginLimit = 40;
    r.memberDependencyOff = 1;
    // Objective 2 prints as "Optimized for Profit Factor."
    r.objective = 2;
    r.useMonteCarlo = 1;
    r.monteCarloSamples = 2000;
    r.fitness = 1.23456;
    r.maxDrawdown = 12.5;
    // A system count equal to the three members allows the "started at current position sizing
    // values" line and the member table. The next test shows both vanish when the counts differ.
    r.systemCount = 3;
    // Method 42 is outside the method table, so member 3 shows "Unknown" with an NA parameter.
    r.memberMethods = {kPSFixedSize, kPSUndefined, 42};
    // Member 0's stored parameter of 4 is what its row must show.
    pf.settings.Member(0).parameters[kMSFirstOptimisedRow][kPSFixedSize] = 4;
    Lines lines;
    BuildPortfolioOptimizationReport(pf, ReportDocumentInfo{"Growth.keqport", true, ""}, 40000,
                                     lines);
    // A reset analysis is used to build the expected parameter text through GetPSSummaryText, so
    // the test doesn't repeat that wording.
    Analysis judged;
    judged.Reset(false);
    judged.psMethod = kPSFixedSize;
    const Lines expected = {
        "\\bPortfolio: Growth.keqport",
        "\\s",
        "\\hAnalysis Settings",
        "\\nInitial Account Equity: $50,000.00",
        "Refer to market systems for margins, costs, and fees.",
        "\\s",
        "No skipped trades. Trade at least one shr/cntr per trade.",
        "Skip trade if total allocated margin would exceed 40.00% of equity.",
        "All dependency rules in individual market system files deactivated.",
        "\\s",
        "Optimized for Profit Factor.",
        "No constraint on max percent drawdown.",
        "Optimized using Monte Carlo analysis.",
        "Confidence Level for Monte Carlo Analysis: 95.00%",
        "Number of Monte Carlo Samples: 2,000",
        "Optimization started at current position sizing values.",
        "\\s",
        "Population Size: 100",
        "Number of Generations: 100",
        "Crossover Percentage: 60.00%",
        "Mutation Percentage: 50.00%",
        "\\s",
        "\\hOptimization Results",
        "\\nFitness at Optimum: 1.235",
        "Max Percent Drawdown at Optimum: 12.50%",
        "\\s",
        "\\t\\b \\fMarket System\\fSizing Method\\fOptimal Parameter\\f",
        "\\n1\\fa.keq\\fFixed Contracts\\f" +
            GetPSSummaryText(judged, kPSFixedSize, 4, 0, 0, kLcidEnglishUS) + "\\f",
        "2\\fb.keq\\fUndefined\\f" +
            GetPSSummaryText(judged, kPSUndefined, 0, 0, 0, kLcidEnglishUS) + "\\f",
        "3\\fc.keq\\fUnknown\\fNA\\f\\e", // a stored method outside the table
        "\\s",
    };
    EXPECT_EQ(lines, expected);
}

TEST(PortfolioOptimizationReport, FitnessFormsVersionAndChangedMembers)
{
    Portfolio pf;
    Members(pf);
    const std::pair<double, const char*> fitness[] = {
        {0.5, "0.5000"}, {5, "5.000"}, {12, "12.00"}, {-1, "-1.0000"}};
    for (const auto& [f, text] : fitness) {
        pf.optData.fitness = f;
        // With the count no longer matching, the report ends right after the drawdown line.
        pf.optData.systemCount = 2; // the portfolio has three members now
        Lines lines;
        BuildPortfolioOptimizationReport(pf, ReportDocumentInfo{}, 35000, lines);
        EXPECT_NE(FindLine(lines, std::string("\\nFitness at Optimum: ") + text), lines.end()) << f;
        EXPECT_EQ(FindLine(lines, "Optimization started"), lines.end());
        EXPECT_EQ(lines[lines.size() - 2].rfind("Max Percent Drawdown at Optimum: ", 0), 0u);
        EXPECT_EQ(lines.back(), "\\s");
    }
}

// ---- Monte Carlo ------------------------------------------------------------------

TEST(PortfolioMonteCarloReport, TradingParametersAndResults)
{
    Portfolio pf;
    Members(pf);
    pf.combined.analysis.mcSamples = 500;
    pf.combined.analysis.statsMonteCarlo.Reset();
    // values[33] appears as "Minimum Position Size: 2", the portfolio's wording for the contract
    // count in the single-system report.
    pf.combined.analysis.statsMonteCarlo.values[33] = 2;
    Lines lines;
    BuildPortfolioMonteCarloReport(pf, ReportDocumentInfo{}, lines);
    Analysis judged;
    judged.Reset(false);
    judged.psMethod = kPSFixedSize;
    const Lines head = {
        "\\bPortfolio",
        "\\s",
        "\\hTrading Parameters",
        "\\nInitial Account Equity: $100,000.00",
        "Refer to market systems for margins, costs, and fees.",
        "\\s",
        "\\t\\b \\fMarket System\\fDescription\\fSizing Method\\fParameters\\f",
        "\\n1\\fa.keq\\fAlpha\\fFixed Contracts\\f" +
            GetPSSummaryText(judged, kPSFixedSize, 1, 0, 0, kLcidEnglishUS) + "\\f",
        "2\\fb.keq\\f/home/u/b.keq\\fFixed Contracts\\f" +
            GetPSSummaryText(judged, kPSFixedSize, 2, 0, 0, kLcidEnglishUS) + "\\f",
        // No description: the path with its backslashes doubled; no trades:
        // no parameters.
        "3\\fc.keq\\fC:\\\\x\\\\c.keq\\fFixed Contracts\\fNA\\f\\e",
        "Number of Monte Carlo Samples: 500",
        "\\s",
        "\\hKey Results at Select Confidence Levels",
    };
    // The first 13 lines cover the parameters block and the member table with its description
    // column.
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + 13), head);
    EXPECT_NE(FindLine(lines, "\\n\\tTotal Net Profit: $0.00\\fMinimum Position Size: 2\\f"),
              lines.end());
    EXPECT_NE(FindLine(lines, "Final Account Equity: $0.00\\fMaximum Position Size: 0\\f"),
              lines.end());
    EXPECT_EQ(lines.back(), "\\s");
    Report r = test::LaidOut(lines);
    // Layout undoes the markup escaping, so the third member's description cell holds the path
    // with single backslashes.
    EXPECT_EQ(r.lines()[9].cells[2], "C:\\x\\c.keq");

    // An active open-position limit inserts a blank line and the limit line right after the member
    // table, ahead of the sample count.
    pf.combined.analysis.openPositionLimitOn = 1;
    pf.combined.analysis.maxOpenPositions = 2;
    BuildPortfolioMonteCarloReport(pf, ReportDocumentInfo{}, lines);
    EXPECT_EQ(lines[10], "\\s");
    EXPECT_EQ(lines[11], "Limit number of open postions to 2.");
}

// ---- equity table -----------------------------------------------------------------

// The combined run of the three trades: member 0's two and member 1's one,
// member 0 trading in lots of 10.
void CombinedRun(Portfolio& pf)
{
    MarketSystem& c = pf.combined;
    const int n = c.sequence.orderLength;
    // The combined run must hold the three dated trades from Members before the per-trade arrays
    // are filled.
    ASSERT_EQ(n, 3);
    // The two maps send combined trades 0, 1 and 2 to member 0 trade 0, member 1 trade 0 and
    // member 0 trade 1.
    pf.memberOfTrade = {0, 1, 0};
    pf.positionInMember = {0, 0, 1};
    pf.members[0].analysis.roundLots = 1;
    pf.members[0].analysis.lotSize = 10;
    // The symbol holds a backslash and angle brackets. The expected row shows the backslash
    // doubled and the brackets untouched.
    pf.members[0].sequence.trades[0].symbol = "<i>x\\ty";
    pf.members[0].sequence.trades[1].tradeType = TradeCostFee;
    // Four equity points: the start plus one per trade.
    c.pointCount = 4;
    const double net[] = {100, 30, -50};
    c.equityCurve[0] = 100000;
    for (int i = 0; i < n; ++i) {
        c.tradeNetProfits[i] = net[i];
        c.tradeUnits[i] = 20;
        c.tradeCommissions[i] = 1;
        // The curve runs 100,000 → 100,100 → 100,130 → 100,080, the values in the Equity column.
        c.equityCurve[i + 1] = c.equityCurve[i] + net[i];
    }
    // Only the last point has a drawdown, printed as 50.00 and 0.04998.
    c.pointDrawdowns[3] = 50;
    c.pointDrawdownPercents[3] = 0.049981;
}

TEST(PortfolioEquityTable, RowsFromMembersAndCombinedRun)
{
    Portfolio pf;
    Members(pf);
    CombinedRun(pf);
    Lines lines;
    BuildPortfolioEquityTable(pf, lines);
    // The six lines are a lead line, the bold header, three trade rows and a closing blank.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[1],
              "\\t\\bTrade\\fSymbol\\fType\\fMarket System\\fEntry Date\\fEntry Price\\f"
              "Exit Date\\fExit Price\\fPL\\fRisk\\fPS Method\\fPos Size\\fCosts\\f"
              "Pos PL\\fMargin\\fDrawdown\\fDrawdown(%)\\fEquity\\f");
    const std::string method = GetPSMethodShortName(kPSFixedSize);
    auto date = [](int day) { return FormatDateText(D(day), kLcidEnglishUS, 0); };
    // Per lot of 10 units for member 0's regular trade.
    EXPECT_EQ(lines[2],
              "\\n1\\f<i>x\\\\ty\\fRegular\\f(1) a.keq\\f" + date(1) + "\\f\\f" + date(2) +
                  "\\f\\f1,000.00\\fNA\\f" + method +
                  "\\f20\\f1.00\\f100.00\\f0.00\\f0.00\\f0.000\\f100,100.00\\f");
    // Only the opening of row 2 is checked. The member number in brackets is 1-based, and a trade
    // with no symbol shows five spaces.
    EXPECT_EQ(lines[3].rfind("2\\f     \\fRegular\\f(2) b.keq\\f" + date(2) + "\\f\\f" + date(5) +
                                 "\\f\\f30.00\\f",
                             0),
              0u)
        << lines[3];
    // A fee shows its own amount and no costs.
    EXPECT_EQ(lines[4],
              "3\\f     \\fCost/Fee\\f(1) a.keq\\f" + date(3) + "\\f\\f" + date(4) +
                  "\\f\\f-50.00\\fNA\\f" + method +
                  "\\f20\\f0.00\\f-50.00\\f0.00\\f50.00\\f0.04998\\f100,080.00\\f\\e");
    EXPECT_EQ(lines[5], "\\s");
}

TEST(PortfolioEquityTable, MissingMapsAndNoTrades)
{
    Portfolio pf;
    Members(pf);
    CombinedRun(pf);
    // The maps cover only the first combined trade, and that trade's position lies beyond member
    // 0's trades. Row 1 then shows no symbol and the passed-in date, while row 2 has no map and
    // shows "(0) " with no name.
    pf.memberOfTrade = {0};
    pf.positionInMember = {7}; // outside member 0's order
    const OleDate now = OleDate::fromParts(2026, 1, 2);
    Lines lines;
    BuildPortfolioEquityTable(pf, lines, now);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[2].rfind("\\n1\\f     \\fRegular\\f(1) a.keq\\f" +
                                 FormatDateText(now, kLcidEnglishUS, 0) + "\\f\\f",
                             0),
              0u)
        << lines[2];
    EXPECT_NE(lines[3].find("\\f(0) \\f"), std::string::npos) << lines[3];

    Portfolio empty;
    // An empty portfolio gives three lines, and its header line closes the table itself.
    BuildPortfolioEquityTable(empty, lines);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1].substr(lines[1].size() - 2), "\\e");
}

TEST(PortfolioSummaryRows, DisplayedSystemAndMetrics)
{
    Portfolio pf;
    Members(pf);
    pf.combined.analysis.statsAll.Reset();
    pf.combined.analysis.statsAll.values[0] = 10;
    pf.members[1].analysis.statsAll.Reset();
    pf.members[1].analysis.statsAll.values[0] = 20;
    pf.members[1].analysis.stopRuleOn = 1;
    std::string caption;
    Lines labels, values, descriptions;
    // Metric 200 is dropped. In the default display mode the values come from the combined system
    // ($10.00), with no rule rows.
    BuildPortfolioSummaryRows(pf, "P", {0, 200}, caption, labels, values, descriptions);
    EXPECT_EQ(labels, (Lines{"Starting Equity:", PerfStats::GetMetricName(0)}));
    EXPECT_EQ(values, (Lines{"$100,000.00", "$10.00"}));

    // In display mode 0 with member 1 selected, that member's values are shown: its stop rule as
    // "Equity Crossover Rule: In Effect" and its $20.00.
    pf.settings.displayMode = 0;
    pf.settings.SetChartSelected(1, 1);
    labels.clear();
    values.clear();
    descriptions.clear();
    BuildPortfolioSummaryRows(pf, "P", {0}, caption, labels, values, descriptions);
    EXPECT_EQ(labels,
              (Lines{"Equity Crossover Rule:", "Starting Equity:", PerfStats::GetMetricName(0)}));
    EXPECT_EQ(values, (Lines{"In Effect", "$100,000.00", "$20.00"}));
    EXPECT_EQ(descriptions.size(), 3u);
}

// ---- correlations -----------------------------------------------------------------

TEST(CorrelationReport, TablesResetPerTableAndIndexesChecked)
{
    Portfolio pf;
    Members(pf);
    // Each entry is a value and two member indexes. A pair fills both of its cells, -99 shows as
    // NA, and the diagonal is always 1.000.
    pf.dailyCorrelations = {{0.5, 0, 1}, {-99, 0, 2}, {0.25, 1, 2}};
    // Monthly: empty, so nothing of the daily table may show through.
    pf.annualCorrelations = {{0.75, 0, 7}, {0.125, 2, 1}}; // one index out of range
    // Of the annual entries, the one naming index 7 is ignored, while (2, 1) fills the cell of
    // members 2 and 3.
    pf.detrendedCorrelations = {{0.1, 0, 1}, {0.1, 0, 2}, {0.1, 1, 2}, {0.1, 1, 0}}; // too many
    Lines lines;
    BuildCorrelationReport(pf, lines);
    const Lines legend = {
        "\\hCorrelation Tables",
        "\\s",
        "\\b\\t  \\fMarket System\\fDescription\\f",
        "\\n1\\fa.keq\\fAlpha\\f",
        "\\n2\\fb.keq\\f\\f",
        "\\n3\\fc.keq\\f\\f\\e",
        "\\s",
    };
    // The legend comes first: heading, blank line, bold header and one row per member, closed with
    // \e.
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + 7), legend);
    const Lines daily = {
        "\\bCorrelations Based on Daily Returns", "\\n\\t  \\f1\\f2\\f3\\f",
        "\\n1\\f1.000\\f0.5000\\fNA\\f",          "\\n2\\f0.5000\\f1.000\\f0.2500\\f",
        "\\n3\\fNA\\f0.2500\\f1.000\\f\\e",       "\\s",
    };
    EXPECT_EQ(Lines(lines.begin() + 7, lines.begin() + 13), daily);
    const Lines monthly = {
        "\\n1\\f1.000\\fNA\\fNA\\f",
        "\\n2\\fNA\\f1.000\\fNA\\f",
        "\\n3\\fNA\\fNA\\f1.000\\f\\e",
    };
    EXPECT_EQ(Lines(lines.begin() + 15, lines.begin() + 18), monthly);
    EXPECT_EQ(lines[21], "\\n1\\f1.000\\fNA\\fNA\\f");
    EXPECT_EQ(lines[22], "\\n2\\fNA\\f1.000\\f0.1250\\f");
    EXPECT_EQ(lines[28], "\\n2\\fNA\\f1.000\\fNA\\f"); // detrended list not current
    // The legend's 7 lines are followed by four tables of 6 lines each: title, header, three rows
    // and a blank.
    EXPECT_EQ(lines.size(), 7u + 4 * 6);
    // Every table is closed and laid out.
    Report r = test::LaidOut(lines);
    // The last laid-out line is the closing blank, so it has no cells.
    EXPECT_TRUE(r.lines().back().cells.empty());
}

TEST(CorrelationReport, NoMembers)
{
    Portfolio pf;
    Lines lines;
    BuildCorrelationReport(pf, lines);
    // With no members, the legend header closes at once.
    EXPECT_EQ(lines[2], "\\b\\t  \\fMarket System\\fDescription\\f\\e");
    EXPECT_EQ(lines[5], "\\n\\t  \\f\\e");
    // The legend then has four lines, and each of the four tables is a title, a header closed with
    // \e, and a blank.
    EXPECT_EQ(lines.size(), 4u + 4 * 3);
}

} // namespace
} // namespace keq
