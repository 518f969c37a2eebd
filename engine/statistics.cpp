// The statistics pass of a market system: the three PerfStats records (all,
// long and short trades) and the closed-trade drawdown series from the
// per-trade results the last equity run left, and the risk of ruin.
//
// Terms. Position i (0..n-1) has net result a, units s (taken when s != 0),
// equity h = equity[i] before and q = equity[i+1] after it.
//   trade percent   p = a x 100 / h            (0 when h = 0)
//   drawdown        D = P + A - q, Dp = D x 100 / P  (0 when P = 0)
// where P is the equity peak and A the net additions and withdrawals booked
// since it, so that neither opens nor deepens a drawdown; q >= P + A is a
// new peak. Exits of one moment settle together: while a later exit of the
// moment is still to come (settlesLater), q is the equity before the moment,
// and the moment's additions join A only at the exit that settles it, where
// the drawdown takes one step for the whole moment (MomentSteps). A side
// record measures its drawdown on its own equity, without additions.
// Dates of position i are those of stored trade first + i.
//
// Closing numbers. The series are indexed by closing number i; the trade
// behind closing number i is the one at order position k(i) =
// closingPositions[i] when the last run left that map (a portfolio whose
// combined list is not in closing order), else k(i) = i. Its type,
// direction, dates and per-unit result are read at k(i).
//
// Risk of ruin over the per-unit results u of the qualifying trades, with p
// the share of wins, W the mean win, L the mean |loss| and S the starting
// equity:
//   Wr = W / S, Lr = L / S, Z = sqrt(Lr^2 (1 - p) + Wr^2 p)
//   P = ((Wr p - Lr (1 - p)) / Z + 1) / 2
//   risk = min(100, 100 x ((1 - P) / P)^(1 / Z))
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/market_system.h"
#include "engine/metric_id.h"
#include "engine/numeric.h"
#include "engine/period_tables.h"
#include "engine/series_stats.h"
#include "engine/statistics_pass.h"

namespace keq {

using namespace stats;

namespace {

template <typename T>
T At(const std::vector<T>& series, int32_t i)
{
    if (i < 0 || static_cast<std::size_t>(i) >= series.size())
        return T{};
    return series[static_cast<std::size_t>(i)];
}

// A series read as At reads it (T{} outside it), its extent taken once.
template <typename T>
class SeriesView {
public:
    explicit SeriesView(const std::vector<T>& series)
        : data_(series.data()), size_(static_cast<int64_t>(series.size()))
    {
    }
    T operator[](int32_t i) const { return i >= 0 && i < size_ ? data_[i] : T{}; }

private:
    const T* data_;
    int64_t size_;
};

// The trade list read directly, with the bounds and fallbacks of the
// Sequence accessors (0 outside the order or the stored trades; dates of a
// slot outside the list come from the accessor itself).
class TradeListView {
public:
    explicit TradeListView(const Sequence& seq)
        : seq_(seq), trades_(seq.trades.data()), order_(seq.order.data()),
          positions_(std::min<int64_t>(std::max(seq.orderLength, 0),
                                       static_cast<int64_t>(seq.order.size()))),
          slots_(std::min<int64_t>(std::max(seq.capacity, 0),
                                   static_cast<int64_t>(seq.trades.size()))),
          dated_(std::min<int64_t>(std::max(seq.tradeCount, 0),
                                   static_cast<int64_t>(seq.trades.size())))
    {
    }
    int32_t OrderAt(int32_t p) const { return p >= 0 && p < positions_ ? order_[p] : 0; }
    bool HasTrade(int32_t i) const { return i >= 0 && i < slots_; }
    int32_t Direction(int32_t i) const { return HasTrade(i) ? trades_[i].direction : 0; }
    int32_t TypeAt(int32_t p) const
    {
        if (p < 0 || p >= positions_)
            return 0;
        const int32_t i = order_[p];
        return HasTrade(i) ? trades_[i].tradeType : 0;
    }
    OleDate EntryDate(int32_t i) const
    {
        return i >= 0 && i < dated_ ? trades_[i].entryDate : seq_.GetEntryDate(i);
    }
    OleDate ExitDate(int32_t i) const
    {
        return i >= 0 && i < dated_ ? trades_[i].exitDate : seq_.GetExitDate(i);
    }

private:
    const Sequence& seq_;
    const Trade* trades_;
    const int32_t* order_;
    int64_t positions_;
    int64_t slots_;
    int64_t dated_;
};

// What the run left for one position.
struct Position {
    int32_t index = 0;
    double a = 0.0;   // net result
    double pct = 0.0; // trade percent
    double units = 0.0;
    double netRisk = 0.0;
    double commission = 0.0;
    double slippage = 0.0;
    double totalMargin = 0.0;
    double totalValue = 0.0;
    double entryEquity = 0.0;
    double openCount = 0.0;
    double q = 0.0; // equity after it
    bool taken = false;
    bool addWith = false;
    OleDate entry;
    OleDate exit;
    bool hasDuration = false;
    double duration = 0.0; // days
    // Ratios of a taken trade, the same for every record that books it
    // (set by Derive): |net risk|, its percent of the entry equity and the
    // R-multiple (risk > 0), margin percent and leverage (entry equity > 0).
    double risk = 0.0;
    double riskPct = 0.0;
    double rMultiple = 0.0;
    double marginPct = 0.0;
    double leverage = 0.0;

