// The figures of a drawdown episode where several records leave at one
// moment. The exits of a moment move the equity once, at the last of them,
// so the moment is one step of an episode: it opens one at the earliest
// entry among its taken trades, every taken trade of a moment that opens or
// continues the episode counts in it, and none of the moment that makes the
// new high. Whatever order the list gives the moment's records, the figures
// are the same. Lists are read as a trader's tab-separated file and
// recalculated as the document does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "engine/fast_trial.h"
#include "engine/market_system.h"
#include "engine/metric_id.h"
#include "support/market_system_fixtures.h"
#include "trades/trade_text_reader.h"

namespace keq {
namespace drawdown_episode_test {

// One record of the sample file's 13 columns; dates as "1/4/2022 9:00:00".
struct Rec {
    const char* symbol;
    const char* entry;
    const char* exit;
    double pl;
    double risk = 0.0;
    const char* type = "Regular";
};

std::string TabFile(const std::vector<Rec>& records, const char* direction)
{
    const auto dateAndTime = [](const std::string& s) {
        const std::size_t space = s.find(' ');
        return s.substr(0, space) + '\t' + s.substr(space + 1);
    };
    std::ostringstream o;
    o << "Symbol\tEntry Date\tEntry Time\tEntry Price\tExit Date\tExit Time\tExit "
         "Price\tStop\tDirection\tSize\tProfit/Loss\tRisk\tType\n";
    for (const Rec& r : records) {
        o << r.symbol << '\t' << dateAndTime(r.entry) << "\t\t" << dateAndTime(r.exit) << "\t\t\t"
          << direction << "\t1\t" << r.pl << '\t';
        if (r.risk > 0.0)
            o << r.risk;
        o << '\t' << r.type << '\n';
    }
    return o.str();
}

// `riskPercent` above 0 sizes the trades by Fixed Risk at that percent.
void Load(MarketSystem& ms, const std::vector<Rec>& records, const char* direction,
          double riskPercent)
{
    ms.Reset(1, 0, 0, 1, 0, 0);
    ASSERT_EQ(ReadTradesText(ms, TabFile(records, direction), test::TabSampleLayout(), 1, 1), 1);
    ASSERT_EQ(ms.sequence.orderLength, static_cast<int32_t>(records.size()));
    ASSERT_EQ(ms.sequence.chronological, 1);
    ms.analysis.startingEquity = 10000;
    if (riskPercent > 0.0) {
        ms.analysis.psMethod = kPSFixedRisk;
        ms.analysis.riskPercent = riskPercent;
    }
    // The document's recalculation.
    ms.CalcLargestLoss();
    ms.CalcKellyAndOptimalF();
    ms.SetDefaultStartingEquity();
    int32_t sizingError = 0;
    ms.CalcEquity(sizingError);
}

double Metric(const PerfStats& s, int id)
{
    return s.values[static_cast<std::size_t>(id)];
}

double Date(int year, int month, int day, int hour)
{
    return OleDate::fromParts(year, month, day, hour, 0, 0).value();
}

// The episode figures the cases state: the drawdowns, the trades in them
// and the longest one. Every episode of the cases ends at the last exit
// (5 January 2022, 15:00) or at the new high of that moment.
struct Episodes {
    int drawdowns;
    int tradesInMax;  // in the episode of the largest drawdown ($ and %)
    double aveTrades; // over the episodes
    double longestStart;
    double longestLength; // days
    double aveTime;       // days
};

// The records before, at and after one exit moment; the moment's records
// are listed in the order given and reversed.
struct MomentCase {
    const char* name;
    std::vector<Rec> before, moment, after;
    double riskPercent; // Fixed Risk when above 0
    const char* direction;
    Episodes expected;
    bool sideToo; // the side record holds the same episodes
};

std::vector<Rec> Listed(const MomentCase& c, bool reversed)
{
    std::vector<Rec> all = c.before;
    std::vector<Rec> moment = c.moment;
    if (reversed)
        std::reverse(moment.begin(), moment.end());
    all.insert(all.end(), moment.begin(), moment.end());
    all.insert(all.end(), c.after.begin(), c.after.end());
    return all;
}

// From 10,000 at Fixed Risk 2 %: two units of the ES trades risking 100
// (+200 to 10,200, then -1,000 at the moment of 4 January), none of the NQ
// trade risking 5,000, then one unit (+200) on 5 January.
const Rec kUp = {"ES", "1/3/2022 9:00:00", "1/3/2022 15:00:00", 100, 100};
const Rec kLoss = {"ES", "1/4/2022 9:00:00", "1/4/2022 15:00:00", -500, 100};
const Rec kAfter = {"ES", "1/5/2022 9:00:00", "1/5/2022 15:00:00", 200, 100};

const std::vector<MomentCase>& Cases()
{
    static const std::vector<MomentCase> cases = {
        // The NQ trade entered a month before the peak and was never taken:
        // the drawdown starts with the ES loss and holds it and the trade
        // of 5 January.
        {"a trade not taken",
         {kUp},
         {kLoss, {"NQ", "12/1/2021 9:00:00", "1/4/2022 15:00:00", 300, 5000}},
         {kAfter},
         2.0,
         "Long",
         {1, 2, 2, Date(2022, 1, 4, 9), 1.25, 1.25},
         true},
        // A cost line moves the equity but is no trade of the drawdown; the
        // loss entered on 2 January starts it.
        {"a cost line",
         {kUp},
         {{"ES", "1/2/2022 9:00:00", "1/4/2022 15:00:00", -500, 100},
          {"ES", "1/4/2022 0:00:00", "1/4/2022 15:00:00", -10, 0, "Cost/Fee"}},
         {kAfter},
         2.0,
         "Long",
         {1, 2, 2, Date(2022, 1, 2, 9), 3.25, 3.25},
         true},
        {"a withdrawal",
         {kUp},
         {kLoss, {"ES", "1/4/2022 9:00:00", "1/4/2022 15:00:00", -300, 0, "Add/With Amt"}},
         {kAfter},
         2.0,
         "Long",
         {1, 2, 2, Date(2022, 1, 4, 9), 1.25, 1.25},
         true},
        // 10,200, 9,200, then +1,500 (one unit) makes the new high of
        // 10,700 with an NQ trade not taken; two units of -300 open a
        // second drawdown. Each holds one trade: the trade of the new high
        // is in neither.
        {"the new high with a trade not taken",
         {kUp, kLoss},
         {{"ES", "1/5/2022 9:00:00", "1/5/2022 15:00:00", 1500, 100},
          {"NQ", "1/5/2022 9:00:00", "1/5/2022 15:00:00", 300, 5000}},
         {{"ES", "1/6/2022 9:00:00", "1/6/2022 15:00:00", -300, 100}},
         2.0,
         "Long",
         {2, 1, 1, Date(2022, 1, 4, 9), 1.25, (1.25 + 0.25) / 2},
         true},
        // One unit each, every trade taken, short: 10,100, then -500 at
        // the moment of 4 January, then +700, the new high. The drawdown
        // starts with the first of its trades, entered on 20 December.
        {"every trade taken, short",
         {{"ES", "1/3/2022 9:00:00", "1/3/2022 15:00:00", 100}},
         {{"ES", "12/20/2021 9:00:00", "1/4/2022 15:00:00", -300},
          {"NQ", "1/4/2022 9:00:00", "1/4/2022 15:00:00", -200}},
         {{"ES", "1/5/2022 9:00:00", "1/5/2022 15:00:00", 700}},
         0.0,
         "Short",
         {1, 2, 2, Date(2021, 12, 20, 9), 16.25, 16.25},
         true},
    };
    return cases;
}

void ExpectEpisodes(const PerfStats& s, const Episodes& e)
{
    EXPECT_EQ(Metric(s, kTotalDrawdowns), e.drawdowns);
    EXPECT_EQ(Metric(s, kTradesInMaxDrawdown), e.tradesInMax);
    EXPECT_EQ(Metric(s, kTradesInMaxPctDrawdown), e.tradesInMax);
    EXPECT_DOUBLE_EQ(Metric(s, kAveTradesInDrawdowns), e.aveTrades);
    EXPECT_NEAR(Metric(s, kLongestDrawdownStart), e.longestStart, 1e-9);
    EXPECT_NEAR(Metric(s, kLongestDrawdownLength), e.longestLength, 1e-9);
    EXPECT_NEAR(Metric(s, kLongestDrawdownStart) + Metric(s, kLongestDrawdownLength),
                Metric(s, kLongestDrawdownEnd), 1e-9);
    EXPECT_NEAR(Metric(s, kLengthMaxDrawdown), e.longestLength, 1e-9);
    EXPECT_NEAR(Metric(s, kLengthMaxPctDrawdown), e.longestLength, 1e-9);
    EXPECT_NEAR(Metric(s, kAveTimeInDrawdowns), e.aveTime, 1e-9);
}

// The metrics a moment's listing order must leave alone; the streaks and
// the trade at the largest drawdown follow the listing, as they always did.
constexpr int kOrderFree[] = {kMaxDrawdown,
                              kMaxPctDrawdown,
                              kTotalDrawdowns,
                              kAveDrawdown,
                              kAvePctDrawdown,
                              kTradesInMaxDrawdown,
                              kTradesInMaxPctDrawdown,
                              kAveTradesInDrawdowns,
                              kAveTimeInDrawdowns,
                              kDateMaxDrawdown,
                              kLengthMaxDrawdown,
                              kDateMaxPctDrawdown,
                              kLengthMaxPctDrawdown,
                              kLongestDrawdownLength,
                              kLongestDrawdownStart,
                              kLongestDrawdownEnd,
                              kLongestDrawdownPct,
                              kNetProfit,
                              kFinalEquity};

TEST(DrawdownEpisodes, AMomentIsOneStepWhateverTheListingOrder)
{
    for (const MomentCase& c : Cases()) {
        MarketSystem listed[2];
        for (const bool reversed : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (reversed ? ", moment reversed" : ""));
            MarketSystem& ms = listed[reversed ? 1 : 0];
            Load(ms, Listed(c, reversed), c.direction, c.riskPercent);
            ExpectEpisodes(ms.analysis.statsAll, c.expected);
            if (c.sideToo) {
                SCOPED_TRACE(c.direction);
                const bool isLong = std::string(c.direction) == "Long";
                ExpectEpisodes(isLong ? ms.analysis.statsLong : ms.analysis.statsShort, c.expected);
            }
        }
        for (const int id : kOrderFree)
            EXPECT_EQ(Metric(listed[0].analysis.statsAll, id),
                      Metric(listed[1].analysis.statsAll, id))
                << c.name << ": " << PerfStats::GetMetricName(id);
    }
}

// A list whose every moment holds one record keeps the figures it always
// had: one episode per fall below the peak, from the entry of the trade that
// opened it, with the trades below the peak.
TEST(DrawdownEpisodes, OneRecordPerMomentStepsRecordByRecord)
{
    MarketSystem ms;
    Load(ms,
         {{"ES", "1/3/2022 9:00:00", "1/3/2022 15:00:00", 100},
          {"ES", "1/4/2022 9:00:00", "1/4/2022 15:00:00", -300},
          {"ES", "1/5/2022 0:00:00", "1/5/2022 15:00:00", -10, 0, "Cost/Fee"},
          {"ES", "1/5/2022 12:00:00", "1/6/2022 15:00:00", 100},
          {"ES", "1/7/2022 9:00:00", "1/7/2022 15:00:00", 500},
          {"ES", "1/8/2022 0:00:00", "1/8/2022 15:00:00", -20, 0, "Cost/Fee"}},
         "Long", 0.0);
    const PerfStats& s = ms.analysis.statsAll;
    EXPECT_EQ(Metric(s, kTotalDrawdowns), 2);
    // The first holds the loss and the trade of 6 January, not the cost
    // line; the second, opened by a cost line alone, holds no trade.
    EXPECT_EQ(Metric(s, kTradesInMaxDrawdown), 2);
    EXPECT_DOUBLE_EQ(Metric(s, kAveTradesInDrawdowns), 1.0);
    EXPECT_NEAR(Metric(s, kLongestDrawdownStart), Date(2022, 1, 4, 9), 1e-9);
    EXPECT_NEAR(Metric(s, kLongestDrawdownLength), 3.25, 1e-9);
    // The cost line's drawdown starts at its own date and lasts to the end.
    EXPECT_NEAR(Metric(s, kAveTimeInDrawdowns), (3.25 + 15.0 / 24) / 2, 1e-9);
}

// A withdrawal at the peak opens no drawdown, also where q - A rounds a hair
// below the peak (10,250.37 less 512.21, then a trade of 0).
TEST(DrawdownEpisodes, AWithdrawalAtThePeakOpensNoDrawdownAfterRounding)
{
    MarketSystem ms;
    Load(ms,
         {{"ES", "1/3/2022 9:00:00", "1/3/2022 15:00:00", 250.37},
          {"ES", "1/4/2022 9:00:00", "1/4/2022 15:00:00", -512.21, 0, "Add/With Amt"},
          {"ES", "1/5/2022 9:00:00", "1/5/2022 15:00:00", 0}},
         "Long", 0.0);
    const PerfStats& s = ms.analysis.statsAll;
    EXPECT_EQ(Metric(s, kTotalDrawdowns), 0);
    EXPECT_EQ(Metric(s, kMaxDrawdown), 0);
    EXPECT_EQ(Metric(s, kLongestDrawdownLength), 0);
    EXPECT_EQ(Metric(s, kAveTradesInDrawdowns), 0);
    FastTrial trial;
    ASSERT_TRUE(trial.Prepare(ms));
    ASSERT_TRUE(trial.Run(ms.sequence.order.data()));
    EXPECT_EQ(trial.Values()[kTotalDrawdowns], 0);
    EXPECT_EQ(trial.Values()[kLongestDrawdownLength], 0);
}

// Nor does a withdrawal inside a drawdown deepen it by a hair of rounding:
// the largest drawdown stays the loss's, on its date.
TEST(DrawdownEpisodes, AWithdrawalInsideADrawdownLeavesItAsItWas)
{
    const double gains[] = {591.02, 521.41, 692.77};
    const double losses[] = {-219.4, -739.35, -948.92};
    const double withdrawals[] = {-892.46, -525.71, -803.71};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(losses[k]);
        MarketSystem ms;
        Load(ms,
             {{"ES", "1/3/2022 9:00:00", "1/3/2022 15:00:00", gains[k]},
              {"ES", "1/4/2022 9:00:00", "1/4/2022 15:00:00", losses[k]},
              {"ES", "1/5/2022 9:00:00", "1/5/2022 15:00:00", withdrawals[k], 0, "Add/With Amt"}},
             "Long", 0.0);
        const PerfStats& s = ms.analysis.statsAll;
        EXPECT_EQ(Metric(s, kTradeAtMaxDrawdown), 2);
        EXPECT_EQ(Metric(s, kTradeAtMaxPctDrawdown), 2);
        EXPECT_NEAR(Metric(s, kDateMaxDrawdown), Date(2022, 1, 4, 15), 1e-9);
        EXPECT_NEAR(Metric(s, kMaxDrawdown), -losses[k], 1e-9);
        EXPECT_EQ(ms.pointDrawdowns[3], ms.pointDrawdowns[2]);
        FastTrial trial;
        ASSERT_TRUE(trial.Prepare(ms));
        ASSERT_TRUE(trial.Run(ms.sequence.order.data()));
        EXPECT_EQ(trial.Values()[kMaxDrawdown], Metric(s, kMaxDrawdown));
        EXPECT_EQ(trial.Values()[kTotalDrawdowns], 1);
    }
}

