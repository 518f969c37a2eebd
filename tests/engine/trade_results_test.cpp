/*
 * Checks MarketSystem's per-trade results, its net profit after commission and slippage, how it
 * stores a trade's risk, and how it inserts periodic withdrawal entries. Each test builds a
 * MarketSystem, applies settings to its analysis, loads trades through the fixture's LoadTrades
 * and T builder, then calls one method and checks every output. The table-driven cases carry
 * hand-worked expectations, and the Compute helper pre-fills its outputs so an unwritten one
 * shows. The withdrawal tests share a fixture that loads chained, dated trades and turns on a 250
 * withdrawal with period 1.
 */
#include "engine/market_system.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/market_system_fixtures.h"

namespace keq {
namespace {

// ---- helpers -----------------------------------------------------------------

using test::LoadTrades;
using test::T;

// The ten outputs of ComputeTradeResult by name. The four amounts are doubles and the rest are
// int32_t; every case here uses the undefined and from-prices members as 0/1 flags.
struct Result {
    double profit = 0, risk = 0, profitPerUnit = 0, riskPerUnit = 0;
    int32_t units = 0, profitUndefined = 0, riskUndefined = 0, unitsUndefined = 0;
    int32_t profitFromPrices = 0, riskFromPrices = 0;
};

// Runs ComputeTradeResult for position p with the given equity and gathers its out-parameters. The
// equity defaults to 0, and only the add and withdraw cases override it.
Result Compute(MarketSystem& ms, int32_t p, double equity = 0.0)
{
    // Outputs start as garbage: every one must be written.
    Result r{-7, -7, -7, -7, -7, -7, -7, -7, -7, -7};
    // The call takes units before the two per-unit amounts, unlike the struct's member order, so
    // each argument names its Result member rather than relying on position.
    ms.ComputeTradeResult(p, equity, r.profit, r.risk, r.units, r.profitPerUnit, r.riskPerUnit,
                          r.profitUndefined, r.riskUndefined, r.unitsUndefined, r.profitFromPrices,
                          r.riskFromPrices);
    return r;
}

using Settings = std::function<void(AnalysisSettings&)>;
// Applies nothing, so a case using it runs on AnalysisSettings' own defaults for vehicle, point
// value and default size.
const Settings kFutures = [](AnalysisSettings&) {};
// Stocks settings: vehicle 1 plus a starting equity and a default size. The size defaults to 1, so
// a price case that names no size still trades one unit.
Settings Stocks(double startingEquity, int32_t defaultSize = 1)
{
    return [=](AnalysisSettings& s) {
        s.vehicle = 1;
        s.startingEquity = startingEquity;
        s.defaultSize = defaultSize;
    };
}

// Period-end timestamp at 23:59:59, the exit time the withdrawal tests expect on every inserted
// entry.
OleDate EndOfDay(int y, int m, int d)
{
    return OleDate::fromParts(y, m, d, 23, 59, 59);
}
// A timestamp on the hour, noon unless h is given, used for trade entries and exits.
OleDate NoonDay(int y, int m, int d, int h = 12)
{
    return OleDate::fromParts(y, m, d, h, 0, 0);
}

// ---- ComputeTradeResult ---------------------------------------------------------

struct ResultCase {
    // Label shown by SCOPED_TRACE when a case fails.
    const char* name;
    Settings settings;
    Trade trade;
    // Equity handed to ComputeTradeResult; it is nonzero only for the add/withdraw entries, where
    // a percent needs an equity to act on.
    double equity;
    Result expected;
};

// Worked examples. Stocks with 10000 starting equity and entry 50 get 10000 / 50 = 200 units and
// 400 / 200 = 2 per unit, or 100 units and 4 per unit once cf 2 doubles the entry to 100. Futures
// from prices earn (102 - 100) x 50 = 100 per unit, negated for dir -1. A stop of 98 under entry
// 100 risks 2 x 50 = 100 per unit, 200 on 2 units. A given risk of 300 spread over 3 units is 100
// per unit.
TEST(ComputeTradeResultTest, HandWorkedCases)
{
    // Futures settings: vehicle 0 with point value and default size. fromPrices sets plFromPrices,
    // which the cases show makes prices or a stop, when the trade has them, win over a given P/L
    // or given risk.
    auto futures = [](double pointValue, int32_t defaultSize = 1, int32_t fromPrices = 0) {
        return [=](AnalysisSettings& s) {
            s.vehicle = 0;
            s.pointValue = pointValue;
            s.defaultSize = defaultSize;
            s.plFromPrices = fromPrices;
        };
    };
    // Result fields: profit, risk, profit/unit, risk/unit, units, profit undef,
    // risk undef, units undef, profit from prices, risk from prices.
    const std::vector<ResultCase> cases = {
        {"given P/L, own size",
         kFutures,
         T().pl(250).size(4),
         0,
         {250, 0, 62.5, 0, 4, 0, 1, 0, 0, 0}},
        {"given P/L, default size",
         futures(1, 2),
         T().pl(300),
         0,
         {300, 0, 150, 0, 2, 0, 1, 0, 0, 0}},
        {"given P/L, no size on futures",
         futures(1, 0),
         T().pl(300),
         0,
         {300, 0, 0, 0, 0, 1, 1, 1, 0, 0}},
        {"given P/L, stocks sized by starting equity",
         Stocks(10000, 0),
         T().pl(400).entry(50),
         0,
         {400, 0, 2, 0, 200, 0, 1, 0, 0, 0}},
        {"given P/L, stocks sized by converted entry",
         Stocks(10000, 0),
         T().pl(400).entry(50).cf(2),
         0,
         {400, 0, 4, 0, 100, 0, 1, 0, 0, 0}},
        {"given P/L, equity buys no share",
         Stocks(10000, 0),
         T().pl(400).entry(20000),
         0,
         {400, 0, 0, 0, 0, 1, 1, 1, 0, 0}},
        {"given P/L, stocks without entry price",
         Stocks(10000, 0),
         T().pl(400),
         0,
         {400, 0, 0, 0, 0, 1, 1, 1, 0, 0}},
        {"futures from prices",
         futures(50),
         T().entry(100).exit(102).size(2).dir(1),
         0,
         {100, 0, 100, 0, 2, 0, 1, 0, 1, 0}},
        {"futures short from prices",
         futures(50),
         T().entry(100).exit(102).size(2).dir(-1),
         0,
         {-100, 0, -100, 0, 2, 0, 1, 0, 1, 0}},
        {"no direction counts as long",
         Stocks(0),
         T().entry(10).exit(12).size(5),
         0,
         {2, 0, 2, 0, 5, 0, 1, 0, 1, 0}},
        {"prices converted to account currency",
         Stocks(0),
         T().entry(100).exit(110).cf(1.5).dir(1),
         0,
         {15, 0, 15, 0, 1, 0, 1, 0, 1, 0}},
        {"prices, stocks sized by equity",
         Stocks(1000, 0),
         T().entry(40).exit(42),
         0,
         {2, 0, 2, 0, 25, 0, 1, 0, 1, 0}},
        {"prices, units unknown but profit defined",
         futures(10, 0),
         T().entry(40).exit(42),
         0,
         {20, 0, 20, 0, 0, 0, 1, 1, 1, 0}},
        {"price data chosen but no prices",
         futures(50, 1, 1),
         T().pl(120).size(3),
         0,
         {120, 0, 40, 0, 3, 0, 1, 0, 0, 0}},
        {"price data chosen wins over given P/L",
         futures(50, 1, 1),
         T().pl(999).entry(100).exit(101).size(1),
         0,
         {50, 0, 50, 0, 1, 0, 1, 0, 1, 0}},
        {"given P/L preferred without price choice",
         futures(50),
         T().pl(999).entry(100).exit(101).size(1),
         0,
         {999, 0, 999, 0, 1, 0, 1, 0, 0, 0}},
        {"futures point value 0",
         futures(0),
         T().entry(100).exit(101).size(1),
         0,
         {0, 0, 0, 0, 0, 1, 1, 1, 1, 0}},
        {"no data at all", kFutures, T().size(3), 0, {0, 0, 0, 0, 0, 1, 1, 1, 0, 0}},
        {"cost/fee whatever its size",
         kFutures,
         T().pl(-25).size(9).type(TradeCostFee),
         0,
         {-25, 0, -25, 0, 1, 0, 1, 0, 0, 0}},
        {"addition of an amount",
         kFutures,
         T().pl(500).type(TradeAddWithAmount),
         50000,
         {500, 0, 500, 0, 1, 0, 1, 0, 0, 0}},
        {"withdrawal in percent of equity",
         kFutures,
         T().pl(-2).type(TradeAddWithPercent).risk(5),
         50000,
         {-1000, 0, -1000, 0, 1, 0, 1, 0, 0, 0}},
        {"addition without amount",
         kFutures,
         T().type(TradeAddWithAmount),
         0,
         {0, 0, 0, 0, 0, 1, 1, 1, 0, 0}},
        {"given risk spread over units",
         kFutures,
         T().pl(100).size(3).risk(300),
         0,
         {100, 300, 100.0 / 3, 100, 3, 0, 0, 0, 0, 0}},
        {"given risk, units unknown",
         futures(1, 0),
         T().pl(100).risk(300),
         0,
         {100, 300, 0, 0, 0, 1, 1, 1, 0, 0}},
        {"risk from stop on futures",
         futures(50),
         T().pl(100).size(2).entry(100).stop(98),
         0,
         {100, 200, 50, 100, 2, 0, 0, 0, 0, 1}},
        {"risk from stop, units unknown",
         futures(50, 0),
         T().entry(100).exit(103).stop(98),
         0,
         {150, 100, 150, 100, 0, 0, 0, 1, 1, 1}},
        {"risk from stop on stocks",
         Stocks(0),
         T().entry(100).exit(90).stop(95).size(10).dir(1),
         0,
         {-10, 50, -10, 5, 10, 0, 0, 0, 1, 1}},
        {"given risk preferred without price choice",
         futures(50),
         T().pl(10).size(1).risk(70).entry(100).stop(98),
         0,
         {10, 70, 10, 70, 1, 0, 0, 0, 0, 0}},
        {"stop wins with price choice",
         futures(50, 1, 1),
         T().pl(10).size(1).risk(70).entry(100).stop(98),
         0,
         {10, 100, 10, 100, 1, 0, 0, 0, 0, 1}},
        {"risk from stop, point value 0",
         futures(0),
         T().pl(10).size(1).entry(100).stop(98),
         0,
         {10, 0, 10, 0, 1, 0, 1, 0, 0, 1}},
    };
    // Each case gets a fresh MarketSystem so no settings or trades carry over, and its single
    // trade sits at position 0.
    for (const ResultCase& c : cases) {
        SCOPED_TRACE(c.name);
        MarketSystem ms;
        c.settings(ms.analysis);
        LoadTrades(ms, {c.trade});
        const Result r = Compute(ms, 0, c.equity);
        const Result& e = c.expected;
        // EXPECT_DOUBLE_EQ allows a few units in the last place, so a computed per-unit value such
        // as 100.0 / 3 matches within rounding.
        EXPECT_DOUBLE_EQ(r.profit, e.profit);
        EXPECT_DOUBLE_EQ(r.risk, e.risk);
        EXPECT_DOUBLE_EQ(r.profitPerUnit, e.profitPerUnit);
        EXPECT_DOUBLE_EQ(r.riskPerUnit, e.riskPerUnit);
        // Units and flags are integers and must match exactly.
        EXPECT_EQ(r.units, e.units);
        EXPECT_EQ(r.profitUndefined, e.profitUndefined);
        EXPECT_EQ(r.riskUndefined, e.riskUndefined);
        EXPECT_EQ(r.unitsUndefined, e.unitsUndefined);
        EXPECT_EQ(r.profitFromPrices, e.profitFromPrices);
        EXPECT_EQ(r.riskFromPrices, e.riskFromPrices);
    }
}

// With order {2, 0, 1}, position 0 reads stored trade 2 (P/L 30) and position 2 reads stored trade
// 1 (P/L 20), so positions index the order, not the stored list.
TEST(ComputeTradeResultTest, ReadsThePositionsTradeThroughTheOrder)
{
    MarketSystem ms;
    LoadTrades(ms, {T().pl(10).size(1), T().pl(20).size(1), T().pl(30).size(1)});
    ms.sequence.order = {2, 0, 1};
    EXPECT_EQ(Compute(ms, 0).profit, 30.0);
    EXPECT_EQ(Compute(ms, 2).profit, 20.0);
    // Without an order entry the first stored trade stands in.
    EXPECT_EQ(Compute(ms, 3).profit, 10.0);
    // A negative position takes the same fallback as one past the end of the order.
    EXPECT_EQ(Compute(ms, -1).profit, 10.0);

    // A system with no trades at all still returns, with profit undefined and zero units.
    MarketSystem empty;
    const Result none = Compute(empty, 0);
    EXPECT_EQ(none.profitUndefined, 1);
    EXPECT_EQ(none.units, 0);
}

// Only the first riskCount stored trades have their given risk read. Trade 0 gives 40 / 2 = 20 per
// unit, while trade 1's identical 40 reads as 0 without being flagged undefined.
TEST(ComputeTradeResultTest, GivenRiskBeyondTheRiskEntriesIsNotRead)
{
    MarketSystem ms;
    LoadTrades(ms, {T().pl(10).size(2).risk(40), T().pl(10).size(2).risk(40)});
    ms.sequence.riskCount = 1;
    EXPECT_EQ(Compute(ms, 0).riskPerUnit, 20.0);
    const Result beyond = Compute(ms, 1);
    EXPECT_EQ(beyond.risk, 0.0);
    EXPECT_EQ(beyond.riskPerUnit, 0.0);
    EXPECT_EQ(beyond.riskUndefined, 0);
}

// With plInPercent on, P/L and risk are percentages of an equity the engine caches on the first
// computation, and cachesValid turns 1. For trade 0: 10 % of 10000 = 1000 profit, 10000 / 50 = 200
// units and 5 per unit; risk is 2 % = 200, or 1 per unit.
TEST(ComputeTradeResultTest, PercentInputsComeFromTheCaches)
{
    MarketSystem ms;
    ms.analysis.vehicle = 1;
    ms.analysis.startingEquity = 10000.0;
    ms.analysis.plInPercent = 1;
    LoadTrades(ms, {T().pl(10).entry(50).risk(2), T().pl(4), T().pl(4)});

    const Result first = Compute(ms, 0);
    EXPECT_EQ(ms.cachesValid, 1);
    EXPECT_DOUBLE_EQ(first.profit, 1000.0);
    EXPECT_EQ(first.units, 200);
    EXPECT_DOUBLE_EQ(first.profitPerUnit, 5.0);
    EXPECT_DOUBLE_EQ(first.risk, 200.0);
    EXPECT_DOUBLE_EQ(first.riskPerUnit, 1.0);

    // No units in the data: the default size carries the whole amount.
    const Result second = Compute(ms, 1);
    // 440 is 4 % of 11000, the starting equity plus trade 0's 1000, so the cached equity
    // accumulates the earlier trades' results.
    EXPECT_DOUBLE_EQ(second.profit, 440.0);
    EXPECT_EQ(second.units, 1);
    EXPECT_DOUBLE_EQ(second.profitPerUnit, 440.0);

    // With the default size at 0, trade 2 has no unit count at all, and its profit is reported
    // undefined along with the units.
    ms.analysis.defaultSize = 0;
    const Result third = Compute(ms, 2);
    EXPECT_EQ(third.profitUndefined, 1);
    EXPECT_EQ(third.unitsUndefined, 1);
}

// ---- NetTradeProfit --------------------------------------------------------------

struct CostCase {
    const char* name;
    Settings settings;
    // Units, per-unit profit and the from-prices flag go straight into NetTradeProfit. Every case
    // prices the same stored trade, which has entry 50.
    int32_t units;
    double perUnit;
    int32_t fromPrices;
    // Expected net profit, and the commission and slippage it reports back.
    double net, commission, slippage;
};

// Gross is units x per-unit, 3 x 10 = 30 in most cases. At 5 per side on 3 contracts, commission
// is 5 x 2 x 3 = 30, leaving 0. When results include costs, the net stays 30 but 30 is still
// reported, except from prices, where 30 - 30 - 6 = -6. With prices including slippage, only
// commission 15 comes off, giving 15, while given results also lose the slippage, giving 12. Per
// trade: 40 - 7 - 2 = 31. Percent cases charge on units x entry: 200 x 50 = 10000 at 0.1 % is 10
// each, 180 net.
TEST(NetTradeProfitTest, CommissionAndSlippage)
{
    // One mode, sides and per-trade value serve commission and slippage alike; more runs last, so
    // it can add to or override those settings.
    auto costs = [](double commission, int32_t inPercent, int32_t sides, int32_t perTrade,
                    double slippage, Settings more = nullptr) {
        return [=](AnalysisSettings& s) {
            s.commission = commission;
            s.commissionIsPercent = inPercent;
            s.commissionSides = sides;
            s.commissionPerTrade = perTrade;
            s.slippage = slippage;
            s.slippageIsPercent = inPercent;
            s.slippageSides = sides;
            s.slippagePerTrade = perTrade;
            if (more)
                more(s);
        };
    };
    auto includesCosts = [](AnalysisSettings& s) { s.plIncludesCosts = 1; };
    auto pricesIncludeSlippage = [](AnalysisSettings& s) { s.pricesIncludeSlippage = 1; };
    auto stocks = [](AnalysisSettings& s) { s.vehicle = 1; };
    auto futures50 = [](AnalysisSettings& s) {
        s.vehicle = 0;
        s.pointValue = 50;
    };
    auto futures0 = [](AnalysisSettings& s) {
        s.vehicle = 0;
        s.pointValue = 0;
    };

    // The trade: entry price 50 (converted 50).
    const std::vector<CostCase> cases = {
        {"no costs", costs(0, 0, 1, 0, 0), 3, 10, 0, 30, 0, 0},
        {"5 per side per contract on 3", costs(5, 0, 2, 0, 0), 3, 10, 0, 0, 30, 0},
        {"costs included in the results", costs(5, 0, 2, 0, 0, includesCosts), 3, 10, 0, 30, 30, 0},
        {"from prices the commission is always paid", costs(5, 0, 2, 0, 1, includesCosts), 3, 10, 1,
         -6, 30, 6},
        {"prices include slippage", costs(5, 0, 1, 0, 1, pricesIncludeSlippage), 3, 10, 1, 15, 15,
         3},
        {"slippage deducted from given results", costs(5, 0, 1, 0, 1, pricesIncludeSlippage), 3, 10,
         0, 12, 15, 3},
        {"per trade amount", costs(7, 0, 1, 1, 2), 4, 10, 0, 31, 7, 2},
        {"per trade, per side", costs(7, 0, 2, 1, 0), 4, 10, 0, 26, 14, 0},
        {"no units, no amount", costs(7, 0, 2, 0, 2), 0, 10, 0, 0, 0, 0},
        {"percent of value, per trade", costs(0.1, 3, 1, 1, 0.1, stocks), 200, 1, 0, 180, 10, 10},
        {"percent of value, per share", costs(0.1, 3, 1, 0, 0.1, stocks), 200, 1, 0, 180, 10, 10},
        {"percent of value, per side", costs(0.1, 3, 2, 0, 0.1, stocks), 200, 1, 0, 160, 20, 20},
        {"percent on futures uses the point value", costs(0.1, 3, 1, 0, 0.1, futures50), 4, 100, 0,
         380, 10, 10},
        {"percent on futures without point value", costs(1, 3, 1, 1, 1, futures0), 4, 100, 0, 396,
         2, 2},
        {"percent of no units", costs(1, 3, 1, 1, 0, stocks), 0, 100, 0, 0, 0, 0},
    };
    for (const CostCase& c : cases) {
        SCOPED_TRACE(c.name);
        MarketSystem ms;
        c.settings(ms.analysis);
        LoadTrades(ms, {T().pl(1).entry(50)});
        // The -1 sentinels reveal an out-parameter left unwritten.
        double slippage = -1, commission = -1;
        const double net =
            ms.NetTradeProfit(0, c.units, c.perUnit, c.fromPrices, 0.0, 0, slippage, commission);
        EXPECT_DOUBLE_EQ(net, c.net);
        EXPECT_DOUBLE_EQ(commission, c.commission);
        EXPECT_DOUBLE_EQ(slippage, c.slippage);
        // The overload without cost outputs must return the same net.
        EXPECT_DOUBLE_EQ(ms.NetTradeProfit(0, c.units, c.perUnit, c.fromPrices), c.net);
    }
}

// The trade has no entry price, so the 1 % commission has nothing to act on and comes out 0. The
// slippage of 10 per share costs 10 x 10 = 100, leaving 10 x 10 - 100 = 0.
TEST(NetTradeProfitTest, PercentCostsNeedAPrice)
{
    MarketSystem ms;
    ms.analysis.vehicle = 1;
    ms.analysis.commission = 1.0;
    ms.analysis.commissionIsPercent = 3;
    ms.analysis.slippage = 10.0; // an amount per share
    LoadTrades(ms, {T().pl(100).size(10)});
    double slippage = 0, commission = 0;
    EXPECT_DOUBLE_EQ(ms.NetTradeProfit(0, 10, 10.0, 0, 0.0, 0, slippage, commission), 0.0);
    EXPECT_EQ(commission, 0.0);
    EXPECT_EQ(slippage, 100.0);

    // A given price stands in for the trade's own.
    EXPECT_DOUBLE_EQ(ms.NetTradeProfit(0, 10, 0.0, 0, 25.0, 1, slippage, commission), -102.5);
    // The -102.5 is 0 gross, less 100 slippage and 1 % of 10 x 25 = 2.5 commission.
    EXPECT_DOUBLE_EQ(commission, 2.5);
}

// Cost/fee and both add/withdraw types net exactly their per-unit amount, whatever the 8 units.
// They report no commission or slippage, even with 5 of each set.
TEST(NetTradeProfitTest, SpecialEntriesBookTheirAmount)
{
    for (int32_t type : {TradeCostFee, TradeAddWithAmount, TradeAddWithPercent}) {
        MarketSystem ms;
        ms.analysis.commission = 5.0;
        ms.analysis.slippage = 5.0;
        LoadTrades(ms, {T().pl(-25).entry(10).type(type)});
        double slippage = -1, commission = -1;
        EXPECT_EQ(ms.NetTradeProfit(0, 8, -25.0, 0, 0.0, 0, slippage, commission), -25.0);
        EXPECT_EQ(commission, 0.0);
        EXPECT_EQ(slippage, 0.0);
    }
}

TEST(NetTradeProfitTest, NextTradeIsARegularTradeAtTheGivenPrice)
{
    // The sizing dialogs ask for the costs of the trade after the last one;
    // what the first stored trade is must not matter.
    MarketSystem ms;
    ms.analysis.vehicle = 1;
    ms.analysis.commission = 0.5;
    ms.analysis.commissionIsPercent = 3;
    ms.analysis.commissionSides = 2;
    LoadTrades(ms, {T().pl(-25).type(TradeCostFee), T().pl(10).entry(80).size(1)});
    double slippage = 0, commission = 0;
    // Position 2 is one past the two stored trades. Charging 0.5 % on both sides of 100 shares at
    // 40 gives 0.005 x 2 x 100 x 40 = 40.
    ms.NetTradeProfit(2, 100, 0.0, 1, 40.0, 1, slippage, commission);
    EXPECT_DOUBLE_EQ(commission, 40.0);
    // Without a given price the next trade has none.
    ms.NetTradeProfit(2, 100, 0.0, 1, 40.0, 0, slippage, commission);
    EXPECT_EQ(commission, 0.0);
}

// ---- SetTradeRisk ------------------------------------------------------------------

TEST(SetTradeRiskTest, StoresTheRiskOfAllUnits)
{
    // SetTradeRisk takes a per-unit risk at a position in the order and stores it multiplied by
    // the stored trade's units.
    MarketSystem ms;
    LoadTrades(ms, {T().pl(100).size(4), T().pl(50), T().pl(20).size(2).risk(9)});
    ms.analysis.defaultSize = 0;
    ms.sequence.order = {2, 0, 1};

    ms.SetTradeRisk(1, 25.0); // stored trade 0, 4 units
    EXPECT_EQ(ms.sequence.trades[0].risk, 100.0);
    EXPECT_EQ(ms.sequence.trades[0].hasRisk, 1);

    ms.SetTradeRisk(2, 30.0); // stored trade 1, units unknown
    // Without units (default size 0), the value is stored as given.
    EXPECT_EQ(ms.sequence.trades[1].risk, 30.0);

    ms.SetTradeRisk(0, 0.0); // stored trade 2
    // A risk of 0 is stored as 0 and clears hasRisk; after these calls riskCount covers all three
    // trades.
    EXPECT_EQ(ms.sequence.trades[2].risk, 0.0);
    EXPECT_EQ(ms.sequence.trades[2].hasRisk, 0);
    EXPECT_EQ(ms.sequence.riskCount, 3);

    // Positions outside the order change nothing.
    ms.SetTradeRisk(3, 5.0);
    ms.SetTradeRisk(-1, 5.0);
    // Trade 0 still holds the 100 from the first call.
    EXPECT_EQ(ms.sequence.trades[0].risk, 100.0);
}

TEST(SetTradeRiskTest, RiskBeyondTheRiskEntriesIsRead)
{
    MarketSystem ms;
    LoadTrades(ms, {T().pl(100).size(2), T().pl(50).size(2), T().pl(20).size(2)});
    ms.sequence.riskCount = 1; // as a deletion leaves it
    // Setting a risk past riskCount raises riskCount to the list length, so Compute then reads the
    // new value: 15 x 2 units = 30.
    ms.SetTradeRisk(2, 15.0);
    EXPECT_EQ(ms.sequence.riskCount, 3);
    const Result r = Compute(ms, 2);
    EXPECT_EQ(r.risk, 30.0);
    EXPECT_EQ(r.riskPerUnit, 15.0);
}

TEST(SetTradeRiskTest, PercentCachesFollowTheNewRisk)
{
    MarketSystem ms;
    ms.analysis.startingEquity = 10000.0;
    ms.analysis.plInPercent = 1;
    LoadTrades(ms, {T().pl(5).size(2)});
    ms.SetTradeRisk(0, 1.0); // 2 units: 2 % of equity
    EXPECT_EQ(ms.sequence.trades[0].risk, 2.0);
    // The stored 2 is a percent; Compute turns it into 2 % of 10000 = 200, so the cached inputs
    // follow the change.
    EXPECT_DOUBLE_EQ(Compute(ms, 0).risk, 200.0);
}

// ---- AddPeriodicWithdrawals -----------------------------------------------------------

class WithdrawalTest : public ::testing::Test {
protected:
    // Regular trades entered at `first` and leaving at each of `exits`.
    void LoadDated(const OleDate& first, const std::vector<OleDate>& exits)
    {
        std::vector<Trade> trades;
        OleDate in = first;
        for (const OleDate& out : exits) {
            // Each trade enters at the previous exit, so the trades chain without overlapping;
            // every one earns 100 on one unit.
            trades.push_back(T().pl(100).size(1).dates(in, out));
            in = out;
        }
        LoadTrades(ms, trades, 1);
        // Withdrawals of 250 as an amount, with period 1, which the tests show is monthly. A test
        // may change any of these after loading.
        ms.analysis.withdrawalsOn = 1;
        ms.analysis.withdrawalAmount = 250.0;
        ms.analysis.withdrawalIsAmount = 1;
        ms.analysis.withdrawalPeriod = 1;
    }

