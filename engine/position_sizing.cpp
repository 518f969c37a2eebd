// Position sizing of a market system: the parameters of the sizing method
// for each trade, the base size of the 17 methods, the rules and size
// options on top of it, the margin and position limits, the values the
// methods derive from the whole trade list (largest loss and drawdown per
// unit, Kelly f, optimal f), the default starting equity and the size of
// the next trade.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/market_system.h"
#include "engine/numeric.h"
#include "engine/sizing_run_state.h"
#include "engine/sizing_steps.h"

namespace keq {

namespace {

// Truncated toward zero to four decimals: the precision the sizing sheet
// shows and stores for Kelly f and optimal f.
double TruncTo4Decimals(double v)
{
    return std::trunc(v * 1.0e4) / 1.0e4;
}

// A walk-forward record's per-trade value for stored trade t; the record
// may describe fewer trades than the list holds now (the trade file grew,
// or a document carries any count), and those trades have no value.
double PerTradeValue(const std::vector<double>& values, int32_t tradeCount, int32_t t)
{
    if (t < 0 || t >= tradeCount || static_cast<std::size_t>(t) >= values.size())
        return kOptimNoParameter;
    return values[t];
}

// frexp for the running products: mantissa in [0.5, 1), exponent added to
// `exponent`. A normal number is split by its bits (the same result as
// std::frexp); zero, subnormals, infinities and NaN go to the library.
inline double SplitExponent(double x, int64_t& exponent)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    const uint64_t biased = (bits >> 52) & 0x7ff;
    if (biased == 0 || biased == 0x7ff) {
        int e = 0;
        const double m = std::frexp(x, &e);
        exponent += e;
        return m;
    }
    exponent += static_cast<int64_t>(biased) - 1022;
    bits = (bits & ~(uint64_t{0x7ff} << 52)) | (uint64_t{1022} << 52);
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// Terminal wealth relative at fraction f, with r = g / B the per-unit
// results as fractions of the largest loss B:
//   TWR(f) = prod (1 + f x r)
// Returned as log2 TWR: a long list leaves the range of a double long
// before its logarithm does. The two interior points of a search round go
// through the list together; each point's product runs as two chains (even
// and odd factors), and each chain is renormalised to a mantissa and a
// binary exponent every 32 factors, which keeps the loop free of
// logarithms. Factors are at least 1 - f > 0 since r >= -1 and f < 1.
// The two points share one vector register per chain: lane 0 holds the
// product at f1, lane 1 the product at f2, each lane rounding exactly as the
// scalar product would.
void Log2TwrPair(const std::vector<double>& r, double f1, double f2, double& log1, double& log2)
{
    typedef double Lanes __attribute__((vector_size(16)));
    constexpr std::size_t kBlock = 32;
    const std::size_t n = r.size();
    const double* x = r.data();
    const Lanes f = {f1, f2};
    const Lanes one = {1.0, 1.0};
    Lanes even = one; // factors 0, 2, 4, ... of the current block
    Lanes odd = one;  // factors 1, 3, 5, ...
    int64_t e1 = 0, e2 = 0;
    std::size_t i = 0;
    while (i < n) {
        const std::size_t end = std::min(n, i + kBlock);
        for (; i + 3 < end; i += 4) {
            even *= one + f * x[i];
            odd *= one + f * x[i + 1];
            even *= one + f * x[i + 2];
            odd *= one + f * x[i + 3];
        }
        for (; i + 1 < end; i += 2) {
            even *= one + f * x[i];
            odd *= one + f * x[i + 1];
        }
        if (i < end) {
            even *= one + f * x[i];
            ++i;
        }
        even[0] = SplitExponent(even[0], e1);
        odd[0] = SplitExponent(odd[0], e1);
        even[1] = SplitExponent(even[1], e2);
        odd[1] = SplitExponent(odd[1], e2);
    }
    const auto toLog2 = [](double mantissa, int64_t exponent) {
        return mantissa > 0.0 ? static_cast<double>(exponent) + std::log2(mantissa)
                              : -std::numeric_limits<double>::infinity();
    };
    log1 = toLog2(even[0] * odd[0], e1);
    log2 = toLog2(even[1] * odd[1], e2);
}

// log2 TWR(f) summed factor by factor: for wins so far above the largest
// loss that one block of factors overflows a double.
double Log2TwrBySum(const std::vector<double>& r, double f)
{
    double sum = 0.0;
    for (double x : r) {
        const double factor = 1.0 + f * x;
        if (!(factor > 0.0))
            return -std::numeric_limits<double>::infinity();
        sum += std::log2(factor);
    }
    return sum;
}

// Golden-section search for the f in [0, 1] that maximises TWR, ratio
// o = 2 / (sqrt 5 + 1): each round evaluates x1 = lo + (1 - o)(hi - lo) and
// x2 = lo + o (hi - lo); TWR(x2) >= TWR(x1) keeps [x1, hi], else [lo, x2];
// the search stops once the bracket is no wider than 0.0005, or after 100
// rounds. Returns optimal f in percent, 50 x (lo + hi). `r` holds the
// results divided by the largest loss.
double OptimalFPercent(const std::vector<double>& r)
{
    const double ratio = 2.0 / (std::sqrt(5.0) + 1.0);
    double lo = 0.0;
    double hi = 1.0;
    for (int round = 0; round < 100; ++round) {
        const double x1 = lo + (1.0 - ratio) * (hi - lo);
        const double x2 = lo + ratio * (hi - lo);
        double t1 = 0.0;
        double t2 = 0.0;
        Log2TwrPair(r, x1, x2, t1, t2);
        constexpr double kInfinity = std::numeric_limits<double>::infinity();
        if (!(t1 < kInfinity) || !(t2 < kInfinity)) { // a block overflowed
            t1 = Log2TwrBySum(r, x1);
            t2 = Log2TwrBySum(r, x2);
        }
        if (t2 >= t1)
            lo = x1;
        else
            hi = x2;
        if (hi - lo <= 0.0005)
            break;
    }
    return 50.0 * (lo + hi);
}

} // namespace

// Fixed-ratio stepping (Ryan Jones): level N trades N units; with delta d the
// level rises by one when equity reaches the upper threshold U and U moves up
// by the new N x d, so level N is reached at a profit of d x N(N-1)/2 over
// the start. It falls back one level when equity reaches the lower threshold
// D = U - N x d x f (f the decrease fraction), never below the initial size
// p2 and never above `cap`. One call moves in one direction only.
void StepFixedRatio(double equity, double p1, double p2, double p3, int64_t cap, int32_t& level,
                    double& upper, double& lower)
{
    enum class Direction { None, Up, Down };
    const double d = std::max(0.01, p1);
    const double f = std::fabs(p3) == 0.0 ? 1.0 : p3;
    int64_t n = level;
    Direction direction = Direction::None;
    bool done = false;
    while ((equity >= upper || equity <= lower) && !done && n >= p2 && n <= cap) {
        if (equity >= upper) {
            if (direction == Direction::Down) {
                done = true;
            } else {
                ++n;
                upper += n * d;
                lower = upper - n * d * f;
                direction = Direction::Up;
            }
        } else if (direction == Direction::Up) {
            done = true;
        } else {
            const double next = std::max(static_cast<double>(n - 1), p2);
            if (n > next) {
                upper -= n * d;
                n = static_cast<int64_t>(std::trunc(next));
                lower = upper - n * d * f;
                direction = Direction::Down;
            } else {
                n = static_cast<int64_t>(std::trunc(next));
                done = true;
            }
        }
    }
    level = static_cast<int32_t>(std::clamp<int64_t>(n, std::numeric_limits<int32_t>::min(),
                                                     std::numeric_limits<int32_t>::max()));
}

void MarketSystem::GetPSParameters(int32_t p, int32_t method, double& p1, double& p2, double& p3,
                                   int32_t& skip) const
{
    if (TradeTypeAt(sequence, p) != TradeRegular) {
        skip = 1;
        p1 = p2 = p3 = 0.0;
        return;
    }
    skip = 0;
    p1 = analysis.GetPSParam(method, 1);
    p2 = analysis.GetPSParam(method, 2);
    p3 = analysis.GetPSParam(method, 3);
    if (!IsValidPSMethod(method))
        return;

    const OptimData& walkForward = analysis.optimWalkForward[method];
    if (analysis.useSlidingWindow && walkForward.resultPresent) {
        // The next trade (p beyond the list) takes the last trade's value.
        const int32_t n = sequence.orderLength;
        const int32_t t = n >= 1 ? sequence.GetOrderAt(std::clamp(p, 0, n - 1)) : -1;
        const double inSample =
            PerTradeValue(walkForward.inSampleParameters, walkForward.tradeCount, t);
        p2 = walkForward.secondParameter;
        p3 = walkForward.thirdParameter;
        p1 = analysis.slidingInSample
            ? inSample
            : PerTradeValue(walkForward.outOfSampleParameters, walkForward.tradeCount, t);
        if (p1 == kOptimNoParameter) {
            // No value for this trade: it is not taken; p1 is kept for display.
            skip = 1;
            p1 = inSample != kOptimNoParameter ? inSample : analysis.GetPSParam(method, 1);
        }
        return;
    }
    const OptimData& allTrades = analysis.optimAllTrades[method];
    if (analysis.useOptimum && allTrades.resultPresent) {
        p1 = allTrades.optimalParameter;
        p2 = allTrades.secondParameter;
        p3 = allTrades.thirdParameter;
    }
}

double MarketSystem::ComputePositionSize(int32_t p, int32_t lastExit, int32_t method,
                                         double riskPerUnit, double equity, int32_t applyCrossover,
                                         int32_t applyDependency, int32_t& errorCode, int32_t skip,
                                         double p1, double p2, double p3, double startingEquity,
                                         int32_t& fixedSizeDone, double price, double atr,
                                         int32_t dataUnits, const TradeFacts* facts)
{
    errorCode = 0;
    // The adjustments and flags describe this trade only; a skipped or
    // non-regular trade must not show the previous trade's.
    crossoverAdjustment = 0.0;
    crossoverStop = 0;
    dependencyAdjustment = 0.0;
    dependencySkip = 0;

    TradeFacts read;
    const TradeFacts* t = facts;
    if (t == nullptr) {
        if (const Trade* record = StoredTradeAt(sequence, p)) {
            read = TradeFacts::Of(*record);
            t = &read;
        }
    }
    if (t != nullptr && t->tradeType != TradeRegular)
        return 0.0;
    if (t != nullptr) {
        price = t->hasEntryPrice ? t->entryPrice * t->currencyConv : 0.0;
        atr = t->hasAtr ? t->atr * t->currencyConv : 0.0;
    }

    const AnalysisSettings& s = analysis;
    double base = 0.0;
    if (!skip) {
        BaseSizeInputs in;
        in.p1 = p1;
        in.p2 = p2;
        in.p3 = p3;
        in.equity = equity;
        in.riskPerUnit = riskPerUnit;
        in.price = price;
        in.atr = atr;
        in.dataUnits = dataUnits;
        in.startingEquity = startingEquity;
        in.largestLossPerUnit = largestLossPerUnit;
        in.maxDrawdownPerUnit = maxDrawdownPerUnit;
        FixedRatioState ratio{ratioLevel, ratioUpper, ratioLower};
        base = BaseSize(s, method, in, ratio, errorCode);
        ratioLevel = ratio.level;
        ratioUpper = ratio.upper;
        ratioLower = ratio.lower;

        if (applyCrossover)
            CheckCrossoverRule(lastExit, base, crossoverAdjustment, skip);
        // Without a dependency or periodic rule the check changes nothing.
        const DependRules& d = s.dependRules;
        const ProfitLossRules& pl = s.profitLossRules;
        if (applyDependency &&
            (d.type != kDependNone || d.lossType != kDependNone || pl.profitOn != 0 ||
             pl.lossOn != 0))
            CheckDependencyRule(equity, lastExit, base, dependencyAdjustment, skip);
    }

    return SizeAfterRules(s, base + crossoverAdjustment + dependencyAdjustment, skip, equity,
                          fixedSizeDone);
}

double MarketSystem::LimitPositionSize(double& totalMargin, double& totalValue,
                                       double& positionValue, int32_t p, double equity,
                                       int32_t& units, double price, double& marginPerUnit,
                                       const TradeFacts* facts)
{
    const AnalysisSettings& s = analysis;
    const bool inList = p >= 0 && p < sequence.orderLength;
    if (inList && facts != nullptr) {
        price = facts->hasEntryPrice ? facts->entryPrice * facts->currencyConv : 0.0;
    } else if (inList) {
        const Trade* t = StoredTradeAt(sequence, p);
        price = t != nullptr && t->hasEntryPrice ? t->entryPrice * t->currencyConv : 0.0;
    }
    bool opened = false;
    const double margin = LimitUnits(s, price, equity, totalMargin, totalValue, positionValue,
                                     units, openPositions, marginPerUnit, opened);
    if (opened && inList && static_cast<std::size_t>(p) < openPositionCounts.size())
        openPositionCounts[p] = openPositions;
    return margin;
}

void MarketSystem::CalcLargestLoss()
{
    const double unit = SizingUnitSize(analysis);
    const int32_t n = std::max(sequence.orderLength, 0);
    // The other positions keep 0, which cannot lower the worst result
    // (it starts at 0), so the minimum runs over all of them.
    std::vector<double>& perUnit = sizingScratch;
    perUnit.assign(static_cast<std::size_t>(n), 0.0);
    DataUnitResults(true, perUnit.data(), nullptr);
    double worst = 0.0;
    for (const double g : perUnit)
        worst = std::min(worst, g * unit);
    largestLossPerUnit = std::fabs(worst);
}

void MarketSystem::CalcKellyAndOptimalF()
{
    const int32_t n = std::max(sequence.orderLength, 0);
    // g of every position first; the results of the Regular trades then
    // take the front of the same list, in order.
    std::vector<double>& results = sizingScratch;
    results.resize(static_cast<std::size_t>(n));
    DataUnitResults(false, nullptr, results.data());
    std::size_t regularCount = 0;

    int32_t wins = 0;
    int32_t losses = 0;
    double totalWin = 0.0;
    double totalLoss = 0.0;
    double worst = 0.0;
    double running = analysis.startingEquity;
    double peak = running;
    double drawdown = 0.0;
    for (int32_t p = 0; p < n; ++p) {
        const int32_t type = TradeTypeAt(sequence, p);
        const double g =
            type != TradeAddWithAmount && type != TradeAddWithPercent ? results[p] : 0.0;
        if (type == TradeRegular) {
            results[regularCount++] = g;
            // Wins and losses alternate at random: both sides are booked
            // without a branch (KeepIf adds 0 to the other side's sum).
            const bool win = g > 0.0;
            wins += win;
            losses += !win;
            totalWin += KeepIf(win, g);
            totalLoss += KeepIf(!win, -g);
            const double lower = std::min(worst, g);
            worst = win ? worst : lower;
        }
        running += g;
        peak = std::max(peak, running);
        drawdown = std::max(drawdown, peak - running);
    }
    maxDrawdownPerUnit = drawdown;
    results.resize(regularCount);

    // Kelly:  K% = ((R + 1) W - 1) x 100 / R,  W = wins / trades,
    // R = average win / average loss (100 without a loss).
    double kelly = 0.0;
    double optimalF = 0.0;
    const int32_t trades = static_cast<int32_t>(results.size());
    if (trades > 0) {
        const double w = static_cast<double>(wins) / trades;
        const double averageWin = wins > 0 ? totalWin / wins : totalWin;
        const double averageLoss = losses > 0 ? totalLoss / losses : 0.0;
        const double r = averageLoss != 0.0 ? averageWin / averageLoss : 100.0;
        if (r > 0.0 && w > 0.0)
            kelly = ((r + 1.0) * w - 1.0) * 100.0 / r;

        const double largestLoss = -worst;
        if (largestLoss > 0.0) {
            for (double& g : results)
                g /= largestLoss;
            optimalF = OptimalFPercent(results);
        } else {
            optimalF = 100.0;
        }
    }
    // A losing system has a negative Kelly percentage: it should not trade,
    // and the absolute value the parameter store keeps would size it up.
    kelly = std::max(0.0, TruncTo4Decimals(kelly));
    optimalF = TruncTo4Decimals(optimalF);

    const int32_t method = analysis.psMethod;
    analysis.psMethod = kPSKellyFormula;
    analysis.SetPSParams(kelly, 0.0, 0.0);
    analysis.psMethod = kPSOptimalF;
    analysis.SetPSParams(optimalF, 0.0, 0.0);
    analysis.psMethod = method;
}

void MarketSystem::SetDefaultStartingEquity()
{
    const int32_t n = std::max(sequence.orderLength, 0);
    if (analysis.startingEquity > 0.0 || n < 1)
        return;
    int32_t largestSize = analysis.defaultSize;
    double highestPrice = 0.0;
    for (int32_t p = 0; p < n; ++p) {
        const Trade* t = StoredTradeAt(sequence, p);
        if (t == nullptr)
            continue;
        largestSize = std::max(largestSize, t->size);
        if (t->hasEntryPrice)
            highestPrice = std::max(highestPrice, t->entryPrice * t->currencyConv);
    }
    // The margin one unit at the highest price needs, as the position limits
    // would compute it; asked directly so that no open position is counted.
    const double margin = SizingMarginPerUnit(analysis, highestPrice);
    analysis.startingEquity = std::ceil((margin + maxDrawdownPerUnit) * largestSize);
}

void MarketSystem::InitFixedRatioState(double startingEquity)
{
    const int32_t n = std::max(sequence.orderLength, 0);
    int32_t first = -1;
    double firstTime = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        if (TradeTypeAt(sequence, i) != TradeRegular)
            continue;
        if (!sequence.chronological) {
            first = i;
            break;
        }
        // The run's time slots follow the stored order of the range.
        const int32_t slot = sequence.firstIndex + i;
        if (slot < 0 || static_cast<std::size_t>(slot) >= sequence.trades.size())
            continue;
        const double time = sequence.trades[slot].entryDate.linear();
        if (first < 0 || time < firstTime) {
            first = i;
            firstTime = time;
        }
    }
    double p1, p2, p3;
    int32_t skip;
    GetPSParameters(first >= 0 ? first : 0, kPSFixedRatio, p1, p2, p3, skip);
    ratioLevel = TruncToInt32(p2);
    ratioUpper = startingEquity + p1 * p2;
    ratioLower = ratioUpper - p1 * p2 * p3;
}

