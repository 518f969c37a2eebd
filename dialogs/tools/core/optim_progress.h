#pragma once
// What the two position-sizing optimisation dialogs show of a running
// optimisation, computed from a copy of the engine's progress block, and
// the limits their settings are written with.
#include <string>

#include "platform/ole_date.h"

namespace keq {
struct OptimProgress;
struct PortOptProgress;
} // namespace keq

namespace keq::tools {

inline constexpr const char* kOptimIdleText = "Click Optimize to begin calculations";
inline constexpr const char* kOptimRunningText = "In progress... Click Cancel to stop.";
inline constexpr const char* kOptimCancellingText = "Cancelling. Please wait...";
inline constexpr const char* kOptimSuccessText = "Successful.";
inline constexpr const char* kOptimInvalidText = "Invalid result.";
inline constexpr const char* kOptimEstimatingText = "Estimating...";
inline constexpr const char* kCancelNoSaveQuestion = "Cancel optimization without saving results?";
inline constexpr const char* kCancelSaveQuestion =
    "Cancel optimization and save current best results?";

// "%H hr %M min %S sec" of the span rounded to the second; runs of a day
// or more are prefixed with the whole days ("1 day ", "3 days "), so a long
// run never shows a wrong time.
std::string FormatRunTime(const OleDateSpan& span);

struct MarketOptimTexts {
    std::string iteration;
    std::string window; // current and best window alike
    std::string parameterCurrent, parameterBest;
    std::string objectiveCurrent, objectiveBest;
    std::string drawdownCurrent, drawdownBest;
    std::string elapsed, remaining;
};
// Parameters "%.0lf" for Fixed Size (method 0) else "%.3lf"; objectives
// "%.2lf" for Net Profit (0) and Profit Factor (2) else "%.3lf"; drawdowns
// "%.3lf"; remaining "Estimating..." until estimated, empty when not busy.
MarketOptimTexts FormatMarketOptimProgress(const OptimProgress& p, int method, int objective,
                                           bool busy);

struct PortfolioOptimTexts {
    std::string generation;
    std::string fitnessCurrent, fitnessBest;
    std::string drawdownCurrent, drawdownBest;
    std::string elapsed, remaining;
};
// Fitness "%.2lf" for Net Profit (0) else "%.3lf", drawdowns "%.3lf", all
// four "NA" until a best fitness is recorded; elapsed = now - start.
PortfolioOptimTexts FormatPortfolioOptimProgress(const PortOptProgress& p, int objective,
                                                 const OleDate& now, bool busy);

// The walk-forward window written at Optimize: 0 .. trades.
int ClampWindowLength(int length, int trades);

// Typing clamps of the portfolio dialog.
double ClampDrawdownTyped(double v); // |v|, at most 100
double ClampPercentTyped(double v);  // 0 .. 100
int ClampPopulationTyped(int v);     // at least 1
int ClampGenerationsTyped(int v);    // at least 0

} // namespace keq::tools
