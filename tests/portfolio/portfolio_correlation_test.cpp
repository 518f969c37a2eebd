#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/significance_tests.h"
#include "portfolio/portfolio.h"
#include "portfolio_fixtures.h"
#include "trades/shared_functions.h"
#include "trades/trade.h"

namespace keq {
namespace {

// ---- references ----------------------------------------------------------------------------

// Two-pass Pearson correlation, written out plainly.
double Pearson(const std::vector<double>& x, const std::vector<double>& y)
{
    const double n = static_cast<double>(x.size());
    double mx = 0.0, my = 0.0;
    for (std::size_t k = 0; k < x.size(); ++k) {
        mx += x[k] / n;
        my += y[k] / n;
    }
    double sxy = 0.0, sxx = 0.0, syy = 0.0;
    for (std::size_t k = 0; k < x.size(); ++k) {
        sxy += (x[k] - mx) * (y[k] - my);
        sxx += (x[k] - mx) * (x[k] - mx);
        syy += (y[k] - my) * (y[k] - my);
    }
    return sxy / std::sqrt(sxx * syy);
}

// ---- Correlation ------------------------------------------------------------------------------

struct CorrelationCase {
    const char* name;
    std::vector<double> x;
    std::vector<double> y;
    double expected;
};

TEST(Correlation, PearsonCoefficientOrNotAvailable)
{
    const std::vector<double> tenths(10, 0.1); // its mean is not exactly 0.1
    const CorrelationCase cases[] = {
        {"proportional", {1, 2, 3, 4}, {10, 20, 30, 40}, 1.0},
        {"opposite", {1, 2, 3, 4}, {8, 6, 4, 2}, -1.0},
        // mean 3 each; sxy 8, sxx = syy 10.
        {"hand-worked", {1, 2, 3, 4, 5}, {2, 1, 4, 3, 5}, 0.8},
        // Only the first series' length counts; y's extra values are unused.
        {"longer second series", {1, 2, 3, 4, 5}, {2, 1, 4, 3, 5, 1e9, -1e9}, 0.8},
        {"empty", {}, {}, kNoCorrelation},
        {"second series shorter", {1, 2, 3}, {1, 2}, kNoCorrelation},
        {"one value", {1}, {2}, kNoCorrelation},
        {"constant first", {2, 2, 2}, {1, 2, 3}, kNoCorrelation},
        {"constant second", {1, 2, 3}, {0, 0, 0}, kNoCorrelation},
        {"constant up to rounding", tenths, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, kNoCorrelation},
        {"not finite", {1, NAN, 3}, {1, 2, 3}, kNoCorrelation},
        {"infinite", {1, INFINITY, 3}, {1, 2, 3}, kNoCorrelation},
    };
    for (const CorrelationCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(Correlation(c.x, c.y), c.expected, 1e-12);
    }
}

// ---- DetrendSeries ---------------------------------------------------------------------------

struct DetrendCase {
    const char* name;
    std::vector<double> values;
    int32_t logarithmic;
    std::vector<double> expected;
};

TEST(DetrendSeries, SubtractsTheLineThroughTheEnds)
{
    const DetrendCase cases[] = {
        // Line 1, 3, 5, 7.
        {"linear", {1, 5, 3, 7}, 0, {0, 2, -2, 0}},
        // log10: 0, 2, 1, 3 against the line 0, 1, 2, 3.
        {"log10", {1, 100, 10, 1000}, 1, {0, 1, -1, 0}},
        // A value at or below 0 has no logarithm: the linear line instead.
        {"log flag, value at 0", {1, 5, 0, 7}, 1, {0, 2, -5, 0}},
        {"log flag, negative value", {-1, 1, 5}, 1, {0, -1, 0}},
        {"two values", {4, 9}, 0, {0, 0}},
        {"one value", {4}, 1, {0}},
        {"none", {}, 0, {}},
    };
    for (const DetrendCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> v = c.values;
        DetrendSeries(v, c.logarithmic);
        ASSERT_EQ(v.size(), c.expected.size());
        for (std::size_t k = 0; k < v.size(); ++k)
            EXPECT_NEAR(v[k], c.expected[k], 1e-12) << "k " << k;
    }
}

TEST(DetrendSeries, AStraightLineBecomesExactlyZero)
{
    // Equity rising by a step that is not a binary fraction, and a
    // geometric curve in log10: rounding leaves residuals of about 1e-11
    // that a correlation would otherwise treat as data.
    std::vector<double> linear;
    std::vector<double> geometric;
    for (int k = 0; k < 500; ++k) {
        linear.push_back(100000.0 + 123.1 * k);
        geometric.push_back(100000.0 * std::pow(1.013, k));
    }
    DetrendSeries(linear, 0);
    DetrendSeries(geometric, 1);
    EXPECT_TRUE(std::all_of(linear.begin(), linear.end(), [](double v) { return v == 0.0; }));
    EXPECT_TRUE(std::all_of(geometric.begin(), geometric.end(), [](double v) { return v == 0.0; }));
    EXPECT_EQ(Correlation(linear, geometric), kNoCorrelation);
}

// ---- runs test -------------------------------------------------------------------------------

// Closing number J of the last simulation: trade type, units, net result.
struct Closed {
    int32_t type = TradeRegular;
    int32_t units = 1;
    double net = 0.0;
};
Closed W()
{
    return {TradeRegular, 1, 100.0};
}
Closed L()
{
    return {TradeRegular, 1, -50.0};
}
Closed Untaken()
{
    return {TradeRegular, 0, 0.0};
}
Closed Fee()
{
    return {TradeCostFee, 0, -5.0};
}
Closed Deposit()
{
    return {TradeAddWithAmount, 0, 1000.0};
}

void LoadSequence(MarketSystem& ms, const std::vector<int32_t>& types)
{
    const auto n = static_cast<int32_t>(types.size());
    ms.Reset(1, 0, 0, 1, 0, 0);
    ms.sequence.Resize(0, 0, n);
    for (int32_t t : types)
        ms.sequence.AddTrade(0, 0, 0, 0, 0, 0, OleDate(), 0, 0, OleDate(), 0, 0, 1, "", 0, 1, t);
    ms.Reset(0, 1, 1, 0, 1, n);
}

// The combined results of a simulation without trade maps.
void LoadCombined(Portfolio& pf, const std::vector<Closed>& closed)
{
    std::vector<int32_t> types;
    for (const Closed& c : closed)
        types.push_back(c.type);
    LoadSequence(pf.combined, types);
    for (std::size_t j = 0; j < closed.size(); ++j) {
        pf.combined.tradeUnits[j] = closed[j].units;
        pf.combined.tradeNetProfits[j] = closed[j].net;
    }
    pf.combined.pointCount = static_cast<int32_t>(closed.size()) + 1;
}

RunsTestResult RunsOver(const Portfolio& pf, int32_t first, int32_t count)
{
    // Outputs start non-zero so that "all outputs 0" is seen to be written.
    RunsTestResult r{7, 7.0, 7, 7, 7, 7.0, 7.0};
    pf.RunsTest(first, count, r.dependency, r.confidence, r.runs, r.winRuns, r.lossRuns,
                r.avgWinRun, r.avgLossRun);
    return r;
}

void ExpectResult(const RunsTestResult& r, const RunsTestResult& e)
{
    EXPECT_EQ(r.dependency, e.dependency);
    EXPECT_NEAR(r.confidence, e.confidence, 1e-12);
    EXPECT_EQ(r.runs, e.runs);
    EXPECT_EQ(r.winRuns, e.winRuns);
    EXPECT_EQ(r.lossRuns, e.lossRuns);
    EXPECT_DOUBLE_EQ(r.avgWinRun, e.avgWinRun);
    EXPECT_DOUBLE_EQ(r.avgLossRun, e.avgLossRun);
}

struct RunsCase {
    const char* name;
    std::vector<Closed> closed;
    int32_t first;
    int32_t count;
    RunsTestResult expected;
};

TEST(PortfolioRunsTest, HandWorkedWindows)
{
    // n 4, a 2: mu 3, variance (2 x 1) / 3; R 2 or 4 gives z = -+sqrt(1.5).
    const double conf15 = (NormalCdf(std::sqrt(1.5)) - 0.5) * 200.0;
    // n 3, a 2: mu 7/3, variance (4/3 x 1/3) / 2 = 2/9; R 3 gives d 2/3,
    // z = (2/3) / sqrt(2/9) = sqrt(2).
    const double conf2 = (NormalCdf(std::sqrt(2.0)) - 0.5) * 200.0;
    const RunsCase cases[] = {
        {"win win loss loss", {W(), W(), L(), L()}, 0, 4, {+1, conf15, 2, 1, 1, 2.0, 2.0}},
        {"win loss win loss", {W(), L(), W(), L()}, 0, 4, {-1, conf15, 4, 2, 2, 1.0, 1.0}},
        // The untaken Regular trade stays in the list as a loss.
        {"untaken is a loss", {W(), Untaken(), W()}, 0, 3, {-1, conf2, 3, 2, 1, 1.0, 1.0}},
        // Fees and deposits are left out of the list.
        {"fee and deposit skipped",
         {W(), Fee(), W(), Deposit(), L(), L()},
         0,
         6,
         {+1, conf15, 2, 1, 1, 2.0, 2.0}},
        // A window over closing numbers 2..5 of a longer list.
        {"inner window",
         {L(), L(), W(), W(), L(), L(), W()},
         2,
         4,
         {+1, conf15, 2, 1, 1, 2.0, 2.0}},
        // As many runs as expected: z 0, sign +1, confidence 0.
        {"all wins", {W(), W(), W()}, 0, 3, {+1, 0.0, 1, 1, 0, 3.0, 0.0}},
        {"win loss", {W(), L()}, 0, 2, {+1, 0.0, 2, 1, 1, 1.0, 1.0}},
        // Fewer than two taken Regular trades: every output 0.
        {"one taken", {W(), Untaken(), Untaken(), Fee()}, 0, 4, {0, 0, 0, 0, 0, 0, 0}},
        {"taken fees do not count", {W(), {TradeCostFee, 1, -5.0}}, 0, 2, {0, 0, 0, 0, 0, 0, 0}},
        {"window of one", {W(), L(), W()}, 1, 1, {0, 0, 0, 0, 0, 0, 0}},
        {"count 0", {W(), L(), W()}, 0, 0, {0, 0, 0, 0, 0, 0, 0}},
        {"negative count", {W(), L(), W()}, 0, -2, {0, 0, 0, 0, 0, 0, 0}},
        {"no trades", {}, 0, 5, {0, 0, 0, 0, 0, 0, 0}},
    };
    for (const RunsCase& c : cases) {
        SCOPED_TRACE(c.name);
        Portfolio pf;
        LoadCombined(pf, c.closed);
        ExpectResult(RunsOver(pf, c.first, c.count), c.expected);
    }
}

TEST(PortfolioRunsTest, WindowsReachingPastTheClosedTradesEndAtTheLast)
{
    Portfolio pf;
    LoadCombined(pf, {W(), W(), L(), L()});
    const RunsTestResult whole = RunsOver(pf, 0, 4);
    ExpectResult(RunsOver(pf, -2, 100), whole);
    // Positions past the closed trades are not losses: 0 W L L beyond
    // would otherwise add runs.
    ExpectResult(RunsOver(pf, 2, 10), RunsOver(pf, 2, 2));
    ExpectResult(RunsOver(pf, 4, 10), {0, 0, 0, 0, 0, 0, 0});
}

TEST(PortfolioRunsTest, ReadsTheTypeOfTheTradeBookedAtEachClosingNumber)
{
    // The combined order holds Regular trades only, but the last simulation
    // booked member 0's deposit at closing number 1 (members' trades in a
    // mix of dated and undated members close in a different order from the
    // combined list).
    Portfolio pf;
    LoadCombined(pf, {W(), {TradeRegular, 0, 1000.0}, W(), L(), L()});
    pf.count = 2;
    pf.members = std::vector<MarketSystem>(2);
    LoadSequence(pf.members[0], {TradeRegular, TradeAddWithAmount, TradeRegular});
    LoadSequence(pf.members[1], {TradeRegular, TradeRegular});
    pf.memberOfTrade = {0, 0, 1, 0, 1};
    pf.positionInMember = {0, 1, 0, 2, 1};

    const double conf15 = (NormalCdf(std::sqrt(1.5)) - 0.5) * 200.0;
    ExpectResult(RunsOver(pf, 0, 5), {+1, conf15, 2, 1, 1, 2.0, 2.0});

    // Without the maps, the combined order decides: the 1000 counts as a win.
    pf.memberOfTrade.clear();
    pf.positionInMember.clear();
    EXPECT_EQ(RunsOver(pf, 0, 5).runs, 2);
    EXPECT_DOUBLE_EQ(RunsOver(pf, 0, 5).avgWinRun, 3.0);
}

// ---- correlation tables ------------------------------------------------------------------------

OleDate Day(int year, int month, int day)
{
    return OleDate::fromParts(year, month, day);
}

PeriodRes Row(const OleDate& end, double endEquity, double addWith = 0.0)
{
    PeriodRes r;
    r.periodEnd = end;
    r.endEquity = endEquity;
    r.addWith = addWith;
    return r;
}

// The period returns of a member as the tables define them.
std::vector<double> ReferenceReturns(const std::vector<PeriodRes>& rows, double s)
{
    std::vector<double> r;
    double previous = s;
    for (const PeriodRes& row : rows) {
        r.push_back(previous == 0.0 ? 0.0
                                    : (row.endEquity - row.addWith - previous) / previous * 100.0);
        previous = row.endEquity;
    }
    return r;
}

// The matching of the tables, step by step: the search for each row of a
// starts at the pointer into b, moves on while b's key is smaller (not past
// b's last row); a match moves the pointer after it, a miss leaves it.
double ReferencePeriodCorrelation(const std::vector<PeriodRes>& a, const std::vector<PeriodRes>& b,
                                  double s, int32_t (*key)(const OleDate&))
{
    const std::vector<double> ra = ReferenceReturns(a, s);
    const std::vector<double> rb = ReferenceReturns(b, s);
    std::vector<double> x, y;
    std::size_t p = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (p >= b.size())
            continue;
        std::size_t q = p;
        while (q + 1 < b.size() && key(b[q].periodEnd) < key(a[i].periodEnd))
            ++q;
        if (key(b[q].periodEnd) == key(a[i].periodEnd)) {
            x.push_back(ra[i]);
            y.push_back(rb[q]);
            p = q + 1;
        }
    }
    if (x.empty())
        return kNoCorrelation;
    return Pearson(x, y);
}

int32_t YearKey(const OleDate& d)
{
    return d.year();
}

// A small portfolio whose members' statistics and curves are set directly,
// as a simulation would leave them.
class CorrelationTables : public ::testing::Test {
protected:
    static constexpr double kStart = 100000.0;

