// The equity run of a market system: the trades walked in time, each sized
// at its entry with the position-sizing method, the rules and the limits,
// and booked at its exit; then the statistics pass.
//
// Walk order. Two events per position p: its entry and its exit. Undated
// trades keep build order (entry 0, exit 0, entry 1, ...), so no two are
// ever open together. Dated trades take the entry and exit date-times of
// the stored trade in slot firstIndex + p, so the dates stay those of the
// range while the order permutation decides which trade's result fills
// each slot (after a shuffle the results move between fixed time slots),
// and are ordered by CompareTradeEvents with build order kept among equal
// keys.
//
// Settlement. Exits of exactly the same moment settle together: the equity
// moves once, at the last of them, so an entry never sees a result of its
// own moment (entries sort first) and every later entry sees all of them.
//   equity after a moment = equity before + sum of its exits' net results
// Equity curve point p + 1 is the equity after p's exit; a pending exit
// shows the equity of the last settled moment.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <span>

#include "engine/market_system.h"
#include "engine/numeric.h"

namespace keq {

namespace {

// Events of one type: by time, then by position (their build order).
struct ByTimeThenPosition {
    bool operator()(const TradeEvent& a, const TradeEvent& b) const
    {
        return a.time < b.time || (a.time == b.time && a.position < b.position);
    }
};

// A stored list is sorted by exit date and its entries nearly so (only
// trades open at the same time swap), so an insertion sort is linear in
// practice; once it has moved more than a few events per event the input
// is far from sorted and the general sort finishes the job.
void SortByTime(TradeEvent* first, TradeEvent* last)
{
    const ByTimeThenPosition less;
    std::ptrdiff_t budget = 8 * (last - first) + 64;
    for (TradeEvent* i = first + 1; i < last; ++i) {
        if (!less(*i, *(i - 1)))
            continue;
        const TradeEvent moving = *i;
        TradeEvent* j = i;
        do {
            *j = *(j - 1);
            --j;
            --budget;
        } while (j > first && less(moving, *(j - 1)));
        *j = moving;
        if (budget < 0) {
            std::sort(first, last, less);
            return;
        }
    }
}

} // namespace

void BuildEquityRunEvents(const Sequence& sequence, std::vector<TradeEvent>& events,
                          std::vector<TradeEvent>& exitScratch)
{
    const int32_t n = std::max(sequence.orderLength, 0);
    const std::size_t trades = static_cast<std::size_t>(n);
    const std::size_t eventCount = 2 * trades;
    events.resize(eventCount);
    if (!sequence.chronological) {
        for (int32_t i = 0; i < n; ++i) {
            events[2 * i] = TradeEvent{i, 0, 0, 0.0, kTradeEntry};
            events[2 * i + 1] = TradeEvent{i, 0, 0, 0.0, kTradeExit};
        }
        return;
    }
    exitScratch.resize(trades);
    for (int32_t i = 0; i < n; ++i) {
        const int64_t slot = static_cast<int64_t>(sequence.firstIndex) + i;
        double entryTime = 0.0;
        double exitTime = 0.0;
        if (slot >= 0 && slot < static_cast<int64_t>(sequence.trades.size())) {
            const Trade& t = sequence.trades[static_cast<std::size_t>(slot)];
            exitTime = EventTime(t.exitDate);
            entryTime = std::min(EventTime(t.entryDate), exitTime);
        }
        events[i] = TradeEvent{i, 0, 0, entryTime, kTradeEntry};
        exitScratch[i] = TradeEvent{i, 0, 0, exitTime, kTradeExit};
    }
    // Entries and exits sorted apart, then merged from the back: at equal
    // times an entry stays ahead of an exit. Among equal times and types
    // the position order is the build order, so this is the stable sort
    // by CompareTradeEvents without its buffer.
    TradeEvent* entries = events.data();
    TradeEvent* exits = exitScratch.data();
    SortByTime(entries, entries + n);
    SortByTime(exits, exits + n);
    std::ptrdiff_t i = n - 1;
    std::ptrdiff_t j = n - 1;
    std::ptrdiff_t k = static_cast<std::ptrdiff_t>(eventCount) - 1;
    // Which list gives the next event is as random as the trades'
    // overlaps, so the choice is made without a branch.
    while (j >= 0) {
        const bool entry = i >= 0 && entries[i].time > exits[j].time;
        events[k--] = *(entry ? entries + i : exits + j);
        i -= entry;
        j -= !entry;
    }
}

int32_t MarketSystem::CalcEquity(int32_t& sizingError)
{
    sizingError = 0;
    cutShort = 0;
    closingPositions.clear(); // this run closes its trades in position order
    const int32_t n = sequence.orderLength;
    if (n < 1) {
        ComputeStatistics(0);
        return 0;
    }

    // The series belong to the caller (Reset, copies); a caller that left
    // them short of the order gets them sized here rather than a run that
    // writes outside them.
    const std::size_t trades = static_cast<std::size_t>(n);
    const std::size_t points = trades + 1;
    if (equityCurve.size() < points || firstPassEquity.size() < points ||
        pointDates.size() < points || pointDrawdowns.size() < points ||
        pointDrawdownPercents.size() < points || streakCounts.size() < trades ||
        tradeUnits.size() < trades || tradePSParameters.size() < trades ||
        tradeNetProfits.size() < trades || tradeNetRisks.size() < trades ||
        tradeSlippages.size() < trades || tradeCommissions.size() < trades ||
        tradeMargins.size() < trades || totalMargins.size() < trades ||
        totalPositionValues.size() < trades || entryEquities.size() < trades ||
        openPositionCounts.size() < trades) {
        SizeSeries(std::max(n, sequence.capacity));
        monteCarloRuns_.eventsKept = false;
    }

    const AnalysisSettings& s = analysis;
    const double startingEquity = s.startingEquity;
    const int32_t method = s.psMethod;
    const bool chronological = sequence.chronological != 0;
    const int32_t anyCrossover = (s.stopRuleOn || s.increaseRuleOn || s.decreaseRuleOn) ? 1 : 0;

    pointCount = n + 1;
    equity = startingEquity;
    openPositions = 0;
    FreeTradeCache();

    // Run-local values and the units need no clearing: an entry always
    // comes before its exit in the walk and writes every value the exit
    // reads, so nothing of an earlier run (or of the first pass) is read
    // back; positions a stopped walk never reached are cleared after it.
    runProfitPerUnit_.resize(trades);
    runProfitFromPrices_.resize(trades);
    runPositionValues_.resize(trades);

    // Events. A dated trade whose exit precedes its entry (bad data) enters
    // at its exit time: its exit then still follows its entry, so the exit
    // books the units and result of this run and releases the margin and
    // the open position the entry took.
    const std::size_t eventCount = 2 * trades;
    // Between order-only runs the events (slot times) and the point dates
    // stay what the first run made them.
    const bool slotsKept =
        monteCarloRuns_.orderOnly && monteCarloRuns_.eventsKept && runEvents_.size() == eventCount;
    runEvents_.resize(eventCount);
    if (slotsKept) {
        // as kept
    } else {
        BuildEquityRunEvents(sequence, runEvents_, runExitEvents_);
    }

    // Sizing parameters: without per-trade walk-forward values every
    // Regular trade gets the same ones, so they are looked up once.
    const bool sameParameters = !(IsValidPSMethod(method) && s.useSlidingWindow &&
                                  analysis.optimWalkForward[method].resultPresent);
    struct {
        bool known = false;
        double p1 = 0.0, p2 = 0.0, p3 = 0.0;
        int32_t skip = 0;
    } regularParameters;

    // One walk over the events; returns the index of the first event not
    // processed (eventCount when the walk finished). The first pass sizes
    // without the crossover, dependency and periodic rules and records only
    // the crossover basis and what the exits read back.
    int32_t undefined = 0;
    bool cancelled = false; // the walk stopped at the cancel flag
    auto walk = [&](bool firstPass, int32_t& lastError) -> std::size_t {
        std::vector<double>& curve = firstPass ? firstPassEquity : equityCurve;
        double totalMargin = 0.0;
        double totalValue = 0.0;
        double pending = 0.0;
        int32_t lastExit = 0;
        int32_t fixedSizeDone = 0;
        double previousResult = 0.0;
        int32_t streakLength = 0;
        undefined = 0;
        cancelled = false;
        std::size_t k = 0;
        for (; k < eventCount; ++k) {
            if (equity < 0.0 || undefined)
                break;
            if (cancel.load(std::memory_order_relaxed)) {
                cancelled = true;
                break;
            }
            const TradeEvent& ev = runEvents_[k];
            const int32_t p = ev.position;
            if (ev.type == kTradeEntry) {
                double profit = 0.0, risk = 0.0, profitPerUnit = 0.0, riskPerUnit = 0.0;
                int32_t dataUnits = 0, profitUndefined = 0, riskUndefined = 0, unitsUndefined = 0;
                int32_t profitFromPrices = 0, riskFromPrices = 0;
                ComputeTradeResult(p, equity, profit, risk, dataUnits, profitPerUnit, riskPerUnit,
                                   profitUndefined, riskUndefined, unitsUndefined, profitFromPrices,
                                   riskFromPrices);
                runProfitPerUnit_[p] = profitPerUnit;
                runProfitFromPrices_[p] = profitFromPrices;
                if (profitUndefined)
                    undefined = 1;
                if (chronological) {
                    // The date the entry was ordered by (its exit date when
                    // the exit came first).
                    const int64_t slot = static_cast<int64_t>(sequence.firstIndex) + p;
                    if (slot >= 0 && slot < static_cast<int64_t>(sequence.trades.size())) {
                        const Trade& t = sequence.trades[static_cast<std::size_t>(slot)];
                        currentDate = EventTime(t.entryDate) == ev.time ? t.entryDate : t.exitDate;
                    }
                }

                double p1 = 0.0, p2 = 0.0, p3 = 0.0;
                int32_t skip = 0;
                if (sameParameters && TradeTypeAt(sequence, p) == TradeRegular) {
                    if (!regularParameters.known) {
                        GetPSParameters(p, method, regularParameters.p1, regularParameters.p2,
                                        regularParameters.p3, regularParameters.skip);
                        regularParameters.known = true;
                    }
                    p1 = regularParameters.p1;
                    p2 = regularParameters.p2;
                    p3 = regularParameters.p3;
                    skip = regularParameters.skip;
                } else {
                    GetPSParameters(p, method, p1, p2, p3, skip);
                }
                int32_t error = 0;
                const double size = ComputePositionSize(
                    p, lastExit, method, riskPerUnit, equity, firstPass ? 0 : anyCrossover,
                    firstPass ? 0 : 1, error, skip, p1, p2, p3, startingEquity, fixedSizeDone, 0.0,
                    0.0, dataUnits);
                int32_t units = TruncToInt32(size);
                if (error != 0)
                    lastError = error;
                if (!firstPass) {
                    tradePSParameters[p] = p1;
                    // At the size before the limits: the risk the method took.
                    if (!riskUndefined)
                        tradeNetRisks[p] =
                            NetTradeProfit(p, units, -std::fabs(riskPerUnit), riskFromPrices);
                }
                double margin = 0.0;
                double positionValue = 0.0;
                if (units != 0) {
                    double marginPerUnit = 0.0;
                    margin = LimitPositionSize(totalMargin, totalValue, positionValue, p, equity,
                                               units, 0.0, marginPerUnit);
                }
                runPositionValues_[p] = positionValue;
                tradeMargins[p] = margin;
                tradeUnits[p] = units;
                if (!firstPass) {
                    totalMargins[p] = totalMargin;
                    totalPositionValues[p] = totalValue;
                    entryEquities[p] = equity;
                }
            } else {
                lastExit = p;
                double slippage = 0.0;
                double commission = 0.0;
                const double net =
                    NetTradeProfit(p, tradeUnits[p], runProfitPerUnit_[p], runProfitFromPrices_[p],
                                   0.0, 0, slippage, commission);
                if (!firstPass) {
                    tradeNetProfits[p] = net;
                    tradeSlippages[p] = slippage;
                    tradeCommissions[p] = commission;
                }
                const bool later =
                    chronological && k + 1 < eventCount && runEvents_[k + 1].time == ev.time;
                if (later) {
                    pending += net;
                } else {
                    equity += net + pending;
                    pending = 0.0;
                }
                if (!firstPass)
                    settlesLater[p] = later ? 1 : 0;
                totalMargin -= tradeMargins[p];
                totalValue -= runPositionValues_[p];
                curve[static_cast<std::size_t>(p) + 1] = equity;
                if (tradeUnits[p] > 0)
                    --openPositions;

                if (!firstPass) {
                    // Judged on the unsized result, so skipped trades count too;
                    // a result of 0 counts as a loss.
                    if (TradeTypeAt(sequence, p) != TradeRegular) {
                        streakCounts[p] = p > 0 ? streakCounts[p - 1] : 0;
                    } else {
                        const double r = runProfitPerUnit_[p];
                        const bool win = r > 0.0;
                        streakLength = win == (previousResult > 0.0) ? streakLength + 1 : 1;
                        streakCounts[p] = win ? streakLength : -streakLength;
                        previousResult = r;
                    }
                }
            }
        }
        // A walk stopped inside a moment (by the cancel flag) books what that
        // moment had already closed, so the equity holds every net result
        // the run recorded.
        if (pending != 0.0)
            equity += pending;
        return k;
    };

    // First pass: the rule-free curve the crossover rules compare against.
    if (method == kPSFixedRatio)
        InitFixedRatioState(startingEquity);
    if (anyCrossover) {
        firstPassEquity[0] = startingEquity;
        int32_t ignoredError = 0;
        const std::size_t stop = walk(true, ignoredError);
        for (std::size_t k = stop; k < eventCount; ++k)
            firstPassEquity[static_cast<std::size_t>(runEvents_[k].position) + 1] = equity;
    }

    // Main pass.
    equity = startingEquity;
    equityCurve[0] = startingEquity;
    if (!slotsKept)
        sequence.GetExitDates(std::span<OleDate>(pointDates.data(), points));
    monteCarloRuns_.eventsKept = monteCarloRuns_.orderOnly;
    InitProfitLossRules(pointDates[0], startingEquity);
    if (method == kPSFixedRatio)
        InitFixedRatioState(startingEquity);
    std::fill_n(tradeNetRisks.begin(), trades, 0.0);
    std::fill_n(openPositionCounts.begin(), trades, 0);
    std::fill_n(streakCounts.begin(), trades, 0);
    // A position the walk does not reach settles where the walk stopped.
    settlesLater.assign(trades, 0);
    addedUnits = 0;
    openPositions = 0;

    const std::size_t stop = walk(false, sizingError);
    cutShort = cancelled ? 1 : 0;
    for (std::size_t k = stop; k < eventCount; ++k) {
        const int32_t p = runEvents_[k].position;
        tradeUnits[p] = 0;
        tradeNetProfits[p] = 0.0;
        tradeNetRisks[p] = 0.0;
        tradeCommissions[p] = 0.0;
        tradeSlippages[p] = 0.0;
        tradeMargins[p] = 0.0;
        totalMargins[p] = 0.0;
        totalPositionValues[p] = 0.0;
        entryEquities[p] = equity;
        equityCurve[static_cast<std::size_t>(p) + 1] = equity;
        double p1 = 0.0, p2 = 0.0, p3 = 0.0;
        int32_t skip = 0;
        GetPSParameters(p, method, p1, p2, p3, skip);
        tradePSParameters[p] = p1;
        openPositionCounts[p] = 0;
    }

    ComputeStatistics(1);
    FreeTradeCache();

    if (undefined)
        return -2;
    if (equity < 0.0)
        return -1;
    return 1;
}

} // namespace keq
