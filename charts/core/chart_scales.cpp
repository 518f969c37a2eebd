/*
 * Derives axis ranges and tick positions for the equity and size panels, plus curve colours, the
 * ideal curve and new-high indexes. The axis functions share two helpers. NiceStep rounds a raw
 * span per division up to 1, 2, 5 or 10 times a power of ten, and Divisions counts how many labels
 * of a given spacing fit in a panel. The resulting AxisScale feeds EquityTicks or StepTicks, and
 * each of those stops at a tick limit or as soon as values stop rising. CurveColors spreads
 * further colours from a first one by stepping its hue through HSV.
 */
#include "charts/core/chart_scales.h"

#include <algorithm>
#include <cmath>

namespace keq {

double NiceStep(double value)
{
    // Zero, negative, NaN and infinite inputs come back unchanged.
    if (!(value > 0.0) || !std::isfinite(value))
        return value;
    // Values below 1 use a scale of 1. For example, 37 gives k 1 and scale 10; 10 and 20 are not
    // above 37, so the result is 50. The value 0.3 gives 1, and 100 gives 200, because a candidate
    // must be strictly greater.
    const int k = value >= 1.0 ? static_cast<int>(std::trunc(std::log10(value))) : 0;
    const double scale = std::pow(10.0, k);
    for (int candidate : {1, 2, 5, 10}) {
        const double s = candidate * scale;
        // A candidate more than a million times the value is refused, so a tiny value such as 1e-7
        // comes back unchanged.
        if (s > value && s - value < 1e6 * value)
            return s;
    }
    return value;
}

double Divisions(int length, double spacing)
{
    // The spacing is truncated and both it and the result are at least 1. A length of 300 with
    // spacing 45 gives 6.67.
    const double divisor = std::max(1.0, std::trunc(spacing));
    return std::max(1.0, length / divisor);
}

// With lo 950, hi 2300, a 300-pixel panel and 15-pixel labels: nY is 6.67, 1350 / 6.67 = 202.5,
// and NiceStep gives 500. The axis then runs from 500 to 2500.
AxisScale LinearEquityAxis(double lo, double hi, int panelHeight, int labelHeight)
{
    if (hi < lo)
        std::swap(lo, hi);
    // Equal bounds are widened by 1 so that the step has a span to divide.
    if (std::fabs(hi - lo) == 0.0)
        hi = lo + 1.0;
    const double nY = Divisions(panelHeight, labelHeight * 3.0);
    AxisScale axis;
    axis.step = std::max(NiceStep((hi - lo) / nY), 1.0);
    axis.min = std::floor(lo / axis.step) * axis.step;
    axis.max = std::ceil(hi / axis.step) * axis.step;
    if (axis.max <= axis.min)
        axis.max = axis.min + axis.step;
    return axis;
}

bool LogEquityAxis(double lo, double linearTop, int panelHeight, int labelHeight, AxisScale& axis)
{
    // Returns false without touching axis when lo is zero, negative or NaN.
    if (!(lo > 0.0))
        return false;
    const double nY = Divisions(panelHeight, labelHeight * 3.0);
    double b = lo;
    // The base is rounded down to its leading digit: lo 3700 gives e 3 and b 3000. An lo below 10
    // is kept as it is.
    const int e = static_cast<int>(std::trunc(std::log10(lo)));
    if (e >= 1) {
        const double p = std::pow(10.0, e);
        b = std::floor(lo / p) * p;
    }
    double s = std::max(NiceStep((linearTop - b) / nY), 1.0);
    double n = std::max(1.0, std::ceil((linearTop - b) / s));
    double t = b + n * s;
    const double height = std::max(1, panelHeight);
    // d is the log span that one label height, padded by 5%, takes on the panel. g is the value
    // gap that this height covers just below the top.
    const double d = (std::log10(t) - std::log10(b)) / height * (labelHeight * 1.05);
    const double g = t - std::pow(10.0, std::log10(t) - d);
    // When a step is smaller than that gap, the step is rebuilt from how many such gaps fit
    // between b and t.
    if (g > s) {
        const double m = std::trunc((t - b) / g);
        s = std::max(NiceStep((t - b) / std::max(1.0, m)), 1.0);
        n = std::max(1.0, std::ceil((t - b) / s));
        t = b + n * s;
    }
    // The bounds are stored as log10 values, but the step stays in plain value units.
    axis.min = std::log10(b);
    axis.max = std::log10(t);
    axis.step = s;
    return true;
}

AxisScale SizeAxis(double lo, double hi, int panelHeight, int labelHeight)
{
    // The top is at least 1. A span under 1 starts the axis at 0, and a small positive range drops
    // lo by one: lo 3 and hi 8 becomes 2 to 8.
    hi = std::max(1.0, hi);
    if (hi - lo < 1.0)
        lo = 0.0;
    else if (lo > 0.0 && hi < 10.0)
        lo -= 1.0;
    return SizeAxisOver(lo, hi, panelHeight, labelHeight);
}

AxisScale SizeAxisOver(double lo, double hi, int panelHeight, int labelHeight)
{
    const double nS = Divisions(panelHeight, labelHeight * 2.0);
    AxisScale axis;
    axis.step = std::max(NiceStep((hi - lo) / nS), 1.0);
    // Take lo 0, hi 9, a 200-pixel panel and 15-pixel labels: nS is 6.67, the step is 2, min is 0
    // and top is 10. The top is then padded 5%, so max is 10.5.
    axis.min = std::trunc(lo / axis.step) * axis.step;
    const double top = std::ceil(hi / axis.step) * axis.step;
    axis.max = axis.min + (top - axis.min) * 1.05;
    return axis;
}

double TradeStep(double min, double max, double divisions)
{
    return std::max(NiceStep((max - min) / std::max(1.0, divisions)), 1.0);
}

double DateStep(double min, double max, double divisions)
{
    const double v = (max - min) / std::max(1.0, divisions);
    if (v < 1.0) {
        // A step below one unit is rounded in thousandths: v 0.03 becomes 30, then 50, then 0.05.
        const double step = NiceStep(v * 1000.0) / 1000.0;
        // A span of a few seconds would otherwise give a step the dates
        // cannot resolve; one second is the finest a label shows.
        return std::max(step, 1.0 / 86400.0);
    }
    return NiceStep(v);
}

std::vector<double> EquityTicks(const AxisScale& axis, bool logScale, int limit)
{
    std::vector<double> ticks;
    if (!std::isfinite(axis.min) || !std::isfinite(axis.max) || !(axis.step > 0.0))
        return ticks;
    double v = axis.min;
    // The minimum is always the first tick, even when it is the only one.
    ticks.push_back(v);
    while (v < axis.max && static_cast<int>(ticks.size()) < limit) {
        double next;
        if (logScale) {
            const double m = std::pow(10.0, v);
            // Axis values are log10, and each step is added in plain value space. At a tick whose
            // value is within 0.01 of 1, the next tick is the step itself, so from 1 with step 100
            // the ticks are 1, 100, 200 and so on.
            next = std::fabs(m - 1.0) < 0.01 ? std::log10(axis.step) : std::log10(m + axis.step);
            if (std::pow(10.0, next) - std::pow(10.0, axis.max) >= 1.0)
                break;
        } else {
            next = v + axis.step;
            // A tick is refused only when it overshoots max by 1 or more.
            if (next - axis.max >= 1.0)
                break;
        }
        // This stops the loop when adding the step no longer increases a large value.
        if (!(next > v))
            break;
        v = next;
        ticks.push_back(v);
    }
    return ticks;
}

std::vector<double> StepTicks(double first, double step, double end, bool inclusive, int limit)
{
    std::vector<double> ticks;
    if (!(step > 0.0) || !std::isfinite(first) || !std::isfinite(end))
        return ticks;
    for (int i = 0; i < limit; ++i) {
        const double v = first + i * step;
        // When inclusive is true a tick equal to end is kept; otherwise it is dropped.
        if (inclusive ? v > end : v >= end)
            break;
        if (i > 0 && !(v > ticks.back()))
            break;
        ticks.push_back(v);
    }
    return ticks;
}

ColorRef HsvToColor(double hue, double saturation, double value)
{
    // The hue in degrees is split into a sextant d and a fraction f. Hue 90 with s 1 and v 1 gives
    // d 1 and x 0.5, so red, green and blue are 127, 255 and 0.
    const double a = hue / 60.0;
    const int d = static_cast<int>(std::trunc(a));
    const double f = a - d;
    const double c = value * saturation;
    const double x = (d % 2 == 0) ? c * f : c * (1.0 - f);
    const double m = value - c;
    double r = 0, g = 0, b = 0;
    switch (d) {
        case 0:
            r = c, g = x, b = 0;
            break;
        case 1:
            r = x, g = c, b = 0;
            break;
        case 2:
            r = 0, g = c, b = x;
            break;
        case 3:
            r = 0, g = x, b = c;
            break;
        case 4:
            r = x, g = 0, b = c;
            break;
        case 5:
            r = c, g = 0, b = x;
            break;
        default:
            r = g = b = 0;
            break;
    }
    auto channel = [m](double comp) {
        return static_cast<int>(std::trunc((comp + m) * 255.0)) & 0xFF;
    };
    return MakeColorRef(channel(r), channel(g), channel(b));
}

void ColorToHsv(ColorRef color, double& hue, double& saturation, double& value)
{
    // Red is the low byte of the colour. 0x0000FF gives r 1, hue 0, saturation 1 and value 1.
    const double r = (color & 0xFF) / 255.0;
    const double g = ((color >> 8) & 0xFF) / 255.0;
    const double b = ((color >> 16) & 0xFF) / 255.0;
    value = std::max({r, g, b});
    const double delta = value - std::min({r, g, b});
    // A colour whose channels are all but equal counts as grey, with hue and saturation 0.
    if (delta < 1.1754943508222875e-38) {
        saturation = 0.0;
        hue = 0.0;
        return;
    }
    saturation = delta / value;
    double h;
    if (r == value)
        h = (g - b) / delta;
    else if (g == value)
        h = (b - r) / delta + 2.0;
    else
        h = (r - g) / delta + 4.0;
    hue = h * 60.0;
    if (hue < 0.0)
        hue += 360.0;
}

double StepHueFraction(double t)
{
    // Adds a fixed fraction and wraps the result back into [0, 1).
    t += 0.618033988749895;
    if (t >= 1.0)
        t -= 1.0;
    return t;
}

std::vector<ColorRef> CurveColors(ColorRef first, int count)
{
    std::vector<ColorRef> colors;
    if (count <= 0)
        return colors;
    double h, s, v;
    ColorToHsv(first, h, s, v);
    double t = h / 360.0;
    // The first colour is kept exactly as given. A count of zero or less gives an empty list.
    colors.push_back(first);
    for (int i = 1; i < count; ++i) {
        // A saturation or value below 0.15 is raised once and stays raised, so even a grey first
        // colour yields coloured successors.
        if (s < 0.15)
            s += 0.381966011250105;
        if (v < 0.15)
            v += 0.381966011250105;
        t = StepHueFraction(t);
        colors.push_back(HsvToColor(t * 360.0, s, v));
    }
    return colors;
}

// With compounding, the growth per step is the n-th root of 1 + gain / base, minus 1. Gain 1000 on
// base 10000 over 10 steps gives about 0.00958. When n or base rules this out, growth is 0.
IdealCurve::IdealCurve(bool compounding, double e0, double gain, double base, int n)
    : compounding_(compounding), e0_(e0), gain_(gain),
      growth_(compounding && n > 0 && base > 0.0 ? std::pow(1.0 + gain / base, 1.0 / n) - 1.0
                                                 : 0.0),
      n_(n)
{
}

double IdealCurve::operator()(int j) const
{
    // With no steps, every point is e0.
    if (n_ <= 0)
        return e0_;
    // Without compounding the curve is a straight line that rises by gain over n steps.
    if (!compounding_)
        return e0_ + j * gain_ / n_;
    return e0_ * std::pow(1.0 + growth_, j);
}

double IdealValue(bool compounding, double e0, double gain, double base, int j, int n)
{
    return IdealCurve(compounding, e0, gain, base, n)(j);
}

bool IsLinearSizingMethod(int32_t method)
{
    return method == 0 || method == 5 || method == 14;
}

// Index 0 is never reported, and a tie with the running high counts as a new high. Values {5, 3,
// 5, 7} give {2, 3}.
std::vector<int> NewHighIndexes(const double* values, int count)
{
    std::vector<int> out;
    if (count <= 0)
        return out;
    double high = values[0];
    for (int i = 1; i < count; ++i) {
        if (values[i] >= high) {
            high = values[i];
            out.push_back(i);
        }
    }
    return out;
}

} // namespace keq