int32_t MarketSystem::GetNextTradeSize(double riskPerUnit, double equity, double price, double atr,
                                       double& margin)
{
    margin = 0.0;
    // The dialog asks "what if": the run's state stays as the run left it,
    // so asking twice gives the same answer. The rule adjustments and skip
    // flags stay as this call set them; they describe the next trade.
    const SizingRunState saved(*this);

    const AnalysisSettings& s = analysis;
    const int32_t method = s.psMethod;
    const double startingEquity = s.startingEquity;
    const int32_t n = std::max(sequence.orderLength, 0);
    double p1, p2, p3;
    int32_t skip = 0;
    int32_t errorCode = 0;
    int32_t fixedSizeDone = 0;
    double size = 0.0;
    if (n < 1) {
        GetPSParameters(0, method, p1, p2, p3, skip);
        if (method == kPSFixedRatio)
            InitFixedRatioState(startingEquity);
        size = ComputePositionSize(0, 0, method, riskPerUnit, equity, 0, 0, errorCode, skip, p1, p2,
                                   p3, startingEquity, fixedSizeDone, price, atr, 0);
    } else {
        GetPSParameters(n, method, p1, p2, p3, skip);
        const int32_t crossover = s.stopRuleOn || s.increaseRuleOn || s.decreaseRuleOn ? 1 : 0;
        size = ComputePositionSize(n, n - 1, method, riskPerUnit, equity, crossover, 1, errorCode,
                                   skip, p1, p2, p3, startingEquity, fixedSizeDone, price, atr, 0);
    }

    int32_t units = TruncToInt32(size);
    if (units != 0) {
        double totalMargin = 0.0;
        double totalValue = 0.0;
        double positionValue = 0.0;
        double marginPerUnit = 0.0;
        margin = LimitPositionSize(totalMargin, totalValue, positionValue, n, equity, units, price,
                                   marginPerUnit);
    }
    saved.RestoreTo(*this);
    return units;
}

} // namespace keq
