/*
 * Searches the sizing parameter of each portfolio member for the best value of the chosen
 * objective. BuildSearchRanges gives every member a set of narrowing ranges, one per level.
 * EvaluateFitness writes a candidate's genes into the members' settings and scores it with a
 * simulation or a Monte Carlo run, lowering the score when drawdown passes the limit. RandomGenome
 * draws candidates level by level and MutateGenome perturbs a start set; CreateGenome chooses
 * between them, and StoreOptimum keeps the winner with the settings it was found under. Search
 * ranges must be built before any candidate is drawn or mutated.
 */
#include "portfolio/optimiser_candidates.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include <specialfunctions.h>

#include "engine/metric_id.h"
#include "engine/numeric.h"
#include "engine/optim_data.h"
#include "platform/crt_random.h"
#include "portfolio/portfolio.h"

namespace keq {

namespace {

// Random candidates drawn at each range level before RandomGenome moves on to the next level.
constexpr int32_t kTriesPerLevel = 200;
// Separate random searches run when the program chooses the start values.
constexpr int32_t kRandomStarts = 10;
// Mutated candidates evaluated before MutateGenome gives up without a feasible one.
constexpr int32_t kMutationAttempts = 200;
// Redraws allowed for one gene before its value is clamped into the range.
constexpr int32_t kMutationDraws = 20;
// Drawdown reported with a candidate that has no result.
constexpr double kNoDrawdown = 3.4028234663852886e38;

// Divides by kCrtRandMax, so the result lies in [0, 1] as long as CrtRand stays within
// 0..kCrtRandMax.
double Uniform()
{
    return CrtRand() / static_cast<double>(kCrtRandMax);
}

double Metric(const PerfStats& stats, QWMetric metric)
{
    // A metric past the end of values gives 0.0; a negative id also lands here, because the cast
    // to size_t makes it huge.
    return static_cast<std::size_t>(metric) < stats.values.size()
        ? stats.values[static_cast<std::size_t>(metric)]
        : 0.0;
}

} // namespace

// ---- shared rules ------------------------------------------------------------------

bool IsOptimisableMethod(int32_t method)
{
    // These methods have no parameter row to search, so their members are left out of the genes.
    return IsValidPSMethod(method) && method != kPSNone && method != kPSKellyFormula &&
        method != kPSOptimalF && method != kPSMaxPossible;
}

int32_t ObjectiveMetric(int32_t objective)
{
    const int metric = GetOptMetric(objective);
    // An objective with no metric (negative id) falls back to metric 0.
    return metric >= 0 ? metric : 0;
}

double PenalisedFitness(double value, double drawdown, int32_t limitOn, double limit)
{
    if (limitOn == 0 || drawdown <= limit)
        return value;
    // The cut grows by a tenth of the value's magnitude for each point of drawdown over the limit.
    // Value 20, drawdown 35, limit 30 gives 20 - 2*5 = 10. A negative value -20 gives -30, so the
    // penalty always lowers the score.
    return value - std::fabs(value) / 10.0 * (drawdown - limit);
}

bool IsFeasibleCandidate(const AnalysisSettings& settings, double fitness, double drawdown)
{
    // Feasibility needs both a positive fitness and a drawdown within the limit; the penalty alone
    // does not rule a candidate out.
    return fitness > 0.0 && (settings.drawdownLimitOn == 0 || drawdown <= settings.drawdownLimit);
}

double MutationStep(double width)
{
    // The step jumps where the rule changes. Width 16 gives sqrt(4) = 2, width 40 gives 5, and
    // width 1 gives 0.125.
    return (width > 30.0 || width < 2.0) ? width / 8.0 : std::sqrt(width / 4.0);
}

OptRange MemberSearchRange(int32_t method, const AnalysisSettings& member, int32_t members,
                           double equity, double parameter2)
{
    // Every level gets five entries from the initializer lists below. Methods not listed keep the
    // default-constructed range.
    OptRange r;
    // The size limit counts lots when rounding is on with a positive lot size. A limit of 1000
    // with lot size 100 gives L = 10.
    const bool inUnits = member.roundLots != 0 && member.lotSize > 0;
    const bool futures = member.vehicle == 0;
    const double L = inUnits ? static_cast<double>(member.tradeSizeLimit) / member.lotSize
                             : static_cast<double>(member.tradeSizeLimit);
    // M grows with the member count and the equity. It is cut by ten when sizes are not rounded
    // and the vehicle is not 0.
    double M = members * equity;
    if (member.roundLots == 0 && !futures)
        M /= 10.0;
    const double S = equity;

    auto set = [&r](std::initializer_list<double> lo, std::initializer_list<double> hi) {
        std::copy(lo.begin(), lo.end(), r.minimum);
        std::copy(hi.begin(), hi.end(), r.maximum);
    };
    // The upper bound stays at top while the lower bound rises, so later levels search only the
    // upper part. With top 200000, level 0 covers 200 to 200000 and level 4 covers 100000 to
    // 200000.
    auto ratioRange = [&](double top) {
        set({top / 1000, top / 100, top / 10, top / 5, top / 2}, {top, top, top, top, top});
    };

    switch (method) {
        case kPSFixedSize:
            // For Fixed Size the upper bound shrinks level by level instead, ending at a fixed 10
            // or 100 units.
            if (futures)
                set({0, 0, 0, 0, 0}, {L, L / 10, L / 100, L / 200, 10});
            else
                set({0, 0, 0, 0, 0}, {L, L / 10, L / 100, L / 1000, 100});
            break;
        case kPSFixedAmount:
        case kPSFixedRatio:
            ratioRange(M);
            break;
        case kPSFixedRisk:
        case kPSPercentVolatility:
            set({0, 0, 0, 0, 0}, {100, 50, 25, 10, 5});
            break;
        case kPSGeneralizedRatio:
            // The range scales with the member's own second parameter, which BuildSearchRanges
            // reads at its first Regular trade.
            ratioRange(parameter2 * 2.0 * M);
            break;
        case kPSProfitRisk:
        case kPSMarginTarget:
            set({0, 0, 0, 0, 0}, {2000, 200, 50, 20, 5});
            break;
        case kPSLeverageTarget:
            set({0.1, 0.1, 0.1, 0.1, 0.1}, {100, 50, 20, 10, 5});
            break;
        case kPSPercentEquity:
            set({0, 0, 0, 0, 0}, {5000, 1000, 200, 50, 10});
            break;
        case kPSMaxDrawdown:
            set({1, 10, 100, 200, 500}, {1000, 1000, 1000, 1000, 1000});
            break;
        case kPSConstantValue:
            set({0, 0, 0, 0, 0}, {100 * S, 10 * S, S, S / 10, S / 50});
            break;
        default:
            break; // nothing to search
    }
    return r;
}

int32_t FirstRegularPosition(const Portfolio& portfolio, int32_t member)
{
    if (member < 0 || static_cast<std::size_t>(member) >= portfolio.members.size())
        return 0;
    const Sequence& seq = portfolio.members[static_cast<std::size_t>(member)].sequence;
    // With no Regular trade the member falls back to position 0, the same as an out-of-range
    // member.
    for (int32_t p = 0; p < seq.GetOrderLength(); ++p)
        if (seq.GetTradeTypeAt(p) == TradeRegular)
            return p;
    return 0;
}

// ---- Portfolio methods --------------------------------------------------------------

void Portfolio::BuildSearchRanges()
{
    // Every entry up to count gets a range. Entries beyond the included members or the members
    // vector keep the default range.
    const int32_t n = std::max(count, 0);
    searchRanges.assign(static_cast<std::size_t>(n), OptRange{});
    const double S = combined.analysis.startingEquity;
    for (int32_t i = 0;
         i < n && i < settings.IncludedCount() && static_cast<std::size_t>(i) < members.size();
         ++i) {
        const int32_t method = settings.GetMethod(i);
        double p2 = 0.0;
        // Only Generalized Ratio needs its second parameter to size the range, so only that method
        // calls GetPSParameters.
        if (method == kPSGeneralizedRatio) {
            double p1 = 0.0, p3 = 0.0;
            int32_t skip = 0;
            GetPSParameters(i, FirstRegularPosition(*this, i), method, p1, p2, p3, skip);
        }
        searchRanges[static_cast<std::size_t>(i)] =
            MemberSearchRange(method, members[static_cast<std::size_t>(i)].analysis, n, S, p2);
    }
}

void Portfolio::ReportCandidate(double fitness, double drawdown)
{
    // The wait does not block. While the lock is held elsewhere, this candidate's report is
    // dropped rather than delaying the search.
    if (!progressLock.wait(0))
        return;
    progress.referenceTime = OleDate::now();
    progress.currentFitness = fitness;
    progress.currentDrawdown = drawdown;
    // bestFitness persists across reports, so improved is raised only when a candidate beats every
    // earlier reported one.
    if (fitness > progress.bestFitness) {
        progress.bestFitness = fitness;
        progress.bestDrawdown = drawdown;
        progress.improved = 1;
    }
    progressLock.set();
}

double Portfolio::EvaluateFitness(const std::vector<double>& genes, double& drawdown)
{
    // Genes beyond count or the included members are ignored.
    const int32_t n =
        std::min({count, settings.IncludedCount(), static_cast<int32_t>(genes.size())});
    for (int32_t i = 0; i < n; ++i) {
        MSSettings& s = settings.Member(i);
        // Each gene overwrites the first optimised row in its member's method column. Other
        // members keep their parameters.
        if (IsOptimisableMethod(s.method))
            s.parameters[kMSFirstOptimisedRow][static_cast<std::size_t>(s.method)] =
                genes[static_cast<std::size_t>(i)];
    }

    const Analysis& a = combined.analysis;
    const PerfStats* stats = nullptr;
    if (a.optUseMonteCarlo != 0) {
        // A zero return means the run failed or was stopped, and the candidate gets no statistics.
        if (RunMonteCarlo() != 0) {
            stats = &a.statsMonteCarlo;
        } else {
            // A failed or stopped analysis says nothing of this candidate;
            // the flag it raised to stop its workers must not stop the next
            // evaluation on this portfolio.
            combined.cancel.store(0);
        }
    } else {
        int32_t sizingError = 0;
        // Only Simulate's return decides whether statistics exist; sizingError is not consulted.
        if (Simulate(sizingError) != 0)
            stats = &a.statsAll;
    }
    if (stats == nullptr) {
        // A candidate without a result gets the lowest fitness, so any candidate that has one
        // ranks above it.
        drawdown = kNoDrawdown;
        return kLowestFitness;
    }

    drawdown = Metric(*stats, kMaxPctDrawdown);
    const double value = Metric(*stats, ObjectiveMetric(a.objective));
    return PenalisedFitness(value, drawdown, a.drawdownLimitOn, a.drawdownLimit);
}

int32_t Portfolio::RandomGenome(std::vector<double>& genes, double& drawdown, double& fitness,
                                int32_t& level, Portfolio& reportTo, int32_t report,
                                const std::atomic<int32_t>& cancel)
{
    const std::size_t n = static_cast<std::size_t>(std::max(count, 0));
    const Analysis& a = combined.analysis;
    std::vector<double> candidate(n, 0.0);
    double best = kLowestFitness;
    double bestDrawdown = kNoDrawdown;
    bool found = false;
    // Levels are tried in order. The search ends at the first feasible candidate, whose level is
    // reported back.
    for (int32_t lvl = 0; lvl < kOptRangeLevels && !found && cancel.load() == 0; ++lvl) {
        for (int32_t t = 0; t < kTriesPerLevel && !found && cancel.load() == 0; ++t) {
            for (std::size_t k = 0; k < n; ++k) {
                const OptRange range = k < searchRanges.size() ? searchRanges[k] : OptRange{};
                const double lo = range.minimum[lvl];
                const double hi = range.maximum[lvl];
                candidate[k] = lo + Uniform() * (hi - lo);
            }
            double d = 0.0;
            const double f = EvaluateFitness(candidate, d);
            if (report != 0)
                reportTo.ReportCandidate(f, d);
            const bool feasible = IsFeasibleCandidate(a, f, d);
            // A feasible candidate replaces genes even when its fitness is lower than the best so
            // far. Since it also ends the search, it is the one returned.
            if (f > best || feasible) {
                genes = candidate;
                best = f;
                bestDrawdown = d;
            }
            if (feasible) {
                found = true;
                level = lvl;
            }
        }
    }
    // With no feasible candidate, genes hold the fittest one. If every candidate scored the lowest
    // fitness, genes are left as they came in.
    fitness = best;
    drawdown = bestDrawdown;
    return found ? 1 : 0;
}

void Portfolio::CreateGenome(std::vector<double>& genes, double& fitness, double& drawdown,
                             int32_t& level, Portfolio& reportTo,
                             const std::atomic<int32_t>& cancel)
{
    level = 0;
    fitness = kLowestFitness;
    drawdown = kNoDrawdown;
    if (combined.analysis.geneticStart != 0) {
        // Values chosen by the program: the fittest of ten random searches,
        // a feasible one before any infeasible one.
        bool haveFeasible = false;
        std::vector<double> trial;
        for (int32_t call = 0; call < kRandomStarts && cancel.load() == 0; ++call) {
            // The trial starts from the current genes, so a search that stores no candidate leaves
            // them unchanged.
            trial = genes;
            double f = kLowestFitness;
            double d = kNoDrawdown;
            int32_t lvl = 0;
            const bool feasible = RandomGenome(trial, d, f, lvl, reportTo, 1, cancel) != 0;
            bool keep = false;
            // A feasible result beats any infeasible one, and a better feasible result beats the
            // kept one. An infeasible result is kept only while none is feasible, on the first
            // call or when it scores higher.
            if (feasible)
                keep = !haveFeasible || f > fitness;
            else
                keep = !haveFeasible && (call == 0 || f > fitness);
            if (!keep)
                continue;
            if (feasible && !haveFeasible)
                haveFeasible = true;
            genes = trial;
            fitness = f;
            drawdown = d;
            // A level is kept only from a feasible search; otherwise mutation would start at level
            // 0.
            level = feasible ? lvl : 0;
        }
        return;
    }

    // Current values: a random search only tells at which level random
    // candidates become feasible; the start values are mutated at that level.
    std::vector<double> probe = genes;
    double f = 0.0;
    double d = 0.0;
    int32_t found = 0;
    // Only the level is taken from the probe. Its genes and fitness are thrown away, and the level
    // stays 0 when nothing is feasible.
    if (RandomGenome(probe, d, f, found, reportTo, 0, cancel) != 0)
        level = found;
    MutateGenome(genes, fitness, drawdown, level, reportTo, cancel);
}

int32_t Portfolio::MutateGenome(std::vector<double>& genes, double& fitness, double& drawdown,
                                int32_t level, Portfolio& reportTo,
                                const std::atomic<int32_t>& cancel)
{
    const std::size_t n = static_cast<std::size_t>(std::max(count, 0));
    const Analysis& a = combined.analysis;
    // Clamping keeps range lookups within the level arrays even for an out-of-range level.
    const int32_t lvl = std::clamp(level, 0, kOptRangeLevels - 1);
    std::vector<double> origin = genes;
    // Missing genes are padded with zeros so each member has a start value.
    origin.resize(n, 0.0);
    std::vector<double> candidate(n, 0.0);
    double best = kLowestFitness;
    double bestDrawdown = kNoDrawdown;
    bool feasible = false;
    for (int32_t attempt = 0; attempt < kMutationAttempts && !feasible && cancel.load() == 0;
         ++attempt) {
        // Every attempt starts again from the given genes.
        bool stopped = false;
        for (std::size_t k = 0; k < n; ++k) {
            if (cancel.load() != 0) {
                stopped = true;
                break;
            }
            const double g0 = origin[k];
            // A gene mutates when mutationPercent is at least a uniform draw on 0..100. At 30,
            // roughly three genes in ten change.
            if (!(a.mutationPercent >= CrtRand() / static_cast<double>(kCrtRandMax) * 100.0)) {
                candidate[k] = g0;
                continue;
            }
            const OptRange range = k < searchRanges.size() ? searchRanges[k] : OptRange{};
            const double lo = range.minimum[lvl];
            const double hi = range.maximum[lvl];
            const double step = MutationStep(hi - lo);
            double v = g0;
            for (int32_t draws = 0; draws < kMutationDraws; ++draws) {
                v = g0 +
                    step * alglib::invnormaldistribution(0.159 + Uniform() * 0.6819999999999999);
                // Only values strictly inside the range stop the redraws; after kMutationDraws
                // misses the last value is clamped.
                if (v > lo && v < hi)
                    break;
            }
            // std::clamp needs its low bound not above its high bound. Using max(lo, hi) keeps
            // that true and gives lo when hi is below it.
            candidate[k] = std::clamp(v, lo, std::max(lo, hi));
        }
        // A candidate cut short by cancellation is not evaluated.
        if (stopped)
            break;
        double d = 0.0;
        const double f = EvaluateFitness(candidate, d);
        feasible = IsFeasibleCandidate(a, f, d);
        // Unlike the probe search in CreateGenome, every mutated candidate is reported.
        reportTo.ReportCandidate(f, d);
        if (f > best || feasible) {
            genes = candidate;
            best = f;
            bestDrawdown = d;
        }
    }
    fitness = best;
    drawdown = bestDrawdown;
    return feasible ? 1 : 0;
}

void Portfolio::StoreOptimum(const std::vector<double>& genes, double fitness, double drawdown)
{
    const int32_t n = std::min(std::max(count, 0), settings.IncludedCount());
    const AnalysisSettings& a = combined.analysis;
    PortOptData& o = optData;
    // The stored result is sized to the included members, at most count.
    o.Reset(n);
    for (int32_t i = 0; i < n; ++i) {
        MSSettings& s = settings.Member(i);
        o.memberMethods[static_cast<std::size_t>(i)] = s.method;
        // Members without a searched parameter keep theirs: the candidate's
        // gene for them was never part of its fitness.
        if (!IsOptimisableMethod(s.method) || static_cast<std::size_t>(i) >= genes.size())
            continue;
        // The search runs over a continuous range, but a Fixed Size member
        // trades only the whole units of its parameter: the optimum is kept
        // as those units, so the figures shown for it, the units traded
        // with it and its fitness describe the same run.
        const double value = std::max(genes[static_cast<std::size_t>(i)], 0.0);
        s.parameters[kMSFirstOptimisedRow][static_cast<std::size_t>(s.method)] =
            s.method == kPSFixedSize ? TruncToWhole(value) : value;
    }
    // The analysis settings in force are stored with the parameters, so the optimum can be read
    // with the conditions that produced its fitness.
    o.startingEquity = a.startingEquity;
    o.averageLength = a.maLength;
    o.stopRuleOn = a.stopRuleOn;
    o.stopBelow = a.stopBelow;
    o.increaseRuleOn = a.increaseRuleOn;
    o.increasePercent = a.increasePercent;
    o.increaseBelow = a.increaseBelow;
    o.decreaseRuleOn = a.decreaseRuleOn;
    o.decreasePercent = a.decreasePercent;
    o.decreaseAbove = a.decreaseAbove;
    o.averageType = a.maType;
    // The two member-level switches come from the portfolio's own flags, not from the analysis
    // settings.
    o.memberCrossoverOff = deactivateMemberCrossover;
    o.dependRules = a.dependRules;
    o.profitLossRules = a.profitLossRules;
    o.memberDependencyOff = deactivateMemberDependency;
    o.noSkippedTrades = a.minSizeOn;
    o.fixedSizeUntilEquity = a.fixedSizeBelowEquityOn;
    o.unitsUntilEquity = a.fixedSizeBelowEquity;
    o.equityLevel = a.fixedSizeEquityLevel;
    o.objective = a.objective;
    o.drawdownLimited = a.drawdownLimitOn;
    o.drawdownLimit = a.drawdownLimit;
    // Marks the stored data as holding an optimisation result.
    o.hasResult = 1;
    o.useMonteCarlo = a.optUseMonteCarlo;
    o.monteCarloSamples = a.mcSamples;
    o.confidenceLevel = a.mcConfidence;
    o.geneticStart = a.geneticStart;
    o.populationSize = a.populationSize;
    o.generations = a.generations;
    o.crossoverPercent = a.crossoverPercent;
    o.mutationPercent = a.mutationPercent;
    o.marginLimit = a.marginLimitPercent;
    o.openPositionsLimit = a.maxOpenPositions;
    o.marginLimitOn = a.marginLimitOn;
    o.openPositionsLimitOn = a.openPositionLimitOn;
    o.fitness = fitness;
    o.maxDrawdown = drawdown;
}

} // namespace keq