    void SetUp() override { SetMembers(3); }

    void SetMembers(int32_t n)
    {
        pf.count = n;
        pf.members = std::vector<MarketSystem>(static_cast<std::size_t>(n));
        pf.settings.Reset(n);
        pf.combined.analysis.startingEquity = kStart;
        for (MarketSystem& m : pf.members)
            m.sequence.chronological = 1;
    }

    MarketSystem& M(int i) { return pf.members[static_cast<std::size_t>(i)]; }
    PerfStats& Stats(int i) { return M(i).analysis.statsAll; }

    // A curve through (date, equity) points.
    void SetCurve(int i, const std::vector<double>& dates, const std::vector<double>& equity)
    {
        MarketSystem& m = M(i);
        m.pointDates.clear();
        for (double d : dates)
            m.pointDates.push_back(OleDate(d));
        m.equityCurve = equity;
        m.pointCount = static_cast<int32_t>(dates.size());
    }

    // The detrended correlation by the engine's own interpolation.
    double ReferenceDetrended(int i, int j, int32_t logI, int32_t logJ)
    {
        const MarketSystem& a = M(i);
        const MarketSystem& b = M(j);
        const double start = std::max(a.pointDates.front().linear(), b.pointDates.front().linear());
        const double end = std::min(a.pointDates[a.pointCount - 1].linear(),
                                    b.pointDates[b.pointCount - 1].linear());
        const int32_t m = std::max(a.pointCount, b.pointCount);
        const double step = (end - start) / (m - 1);
        std::vector<double> x, y;
        for (int32_t k = 0; k < m; ++k) {
            const OleDate at(start + k * step);
            int32_t undated = 0;
            x.push_back(a.GetEquityAtDate(at, undated));
            y.push_back(b.GetEquityAtDate(at, undated));
        }
        auto detrend = [m](std::vector<double>& v, int32_t useLog) {
            if (useLog && std::all_of(v.begin(), v.end(), [](double e) { return e > 0.0; }))
                for (double& e : v)
                    e = std::log10(e);
            const double v0 = v.front();
            const double rise = v.back() - v0;
            for (int32_t k = 0; k < m; ++k)
                v[k] -= v0 + k * rise / (m - 1);
        };
        detrend(x, logI);
        detrend(y, logJ);
        return Pearson(x, y);
    }