// A side groups the exits of a moment as the run settles them: two exits
// a fifth of a second apart are two moments for the long record too.
TEST(DrawdownEpisodes, ASideGroupsTheExitsOfAMomentAsTheRunDoes)
{
    MarketSystem ms;
    Load(ms,
         {{"ES", "1/3/2022 9:00:00", "1/3/2022 15:00:00", 100},
          {"ES", "1/4/2022 9:00:00", "1/4/2022 15:00:00", -500},
          {"NQ", "1/4/2022 9:00:00", "1/4/2022 15:00:00", 600}},
         "Long", 0.0);
    Trade& later = ms.sequence.trades[2];
    later.exitDate = OleDate(later.exitDate.value() + 0.2 / 86400);
    int32_t sizingError = 0;
    ms.CalcEquity(sizingError);
    for (const int id : {kTotalDrawdowns, kMaxDrawdown, kTradesInMaxDrawdown,
                         kLongestDrawdownLength, kLongestDrawdownStart})
        EXPECT_EQ(Metric(ms.analysis.statsLong, id), Metric(ms.analysis.statsAll, id))
            << PerfStats::GetMetricName(id);
    EXPECT_EQ(Metric(ms.analysis.statsAll, kTotalDrawdowns), 1);
}

// The Monte Carlo trial measures the longest drawdown as the full run does,
// in every order of the results over the time slots, and the listing order
// of the moment changes none of what the orders give.
TEST(DrawdownEpisodes, TheFastTrialMeasuresEveryOrderAsTheFullRun)
{
    for (const MomentCase& c : Cases()) {
        std::vector<double> lengths[2];
        for (const bool reversed : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (reversed ? ", moment reversed" : ""));
            MarketSystem ms;
            Load(ms, Listed(c, reversed), c.direction, c.riskPercent);
            FastTrial trial;
            ASSERT_TRUE(trial.Prepare(ms));
            const int32_t n = ms.sequence.orderLength;
            std::vector<int32_t> order(ms.sequence.order.begin(), ms.sequence.order.begin() + n);
            std::sort(order.begin(), order.end());
            do {
                ASSERT_TRUE(trial.Run(order.data()));
                std::copy(order.begin(), order.end(), ms.sequence.order.begin());
                int32_t sizingError = 0;
                ms.CalcEquity(sizingError);
                const double length = trial.Values()[kLongestDrawdownLength];
                ASSERT_EQ(length, Metric(ms.analysis.statsAll, kLongestDrawdownLength));
                ASSERT_EQ(trial.Values()[kTotalDrawdowns],
                          Metric(ms.analysis.statsAll, kTotalDrawdowns));
                lengths[reversed ? 1 : 0].push_back(length);
            } while (std::next_permutation(order.begin(), order.end()));
            std::sort(lengths[reversed ? 1 : 0].begin(), lengths[reversed ? 1 : 0].end());
        }
        EXPECT_EQ(lengths[0], lengths[1]) << c.name;
    }
}

} // namespace drawdown_episode_test
} // namespace keq
