#pragma once
// Test and benchmark support: market systems built in memory. Trades field
// by field, a trade list stored as the system's own, the series a finished
// equity run would leave, reproducible dated futures lists, and the sample
// statistics that expected values are worked out with.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/market_system.h"

namespace keq::test {

// ---- trades and lists --------------------------------------------------------------

// Builds a trade field by field; a value given also marks the field present.
struct TradeBuilder {
    Trade t;
    TradeBuilder& pl(double v)
    {
        t.profitLoss = v;
        t.hasProfitLoss = 1;
        return *this;
    }
    TradeBuilder& risk(double v)
    {
        t.risk = v;
        t.hasRisk = 1;
        return *this;
    }
    TradeBuilder& entry(double v)
    {
        t.entryPrice = v;
        t.hasEntryPrice = 1;
        return *this;
    }
    TradeBuilder& exit(double v)
    {
        t.exitPrice = v;
        t.hasExitPrice = 1;
        return *this;
    }
    TradeBuilder& stop(double v)
    {
        t.stopPrice = v;
        t.hasStopPrice = 1;
        return *this;
    }
    TradeBuilder& atr(double v)
    {
        t.atr = v;
        t.hasAtr = 1;
        return *this;
    }
    TradeBuilder& size(int32_t v)
    {
        t.size = v;
        return *this;
    }
    TradeBuilder& dir(int32_t v)
    {
        t.direction = v;
        return *this;
    }
    TradeBuilder& cf(double v)
    {
        t.currencyConv = v;
        return *this;
    }
    TradeBuilder& type(int32_t v)
    {
        t.tradeType = v;
        return *this;
    }
    TradeBuilder& symbol(const std::string& v)
    {
        t.symbol = v;
        return *this;
    }
    TradeBuilder& dates(const OleDate& in, const OleDate& out)
    {
        t.entryDate = in;
        t.exitDate = out;
        return *this;
    }
    // Entry and exit at the same moment.
    TradeBuilder& enters(const OleDate& d)
    {
        t.entryDate = d;
        t.exitDate = d;
        return *this;
    }
    operator Trade() const { return t; }
};
inline TradeBuilder T()
{
    return {};
}
// A long trade unless told otherwise.
inline TradeBuilder Long()
{
    return TradeBuilder{}.dir(1);
}

// The layout of samples/futures_tab.txt: a heading line, then tab-separated
// records.
inline TextFileFmt TabSampleLayout()
{
    TextFileFmt f;
    f.commaDelimiter = 0;
    f.tabDelimiter = 1;
    f.skipFirstLines = 1;
    f.linesToSkip = 1;
    const int32_t codes[] = {ColSymbol,     ColEntryDate, ColEntryTime, ColEntryPrice, ColExitDate,
                             ColExitTime,   ColExitPrice, ColStopPrice, ColLongShort,  ColSize,
                             ColProfitLoss, ColRisk,      ColTradeType};
    f.columnCount = 13;
    for (int i = 0; i < 13; ++i)
        f.columnCodes[static_cast<std::size_t>(i)] = codes[i];
    return f;
}

// Day k of March 2021 at noon: the fixtures' calendar.
inline OleDate D(int k)
{
    return OleDate::fromParts(2021, 3, k, 12, 0, 0);
}

// Stores `trades` as the system's list in stored order with the identity
// order over all of them, and sizes the series for them. The analysis
// settings are kept.
inline void LoadTrades(MarketSystem& ms, const std::vector<Trade>& trades,
                       int32_t chronological = 0)
{
    const auto n = static_cast<int32_t>(trades.size());
    ms.sequence.Resize(0, 0, n);
    for (int32_t i = 0; i < n; ++i)
        ms.sequence.AddTrade(0, 0, 0, 0, 0, 0, OleDate(), 0, 0, OleDate(), 0, 0, 0, "", 0, 1, 0);
    for (int32_t i = 0; i < n; ++i)
        ms.sequence.trades[static_cast<std::size_t>(i)] = trades[static_cast<std::size_t>(i)];
    ms.sequence.chronological = chronological;
    ms.Reset(0, 1, 1, 0, 1, n);
}

// As LoadTrades on a system reset to a new one's settings, every trade's
// risk counted as stored: the state a loaded document leaves.
inline void LoadFreshTrades(MarketSystem& ms, const std::vector<Trade>& trades,
                            int32_t chronological = 0)
{
    ms.Reset(1, 0, 0, 1, 0, 0);
    LoadTrades(ms, trades, chronological);
    ms.sequence.riskCount = static_cast<int32_t>(trades.size());
}

// The order's positions in use: trade indexes in the order they are taken.
inline std::vector<int32_t> OrderOf(const Sequence& s)
{
    return std::vector<int32_t>(s.order.begin(), s.order.begin() + std::max(s.orderLength, 0));
}

// The first `count` values of a series, or all of it when it is shorter.
template <typename V>
std::vector<V> Head(const std::vector<V>& v, std::size_t count)
{
    return std::vector<V>(v.begin(),
                          v.begin() + static_cast<std::ptrdiff_t>(std::min(count, v.size())));
}

// ---- the state of a finished run ---------------------------------------------------

// One position as the equity run leaves it, plus the trade data behind it.
struct RunPosition {
    int dir = 1;
    int type = TradeRegular;
    int units = 1;
    double a = 0.0; // net result of the run
    OleDate entry = OleDate();
    OleDate exit = OleDate();
    double netRisk = 0.0;
    double margin = 0.0; // all open positions after the entry
    double value = 0.0;
    int open = 0;
    double comm = 0.0;
    double slip = 0.0;
    double entryEquity = -1.0; // < 0: the curve point before the position
    double pl = 0.0;           // trade data (risk of ruin)
    int size = 0;
};

// Stores the positions' trades (identity order), then the series a run
// would leave: equity curve = E plus the running sum of the results, point
// dates from the list.
inline void BuildRun(MarketSystem& ms, double startEquity, const std::vector<RunPosition>& ps,
                     bool chronological)
{
    std::vector<Trade> trades;
    for (const RunPosition& p : ps) {
        Trade t;
        t.direction = p.dir;
        t.tradeType = p.type;
        t.entryDate = p.entry;
        t.exitDate = p.exit;
        t.profitLoss = p.pl;
        t.hasProfitLoss = 1;
        t.size = p.size;
        trades.push_back(t);
    }
    LoadTrades(ms, trades, chronological ? 1 : 0);
    ms.analysis.startingEquity = startEquity;
    const auto n = static_cast<int32_t>(ps.size());
    if (n == 0)
        return;
    ms.pointCount = n + 1;
    double e = startEquity;
    ms.equityCurve[0] = e;
    for (int32_t i = 0; i < n; ++i) {
        const RunPosition& p = ps[static_cast<std::size_t>(i)];
        ms.tradeUnits[i] = p.units;
        ms.tradeNetProfits[i] = p.a;
        ms.tradeNetRisks[i] = p.netRisk;
        ms.totalMargins[i] = p.margin;
        ms.totalPositionValues[i] = p.value;
        ms.openPositionCounts[i] = p.open;
        ms.tradeCommissions[i] = p.comm;
        ms.tradeSlippages[i] = p.slip;
        ms.entryEquities[i] = p.entryEquity < 0.0 ? e : p.entryEquity;
        e += p.a;
        ms.equityCurve[i + 1] = e;
    }
    ms.sequence.GetExitDates(std::span<OleDate>(ms.pointDates));
}

// The series of the last run, cut to the positions of the list (the curves
// have a point more, the start).
inline std::vector<double> Curve(const MarketSystem& ms)
{
    return Head(ms.equityCurve, ms.sequence.orderLength + 1);
}
inline std::vector<double> FirstPass(const MarketSystem& ms)
{
    return Head(ms.firstPassEquity, ms.sequence.orderLength + 1);
}
inline std::vector<int32_t> Units(const MarketSystem& ms)
{
    return Head(ms.tradeUnits, ms.sequence.orderLength);
}
inline std::vector<double> Net(const MarketSystem& ms)
{
    return Head(ms.tradeNetProfits, ms.sequence.orderLength);
}
inline std::vector<double> EntryEquity(const MarketSystem& ms)
{
    return Head(ms.entryEquities, ms.sequence.orderLength);
}
inline std::vector<int32_t> OpenCounts(const MarketSystem& ms)
{
    return Head(ms.openPositionCounts, ms.sequence.orderLength);
}
inline std::vector<int32_t> Streaks(const MarketSystem& ms)
{
    return Head(ms.streakCounts, ms.sequence.orderLength);
}
inline std::vector<double> TotalValues(const MarketSystem& ms)
{
    return Head(ms.totalPositionValues, ms.sequence.orderLength);
}

// ---- reproducible lists for the benchmarks ---------------------------------------------

// The C runtime's generator, so a generated list is the same on every run.
class Lcg {
public:
    explicit Lcg(uint32_t seed) : state_(seed) { }
    double Uniform() // [0, 1)
    {
        state_ = state_ * 214013u + 2531011u;
        return ((state_ >> 16) & 0x7fff) / 32768.0;
    }

private:
    uint32_t state_;
};

// Every sizing rule a run can apply, on: the decrease rule at 50 %, an
// exponential moving average of `maLength` trades, one more unit after 2
// wins, and the weekly profit and monthly loss rules (2,000 and 3,000, one
// unit less).
inline void TurnOnEveryRule(AnalysisSettings& s, int32_t maLength)
{
    s.decreaseRuleOn = 1;
    s.decreasePercent = 50;
    s.maType = kMovingAverageExponential;
    s.maLength = maLength;
    s.dependRules.type = kDependUnitsAfterWins;
    s.dependRules.unitsWinCount = 2;
    s.dependRules.unitsWinChange = 1;
    ProfitLossRules& r = s.profitLossRules;
    r.profitOn = 1;
    r.profitPeriod = kRulePeriodWeek;
    r.profitThresholdAmount = 2000;
    r.profitChangeUnits = 1;
    r.profitDecrease = 1;
    r.lossOn = 1;
    r.lossPeriod = kRulePeriodMonth;
    r.lossThresholdAmount = 3000;
    r.lossChangeUnits = 1;
    r.lossDecrease = 1;
}

// n futures trades entering every 4 to 12 hours from 4 January 2010 and
// lasting 2 hours to 3 days, so two or three are often open together;
// results from `lowestResult` to `lowestResult` + 1300 per contract, risks
// 150 to 350, entry prices 900 to 1100, long or short at random. Point
// value 50, commission 5, slippage 12.5, starting equity 100000, 1 % risked.
inline void LoadDatedFuturesTrades(MarketSystem& ms, int32_t n, double lowestResult)
{
    ms.Reset(1, 0, 0, 1, 0, 0);
    ms.sequence.Resize(0, 0, n);
    Lcg rng(12345);
    double entry = OleDate::fromParts(2010, 1, 4, 9, 0, 0).value();
    for (int32_t i = 0; i < n; ++i) {
        entry += (4.0 + 8.0 * rng.Uniform()) / 24.0;
        const double exit = entry + (2.0 + 70.0 * rng.Uniform()) / 24.0;
        const double pl = lowestResult + 1300.0 * rng.Uniform();
        const double risk = 150.0 + 200.0 * rng.Uniform();
        const double price = 900.0 + 200.0 * rng.Uniform();
        ms.sequence.AddTrade(pl, 1, risk, 1, price, 1, OleDate(entry), 0, 0, OleDate(exit), 0, 0,
                             rng.Uniform() < 0.5 ? 1 : -1, "ES", 0, 1, TradeRegular);
        ms.sequence.trades[static_cast<std::size_t>(i)].risk = risk;
        ms.sequence.trades[static_cast<std::size_t>(i)].hasRisk = 1;
    }
    ms.sequence.riskCount = n;
    ms.sequence.chronological = 1;
    ms.sequence.SortByExitDate();
    ms.Reset(0, 1, 1, 0, 1, n);

    AnalysisSettings& s = ms.analysis;
    s.vehicle = 0;
    s.pointValue = 50;
    s.commission = 5;
    s.slippage = 12.5;
    s.startingEquity = 100000;
    s.riskPercent = 1;
}

// The trades of LoadDatedFuturesTrades analysed as a document's
// recalculation does: largest loss, Kelly and optimal f, the default
// starting equity and the equity run.
inline MarketSystem& AnalysedDatedFuturesTrades(MarketSystem& ms, int32_t n, double lowestResult)
{
    LoadDatedFuturesTrades(ms, n, lowestResult);
    ms.CalcLargestLoss();
    ms.CalcKellyAndOptimalF();
    ms.SetDefaultStartingEquity();
    int32_t sizing = 0;
    ms.CalcEquity(sizing);
    return ms;
}

// ---- expected values -------------------------------------------------------------------

inline double Mean(const std::vector<double>& x)
{
    double s = 0.0;
    for (double v : x)
        s += v;
    return x.empty() ? 0.0 : s / x.size();
}

// Sample standard deviation: sqrt(sum (x - mean)^2 / (n - 1)); 0 below two values.
inline double SampleSd(const std::vector<double>& x)
{
    if (x.size() < 2)
        return 0.0;
    const double m = Mean(x);
    double s = 0.0;
    for (double v : x)
        s += (v - m) * (v - m);
    return std::sqrt(s / (x.size() - 1));
}

} // namespace keq::test
