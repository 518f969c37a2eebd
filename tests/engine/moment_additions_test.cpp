// Additions and withdrawals that settle at the moment of another exit, and
// moments settled by a trade not taken. The exits of one moment move the
// equity once, at the last of them, so the curve point of every earlier one
// still shows the equity before the moment; the drawdown must take an
// addition in with the equity that holds it, and measure the equity the
// moment settles at, wherever the list puts each record among the moment's
// exits. Lists are read as
// a trader's tab-separated file and recalculated as the document does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "engine/fast_trial.h"
#include "engine/market_system.h"
#include "engine/metric_id.h"
#include "engine/monte_carlo.h"
#include "support/market_system_fixtures.h"
#include "trades/trade_text_reader.h"

namespace keq {
namespace {

// One record of the sample file's 13 columns, exiting on `day` of January
// 2022 at `time` after entering that morning.
struct Rec {
    int day;
    const char* time;
    double pl;
    const char* type = "Regular";
    double risk = 0.0;
};

std::string TabFile(const std::vector<Rec>& records)
{
    std::ostringstream o;
    o << "Symbol\tEntry Date\tEntry Time\tEntry Price\tExit Date\tExit Time\tExit "
         "Price\tStop\tDirection\tSize\tProfit/Loss\tRisk\tType\n";
    for (const Rec& r : records) {
        o << "ES\t1/" << r.day << "/2022\t9:00:00\t\t1/" << r.day << "/2022\t" << r.time
          << "\t\t\tLong\t1\t" << r.pl << '\t';
        if (r.risk > 0.0)
            o << r.risk;
        o << '\t' << r.type << '\n';
    }
    return o.str();
}

// The document's recalculation: largest loss, Kelly and optimal f, the
// default starting equity when none is set, the run and its statistics.
void Recalculate(MarketSystem& ms)
{
    ms.CalcLargestLoss();
    ms.CalcKellyAndOptimalF();
    ms.SetDefaultStartingEquity();
    int32_t sizingError = 0;
    ms.CalcEquity(sizingError);
}

// `riskPercent` above 0 sizes the trades by Fixed Risk at that percent.
void Load(MarketSystem& ms, const std::vector<Rec>& records, double startingEquity,
          double riskPercent = 0.0)
{
    ms.Reset(1, 0, 0, 1, 0, 0);
    ASSERT_EQ(ReadTradesText(ms, TabFile(records), test::TabSampleLayout(), 1, 1), 1);
    ASSERT_EQ(ms.sequence.orderLength, static_cast<int32_t>(records.size()));
    ASSERT_EQ(ms.sequence.chronological, 1);
    ms.analysis.startingEquity = startingEquity;
    if (riskPercent > 0.0) {
        ms.analysis.psMethod = kPSFixedRisk;
        ms.analysis.riskPercent = riskPercent;
    }
    Recalculate(ms);
}

double Metric(const PerfStats& s, int id)
{
    return s.values[static_cast<std::size_t>(id)];
}

double LargestRowDrawdown(const std::vector<PeriodRes>& rows)
{
    double largest = 0.0;
    for (const PeriodRes& r : rows)
        largest = std::max(largest, r.maxDD);
    return largest;
}

// The records of a moment in two orders: the addition first, then last.
struct MomentCase {
    const char* name;
    double start;
    std::vector<Rec> before, moment, after;
    double maxDD, maxDDPct;
    int drawdowns;
    double riskPercent = 0.0; // Fixed Risk when above 0
};

std::vector<Rec> Joined(const MomentCase& c, bool additionFirst)
{
    std::vector<Rec> all = c.before;
    std::vector<Rec> moment = c.moment;
    if (!additionFirst)
        std::reverse(moment.begin(), moment.end());
    all.insert(all.end(), moment.begin(), moment.end());
    all.insert(all.end(), c.after.begin(), c.after.end());
    return all;
}

const std::vector<MomentCase>& MomentCases()
{
    static const std::vector<MomentCase> cases = {
        // From 50: peak 150, down 50 (33.33 %); the deposit and +200 end it.
        {"deposit in money",
         50,
         {{3, "15:00:00", 100}, {4, "15:00:00", -50}},
         {{5, "15:00:00", 5000, "Add/With Amt"}, {5, "15:00:00", 200}},
         {{6, "15:00:00", -30}},
         50,
         50 * 100.0 / 150,
         2},
        // From 10,000: peak 11,000, 10,500, then 8,700 holding the
        // withdrawal (300 below), then 8,400: one drawdown of 600.
        {"withdrawal in money",
         10000,
         {{3, "15:00:00", 1000}, {4, "15:00:00", -500}},
         {{5, "15:00:00", -2000, "Add/With Amt"}, {5, "15:00:00", 200}},
         {{6, "15:00:00", -300}},
         600,
         600 * 100.0 / 11000,
         1},
        // 50 % of the 10,500 at the entry: 5,250 in, 300 below 11,000 + 5,250.
        {"deposit in percent",
         10000,
         {{3, "15:00:00", 1000}, {4, "15:00:00", -500}},
         {{5, "15:00:00", 50, "Add/With Pct"}, {5, "15:00:00", 200}},
         {{6, "15:00:00", -300}},
         600,
         600 * 100.0 / 11000,
         1},
        {"withdrawal in percent",
         10000,
         {{3, "15:00:00", 1000}, {4, "15:00:00", -500}},
         {{5, "15:00:00", -20, "Add/With Pct"}, {5, "15:00:00", 200}},
         {{6, "15:00:00", -300}},
         600,
         600 * 100.0 / 11000,
         1},
        // Fixed Risk at 1 % takes one unit of each trade risking 100 and
        // none of the one risking 1,000,000: that trade still settles the
        // moment, though no table books it.
        {"deposit settled by a trade not taken",
         10000,
         {{3, "15:00:00", 1000, "Regular", 100}, {4, "15:00:00", -500, "Regular", 100}},
         {{5, "15:00:00", 3000, "Add/With Amt"}, {5, "15:00:00", 999, "Regular", 1e6}},
         {{6, "15:00:00", -300, "Regular", 100}},
         800,
         800 * 100.0 / 11000,
         1,
         1.0},
    };
    return cases;
}

// Whichever exit of the moment the list puts first, the account holds the
// addition at once and the drawdown is the trades' own.
TEST(MomentAdditions, AreNeitherGainNorLossWhereverTheListPutsThem)
{
    for (const MomentCase& c : MomentCases()) {
        for (const bool additionFirst : {true, false}) {
            SCOPED_TRACE(std::string(c.name) +
                         (additionFirst ? ", listed first" : ", listed last"));
            MarketSystem ms;
            Load(ms, Joined(c, additionFirst), c.start, c.riskPercent);
            const PerfStats& s = ms.analysis.statsAll;
            EXPECT_NEAR(Metric(s, kMaxDrawdown), c.maxDD, 1e-9);
            EXPECT_NEAR(Metric(s, kMaxPctDrawdown), c.maxDDPct, 1e-9);
            EXPECT_EQ(Metric(s, kTotalDrawdowns), c.drawdowns);
            EXPECT_NEAR(
                Metric(s, kRetDDRatio) * c.maxDDPct,
                (ms.equity - c.start - Metric(s, kTotalAdditions) - Metric(s, kTotalWithdrawals)) *
                    100.0 / c.start,
                1e-6)
                << "Ret/DD reads the return over the drawdown in percent";
            // The drawdown chart and every period table.
            const int32_t n = ms.sequence.orderLength;
            const double chartLargest =
                *std::max_element(ms.pointDrawdowns.begin(), ms.pointDrawdowns.begin() + n + 1);
            EXPECT_NEAR(chartLargest, c.maxDD, 1e-9);
            // The day of the moment ends higher than it began, and no day
            // falls further than the whole list does.
            const auto day = std::find_if(s.daily.begin(), s.daily.end(), [](const PeriodRes& r) {
                return r.periodEnd.day() == 5;
            });
            ASSERT_NE(day, s.daily.end());
            EXPECT_EQ(day->maxDD, 0.0);
            EXPECT_LE(LargestRowDrawdown(s.daily), c.maxDD + 1e-9);
            EXPECT_NEAR(LargestRowDrawdown(s.weekly), c.maxDD, 1e-9);
            EXPECT_NEAR(LargestRowDrawdown(s.monthly), c.maxDD, 1e-9);
            EXPECT_NEAR(LargestRowDrawdown(s.annual), c.maxDD, 1e-9);
        }
    }
}

// A deposit that shares its moment with a trade gives the figures of the
// same trades apart: the trade an hour after the deposit.
TEST(MomentAdditions, ASharedMomentGivesTheFiguresOfTheSameTradesApart)
{
    const std::vector<Rec> shared = {{3, "15:00:00", 100},
                                     {4, "15:00:00", -50},
                                     {5, "15:00:00", 5000, "Add/With Amt"},
                                     {5, "15:00:00", 200},
                                     {6, "15:00:00", -30}};
    std::vector<Rec> apart = shared;
    apart[3].time = "16:00:00";
    MarketSystem a;
    MarketSystem b;
    Load(a, shared, 50);
    Load(b, apart, 50);
    for (int id : {kMaxDrawdown, kMaxPctDrawdown, kMaxDrawdownPct, kMaxPctDrawdownAmount,
                   kAveDrawdown, kAvePctDrawdown, kTotalDrawdowns, kTradeAtMaxDrawdown,
                   kTradesInMaxDrawdown, kRetDDRatio, kNetProfit})
        EXPECT_DOUBLE_EQ(Metric(a.analysis.statsAll, id), Metric(b.analysis.statsAll, id))
            << PerfStats::GetMetricName(id);
}

// Eight records, a deposit of 5,000 and two trades that leave together on
// 10 January. Monte Carlo moves the results between the fixed time slots,
// so the deposit often lands in the earlier slot of that moment: no trial
// may read it as a drop. A drawdown can never pass the sum of the losses.
std::vector<Rec> EightRecords()
{
    return {{3, "15:00:00", 400},   {4, "15:00:00", -300}, {5, "15:00:00", 5000, "Add/With Amt"},
            {6, "15:00:00", 250},   {7, "15:00:00", -450}, {10, "15:00:00", 150},
            {10, "15:00:00", -350}, {11, "15:00:00", 300}};
}
constexpr double kSumOfLosses = 300 + 450 + 350;

TEST(MomentAdditions, NoMonteCarloTrialReadsTheDepositAsADrop)
{
    for (const bool fast : {true, false}) {
        SCOPED_TRACE(fast ? "fast trials" : "general runs");
        MarketSystem ms;
        Load(ms, EightRecords(), 10000);
        ms.analysis.mcSamples = 400;
        MonteCarloOptions o;
        o.fastTrials = fast;
        o.workers = 2;
        o.seed = [](int32_t block) { return 99u + 7u * static_cast<uint32_t>(block); };
        ASSERT_EQ(RunMonteCarlo(ms, o), 1);
        for (std::size_t r = 0; r < kKeyResultRows; ++r) {
            if (kKeyResultMetrics[r] != kMaxDrawdown)
                continue;
            for (std::size_t l = 0; l < kKeyResultLevels; ++l) {
                EXPECT_LE(ms.analysis.mcKeyResults[r][l], kSumOfLosses) << "level " << l;
                EXPECT_GT(ms.analysis.mcKeyResults[r][l], 0.0) << "level " << l;
            }
        }
        EXPECT_LE(Metric(ms.analysis.statsMonteCarlo, kMaxDrawdown), kSumOfLosses);
    }
}

// Every order of the eight results over the slots, worked out by hand-
// simple means: the account after each moment, the peak, and the
// additions since it. The fast trial gives the same for each order.
TEST(MomentAdditions, EveryOrderOfTheSlotsGivesTheTradesOwnDrawdown)
{
    MarketSystem ms;
    Load(ms, EightRecords(), 10000);
    FastTrial trial;
    ASSERT_TRUE(trial.Prepare(ms));
    const int32_t n = ms.sequence.orderLength;
    std::vector<int32_t> order(ms.sequence.order.begin(), ms.sequence.order.begin() + n);
    std::vector<double> pl(static_cast<std::size_t>(n));
    std::vector<bool> deposit(static_cast<std::size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const Trade& t = ms.sequence.trades[static_cast<std::size_t>(i)];
        pl[static_cast<std::size_t>(i)] = t.profitLoss;
        deposit[static_cast<std::size_t>(i)] = t.tradeType == TradeAddWithAmount;
    }
    // Slots 5 and 6 leave at one moment.
    const auto expected = [&](const std::vector<int32_t>& o) {
        double equity = 10000, peak = 10000, added = 0, largest = 0;
        for (int32_t p = 0; p < n; ++p) {
            const auto k = static_cast<std::size_t>(o[static_cast<std::size_t>(p)]);
            equity += pl[k];
            if (deposit[k])
                added += pl[k];
            if (p == 5)
                continue; // the moment settles at slot 6
            if (peak <= equity - added) {
                peak = equity;
                added = 0;
            } else {
                largest = std::max(largest, peak + added - equity);
            }
        }
        return largest;
    };
    std::sort(order.begin(), order.end());
    int32_t orders = 0;
    do {
        ASSERT_TRUE(trial.Run(order.data()));
        ASSERT_NEAR(trial.Values()[kMaxDrawdown], expected(order), 1e-9);
        ASSERT_LE(trial.Values()[kMaxDrawdown], kSumOfLosses);
        ++orders;
    } while (std::next_permutation(order.begin(), order.end()));
    EXPECT_EQ(orders, 40320);
}

// The optimiser's drawdown limit reads the same figure: with the deposit
// settling at a trade's exit, Fixed Risk under a 15 % limit has an optimum.
TEST(MomentAdditions, DrawdownLimitedOptimisationFindsItsOptimum)
{
    for (const bool exhaustive : {false, true}) {
        SCOPED_TRACE(exhaustive ? "exhaustive" : "adaptive");
        MarketSystem ms;
        Load(ms,
             {{3, "15:00:00", 2000, "Regular", 1000},
              {4, "15:00:00", -1000, "Regular", 1000},
              {5, "15:00:00", 5000, "Add/With Amt"},
              {5, "15:00:00", 1500, "Regular", 1000},
              {6, "15:00:00", -1000, "Regular", 1000},
              {7, "15:00:00", 1200, "Regular", 1000}},
             10000);
        ms.analysis.psMethod = kPSFixedRisk;
        ms.analysis.exhaustiveSearch = exhaustive ? 1 : 0;
        ms.analysis.drawdownLimitOn = 1;
        ms.analysis.drawdownLimit = 15;
        ASSERT_EQ(ms.OptimizePositionSizing(), 1) << ms.statusText;
        const OptimData& r = ms.analysis.optimAllTrades[kPSFixedRisk];
        EXPECT_EQ(r.resultPresent, 1);
        EXPECT_GT(r.optimalParameter, 0.0);
        EXPECT_LE(r.drawdownAtOptimum, 15.0);
        // A run at the optimum shows the drawdown the optimiser reported.
        Recalculate(ms);
        EXPECT_NEAR(Metric(ms.analysis.statsAll, kMaxPctDrawdown), r.drawdownAtOptimum, 1e-9);
    }
}

// A moment whose last record is a trade the sizing leaves out: Fixed Risk
// at 2 % of about 10,000 buys two units of a trade risking 100 and none of
// one risking 5,000. No table books that trade, yet it is what settles the
// moment, so the rows of the day, week, month and year must still measure
// the equity the moment settles at, just as when the trade is listed first.
struct UntakenLastCase {
    const char* name;
    std::vector<Rec> before, moment, after; // the moment's untaken trade last
    double dayDD[3], dayDDPct[3];           // the rows of 3, 4 and 5 January
    double longerDD, longerDDPct;           // the week, month and year
};

TEST(MomentSettledByATradeNotTaken, PeriodRowsMeasureTheEquityItSettlesAt)
{
    const Rec untaken = {4, "15:00:00", 300, "Regular", 5000};
    const double lossPct = 1000 * 100.0 / 10200;
    const double gainPct = 600 * 100.0 / 11200;
    const std::vector<UntakenLastCase> cases = {
        // 10,200, then 2 x -500 with the moment: 9,200; then 1 x +200.
        {"a loss",
         {{3, "15:00:00", 100, "Regular", 100}},
         {{4, "15:00:00", -500, "Regular", 100}, untaken},
         {{5, "15:00:00", 200, "Regular", 100}},
         {0, 1000, 0},
         {0, lossPct, 0},
         1000,
         lossPct},
        // 10,200, then 2 x +500 with the moment: 11,200; then 2 x -300.
        {"a gain",
         {{3, "15:00:00", 100, "Regular", 100}},
         {{4, "15:00:00", 500, "Regular", 100}, untaken},
         {{5, "15:00:00", -300, "Regular", 100}},
         {0, 0, 600},
         {0, 0, gainPct},
         600,
         gainPct},
    };
    for (const UntakenLastCase& c : cases) {
        const MomentCase joined{c.name, 10000, c.before, c.moment, c.after, 0, 0, 0, 2.0};
        MarketSystem last;
        MarketSystem first;
        Load(last, Joined(joined, true), 10000, 2.0);
        Load(first, Joined(joined, false), 10000, 2.0);
        for (const MarketSystem* ms : {&last, &first}) {
            SCOPED_TRACE(std::string(c.name) +
                         (ms == &last ? ", not taken listed last" : ", not taken listed first"));
            const PerfStats& s = ms->analysis.statsAll;
            EXPECT_EQ(Metric(s, kTotalTrades), 4);
            EXPECT_NEAR(Metric(s, kMaxDrawdown), c.longerDD, 1e-9);
            EXPECT_NEAR(Metric(s, kMaxPctDrawdown), c.longerDDPct, 1e-9);
            ASSERT_EQ(s.daily.size(), 3u);
            for (std::size_t d = 0; d < 3; ++d) {
                EXPECT_NEAR(s.daily[d].maxDD, c.dayDD[d], 1e-9) << "day " << d + 3;
                EXPECT_NEAR(s.daily[d].maxDDPct, c.dayDDPct[d], 1e-9) << "day " << d + 3;
            }
            for (const std::vector<PeriodRes>* rows : {&s.weekly, &s.monthly, &s.annual}) {
                ASSERT_EQ(rows->size(), 1u);
                EXPECT_NEAR(rows->front().maxDD, c.longerDD, 1e-9);
                EXPECT_NEAR(rows->front().maxDDPct, c.longerDDPct, 1e-9);
            }
        }
        // Nothing else of a row depends on where the moment lists the
        // trade not taken.
        const PerfStats& a = last.analysis.statsAll;
        const PerfStats& b = first.analysis.statsAll;
        for (const auto table :
             {&PerfStats::daily, &PerfStats::weekly, &PerfStats::monthly, &PerfStats::annual}) {
            ASSERT_EQ((a.*table).size(), (b.*table).size());
            for (std::size_t k = 0; k < (a.*table).size(); ++k) {
                const PeriodRes& x = (a.*table)[k];
                const PeriodRes& y = (b.*table)[k];
                EXPECT_TRUE(x.periodEnd == y.periodEnd) << c.name << " row " << k;
                EXPECT_EQ(x.endEquity, y.endEquity) << c.name << " row " << k;
                EXPECT_EQ(x.trades, y.trades) << c.name << " row " << k;
                EXPECT_EQ(x.winPct, y.winPct) << c.name << " row " << k;
                EXPECT_EQ(x.profitFactor, y.profitFactor) << c.name << " row " << k;
                EXPECT_EQ(x.addWith, y.addWith) << c.name << " row " << k;
                EXPECT_EQ(x.sharpe, y.sharpe) << c.name << " row " << k;
            }
        }
    }
}

} // namespace
} // namespace keq
