/*
 * Manages the lifecycle of a MarketSystem and the read-only lookups into its last run. That covers
 * construction, copy and assignment, clearing and resizing the per-trade and per-point series,
 * appending other systems' trades, and a per-position cache of reconstructed profits, units and
 * risks. Reset is the central step: it can resize the sequence and reset the analysis, then always
 * clears the series and either sizes them to N or, for N below 1, restores the default name, flags
 * and locales. The accessors check both pointCount and the series size and return zero or a
 * clamped element instead of reading past either. Optimisation progress passes between threads
 * under a mutex.
 */
#include "engine/market_system.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/numeric.h"

namespace keq {

namespace {

// The bracket width below which the date search stops: 2^-23 days.
constexpr double kDateSearchWidth = 1.1920928955078125e-7;

// An index below 0 or past the end gives a value-initialised T (0 or 0.0), so the accessors below
// never read outside a series, even when pointCount is larger than the series.
template <typename T>
T ValueAt(const std::vector<T>& series, int32_t i)
{
    if (i < 0 || static_cast<std::size_t>(i) >= series.size())
        return T{};
    return series[i];
}

// Number of leading elements of a point series that belong to the last run.
int32_t PointsIn(int32_t pointCount, std::size_t seriesSize)
{
    // Clamps pointCount to 0..seriesSize. For example, pointCount 10 with 6 elements gives 6, and
    // pointCount -1 gives 0.
    return static_cast<int32_t>(
        std::clamp<int64_t>(pointCount, 0, static_cast<int64_t>(seriesSize)));
}

// After trades were appended: idle, and every per-trade series sized to the
// new list with the trades and their risks kept.
void ReadyAfterAppend(MarketSystem& system)
{
    system.busy.store(0, std::memory_order_relaxed);
    system.cancel.store(0, std::memory_order_relaxed);
    // Reset(0, 1, 1, 0, 1, c) leaves the sequence and the statistics alone and only clears and
    // resizes the series to the capacity. With a capacity below 1, Reset would take its default
    // path (name, locales, flags), so only the trade cache is freed.
    const int32_t c = system.sequence.capacity;
    if (c >= 1)
        system.Reset(0, 1, 1, 0, 1, c);
    else
        system.FreeTradeCache();
}

} // namespace

// The file locale starts equal to the account locale. The analysis is reset with its settings not
// kept.
MarketSystem::MarketSystem() : accountLcid(UserDefaultLcid()), fileLcid(accountLcid)
{
    // The statistics records are only defined once reset.
    analysis.Reset(false);
}

MarketSystem::MarketSystem(const MarketSystem& other)
    : TradeFileLocaleSource(other), accountLcid(other.accountLcid), fileLcid(other.fileLcid)
{
    // Nothing has been run on a new object, so CopyFrom is enough without the clearing that
    // assignment does first.
    CopyFrom(other);
}

MarketSystem& MarketSystem::operator=(const MarketSystem& other)
{
    // Without this guard, the Monte Carlo curves cleared below would be copied from themselves
    // already empty.
    if (this == &other)
        return *this;
    ClearSeries();
    // CopyFrom never copies the position lists, so assignment leaves them empty rather than
    // holding the old object's values.
    portfolioPositions.clear();
    closingPositions.clear();
    settlesLater.clear();
    mcHighCurve.clear();
    mcLowCurve.clear();
    mcMidCurve.clear();
    CopyFrom(other);
    return *this;
}

MarketSystem::~MarketSystem() = default;

void MarketSystem::CopyFrom(const MarketSystem& other)
{
    tradesFromFile = other.tradesFromFile;
    tradesFilePath = other.tradesFilePath;
    tradesUnsaved = other.tradesUnsaved;
    autoReload = other.autoReload;
    reloadDays = other.reloadDays;
    tradesFileFormat = other.tradesFileFormat;
    accountLcid = other.accountLcid;
    fileLcid = other.fileLcid;
    sequence.Copy(other.sequence);
    analysis = other.analysis;
    pointCount = other.pointCount;
    name = other.name;
    isCombined = other.isCombined;
    // Atomics cannot be copy-assigned, so only the current value is loaded and stored.
    busy.store(other.busy.load(std::memory_order_relaxed), std::memory_order_relaxed);
    cancel.store(other.cancel.load(std::memory_order_relaxed), std::memory_order_relaxed);
    cutShort = other.cutShort;
    largestLossPerUnit = other.largestLossPerUnit;
    maxDrawdownPerUnit = other.maxDrawdownPerUnit;

    // A copy runs on its own: series sized for the trade list, results not copied.
    ClearSeries();
    // The target gets zero-filled series sized to the copied trade capacity. The other object's
    // run results are not carried over.
    if (sequence.capacity > 0)
        SizeSeries(sequence.capacity);

    // The Monte Carlo curves are copied only when the copied sequence has an order; otherwise they
    // are cleared.
    if (sequence.orderLength > 0) {
        mcHighCurve = other.mcHighCurve;
        mcLowCurve = other.mcLowCurve;
        mcMidCurve = other.mcMidCurve;
    } else {
        mcHighCurve.clear();
        mcLowCurve.clear();
        mcMidCurve.clear();
    }
    // The trade cache, Monte Carlo run state and kept data results belong to each object and start
    // fresh in the copy.
    FreeTradeCache();
    monteCarloRuns_ = MonteCarloRuns();
    keptDataResults_ = KeptDataResults();
}

void MarketSystem::SetMonteCarloRuns(bool on, bool orderOnly)
{
    monteCarloRuns_ = MonteCarloRuns();
    monteCarloRuns_.on = on;
    // orderOnly can only be true while runs are on.
    monteCarloRuns_.orderOnly = on && orderOnly;
}

void MarketSystem::ClearSeries()
{
    streakCounts.clear();
    equityCurve.clear();
    firstPassEquity.clear();
    pointDates.clear();
    pointDrawdowns.clear();
    pointDrawdownPercents.clear();
    tradeUnits.clear();
    tradePSParameters.clear();
    tradeNetProfits.clear();
    tradeNetRisks.clear();
    tradeSlippages.clear();
    tradeCommissions.clear();
    tradeMargins.clear();
    totalMargins.clear();
    totalPositionValues.clear();
    entryEquities.clear();
    openPositionCounts.clear();
}

void MarketSystem::SizeSeries(int32_t tradeSlots)
{
    // A negative slot count gives empty per-trade series. The point series get one more entry than
    // there are trade slots, holding points 0..n.
    const std::size_t n = static_cast<std::size_t>(std::max(tradeSlots, 0));
    equityCurve.assign(n + 1, 0.0);
    firstPassEquity.assign(n + 1, 0.0);
    pointDates.assign(n + 1, OleDate());
    pointDrawdowns.assign(n + 1, 0.0);
    pointDrawdownPercents.assign(n + 1, 0.0);
    streakCounts.assign(n, 0);
    tradeUnits.assign(n, 0);
    tradePSParameters.assign(n, 0.0);
    tradeNetProfits.assign(n, 0.0);
    tradeNetRisks.assign(n, 0.0);
    tradeSlippages.assign(n, 0.0);
    tradeCommissions.assign(n, 0.0);
    tradeMargins.assign(n, 0.0);
    totalMargins.assign(n, 0.0);
    totalPositionValues.assign(n, 0.0);
    entryEquities.assign(n, 0.0);
    openPositionCounts.assign(n, 0);
}

void MarketSystem::Reset(int32_t resizeTrades, int32_t keepTrades, int32_t keepRisks,
                         int32_t resetAnalysis, int32_t keepSettings, int32_t N)
{
    // The integer arguments act as flags; keepTrades and keepRisks matter only when the sequence
    // is resized.
    if (resizeTrades)
        sequence.Resize(keepTrades, keepRisks, N);
    if (resetAnalysis)
        analysis.Reset(keepSettings != 0);
    ClearSeries();
    cutShort = 0; // no run's series are left
    // Below one slot the object returns to its unnamed default state, including idle and
    // uncancelled flags and the user's default locale.
    if (N < 1) {
        pointCount = 0;
        name = "NA";
        isCombined = 0;
        busy.store(0, std::memory_order_relaxed);
        cancel.store(0, std::memory_order_relaxed);
        saveBest.store(0, std::memory_order_relaxed);
        accountLcid = UserDefaultLcid();
        fileLcid = accountLcid;
    } else {
        SizeSeries(N);
    }
    portfolioPositions.clear();
    closingPositions.clear();
    settlesLater.clear();
    FreeTradeCache();
}

void MarketSystem::resetForRead(int32_t size, int32_t keepTrades)
{
    const std::string keptName = name;
    const Lcid keptAccount = accountLcid;
    const Lcid keptFile = fileLcid;
    // Reset only restores name and locales when size is below 1, so they are saved and put back
    // only in that case.
    Reset(1, keepTrades, keepTrades, 0, 1, size);
    if (size < 1) {
        name = keptName;
        accountLcid = keptAccount;
        fileLcid = keptFile;
    }
}

void MarketSystem::tradesSortedOnRead()
{
    tradesUnsaved = 1;
    changedOnLoad = 1;
}

void MarketSystem::AppendTrades(const MarketSystem& other)
{
    // An empty source is ignored and leaves this system's series and cache untouched.
    if (other.sequence.tradeCount < 1 || other.sequence.trades.empty())
        return;
    sequence.Append(other.sequence);
    if (other.isCombined)
        isCombined = 1;
    ReadyAfterAppend(*this);
}

void MarketSystem::AppendTradesOf(std::span<const MarketSystem* const> others)
{
    std::vector<const Sequence*> lists;
    lists.reserve(others.size());
    for (const MarketSystem* other : others) {
        // Null and empty systems are skipped. If every one is skipped nothing changes; otherwise
        // all lists are appended in one call.
        if (other == nullptr || other->sequence.tradeCount < 1 || other->sequence.trades.empty())
            continue;
        lists.push_back(&other->sequence);
        if (other->isCombined)
            isCombined = 1;
    }
    if (lists.empty())
        return;
    sequence.AppendAll(lists);
    ReadyAfterAppend(*this);
}

void MarketSystem::ResetMethodResults(int32_t method)
{
    // Method 999 clears the result flags of every method. Any other number outside the valid
    // methods clears nothing.
    if (method == 999) {
        for (int m = 0; m < kPSMethodCount; ++m) {
            analysis.optimAllTrades[m].resultPresent = 0;
            analysis.optimWalkForward[m].resultPresent = 0;
        }
    } else if (IsValidPSMethod(method)) {
        analysis.optimAllTrades[method].resultPresent = 0;
        analysis.optimWalkForward[method].resultPresent = 0;
    }
}

const Trade* MarketSystem::TradeAtPosition(int32_t p) const
{
    return StoredTradeAt(sequence, p);
}

void MarketSystem::BuildTradeCache()
{
    // Walks the order with a running equity e that starts at the starting equity and grows by each
    // trade's net profit. A position with no stored trade keeps zeros and leaves e unchanged.
    const int32_t n = std::max(sequence.orderLength, 0);
    profitCache.assign(n, 0.0);
    riskCache.assign(n, 0.0);
    unitsCache.assign(n, 0);
    double e = analysis.startingEquity;
    for (int32_t p = 0; p < n; ++p) {
        const Trade* t = TradeAtPosition(p);
        if (t == nullptr)
            continue;
        double perUnit = 0.0;
        bool hasPerUnit = false;
        int32_t units = 0;
        double profit = 0.0;
        if (t->hasProfitLoss) {
            const double pct = t->profitLoss * 0.01;
            const double entry = t->hasEntryPrice ? t->entryPrice * t->currencyConv : 0.0;
            const double exit = t->hasExitPrice ? t->exitPrice * t->currencyConv : 0.0;
            // A loss of 100 % or more on the exit price leaves no entry price
            // to reconstruct; such trades take the size or equity branches.
            const double exitDivisor = pct * t->direction + 1.0;
            // For example, profitLoss 5, entry price 40, conversion 1, size 0 and e 10000 give
            // perUnit 2, units trunc(10000 / 40) = 250 and profit 500.
            if (t->hasEntryPrice && std::fabs(entry) > 0.0) {
                perUnit = pct * entry;
                units = t->size > 0 ? t->size : TruncToInt32(e / std::fabs(entry));
                hasPerUnit = true;
            } else if (t->hasExitPrice && std::fabs(exit) > 0.0 && exitDivisor > 0.0) {
                const double reference = std::fabs(exit) / exitDivisor;
                perUnit = pct * reference;
                units = t->size > 0 ? t->size : TruncToInt32(e / reference);
                hasPerUnit = true;
            } else if (t->size > 0) {
                perUnit = pct * e / t->size;
                units = t->size;
                hasPerUnit = true;
            } else {
                profit = pct * e;
            }
            if (hasPerUnit)
                profit = units * perUnit;
        }
        profitCache[p] = profit;
        unitsCache[p] = units;
        // Risk is a percent of the equity before this trade, not of the starting equity.
        riskCache[p] = t->hasRisk ? t->risk * 0.01 * e : 0.0;
        // Per-unit trades advance e by NetTradeProfit, which receives the units and the per-unit
        // amount. Equity-only trades add the gross profit directly.
        e += hasPerUnit ? NetTradeProfit(p, units, perUnit, 0) : profit;
    }
    cachesValid = 1;
}

void MarketSystem::FreeTradeCache()
{
    profitCache.clear();
    riskCache.clear();
    unitsCache.clear();
    cachesValid = 0;
}

double MarketSystem::GetEquityAt(int32_t k) const
{
    return k < pointCount ? ValueAt(equityCurve, k) : 0.0;
}

int32_t MarketSystem::GetUnitsAt(int32_t p) const
{
    // Per-trade accessors accept indexes up to pointCount inclusive, while point accessors stop
    // below pointCount.
    return p < pointCount + 1 ? ValueAt(tradeUnits, p) : 0;
}

double MarketSystem::GetDrawdown(int32_t k) const
{
    return k < pointCount ? ValueAt(pointDrawdowns, k) : 0.0;
}

double MarketSystem::GetPercentDrawdown(int32_t k) const
{
    return k < pointCount ? ValueAt(pointDrawdownPercents, k) : 0.0;
}

double MarketSystem::GetTradeParameter(int32_t p) const
{
    return p < pointCount + 1 ? ValueAt(tradePSParameters, p) : 0.0;
}

double MarketSystem::GetTradeProfit(int32_t p) const
{
    return p < pointCount + 1 ? ValueAt(tradeNetProfits, p) : 0.0;
}

OleDate MarketSystem::GetTradeDate(int32_t k) const
{
    const int32_t points = PointsIn(pointCount, pointDates.size());
    // With no points, the current time is returned; otherwise k is clamped into the stored points.
    if (points < 1)
        return OleDate::now();
    return pointDates[std::clamp(k, 0, points - 1)];
}

double MarketSystem::GetEquityAtDate(const OleDate& date, int32_t& undated) const
{
    undated = 0;
    // An undated (non-chronological) sequence reports undated = 1 and equity 0.
    if (!sequence.chronological) {
        undated = 1;
        return 0.0;
    }
    const int32_t points = PointsIn(pointCount, std::min(equityCurve.size(), pointDates.size()));
    if (points < 1)
        return 0.0;
    if (points < 2)
        return equityCurve[0];
    const double x = date.linear();
    int32_t k = 0;
    // k ends as the last point dated before x (0 when none is), then is kept below points - 1 so
    // that k + 1 exists. The result interpolates, or extrapolates, on that segment. For example,
    // dates 10, 20, 30 with equity 100, 200, 250 and x = 25 give k = 1, slope 5 and 225. With x =
    // 5, the result is 100 + 10 × (-5) = 50. Two equal dates give slope 0.
    for (int32_t i = 0; i < points; ++i)
        if (x > pointDates[i].linear())
            k = i;
    if (k == points - 1)
        k = points - 2;
    const double d0 = pointDates[k].linear();
    const double d1 = pointDates[k + 1].linear();
    const double e0 = equityCurve[k];
    const double e1 = equityCurve[k + 1];
    const double slope = std::fabs(d1 - d0) > 0.0 ? (e1 - e0) / (d1 - d0) : 0.0;
    return e0 + slope * (x - d0);
}

int32_t MarketSystem::FindTradeAtDate(const OleDate& date, int32_t tieToEarlier) const
{
    const int32_t points = PointsIn(pointCount, pointDates.size());
    if (points < 1)
        return 0;
    const double x = date.linear();
    auto at = [this](int32_t k) { return pointDates[k].linear(); };
    int32_t lo = 0;
    int32_t hi = points - 1;
    // Bisection assumes nondecreasing dates. It stops once the bracket is narrower than 2^-23
    // days, even with points still between lo and hi.
    while (hi - lo > 1) {
        if (std::fabs(at(hi) - at(lo)) < kDateSearchWidth)
            break;
        const int32_t mid = (lo + hi) / 2;
        if (x >= at(mid))
            lo = mid;
        else
            hi = mid;
    }
    const double dh = std::fabs(x - at(hi));
    const double dl = std::fabs(x - at(lo));
    // When x is equally far from both ends, tieToEarlier picks lo and otherwise hi. For example,
    // at(lo) = 10, at(hi) = 12 and x = 11 give lo only with tieToEarlier.
    const int32_t k = tieToEarlier ? (dh >= dl ? lo : hi) : (dh > dl ? lo : hi);
    // Point k maps to the one-based position portfolioPositions[k - 1] + 1. A k past the list maps
    // to the last position + 1.
    if (portfolioPositions.empty() || k == 0)
        return k;
    if (static_cast<std::size_t>(k - 1) >= portfolioPositions.size())
        return portfolioPositions.back() + 1;
    return portfolioPositions[k - 1] + 1;
}

double MarketSystem::GetPortfolioPosition(int32_t n) const
{
    // Without a position list, n maps to itself. Otherwise n below 1 gives 0, and n past the list
    // uses the last entry.
    if (portfolioPositions.empty())
        return n;
    if (n < 1)
        return 0.0;
    const std::size_t i =
        std::min<std::size_t>(static_cast<std::size_t>(n), portfolioPositions.size());
    return static_cast<double>(portfolioPositions[i - 1]) + 1.0;
}

OptimProgress MarketSystem::OptimProgressSnapshot() const
{
    // The snapshot is returned by value, so callers read it without holding the lock.
    std::lock_guard<std::mutex> lock(optimProgressLock_);
    return optimProgress_;
}

void MarketSystem::StoreOptimProgress(const OptimProgress& progress)
{
    std::lock_guard<std::mutex> lock(optimProgressLock_);
    optimProgress_ = progress;
}

} // namespace keq
