#pragma once
// Position-sizing optimisation: the value of the current method's main
// parameter that maximises an objective (one of eight statistics), with the
// maximum % drawdown optionally held under a limit, over all trades or
// walk-forward over sliding windows (MarketSystem::OptimizePositionSizing
// and its helpers, engine/optimisation.cpp).
//
// A trial value v with maximum % drawdown d is feasible when v > 0 and,
// with the limit on, d <= limit; it improves on the best when it is
// feasible and v is strictly above the best value, which starts at 0.
//
// The search ranges and grids below depend on the starting equity E, with
// a tenth of E (or of 2 x exponent x E) for stocks/forex systems that do not
// trade in units.
//
// Threads. The optimisation runs on one worker thread (OptimizeThreadProc)
// while the dialog reads the progress block (MarketSystem::
// OptimProgressSnapshot) and may set the cancel and save-best flags. It
// never shows a message: a failed optimisation leaves its text in the
// system's statusText for the dialog to show under kOptimizeTitle.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/monte_carlo.h"

namespace keq {

class MarketSystem;
struct AnalysisSettings;

// Title of the optimiser's messages.
inline constexpr const char* kOptimizeTitle = "Optimize Position Sizing";

// Initial bounds and least step of the adaptive search for settings.psMethod:
//   0 Fixed Size         low max(1, high/1000), high = size limit (/ unit size), b = low
//   1 Fixed Amount       high/1000, E, high/1000
//   2, 15                0, 100, 0.1
//   3 Fixed Ratio        high/1000 (0 with the tenth), E, high/1000
//   4 Generalized Ratio  as 3 with high = 2 x exponent x E
//   8, 9, 11             0, 2000, 1
//   10                   0.1, 100, 0.1
//   12                   1, 2000, 1
//   14                   high/1000, 100 x E, high/1000
//   others               0, 0, 0 (nothing to search)
struct OptimSearchRange {
    double low = 0.0;
    double high = 0.0;
    double leastStep = 0.0;
};
OptimSearchRange AdaptiveSearchRange(const AnalysisSettings& settings);

// Grid of the exhaustive search for settings.psMethod: x = start, then
// x += step (repeated addition, so the points carry its rounding) while
// x <= end. size = trunc((end - start) / step) + 1 when step > 0, else 0;
// it only feeds the time estimate.
//   0 Fixed Size          step, size limit (/ unit size), max(1, end/1000)
//   1, 3                  step, E, end/1000
//   2, 15                 0, 100, 0.05
//   4                     step, 2 x exponent x E, end/1000
//   8, 9, 11              0, 2000, 1
//   10                    0.1, 100, 0.1
//   12                    1, 2000, 1
//   14                    step, 100 x E, end/1000
//   others                0, 0, 0
struct OptimSearchGrid {
    double start = 0.0;
    double end = 0.0;
    double step = 0.0;
    int32_t size = 0;
};
OptimSearchGrid ExhaustiveSearchGrid(const AnalysisSettings& settings);
// True when the grid has at least one point and a step that advances.
bool HasSearchablePoints(const OptimSearchGrid& grid);

// Message of an optimisation that found no feasible parameter; for a walk
// forward, failedWindow is the 1-based window that failed.
std::string OptimNoSolutionText(int32_t walkForward, int32_t failedWindow, int32_t drawdownLimited);
// Message of an exhaustive search whose grid has no point to evaluate (a
// method without a main parameter, or a zero equity or size limit).
extern const char* const kOptimEmptyGridText;

// Hooks of the thread that runs an optimisation.
struct OptimHooks {
    // Called before every trial, on the optimiser's thread.
    std::function<void()> beforeTrial;
    // When set, replaces the equity run (or Monte Carlo analysis) of every
    // trial: called with the trial parameter already set in the system's
    // settings, returns the objective value and gives the maximum % drawdown.
    std::function<double(MarketSystem& system, double parameter, double& drawdown)> evaluate;
    // Trials through the fast trial (engine/fast_trial.h) where it covers
    // the system; off, every trial is the general equity run. Both give the
    // same results.
    bool fastTrials = true;
    // Options of a trial's Monte Carlo analysis (when the optimisation runs
    // on Monte Carlo): a caller that needs reproducible trials gives the
    // workers' seeds here.
    MonteCarloOptions monteCarlo;
};

// Installs `hooks` for the calling thread for the scope's lifetime (the
// previous hooks return afterwards).
class OptimHookScope {
public:
    explicit OptimHookScope(OptimHooks hooks);
    ~OptimHookScope();
    OptimHookScope(const OptimHookScope&) = delete;
    OptimHookScope& operator=(const OptimHookScope&) = delete;

private:
    OptimHooks hooks_;
    const OptimHooks* previous_;
};

// What the dialog hands to its worker thread.
struct OptimizeProcess {
    MarketSystem* system = nullptr;
    // Called before every trial on the worker thread; may be empty.
    std::function<void()> beforeTrial;
    // Called on the worker thread once the result is stored in the system's
    // result code (monteCarloResult: 1 a result was stored, 0 none); the
    // dialog's end-of-run handling (WM_APP+8) starts from it and shows
    // statusText when it is not empty. May be empty.
    std::function<void()> done;
};

// Worker thread procedure: runs MarketSystem::OptimizePositionSizing with
// the hooks, stores its result in the result code, calls `done`; returns 0.
int32_t OptimizeThreadProc(OptimizeProcess* process);

} // namespace keq