    // Exit dates of the inserted entries, found by their symbol, in list order.
    std::vector<OleDate> WithdrawalDates() const
    {
        std::vector<OleDate> dates;
        for (int32_t i = 0; i < ms.sequence.tradeCount; ++i)
            if (ms.sequence.trades[i].symbol == "Period WD")
                dates.push_back(ms.sequence.trades[i].exitDate);
        return dates;
    }

    MarketSystem ms;
};

// From 10 January to 15 March 2024, the month ends 31 January and 29 February fall inside the run.
// 31 March comes after the last exit and gets no entry.
TEST_F(WithdrawalTest, MonthlyOverFebruaryOfALeapYear)
{
    LoadDated(NoonDay(2024, 1, 10), {NoonDay(2024, 2, 10), NoonDay(2024, 3, 15)});
    EXPECT_EQ(ms.AddPeriodicWithdrawals(), 1);
    EXPECT_EQ(WithdrawalDates(),
              (std::vector<OleDate>{EndOfDay(2024, 1, 31), EndOfDay(2024, 2, 29)}));

    // The last inserted entry must be a plain withdrawal: -250 as an amount, flagged periodic,
    // entry equal to exit, conversion 1, and no direction, size, risk, prices or ATR.
    const Trade* w = nullptr;
    for (const Trade& t : ms.sequence.trades)
        if (t.symbol == "Period WD")
            w = &t;
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->profitLoss, -250.0);
    EXPECT_EQ(w->hasProfitLoss, 1);
    EXPECT_EQ(w->tradeType, TradeAddWithAmount);
    EXPECT_EQ(w->isPeriodicAddWith, 1);
    EXPECT_EQ(w->entryDate.value(), w->exitDate.value());
    EXPECT_EQ(w->currencyConv, 1.0);
    EXPECT_EQ(w->direction + w->size + w->hasRisk + w->hasEntryPrice + w->hasExitPrice +
                  w->hasStopPrice + w->hasAtr,
              0);
    // The list stays in exit-date order with the withdrawals in it.
    EXPECT_EQ(ms.sequence.tradeCount, 4);
    // Two trades plus two withdrawals, in the order Jan 31 withdrawal, Feb 10 exit, Feb 29
    // withdrawal, Mar 15 exit.
    EXPECT_EQ(ms.sequence.trades[0].symbol, "Period WD");
    EXPECT_EQ(ms.sequence.trades[2].symbol, "Period WD");
}

// The expected dates show period 0 ending weeks on Saturdays, 1 months, 2 quarters and 3 years.
TEST_F(WithdrawalTest, PeriodEndsOfEachKind)
{
    struct Case {
        int32_t period;
        OleDate first, last;
        std::vector<OleDate> ends;
    };
    // The yearly case starts at noon on 31 December 2021 and still takes that same day's year end,
    // unlike the Saturday start of the first weekly case.
    const std::vector<Case> cases = {
        // 6 Jan 2024 is a Saturday: the first week ends on the next one.
        {0,
         NoonDay(2024, 1, 6),
         NoonDay(2024, 1, 25),
         {EndOfDay(2024, 1, 13), EndOfDay(2024, 1, 20)}},
        {0, NoonDay(2024, 1, 3), NoonDay(2024, 1, 13), {EndOfDay(2024, 1, 6)}},
        {1, NoonDay(2023, 2, 3), NoonDay(2023, 3, 2), {EndOfDay(2023, 2, 28)}},
        {2,
         NoonDay(2023, 2, 3),
         NoonDay(2024, 1, 2),
         {EndOfDay(2023, 3, 31), EndOfDay(2023, 6, 30), EndOfDay(2023, 9, 30),
          EndOfDay(2023, 12, 31)}},
        {3,
         NoonDay(2021, 12, 31),
         NoonDay(2023, 7, 1),
         {EndOfDay(2021, 12, 31), EndOfDay(2022, 12, 31)}},
        // A last exit within half a second of a period end still takes it.
        {1, NoonDay(2023, 4, 1), EndOfDay(2023, 4, 30), {EndOfDay(2023, 4, 30)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.period);
        // LoadDated works on the fixture's ms, so each case starts from a fresh system.
        ms = MarketSystem();
        LoadDated(c.first, {c.last});
        ms.analysis.withdrawalPeriod = c.period;
        // The call returns 1 when it added any entry and 0 when it added none.
        EXPECT_EQ(ms.AddPeriodicWithdrawals(), c.ends.empty() ? 0 : 1);
        EXPECT_EQ(WithdrawalDates(), c.ends);
    }
}

// With withdrawalIsAmount 0, the entries come out as the percent type. After their periodic flag
// is cleared by hand, a second call adds nothing and sets the flag again, so entries that match
// the current settings are found and taken as its own.
TEST_F(WithdrawalTest, SecondCallFindsTheEntriesItMade)
{
    LoadDated(NoonDay(2024, 1, 10), {NoonDay(2024, 3, 15)});
    ms.analysis.withdrawalIsAmount = 0;
    ASSERT_EQ(ms.AddPeriodicWithdrawals(), 1);
    const int32_t count = ms.sequence.tradeCount;
    for (Trade& t : ms.sequence.trades)
        if (t.symbol == "Period WD") {
            EXPECT_EQ(t.tradeType, TradeAddWithPercent);
            t.isPeriodicAddWith = 0;
        }

    EXPECT_EQ(ms.AddPeriodicWithdrawals(), 0);
    EXPECT_EQ(ms.sequence.tradeCount, count);
    for (const Trade& t : ms.sequence.trades) {
        if (t.symbol == "Period WD") {
            EXPECT_EQ(t.isPeriodicAddWith, 1);
        }
    }

    // A changed amount no longer matches: the old entries stay, new ones join.
    ms.analysis.withdrawalAmount = 300.0;
    EXPECT_EQ(ms.AddPeriodicWithdrawals(), 1);
    // Two more entries for the same month ends, now at the new amount.
    EXPECT_EQ(ms.sequence.tradeCount, count + 2);
}

// Nothing is added with withdrawals off, nor when the list is not marked chronological; the single
// trade stays alone.
TEST_F(WithdrawalTest, NothingWithoutTheSettingOrDates)
{
    LoadDated(NoonDay(2024, 1, 10), {NoonDay(2024, 3, 15)});
    ms.analysis.withdrawalsOn = 0;
    EXPECT_EQ(ms.AddPeriodicWithdrawals(), 0);
    ms.analysis.withdrawalsOn = 1;
    ms.sequence.chronological = 0;
    EXPECT_EQ(ms.AddPeriodicWithdrawals(), 0);
    EXPECT_EQ(ms.sequence.tradeCount, 1);
}

} // namespace
} // namespace keq
