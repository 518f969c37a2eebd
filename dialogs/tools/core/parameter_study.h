#pragma once
// A parameter study: the main parameter of one position-sizing method swept
// over a range on a private copy of a market system, one metric read per
// point. The sweep runs point by point so a caller can show progress and
// stop between points.
#include <atomic>
#include <functional>
#include <utility>
#include <vector>

namespace keq {
class MarketSystem;
}

namespace keq::tools {

constexpr int kStudyMetricCount = 9;
constexpr int kStudyVariableCount = 12;

const char* StudyMetricText(int index);   // "Net Profit" ... "Max % DD"
int StudyMetric(int index);               // engine metric number; 0 outside the list
const char* StudyYFormat(int index);      // printf format of the y labels
const char* StudyVariableText(int index); // "Trade Size" ... "% of Max DD"
int StudyMethod(int index);               // PSMethod; 0 outside the list

// Default x range of a variable; some follow the copy's starting equity and
// "Delta (Gen Ratio)" its Generalized Ratio exponent. Outside the list 0..500.
std::pair<double, double> DefaultStudyRange(int variable, const MarketSystem& system);

// x_i = min + (max - min) i / (n - 1); n = 1 gives the middle of the range.
double StudyX(double minimum, double maximum, int i, int n);

// The x axis: low..high in increasing order, "%.2f" labels for a range
// narrower than 10, else "%.0f".
struct StudyAxis {
    double low = 0.0;
    double high = 0.0;
    const char* format = "%.0f";
};
StudyAxis StudyXAxis(double minimum, double maximum);

struct StudyPoint {
    double x = 0.0; // the parameter the run used (after the engine's limits)
    double y = 0.0;
};

// Runs the sweep on `system` (the caller's private copy): the method of the
// variable with the user's parameters, the second and third parameters as
// the copy holds them for that method; an equity run per point, or a Monte
// Carlo analysis (simulation 1). onPoint(i, point) after each point; a set
// cancel flag stops between points (and inside a Monte Carlo analysis), the
// points already computed kept. Returns the points computed.
std::vector<StudyPoint> RunParameterStudy(MarketSystem& system, int variable, int metricIndex,
                                          double minimum, double maximum, int points,
                                          int simulation, const std::atomic<int>* cancel,
                                          const std::function<void(int, StudyPoint)>& onPoint);

} // namespace keq::tools
