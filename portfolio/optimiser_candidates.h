#pragma once
// The candidate side of the portfolio's genetic optimiser (the Portfolio
// methods BuildSearchRanges, CreateGenome, RandomGenome, MutateGenome,
// EvaluateFitness, StoreOptimum and ReportCandidate live in
// portfolio/optimiser_candidates.cpp) and the small rules they share.
//
// Fitness of a candidate whose objective value is v and maximum % drawdown
// d, with the drawdown limit D:
//     f = v                              limit off, or d <= D
//     f = v - |v| / 10 x (d - D)         otherwise
// Feasible: f > 0 and, with the limit on, d <= D.
//
// Mutation of a gene g0 within [lo, hi] (one search-range level), with
// w = hi - lo:
//     step = w / 8            when w > 30 or w < 2,  else sqrt(w / 4)
//     v    = g0 + step x Q(0.159 + u x 0.682),  u uniform in [0, 1]
// Q the inverse standard normal distribution function, so the deviate lies
// within about +-1; v is drawn again (20 draws in all) while it is not
// strictly inside (lo, hi), then clamped to [lo, hi].
#include <cstdint>

#include "engine/analysis.h"

namespace keq {

class Portfolio;
struct OptRange;

// Methods with a parameter the optimiser searches: every method except
// None, Kelly Formula, Optimal f and Max Possible (and numbers outside
// 0..16). The others keep their settings through an optimisation.
bool IsOptimisableMethod(int32_t method);

// Metric an objective 0..7 maximises; metric 0 (Net Profit) for any other.
int32_t ObjectiveMetric(int32_t objective);

// f above, from the settings' drawdown limit.
double PenalisedFitness(double value, double drawdown, int32_t limitOn, double limit);
bool IsFeasibleCandidate(const AnalysisSettings& settings, double fitness, double drawdown);

// The mutation step of a range of width w.
double MutationStep(double width);

// Search range of parameter 1 of a member's method at the 5 levels:
//   member      the member's own settings (size limit, units, vehicle);
//   members     n, the number of included members;
//   equity      S, the portfolio's starting equity;
//   parameter2  the member's parameter 2 (used by Generalized Ratio).
// With L = size limit (/ unit size when trading in units) and M = n x S
// (/ 10 for stocks and forex not traded in units), R = parameter2 x 2 x M:
//   0 Fixed Size        0              L, L/10, L/100, then L/1000, 100
//                                      (futures: L/200, 10)
//   1, 3                M/1000, M/100, M/10, M/5, M/2          M
//   2, 15               0              100, 50, 25, 10, 5
//   4                   R/1000 .. R/2 as for 1 and 3           R
//   8, 9                0              2000, 200, 50, 20, 5
//   10                  0.1            100, 50, 20, 10, 5
//   11                  0              5000, 1000, 200, 50, 10
//   12                  1, 10, 100, 200, 500                   1000
//   14                  0              100 S, 10 S, S, S/10, S/50
//   others              0              0
OptRange MemberSearchRange(int32_t method, const AnalysisSettings& member, int32_t members,
                           double equity, double parameter2);

// Order position of member i's first Regular trade (0 when it has none), so
// that parameters read "at the start" come from a trade that has them.
int32_t FirstRegularPosition(const Portfolio& portfolio, int32_t member);

} // namespace keq
