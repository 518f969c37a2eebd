// Trade results and costs of a market system: what one trade made or risked
// per unit, its net result after commission and slippage, the risk the user
// assigns to a trade, and the account's periodic withdrawals.
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/market_system.h"

namespace keq {

namespace {

// Tolerances of the test that recognises a withdrawal entry made earlier.
constexpr double kSameValue = 2.220446049250313e-16;
constexpr double kSameAmount = 0.01;

bool IsSpecialType(int32_t type)
{
    return type == TradeCostFee || type == TradeAddWithAmount || type == TradeAddWithPercent;
}

int32_t TruncToInt32(double v)
{
    if (!(v == v))
        return 0;
    if (v >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (v <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

template <typename T>
T CacheAt(const std::vector<T>& cache, int32_t p)
{
    return p >= 0 && static_cast<std::size_t>(p) < cache.size() ? cache[p] : T{};
}

struct CostSettings {
    double amount;
    int32_t inPercent;
    int32_t sides;
    int32_t perTrade;
};

// One cost (commission or slippage) of a trade of u units. `tradeValue` is
// the value of the whole trade (unit value x units) when a price is known.
double CostOf(const CostSettings& c, int32_t units, bool hasPrice, double tradeValue)
{
    double cost = 0.0;
    if (c.inPercent) {
        if (hasPrice && tradeValue > 0.0)
            cost = c.amount / 100.0 * tradeValue;
    } else if (units > 0) {
        cost = c.perTrade ? c.amount : units * c.amount;
    }
    return c.sides == 2 ? cost * 2.0 : cost;
}

bool SameValue(double a, double b, double tolerance) { return std::fabs(a - b) <= tolerance; }

bool SameDate(const OleDate& a, const OleDate& b)
{
    return a.status() == b.status() && SameValue(a.value(), b.value(), kSameValue);
}

bool SameWithdrawal(const Trade& a, const Trade& b)
{
    return SameDate(a.entryDate, b.entryDate) && SameDate(a.exitDate, b.exitDate) &&
           SameValue(a.profitLoss, b.profitLoss, kSameAmount) && SameValue(a.risk, b.risk, kSameValue) &&
           SameValue(a.entryPrice, b.entryPrice, kSameValue) &&
           SameValue(a.exitPrice, b.exitPrice, kSameValue) &&
           SameValue(a.stopPrice, b.stopPrice, kSameValue) && SameValue(a.atr, b.atr, kSameValue) &&
           SameValue(a.currencyConv, b.currencyConv, kSameValue) && a.size == b.size &&
           a.direction == b.direction && a.hasProfitLoss == b.hasProfitLoss && a.hasRisk == b.hasRisk &&
           a.hasEntryPrice == b.hasEntryPrice && a.hasExitPrice == b.hasExitPrice &&
           a.hasStopPrice == b.hasStopPrice && a.hasAtr == b.hasAtr && a.symbol == b.symbol &&
           a.tradeType == b.tradeType;
}

OleDate EndOfDay(int year, int month, int day) { return OleDate::fromParts(year, month, day, 23, 59, 59); }

// The end of the withdrawal period that holds `current` (0 week, 1 month,
// 2 quarter, other year) and the date the walk continues from.
void NextPeriodEnd(const OleDate& current, int32_t period, OleDate& periodEnd, OleDate& next)
{
    DateParts d;
    if (!current.parts(d)) {
        periodEnd = next = OleDate::invalid();
        return;
    }
    switch (period) {
    case 0: {
        // The Saturday after the current date; a Saturday moves on a week.
        const int daysAhead = d.dayOfWeek == 7 ? 7 : 7 - d.dayOfWeek;
        DateParts s;
        if (!(current.datePart() + OleDateSpan(static_cast<double>(daysAhead))).parts(s)) {
            periodEnd = next = OleDate::invalid();
            return;
        }
        periodEnd = EndOfDay(s.year, s.month, s.day);
        next = periodEnd;
        break;
    }
    case 1:
        periodEnd = EndOfDay(d.year, d.month, DaysInMonthOf(d.year, d.month));
        next = d.month == 12 ? EndOfDay(d.year + 1, 1, 1) : EndOfDay(d.year, d.month + 1, 1);
        break;
    case 2: {
        const int lastMonth = ((d.month - 1) / 3 + 1) * 3;
        periodEnd = EndOfDay(d.year, lastMonth, DaysInMonthOf(d.year, lastMonth));
        next = lastMonth == 12 ? EndOfDay(d.year + 1, 1, 1) : EndOfDay(d.year, lastMonth + 1, 1);
        break;
    }
    default:
        periodEnd = EndOfDay(d.year, 12, 31);
        next = EndOfDay(d.year + 1, 1, 1);
        break;
    }
}

} // namespace

void MarketSystem::ComputeTradeResult(int32_t p, double equity, double& profit, double& risk,
                                      int32_t& units, double& profitPerUnit, double& riskPerUnit,
                                      int32_t& profitUndefined, int32_t& riskUndefined,
                                      int32_t& unitsUndefined, int32_t& profitFromPrices,
                                      int32_t& riskFromPrices)
{
    const AnalysisSettings& s = analysis;
    if (s.plInPercent && !cachesValid)
        BuildTradeCache();

    profit = risk = profitPerUnit = riskPerUnit = 0.0;
    units = 0;
    profitUndefined = riskUndefined = unitsUndefined = 0;
    profitFromPrices = riskFromPrices = 0;

    // A position without an order entry reads stored trade 0; with no
    // stored trade at all it is a trade without any data.
    static const Trade kNoData;
    const int32_t index = sequence.GetOrderAt(p);
    const bool stored = index >= 0 && static_cast<std::size_t>(index) < sequence.trades.size();
    const Trade& t = stored ? sequence.trades[index] : kNoData;

    if (IsSpecialType(t.tradeType)) {
        if (t.hasProfitLoss) {
            profit = t.tradeType == TradeAddWithPercent ? t.profitLoss * 0.01 * equity : t.profitLoss;
            units = 1;
        } else {
            profitUndefined = unitsUndefined = 1;
        }
        profitPerUnit = profit;
        riskUndefined = 1;
        return;
    }

    const bool futures = s.vehicle == 0;
    const double entry = t.hasEntryPrice ? t.entryPrice * t.currencyConv : 0.0;
    const double exit = t.hasExitPrice ? t.exitPrice * t.currencyConv : 0.0;
    const double stop = t.hasStopPrice ? t.stopPrice * t.currencyConv : 0.0;
    const bool bothPrices = t.hasEntryPrice && t.hasExitPrice;

    // Units the data imply: the trade's size, the default size, or on
    // stocks/forex as many as the starting equity buys. 0 when none.
    auto dataUnits = [&]() -> int32_t {
        if (t.size > 0)
            return t.size;
        if (s.defaultSize >= 1)
            return s.defaultSize;
        if (!futures && t.hasEntryPrice && entry > 0.0)
            return std::max(TruncToInt32(s.startingEquity / entry), 0);
        return 0;
    };

    if (t.hasProfitLoss && !(s.plFromPrices && bothPrices)) {
        if (s.plInPercent) {
            profit = CacheAt(profitCache, p);
            units = CacheAt(unitsCache, p);
            if (units < 1)
                units = s.defaultSize >= 1 ? s.defaultSize : 0;
        } else {
            profit = t.profitLoss;
            units = dataUnits();
        }
        // A given amount spread over no units would count as nothing.
        if (units < 1)
            profitUndefined = unitsUndefined = 1;
        profitPerUnit = units >= 1 ? profit / units : 0.0;
    } else if (bothPrices && (s.plFromPrices || !t.hasProfitLoss)) {
        profitFromPrices = 1;
        double move = exit - entry;
        if (t.direction == -1)
            move = -move;
        if (futures && !(s.pointValue > 0.0)) {
            profitUndefined = unitsUndefined = 1;
        } else {
            profit = profitPerUnit = futures ? move * s.pointValue : move;
            units = dataUnits();
            if (units < 1)
                unitsUndefined = 1;
        }
    } else {
        profitUndefined = unitsUndefined = 1;
    }

    const bool unitsKnown = !unitsUndefined && units >= 1;
    if (t.hasRisk && !(s.plFromPrices && t.hasEntryPrice && t.hasStopPrice)) {
        if (s.plInPercent)
            risk = CacheAt(riskCache, p);
        else
            risk = index < sequence.riskCount ? t.risk : 0.0;
        if (unitsKnown) {
            riskPerUnit = risk / units;
        } else {
            riskPerUnit = 0.0;
            riskUndefined = 1;
        }
    } else if (t.hasEntryPrice && t.hasStopPrice && (s.plFromPrices || !t.hasRisk)) {
        riskFromPrices = 1;
        if (futures && !(s.pointValue > 0.0)) {
            riskUndefined = 1;
        } else {
            riskPerUnit = std::fabs(stop - entry) * (futures ? s.pointValue : 1.0);
            risk = unitsKnown ? units * riskPerUnit : riskPerUnit;
        }
    } else {
        riskUndefined = 1;
    }
}

double MarketSystem::NetTradeProfit(int32_t p, int32_t units, double profitPerUnit,
                                    int32_t fromPrices, double price, int32_t usePrice,
                                    double& slippage, double& commission) const
{
    slippage = commission = 0.0;
    const Trade* t = TradeAtPosition(p);
    if (t != nullptr && IsSpecialType(t->tradeType))
        return profitPerUnit;

    const AnalysisSettings& s = analysis;
    bool hasPrice = true;
    double unitPrice = price;
    if (!usePrice) {
        hasPrice = t != nullptr && t->hasEntryPrice;
        unitPrice = hasPrice ? t->entryPrice * t->currencyConv : 0.0;
    }
    const double unitFactor = s.vehicle == 0 && s.pointValue > 0.0 ? s.pointValue : 1.0;
    const double tradeValue = unitFactor * unitPrice * units;

    commission = CostOf({s.commission, s.commissionIsPercent, s.commissionSides, s.commissionPerTrade},
                        units, hasPrice, tradeValue);
    slippage = CostOf({s.slippage, s.slippageIsPercent, s.slippageSides, s.slippagePerTrade}, units,
                      hasPrice, tradeValue);

    double deductions = 0.0;
    if (fromPrices) {
        deductions = commission + (s.pricesIncludeSlippage ? 0.0 : slippage);
    } else if (!s.plIncludesCosts) {
        deductions = commission + slippage;
    }
    return units * profitPerUnit - deductions;
}

double MarketSystem::NetTradeProfit(int32_t p, int32_t units, double profitPerUnit,
                                    int32_t fromPrices) const
{
    double slippage = 0.0;
    double commission = 0.0;
    return NetTradeProfit(p, units, profitPerUnit, fromPrices, 0.0, 0, slippage, commission);
}

void MarketSystem::SetTradeRisk(int32_t p, double riskPerUnit)
{
    if (p < 0 || p >= sequence.orderLength || static_cast<std::size_t>(p) >= sequence.order.size())
        return;
    const int32_t index = sequence.order[p];
    if (index < 0 || static_cast<std::size_t>(index) >= sequence.trades.size())
        return;

    double profit, risk, profitPerUnit, unitRisk;
    int32_t units, profitUndefined, riskUndefined, unitsUndefined, profitFromPrices, riskFromPrices;
    ComputeTradeResult(p, 0.0, profit, risk, units, profitPerUnit, unitRisk, profitUndefined,
                       riskUndefined, unitsUndefined, profitFromPrices, riskFromPrices);
    double r = riskPerUnit;
    if (units > 0 && !unitsUndefined)
        r *= units;

    Trade& t = sequence.trades[index];
    t.risk = r;
    t.hasRisk = std::fabs(r) > 0.0 ? 1 : 0;
    // Risks are read only on the risk entries; a risk set beyond them
    // (after deletions shortened them) would otherwise be ignored.
    if (t.hasRisk && index >= sequence.riskCount)
        sequence.riskCount = index + 1;
    // The percent caches hold the old risk.
    FreeTradeCache();
}

int32_t MarketSystem::AddPeriodicWithdrawals()
{
    const AnalysisSettings& s = analysis;
    if (!s.withdrawalsOn || !sequence.chronological)
        return 0;

    const OleDate start = sequence.GetFirstEntryDate();
    const int32_t count = std::min<int64_t>(sequence.tradeCount, static_cast<int64_t>(sequence.trades.size()));
    const OleDate end = count > 0 ? sequence.trades[count - 1].exitDate : OleDate::now();
    if (!start.isValid() || !end.isValid())
        return 0;

    int32_t inserted = 0;
    OleDate current = start;
    while (current.isValid() && current <= end) {
        OleDate periodEnd;
        OleDate next;
        NextPeriodEnd(current, s.withdrawalPeriod, periodEnd, next);
        if (!periodEnd.isValid())
            break;
        if (periodEnd.linear() - end.linear() < OleDate::kHalfSecond) {
            Trade w;
            w.profitLoss = -s.withdrawalAmount;
            w.hasProfitLoss = 1;
            w.symbol = "Period WD";
            w.currencyConv = 1.0;
            w.tradeType = s.withdrawalIsAmount ? TradeAddWithAmount : TradeAddWithPercent;
            w.isPeriodicAddWith = 1;
            w.entryDate = periodEnd;
            w.exitDate = periodEnd;

            bool found = false;
            const int32_t stored = std::min<int64_t>(sequence.tradeCount, static_cast<int64_t>(sequence.trades.size()));
            for (int32_t i = 0; i < stored; ++i) {
                if (SameWithdrawal(sequence.trades[i], w)) {
                    sequence.trades[i].isPeriodicAddWith = 1;
                    found = true;
                    break;
                }
            }
            if (!found) {
                sequence.InsertTrade(w);
                inserted = 1;
            }
        }
        if (!(next.linear() > current.linear()))
            break;
        current = next;
    }
    if (inserted)
        FreeTradeCache();
    return inserted;
}

} // namespace keq
