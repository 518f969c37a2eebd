/*
 * Searches for the position sizing parameter that maximises a chosen objective metric, with an
 * optional drawdown limit, over all trades or over each window of a walk forward.
 * OptimizeThreadProc installs per-thread hooks and calls OptimizePositionSizing. That call saves
 * the sizing settings, runs OptimizeParameter once or per window through SequenceWindow, and
 * stores the result with StoreOptimResult. OptimizeParameter either walks an exhaustive grid or
 * runs RangeSearch and then a refining grid. Every trial goes through EvaluateObjective, which
 * uses a hook, Monte Carlo, the fast trial or the full equity calculation. All of them share the
 * cancel flag, the progress block and the fast-trial members of MarketSystem.
 */
#include "engine/optimisation.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

#include "engine/analysis.h"
#include "engine/fast_trial.h"
#include "engine/market_system.h"
#include "engine/metric_id.h"
#include "engine/monte_carlo.h"
#include "engine/numeric.h"
#include "engine/optim_data.h"
#include "engine/ps_method.h"

namespace keq {

// Status text set by OptimizePositionSizing when exhaustive search is on and its grid has no
// searchable points, for example when a zero starting equity makes the step zero.
const char* const kOptimEmptyGridText =
    "Optimal solution not found. The search range of the position sizing method is empty; "
    "check the starting equity and the trade size limit.";

namespace {

// Hooks of the calling thread, set and restored by OptimHookScope. Null means the default
// evaluation with fast trials allowed.
thread_local const OptimHooks* tHooks = nullptr;

// Exhaustive search without a drawdown limit: a trial counts as over the
// limit above this drawdown.
constexpr double kUnlimitedDrawdown = 100.0;
// Exhaustive search: a run of this many trials over the limit, or this many
// trials without a better one, ends the search.
constexpr int32_t kExhaustiveStopRun = 500;
// Adaptive search: points per scan of the range search, and the intervals
// of the refinement (doubled after a round without improvement, ended
// beyond the maximum).
constexpr int32_t kRangeScanPoints = 10;
// Intervals are not reset after an improvement and double after a round without one. Starting at
// 10, grids of 10, 20 and 40 intervals can run before 80 exceeds the maximum and ends the
// refinement.
constexpr int32_t kRefineIntervals = 10;
constexpr int32_t kRefineMaxIntervals = 50;

bool IsFixedSize(const AnalysisSettings& s)
{
    return s.psMethod == kPSFixedSize;
}

// Stocks/forex systems that do not trade in units search a tenth of the
// equity-based ranges.
bool UsesTenth(const AnalysisSettings& s)
{
    return s.vehicle != 0 && s.roundLots == 0;
}

// Converts the size limit to lots when trading in round lots with a positive lot size, e.g. a
// limit of 5000 with lots of 100 gives 50.
double SizeLimitInUnits(const AnalysisSettings& s)
{
    double limit = s.tradeSizeLimit;
    if (s.roundLots != 0 && s.lotSize > 0)
        limit /= s.lotSize;
    return limit;
}

// A zero or negative objective is never feasible, so the zero returned by a cancelled trial can
// never become a best.
bool Feasible(const AnalysisSettings& s, double value, double drawdown)
{
    return value > 0.0 && (s.drawdownLimitOn == 0 || drawdown <= s.drawdownLimit);
}

// Fixed Size: an interval narrower than one unit; others: narrower than the
// tolerance relative to its lower end.
bool Converged(const Analysis& a, double low, double high)
{
    // Uses the absolute values of the ends, so with ends of one sign this is high minus low. A
    // zero low skips the division, so that width is compared absolutely; e.g. low 10, high 10.5
    // gives 0.05.
    double width = std::fabs(std::fabs(low) - std::fabs(high));
    if (IsFixedSize(a))
        return width < 1.0;
    if (std::fabs(low) > 0.0)
        width /= std::fabs(low);
    return width < a.searchTolerance;
}

// Negative or out-of-range metric ids read as 0 rather than failing.
double MetricOrZero(const PerfStats& stats, int id)
{
    return id >= 0 && static_cast<std::size_t>(id) < stats.values.size()
        ? stats.values[static_cast<std::size_t>(id)]
        : 0.0;
}

bool Cancelled(const MarketSystem& ms)
{
    return ms.cancel.load(std::memory_order_relaxed) != 0;
}

// A default Trial has feasible false, meaning no feasible point has been met yet.
struct Trial {
    double parameter = 0.0;
    double value = 0.0;
    double drawdown = 0.0;
    bool feasible = false;
};

// Range-search trials go into the progress block directly: the iteration is
// the evaluation count of the search.
void NoteRangeTrial(MarketSystem& ms, int32_t evaluations, double x, double value, double drawdown)
{
    // Read, modify and store back the shared progress block, so its best persists across both
    // phases of the range search. Unlike RecordOptimProgress, no time estimate is made here.
    OptimProgress p = ms.OptimProgressSnapshot();
    p.iteration = evaluations;
    p.currentParameter = x;
    p.currentValue = value;
    p.currentDrawdown = drawdown;
    if (Feasible(ms.analysis, value, drawdown) && value > p.bestValue) {
        p.bestValue = value;
        p.bestParameter = IsFixedSize(ms.analysis) ? TruncToWhole(x) : x;
        p.bestDrawdown = drawdown;
    }
    p.elapsed = OleDate::now() - p.startTime;
    ms.StoreOptimProgress(p);
}

// The feasible range of the adaptive search (FindFeasibleRange), also
// giving the best feasible trial it met.
int32_t RangeSearch(MarketSystem& ms, double& lowOut, double& highOut, Trial& best)
{
    // Both outputs get the raw range first, so an early return still leaves them set.
    const Analysis& a = ms.analysis;
    const OptimSearchRange range = AdaptiveSearchRange(a);
    const double leastStep = range.leastStep;
    lowOut = range.low;
    highOut = range.high;
    // An empty or reversed range has nothing to search.
    if (!(range.high > range.low) || !(leastStep > 0.0) || !std::isfinite(range.high) ||
        !std::isfinite(range.low))
        return 0;

    // evaluate counts, records and judges each trial, and keeps the best feasible one across both
    // phases in best.
    int32_t evaluations = 0;
    bool found = false;
    auto evaluate = [&](double x) {
        double drawdown = 0.0;
        const double value = ms.EvaluateObjective(x, drawdown);
        ++evaluations;
        NoteRangeTrial(ms, evaluations, x, value, drawdown);
        const bool feasible = Feasible(a, value, drawdown);
        if (feasible) {
            found = true;
            if (!best.feasible || value > best.value)
                best = {x, value, drawdown, true};
        }
        return feasible;
    };

    // Lower bound: the first feasible point from below, narrowed until the
    // interval converges.
    double low = range.low;
    // Lower phase: scans kRangeScanPoints steps up from low. If low itself is feasible the
    // interval collapses onto it. A hit brackets the boundary between the last infeasible and the
    // first feasible point; e.g. range 0..100 with 30 the first feasible point gives [20, 30].
    double high = range.high;
    for (int32_t rounds = 0;
         rounds < a.searchIterationLimit && !Converged(a, low, high) && !Cancelled(ms);) {
        const double step = (high - low) / kRangeScanPoints;
        if (evaluate(low)) {
            high = low;
            continue;
        }
        double previous = low;
        double x = low;
        bool hit = false;
        for (int32_t k = 1; k <= kRangeScanPoints && !Cancelled(ms); ++k) {
            x = k == kRangeScanPoints ? high : std::min(low + k * step, high);
            if (evaluate(x)) {
                hit = true;
                break;
            }
            previous = x;
        }
        if (hit) {
            low = previous;
            high = x;
            ++rounds;
            continue;
        }
        if (Cancelled(ms))
            break;
        // Nothing feasible in the scan, so the next round scans the lower half. The search stops
        // once a scan step would fall below the least step.
        high = low + (high - low) / 2.0;
        if (leastStep > (high - low) / kRangeScanPoints)
            break;
        ++rounds;
    }
    // The lower phase ends here. The upper phase starts from this low, which keeps its bracket
    // below the upper end, but only this value is returned as the lower bound.
    const double lowerBound = low;

    // Upper bound: the first feasible point from above, with a scan that
    // grows finer while nothing is found.
    high = range.high;
    // Upper phase: scans down from the range top. A hit brackets [first feasible, last infeasible
    // above it] and resets the scan to its coarse count. A round without a hit doubles the
    // intervals instead of halving the range.
    int32_t intervals = kRangeScanPoints;
    for (int32_t rounds = 0;
         rounds < a.searchIterationLimit && !Converged(a, low, high) && !Cancelled(ms);) {
        const double step = (high - low) / intervals;
        if (evaluate(high)) {
            low = high;
            continue;
        }
        double previous = high;
        double x = high;
        bool hit = false;
        for (int32_t k = 1; k <= intervals && !Cancelled(ms); ++k) {
            x = k == intervals ? low : std::max(high - k * step, low);
            if (evaluate(x)) {
                hit = true;
                break;
            }
            previous = x;
        }
        if (hit) {
            low = x;
            high = previous;
            intervals = kRangeScanPoints;
            ++rounds;
            continue;
        }
        if (Cancelled(ms))
            break;
        intervals *= 2;
        if (leastStep > (high - low) / intervals)
            break;
        ++rounds;
    }
    // Returns 1 whenever either phase met any feasible trial, even if the bracket did not
    // converge. The returned high may be an infeasible point just above the feasible region.
    lowOut = lowerBound;
    highOut = high;
    return found ? 1 : 0;
}

// Narrows the sequence to a window of its order for a walk forward and puts
// the whole order back when it goes out of scope.
class SequenceWindow {
public:
    // Saves the first orderLength entries of the order (a negative length keeps none, and the
    // count is capped at the order's size) together with the range indexes. The destructor writes
    // them back, so the sequence is whole again after the walk forward even on an early exit.
    SequenceWindow(Sequence& sequence, int32_t length)
        : sequence_(sequence), length_(length), orderLength_(sequence.orderLength),
          firstIndex_(sequence.firstIndex), lastIndex_(sequence.lastIndex)
    {
        const auto kept = std::min<std::size_t>(static_cast<std::size_t>(std::max(orderLength_, 0)),
                                                sequence.order.size());
        order_.assign(sequence.order.begin(),
                      sequence.order.begin() + static_cast<std::ptrdiff_t>(kept));
    }
    ~SequenceWindow()
    {
        std::copy(order_.begin(), order_.end(), sequence_.order.begin());
        sequence_.orderLength = orderLength_;
        sequence_.firstIndex = firstIndex_;
        sequence_.lastIndex = lastIndex_;
    }
    SequenceWindow(const SequenceWindow&) = delete;
    SequenceWindow& operator=(const SequenceWindow&) = delete;