    void Derive()
    {
        risk = std::fabs(netRisk);
        riskPct = rMultiple = marginPct = leverage = 0.0;
        const double ee = entryEquity;
        if (risk > 0.0) {
            if (ee > 0.0)
                riskPct = risk * 100.0 / ee;
            rMultiple = a / risk;
        }
        if (ee > 0.0) {
            marginPct = totalMargin * 100.0 / ee;
            leverage = totalValue / ee;
        }
    }
};

// Risk, margin, leverage, costs and (for the all-trades record) open
// positions of a taken trade.
[[gnu::always_inline]] inline void AddRiskAndCosts(RecordPass& r, const Position& pos,
                                                   bool withOpenPositions)
{
    double* v = r.v;
    const double risk = pos.risk;
    const double ee = pos.entryEquity;
    if (risk > 0.0) {
        ++r.riskTrades;
        v[kAveRisk] += risk;
        if (ee > 0.0) {
            const double riskPct = pos.riskPct;
            v[kAveRiskPct] += riskPct;
            if (riskPct > v[kMaxRiskPct]) {
                v[kMaxRiskPct] = riskPct;
                v[kMaxRiskPctAmount] = risk;
                v[kDateMaxRiskPct] = pos.entry.value();
            }
        }
        const double rm = pos.rMultiple;
        r.rMultiples[r.riskTrades - 1] = rm;
        v[kAveRMult] += rm;
        const bool win = pos.a > 0.0;
        v[kAveRMultWins] += KeepIf(win, rm);
        v[kAveRMultLosses] += KeepIf(!win, rm);
        r.winningRiskTrades += win;
        r.losingRiskTrades += !win;
    }
    v[kAveMargin] += pos.totalMargin;
    if (ee > 0.0) {
        const double marginPct = pos.marginPct;
        v[kAveMarginPct] += marginPct;
        if (marginPct > v[kMaxMarginPct]) {
            v[kMaxMarginPct] = marginPct;
            v[kMaxMarginPctAmount] = pos.totalMargin;
            v[kDateMaxMarginPct] = pos.entry.value();
        }
        const double leverage = pos.leverage;
        v[kAveLeverage] += leverage;
        if (leverage > v[kMaxLeverage]) {
            v[kMaxLeverage] = leverage;
            v[kDateMaxLeverage] = pos.entry.value();
        }
    }
    v[kTotalCommission] += pos.commission;
    v[kTotalSlippage] += pos.slippage;
    if (withOpenPositions) {
        v[kAveOpenPositions] += pos.openCount;
        v[kMaxOpenPositions] = std::max(v[kMaxOpenPositions], pos.openCount);
    }
}

// Size, result lists and streaks of a taken trade. A percent of exactly 0
// breaks both streaks.
[[gnu::always_inline]] inline void AddTakenTrade(RecordPass& r, const Position& pos)
{
    double* v = r.v;
    v[kMaxShares] = std::max(v[kMaxShares], pos.units);
    v[kMinShares] = std::min(v[kMinShares], pos.units);
    v[kTotalShares] += pos.units;
    r.amounts[r.taken] = pos.a;
    r.percents[r.taken] = pos.pct;
    ++r.taken;
    r.winStreak = (r.winStreak + 1) * static_cast<int32_t>(pos.pct > 0.0);
    r.lossStreak = (r.lossStreak + 1) * static_cast<int32_t>(pos.pct < 0.0);
    v[kMaxConsecWins] = std::max(v[kMaxConsecWins], static_cast<double>(r.winStreak));
    v[kMaxConsecLosses] = std::max(v[kMaxConsecLosses], static_cast<double>(r.lossStreak));
}

// Wins and losses. `inGross` says whether the result enters Gross Profit or
// Gross Loss; only taken trades count as wins or losses (a result of 0 is a
// loss).
[[gnu::always_inline]] inline void AddResult(RecordPass& r, const Position& pos, bool inGross)
{
    double* v = r.v;
    const double a = pos.a;
    const double p = pos.pct;
    // A result of 0 is a loss; a NaN result is neither. Wins and losses
    // alternate at random, so both sides are booked without a branch on
    // which it was (KeepIf adds 0 to the other side's sums).
    const bool win = a > 0.0;
    const bool loss = a <= 0.0;
    v[kGrossProfit] += KeepIf(win & inGross, a);
    v[kGrossLoss] += KeepIf(loss & inGross, a);
    if (!pos.taken)
        return;
    v[kWins] += KeepIf(win, 1.0);
    v[kLosses] += KeepIf(loss, 1.0);
    if (win & (a > v[kMaxWin])) {
        v[kMaxWin] = a;
        v[kMaxWinPctOfEquity] = p;
    }
    if (win & (p > v[kMaxPctWin])) {
        v[kMaxPctWin] = p;
        v[kMaxPctWinAmount] = a;
    }
    if (loss & (a < v[kMaxLoss])) {
        v[kMaxLoss] = a;
        v[kMaxLossPctOfEquity] = p;
    }
    if (loss & (p < v[kMaxPctLoss])) {
        v[kMaxPctLoss] = p;
        v[kMaxPctLossAmount] = a;
    }
    v[kAveWin] += KeepIf(win, a);
    v[kAvePctWin] += KeepIf(win, p);
    v[kAveLoss] += KeepIf(loss, a);
    v[kAvePctLoss] += KeepIf(loss, p);
    if (pos.hasDuration) {
        v[kAveWinLength] += KeepIf(win, pos.duration);
        v[kAveLossLength] += KeepIf(loss, pos.duration);
    }
    v[kAveTrade] += a;
    v[kAvePctTrade] += p;
}

void EndEpisode(RecordPass& r, const OleDate& end, bool chronological)
{
    double* v = r.v;
    double length = 0.0;
    if (chronological) {
        length = end.linear() - r.episodeStart.linear();
        v[kAveTimeInDrawdowns] += length;
        if (length > v[kLongestDrawdownLength]) {
            v[kLongestDrawdownLength] = length;
            v[kLongestDrawdownStart] = r.episodeStart.value();
            v[kLongestDrawdownEnd] = end.value();
            v[kLongestDrawdownPct] = r.episodeMaxDDPct;
        }
    }
    v[kTotalDrawdowns] += 1.0;
    v[kAveDrawdown] += r.episodeMaxDD;
    v[kAvePctDrawdown] += r.episodeMaxDDPct;
    v[kAveTradesInDrawdowns] += r.episodeTrades;
    if (r.holdsMaxDD) {
        v[kTradesInMaxDrawdown] = r.episodeTrades;
        if (chronological)
            v[kLengthMaxDrawdown] = length;
    }
    if (r.holdsMaxDDPct) {
        v[kTradesInMaxPctDrawdown] = r.episodeTrades;
        if (chronological)
            v[kLengthMaxPctDrawdown] = length;
    }
    r.episodeOpen = false;
}

using Moment = MomentSteps<OleDate>;

// The closed-trade drawdown after the moment that position `pos` settles,
// leaving the record's equity at q; `moment` holds the moment's records of
// the record (see MomentSteps).
[[gnu::always_inline]] inline void UpdateDrawdown(RecordPass& r, double q, const Position& pos,
                                                  const Moment& moment, bool chronological)
{
    double* v = r.v;
    // A moment of additions and withdrawals alone (or of nothing booked)
    // neither opens, deepens nor ends a drawdown: inside one it stays as it
    // was, at the peak it makes the new peak, whatever a hair of rounding
    // in q - A would say. (So too where that rounding leaves q - A a hair
    // below P with nothing between them.)
    const bool additionsOnly = moment.Empty();
    if (additionsOnly && r.episodeOpen)
        return;
    if (additionsOnly || r.peak <= q - r.addSincePeak || r.peak + r.addSincePeak - q <= 0.0) {
        if (r.episodeOpen)
            EndEpisode(r, pos.exit, chronological);
        r.peak = q;
        r.addSincePeak = 0.0;
        r.dd = 0.0;
        r.ddPct = 0.0;
        return;
    }
    if (!r.episodeOpen) {
        r.episodeOpen = true;
        r.episodeStart = chronological ? moment.Start(pos.entry) : OleDate();
        r.episodeTrades = 0;
        r.episodeMaxDD = 0.0;
        r.episodeMaxDDPct = 0.0;
        r.holdsMaxDD = false;
        r.holdsMaxDDPct = false;
    }
    r.episodeTrades += moment.trades;
    r.dd = r.peak + r.addSincePeak - q;
    r.ddPct = r.peak == 0.0 ? 0.0 : r.dd * 100.0 / r.peak;
    if (r.dd > v[kMaxDrawdown]) {
        v[kMaxDrawdown] = r.dd;
        v[kMaxDrawdownPct] = r.ddPct;
        v[kTradeAtMaxDrawdown] = pos.index + 1;
        if (chronological)
            v[kDateMaxDrawdown] = pos.exit.value();
        r.holdsMaxDD = true;
    }
    if (r.ddPct > v[kMaxPctDrawdown]) {
        v[kMaxPctDrawdown] = r.ddPct;
        v[kMaxPctDrawdownAmount] = r.dd;
        v[kTradeAtMaxPctDrawdown] = pos.index + 1;
        if (chronological)
            v[kDateMaxPctDrawdown] = pos.exit.value();
        r.holdsMaxDDPct = true;
    }
    r.episodeMaxDD = std::max(r.episodeMaxDD, r.dd);
    r.episodeMaxDDPct = std::max(r.episodeMaxDDPct, r.ddPct);
}

// One walk over the regular trades for the tallies that are asked for (any
// may be null): all trades, long trades (direction >= 1), short trades
// (direction < 0). Each trade's result per unit comes from its data, not
// from the run: per-trade costs are spread over the units the data give.
void TallyRuin(MarketSystem& ms, RuinTally* all, RuinTally* longs, RuinTally* shorts)
{
    const TradeListView list(ms.sequence);
    const int32_t n = ms.sequence.GetOrderLength();
    const auto sideOf = [&](int32_t p) {
        const int32_t dir = list.Direction(list.OrderAt(p));
        RuinTally* const bySign[3] = {shorts, nullptr, longs};
        return bySign[(dir > 0) - (dir < 0) + 1];
    };
    const auto counts = [&](int32_t p) {
        return (all != nullptr || sideOf(p) != nullptr) && list.TypeAt(p) == TradeRegular;
    };
    // The per-unit results of all Regular trades in one pass. A tally of
    // one side only computes them when that side has a trade, so that,
    // as a trade-by-trade evaluation would, it leaves the percent caches
    // alone otherwise.
    if (all == nullptr) {
        int32_t p = 0;
        while (p < n && !counts(p))
            ++p;
        if (p == n)
            return;
    }
    std::vector<double>& perUnit = ms.sizingScratch;
    perUnit.resize(static_cast<std::size_t>(std::max(n, 0)));
    ms.DataUnitResults(true, nullptr, perUnit.data());
    for (int32_t p = 0; p < n; ++p) {
        RuinTally* side = sideOf(p);
        if ((all == nullptr && side == nullptr) || list.TypeAt(p) != TradeRegular)
            continue;
        const double u = perUnit[p];
        if (all != nullptr)
            all->Add(u);
        if (side != nullptr)
            side->Add(u);
    }
}

} // namespace

namespace stats {

// Averages and ratios from the sums. The order matters: later ratios read
// values that earlier steps have already averaged.
void FinishRecord(RecordPass& r, const FinishInputs& in)
{
    double* v = r.v;
    const int32_t m = r.taken;
    const int32_t k = r.riskTrades;
    if (m >= 1) {
        v[kAveShares] = v[kTotalShares] / m;
        for (int id : {kAveTrade, kAvePctTrade, kAveMargin, kAveMarginPct, kAveLeverage})
            v[id] /= m;
        if (k > 0) {
            v[kAveRisk] /= k;
            v[kAveRiskPct] /= k;
            v[kAveRMult] /= k;
            v[kRMultStdDev] = in.deviations ? in.deviations[0] : SampleStdDev(r.rMultiples, k);
        }
        v[kAveOpenPositions] /= m;
    }
    if (v[kRMultStdDev] > kTinyDivisor && k > 0)
        v[kVanTharpSQN] = v[kAveRMult] / v[kRMultStdDev] * std::sqrt(static_cast<double>(k));
    v[kTotalRMult] = k * v[kAveRMult];

    if (v[kWins] > 0.0) {
        v[kAveWin] /= v[kWins];
        v[kAvePctWin] /= v[kWins];
        if (in.chronological)
            v[kAveWinLength] /= v[kWins];
        if (r.winningRiskTrades > 0)
            v[kAveRMultWins] /= r.winningRiskTrades;
    }
    if (v[kLosses] > 0.0) {
        v[kAveLoss] /= v[kLosses];
        v[kAvePctLoss] /= v[kLosses];
        if (in.chronological)
            v[kAveLossLength] /= v[kLosses];
        if (r.losingRiskTrades > 0)
            v[kAveRMultLosses] /= r.losingRiskTrades;
    }
    if (v[kTotalDrawdowns] > 0.0) {
        v[kAveDrawdown] /= v[kTotalDrawdowns];
        v[kAvePctDrawdown] /= v[kTotalDrawdowns];
        v[kAveTradesInDrawdowns] /= v[kTotalDrawdowns];
        if (in.chronological)
            v[kAveTimeInDrawdowns] /= v[kTotalDrawdowns];
    }
    if (in.allTrades) {
        v[kEquityHigh] = in.equityHigh;
        v[kEquityLow] = in.equityLow;
        v[kFinalEquity] = in.finalEquity;
    }

    v[kNetProfit] = v[kGrossProfit] + v[kGrossLoss];
    if (v[kGrossProfit] > 0.0) {
        if (std::fabs(v[kGrossLoss]) > 0.0)
            v[kProfitFactor] = v[kGrossProfit] / std::fabs(v[kGrossLoss]);
        else if (v[kGrossLoss] == 0.0)
            v[kProfitFactor] = 100.0;
    }

    // Pessimistic return ratio:
    //   aveWin (wins - sqrt(wins)) / (|aveLoss| (losses + sqrt(losses)))
    // Without losses it is 100 only when the discounted wins are positive:
    // a run that won nothing has no return to be pessimistic about.
    const double prrNumerator = v[kAveWin] * (v[kWins] - std::sqrt(v[kWins]));
    if (v[kLosses] > 0.0 && std::fabs(v[kAveLoss]) > 0.0)
        v[kPessimisticReturnRatio] =
            prrNumerator / (std::fabs(v[kAveLoss]) * (v[kLosses] + std::sqrt(v[kLosses])));
    else
        v[kPessimisticReturnRatio] = prrNumerator > 0.0 ? 100.0 : 0.0;

    v[kRiskOfRuin] = in.riskOfRuin;
    if (v[kWins] + v[kLosses] > 0.0)
        v[kPctWins] = v[kWins] * 100.0 / (v[kWins] + v[kLosses]);
    if (v[kMaxShares] == 0.0 || m < 1)
        v[kMinShares] = 0.0;

    const auto ratioOfAverages = [](double win, double loss) {
        if (win > 0.0) {
            if (std::fabs(loss) > 0.0)
                return win / std::fabs(loss);
            if (loss == 0.0)
                return 100.0;
        }
        return 0.0;
    };
    v[kWinLossRatio] = ratioOfAverages(v[kAveWin], v[kAveLoss]);
    v[kPctWinLossRatio] = ratioOfAverages(v[kAvePctWin], v[kAvePctLoss]);

    const double e = in.startEquity;
    if (e > 0.0)
        v[kAccountReturn] = v[kNetProfit] * 100.0 / e;

    if (in.chronological && in.periodCounts != nullptr) {
        // Average profit per period and the compounded rate per period:
        //   ((NetProfit + E) / E)^(1 / periods) - 1, growth floored at 0.
        static constexpr int kPL[4] = {kAveAnnualPL, kAveMonthlyPL, kAveWeeklyPL, kAveDailyPL};
        static constexpr int kReturn[4] = {kAveAnnualReturn, kAveMonthlyReturn, kAveWeeklyReturn,
                                           kAveDailyReturn};
        static constexpr int kCount[4] = {kYearsInPeriod, kMonthsInPeriod, kWeeksInPeriod,
                                          kDaysInPeriod};
        for (int j = 0; j < 4; ++j) {
            const double periods = in.periodCounts[kCount[j]];
            if (periods > 0.0)
                v[kPL[j]] = v[kNetProfit] / periods;
        }
        if (e > 0.0) {
            const double growth = std::max(0.0, (v[kNetProfit] + e) / e);
            for (int j = 0; j < 4; ++j) {
                const double periods = in.periodCounts[kCount[j]];
                if (periods > 0.0)
                    v[kReturn[j]] = (std::pow(growth, 1.0 / periods) - 1.0) * 100.0;
            }
        }
    }

    if (v[kMaxPctDrawdown] > kTinyDivisor)
        v[kRetDDRatio] = v[kAccountReturn] / v[kMaxPctDrawdown];
    else if (v[kAccountReturn] > 0.0)
        v[kRetDDRatio] = 100.0;
    if (std::fabs(v[kMaxDrawdown]) > kTinyDivisor)
        v[kPLDDRatio] = v[kNetProfit] / std::fabs(v[kMaxDrawdown]);
    else if (v[kNetProfit] > 0.0)
        v[kPLDDRatio] = 100.0;
    if (v[kMaxPctDrawdown] > kTinyDivisor)
        v[kMARRatio] = v[kAveAnnualReturn] / v[kMaxPctDrawdown];
    else if (v[kAveAnnualReturn] > 0.0)
        v[kMARRatio] = 100.0;

    v[kTradeStdDev] = in.deviations ? in.deviations[1] : SampleStdDev(r.amounts, m);
    v[kPctTradeStdDev] = in.deviations ? in.deviations[2] : SampleStdDev(r.percents, m);

    if (v[kPctTradeStdDev] > 0.0)
        v[kModSharpeRatio] = v[kAvePctTrade] / v[kPctTradeStdDev];
    else if (v[kAvePctTrade] > 0.0)
        v[kModSharpeRatio] = 100.0;
    else if (v[kAvePctTrade] < 0.0)
        v[kModSharpeRatio] = -100.0;
    else
        v[kModSharpeRatio] = 0.0;
}

} // namespace stats

void MarketSystem::ComputeStatistics(int32_t longShort)
{
    PerfStats& all = analysis.statsAll;
    PerfStats& longStats = analysis.statsLong;
    PerfStats& shortStats = analysis.statsShort;
    all.Reset();
    longStats.Reset();
    shortStats.Reset();

    const int32_t n = sequence.GetOrderLength();
    if (n < 1)
        return;
    const bool chronological = sequence.IsChronological() != 0;
    // A Monte Carlo run reads only the all-trades record, which the long and
    // short records leave as it is.
    const bool sides = longShort != 0 && !monteCarloRuns_.on;

    PeriodTables periods(*this, all, longStats, shortStats, sides);
    if (monteCarloRuns_.on)
        periods.MonthlyOnly();
    if (chronological)
        periods.Begin();

    // Scratch: a, p and R lists per record, the same-exit flags of the
    // sides, then (from returnsBase) the monthly returns.
    const std::size_t un = static_cast<std::size_t>(n);
    const std::size_t listsEnd = (sides ? 9 : 3) * un;
    const std::size_t returnsBase = listsEnd + (sides && chronological ? un : 0);
    if (statsScratch_.size() < returnsBase)
        statsScratch_.resize(returnsBase);
    double* deferred = statsScratch_.data() + listsEnd;

    if (!pointDrawdowns.empty())
        pointDrawdowns[0] = 0.0;
    if (!pointDrawdownPercents.empty())
        pointDrawdownPercents[0] = 0.0;

    // The equity curve as GetEquityAt reads it: 0 outside the run's points.
    const double* curve = equityCurve.data();
    const int64_t curvePoints =
        std::min<int64_t>(pointCount, static_cast<int64_t>(equityCurve.size()));
    const auto equityAt = [curve, curvePoints](int32_t k) {
        return k >= 0 && k < curvePoints ? curve[k] : 0.0;
    };
    const TradeListView list(sequence);
    // The order position of the trade closed at closing number i.
    const int32_t* closedAt = closingPositions.size() == un ? closingPositions.data() : nullptr;
    const auto positionClosedAt = [closedAt, n](int32_t i) {
        if (closedAt == nullptr)
            return i;
        const int32_t k = closedAt[i];
        return k >= 0 && k < n ? k : i;
    };

    // Which curve points still show the equity before their moment.
    const uint8_t* const waits = settlesLater.size() == un ? settlesLater.data() : nullptr;
    // Additions and withdrawals of the moment not settled yet.
    double addPending = 0.0;

    const double startEquity = equityAt(0);
    RecordPass allPass;
    allPass.Start(all, statsScratch_, 0, n, startEquity);
    RecordPass sidePass[2]; // long, short
    if (sides) {
        sidePass[0].Start(longStats, statsScratch_, 3 * un, n, startEquity);
        sidePass[1].Start(shortStats, statsScratch_, 6 * un, n, startEquity);
    }
    double equityHigh = startEquity;
    double equityLow = startEquity;

    // A side books trades that leave at the same moment as one change of
    // its equity: a trade waits when the next taken trade of its side exits
    // at the same time. Found from the end so the pass stays linear.
    if (sides && chronological) {
        bool hasNext[2] = {false, false};
        double nextExit[2] = {0.0, 0.0};
        for (int32_t i = n - 1; i >= 0; --i) {
            deferred[i] = 0.0;
            if (At(tradeUnits, i) == 0)
                continue;
            const int32_t k = positionClosedAt(i);
            const int32_t dir = list.Direction(list.OrderAt(k));
            if (dir == 0)
                continue;
            const int s = dir > 0 ? 0 : 1;
            // (The run's own time: a side groups a moment as the run settles it.)
            const double exit = EventTime(list.ExitDate(sequence.firstIndex + k));
            if (hasNext[s] && exit == nextExit[s])
                deferred[i] = 1.0;
            nextExit[s] = exit;
            hasNext[s] = true;
        }
    }

    // The risk of ruin tallies the per-unit results of the Regular trades
    // (all, long, short) in position order, in the same walk.
    RuinTally ruin[3]; // all, long, short
    std::vector<double>& unitResults = sizingScratch;
    unitResults.resize(un);
    // With the kept results, the types come from the kept flat list (every
    // order entry then names a stored trade) instead of the trade records.
    const int32_t* keptTypes = nullptr;
    if (KeptUnitResults(unitResults.data()))
        keptTypes = monteCarloRuns_.typeByTrade.data();
    else
        DataUnitResults(true, nullptr, unitResults.data());
    const int32_t* const orderData = sequence.order.data();
    const auto typeAt = [&list, keptTypes, orderData](int32_t k) {
        return keptTypes != nullptr ? keptTypes[orderData[k]] : list.TypeAt(k);
    };

    // The run's series read as At reads them, with their extents taken once:
    // the loop below writes doubles, which the compiler must otherwise assume
    // may move any vector's bounds.
    const SeriesView<double> netProfits(tradeNetProfits);
    const SeriesView<int32_t> units(tradeUnits);
    const SeriesView<double> netRisks(tradeNetRisks);
    const SeriesView<double> commissions(tradeCommissions);
    const SeriesView<double> slippages(tradeSlippages);
    const SeriesView<double> margins(totalMargins);
    const SeriesView<double> values(totalPositionValues);
    const SeriesView<double> entryEquity(entryEquities);
    const SeriesView<int32_t> openCounts(openPositionCounts);
    double* const drawdownPoints = pointDrawdowns.data();
    double* const drawdownPercentPoints = pointDrawdownPercents.data();
    const std::size_t drawdownPointCount = pointDrawdowns.size();
    const std::size_t drawdownPercentPointCount = pointDrawdownPercents.size();

    // The records of the moment under way, per record (all, long, short):
    // a drawdown episode steps once per moment, at the record settling it.
    Moment allMoment;
    Moment sideMoment[2];

    Position pos;
    for (int32_t i = 0; i < n; ++i) {
        pos.index = i;
        pos.a = netProfits[i];
        pos.units = units[i];
        pos.taken = pos.units != 0.0;
        pos.netRisk = netRisks[i];
        pos.commission = commissions[i];
        pos.slippage = slippages[i];
        pos.totalMargin = margins[i];
        pos.totalValue = values[i];
        pos.entryEquity = entryEquity[i];
        pos.openCount = openCounts[i];
        const double h = equityAt(i);
        pos.q = equityAt(i + 1);
        pos.pct = h == 0.0 ? 0.0 : pos.a * 100.0 / h;
        const int32_t k = positionClosedAt(i);
        const int32_t slot = sequence.firstIndex + k;
        pos.entry = list.EntryDate(slot);
        pos.exit = list.ExitDate(slot);
        pos.hasDuration = chronological && pos.entry.isValid() && pos.exit.isValid();
        pos.duration = pos.hasDuration ? pos.exit.linear() - pos.entry.linear() : 0.0;
        const int32_t type = typeAt(k);
        const bool regular = type == TradeRegular;
        pos.addWith = type == TradeAddWithAmount || type == TradeAddWithPercent;
        // The sides alone read the direction.
        const int32_t dir = sides ? list.Direction(list.OrderAt(k)) : 0;
        double* v = allPass.v;

        if (pos.taken) {
            pos.Derive();
            AddRiskAndCosts(allPass, pos, true);
        }

        if (regular) {
            v[kTotalTrades] += 1.0;
            if (sides && dir != 0)
                sidePass[dir > 0 ? 0 : 1].v[kTotalTrades] += 1.0;
            const double u = unitResults[static_cast<std::size_t>(k)];
            ruin[0].Add(u);
            if (sides && dir != 0)
                ruin[dir > 0 ? 1 : 2].Add(u);
        }

        if (pos.addWith) {
            if (pos.a < 0.0)
                v[kTotalWithdrawals] += pos.a;
            else if (pos.a > 0.0)
                v[kTotalAdditions] += pos.a;
            addPending += pos.a;
        }
        // An addition or withdrawal joins the additions since the peak
        // together with the equity that holds it, so it neither opens,
        // deepens, ends nor hides a drawdown.
        const bool settles = waits == nullptr || waits[i] == 0;
        if (settles && addPending != 0.0) {
            allPass.addSincePeak += addPending;
            addPending = 0.0;
        }

        if (pos.taken)
            AddTakenTrade(allPass, pos);
        AddResult(allPass, pos, !pos.addWith);

        equityLow = std::min(equityLow, pos.q);
        equityHigh = std::max(equityHigh, pos.q);
        // A record that waits for its moment leaves the equity, and so the
        // drawdown, where the moment began.
        allMoment.Add(pos.taken, pos.a != 0.0 && !pos.addWith, pos.entry);
        if (settles) {
            UpdateDrawdown(allPass, pos.q, pos, allMoment, chronological);
            allMoment.Clear();
        }

        if (chronological && (pos.taken || !regular))
            periods.AddPosition(pos.exit, pos.a, h, pos.q, pos.taken, pos.addWith, settles,
                                sidePass[0].equity, sidePass[1].equity);
        else if (chronological && settles)
            periods.MomentSettled(pos.exit, pos.q);

        if (sides && pos.taken && dir != 0) {
            const int s = dir > 0 ? 0 : 1;
            RecordPass& side = sidePass[s];
            side.stats->hasTrades = 1;
            AddRiskAndCosts(side, pos, false);
            const double ownAddWith = pos.addWith ? pos.a : 0.0;
            AddTakenTrade(side, pos);
            AddResult(side, pos, true);
            sideMoment[s].Add(true, true, pos.entry);
            if (chronological && deferred[i] != 0.0) {
                side.pending += pos.a;
                side.pendingAddWith += ownAddWith;
            } else {
                side.equity += side.pending + pos.a;
                if (chronological && side.pendingAddWith + ownAddWith != 0.0)
                    periods.AddSideAddWith(s, side.pendingAddWith + ownAddWith);
                side.pending = 0.0;
                side.pendingAddWith = 0.0;
                UpdateDrawdown(side, side.equity, pos, sideMoment[s], chronological);
                sideMoment[s].Clear();
            }
        }

        if (static_cast<std::size_t>(i) + 1 < drawdownPointCount)
            drawdownPoints[i + 1] = allPass.dd;
        if (static_cast<std::size_t>(i) + 1 < drawdownPercentPointCount)
            drawdownPercentPoints[i + 1] = allPass.ddPct;
    }

    // Drawdowns still open end with the last trade of the range. A side
    // amount still waiting is booked first, so the side's equity, net
    // profit and drawdown all hold every one of its trades.
    const OleDate lastExit = closedAt == nullptr
        ? sequence.GetExitDate(sequence.lastIndex)
        : sequence.GetExitDate(sequence.firstIndex + positionClosedAt(n - 1));
    // (A moment still unsettled at the end, as after a walk that stopped
    // inside one, steps at the last record.)
    if (!allMoment.Empty())
        UpdateDrawdown(allPass, pos.q, pos, allMoment, chronological);
    pos.exit = lastExit;
    pos.index = n - 1;
    if (allPass.episodeOpen)
        EndEpisode(allPass, lastExit, chronological);
    if (sides) {
        for (int s = 0; s < 2; ++s) {
            RecordPass& side = sidePass[s];
            if (side.pending != 0.0 || side.pendingAddWith != 0.0 || !sideMoment[s].Empty()) {
                side.equity += side.pending;
                if (chronological && side.pendingAddWith != 0.0)
                    periods.AddSideAddWith(s, side.pendingAddWith);
                side.pending = 0.0;
                side.pendingAddWith = 0.0;
                UpdateDrawdown(side, side.equity, pos, sideMoment[s], chronological);
            }
            if (side.episodeOpen)
                EndEpisode(side, lastExit, chronological);
        }
    }

    const double finalEquity = equityAt(n);
    if (chronological) {
        periods.Finish(finalEquity, sidePass[0].equity, sidePass[1].equity, statsScratch_,
                       returnsBase);
        if (sides)
            periods.FinishSides(longStats.hasTrades != 0, shortStats.hasTrades != 0, statsScratch_,
                                returnsBase);
        // The returns may have grown the scratch.
        allPass.Bind(statsScratch_, n);
        if (sides) {
            sidePass[0].Bind(statsScratch_, n);
            sidePass[1].Bind(statsScratch_, n);
        }
    }

    FinishInputs in;
    in.chronological = chronological;
    in.allTrades = true;
    in.startEquity = startEquity;
    in.finalEquity = finalEquity;
    in.equityHigh = equityHigh;
    in.equityLow = equityLow;
    in.riskOfRuin = ruin[0].RiskOfRuin(analysis.startingEquity);
    in.periodCounts = all.values.data();
    FinishRecord(allPass, in);

    // Without sides the long and short records keep their reset values
    // apart from the period lengths (Min Shares 0: they took no trade).
    if (!sides)
        return;
    for (int s = 0; s < 2; ++s) {
        FinishInputs sideIn;
        sideIn.chronological = chronological;
        sideIn.allTrades = false;
        sideIn.startEquity = startEquity;
        sideIn.riskOfRuin = ruin[1 + s].RiskOfRuin(analysis.startingEquity);
        sideIn.periodCounts = all.values.data();
        FinishRecord(sidePass[s], sideIn);
    }
}

double MarketSystem::CalcRiskOfRuin(int32_t direction)
{
    RuinTally tally;
    if (direction > 0)
        TallyRuin(*this, nullptr, &tally, nullptr);
    else if (direction < 0)
        TallyRuin(*this, nullptr, nullptr, &tally);
    else
        TallyRuin(*this, &tally, nullptr, nullptr);
    return tally.RiskOfRuin(analysis.startingEquity);
}

} // namespace keq
