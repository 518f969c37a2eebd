#include "engine/fast_trial.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/market_system.h"
#include "engine/metric_id.h"
#include "engine/monte_carlo.h"
#include "engine/numeric.h"
#include "engine/period_tables.h"
#include "engine/sizing_steps.h"
#include "engine/statistics_pass.h"

namespace keq {

namespace {

// Dated trades inside this range of OLE date values (31 December 1899 to
// 30 December 9999) have a calendar day that their value truncates to, the
// day the statistics' period counter works with.
constexpr double kFirstCoveredDay = 1.0;
constexpr double kLastCoveredDay = 2958465.0;
// A trial looks at the cancel flag once per this many events.
constexpr std::size_t kEventsPerCancelCheck = 64;

bool CoveredDate(const OleDate& d)
{
    return d.isValid() && d.value() >= kFirstCoveredDay && d.value() < kLastCoveredDay;
}

// KeepIf's value (x, or +0.0) in the form the compiler turns into a mask.
inline double Kept(bool keep, double x)
{
    return keep ? x : 0.0;
}

bool IsAddWith(int32_t type)
{
    return type == TradeAddWithAmount || type == TradeAddWithPercent;
}

// Calendar month of a date as the statistics' period counter places it.
int32_t MonthOf(const MarketSystem& ms, const OleDate& date)
{
    PeriodState state;
    ms.CountPeriodChanges(date, state);
    return state.lastYear * 12 + state.lastMonth;
}

// SampleStdDev of the R-multiples (k of them), the amounts and the
// percents (m >= k) in one pass. Each mean is the list's sum over its
// count, and the sums are the ones the averages hold: the same values
// added in the same order as SeriesMean adds them. The three sums of
// squares are independent chains, each in list order.
void SampleDeviations(const double* r, int32_t k, double sumR, const double* a, const double* p,
                      int32_t m, double sumA, double sumP, double out[3])
{
    const double meanR = k > 0 ? sumR / static_cast<double>(k) : 0.0;
    const double meanA = m > 0 ? sumA / static_cast<double>(m) : 0.0;
    const double meanP = m > 0 ? sumP / static_cast<double>(m) : 0.0;
    double squaresR = 0.0, squaresA = 0.0, squaresP = 0.0;
    int32_t i = 0;
    for (; i < k; ++i) {
        const double dr = r[i] - meanR;
        const double da = a[i] - meanA;
        const double dp = p[i] - meanP;
        squaresR += dr * dr;
        squaresA += da * da;
        squaresP += dp * dp;
    }
    for (; i < m; ++i) {
        const double da = a[i] - meanA;
        const double dp = p[i] - meanP;
        squaresA += da * da;
        squaresP += dp * dp;
    }
    out[0] = k < 2 ? 0.0 : std::sqrt(squaresR / static_cast<double>(k - 1));
    out[1] = m < 2 ? 0.0 : std::sqrt(squaresA / static_cast<double>(m - 1));
    out[2] = m < 2 ? 0.0 : std::sqrt(squaresP / static_cast<double>(m - 1));
}

} // namespace

bool FastTrial::Computes(int32_t metric)
{
    return std::find(kMonteCarloMetrics.begin(), kMonteCarloMetrics.end(), metric) !=
        kMonteCarloMetrics.end();
}

bool FastTrial::Prepare(MarketSystem& ms)
{
    prepared_ = false;
    const Sequence& seq = ms.sequence;
    const AnalysisSettings& s = ms.analysis;
    const int32_t n = seq.orderLength;
    if (n < 1 || static_cast<std::size_t>(n) > seq.order.size())
        return false;
    if (s.plInPercent || s.stopRuleOn || s.increaseRuleOn || s.decreaseRuleOn)
        return false;
    const DependRules& d = s.dependRules;
    const ProfitLossRules& pl = s.profitLossRules;
    if (d.type != kDependNone || d.lossType != kDependNone || pl.profitOn != 0 || pl.lossOn != 0)
        return false;
    const int32_t stored = static_cast<int32_t>(
        std::min<int64_t>(std::max(seq.capacity, 0), static_cast<int64_t>(seq.trades.size())));
    for (int32_t p = 0; p < n; ++p)
        if (seq.order[p] < 0 || seq.order[p] >= stored)
            return false;
    const bool chronological = seq.chronological != 0;
    if (chronological) {
        const int64_t first = seq.firstIndex;
        const int64_t dated = std::min<int64_t>(seq.tradeCount, stored);
        if (first < 0 || first + n > dated || seq.lastIndex < 0 || seq.lastIndex >= dated)
            return false;
        for (int32_t p = 0; p < n; ++p) {
            const Trade& t = seq.trades[static_cast<std::size_t>(first + p)];
            if (!CoveredDate(t.entryDate) || !CoveredDate(t.exitDate))
                return false;
        }
    }

    settings_ = s;
    method_ = s.psMethod;
    // Amounts of exactly +0.0 (-0.0 x units is -0.0, which a deduction
    // would turn into +0.0) that are not percentages (0 % of an infinite
    // trade value is not a number).
    costFree_ = !s.commissionIsPercent && !s.slippageIsPercent && !std::signbit(s.commission) &&
        !std::signbit(s.slippage) && s.commission == 0.0 && s.slippage == 0.0;
    n_ = n;
    plain_ = costFree_ && SizingPlain(s);
    chronological_ = chronological;
    startingEquity_ = s.startingEquity;
    largestLossPerUnit_ = ms.largestLossPerUnit;
    maxDrawdownPerUnit_ = ms.maxDrawdownPerUnit;
    cancel_ = &ms.cancel;
    const std::size_t un = static_cast<std::size_t>(n);

    // What each trade of the order gives from its data alone.
    trades_.assign(static_cast<std::size_t>(stored), TradeData{});
    unitResult_.assign(static_cast<std::size_t>(stored), 0.0);
    positionOf_.assign(static_cast<std::size_t>(stored), -1);
    const double unitFactor = CostUnitFactor(s);
    for (int32_t p = 0; p < n; ++p) {
        const int32_t i = seq.order[p];
        int32_t& where = positionOf_[static_cast<std::size_t>(i)];
        if (where >= 0)
            continue;
        where = p;
        const Trade& t = seq.trades[static_cast<std::size_t>(i)];
        TradeData& td = trades_[static_cast<std::size_t>(i)];
        double profit = 0.0, risk = 0.0, profitPerUnit = 0.0, riskPerUnit = 0.0;
        int32_t units = 0, profitUndefined = 0, riskUndefined = 0, unitsUndefined = 0;
        int32_t fromPrices = 0, riskFromPrices = 0;
        ms.ComputeTradeResult(p, 0.0, profit, risk, units, profitPerUnit, riskPerUnit,
                              profitUndefined, riskUndefined, unitsUndefined, fromPrices,
                              riskFromPrices);
        td.type = t.tradeType;
        td.dataUnits = units;
        td.profitPerUnit = profitPerUnit;
        // Its size only: the sizing and the net risk take its absolute value.
        td.riskPerUnit = std::fabs(riskPerUnit);
        td.flags = static_cast<uint16_t>(
            (profitUndefined ? kProfitUndefined : 0) | (riskUndefined ? kRiskUndefined : 0) |
            (fromPrices ? kFromPrices : 0) | (riskFromPrices ? kRiskFromPrices : 0));
        if (t.tradeType == TradeAddWithPercent && t.hasProfitLoss) {
            td.flags |= kPercentAddWith;
            td.profitPerUnit = t.profitLoss * 0.01;
        }
        td.price = t.hasEntryPrice ? t.entryPrice * t.currencyConv : 0.0;
        td.atr = t.hasAtr ? t.atr * t.currencyConv : 0.0;
        if (t.hasEntryPrice)
            td.flags |= kHasPrice;
        td.unitValue = unitFactor * (t.hasEntryPrice ? t.entryPrice * t.currencyConv : 0.0);
        // As DataUnitResults works it out for the risk of ruin.
        const int32_t u = unitsUndefined || units < 1 ? 1 : units;
        unitResult_[static_cast<std::size_t>(i)] =
            ms.NetTradeProfit(p, u, profitPerUnit, fromPrices) / u;
    }

    noValue_ = std::isfinite(SizingValueFactor(s));
    for (const TradeData& td : trades_)
        noValue_ = noValue_ && td.price == 0.0;

    allRegular_ = true;
    for (int32_t p = 0; p < n; ++p)
        allRegular_ =
            allRegular_ && trades_[static_cast<std::size_t>(seq.order[p])].type == TradeRegular;

    // The walk's events and which exits settle with the next event.
    std::vector<TradeEvent> events;
    std::vector<TradeEvent> scratch;
    BuildEquityRunEvents(seq, events, scratch);
    events_.resize(events.size());
    settlesLater_.assign(un, 0);
    for (std::size_t k = 0; k < events.size(); ++k) {
        const TradeEvent& ev = events[k];
        const bool settlesLater =
            chronological && k + 1 < events.size() && events[k + 1].time == ev.time;
        events_[k] = static_cast<uint32_t>(ev.position) << 2 | (settlesLater ? 2u : 0u) |
            (ev.type == kTradeExit ? 1u : 0u);
        if (ev.type == kTradeExit && settlesLater)
            settlesLater_[static_cast<std::size_t>(ev.position)] = 1;
    }

    // The time slots.
    entryTime_.assign(un, 0.0);
    exitTime_.assign(un, 0.0);
    ratioTime_.assign(un, 0.0);
    ratioSlot_.assign(un, 0);
    monthOf_.assign(un, 0);
    periodsActive_ = false;
    for (double& c : periodCounts_)
        c = 0.0;
    if (chronological) {
        for (int32_t p = 0; p < n; ++p) {
            const int32_t slot = seq.firstIndex + p;
            const Trade& t = seq.trades[static_cast<std::size_t>(slot)];
            entryTime_[static_cast<std::size_t>(p)] = t.entryDate.linear();
            exitTime_[static_cast<std::size_t>(p)] = t.exitDate.linear();
            ratioTime_[static_cast<std::size_t>(p)] = t.entryDate.linear();
            ratioSlot_[static_cast<std::size_t>(p)] = 1;
            monthOf_[static_cast<std::size_t>(p)] = MonthOf(ms, t.exitDate);
        }
        const OleDate lastExit = seq.GetExitDate(seq.lastIndex);
        lastExitTime_ = lastExit.linear();
        std::vector<OleDate> points(un + 1);
        seq.GetExitDates(points);
        const OleDate first = points[0];
        if (first.isValid()) {
            if (!CoveredDate(first))
                return false;
            periodsActive_ = true;
            firstMonth_ = MonthOf(ms, first);
            const PeriodTables::TradingPeriod period =
                PeriodTables::TradingPeriodOf(first, lastExit);
            periodCounts_[0] = period.total;
            periodCounts_[1] = period.days;
            periodCounts_[2] = period.weeks;
            periodCounts_[3] = period.months;
            periodCounts_[4] = period.years;
        }
    } else {
        for (int32_t p = 0; p < n; ++p)
            ratioSlot_[static_cast<std::size_t>(p)] = 1;
    }

    curve_.assign(un + 1, 0.0);
    net_.assign(un, 0.0);
    netRisk_.assign(un, 0.0);
    totalMargin_.assign(un, 0.0);
    totalValue_.assign(un, 0.0);
    entryEquity_.assign(un, 0.0);
    margin_.assign(un, 0.0);
    positionValue_.assign(un, 0.0);
    profitPerUnit_.assign(un, 0.0);
    units_.assign(un, 0);
    values_.assign(static_cast<std::size_t>(kMetricCount), 0.0);
    lists_.assign(6 * un, 0.0);
    monthRows_.clear();
    monthRows_.reserve(64);
    monthReturns_.clear();
    monthReturns_.reserve(64);

    prepared_ = true;
    RefreshParameters(ms);
    return prepared_;
}

void FastTrial::RefreshParameters(const MarketSystem& ms)
{
    if (!prepared_)
        return;
    bool regularSeen = false;
    for (std::size_t i = 0; i < trades_.size(); ++i) {
        const int32_t p = positionOf_[i];
        if (p < 0)
            continue;
        TradeData& td = trades_[i];
        double p1 = 0.0, p2 = 0.0, p3 = 0.0;
        int32_t skip = 0;
        ms.GetPSParameters(p, method_, p1, p2, p3, skip);
        td.p1 = p1;
        td.flags = static_cast<uint16_t>((td.flags & ~kSkip) | (skip ? kSkip : 0));
        if (td.type != TradeRegular)
            continue;
        // The second and third parameters come from the settings or the
        // walk-forward record, never from the trade.
        if (!regularSeen) {
            p2_ = p2;
            p3_ = p3;
            regularSeen = true;
        } else if (!(p2 == p2_ && p3 == p3_)) {
            prepared_ = false;
            return;
        }
    }
}

void FastTrial::InitFixedRatio(const int32_t* order, double& upper, double& lower,
                               int32_t& level) const
{
    // As MarketSystem::InitFixedRatioState: the first Regular trade in time
    // (in position order for undated trades) gives the parameters.
    int32_t first = -1;
    double firstTime = 0.0;
    for (int32_t i = 0; i < n_; ++i) {
        if (trades_[static_cast<std::size_t>(order[i])].type != TradeRegular)
            continue;
        if (!chronological_) {
            first = i;
            break;
        }
        if (!ratioSlot_[static_cast<std::size_t>(i)])
            continue;
        const double time = ratioTime_[static_cast<std::size_t>(i)];
        if (first < 0 || time < firstTime) {
            first = i;
            firstTime = time;
        }
    }
    const TradeData& td = trades_[static_cast<std::size_t>(order[first >= 0 ? first : 0])];
    const bool regular = td.type == TradeRegular;
    const double p1 = regular ? td.p1 : 0.0;
    const double p2 = regular ? p2_ : 0.0;
    const double p3 = regular ? p3_ : 0.0;
    level = TruncToInt32(p2);
    upper = startingEquity_ + p1 * p2;
    lower = upper - p1 * p2 * p3;
}

bool FastTrial::Run(const int32_t* order)
{
    if (!prepared_)
        return false;
    if (!plain_)
        return Walk<false, false, false>(order);
    if (noValue_)
        return allRegular_ ? Walk<true, true, true>(order) : Walk<true, true, false>(order);
    return allRegular_ ? Walk<true, false, true>(order) : Walk<true, false, false>(order);
}

template <bool kPlain, bool kNoValue, bool kAllRegular>
bool FastTrial::Walk(const int32_t* order)
{
    // A copy the compiler may keep in registers: the walk's stores to the
    // per-position arrays cannot change it, so its fields are read once.
    const AnalysisSettings s = settings_;
    const int32_t method = method_;
    const double S = startingEquity_;
    const bool costFree = kPlain || costFree_;

    FixedRatioState ratio;
    if (method == kPSFixedRatio)
        InitFixedRatio(order, ratio.upper, ratio.lower, ratio.level);

    BaseSizeInputs in;
    in.p2 = p2_;
    in.p3 = p3_;
    in.startingEquity = S;
    in.largestLossPerUnit = largestLossPerUnit_;
    in.maxDrawdownPerUnit = maxDrawdownPerUnit_;

    double equity = S;
    double totalMargin = 0.0;
    double totalValue = 0.0;
    double pending = 0.0;
    int32_t openPositions = 0;
    int32_t fixedSizeDone = 0;
    bool undefined = false;
    curve_[0] = S;

    const TradeData* const trades = trades_.data();
    const uint32_t* const events = events_.data();
    const std::size_t eventCount = events_.size();
    // The walk stops before the event after a negative equity (only an
    // exit changes it) or an undefined result (only an entry meets one).
    const std::size_t walkEnd = equity < 0.0 ? 0 : eventCount;
    std::size_t k = 0;
    for (; k < walkEnd; ++k) {
        if (k % kEventsPerCancelCheck == 0 && cancel_->load(std::memory_order_relaxed) != 0)
            return false;
        const uint32_t code = events[k];
        const std::size_t p = code >> 2;
        const TradeData& t = trades[order[p]];
        if ((code & 1u) == 0) {
            const double profitPerUnit = (!kAllRegular && (t.flags & kPercentAddWith))
                ? t.profitPerUnit * equity
                : t.profitPerUnit;
            profitPerUnit_[p] = profitPerUnit;
            if (t.flags & kProfitUndefined)
                undefined = true;

            int32_t units = 0;
            double netRisk = 0.0;
            if (kAllRegular || t.type == TradeRegular) {
                const int32_t skip = (t.flags & kSkip) ? 1 : 0;
                double base = 0.0;
                int32_t error = 0;
                if (skip) {
                } else if (method == kPSFixedRisk) {
                    // The common method without the method switch.
                    base = FixedRiskBase(t.p1, equity, t.riskPerUnit, error);
                } else {
                    in.p1 = t.p1;
                    in.equity = equity;
                    in.riskPerUnit = t.riskPerUnit;
                    in.price = t.price;
                    in.atr = t.atr;
                    in.dataUnits = t.dataUnits;
                    base = BaseSize(s, method, in, ratio, error);
                }
                // No rule adjusts the size: both adjustments are 0. Plain,
                // the size lies in [0, the trade size limit] (a NaN became
                // 0): the cast is exact.
                const double size =
                    SizeAfterRules<kPlain>(s, base + 0.0 + 0.0, skip, equity, fixedSizeDone);
                units = kPlain ? static_cast<int32_t>(size) : TruncToInt32(size);
                if (!(t.flags & kRiskUndefined) && costFree) {
                    netRisk = units * -t.riskPerUnit - 0.0;
                } else if (!(t.flags & kRiskUndefined)) {
                    double slippage = 0.0, commission = 0.0;
                    netRisk =
                        NetOfCosts(s, units, -t.riskPerUnit, (t.flags & kRiskFromPrices) ? 1 : 0,
                                   (t.flags & kHasPrice) != 0, t.unitValue, slippage, commission);
                }
            }
            double margin = 0.0;
            double positionValue = 0.0;
            if (units != 0) {
                double marginPerUnit = 0.0;
                bool opened = false;
                margin =
                    LimitUnits<kPlain>(s, t.price, equity, totalMargin, totalValue, positionValue,
                                       units, openPositions, marginPerUnit, opened);
            }
            netRisk_[p] = netRisk;
            units_[p] = units;
            entryEquity_[p] = equity;
            if (!kNoValue) {
                positionValue_[p] = positionValue;
                totalValue_[p] = totalValue;
            }
            // Without a margin per unit every margin is 0 and nothing
            // reads the totals.
            if (!kPlain) {
                margin_[p] = margin;
                totalMargin_[p] = totalMargin;
            }
            if (undefined) {
                ++k;
                break;
            }
        } else {
            double net = profitPerUnit_[p];
            const bool regular = kAllRegular || t.type == TradeRegular;
            if (regular && costFree) {
                net = units_[p] * net - 0.0;
            } else if (regular) {
                double slippage = 0.0, commission = 0.0;
                net = NetOfCosts(s, units_[p], net, (t.flags & kFromPrices) ? 1 : 0,
                                 (t.flags & kHasPrice) != 0, t.unitValue, slippage, commission);
            }
            net_[p] = net;
            if (code & 2u) {
                pending += net;
            } else {
                equity += net + pending;
                pending = 0.0;
            }
            if (!kPlain)
                totalMargin -= margin_[p];
            if (!kNoValue)
                totalValue -= positionValue_[p];
            curve_[p + 1] = equity;
            if (units_[p] > 0)
                --openPositions;
            if (equity < 0.0) {
                ++k;
                break;
            }
        }
    }
    if (pending != 0.0)
        equity += pending;
    // A stopped walk leaves the trades it did not finish untaken, at the
    // equity where it stopped.
    for (; k < eventCount; ++k) {
        const std::size_t p = events[k] >> 2;
        units_[p] = 0;
        net_[p] = 0.0;
        netRisk_[p] = 0.0;
        totalMargin_[p] = 0.0;
        totalValue_[p] = 0.0;
        entryEquity_[p] = equity;
        curve_[p + 1] = equity;
    }

    if (kAllRegular || allRegular_)
        Statistics<true, kPlain, kNoValue>(order);
    else
        Statistics<false, kPlain, kNoValue>(order);
    return true;
}

// The all-trades record as ComputeStatistics builds it, for the values the
// trial defines: the same sums and extremes in position order, then the
// shared finishing step.
template <bool kAllRegular, bool kMarginFree, bool kNoValue>
void FastTrial::Statistics(const int32_t* order)
{
    using namespace stats;
    const int32_t n = n_;
    const bool chronological = chronological_;
    const double* const curve = curve_.data();
    double* const amounts = lists_.data();
    double* const percents = amounts + n;
    double* const rMultiples = percents + n;

    // The quotients of every position first, in a loop of its own that
    // the compiler can run two positions at a time: the same divisions,
    // only those the pass below reads are read.
    double* const pctOf = rMultiples + n;
    double* const riskPctOf = pctOf + n;
    double* const rMultipleOf = riskPctOf + n;
    {
        const double* const net = net_.data();
        const double* const netRisk = netRisk_.data();
        const double* const entryEquity = entryEquity_.data();
        int32_t i = 0;
#if defined(__SSE2__)
        const __m128d hundred = _mm_set1_pd(100.0);
        const __m128d zero = _mm_setzero_pd();
        const __m128d sign = _mm_set1_pd(-0.0);
        for (; i + 2 <= n; i += 2) {
            const __m128d a = _mm_loadu_pd(net + i);
            const __m128d h = _mm_loadu_pd(curve + i);
            const __m128d risk = _mm_andnot_pd(sign, _mm_loadu_pd(netRisk + i));
            const __m128d pct = _mm_div_pd(_mm_mul_pd(a, hundred), h);
            _mm_storeu_pd(pctOf + i, _mm_andnot_pd(_mm_cmpeq_pd(h, zero), pct));
            _mm_storeu_pd(riskPctOf + i,
                          _mm_div_pd(_mm_mul_pd(risk, hundred), _mm_loadu_pd(entryEquity + i)));
            _mm_storeu_pd(rMultipleOf + i, _mm_div_pd(a, risk));
        }
#endif
        for (; i < n; ++i) {
            const double a = net[i];
            const double h = curve[i];
            const double risk = std::fabs(netRisk[i]);
            pctOf[i] = h == 0.0 ? 0.0 : a * 100.0 / h;
            riskPctOf[i] = risk * 100.0 / entryEquity[i];
            rMultipleOf[i] = a / risk;
        }
    }

    int32_t taken = 0;
    int32_t riskTrades = 0;
    int32_t wins = 0, losses = 0;
    double grossProfit = 0.0, grossLoss = 0.0;
    double maxWin = 0.0, maxPctWin = 0.0, maxLoss = 0.0, maxPctLoss = 0.0;
    double aveWin = 0.0, avePctWin = 0.0, aveLoss = 0.0, avePctLoss = 0.0;
    double aveTrade = 0.0, avePctTrade = 0.0;
    double maxShares = 0.0, minShares = kMinSharesStart, totalShares = 0.0;
    int32_t winStreak = 0, lossStreak = 0;
    // The longest streaks as counts: their doubles are the same maxima.
    int32_t maxConsecWins = 0, maxConsecLosses = 0;
    double aveRisk = 0.0, aveRiskPct = 0.0, maxRiskPct = 0.0, aveRMult = 0.0;
    double aveMargin = 0.0, aveMarginPct = 0.0, maxMarginPct = 0.0;
    double aveLeverage = 0.0, maxLeverage = 0.0;
    RuinTally ruin;

    const double startEquity = curve[0];
    double peak = startEquity;
    double addSincePeak = 0.0;
    double addPending = 0.0; // additions of a moment not settled yet
    double maxDD = 0.0, maxDDPct = 0.0;
    bool episodeOpen = false;
    double episodeStart = 0.0;
    MomentSteps<double> moment; // the records of the moment under way
    double episodeMaxDD = 0.0, episodeMaxDDPct = 0.0;
    double totalDrawdowns = 0.0, aveDD = 0.0, avePctDD = 0.0, longestDD = 0.0;
    const auto endEpisode = [&](double end) {
        if (chronological) {
            const double length = end - episodeStart;
            if (length > longestDD)
                longestDD = length;
        }
        totalDrawdowns += 1.0;
        aveDD += episodeMaxDD;
        avePctDD += episodeMaxDDPct;
        episodeOpen = false;
    };

    // Monthly rows: end equity and additions of each calendar month from
    // the start of the range.
    const bool periods = chronological && periodsActive_;
    bool anyBooked = false;
    int32_t lastMonth = firstMonth_;
    std::size_t monthRow = 0;
    double monthAddWith = 0.0;
    monthRows_.clear();

#if defined(__SSE2__)
    // (amount, percent) pairs: aveWin and avePctWin, and so on.
    const __m128d zero2 = _mm_setzero_pd();
    __m128d gross = zero2; // grossProfit, grossLoss
    __m128d winMax = zero2;
    __m128d lossMin = zero2;
    __m128d winSums = zero2;
    __m128d lossSums = zero2;
    __m128d tradeSums = zero2;
#endif
    // Three passes over the positions, each with the sums and extremes of
    // its own part of the record: fewer values live at a time than in one
    // pass, and each value still takes its steps in position order.
    //
    // Risk, margin and leverage of the taken trades.
    for (int32_t i = 0; i < n; ++i) {
        const std::size_t ui = static_cast<std::size_t>(i);
        if (units_[ui] != 0) {
            const double risk = std::fabs(netRisk_[ui]);
            const double ee = entryEquity_[ui];
            const double margin = kMarginFree ? 0.0 : totalMargin_[ui];
            if (risk > 0.0) {
                const double riskPct = ee > 0.0 ? riskPctOf[i] : 0.0;
                const double rm = rMultipleOf[i];
                ++riskTrades;
                aveRisk += risk;
                if (ee > 0.0) {
                    aveRiskPct += riskPct;
                    if (riskPct > maxRiskPct)
                        maxRiskPct = riskPct;
                }
                rMultiples[riskTrades - 1] = rm;
                aveRMult += rm;
            }
            // A margin or a value of 0 adds 0 (of either sign) to sums that
            // are never -0 and raises no maximum: nothing to divide.
            if (!kMarginFree)
                aveMargin += margin;
            if (!kMarginFree && ee > 0.0 && margin != 0.0) {
                const double marginPct = margin * 100.0 / ee;
                aveMarginPct += marginPct;
                if (marginPct > maxMarginPct)
                    maxMarginPct = marginPct;
            }
            const double value = kNoValue ? 0.0 : totalValue_[ui];
            if (!kNoValue && ee > 0.0 && value != 0.0) {
                const double leverage = value / ee;
                aveLeverage += leverage;
                if (leverage > maxLeverage)
                    maxLeverage = leverage;
            }
        }
    }

    // Results: risk of ruin, sizes, streaks, wins and losses.
    for (int32_t i = 0; i < n; ++i) {
        const std::size_t ui = static_cast<std::size_t>(i);
        const double a = net_[ui];
        const double units = units_[ui];
        const bool isTaken = units != 0.0;
        const double pct = pctOf[i];
        const int32_t trade = order[i];
        const int32_t type =
            kAllRegular ? TradeRegular : trades_[static_cast<std::size_t>(trade)].type;
        const bool regular = type == TradeRegular;
        const bool addWith = IsAddWith(type);
        if (regular)
            ruin.Add(unitResult_[static_cast<std::size_t>(trade)]);
        if (isTaken) {
            maxShares = std::max(maxShares, units);
            minShares = std::min(minShares, units);
            totalShares += units;
            amounts[taken] = a;
            percents[taken] = pct;
            ++taken;
            winStreak = (winStreak + 1) * static_cast<int32_t>(pct > 0.0);
            lossStreak = (lossStreak + 1) * static_cast<int32_t>(pct < 0.0);
            maxConsecWins = std::max(maxConsecWins, winStreak);
            maxConsecLosses = std::max(maxConsecLosses, lossStreak);
        }

        // Wins and losses (a result of 0 is a loss), as AddResult books them.
        const bool win = a > 0.0;
        const bool loss = a <= 0.0;
#if defined(__SSE2__)
        // The amount and the percent side by side: each lane adds, and
        // compares with its extreme, as the scalar steps below do.
        {
            const __m128d both = _mm_set1_pd(a);
            const __m128d pair = _mm_set_pd(pct, a);
            const __m128d winMask = _mm_cmpgt_pd(both, zero2);
            const __m128d lossMask = _mm_cmple_pd(both, zero2);
            const __m128d grossMask =
                _mm_and_pd(_mm_unpacklo_pd(winMask, lossMask),
                           _mm_castsi128_pd(_mm_set1_epi64x(-static_cast<int64_t>(!addWith))));
            gross = _mm_add_pd(gross, _mm_and_pd(both, grossMask));
            if (isTaken) {
                // Whole counts: the sums of 1.0 the general pass makes.
                wins += win;
                losses += loss;
                // max(x, m) is x only when x > m, min(x, m) only when x < m.
                winMax = _mm_or_pd(_mm_and_pd(winMask, _mm_max_pd(pair, winMax)),
                                   _mm_andnot_pd(winMask, winMax));
                lossMin = _mm_or_pd(_mm_and_pd(lossMask, _mm_min_pd(pair, lossMin)),
                                    _mm_andnot_pd(lossMask, lossMin));
                winSums = _mm_add_pd(winSums, _mm_and_pd(winMask, pair));
                lossSums = _mm_add_pd(lossSums, _mm_and_pd(lossMask, pair));
                tradeSums = _mm_add_pd(tradeSums, pair);
            }
        }
#else
        grossProfit += Kept(win & !addWith, a);
        grossLoss += Kept(loss & !addWith, a);
        if (isTaken) {
            // Whole counts: the sums of 1.0 the general pass makes.
            wins += win;
            losses += loss;
            if (win & (a > maxWin))
                maxWin = a;
            if (win & (pct > maxPctWin))
                maxPctWin = pct;
            if (loss & (a < maxLoss))
                maxLoss = a;
            if (loss & (pct < maxPctLoss))
                maxPctLoss = pct;
            aveWin += Kept(win, a);
            avePctWin += Kept(win, pct);
            aveLoss += Kept(loss, a);
            avePctLoss += Kept(loss, pct);
            aveTrade += a;
            avePctTrade += pct;
        }
#endif
    }

    // Drawdowns and the monthly table.
    for (int32_t i = 0; i < n; ++i) {
        const std::size_t ui = static_cast<std::size_t>(i);
        const double a = net_[ui];
        const bool isTaken = units_[ui] != 0;
        const double h = curve[i];
        const double q = curve[i + 1];
        const int32_t type =
            kAllRegular ? TradeRegular : trades_[static_cast<std::size_t>(order[i])].type;
        const bool regular = type == TradeRegular;
        const bool addWith = IsAddWith(type);
        // Joined to the additions since the peak where the curve holds them.
        if (!kAllRegular) {
            if (addWith)
                addPending += a;
            if (addPending != 0.0 && !settlesLater_[ui]) {
                addSincePeak += addPending;
                addPending = 0.0;
            }
        }

        // Closed-trade drawdown, as UpdateDrawdown measures it: one step
        // per moment, at the record that settles it.
        moment.Add(isTaken, a != 0.0 && !addWith, entryTime_[ui]);
        const bool additionsOnly = moment.Empty();
        if (settlesLater_[ui]) {
            // the equity stays where the moment began
        } else if (additionsOnly && episodeOpen) {
            // additions alone leave a drawdown as it was
        } else if (additionsOnly || peak <= q - addSincePeak || peak + addSincePeak - q <= 0.0) {
            if (episodeOpen)
                endEpisode(exitTime_[ui]);
            peak = q;
            addSincePeak = 0.0;
        } else {
            if (!episodeOpen) {
                episodeOpen = true;
                episodeStart = moment.Start(entryTime_[ui]);
                episodeMaxDD = 0.0;
                episodeMaxDDPct = 0.0;
            }
            const double dd = peak + addSincePeak - q;
            const double ddPct = peak == 0.0 ? 0.0 : dd * 100.0 / peak;
            if (dd > maxDD)
                maxDD = dd;
            if (ddPct > maxDDPct)
                maxDDPct = ddPct;
            episodeMaxDD = std::max(episodeMaxDD, dd);
            episodeMaxDDPct = std::max(episodeMaxDDPct, ddPct);
        }
        if (!settlesLater_[ui])
            moment.Clear();

        // The monthly table, as PeriodTables books a position.
        if (periods && (isTaken || !regular)) {
            anyBooked = true;
            const int32_t month = monthOf_[ui];
            const int32_t passed = month - lastMonth;
            lastMonth = month;
            if (passed > 0) {
                const std::size_t end = monthRow + static_cast<std::size_t>(passed);
                if (monthRows_.size() < end + 1)
                    monthRows_.resize(end + 1);
                monthRows_[monthRow].endEquity = h;
                monthRows_[monthRow].addWith = monthAddWith;
                for (std::size_t j = monthRow + 1; j < end; ++j) {
                    monthRows_[j].endEquity = h;
                    monthRows_[j].addWith = 0.0;
                }
                monthRow = end;
                monthAddWith = 0.0;
            }
            if (addWith)
                monthAddWith += a;
        }
    }
    if (episodeOpen)
        endEpisode(lastExitTime_);
#if defined(__SSE2__)
    const auto low = [](__m128d x) { return _mm_cvtsd_f64(x); };
    const auto high = [](__m128d x) { return _mm_cvtsd_f64(_mm_unpackhi_pd(x, x)); };
    grossProfit = low(gross);
    grossLoss = high(gross);
    maxWin = low(winMax);
    maxPctWin = high(winMax);
    maxLoss = low(lossMin);
    maxPctLoss = high(lossMin);
    aveWin = low(winSums);
    avePctWin = high(winSums);
    aveLoss = low(lossSums);
    avePctLoss = high(lossSums);
    aveTrade = low(tradeSums);
    avePctTrade = high(tradeSums);
#endif

    double* const v = values_.data();
    std::fill(values_.begin(), values_.end(), 0.0);
    const double finalEquity = curve[n];
    if (chronological) {
        if (periodsActive_) {
            v[kTotalTradingPeriod] = periodCounts_[0];
            v[kDaysInPeriod] = periodCounts_[1];
            v[kWeeksInPeriod] = periodCounts_[2];
            v[kMonthsInPeriod] = periodCounts_[3];
            v[kYearsInPeriod] = periodCounts_[4];
        }
        if (periods && anyBooked) {
            if (monthRows_.size() < monthRow + 1)
                monthRows_.resize(monthRow + 1);
            monthRows_[monthRow].endEquity = finalEquity;
            monthRows_[monthRow].addWith = monthAddWith;
            monthRows_.resize(monthRow + 1);
        } else {
            monthRows_.clear();
        }
        monthReturns_.resize(monthRows_.size());
        double sharpe = 0.0;
        double sortino = 0.0;
        PeriodTables::MonthlyRatios(monthRows_, startEquity, settings_.riskFreeRate,
                                    monthReturns_.data(), sharpe, sortino);
        v[kSharpeRatio] = sharpe;
        v[kSortinoRatio] = sortino;
    }

    v[kWins] = wins;
    v[kLosses] = losses;
    v[kGrossProfit] = grossProfit;
    v[kGrossLoss] = grossLoss;
    v[kMaxWin] = maxWin;
    v[kMaxPctWin] = maxPctWin;
    v[kMaxLoss] = maxLoss;
    v[kMaxPctLoss] = maxPctLoss;
    v[kAveWin] = aveWin;
    v[kAvePctWin] = avePctWin;
    v[kAveLoss] = aveLoss;
    v[kAvePctLoss] = avePctLoss;
    v[kAveTrade] = aveTrade;
    v[kAvePctTrade] = avePctTrade;
    v[kMaxShares] = maxShares;
    v[kMinShares] = minShares;
    v[kTotalShares] = totalShares;
    v[kMaxConsecWins] = static_cast<double>(maxConsecWins);
    v[kMaxConsecLosses] = static_cast<double>(maxConsecLosses);
    v[kAveRisk] = aveRisk;
    v[kAveRiskPct] = aveRiskPct;
    v[kMaxRiskPct] = maxRiskPct;
    v[kAveRMult] = aveRMult;
    v[kAveMargin] = aveMargin;
    v[kAveMarginPct] = aveMarginPct;
    v[kMaxMarginPct] = maxMarginPct;
    v[kAveLeverage] = aveLeverage;
    v[kMaxLeverage] = maxLeverage;
    v[kMaxDrawdown] = maxDD;
    v[kMaxPctDrawdown] = maxDDPct;
    v[kTotalDrawdowns] = totalDrawdowns;
    v[kAveDrawdown] = aveDD;
    v[kAvePctDrawdown] = avePctDD;
    v[kLongestDrawdownLength] = longestDD;

    RecordPass record;
    record.v = v;
    record.amounts = amounts;
    record.percents = percents;
    record.rMultiples = rMultiples;
    record.taken = taken;
    record.riskTrades = riskTrades;
    FinishInputs finish;
    finish.chronological = chronological;
    finish.allTrades = true;
    finish.startEquity = startEquity;
    finish.finalEquity = finalEquity;
    finish.riskOfRuin = ruin.RiskOfRuin(startingEquity_);
    finish.periodCounts = v;
    double deviations[3];
    SampleDeviations(rMultiples, riskTrades, aveRMult, amounts, percents, taken, aveTrade,
                     avePctTrade, deviations);
    finish.deviations = deviations;
    FinishRecord(record, finish);
}

} // namespace keq