    // Positions w .. w + L - 1 of the whole order become positions 0 .. L - 1;
    // the range moves with them so that dated runs take the dates of those
    // trades.
    void StartAt(int32_t w)
    {
        // w must be non-negative; it is cast to an unsigned index. Example: 100 saved trades,
        // length 30, w = 5 copies positions 5..34 to 0..29 and shifts firstIndex by 5. At w = 80
        // only 20 trades remain, so orderLength becomes 20.
        const auto begin = static_cast<std::size_t>(w);
        const std::size_t end = std::min(order_.size(), begin + static_cast<std::size_t>(length_));
        const std::size_t count = end > begin ? end - begin : 0;
        std::copy(order_.begin() + static_cast<std::ptrdiff_t>(begin),
                  order_.begin() + static_cast<std::ptrdiff_t>(begin + count),
                  sequence_.order.begin());
        sequence_.orderLength = static_cast<int32_t>(count);
        sequence_.firstIndex = firstIndex_ + w;
        sequence_.lastIndex = sequence_.firstIndex + static_cast<int32_t>(count) - 1;
    }

private:
    Sequence& sequence_;
    const int32_t length_;
    std::vector<int32_t> order_;
    const int32_t orderLength_;
    const int32_t firstIndex_;
    const int32_t lastIndex_;
};

// NaN and non-positive values give 0, values at or above the int32 maximum saturate, and others
// truncate toward zero.
int32_t ClampToInt32(double v)
{
    if (!(v > 0.0))
        return 0;
    if (v >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);
}

// Returns the fallback for a negative index or one past the end.
double ValueOr(const std::vector<double>& v, int64_t i, double fallback)
{
    return i >= 0 && static_cast<std::size_t>(i) < v.size() ? v[static_cast<std::size_t>(i)]
                                                            : fallback;
}

} // namespace

// ---- ranges, grids, texts ---------------------------------------------------------

OptimSearchRange AdaptiveSearchRange(const AnalysisSettings& s)
{
    // Equity-based methods search up to the equity, or a tenth of it, starting at and stepping by
    // a thousandth of that top. E.g. equity 100000 with the tenth rule gives a top of 10000 and
    // steps of 10.
    const double e = s.startingEquity;
    const bool tenth = UsesTenth(s);
    const double equityHigh = tenth ? e / 10.0 : e;
    switch (s.psMethod) {
        case kPSFixedSize: {
            const double high = SizeLimitInUnits(s);
            // At least one whole unit; e.g. a limit of 5000 units starts at 5, and a limit of 50
            // starts at 1.
            const double low = std::max(1.0, high / 1000.0);
            return {low, high, low};
        }
        case kPSFixedAmount:
            return {equityHigh / 1000.0, equityHigh, equityHigh / 1000.0};
        case kPSFixedRisk:
        case kPSPercentVolatility:
            return {0.0, 100.0, 0.1};
        case kPSFixedRatio:
            // With the tenth rule Fixed Ratio starts from zero rather than from one step.
            return {tenth ? 0.0 : equityHigh / 1000.0, equityHigh, equityHigh / 1000.0};
        case kPSGeneralizedRatio: {
            double high = 2.0 * s.generalizedExponent * e;
            if (tenth)
                high /= 10.0;
            return {tenth ? 0.0 : high / 1000.0, high, high / 1000.0};
        }
        case kPSProfitRisk:
        case kPSMarginTarget:
        case kPSPercentEquity:
            return {0.0, 2000.0, 1.0};
        case kPSLeverageTarget:
            return {0.1, 100.0, 0.1};
        case kPSMaxDrawdown:
            return {1.0, 2000.0, 1.0};
        case kPSConstantValue: {
            const double high = 100.0 * e;
            return {high / 1000.0, high, high / 1000.0};
        }
        default:
            return {};
    }
}

// Mirrors AdaptiveSearchRange, but percent methods use a finer 0.05 step. Equity-based grids start
// at one step, so they hold 1000 points.
OptimSearchGrid ExhaustiveSearchGrid(const AnalysisSettings& s)
{
    const double e = s.startingEquity;
    const bool tenth = UsesTenth(s);
    OptimSearchGrid g;
    switch (s.psMethod) {
        case kPSFixedSize:
            g.end = SizeLimitInUnits(s);
            g.step = std::max(1.0, g.end / 1000.0);
            g.start = g.step;
            break;
        case kPSFixedAmount:
        case kPSFixedRatio:
            g.end = tenth ? e / 10.0 : e;
            g.step = g.end / 1000.0;
            g.start = g.step;
            break;
        case kPSFixedRisk:
        case kPSPercentVolatility:
            g = {0.0, 100.0, 0.05, 0};
            break;
        case kPSGeneralizedRatio:
            g.end = 2.0 * s.generalizedExponent * e;
            if (tenth)
                g.end /= 10.0;
            g.step = g.end / 1000.0;
            g.start = g.step;
            break;
        case kPSProfitRisk:
        case kPSMarginTarget:
        case kPSPercentEquity:
            g = {0.0, 2000.0, 1.0, 0};
            break;
        case kPSLeverageTarget:
            g = {0.1, 100.0, 0.1, 0};
            break;
        case kPSMaxDrawdown:
            g = {1.0, 2000.0, 1.0, 0};
            break;
        case kPSConstantValue:
            g.end = 100.0 * e;
            g.step = g.end / 1000.0;
            g.start = g.step;
            break;
        default:
            break;
    }
    // Point count is trunc((end - start) / step) + 1; e.g. 0..100 by 0.05 gives 2001. A
    // non-positive or NaN step gives 0.
    g.size = g.step > 0.0 ? ClampToInt32(std::trunc((g.end - g.start) / g.step) + 1.0) : 0;
    return g;
}

// The last test rejects a step too small to change start in floating point, which would make the
// exhaustive loop never advance.
bool HasSearchablePoints(const OptimSearchGrid& g)
{
    return g.step > 0.0 && std::isfinite(g.step) && std::isfinite(g.start) &&
        std::isfinite(g.end) && g.start <= g.end && g.start + g.step > g.start;
}

std::string OptimNoSolutionText(int32_t walkForward, int32_t failedWindow, int32_t drawdownLimited)
{
    // failedWindow is one-based, as set by OptimizePositionSizing.
    if (walkForward != 0) {
        std::string text =
            "Optimal solution not found for sliding window " + std::to_string(failedWindow) + ". ";
        text += drawdownLimited != 0
            ? "Try relaxing drawdown constraint or increasing number of trades in windows."
            : "Try increasing number of trades in windows.";
        return text;
    }
    return drawdownLimited != 0 ? "Optimal solution not found. Try relaxing drawdown constraint."
                                : "Optimal solution not found.";
}

// ---- hooks and the worker thread ----------------------------------------------------

OptimHookScope::OptimHookScope(OptimHooks hooks) : hooks_(std::move(hooks)), previous_(tHooks)
{
    // The scope owns the hooks and publishes their address, so tHooks is valid only while the
    // scope lives. Scopes must end in reverse order on the same thread.
    tHooks = &hooks_;
}

OptimHookScope::~OptimHookScope()
{
    tHooks = previous_;
}

// Only beforeTrial comes from the process; the other hooks keep their defaults. The result is
// written to monteCarloResult before done is called, and the return value is always 0.
int32_t OptimizeThreadProc(OptimizeProcess* process)
{
    if (process == nullptr || process->system == nullptr)
        return 0;
    OptimHooks hooks;
    hooks.beforeTrial = process->beforeTrial;
    OptimHookScope scope(std::move(hooks));
    const int32_t result = process->system->OptimizePositionSizing();
    process->system->monteCarloResult = result;
    if (process->done)
        process->done();
    return 0;
}

// ---- the optimiser ------------------------------------------------------------------

double MarketSystem::EvaluateObjective(double parameter, double& drawdown)
{
    // Order matters: beforeTrial runs first, then the parameter is set, then one of four
    // evaluation paths runs. In order they are the evaluate hook, Monte Carlo statistics, the fast
    // trial, and the full equity calculation as the fallback.
    const OptimHooks* hooks = tHooks;
    if (hooks != nullptr && hooks->beforeTrial)
        hooks->beforeTrial();
    analysis.SetPSParam(parameter);

    double value = 0.0;
    drawdown = 0.0;
    if (hooks != nullptr && hooks->evaluate) {
        value = hooks->evaluate(*this, parameter, drawdown);
    } else {
        int metric = GetOptMetric(analysis.objective);
        if (metric < 0)
            metric = 0;
        if (analysis.optUseMonteCarlo != 0) {
            // The Monte Carlo path never counts as a fast trial, so SettleLastTrial will not
            // recalculate after it.
            lastTrialFast_ = false;
            keq::RunMonteCarlo(*this, hooks != nullptr ? hooks->monteCarlo : MonteCarloOptions{});
            drawdown = MetricOrZero(analysis.statsMonteCarlo, kMaxPctDrawdown);
            value = MetricOrZero(analysis.statsMonteCarlo, metric);
        } else if (!FastObjective(metric, value, drawdown)) {
            int32_t sizingError = 0;
            CalcEquity(sizingError);
            drawdown = MetricOrZero(analysis.statsAll, kMaxPctDrawdown);
            value = MetricOrZero(analysis.statsAll, metric);
        }
    }
    // A run stopped by Cancel describes part of the trades (or, for Monte
    // Carlo, the previous trial): it must not become a saved best.
    if (Cancelled(*this)) {
        drawdown = 0.0;
        return 0.0;
    }
    return value;
}

// Returns false, so that the caller falls back to CalcEquity, when there is no fast trial, when it
// cannot compute the metric or the drawdown, or when preparation or the run fails. The first call
// after optimiserTrialTried_ is cleared prepares the trial; later calls only refresh its
// parameters.
bool MarketSystem::FastObjective(int metric, double& value, double& drawdown)
{
    lastTrialFast_ = false;
    FastTrial* trial = optimiserTrial_;
    if (trial == nullptr || !FastTrial::Computes(metric) || !FastTrial::Computes(kMaxPctDrawdown))
        return false;
    if (!optimiserTrialTried_) {
        optimiserTrialTried_ = true;
        trial->Prepare(*this);
    } else {
        trial->RefreshParameters(*this);
    }
    if (!trial->Prepared() || !trial->Run(sequence.order.data()))
        return false;
    const std::vector<double>& values = trial->Values();
    drawdown = values[static_cast<std::size_t>(kMaxPctDrawdown)];
    value = values[static_cast<std::size_t>(metric)];
    lastTrialFast_ = true;
    return true;
}

// Only after a trial that ran on the fast trial does this run CalcEquity once for the parameter
// last set. It then clears the flag, so a second call does nothing.
void MarketSystem::SettleLastTrial()
{
    if (!lastTrialFast_)
        return;
    lastTrialFast_ = false;
    int32_t sizingError = 0;
    CalcEquity(sizingError);
}

// Same search as the adaptive optimiser's first stage; the best trial it met is discarded.
int32_t MarketSystem::FindFeasibleRange(double& low, double& high)
{
    Trial best;
    return RangeSearch(*this, low, high, best);
}

// Exhaustive search when enabled; otherwise RangeSearch brackets the feasible region and a grid
// over it re-centres on each better point. Fixed Size results are truncated to whole units on both
// paths.
int32_t MarketSystem::OptimizeParameter(double& parameter, double& value, double& drawdown)
{
    const bool fixedSize = IsFixedSize(analysis);
    if (analysis.exhaustiveSearch != 0) {
        const int32_t found = ExhaustiveSearch(parameter, value, drawdown);
        if (fixedSize)
            parameter = TruncToWhole(parameter);
        return found;
    }

    double low = 0.0;
    double high = 0.0;
    Trial rangeBest;
    if (RangeSearch(*this, low, high, rangeBest) == 0) {
        parameter = 0.0;
        value = 0.0;
        drawdown = 0.0;
        return 0;
    }

    // Refinement: a grid over [low, high] that re-centres on every better
    // point and grows finer when a round finds none.
    double best = 0.0;
    // The refinement keeps a point only if it beats best, which starts at 0. Example: [0, 100]
    // with 10 intervals has step 10; a best at 40 narrows to [30, 50], whose step is 2. If no
    // point improves, the next round uses the same range with twice the intervals.
    bool improvedAny = false;
    int32_t intervals = kRefineIntervals;
    for (int32_t rounds = 0; rounds < analysis.searchIterationLimit &&
         !Converged(analysis, low, high) && !Cancelled(*this);) {
        const double step = (high - low) / intervals;
        bool improved = false;
        double nextLow = low;
        double nextHigh = high;
        for (int32_t i = 0; i <= intervals && !Cancelled(*this); ++i) {
            const double x = low + i * step;
            double d = 0.0;
            const double v = EvaluateObjective(x, d);
            RecordOptimProgress(rounds + 1, 0, x, low, high, v, d, 0, 1);
            if (Feasible(analysis, v, d) && v > best) {
                best = v;
                parameter = x;
                value = v;
                drawdown = d;
                nextLow = std::max(low, x - step);
                nextHigh = std::min(high, x + step);
                improved = true;
            }
        }
        if (improved) {
            low = nextLow;
            high = nextHigh;
            improvedAny = true;
            ++rounds;
            continue;
        }
        if (Cancelled(*this))
            break;
        intervals *= 2;
        if (intervals > kRefineMaxIntervals)
            break;
        ++rounds;
    }
    // The range search met a feasible point that no refinement trial beat
    // (or the range was already converged): that point is the answer.
    if (!improvedAny) {
        parameter = rangeBest.parameter;
        value = rangeBest.value;
        drawdown = rangeBest.drawdown;
    }
    if (fixedSize)
        parameter = TruncToWhole(parameter);
    // Reaching here means the range search found a feasible point, so the adaptive path always
    // reports success.
    return 1;
}

// Outputs are zeroed first, so a failed search reports 0 for all three.
int32_t MarketSystem::ExhaustiveSearch(double& parameter, double& value, double& drawdown)
{
    parameter = 0.0;
    value = 0.0;
    drawdown = 0.0;
    const OptimSearchGrid grid = ExhaustiveSearchGrid(analysis);
    // A grid whose step does not advance would never end.
    if (!HasSearchablePoints(grid))
        return 0;

    // The run of over-limit trials counts against the drawdown limit when it is on, and otherwise
    // against a drawdown above 100.
    const double overLimitAbove =
        analysis.drawdownLimitOn != 0 ? analysis.drawdownLimit : kUnlimitedDrawdown;
    // The loop stops on cancel, past the grid end, after 500 over-limit trials in a row, or after
    // more than 500 trials since the last improvement. Example: a best at trial 100 stops the
    // search at trial 601. The stopping trial is still checked for improvement before the loop
    // breaks.
    int32_t evaluations = 0;
    int32_t overLimitRun = 0;
    int32_t bestAt = 0;
    bool found = false;
    // The points come from repeated addition, as the grid promises.
    for (double x = grid.start; !Cancelled(*this) && x <= grid.end;) {
        double d = 0.0;
        const double v = EvaluateObjective(x, d);
        ++evaluations;
        RecordOptimProgress(evaluations, 0, x, 0.0, 0.0, v, d, grid.size, 1);
        bool stop = false;
        if (d > overLimitAbove) {
            if (++overLimitRun >= kExhaustiveStopRun)
                stop = true;
        } else {
            overLimitRun = 0;
        }
        if (found && evaluations - bestAt > kExhaustiveStopRun)
            stop = true;
        if (Feasible(analysis, v, d) && v > value) {
            parameter = x;
            value = v;
            drawdown = d;
            found = true;
            bestAt = evaluations;
        }
        x += grid.step;
        if (stop)
            break;
    }
    // value starts at 0 and feasibility needs a positive value, so found means at least one
    // positive, feasible trial.
    return found ? 1 : 0;
}

int32_t MarketSystem::OptimizePositionSizing()
{
    // Clears both flags so a cancel or save request from an earlier run does not end this one.
    cancel.store(0);
    saveBest.store(0);
    const int32_t method = analysis.psMethod;
    const double savedParameter = analysis.GetPSParam(method, 1);
    const int32_t savedUseOptimum = analysis.useOptimum;
    const int32_t savedUseSliding = analysis.useSlidingWindow;
    const int32_t savedInSample = analysis.slidingInSample;
    // Every trial sizes with the trial parameter, not a stored optimum.
    analysis.useOptimum = 0;
    analysis.useSlidingWindow = 0;
    analysis.slidingInSample = 0;

    // The trials run on the fast trial where it covers the system, prepared
    // again for every window of a walk forward.
    FastTrial trial;
    // TrialScope clears the pointer to the local FastTrial on every return, so the member never
    // outlives the object it points at. A hook set that turns fastTrials off makes every trial
    // take the other paths.
    const OptimHooks* hooks = tHooks;
    struct TrialScope {
        MarketSystem& ms;
        ~TrialScope()
        {
            ms.optimiserTrial_ = nullptr;
            ms.optimiserTrialTried_ = false;
            ms.lastTrialFast_ = false;
        }
    } trialScope{*this};
    optimiserTrial_ = hooks == nullptr || hooks->fastTrials ? &trial : nullptr;
    optimiserTrialTried_ = false;
    lastTrialFast_ = false;

    const bool walk = analysis.walkForward != 0;
    // Checked before any trial so an empty grid fails with its own text rather than the generic
    // one.
    const bool emptyGrid =
        analysis.exhaustiveSearch != 0 && !HasSearchablePoints(ExhaustiveSearchGrid(analysis));
    std::vector<double> windowOptima;
    std::vector<double> windowValues;
    std::vector<double> windowDrawdowns;
    int32_t failedWindow = 0;
    ResetOptimProgress();

    if (emptyGrid) {
        analysis.walkForwardWindows = 0;
        monteCarloResult = 0;
    } else if (walk) {
        const int32_t n = sequence.GetOrderLength();
        // Window count is n - length + 1, capped to n and at least 1. E.g. 100 trades with windows
        // of 30 give 71; a length of 0 gives 100; a length above n is clamped to n, giving one
        // window; no trades give 0.
        const int32_t length = std::clamp(analysis.optWindowLength, 0, std::max(n, 0));
        const int32_t windows = std::min(n, std::max(1, n - length + 1));
        analysis.walkForwardWindows = std::max(windows, 0);
        windowOptima.assign(static_cast<std::size_t>(std::max(windows, 0)), 0.0);
        windowValues.assign(windowOptima.size(), 0.0);
        windowDrawdowns.assign(windowOptima.size(), 0.0);
        monteCarloResult = 1;
        if (windows < 1) {
            // No trades, no window to optimise.
            monteCarloResult = 0;
            failedWindow = 1;
        } else {
            SequenceWindow window(sequence, length);
            double p = 0.0;
            double v = 0.0;
            double d = 0.0;
            // The loop stops after the first window that finds no solution, but that window's
            // outputs are still stored.
            for (int32_t w = 0; w < windows && monteCarloResult == 1 && !Cancelled(*this); ++w) {
                window.StartAt(w);
                // The window changed the order, so the fast trial must be prepared again and
                // cached trades freed.
                optimiserTrialTried_ = false;
                FreeTradeCache();
                if (OptimizeParameter(p, v, d) == 0) {
                    monteCarloResult = 0;
                    failedWindow = w + 1;
                }
                windowOptima[static_cast<std::size_t>(w)] = p;
                windowValues[static_cast<std::size_t>(w)] = v;
                windowDrawdowns[static_cast<std::size_t>(w)] = d;
                // Passing the window number resets the progress block's best when the window
                // changes.
                RecordOptimProgress(0, w + 1, p, 0.0, 0.0, v, d, 0, 1);
            }
            // Settles while the last window's order is still in place, before the window object
            // restores the whole order.
            SettleLastTrial();
        }
        FreeTradeCache();
    } else {
        analysis.walkForwardWindows = 0;
        double p = 0.0;
        double v = 0.0;
        double d = 0.0;
        monteCarloResult = OptimizeParameter(p, v, d);
        SettleLastTrial();
    }

    auto restoreSettings = [&] {
        analysis.SetPSParam(savedParameter);
        analysis.useOptimum = savedUseOptimum;
        analysis.useSlidingWindow = savedUseSliding;
        analysis.slidingInSample = savedInSample;
    };

    if (Cancelled(*this) && saveBest.load() == 0) {
        // A cancel with no request to save the best discards the run and puts back every saved
        // setting.
        restoreSettings();
        // A Monte Carlo trial that failed stops the search through the cancel
        // flag; its reason stays for the dialog to show.
        if (statusText != kMonteCarloFailedText)
            statusText.clear();
        return 0;
    }
    // The result saved is the best held in the progress block, not the last outputs of
    // OptimizeParameter.
    if (monteCarloResult == 1) {
        const OptimProgress progress = OptimProgressSnapshot();
        StoreOptimResult(progress.bestParameter, windowOptima, progress.bestValue, windowValues,
                         progress.bestDrawdown, windowDrawdowns);
        analysis.SetPSParam(savedParameter);
        // The trial parameter is put back, and the flags switch sizing to the stored optimum, or
        // to the per-window parameters after a walk forward.
        analysis.useOptimum = walk ? 0 : 1;
        analysis.useSlidingWindow = walk ? 1 : 0;
        analysis.slidingInSample = walk ? 1 : 0;
        statusText.clear();
        return 1;
    }
    restoreSettings();
    statusText = emptyGrid
        ? std::string(kOptimEmptyGridText)
        : OptimNoSolutionText(walk ? 1 : 0, failedWindow, analysis.drawdownLimitOn);
    return 0;
}

// Writes the record for the current method, kept separately for walk-forward and all-trades
// results. An invalid method stores nothing.
void MarketSystem::StoreOptimResult(double bestParameter, const std::vector<double>& windowOptima,
                                    double bestValue, const std::vector<double>& windowValues,
                                    double bestDrawdown, const std::vector<double>& windowDrawdowns)
{
    const int32_t method = analysis.psMethod;
    if (!IsValidPSMethod(method))
        return;
    const bool walk = analysis.walkForward != 0;
    OptimData& r = walk ? analysis.optimWalkForward[static_cast<std::size_t>(method)]
                        : analysis.optimAllTrades[static_cast<std::size_t>(method)];
    const int32_t n = std::max(sequence.GetOrderLength(), 0);

    // The per-trade arrays are indexed by trade number; a range that does
    // not start at the first stored trade needs room up to its last one.
    int32_t tradeSlots = n;
    // Example: an order of trades 5, 2, 7 has n = 3 but needs 8 slots, one past trade 7.
    for (int32_t j = 0; j < n; ++j)
        tradeSlots = std::max(tradeSlots, sequence.GetOrderAt(j) + 1);

    if (walk) {
        const int32_t windows = std::max(analysis.walkForwardWindows, 0);
        const int32_t length = std::clamp(analysis.optWindowLength, 0, n);
        // Pads with zeros or truncates so each window array holds exactly walkForwardWindows
        // entries.
        auto firstOf = [windows](const std::vector<double>& v) {
            std::vector<double> out(static_cast<std::size_t>(windows), 0.0);
            std::copy_n(v.begin(), std::min(v.size(), out.size()), out.begin());
            return out;
        };
        r.windowOptima = firstOf(windowOptima);
        r.windowObjectives = firstOf(windowValues);
        r.windowDrawdowns = firstOf(windowDrawdowns);
        r.inSampleParameters.assign(static_cast<std::size_t>(tradeSlots), kOptimNoParameter);
        r.outOfSampleParameters.assign(static_cast<std::size_t>(tradeSlots), kOptimNoParameter);
        for (int32_t j = 0; j < n; ++j) {
            const int32_t t = sequence.GetOrderAt(j);
            if (t < 0 || t >= tradeSlots)
                continue;
            // In sample: the window that ends with the trade (the first
            // window for the trades inside it); out of sample: the window
            // just before that.
            const int64_t inWindow = j < length ? 0 : static_cast<int64_t>(j) - length + 1;
            r.inSampleParameters[static_cast<std::size_t>(t)] =
                ValueOr(r.windowOptima, inWindow, kOptimNoParameter);
            if (j >= length)
                r.outOfSampleParameters[static_cast<std::size_t>(t)] =
                    ValueOr(r.windowOptima, static_cast<int64_t>(j) - length, kOptimNoParameter);
        }
    }

    const AnalysisSettings& s = analysis;
    r.startingEquity = s.startingEquity;
    r.initialMargin = s.initialMargin;
    r.minimumMargin = s.minMarginPercent;
    r.commission = s.commission;
    r.slippage = s.slippage;
    r.commissionInPercent = s.commissionIsPercent;
    r.commissionSide = s.commissionSides;
    r.commissionPerTrade = s.commissionPerTrade;
    r.slippageInPercent = s.slippageIsPercent;
    r.slippageSide = s.slippageSides;
    r.slippagePerTrade = s.slippagePerTrade;
    r.resultsIncludeCosts = s.plIncludesCosts;
    r.minimumUnits = s.minSize;
    r.tradeInUnits = s.roundLots;
    r.unitSize = s.lotSize;
    r.averageLength = s.maLength;
    r.stopRuleOn = s.stopRuleOn;
    r.stopBelow = s.stopBelow;
    r.increaseRuleOn = s.increaseRuleOn;
    r.increasePercent = s.increasePercent;
    r.increaseBelow = s.increaseBelow;
    r.decreaseRuleOn = s.decreaseRuleOn;
    r.decreasePercent = s.decreasePercent;
    r.decreaseAbove = s.decreaseAbove;
    r.averageType = s.maType;
    r.dependRules = s.dependRules;
    r.profitLossRules = s.profitLossRules;
    r.noSkippedTrades = s.minSizeOn;
    r.fixedSizeUntilEquity = s.fixedSizeBelowEquityOn;
    r.unitsUntilEquity = s.fixedSizeBelowEquity;
    r.equityLevel = s.fixedSizeEquityLevel;
    r.marginLimit = s.marginLimitPercent;
    r.openPositionsLimit = s.maxOpenPositions;
    r.marginLimitOn = s.marginLimitOn;
    r.openPositionsLimitOn = s.openPositionLimitOn;

    r.objective = s.objective;
    r.drawdownLimited = s.drawdownLimitOn;
    r.drawdownLimit = s.drawdownLimit;
    r.usedMonteCarlo = s.optUseMonteCarlo;
    r.walkForward = s.walkForward;
    r.monteCarloSamples = s.mcSamples;
    r.confidenceLevel = s.mcConfidence;
    r.optimisationWindow = s.optWindowLength;
    r.walkForwardWindows = s.walkForwardWindows;
    r.resultPresent = 1;
    r.optimalParameter = bestParameter;
    r.objectiveAtOptimum = bestValue;
    r.drawdownAtOptimum = bestDrawdown;
    // Counts trade slots, which can exceed the number of trades in the order.
    r.tradeCount = tradeSlots;
    // Only these three methods store second and third parameters; for the others both are zero.
    switch (method) {
        case kPSFixedRatio:
            r.secondParameter = static_cast<double>(s.ratioInitialSize);
            r.thirdParameter = s.ratioDecreaseFraction;
            break;
        case kPSGeneralizedRatio:
            r.secondParameter = s.generalizedExponent;
            r.thirdParameter = s.generalizedExponent;
            break;
        case kPSProfitRisk:
            r.secondParameter = s.equityRiskPercent;
            r.thirdParameter = s.equityRiskPercent;
            break;
        default:
            r.secondParameter = 0.0;
            r.thirdParameter = 0.0;
            break;
    }
    if (!walk) {
        // A record over all trades carries no arrays.
        r.windowOptima.clear();
        // Clears the whole-run record's arrays, which keeps only the summary fields for the
        // all-trades result.
        r.windowObjectives.clear();
        r.windowDrawdowns.clear();
        r.inSampleParameters.clear();
        r.outOfSampleParameters.clear();
    }
}

// ---- progress ------------------------------------------------------------------------

void MarketSystem::ResetOptimProgress()
{
    // All three times start now, with no reference width set, so a new estimate begins from
    // scratch.
    OptimProgress p;
    const OleDate now = OleDate::now();
    p.startTime = now;
    p.lastUpdateTime = now;
    p.referenceTime = now;
    StoreOptimProgress(p);
}

// A zero iteration or window leaves that field as it was. A zero estimate stores the block without
// touching the time left.
void MarketSystem::RecordOptimProgress(int32_t iteration, int32_t window, double parameter,
                                       double low, double high, double value, double drawdown,
                                       int32_t total, int32_t estimate)
{
    OptimProgress p = OptimProgressSnapshot();
    bool iterationChanged = false;
    if (iteration > 0) {
        iterationChanged = iteration != p.iteration;
        p.iteration = iteration;
    }
    if (window > 0) {
        // A new window starts its best from nothing.
        if (window != p.window)
            p.bestValue = 0.0;
        p.window = window;
    }
    p.currentParameter = parameter;
    p.currentValue = value;
    p.currentDrawdown = drawdown;
    if (Feasible(analysis, value, drawdown) && value > p.bestValue) {
        p.bestValue = value;
        p.bestParameter = IsFixedSize(analysis) ? TruncToWhole(parameter) : parameter;
        p.bestDrawdown = drawdown;
    }
    const OleDate now = OleDate::now();
    p.elapsed = now - p.startTime;
    if (estimate == 0) {
        StoreOptimProgress(p);
        return;
    }

    const double elapsedDays = p.elapsed.totalDays();
    if (analysis.walkForward != 0 || analysis.exhaustiveSearch != 0) {
        double remaining = 0.0;
        const int32_t windows = analysis.walkForwardWindows;
        // Time left is the average time per window or per grid point multiplied by what remains.
        // E.g. 2 of 10 windows in 4 minutes gives 16 minutes. A non-positive result leaves the
        // previous estimate standing.
        if (analysis.walkForward != 0 && windows > 0 && window > 0)
            remaining = static_cast<double>(windows - window) * elapsedDays / window;
        else if (analysis.walkForward == 0 && total > 0 && iteration > 0)
            remaining = static_cast<double>(total - iteration) * elapsedDays / iteration;
        if (remaining > 0.0) {
            p.remaining = OleDateSpan(remaining);
            p.estimateValid = 1;
        }
    } else if (iterationChanged) {
        p.lastUpdateTime = now;
        double width = std::fabs(low - high);
        if (!IsFixedSize(analysis) && low > 0.0)
            width /= low;
        p.currentWidth = width;
        if (p.referenceSet == 0) {
            p.firstWidth = width;
            p.referenceTime = now;
            p.referenceSet = 1;
        } else {
            const double sinceReference = (now - p.referenceTime).totalDays();
            // The rate is a straight line from the first width. Example: width 1.0 falling to 0.5
            // in 10 seconds gives a rate of -0.05 per second; with a tolerance of 0.01, (0.01 -
            // 0.5) / -0.05 leaves 9.8 seconds.
            if (p.firstWidth > width && sinceReference > 0.0) {
                // The width shrinks at this rate (negative); the time left is
                // what it needs to reach the convergence width.
                const double rate = (width - p.firstWidth) / sinceReference;
                // The target is the width at which Converged stops the search: one unit for Fixed
                // Size, otherwise the relative tolerance.
                const double target = IsFixedSize(analysis) ? 1.0 : analysis.searchTolerance;
                p.remaining = OleDateSpan(std::max(0.0, (target - width) / rate));
                p.estimateValid = 1;
            }
        }
    }
    StoreOptimProgress(p);
}

} // namespace keq