    static void ExpectPairs(const std::vector<ccData>& table, int32_t n)
    {
        std::size_t cell = 0;
        for (int32_t i = 0; i < n; ++i)
            for (int32_t j = i + 1; j < n; ++j, ++cell) {
                ASSERT_LT(cell, table.size());
                EXPECT_EQ(table[cell].first, i);
                EXPECT_EQ(table[cell].second, j);
            }
        EXPECT_EQ(table.size(), cell);
    }

    Portfolio pf;
};

TEST_F(CorrelationTables, PeriodReturnsMatchADirectComputation)
{
    // Daily rows: member 0 trades on days the others skip and the other
    // way round; member 1 has a deposit; member 2 falls to 0 once, after
    // which its next return is 0.
    Stats(0).daily = {Row(Day(2021, 3, 1), 101000), Row(Day(2021, 3, 2), 100500),
                      Row(Day(2021, 3, 3), 102000), Row(Day(2021, 3, 5), 101200),
                      Row(Day(2021, 3, 8), 103000), Row(Day(2021, 3, 9), 102900)};
    Stats(1).daily = {Row(Day(2021, 3, 1), 99000),  Row(Day(2021, 3, 3), 104000, 5000),
                      Row(Day(2021, 3, 4), 104500), Row(Day(2021, 3, 5), 103000),
                      Row(Day(2021, 3, 8), 104200), Row(Day(2021, 3, 9), 104100)};
    Stats(2).daily = {Row(Day(2021, 3, 2), 100200), Row(Day(2021, 3, 3), 0),
                      Row(Day(2021, 3, 5), 500),    Row(Day(2021, 3, 8), 800),
                      Row(Day(2021, 3, 9), 650),    Row(Day(2021, 3, 10), 700)};
    Stats(0).monthly = {Row(Day(2021, 1, 31), 102000), Row(Day(2021, 2, 28), 101000),
                        Row(Day(2021, 3, 31), 104000), Row(Day(2021, 4, 30), 103500)};
    Stats(1).monthly = {Row(Day(2021, 1, 31), 100500), Row(Day(2021, 2, 28), 99000),
                        Row(Day(2021, 3, 31), 103000, -1000), Row(Day(2021, 5, 31), 102000)};
    Stats(2).monthly = {Row(Day(2020, 12, 31), 99000), Row(Day(2021, 1, 31), 98000),
                        Row(Day(2021, 2, 28), 98500), Row(Day(2021, 3, 31), 101000),
                        Row(Day(2021, 4, 30), 100000)};
    Stats(0).annual = {Row(Day(2019, 12, 31), 110000), Row(Day(2020, 12, 31), 105000),
                       Row(Day(2021, 12, 31), 121000)};
    Stats(1).annual = {Row(Day(2019, 12, 31), 90000), Row(Day(2020, 12, 31), 99000),
                       Row(Day(2021, 12, 31), 97000)};
    Stats(2).annual = {Row(Day(2020, 12, 31), 130000), Row(Day(2021, 12, 31), 125000)};

    pf.CalcCorrelations();

    const struct {
        const char* name;
        const std::vector<ccData>* table;
        std::vector<PeriodRes> PerfStats::*rows;
        int32_t (*key)(const OleDate&);
    } tables[] = {
        {"daily", &pf.dailyCorrelations, &PerfStats::daily, &DateToYmd},
        {"monthly", &pf.monthlyCorrelations, &PerfStats::monthly, &DateToYm},
        {"annual", &pf.annualCorrelations, &PerfStats::annual, &YearKey},
    };
    for (const auto& t : tables) {
        SCOPED_TRACE(t.name);
        ExpectPairs(*t.table, 3);
        for (const ccData& cell : *t.table) {
            SCOPED_TRACE(::testing::Message() << cell.first << "-" << cell.second);
            const double expected = ReferencePeriodCorrelation(
                Stats(cell.first).*t.rows, Stats(cell.second).*t.rows, kStart, t.key);
            EXPECT_NEAR(cell.correlation, expected, 1e-12);
            EXPECT_GE(cell.correlation, -1.0);
        }
    }
    // Two shared years give a correlation of exactly +-1.
    EXPECT_NEAR(std::fabs(pf.annualCorrelations[1].correlation), 1.0, 1e-12);
}

TEST_F(CorrelationTables, KeysThatGoBackRestartTheSearchWhereTheLastMatchLeftIt)
{
    // Member 0's rows are not in date order. Its 10 March search stops at
    // member 1's last row; its 2 March search then starts after the 4 March
    // match (and so misses the 2nd), and the 6 and 8 March rows still
    // find theirs.
    Stats(0).daily = {Row(Day(2021, 3, 4), 101000), Row(Day(2021, 3, 10), 99000),
                      Row(Day(2021, 3, 2), 100000), Row(Day(2021, 3, 6), 103000),
                      Row(Day(2021, 3, 8), 101500)};
    Stats(1).daily = {Row(Day(2021, 3, 1), 99000), Row(Day(2021, 3, 2), 98000),
                      Row(Day(2021, 3, 4), 99500), Row(Day(2021, 3, 6), 99700),
                      Row(Day(2021, 3, 8), 97000)};
    pf.CalcCorrelations();
    const double expected =
        ReferencePeriodCorrelation(Stats(0).daily, Stats(1).daily, kStart, &DateToYmd);
    // Pairs of the 4th, 6th and 8th only.
    const std::vector<double> r0 = ReferenceReturns(Stats(0).daily, kStart);
    const std::vector<double> r1 = ReferenceReturns(Stats(1).daily, kStart);
    EXPECT_NEAR(expected, Pearson({r0[0], r0[3], r0[4]}, {r1[2], r1[3], r1[4]}), 1e-12);
    ASSERT_FALSE(pf.dailyCorrelations.empty());
    EXPECT_NEAR(pf.dailyCorrelations[0].correlation, expected, 1e-12);
}

TEST_F(CorrelationTables, PairsWithoutCommonPeriodsOrDatesAreNotAvailable)
{
    // Members 0 and 1 trade on different days of the same months.
    Stats(0).daily = {Row(Day(2021, 3, 1), 101000), Row(Day(2021, 3, 3), 100000),
                      Row(Day(2021, 4, 5), 102000)};
    Stats(1).daily = {Row(Day(2021, 3, 2), 99000), Row(Day(2021, 3, 4), 99500),
                      Row(Day(2021, 4, 6), 98000)};
    Stats(0).monthly = {Row(Day(2021, 3, 31), 100000), Row(Day(2021, 4, 30), 102000),
                        Row(Day(2021, 5, 31), 101000)};
    Stats(1).monthly = {Row(Day(2021, 3, 31), 99500), Row(Day(2021, 4, 30), 98000),
                        Row(Day(2021, 5, 31), 99000)};
    // Member 2 is undated: its rows would match, but its pairs are -99.
    Stats(2) = Stats(1);
    M(2).sequence.chronological = 0;
    SetCurve(0, {44000, 44010, 44020}, {100000, 101000, 100500});
    SetCurve(1, {44000, 44010, 44020}, {100000, 99000, 99800});
    SetCurve(2, {44000, 44010, 44020}, {100000, 99000, 99800});

    pf.CalcCorrelations();

    EXPECT_EQ(pf.dailyCorrelations[0].correlation, kNoCorrelation);
    EXPECT_NEAR(pf.monthlyCorrelations[0].correlation,
                ReferencePeriodCorrelation(Stats(0).monthly, Stats(1).monthly, kStart, &DateToYm),
                1e-12);
    EXPECT_NE(pf.detrendedCorrelations[0].correlation, kNoCorrelation);
    // No annual rows: nothing matched.
    EXPECT_EQ(pf.annualCorrelations[0].correlation, kNoCorrelation);
    for (const auto* table : {&pf.dailyCorrelations, &pf.monthlyCorrelations,
                              &pf.annualCorrelations, &pf.detrendedCorrelations}) {
        ExpectPairs(*table, 3);
        EXPECT_EQ((*table)[1].correlation, kNoCorrelation);
        EXPECT_EQ((*table)[2].correlation, kNoCorrelation);
    }
}

TEST_F(CorrelationTables, OneMemberLeavesEveryTableEmpty)
{
    pf.dailyCorrelations = {ccData{0.5, 0, 1}};
    pf.detrendedCorrelations = {ccData{0.5, 0, 1}};
    SetMembers(1);
    Stats(0).daily = {Row(Day(2021, 3, 1), 101000), Row(Day(2021, 3, 2), 100000)};
    SetCurve(0, {44000, 44010}, {100000, 101000});
    pf.CalcCorrelations();
    EXPECT_TRUE(pf.dailyCorrelations.empty());
    EXPECT_TRUE(pf.monthlyCorrelations.empty());
    EXPECT_TRUE(pf.annualCorrelations.empty());
    EXPECT_TRUE(pf.detrendedCorrelations.empty());
}

TEST_F(CorrelationTables, DetrendedCurvesMatchADirectComputation)
{
    // Member 0 (Fixed Size, linear detrending) has 6 points, member 1
    // (percent of equity, log10) 4 points starting later, member 2 (None,
    // linear) 8 points whose first point (the earliest entry) lies after
    // its first exit. Each pair samples max(points) dates over the common
    // period, so member 1 is interpolated between and beyond its points.
    // Member 3's exit dates are out of order, as no dated list keeps them.
    SetMembers(4);
    pf.settings.settings[0].method = kPSFixedSize;
    pf.settings.settings[1].method = kPSPercentEquity;
    pf.settings.settings[2].method = kPSNone;
    SetCurve(0, {44000, 44003, 44007, 44012, 44015, 44030},
             {100000, 101500, 100800, 103000, 102100, 104000});
    SetCurve(1, {44002, 44006, 44020, 44025}, {100000, 104000, 102000, 108000});
    SetCurve(2, {44005, 44001, 44004, 44009, 44013, 44016, 44022, 44028},
             {100000, 99000, 99500, 101000, 100200, 100900, 99800, 100400});
    SetCurve(3, {44001, 44008, 44004, 44018, 44011, 44026},
             {100000, 100700, 99900, 101800, 101100, 100300});

    pf.CalcCorrelations();

    ExpectPairs(pf.detrendedCorrelations, 4);
    const int32_t inLog[] = {0, 1, 0, 1};
    for (const ccData& cell : pf.detrendedCorrelations) {
        SCOPED_TRACE(::testing::Message() << cell.first << "-" << cell.second);
        const double expected =
            ReferenceDetrended(cell.first, cell.second, inLog[cell.first], inLog[cell.second]);
        EXPECT_NEAR(cell.correlation, expected, 1e-9);
    }
    // Detrending member 1 linearly instead gives another value: the method
    // chooses the detrending.
    EXPECT_GT(std::fabs(pf.detrendedCorrelations[0].correlation - ReferenceDetrended(0, 1, 0, 0)),
              1e-6);
}

TEST_F(CorrelationTables, DetrendedCellsWithoutACommonPeriodOrCurveAreNotAvailable)
{
    // Member 0 ends before member 1 begins; member 2 has a single point.
    SetCurve(0, {44000, 44005, 44010}, {100000, 101000, 100500});
    SetCurve(1, {44020, 44025, 44030}, {100000, 99000, 99800});
    SetCurve(2, {44000}, {100000});
    pf.CalcCorrelations();
    ExpectPairs(pf.detrendedCorrelations, 3);
    for (const ccData& cell : pf.detrendedCorrelations)
        EXPECT_EQ(cell.correlation, kNoCorrelation) << cell.first << "-" << cell.second;
}

TEST_F(CorrelationTables, StraightEquityLinesHaveNoDetrendedCorrelation)
{
    // A Fixed Size member whose equity rises in a straight line in time, a
    // compounding member on an exact exponential: detrended, both are 0
    // everywhere, whatever rounding the sampling leaves.
    pf.settings.settings[0].method = kPSFixedSize;
    std::vector<double> dates, linear, exponential, wavy;
    for (int k = 0; k < 40; ++k) {
        dates.push_back(44000.0 + 2.7 * k);
        linear.push_back(100000.0 + 313.7 * k);
        exponential.push_back(100000.0 * std::pow(1.01, k));
        wavy.push_back(100000.0 + 500.0 * std::sin(k * 0.7));
    }
    SetCurve(0, dates, linear);
    SetCurve(1, dates, exponential);
    SetCurve(2, dates, wavy);
    pf.CalcCorrelations();
    ASSERT_EQ(pf.detrendedCorrelations.size(), 3u);
    EXPECT_EQ(pf.detrendedCorrelations[0].correlation, kNoCorrelation); // 0-1
    EXPECT_EQ(pf.detrendedCorrelations[1].correlation, kNoCorrelation); // 0-2
    EXPECT_EQ(pf.detrendedCorrelations[2].correlation, kNoCorrelation); // 1-2
    // The wavy member does correlate with a shifted copy of itself.
    std::vector<double> shifted;
    for (int k = 0; k < 40; ++k)
        shifted.push_back(100000.0 + 500.0 * std::sin(k * 0.7 + 0.2));
    SetCurve(1, dates, shifted);
    pf.CalcCorrelations();
    const double c = pf.detrendedCorrelations[2].correlation;
    EXPECT_GT(c, 0.9);
    EXPECT_LE(c, 1.0);
}

// Two members on Fixed Size 1 from 10,000, one open position allowed. Each
// trades on 1 to 5 March, A from 10:00 to 11:00 and B from 12:00 to 13:00;
// then B holds a trade from the 6th to the 7th at 18:00, so A's last trade,
// on the 7th, is skipped. The daily cell pairs the two members' results of
// the same five days; A's 5 March result is not B's 7 March result.
TEST(PortfolioDailyCorrelation, AMemberWhoseLastTradeIsSkippedPairsByItsOwnDays)
{
    const auto at = [](int day, int hour) { return OleDate::fromParts(2021, 3, day, hour, 0, 0); };
    const auto trade = [](double pl, const OleDate& in, const OleDate& out) {
        Trade t;
        t.profitLoss = pl;
        t.hasProfitLoss = 1;
        t.direction = 1;
        t.entryDate = in;
        t.exitDate = out;
        return t;
    };
    const std::vector<double> a = {100, -50, 200, 30, -80};
    const std::vector<double> b = {90, -40, 150, 60, -100};
    std::vector<Trade> tradesA, tradesB;
    for (int k = 0; k < 5; ++k) {
        tradesA.push_back(trade(a[k], at(k + 1, 10), at(k + 1, 11)));
        tradesB.push_back(trade(b[k], at(k + 1, 12), at(k + 1, 13)));
    }
    tradesA.push_back(trade(500, at(7, 10), at(7, 11)));
    tradesB.push_back(trade(300, at(6, 9), at(7, 18)));

    constexpr double kEquity = 10000.0;
    Portfolio pf;
    test::Build(pf, {test::MemberSetup(tradesA), test::MemberSetup(tradesB)}, kEquity,
                [](AnalysisSettings& s) {
                    s.openPositionLimitOn = 1;
                    s.maxOpenPositions = 1;
                });
    int32_t error = 0;
    ASSERT_EQ(pf.Simulate(error), 1);
    ASSERT_EQ(test::Units(pf.members[0]), (std::vector<int32_t>{1, 1, 1, 1, 1, 0}));
    ASSERT_EQ(test::Units(pf.members[1]), (std::vector<int32_t>{1, 1, 1, 1, 1, 1}));
    pf.CalcCorrelations();

    // Each member's return of each day on its own equity.
    const auto returns = [](const std::vector<double>& results) {
        std::vector<double> r;
        double equity = kEquity;
        for (double v : results) {
            r.push_back(v / equity * 100.0);
            equity += v;
        }
        return r;
    };
    ASSERT_EQ(pf.dailyCorrelations.size(), 1u);
    EXPECT_NEAR(pf.dailyCorrelations[0].correlation, Pearson(returns(a), returns(b)), 1e-12);
    const std::vector<PeriodRes>& daysA = pf.members[0].analysis.statsAll.daily;
    ASSERT_EQ(daysA.size(), 5u);
    EXPECT_TRUE(daysA.back().periodEnd == at(5, 11));
}

TEST_F(CorrelationTables, RecalculationReplacesTheTables)
{
    Stats(0).monthly = {Row(Day(2021, 1, 31), 102000), Row(Day(2021, 2, 28), 101000),
                        Row(Day(2021, 3, 31), 104000)};
    Stats(1).monthly = {Row(Day(2021, 1, 31), 100500), Row(Day(2021, 2, 28), 99000),
                        Row(Day(2021, 3, 31), 103000)};
    pf.CalcCorrelations();
    pf.CalcCorrelations();
    for (const auto* table : {&pf.dailyCorrelations, &pf.monthlyCorrelations,
                              &pf.annualCorrelations, &pf.detrendedCorrelations})
        ExpectPairs(*table, 3);
    EXPECT_NE(pf.monthlyCorrelations[0].correlation, kNoCorrelation);
    for (const auto* table : {&pf.dailyCorrelations, &pf.monthlyCorrelations,
                              &pf.annualCorrelations, &pf.detrendedCorrelations})
        for (const ccData& cell : *table)
            EXPECT_FALSE(std::isnan(cell.correlation));
}

} // namespace
} // namespace keq
