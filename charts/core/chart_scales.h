#pragma once
// Scale arithmetic of the equity charts: step rounding, axis ranges, tick
// sequences and the curve colours. Plain functions of numbers, so each rule
// is checked by a table of cases.
#include <cstdint>
#include <vector>

#include "charts/core/chart_format.h"

namespace keq {

// The smallest of 1, 2, 5, 10 x 10^k strictly above `value`, with
// k = trunc(log10 value) for value >= 1 and k = 0 below 1 (so 0.05 gives 1
// and 0.3 gives 1), when its distance to the value is below 10^6 x value;
// otherwise the value itself (also for 0, negative and non-finite values).
//   1234 -> 2000, 1000 -> 2000, 7 -> 10, 0.3 -> 1
double NiceStep(double value);

// Linear equity axis. nY = max(1, panelHeight / trunc(labelHeight x 3))
// divisions (the divisor at least 1, a real quotient); hi = lo + 1 when the
// span is 0; step = max(NiceStep((hi - lo) / nY), 1); the ends are lo and hi
// rounded out to whole steps, in doubles so equity beyond 32-bit integers
// keeps its axis.
struct AxisScale {
    double min = 0.0;
    double max = 1.0;
    double step = 1.0;
};
AxisScale LinearEquityAxis(double lo, double hi, int panelHeight, int labelHeight);

// Logarithmic equity axis over [lo, linearTop] (lo > 0): the bottom is lo
// rounded down to its leading digit (from 10 up), the top the bottom plus a
// whole number of money steps, widened so the top label keeps 1.05 label
// heights of room. min and max are log10 values, step is money.
// Returns false (axis untouched) when lo <= 0.
bool LogEquityAxis(double lo, double linearTop, int panelHeight, int labelHeight, AxisScale& axis);

// Number of divisions of an axis: max(1, length / max(1, trunc(spacing))).
double Divisions(int length, double spacing);

// Size axis over the data's position sizes [lo, hi]: hi at least 1; lo = 0
// when hi - lo < 1, else one lower when lo > 0 and hi < 10; step
// max(NiceStep(span / nS), 1); min truncated to a whole step; max 5 % above
// the top step.
AxisScale SizeAxis(double lo, double hi, int panelHeight, int labelHeight);
// The same over a range already widened (the portfolio widens its size
// range as it gathers it): whole steps only.
AxisScale SizeAxisOver(double lo, double hi, int panelHeight, int labelHeight);

// Trade axis step for the range [min, max] over nX divisions.
double TradeStep(double min, double max, double divisions);
// Date axis step in days: below a day the step rounds thousandths of a day.
double DateStep(double min, double max, double divisions);

// Equity tick values (in axis units: log10 on a log axis) from min while
// below max: linear steps of `step`; on a log axis the next money value is
// 10^v + step, or `step` itself from a value of about 1. A value that
// passes the top by one money unit or more ends the list. Capped at
// `limit` values and stopped when a step no longer advances.
std::vector<double> EquityTicks(const AxisScale& axis, bool logScale, int limit = 2000);

// Values min, min + step, ... while below `end` (or at most `end` with
// `inclusive`), capped at `limit` and stopped when the step cannot advance.
std::vector<double> StepTicks(double first, double step, double end, bool inclusive,
                              int limit = 4000);

// Colours. Hue in degrees, saturation and value 0..1; a COLORREF is
// red | green << 8 | blue << 16.
ColorRef HsvToColor(double hue, double saturation, double value);
void ColorToHsv(ColorRef color, double& hue, double& saturation, double& value);

// Colours of `count` curves drawn one after another from `first`: the first
// curve keeps it; each later one raises a saturation or value below 0.15 by
// 0.381966011250105 and steps the hue fraction by 0.618033988749895,
// wrapping at 1 (1.0 itself wraps to 0, so no curve turns black).
std::vector<ColorRef> CurveColors(ColorRef first, int count);
// The next curve's hue fraction: t + 0.618033988749895, less 1 from 1 on.
double StepHueFraction(double t);

// Ideal curve value at step j of n from start value e0:
//   linear:       e0 + j x D / n
//   compounding:  e0 x (1 + g)^j, g = (1 + D / base)^(1 / n) - 1 (g = 0 when base <= 0)
double IdealValue(bool compounding, double e0, double gain, double base, int j, int n);

// The same curve with its growth rate worked out once, for drawing every
// step of it: curve(j) == IdealValue(compounding, e0, gain, base, j, n).
class IdealCurve {
public:
    IdealCurve(bool compounding, double e0, double gain, double base, int n);
    double operator()(int j) const;

private:
    bool compounding_;
    double e0_, gain_, growth_;
    int n_;
};

// Position-sizing methods whose ideal curve is a straight line: Fixed
// Size, None and Constant Value.
bool IsLinearSizingMethod(int32_t method);

// Indexes 1.. of points at or above every earlier value (point 0 never).
std::vector<int> NewHighIndexes(const double* values, int count);

} // namespace keq
