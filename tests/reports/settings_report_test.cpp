/*
 * Checks the settings report and the sentence builders it uses against verbatim text. Futures()
 * builds a new-document futures system with fixed account settings, and each test changes a few
 * fields before calling BuildSettingsReport, whose output replaces whatever lines held.
 * MarketSystemTitleLine, DescribeCrossoverRules and DescribeDependencyRules are called directly,
 * and the last two append to the lines they are given. The locale comes from accountLcid or an
 * explicit Lcid. In these tests it changes number and currency text, while the wording stays
 * English.
 */
#include "reports/settings_report.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "engine/ps_texts.h"

#include "engine/market_system.h"
#include "reports/report_fixtures.h"

namespace keq {
namespace {

using Lines = std::vector<std::string>;

// A futures system as a new document has it, in locale 1033, with the
// account settings of the worked example.
MarketSystem Futures(Lcid lcid = kLcidEnglishUS)
{
    MarketSystem ms;
    // Reset gives the state of a new document, and the account fields below then overwrite parts
    // of it.
    ms.Reset(1, 0, 0, 1, 0, 0);
    ms.accountLcid = lcid;
    Analysis& a = ms.analysis;
    a.vehicle = 0;
    a.startingEquity = 100000;
    a.initialMargin = 5000;
    a.commission = 10;
    // These side counts go with the expected "per round-turn" commission wording and "per side"
    // slippage wording.
    a.commissionSides = 1;
    a.slippage = 25;
    a.slippageSides = 2;
    a.slippagePerTrade = 1;
    a.psMethod = kPSFixedSize;
    a.fixedUnits = 1;
    // The expected report line doubles each backslash of this path, so the path is not read as
    // format codes.
    ms.tradesFilePath = "C:\\T\\a.txt";
    return ms;
}

TEST(SettingsReport, WorkedFuturesExampleVerbatim)
{
    MarketSystem ms = Futures();
    Lines lines;
    // This stale line is missing from the expected result, which shows that the report replaces
    // the contents of lines rather than appending.
    lines.push_back("left over");
    BuildSettingsReport(ms, ReportDocumentInfo{}, lines);
    const Lines expected = {
        "\\bMarket System",
        "\\s",
        "\\hAccount Settings",
        "\\nStarting Equity: $100,000.00",
        "Trading Vehicle: Futures",
        "Initial Margin: $5,000.00",
        "Commissions and fees per contract per round-turn: $10.00",
        "Slippage per trade per side: $25.00",
        "\\s",
        "\\hInput Data Settings",
        "\\nProfit/loss and risk calculated from P/L and risk inputs.",
        "Trades File: C:\\\\T\\\\a.txt",
        "\\s",
        "\\hPosition Sizing Settings & Rules",
        "\\nPosition Sizing Method: Fixed Contracts",
        "No. Contracts: 1",
        "\\s",
    };
    EXPECT_EQ(lines, expected);
}

TEST(SettingsReport, TitleLine)
{
    struct Case {
        ReportDocumentInfo doc;
        const char* line;
    };
    // The fields are path, flag and title. A true flag leaves the title out, an empty path shows
    // only the title, and otherwise the path's file name appears with the title in parentheses.
    const Case cases[] = {
        {{"", true, "ignored"}, "\\bMarket System"},
        {{"", false, "My System"}, "\\bMarket System: My System"},
        {{"C:\\docs\\Breakout.keq", false, "Test"}, "\\bMarket System: Breakout.keq (Test)"},
        {{"/home/u/Breakout.keq", true, "Test"}, "\\bMarket System: Breakout.keq"},
        // Outside text carries no codes: a "\t" in a title stays text.
        {{"/home/u/a\\tb.keq", false, "x\\t\\e"}, "\\bMarket System: tb.keq (x\\\\t\\\\e)"},
    };
    // Either slash counts as a path separator, so the backslash in "a\\tb.keq" leaves "tb.keq" as
    // the file name, while the title's backslashes are doubled.
    for (const Case& c : cases)
        EXPECT_EQ(MarketSystemTitleLine(c.doc), c.line);
    // After layout the doubled backslashes read back as the literal title text, and no table is
    // started.
    Report r = test::LaidOut({MarketSystemTitleLine({"", false, "x\\t\\e"})});
    EXPECT_FALSE(r.lines()[0].tableStart);
    EXPECT_EQ(r.lines()[0].cells[0], "Market System: x\\t\\e");
}

TEST(SettingsReport, StocksWithdrawalsAndSizeOptions)
{
    MarketSystem ms = Futures();
    Analysis& a = ms.analysis;
    a.vehicle = 1;
    a.minMarginPercent = 50;
    // A commissionIsPercent of 3 with a commission of 0.125 renders as a percentage of trade value
    // with four decimals.
    a.commissionIsPercent = 3;
    a.commission = 0.125;
    a.withdrawalsOn = 1;
    // With withdrawalIsAmount at 0, the amount shows as a percent of equity. Period 2 reads "every
    // quarter" here, and period 1 reads "every month" in the German test.
    a.withdrawalIsAmount = 0;
    a.withdrawalAmount = 2;
    a.withdrawalPeriod = 2;
    a.plFromPrices = 1;
    a.plIncludesCosts = 1;
    a.pricesIncludeSlippage = 1;
    a.roundLots = 1;
    a.lotSize = 1000;
    a.fixedSizeBelowEquityOn = 1;
    a.fixedSizeBelowEquity = 2500;
    a.fixedSizeEquityLevel = 50000;
    a.minSizeOn = 1;
    a.minSize = 100;
    a.openPositionLimitOn = 1;
    a.maxOpenPositions = 3;
    a.marginLimitOn = 1;
    a.marginLimitPercent = 80;
    Lines lines;
    BuildSettingsReport(ms, ReportDocumentInfo{}, lines);
    const Lines expectedAccount = {
        "Trading Vehicle: Stocks/Forex",
        "Minimum Margin Requirement: 50.00%",
        "Commissions and fees per share per round-turn: 0.1250% of trade value",
        "Slippage per trade per side: $25.00",
        "Withdraw 2.00% of equity every quarter",
        "\\s",
        "\\hInput Data Settings",
        "\\nProfit/loss and risk calculated from price data inputs.",
        "Profit/loss input data include slippage/commissions/fees.",
        "Entry and exit prices include slippage.",
    };
    // The slice runs from index 4 to 13 and starts at the vehicle row, after the title, the
    // spacer, the heading and the starting equity.
    EXPECT_EQ(Lines(lines.begin() + 4, lines.begin() + 14), expectedAccount);
    const Lines expectedTail = {
        "Trade in units of 1,000 shares.",
        "Trade 2,500 shares until equity reaches $50,000.00.",
        "No skipped trades. Trade at least 100 shares per trade.",
        "Limit number of open postions to 3.",
        "Skip trade if total allocated margin would exceed 80.00% of equity.",
        "\\s",
    };
    // The sizing rules close the report, and the minimum-size option also adds the "No skipped
    // trades" clause.
    EXPECT_EQ(Lines(lines.end() - 6, lines.end()), expectedTail);
}

TEST(SettingsReport, ParameterListingShowsTwoPairsAtMost)
{
    MarketSystem ms = Futures();
    // Fixed Ratio produces six listing strings, but the report shows only the first four.
    ms.analysis.psMethod = kPSFixedRatio;
    Lines lines;
    BuildSettingsReport(ms, ReportDocumentInfo{}, lines);
    std::vector<std::string> listing;
    int32_t count = 0;
    GetPSParamListing(ms.analysis, listing, count, kLcidEnglishUS);
    ASSERT_EQ(count, 6);
    const auto at = std::find(lines.begin(), lines.end(), "\\nPosition Sizing Method: Fixed Ratio");
    ASSERT_NE(at, lines.end());
    // Each report line is two listing entries joined by a single space.
    EXPECT_EQ(*(at + 1), listing[0] + " " + listing[1]);
    EXPECT_EQ(*(at + 2), listing[2] + " " + listing[3]);
    EXPECT_EQ(*(at + 3), "\\s");
}

TEST(SettingsReport, CrossoverSentences)
{
    Lines lines;
    // The arguments after the locale are positional. This set yields one decrease sentence
    // followed by the moving-average length line.
    DescribeCrossoverRules(lines, kLcidEnglishUS, 20, 0, 0, 0, 0, 0, 1, 10, 0);
    EXPECT_EQ(lines,
              (Lines{"Decrease position size 10.00% when equity crosses below moving "
                     "average.",
                     "Length of moving average of equity curve: 20 trades."}));
    lines.clear();
    // Under the German locale the percentages take a decimal comma, while the sentences stay
    // English.
    DescribeCrossoverRules(lines, kLcidGerman, 5, 1, 1, 1, 2.5, 0, 1, 3, 1);
    EXPECT_EQ(lines,
              (Lines{"Stop trading when equity crosses below moving average; resume on "
                     "cross back.",
                     "Increase position size 2,50% when equity crosses above moving "
                     "average.",
                     "Decrease position size 3,00% when equity crosses above moving "
                     "average.",
                     "Length of moving average of equity curve: 5 trades."}));
    lines.clear();
    DescribeCrossoverRules(lines, kLcidEnglishUS, 20, 0, 0, 0, 0, 0, 0, 0, 0);
    // When no rule is enabled nothing is written, not even the length line.
    EXPECT_TRUE(lines.empty());
    // Appending to lines already there still writes the length line.
    lines = {"earlier"};
    DescribeCrossoverRules(lines, kLcidEnglishUS, 7, 1, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(lines.back(), "Length of moving average of equity curve: 7 trades.");
    // With one rule enabled, the length line is appended after the existing "earlier" line.
    lines = {"earlier"};
    DescribeCrossoverRules(lines, kLcidEnglishUS, 7, 0, 0, 0, 0, 0, 0, 0, 0);
    // With no rule enabled the existing line is left as it is and nothing is appended.
    EXPECT_EQ(lines.size(), 1u);
}

TEST(SettingsReport, DependencySentences)
{
    MarketSystem ms = Futures();
    DependRules d;
    // The win rule has the decrease flag and a change of 2. The loss rule has no decrease flag, so
    // it reads as an increase of 1.
    d.type = kDependUnitsAfterWins;
    d.unitsWinCount = 3;
    d.unitsWinDecrease = 1;
    d.unitsWinChange = 2;
    d.lossType = kDependUnitsAfterLosses;
    d.unitsLossCount = 2;
    d.unitsLossChange = 1;
    ProfitLossRules pl;
    pl.profitOn = 1;
    // The profit rule uses an amount threshold and a unit change. The loss rule uses a percent
    // threshold and a percent change, and both sentences follow the dependency sentences.
    pl.profitPeriod = kRulePeriodMonth;
    pl.profitThresholdAmount = 5000;
    pl.profitChangeUnits = 1;
    pl.lossOn = 1;
    pl.lossPeriod = kRulePeriodWeek;
    pl.lossThresholdIsPercent = 1;
    pl.lossThresholdPercent = 5;
    pl.lossDecrease = 1;
    pl.lossChangeIsPercent = 1;
    pl.lossChangePercent = 50;
    Lines lines;
    DescribeDependencyRules(lines, ms, d, pl, 0);
    const Lines expected = {
        "After 3 wins in a row, decrease position size 2 contracts on next trade.",
        "After 2 losses in a row, increase position size 1 contracts on next trade.",
        "If profit for month exceeds $5,000.00 then increase position size by 1 contracts.",
        "If loss for week exceeds 5.00% then decrease position size by 50.00%.",
    };
    EXPECT_EQ(lines, expected);

    // Units flag, stocks, and the combined system's word.
    lines.clear();
    d.lossType = kDependUnitsAfterWins; // not a loss rule: nothing
    // The final argument 1 switches the word "contracts" to "units", and a default ProfitLossRules
    // adds no sentences.
    DescribeDependencyRules(lines, ms, d, ProfitLossRules{}, 1);
    EXPECT_EQ(lines,
              (Lines{"After 3 wins in a row, decrease position size 2 units on next trade."}));
    lines.clear();
    // A stock vehicle prints "shares" when the units flag is 0.
    ms.analysis.vehicle = 1;
    DescribeDependencyRules(lines, ms, d, ProfitLossRules{}, 0);
    EXPECT_EQ(lines.back(),
              "After 3 wins in a row, decrease position size 2 shares on next trade.");
    lines.clear();
    // A combined system prints "shrs/cntrs" even though the units flag is set.
    ms.isCombined = 1;
    DescribeDependencyRules(lines, ms, d, ProfitLossRules{}, 1);
    EXPECT_EQ(lines.back(),
              "After 3 wins in a row, decrease position size 2 shrs/cntrs on next trade.");
}

TEST(SettingsReport, EveryDependencyType)
{
    MarketSystem ms = Futures();
    DependRules d;
    d.skipWinCount = 2;
    d.skipWinTrades = 1;
    d.skipLossCount = 3;
    d.skipLossTrades = 2;
    d.pctWinCount = 4;
    d.pctWinChange = 25;
    d.pctLossCount = 5;
    d.pctLossDecrease = 1;
    d.pctLossChange = 12.5;
    d.addLossCount = 2;
    d.addLossUnits = 1;
    // Each type number gives one sentence built from its own count fields. Types 1 and 2 take no
    // counts.
    const std::pair<int, const char*> cases[] = {
        {1, "Positive dependency. Skip trades after a loss until a win."},
        {2, "Negative dependency. Skip next trade after win; take next trade after loss."},
        {3, "After 2 wins in a row, skip next 1 trades."},
        {4, "After 3 losses in a row, skip next 2 trades."},
        {6, "After 4 wins in a row, increase position size 25.00% on next trade."},
        {8, "After 5 losses in a row, decrease position size 12.50% on next trade."},
        {9, "After 2 losses in a row, add 1 contracts after each loss until a win."},
    };
    for (const auto& [type, sentence] : cases) {
        d.type = type;
        Lines lines;
        DescribeDependencyRules(lines, ms, d, ProfitLossRules{}, 0);
        EXPECT_EQ(lines, Lines{sentence}) << type;
    }
    // Type 0 writes nothing.
    d.type = 0;
    Lines lines;
    DescribeDependencyRules(lines, ms, d, ProfitLossRules{}, 0);
    EXPECT_TRUE(lines.empty());
}

TEST(SettingsReport, CommaDecimalLocale)
{
    MarketSystem ms = Futures(kLcidGerman);
    ms.analysis.withdrawalsOn = 1;
    ms.analysis.withdrawalAmount = 1500;
    ms.analysis.withdrawalPeriod = 1;
    Lines lines;
    BuildSettingsReport(ms, ReportDocumentInfo{}, lines);
    // The German account text uses a dot as thousands separator, a decimal comma and a trailing
    // euro sign. The withdrawal amount keeps the fixture's amount setting, so it prints as
    // currency.
    EXPECT_EQ(lines[3], "\\nStarting Equity: 100.000,00 €");
    EXPECT_EQ(lines[6], "Commissions and fees per contract per round-turn: 10,00 €");
    EXPECT_EQ(lines[8], "Withdraw 1.500,00 € every month");
}

} // namespace
} // namespace keq
