/*
 * Checks the daily, weekly, monthly and annual tables and the period-based ratios that a
 * MarketSystem produces after a run is built and ComputeStatistics runs. It also tests two pieces
 * on their own: PeriodTables::MonthlyRatios and PeriodAccumulator. Each scenario builds a run
 * through the fixture helpers, reads statsAll, statsLong or statsShort, and compares the rows
 * field by field through CheckRows. Expected monthly returns are rebuilt by hand as percent
 * changes and passed to Mean, SampleSd and the local SortinoOf, so the engine's Sharpe and Sortino
 * are checked against an independent formula. Edge cases covered are empty months and years
 * carrying equity forward, rows cut at the last exit, and lists that are out of time order or
 * fully skipped yielding no tables.
 */
#include "engine/period_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/market_system.h"
#include "support/market_system_fixtures.h"

namespace keq {
namespace {

// Hour, minute and second default to zero, so a call with only a date means midnight at the start
// of that day.
OleDate At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return OleDate::fromParts(y, mo, d, h, mi, s);
}
// The last second of a day. Every closed calendar row in these tables ends here; only the last row
// of a table may end at an exact exit time instead.
OleDate EndOf(int y, int mo, int d)
{
    return At(y, mo, d, 23, 59, 59);
}

using Pos = test::RunPosition;
using test::BuildRun;
using test::Mean;
using test::SampleSd;

double SortinoOf(const std::vector<double>& r)
{
    double s = 0.0;
    for (double v : r)
        s += std::pow(std::min(0.0, v / 100), 2);
    return Mean(r) * 0.01 / std::sqrt(s / r.size());
}

// Expected values of one PeriodRes row, in the order CheckRows reads them. The trade count is
// compared exactly; every other number is compared within a tolerance.
struct Row {
    OleDate end;
    double endEquity, trades, winPct, profitFactor, maxDD, maxDDPct, addWith;
};

// Compares a produced table with the expected rows in order. The size check is fatal, so the loop
// never indexes past a short table. Dates and trade counts must match exactly, and money and
// percent fields must be within 1e-9. Each failure message carries the table name and row index.
void CheckRows(const std::vector<PeriodRes>& table, const std::vector<Row>& expected,
               const char* name)
{
    ASSERT_EQ(table.size(), expected.size()) << name;
    for (std::size_t k = 0; k < expected.size(); ++k) {
        const PeriodRes& r = table[k];
        const Row& e = expected[k];
        EXPECT_TRUE(r.periodEnd == e.end)
            << name << " row " << k << " ends " << r.periodEnd.value();
        EXPECT_NEAR(r.endEquity, e.endEquity, 1e-9) << name << " row " << k;
        EXPECT_EQ(r.trades, e.trades) << name << " row " << k;
        EXPECT_NEAR(r.winPct, e.winPct, 1e-9) << name << " row " << k;
        EXPECT_NEAR(r.profitFactor, e.profitFactor, 1e-9) << name << " row " << k;
        EXPECT_NEAR(r.maxDD, e.maxDD, 1e-9) << name << " row " << k;
        EXPECT_NEAR(r.maxDDPct, e.maxDDPct, 1e-9) << name << " row " << k;
        EXPECT_NEAR(r.addWith, e.addWith, 1e-9) << name << " row " << k;
    }
}

// Starting equity 1000, all trades long:
//   0  +100  1100  Tue 10 Nov 2020 09:00 -> Thu 12 Nov 10:00
//   1   -50  1050  Mon 28 Dec -> Wed 30 Dec 15:00
//   2   +30  1080  Fri 1 Jan 2021 -> Sat 2 Jan 11:00 (same week as 30 Dec)
//   3   withdrawal -80, 1000, Tue 5 Jan
//   4  +200  1200  Mon 1 Mar -> Tue 6 Apr 16:00 (February and March empty)
class CalendarList : public ::testing::Test {
protected:
    // Builds the five entries above from 1000. The withdrawal is an add-with-amount entry with no
    // direction and no units. The trailing true is the flag the non-chronological test sets to
    // false, so here the tables are built.
    void SetUp() override
    {
        BuildRun(ms, 1000,
                 {{.a = 100, .entry = At(2020, 11, 10, 9), .exit = At(2020, 11, 12, 10)},
                  {.a = -50, .entry = At(2020, 12, 28), .exit = At(2020, 12, 30, 15)},
                  {.a = 30, .entry = At(2021, 1, 1), .exit = At(2021, 1, 2, 11)},
                  {.dir = 0,
                   .type = TradeAddWithAmount,
                   .units = 0,
                   .a = -80,
                   .entry = At(2021, 1, 5),
                   .exit = At(2021, 1, 5)},
                  {.a = 200, .entry = At(2021, 3, 1), .exit = At(2021, 4, 6, 16)}},
                 true);
        // Statistics are computed once here. A test that changes a setting must call
        // ComputeStatistics again to see its effect.
        ms.ComputeStatistics(1);
    }
    const PerfStats& all() const { return ms.analysis.statsAll; }
    MarketSystem ms;
    // 50 lost from the 1100 peak, about 4.545 %. It is reused by the daily, weekly, monthly and
    // annual rows and by the monthly return lists.
    const double dec = 50 * 100.0 / 1100; // the December drawdown in percent
};

// Entry days after the first (28 Dec, 1 Jan, 1 Mar) get no row. A row holding only wins shows 100
// for both win percent and profit factor, the losing day shows 0 for both, and the withdrawal day
// counts no trade and shows the -80 only in addWith.
TEST_F(CalendarList, DailyRows)
{
    // The first row is the start day without trades; the last ends at the
    // last exit itself.
    CheckRows(all().daily,
              {
                  {EndOf(2020, 11, 10), 1000, 0, 0, 0, 0, 0, 0},
                  {EndOf(2020, 11, 12), 1100, 1, 100, 100, 0, 0, 0},
                  {EndOf(2020, 12, 30), 1050, 1, 0, 0, 50, dec, 0},
                  {EndOf(2021, 1, 2), 1080, 1, 100, 100, 0, 0, 0},
                  {EndOf(2021, 1, 5), 1000, 0, 0, 0, 0, 0, -80},
                  {At(2021, 4, 6, 16), 1200, 1, 100, 100, 0, 0, 0},
              },
              "daily");
}

// Weeks are keyed by their Sunday. The -50 of Mon 28 Dec and the +30 of Sat 2 Jan share one row,
// so it holds both trades: 50 % wins, profit factor 30 / 50 = 0.6 and equity 1080. Its date is
// clipped to 31 Dec even so.
TEST_F(CalendarList, WeeklyRows)
{
    // The week of Sunday 27 December ends with the year.
    CheckRows(all().weekly,
              {
                  {EndOf(2020, 11, 14), 1100, 1, 100, 100, 0, 0, 0},
                  {EndOf(2020, 12, 31), 1080, 2, 50, 30.0 / 50, 50, dec, 0},
                  {EndOf(2021, 1, 9), 1000, 0, 0, 0, 0, 0, -80},
                  {At(2021, 4, 6, 16), 1200, 1, 100, 100, 0, 0, 0},
              },
              "weekly");
}

// Months are assigned by exit, so the trade entered on 1 March lands in April. February and March
// get rows with no trades that carry the 1000 left after the January withdrawal. January shows the
// +30 as one win next to the -80 addition.
TEST_F(CalendarList, MonthlyRowsCarryEmptyMonths)
{
    CheckRows(all().monthly,
              {
                  {EndOf(2020, 11, 30), 1100, 1, 100, 100, 0, 0, 0},
                  {EndOf(2020, 12, 31), 1050, 1, 0, 0, 50, dec, 0},
                  {EndOf(2021, 1, 31), 1000, 1, 100, 100, 0, 0, -80},
                  {EndOf(2021, 2, 28), 1000, 0, 0, 0, 0, 0, 0},
                  {EndOf(2021, 3, 31), 1000, 0, 0, 0, 0, 0, 0},
                  {EndOf(2021, 4, 30), 1200, 1, 100, 100, 0, 0, 0},
              },
              "monthly");
}

// 2020 holds the win and the loss, giving profit factor 100 / 50 = 2 and the December drawdown.
// 2021 holds two wins and the withdrawal.
TEST_F(CalendarList, AnnualRowsAndTheirSharpe)
{
    CheckRows(all().annual,
              {
                  {EndOf(2020, 12, 31), 1050, 2, 50, 2, 50, dec, 0},
                  {EndOf(2021, 12, 31), 1200, 2, 100, 100, 0, 0, -80},
              },
              "annual");
    // Twelve calendar-month slots; months without a return count as 0.
    std::vector<double> y2020(12, 0.0), y2021(12, 0.0);
    // November: 1000 to 1100 is 10 %. The April slot below: 1000 to 1200 is 20 %.
    y2020[10] = 10;
    y2020[11] = -dec;
    y2021[0] = 30 * 100.0 / 1050; // the withdrawal is not a loss
    y2021[3] = 20;
    // Each year's Sharpe is expected to be the mean over the sample standard deviation of its
    // twelve monthly slots, with no annualising factor.
    EXPECT_NEAR(all().annual[0].sharpe, Mean(y2020) / SampleSd(y2020), 1e-12);
    EXPECT_NEAR(all().annual[1].sharpe, Mean(y2021) / SampleSd(y2021), 1e-12);
}

TEST_F(CalendarList, TradingPeriodLengths)
{
    // From the first entry, 10 Nov 09:00, to the last exit, 6 Apr 16:00: 147 days and 7 hours.
    const double total = At(2021, 4, 6, 16).linear() - At(2020, 11, 10, 9).linear();
    const double days = 147 + 7 / 24.0;
    // Id 73 matches the whole span here. For every side, ids 77, 74, 75 and 76 are the day count,
    // the count over 365.25, twelve times that, and the count over 7 plus one.
    EXPECT_NEAR(all().GetMetric(73), total, 1e-9);
    for (const PerfStats* s :
         {&ms.analysis.statsAll, &ms.analysis.statsLong, &ms.analysis.statsShort}) {
        EXPECT_NEAR(s->GetMetric(77), days, 1e-9);
        EXPECT_NEAR(s->GetMetric(74), days / 365.25, 1e-12);
        EXPECT_NEAR(s->GetMetric(75), days / 365.25 * 12, 1e-12);
        EXPECT_NEAR(s->GetMetric(76), days / 7 + 1, 1e-12);
    }
    // Only the all-trades statistics carry id 73. The long side reads 0 even though it holds every
    // trade.
    EXPECT_EQ(ms.analysis.statsLong.GetMetric(73), 0);
}

TEST_F(CalendarList, MonthlyRatiosOfAllTrades)
{
    // Monthly returns from November to April, with February and March as zero. April is 20 %
    // because the withdrawal had already brought equity back to 1000.
    const std::vector<double> r = {10, -dec, 30 * 100.0 / 1050, 0, 0, 20};
    EXPECT_NEAR(all().GetMetric(57), Mean(r) / SampleSd(r), 1e-12);
    EXPECT_NEAR(all().GetMetric(54), SortinoOf(r), 1e-12);
}

// The long side never saw the withdrawal, so its January return is its own
// 30 on 1050; the short side took no trade and has no ratios.
TEST_F(CalendarList, SideRatiosUseOnlyTheirOwnEquity)
{
    // April's return on the long side is 200 on 1080, because that side's equity never lost the
    // 80.
    const std::vector<double> r = {10, -dec, 30 * 100.0 / 1050, 0, 0, 200 * 100.0 / 1080};
    EXPECT_NEAR(ms.analysis.statsLong.GetMetric(57), Mean(r) / SampleSd(r), 1e-12);
    EXPECT_NEAR(ms.analysis.statsLong.GetMetric(54), SortinoOf(r), 1e-12);
    EXPECT_EQ(ms.analysis.statsShort.GetMetric(57), 0);
    EXPECT_EQ(ms.analysis.statsShort.GetMetric(54), 0);
    // Only the all-trades statistics carry calendar tables. The side statistics keep their ratios
    // but have no rows.
    EXPECT_TRUE(ms.analysis.statsLong.monthly.empty());
    EXPECT_TRUE(ms.analysis.statsShort.monthly.empty());
}

TEST_F(CalendarList, RiskFreeRateLowersSharpeOnly)
{
    const double sharpe = all().GetMetric(57);
    const double sortino = all().GetMetric(54);
    const double yearSharpe = all().annual[1].sharpe;
    // After raising the rate and recomputing, id 57 must drop by exactly rate / SD, which makes it
    // (mean - rate) / SD over the same returns. The Sortino value must stay exactly equal.
    ms.analysis.riskFreeRate = 0.5;
    ms.ComputeStatistics(1);
    const std::vector<double> r = {10, -dec, 30 * 100.0 / 1050, 0, 0, 20};
    EXPECT_NEAR(all().GetMetric(57), sharpe - 0.5 / SampleSd(r), 1e-12);
    EXPECT_EQ(all().GetMetric(54), sortino);
    EXPECT_LT(all().annual[1].sharpe, yearSharpe);
}

// Three trades sized by Fixed Risk 2 % from 10,000 in March 2022: +500 on
// Tuesday the 1st and -300 on Wednesday the 2nd at one unit (risk 200), then
// +800 on Monday the 21st, whose risk decides whether it is taken. The last
// day and week rows end at the exit of the last trade they hold; the earlier
// rows, the month and the trading period stay as they are.
TEST(PeriodTables, LastDayAndWeekRowsEndAtTheLastTakenTrade)
{
    // One scenario: the risk of the third trade, the units sizing must give it, and the three
    // expected tables.
    struct Case {
        const char* name;
        double lastRisk;
        int32_t lastUnits;
        std::vector<Row> daily, weekly, monthly;
    };
    // 300 lost from the 10500 peak, in percent.
    const double dd = 300 * 100.0 / 10500;
    // At 2 %, the third trade's budget is 2 % of 10200 = 204. A risk of 1000 gives 0.204 of a
    // unit, which leaves it untaken. A risk of 200 gives 1.02, so one unit. When untaken, the last
    // day and the single week end at 2 Mar 16:00; when taken, the week of Sun 27 Feb closes
    // normally on Sat 5 Mar.
    const std::vector<Case> cases = {
        {"last trade not taken",
         1000, // 204 / 1000 of a unit
         0,
         {{EndOf(2022, 3, 1), 10500, 1, 100, 100, 0, 0, 0},
          {At(2022, 3, 2, 16), 10200, 1, 0, 0, 300, dd, 0}},
         {{At(2022, 3, 2, 16), 10200, 2, 50, 500.0 / 300, 300, dd, 0}},
         {{EndOf(2022, 3, 31), 10200, 2, 50, 500.0 / 300, 300, dd, 0}}},
        {"last trade taken",
         200,
         1,
         {{EndOf(2022, 3, 1), 10500, 1, 100, 100, 0, 0, 0},
          {EndOf(2022, 3, 2), 10200, 1, 0, 0, 300, dd, 0},
          {At(2022, 3, 21, 16), 11000, 1, 100, 100, 0, 0, 0}},
         {{EndOf(2022, 3, 5), 10200, 2, 50, 500.0 / 300, 300, dd, 0},
          {At(2022, 3, 21, 16), 11000, 1, 100, 100, 0, 0, 0}},
         {{EndOf(2022, 3, 31), 11000, 3, 100 * 2 / 3.0, 1300.0 / 300, 300, dd, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MarketSystem ms;
        // The settings below are made after loading and before CalcEquity, which sizes the trades
        // and is expected to return 1.
        test::LoadFreshTrades(
            ms,
            {test::Long().pl(500).risk(200).dates(At(2022, 3, 1, 10), At(2022, 3, 1, 16)),
             test::Long().pl(-300).risk(200).dates(At(2022, 3, 2, 10), At(2022, 3, 2, 16)),
             test::Long().pl(800).risk(c.lastRisk).dates(At(2022, 3, 21, 10), At(2022, 3, 21, 16))},
            1);
        ms.analysis.startingEquity = 10000;
        ms.analysis.psMethod = kPSFixedRisk;
        ms.analysis.riskPercent = 2;
        int32_t sizingError = 0;
        ASSERT_EQ(ms.CalcEquity(sizingError), 1);
        // The units are checked before the tables, so a table failure cannot come from a different
        // sizing outcome.
        ASSERT_EQ(test::Units(ms), (std::vector<int32_t>{1, 1, c.lastUnits}));

        const PerfStats& s = ms.analysis.statsAll;
        CheckRows(s.daily, c.daily, "daily");
        CheckRows(s.weekly, c.weekly, "weekly");
        CheckRows(s.monthly, c.monthly, "monthly");
        // The trading period still runs to the last trade of the range.
        EXPECT_NEAR(s.GetMetric(73), At(2022, 3, 21, 16).linear() - ms.pointDates[0].linear(),
                    1e-9);
    }
}

TEST(PeriodTables, YearsWithoutTradesCarryTheEquity)
{
    MarketSystem ms;
    BuildRun(ms, 1000,
             {{.a = 100, .entry = At(2019, 6, 3), .exit = At(2019, 6, 4)},
              {.a = -40, .entry = At(2022, 3, 1), .exit = At(2022, 3, 2)}},
             true);
    ms.ComputeStatistics(1);
    const PerfStats& s = ms.analysis.statsAll;
    // There is one row per calendar year from the first exit to the last, including the two years
    // with no trade.
    ASSERT_EQ(s.annual.size(), 4u);
    const double ends[4] = {1100, 1100, 1100, 1060};
    for (int j = 0; j < 4; ++j) {
        EXPECT_TRUE(s.annual[j].periodEnd == EndOf(2019 + j, 12, 31)) << j;
        EXPECT_EQ(s.annual[j].endEquity, ends[j]) << j;
    }
    EXPECT_EQ(s.annual[1].trades, 0);
    ASSERT_EQ(s.monthly.size(), 34u); // June 2019 .. March 2022
    EXPECT_EQ(s.monthly[1].endEquity, 1100);
    EXPECT_EQ(s.monthly[32].endEquity, 1100);
    EXPECT_EQ(s.monthly[33].endEquity, 1060);
    // Days and weeks get no empty rows. The start day 3 June, the exit day 4 June and 2 March 2022
    // make three days. 3 and 4 June 2019 share the week of Sunday 2 June, so there are two weeks.
    EXPECT_EQ(s.daily.size(), 3u);
    EXPECT_EQ(s.weekly.size(), 2u);
    // 32 flat months between the two returns.
    std::vector<double> r(34, 0.0);
    // June 2019: 1000 to 1100 is 10 %. March 2022: 40 lost from 1100.
    r[0] = 10;
    r[33] = -40 * 100.0 / 1100;
    EXPECT_NEAR(s.GetMetric(57), Mean(r) / SampleSd(r), 1e-12);
}

// A dense list over two year ends, a trade every 13 hours: every day with
// an exit gets one row, every Sunday-to-Saturday week one row (cut at the
// year's end), every calendar month and year one row, and each table holds
// every trade once.
TEST(PeriodTables, DenseListGetsOneRowPerCalendarPeriod)
{
    // Each exit lies 13 hours after the previous one, starting 20 Dec 2019 06:00, so 1500 exits
    // span about 812 days across two year ends. Every third trade loses 7, the others win 5, and
    // each is entered one hour before it exits.
    std::vector<Pos> ps;
    const OleDate start = At(2019, 12, 20, 6);
    for (int i = 0; i < 1500; ++i) {
        const OleDate exit = start + OleDateSpan(i * 13 / 24.0);
        ps.push_back(
            {.a = (i % 3 == 0) ? -7.0 : 5.0, .entry = exit - OleDateSpan(1 / 24.0), .exit = exit});
    }
    MarketSystem ms;
    BuildRun(ms, 100000, ps, true);
    ms.ComputeStatistics(1);
    const PerfStats& s = ms.analysis.statsAll;

    // Rebuilds the expected rows from the exits alone. Exits come in time order, so a new day or
    // week starts whenever the key changes.
    std::vector<OleDate> days, weekEnds;
    std::vector<double> sundays, dayTrades, weekTrades;
    for (const Pos& p : ps) {
        const OleDate day = p.exit.datePart();
        if (days.empty() || !(days.back() == day)) {
            days.push_back(day);
            dayTrades.push_back(0);
        }
        ++dayTrades.back();
        // Steps back dayOfWeek() - 1 days to the week's Sunday, which is the key of that week's
        // row.
        const OleDate sunday = day - OleDateSpan(day.dayOfWeek() - 1.0);
        if (sundays.empty() || sundays.back() != sunday.value()) {
            sundays.push_back(sunday.value());
            weekTrades.push_back(0);
            // The row's date is that Saturday, clipped to 31 December when the week runs into a
            // new year. The exits after the clip still count in the same row.
            OleDate end = sunday + OleDateSpan(6.0);
            if (end.year() != sunday.year())
                end = At(sunday.year(), 12, 31);
            weekEnds.push_back(end);
        }
        ++weekTrades.back();
    }
    const OleDate lastExit = ps.back().exit;
    ASSERT_EQ(s.daily.size(), days.size());
    for (std::size_t k = 0; k < days.size(); ++k)
        EXPECT_EQ(s.daily[k].trades, dayTrades[k]) << k;
    for (std::size_t k = 0; k + 1 < days.size(); ++k)
        EXPECT_TRUE(s.daily[k].periodEnd == EndOf(days[k].year(), days[k].month(), days[k].day()))
            << k;
    EXPECT_TRUE(s.daily.back().periodEnd == lastExit);
    ASSERT_EQ(s.weekly.size(), weekEnds.size());
    for (std::size_t k = 0; k < weekEnds.size(); ++k)
        EXPECT_EQ(s.weekly[k].trades, weekTrades[k]) << k;
    for (std::size_t k = 0; k + 1 < weekEnds.size(); ++k)
        EXPECT_TRUE(s.weekly[k].periodEnd ==
                    EndOf(weekEnds[k].year(), weekEnds[k].month(), weekEnds[k].day()))
            << k;
    // Months from December 2019 through the month of the last exit, inclusive. For example, a last
    // exit in March 2022 gives 36 + 3 - 12 + 1 = 28.
    const int months = (lastExit.year() - 2019) * 12 + lastExit.month() - 12 + 1;
    EXPECT_EQ(s.monthly.size(), static_cast<std::size_t>(months));
    EXPECT_EQ(s.annual.size(), static_cast<std::size_t>(lastExit.year() - 2019 + 1));

    // Every table must hold each trade exactly once and end on the equity after the 1500th trade.
    for (const std::vector<PeriodRes>* table : {&s.daily, &s.weekly, &s.monthly, &s.annual}) {
        double trades = 0.0;
        for (const PeriodRes& r : *table)
            trades += r.trades;
        EXPECT_EQ(trades, 1500);
        EXPECT_DOUBLE_EQ(table->back().endEquity, ms.GetEquityAt(1500));
    }
}

TEST(PeriodTables, DayCountKeepsWholeHours)
{
    MarketSystem ms;
    BuildRun(ms, 1000, {{.a = 10, .entry = At(2021, 1, 4), .exit = At(2021, 1, 5, 12, 20)}}, true);
    ms.ComputeStatistics(1);
    const PerfStats& s = ms.analysis.statsAll;
    // Entry 4 Jan 00:00 to exit 5 Jan 12:20 spans 1.5 days and 20 minutes. Id 73 keeps the
    // minutes, while id 77 keeps only whole hours, 1.5, as do ids 74 and 76 built from it.
    EXPECT_NEAR(s.GetMetric(73), 1.5 + 20 / 1440.0, 1e-9);
    EXPECT_DOUBLE_EQ(s.GetMetric(77), 1.5);
    EXPECT_DOUBLE_EQ(s.GetMetric(74), 1.5 / 365.25);
    EXPECT_DOUBLE_EQ(s.GetMetric(76), 1.5 / 7 + 1);
}

TEST(PeriodTables, NonChronologicalListHasNoTables)
{
    MarketSystem ms;
    // The trailing false marks the list as not in time order. Then no table is built and every
    // period-based metric reads 0.
    BuildRun(ms, 1000,
             {{.a = 10, .entry = At(2021, 1, 4), .exit = At(2021, 1, 5)},
              {.a = -5, .entry = At(2021, 3, 4), .exit = At(2021, 3, 5)}},
             false);
    ms.ComputeStatistics(1);
    const PerfStats& s = ms.analysis.statsAll;
    EXPECT_TRUE(s.annual.empty());
    EXPECT_TRUE(s.monthly.empty());
    EXPECT_TRUE(s.weekly.empty());
    EXPECT_TRUE(s.daily.empty());
    for (int id : {54, 57, 73, 74, 75, 76, 77})
        EXPECT_EQ(s.GetMetric(id), 0) << id;
}

// Only skipped trades: no period holds anything, and neither the all-trades
// nor the side tables leave a row that would read as a month of -100 %.
TEST(PeriodTables, NothingBookedEmptiesEveryTable)
{
    MarketSystem ms;
    // Both entries have zero units, one long and one short.
    BuildRun(ms, 1000,
             {{.units = 0, .entry = At(2021, 1, 4), .exit = At(2021, 1, 5)},
              {.dir = -1, .units = 0, .entry = At(2021, 2, 4), .exit = At(2021, 2, 5)}},
             true);
    ms.ComputeStatistics(1);
    for (const PerfStats* s :
         {&ms.analysis.statsAll, &ms.analysis.statsLong, &ms.analysis.statsShort}) {
        EXPECT_TRUE(s->annual.empty());
        EXPECT_TRUE(s->monthly.empty());
        EXPECT_TRUE(s->weekly.empty());
        EXPECT_TRUE(s->daily.empty());
        EXPECT_EQ(s->GetMetric(57), 0);
        EXPECT_EQ(s->GetMetric(54), 0);
    }
}

TEST(PeriodTables, MonthlyRatios)
{
    struct Case {
        const char* name;
        std::vector<PeriodRes> rows;
        double rf, sharpe, sortino;
    };
    // MonthlyRatios reads only end equity and addition here; the other fields keep their defaults.
    const auto row = [](double end, double addWith = 0.0) {
        PeriodRes r;
        r.endEquity = end;
        r.addWith = addWith;
        return r;
    };
    // With zero spread, steady gains give a Sharpe of 100 and steady losses -100, and a steady -10
    // % gives a Sortino of -0.1 / 0.1. An addition is taken out of the end equity first, so 1000
    // to 1500 with 500 added is 0 %. A month that starts from an empty account counts 0 %, so
    // returns of -100 and 0 give mean -50, sample SD sqrt(5000) and Sortino -0.5 / sqrt(0.5).
    const std::vector<Case> cases = {
        {"no rows", {}, 0.2, 0, 0},
        {"steady gain", {row(1100), row(1210)}, 0.2, 100, 100},
        {"steady loss", {row(900), row(810)}, 0.2, -100, -10 * 0.01 / 0.1},
        {"flat", {row(1000), row(1000)}, 0.2, 0, 0},
        {"an addition is no return", {row(1500, 500), row(1500)}, 0, 0, 0},
        {"an empty account has no return",
         {row(0), row(500)},
         0.5,
         (-50 - 0.5) / std::sqrt(5000.0),
         -0.5 / std::sqrt(0.5)},
        {"mixed",
         {row(1100), row(990), row(1089)},
         1,
         (Mean({10, -10, 10}) - 1) / SampleSd({10, -10, 10}),
         SortinoOf({10, -10, 10})},
    };
    for (const Case& c : cases) {
        // The returns buffer holds one value per row. sharpe and sortino start at -1 so each case
        // can see that both are written, even with no rows.
        std::vector<double> returns(c.rows.size());
        double sharpe = -1, sortino = -1;
        // 1000 is the equity the first month's return is measured from.
        PeriodTables::MonthlyRatios(c.rows, 1000, c.rf, returns.data(), sharpe, sortino);
        EXPECT_NEAR(sharpe, c.sharpe, 1e-12) << c.name;
        EXPECT_NEAR(sortino, c.sortino, 1e-12) << c.name;
    }
}

TEST(PeriodTables, AccumulatorMeasuresDrawdownPastAdditions)
{
    // Drawdown is tracked on equity net of additions: 900, 900, 850, then 1150. The worst, 150, is
    // 15 % of the 1000 peak, not of the 1400 reached with the deposit. Only the three trades
    // count: one win of 300 against losses totalling 150 gives 33.3 % wins and profit factor 2.
    PeriodAccumulator acc;
    acc.Clear(1000);
    acc.Add(-100, true, false, 900); // 100 below the peak
    acc.Add(500, false, true, 1400); // an addition: still 100 below
    acc.Add(-50, true, false, 1350); // 150 below
    acc.Add(300, true, false, 1650); // new peak
    PeriodRes r;
    // CloseRow writes the accumulated row with the given end equity.
    acc.CloseRow(r, 1650);
    EXPECT_EQ(r.maxDD, 150);
    EXPECT_DOUBLE_EQ(r.maxDDPct, 15);
    EXPECT_EQ(r.trades, 3);
    EXPECT_NEAR(r.winPct, 100.0 / 3, 1e-12);
    EXPECT_DOUBLE_EQ(r.profitFactor, 2);
    EXPECT_EQ(r.addWith, 500);
    EXPECT_EQ(r.endEquity, 1650);
}

} // namespace
} // namespace keq
