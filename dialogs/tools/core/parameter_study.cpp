/*
 * Maps the list indexes of the study dialog to texts, engine metric numbers, y-label formats and
 * position-sizing methods, and sweeps one method's main parameter. Any index outside a list falls
 * back to an empty text, 0 or "%.0f". RunParameterStudy writes the chosen method into the system's
 * analysis, switches off optimum and sliding-window sizing, then for each x from StudyX sets the
 * parameters, runs an equity calculation or a Monte Carlo analysis, and reads the metric from the
 * matching statistics. Because it overwrites the system's settings, the system passed in must be
 * one the caller may change.
 */
#include "dialogs/tools/core/parameter_study.h"

#include <algorithm>
#include <cmath>

#include "engine/market_system.h"
#include "engine/ps_method.h"

namespace keq::tools {

namespace {

// One entry of the metric list: its text, the engine metric number read from the statistics, and
// the printf format of the y labels.
struct MetricItem {
    const char* text;
    int metric;
    const char* format;
};
constexpr MetricItem kMetrics[kStudyMetricCount] = {
    {"Net Profit", 0, "%.0f"},    {"Ave % Trade", 29, "%.2f"},  {"Profit Factor", 3, "%.3f"},
    {"Ret/DD Ratio", 52, "%.2f"}, {"Sharpe Ratio", 57, "%.3f"}, {"Mod Sharpe Ratio", 56, "%.3f"},
    {"Ave Shares", 34, "%.0f"},   {"Max Shares", 32, "%.0f"},   {"Max % DD", 36, "%.2f"},
};

// One entry of the variable list: its text and the position-sizing method it sweeps.
struct VariableItem {
    const char* text;
    int method;
};
constexpr VariableItem kVariables[kStudyVariableCount] = {
    {"Trade Size", kPSFixedSize},          {"Pos Value", kPSConstantValue},
    {"Fixed Eqty Amount", kPSFixedAmount}, {"Volatility (%)", kPSPercentVolatility},
    {"Fixed Fraction (%)", kPSFixedRisk},  {"Profit Risk (%)", kPSProfitRisk},
    {"Delta (Fix Ratio)", kPSFixedRatio},  {"Delta (Gen Ratio)", kPSGeneralizedRatio},
    {"Margin (%)", kPSMarginTarget},       {"Leverage", kPSLeverageTarget},
    {"% of Equity", kPSPercentEquity},     {"% of Max DD", kPSMaxDrawdown},
};

bool InList(int i, int n)
{
    return i >= 0 && i < n;
}

double MetricValue(const PerfStats& stats, int id)
{
    // An id outside the statistics vector reads as 0.0.
    return id >= 0 && static_cast<std::size_t>(id) < stats.values.size()
        ? stats.values[static_cast<std::size_t>(id)]
        : 0.0;
}

} // namespace

const char* StudyMetricText(int i)
{
    return InList(i, kStudyMetricCount) ? kMetrics[i].text : "";
}
int StudyMetric(int i)
{
    return InList(i, kStudyMetricCount) ? kMetrics[i].metric : 0;
}
const char* StudyYFormat(int i)
{
    return InList(i, kStudyMetricCount) ? kMetrics[i].format : "%.0f";
}
const char* StudyVariableText(int i)
{
    return InList(i, kStudyVariableCount) ? kVariables[i].text : "";
}
int StudyMethod(int i)
{
    return InList(i, kStudyVariableCount) ? kVariables[i].method : 0;
}

// Example: with a starting equity of 100000, "Pos Value" runs 1..1000000 and "Fixed Eqty Amount"
// runs 1..100000. "Delta (Gen Ratio)" goes up to twice the Generalized Ratio's second parameter
// times the equity.
std::pair<double, double> DefaultStudyRange(int variable, const MarketSystem& system)
{
    const double equity = system.analysis.startingEquity;
    switch (variable) {
        case 0:
            return {0, 500};
        case 1:
            return {1, 10 * equity};
        case 2:
            return {1, equity};
        case 3:
            return {0, 100};
        case 4:
            return {0, 100};
        case 5:
            return {0, 100};
        case 6:
            return {1, equity};
        case 7:
            return {1, 2 * system.analysis.GetPSParam(kPSGeneralizedRatio, 2) * equity};
        case 8:
            return {0, 100};
        case 9:
            return {1, 20};
        case 10:
            return {0, 100};
        case 11:
            return {50, 500};
        default:
            return {0, 500};
    }
}

double StudyX(double minimum, double maximum, int i, int n)
{
    // One point has no spacing, so it sits in the middle, which also avoids dividing by n - 1 = 0.
    // Example: 0..100 with n = 5 gives i = 2 at 50.
    if (n < 2)
        return minimum + (maximum - minimum) * 0.5;
    return minimum + (maximum - minimum) * i / (n - 1);
}

StudyAxis StudyXAxis(double minimum, double maximum)
{
    StudyAxis a;
    a.low = std::min(minimum, maximum);
    a.high = std::max(minimum, maximum);
    // The format follows the width of the range. For example, 0..5 gets "%.2f" and 0..500 gets
    // "%.0f".
    a.format = a.high - a.low < 10 ? "%.2f" : "%.0f";
    return a;
}

std::vector<StudyPoint> RunParameterStudy(MarketSystem& system, int variable, int metricIndex,
                                          double minimum, double maximum, int points,
                                          int simulation, const std::atomic<int>* cancel,
                                          const std::function<void(int, StudyPoint)>& onPoint)
{
    Analysis& a = system.analysis;
    const int method = StudyMethod(variable);
    a.psMethod = method;
    double p2 = 0.0, p3 = 0.0;
    // Only these methods take a second and third parameter from the system. They are read once so
    // that every point keeps them while the first parameter moves. Other methods pass 0 for both.
    if (method == kPSFixedRatio || method == kPSGeneralizedRatio || method == kPSProfitRisk) {
        p2 = a.GetPSParam(method, 2);
        p3 = a.GetPSParam(method, 3);
    }
    // Both are switched off so that each run uses the x just set, not an optimum or a window
    // result.
    a.useOptimum = 0;
    a.useSlidingWindow = 0;
    const int metric = StudyMetric(metricIndex);

    std::vector<StudyPoint> out;
    out.reserve(static_cast<std::size_t>(std::max(points, 0)));
    for (int i = 0; i < points; ++i) {
        // The cancel flag is checked before each point, so a stop keeps the points already pushed.
        if (cancel && cancel->load())
            break;
        const double x = StudyX(minimum, maximum, i, points);
        a.SetPSParams(x, p2, p3);
        // The engine's own cancel is cleared before every run. The caller's atomic flag is a
        // separate flag, checked before and after the run.
        system.cancel = 0;
        if (simulation == 1) {
            system.RunMonteCarlo();
        } else {
            int32_t sizingError = 0;
            system.CalcEquity(sizingError);
        }
        // A Monte Carlo analysis stopped by Cancel describes no point.
        if (cancel && cancel->load())
            break;
        StudyPoint p;
        // x is read back from the engine rather than taken from StudyX, so the point records the
        // parameter the run actually used.
        p.x = a.GetPSParam(method, 1);
        // A Monte Carlo run reads its own statistics; an equity run reads the all-trades
        // statistics.
        p.y = MetricValue(simulation == 1 ? a.statsMonteCarlo : a.statsAll, metric);
        out.push_back(p);
        if (onPoint)
            onPoint(i, p);
    }
    return out;
}

} // namespace keq::tools
