// Trade results and costs of a market system: what one trade made or risked
// per unit, its net result after commission and slippage, the risk the user
// assigns to a trade, and the account's periodic withdrawals.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/market_system.h"
#include "engine/numeric.h"
#include "engine/sizing_steps.h"

namespace keq {

namespace {

// Tolerances of the test that recognises a withdrawal entry made earlier.
constexpr double kSameValue = 2.220446049250313e-16;
// Profit/loss is matched within 0.01, so an amount that was rounded when it was stored still
// matches. Every other floating field must agree to within kSameValue.
constexpr double kSameAmount = 0.01;

// These are fees and additions or withdrawals. EvaluateStoredTrade takes their profit as given and
// leaves their risk undefined. NetResult returns their per-unit profit with no slippage or
// commission.
bool IsSpecialType(int32_t type)
{
    return type == TradeCostFee || type == TradeAddWithAmount || type == TradeAddWithPercent;
}

template <typename T>
T CacheAt(const std::vector<T>& cache, int32_t p)
{
    // A position outside the cache, including the -1 that KeptUnitResults passes, reads a
    // value-initialised T, which is 0 for the numeric caches.
    return p >= 0 && static_cast<std::size_t>(p) < cache.size() ? cache[p] : T{};
}

bool SameValue(double a, double b, double tolerance)
{
    return std::fabs(a - b) <= tolerance;
}

bool SameDate(const OleDate& a, const OleDate& b)
{
    // The status must match as well as the value, so two dates of different status never count as
    // the same.
    return a.status() == b.status() && SameValue(a.value(), b.value(), kSameValue);
}

bool SameWithdrawal(const Trade& a, const Trade& b)
{
    // Every field of the candidate is compared except isPeriodicAddWith. An entry stored without
    // that flag can therefore still be recognised and then marked by AddPeriodicWithdrawals.
    return SameDate(a.entryDate, b.entryDate) && SameDate(a.exitDate, b.exitDate) &&
        SameValue(a.profitLoss, b.profitLoss, kSameAmount) &&
        SameValue(a.risk, b.risk, kSameValue) &&
        SameValue(a.entryPrice, b.entryPrice, kSameValue) &&
        SameValue(a.exitPrice, b.exitPrice, kSameValue) &&
        SameValue(a.stopPrice, b.stopPrice, kSameValue) && SameValue(a.atr, b.atr, kSameValue) &&
        SameValue(a.currencyConv, b.currencyConv, kSameValue) && a.size == b.size &&
        a.direction == b.direction && a.hasProfitLoss == b.hasProfitLoss &&
        a.hasRisk == b.hasRisk && a.hasEntryPrice == b.hasEntryPrice &&
        a.hasExitPrice == b.hasExitPrice && a.hasStopPrice == b.hasStopPrice &&
        a.hasAtr == b.hasAtr && a.symbol == b.symbol && a.tradeType == b.tradeType;
}

OleDate EndOfDay(int year, int month, int day)
{
    // A withdrawal dated this way sits at the last second of the period's final day.
    return OleDate::fromParts(year, month, day, 23, 59, 59);
}

// The end of the withdrawal period that holds `current` (0 week, 1 month,
// 2 quarter, other year) and the date the walk continues from.
void NextPeriodEnd(const OleDate& current, int32_t period, OleDate& periodEnd, OleDate& next)
{
    DateParts d;
    // An unreadable date makes both outputs invalid, and AddPeriodicWithdrawals stops its walk on
    // that.
    if (!current.parts(d)) {
        periodEnd = next = OleDate::invalid();
        return;
    }
    switch (period) {
        case 0: {
            // The Saturday after the current date; a Saturday moves on a week.
            const int daysAhead = d.dayOfWeek == 7 ? 7 : 7 - d.dayOfWeek;
            DateParts s;
            // datePart drops the time, so the span lands on the Saturday's date. Example:
            // dayOfWeek 4 gives 3 days ahead.
            if (!(current.datePart() + OleDateSpan(static_cast<double>(daysAhead))).parts(s)) {
                periodEnd = next = OleDate::invalid();
                return;
            }
            periodEnd = EndOfDay(s.year, s.month, s.day);
            // The walk resumes from that Saturday itself. Its dayOfWeek is 7, so the next call
            // moves a whole week on.
            next = periodEnd;
            break;
        }
        case 1:
            periodEnd = EndOfDay(d.year, d.month, DaysInMonthOf(d.year, d.month));
            // The walk resumes on the first day of the following month, and month 12 rolls over to
            // month 1 of the next year.
            next = d.month == 12 ? EndOfDay(d.year + 1, 1, 1) : EndOfDay(d.year, d.month + 1, 1);
            break;
        case 2: {
            // This rounds the month up to the last month of its quarter. Example: month 5 gives (4
            // / 3 + 1) * 3 = 6, month 1 gives 3, and month 12 stays 12.
            const int lastMonth = ((d.month - 1) / 3 + 1) * 3;
            periodEnd = EndOfDay(d.year, lastMonth, DaysInMonthOf(d.year, lastMonth));
            next =
                lastMonth == 12 ? EndOfDay(d.year + 1, 1, 1) : EndOfDay(d.year, lastMonth + 1, 1);
            break;
        }
        default:
            // Any period value other than 0, 1 or 2 is treated as a year.
            periodEnd = EndOfDay(d.year, 12, 31);
            next = EndOfDay(d.year + 1, 1, 1);
            break;
    }
}

} // namespace

namespace {

// What ComputeTradeResult reports for one trade.
struct TradeData {
    // This is the whole trade's profit. On the price path it equals profitPerUnit, since that path
    // never multiplies by units.
    double profit = 0.0;
    double risk = 0.0;
    double profitPerUnit = 0.0;
    double riskPerUnit = 0.0;
    int32_t units = 0;
    // The flags hold 0 or 1. An undefined value stays at 0 in its numeric field.
    int32_t profitUndefined = 0;
    int32_t riskUndefined = 0;
    int32_t unitsUndefined = 0;
    // This is 1 when the profit came from the entry and exit prices rather than a given
    // profit/loss.
    int32_t profitFromPrices = 0;
    int32_t riskFromPrices = 0;
};

// ComputeTradeResult for trade `t`, stored at `index`, at position p (which
// only the percent caches read).
[[gnu::always_inline]] inline void EvaluateStoredTrade(const MarketSystem& ms, int32_t p,
                                                       int32_t index, const Trade& t, double equity,
                                                       TradeData& r)
{
    const AnalysisSettings& s = ms.analysis;
    const Sequence& seq = ms.sequence;

    // The percent type scales by the equity passed in. Example: profitLoss 2 at equity 50000 gives
    // 0.02 * 50000 = 1000, counted as one unit.
    if (IsSpecialType(t.tradeType)) {
        if (t.hasProfitLoss) {
            r.profit =
                t.tradeType == TradeAddWithPercent ? t.profitLoss * 0.01 * equity : t.profitLoss;
            r.units = 1;
        } else {
            r.profitUndefined = r.unitsUndefined = 1;
        }
        r.profitPerUnit = r.profit;
        r.riskUndefined = 1;
        return;
    }

    // Vehicle 0 is futures, whose price moves are worth pointValue each. Other vehicles take price
    // moves as amounts per unit.
    const bool futures = s.vehicle == 0;
    // The entry is converted by currencyConv and is 0 when missing, which blocks the equity-based
    // unit count below.
    const double entry = t.hasEntryPrice ? t.entryPrice * t.currencyConv : 0.0;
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

    // A given profit/loss is used unless the settings ask for prices and both prices are present.
    if (t.hasProfitLoss && !(s.plFromPrices && bothPrices)) {
        if (s.plInPercent) {
            // With percent inputs the amounts come from the caches at position p, not from the
            // stored trade.
            r.profit = CacheAt(ms.profitCache, p);
            r.units = CacheAt(ms.unitsCache, p);
            if (r.units < 1)
                r.units = s.defaultSize >= 1 ? s.defaultSize : 0;
        } else {
            r.profit = t.profitLoss;
            r.units = dataUnits();
        }
        // A given amount spread over no units would count as nothing.
        if (r.units < 1)
            r.profitUndefined = r.unitsUndefined = 1;
        // Example: a profit of 500 over 4 units is 125 per unit.
        r.profitPerUnit = r.units >= 1 ? r.profit / r.units : 0.0;
    } else if (bothPrices && (s.plFromPrices || !t.hasProfitLoss)) {
        r.profitFromPrices = 1;
        const double exit = t.exitPrice * t.currencyConv;
        double move = exit - entry;
        // Direction -1 is a short. Example: an entry of 100 and an exit of 90 give a move of +10.
        if (t.direction == -1)
            move = -move;
        // The negated test also rejects a NaN point value.
        if (futures && !(s.pointValue > 0.0)) {
            r.profitUndefined = r.unitsUndefined = 1;
        } else {
            // Example: on futures a move of 2 with pointValue 50 gives 100 per unit.
            r.profit = r.profitPerUnit = futures ? move * s.pointValue : move;
            r.units = dataUnits();
            if (r.units < 1)
                r.unitsUndefined = 1;
        }
    } else {
        r.profitUndefined = r.unitsUndefined = 1;
    }

    const bool unitsKnown = !r.unitsUndefined && r.units >= 1;
    // A given risk is used unless the settings ask for prices and both the entry and stop prices
    // are present.
    if (t.hasRisk && !(s.plFromPrices && t.hasEntryPrice && t.hasStopPrice)) {
        if (s.plInPercent)
            r.risk = CacheAt(ms.riskCache, p);
        else
            r.risk = index < seq.riskCount ? t.risk : 0.0;
        if (unitsKnown)
            r.riskPerUnit = r.risk / r.units;
        else
            r.riskUndefined = 1;
    } else if (t.hasEntryPrice && t.hasStopPrice && (s.plFromPrices || !t.hasRisk)) {
        r.riskFromPrices = 1;
        if (futures && !(s.pointValue > 0.0)) {
            r.riskUndefined = 1;
        } else {
            const double stop = t.stopPrice * t.currencyConv;
            // Example: an entry of 50 and a stop of 48 give 2 per unit on stocks, or 100 on
            // futures with pointValue 50.
            r.riskPerUnit = std::fabs(stop - entry) * (futures ? s.pointValue : 1.0);
            // With unknown units the risk falls back to the per-unit value.
            r.risk = unitsKnown ? r.units * r.riskPerUnit : r.riskPerUnit;
        }
    } else {
        r.riskUndefined = 1;
    }
}

// ComputeTradeResult once the percent caches are built (when the inputs are
// percentages); see the method's comment. Inline, since every pass over the
// trades runs it once per trade.
[[gnu::always_inline]] inline void EvaluateTrade(const MarketSystem& ms, int32_t p, double equity,
                                                 TradeData& r)
{
    // A position without an order entry reads stored trade 0; with no
    // stored trade at all it is a trade without any data.
    static const Trade kNoData;
    const Sequence& seq = ms.sequence;
    // An out-of-range position reads stored index 0.
    const int32_t index =
        p >= 0 && p < seq.orderLength && static_cast<std::size_t>(p) < seq.order.size()
        ? seq.order[p]
        : 0;
    // An index outside the stored trades evaluates the empty kNoData trade instead.
    const bool stored = index >= 0 && static_cast<std::size_t>(index) < seq.trades.size();
    EvaluateStoredTrade(ms, p, index, stored ? seq.trades[index] : kNoData, equity, r);
}

// NetTradeProfit for the trade `t` (null outside the order); see the
// method's comment.
// Record: a Trade, or the TradeFacts kept of one.
template <typename Record>
[[gnu::always_inline]] inline double
NetResult(const AnalysisSettings& s, const Record* t, int32_t units, double profitPerUnit,
          int32_t fromPrices, double price, int32_t usePrice, double& slippage, double& commission)
{
    // A null record is not special, so it still goes through cost netting.
    if (t != nullptr && IsSpecialType(t->tradeType)) {
        slippage = commission = 0.0;
        return profitPerUnit;
    }
    bool hasPrice = true;
    double unitPrice = price;
    // With usePrice 0 the price comes from the record's entry price, converted. Without a record
    // or entry price, hasPrice is false.
    if (!usePrice) {
        hasPrice = t != nullptr && t->hasEntryPrice;
        unitPrice = hasPrice ? t->entryPrice * t->currencyConv : 0.0;
    }
    // The unit price handed on is scaled by CostUnitFactor of the settings.
    return NetOfCosts(s, units, profitPerUnit, fromPrices, hasPrice, CostUnitFactor(s) * unitPrice,
                      slippage, commission);
}

} // namespace

void MarketSystem::ComputeTradeResult(int32_t p, double equity, double& profit, double& risk,
                                      int32_t& units, double& profitPerUnit, double& riskPerUnit,
                                      int32_t& profitUndefined, int32_t& riskUndefined,
                                      int32_t& unitsUndefined, int32_t& profitFromPrices,
                                      int32_t& riskFromPrices)
{
    // The percent caches are built on demand, before any position reads them.
    if (analysis.plInPercent && !cachesValid)
        BuildTradeCache();
    TradeData r;
    EvaluateTrade(*this, p, equity, r);
    profit = r.profit;
    risk = r.risk;
    units = r.units;
    profitPerUnit = r.profitPerUnit;
    riskPerUnit = r.riskPerUnit;
    profitUndefined = r.profitUndefined;
    riskUndefined = r.riskUndefined;
    unitsUndefined = r.unitsUndefined;
    profitFromPrices = r.profitFromPrices;
    riskFromPrices = r.riskFromPrices;
}

void MarketSystem::KeepDataUnitResults(bool on)
{
    // This drops any kept results, so the next DataUnitResults call rebuilds them.
    keptDataResults_ = KeptDataResults();
    keptDataResults_.on = on;
}

void MarketSystem::DataUnitResults(bool regularOnly, double* __restrict profitPerUnit,
                                   double* __restrict netPerUnit)
{
    const Sequence& seq = sequence;
    const int32_t n = std::max(seq.orderLength, 0);
    KeptDataResults& kept = keptDataResults_;
    if (kept.on && !analysis.plInPercent) {
        // The bytes of the starting equity are compared rather than the value, so a NaN equity
        // still matches the kept copy instead of forcing a rebuild on every call.
        if (!kept.valid || kept.positions != n ||
            std::memcmp(&kept.startingEquity, &analysis.startingEquity, sizeof(double)) != 0) {
            const std::size_t un = static_cast<std::size_t>(n);
            kept.profitPerUnit.assign(un, 0.0);
            kept.netPerUnit.assign(un, 0.0);
            // Turning kept.on off sends the nested call down the direct path below. Filling with
            // regularOnly false covers every type that either filter lets through.
            kept.on = false;
            DataUnitResults(false, kept.profitPerUnit.data(), kept.netPerUnit.data());
            kept.on = true;
            kept.valid = true;
            kept.positions = n;
            kept.startingEquity = analysis.startingEquity;
        }
        for (int32_t p = 0; p < n; ++p) {
            const int32_t type = TradeTypeAt(seq, p);
            // With regularOnly, only TradeRegular positions are written. Otherwise everything
            // except additions and withdrawals is written, fees included. Skipped positions keep
            // the caller's values.
            if (regularOnly ? type != TradeRegular
                            : (type == TradeAddWithAmount || type == TradeAddWithPercent))
                continue;
            if (profitPerUnit != nullptr)
                profitPerUnit[p] = kept.profitPerUnit[static_cast<std::size_t>(p)];
            if (netPerUnit != nullptr)
                netPerUnit[p] = kept.netPerUnit[static_cast<std::size_t>(p)];
        }
        return;
    }
    bool cacheReady = false;
    for (int32_t p = 0; p < n; ++p) {
        const int32_t type = TradeTypeAt(seq, p);
        if (regularOnly ? type != TradeRegular
                        : (type == TradeAddWithAmount || type == TradeAddWithPercent))
            continue;
        // Built when the first trade needs it, as ComputeTradeResult would.
        if (!cacheReady) {
            if (analysis.plInPercent && !cachesValid)
                BuildTradeCache();
            cacheReady = true;
        }
        TradeData r;
        // Equity 0 is enough here because percent additions are skipped under both filters.
        EvaluateTrade(*this, p, 0.0, r);
        if (profitPerUnit != nullptr)
            profitPerUnit[p] = r.profitPerUnit;
        if (netPerUnit != nullptr) {
            // x / 1 is x, so undefined units need no branch of their own.
            const int32_t units = r.unitsUndefined || r.units < 1 ? 1 : r.units;
            double slippage = 0.0;
            double commission = 0.0;
            // The net result of all units is divided back to one unit. Example: a net of 480 over
            // 4 units gives 120.
            netPerUnit[p] = NetResult(analysis, StoredTradeAt(seq, p), units, r.profitPerUnit,
                                      r.profitFromPrices, 0.0, 0, slippage, commission) /
                units;
        }
    }
}

bool MarketSystem::KeptUnitResults(double* out)
{
    // Percent inputs are turned into amounts along the order, so they are
    // results of the position, not of the trade.
    if (!monteCarloRuns_.orderOnly || analysis.plInPercent)
        return false;
    const Sequence& seq = sequence;
    const int32_t n = std::max(seq.orderLength, 0);
    // Only stored trades below both the capacity and the vector size are evaluated. Every order
    // entry must point at one of them, or the caller gets false and nothing is written.
    const int32_t stored = static_cast<int32_t>(
        std::min<int64_t>(std::max(seq.capacity, 0), static_cast<int64_t>(seq.trades.size())));
    if (static_cast<std::size_t>(n) > seq.order.size())
        return false;
    for (int32_t p = 0; p < n; ++p)
        if (seq.order[p] < 0 || seq.order[p] >= stored)
            return false;

    std::vector<double>& byTrade = monteCarloRuns_.unitResultByTrade;
    std::vector<int32_t>& types = monteCarloRuns_.typeByTrade;
    // The per-trade table is rebuilt only when it was never kept or the stored count changed.
    // Otherwise each position reuses its trade's entry.
    if (!monteCarloRuns_.unitResultsKept || byTrade.size() != static_cast<std::size_t>(stored)) {
        byTrade.assign(static_cast<std::size_t>(stored), 0.0);
        types.assign(static_cast<std::size_t>(stored), 0);
        for (int32_t i = 0; i < stored; ++i) {
            const Trade& t = seq.trades[i];
            types[i] = t.tradeType;
            if (t.tradeType != TradeRegular)
                continue;
            TradeData r;
            // Position -1 keeps the percent caches out of the evaluation. Percent inputs were
            // already rejected above.
            EvaluateStoredTrade(*this, -1, i, t, 0.0, r);
            // As DataUnitResults works it out at any position holding trade i.
            const int32_t units = r.unitsUndefined || r.units < 1 ? 1 : r.units;
            double slippage = 0.0;
            double commission = 0.0;
            byTrade[i] = NetResult(analysis, &t, units, r.profitPerUnit, r.profitFromPrices, 0.0, 0,
                                   slippage, commission) /
                units;
        }
        monteCarloRuns_.unitResultsKept = true;
    }
    for (int32_t p = 0; p < n; ++p) {
        const int32_t i = seq.order[p];
        // Positions holding non-regular trades leave out unchanged.
        if (types[i] == TradeRegular)
            out[p] = byTrade[i];
    }
    return true;
}

double MarketSystem::NetTradeProfit(int32_t p, int32_t units, double profitPerUnit,
                                    int32_t fromPrices, double price, int32_t usePrice,
                                    double& slippage, double& commission,
                                    const TradeFacts* facts) const
{
    // Facts supplied by the caller take precedence over the stored trade at p.
    if (facts != nullptr)
        return NetResult(analysis, facts, units, profitPerUnit, fromPrices, price, usePrice,
                         slippage, commission);
    return NetResult(analysis, StoredTradeAt(sequence, p), units, profitPerUnit, fromPrices, price,
                     usePrice, slippage, commission);
}

double MarketSystem::NetTradeProfit(int32_t p, int32_t units, double profitPerUnit,
                                    int32_t fromPrices, const TradeFacts* facts) const
{
    double slippage = 0.0;
    double commission = 0.0;
    // The cost breakdown is discarded, and the price comes from the record's entry price.
    return NetTradeProfit(p, units, profitPerUnit, fromPrices, 0.0, 0, slippage, commission, facts);
}

void MarketSystem::SetTradeRisk(int32_t p, double riskPerUnit)
{
    // An out-of-range position or stored index changes nothing.
    if (p < 0 || p >= sequence.orderLength || static_cast<std::size_t>(p) >= sequence.order.size())
        return;
    const int32_t index = sequence.order[p];
    if (index < 0 || static_cast<std::size_t>(index) >= sequence.trades.size())
        return;

    double profit, risk, profitPerUnit, unitRisk;
    int32_t units, profitUndefined, riskUndefined, unitsUndefined, profitFromPrices, riskFromPrices;
    // The position's unit count scales the per-unit risk. Example: 2 per unit over 100 units
    // stores a risk of 200. With unknown units the per-unit value is stored as it is.
    ComputeTradeResult(p, 0.0, profit, risk, units, profitPerUnit, unitRisk, profitUndefined,
                       riskUndefined, unitsUndefined, profitFromPrices, riskFromPrices);
    double r = riskPerUnit;
    if (units > 0 && !unitsUndefined)
        r *= units;

    Trade& t = sequence.trades[index];
    t.risk = r;
    // A risk of zero clears hasRisk, so the trade falls back to its stop price or to undefined
    // risk.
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
    // Withdrawals are placed only when they are switched on and the trades are in date order.
    // Otherwise nothing is inserted and the result is 0.
    if (!s.withdrawalsOn || !sequence.chronological)
        return 0;

    const OleDate start = sequence.GetFirstEntryDate();
    const int32_t count =
        std::min<int64_t>(sequence.tradeCount, static_cast<int64_t>(sequence.trades.size()));
    // The walk ends at the exit of the last counted trade, or at the current time when there are
    // none.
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
        // A period is withdrawn only if it ends no more than half a second after the walk's end.
        // The period running past the last exit therefore gets no withdrawal.
        if (periodEnd.linear() - end.linear() < OleDate::kHalfSecond) {
            Trade w;
            // The amount is negated so that it reduces equity. Its type decides whether it is read
            // as an amount or a percentage.
            w.profitLoss = -s.withdrawalAmount;
            w.hasProfitLoss = 1;
            w.symbol = "Period WD";
            w.currencyConv = 1.0;
            w.tradeType = s.withdrawalIsAmount ? TradeAddWithAmount : TradeAddWithPercent;
            w.isPeriodicAddWith = 1;
            w.entryDate = periodEnd;
            w.exitDate = periodEnd;

            bool found = false;
            // This is recomputed for each period, after any insertion made for an earlier one.
            const int32_t stored = std::min<int64_t>(sequence.tradeCount,
                                                     static_cast<int64_t>(sequence.trades.size()));
            for (int32_t i = 0; i < stored; ++i) {
                // An earlier identical entry is marked as periodic instead of being inserted a
                // second time.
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
        // The walk stops if the next date fails to move forward, so a stalled date cannot loop
        // forever.
        if (!(next.linear() > current.linear()))
            break;
        current = next;
    }
    // The percent caches were built for the trade list before the insertion.
    if (inserted)
        FreeTradeCache();
    return inserted;
}

} // namespace keq
