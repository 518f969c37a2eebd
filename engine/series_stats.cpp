/*
 * Computes moving averages of an equity point series, in which s[last + 1] is the newest point and
 * s[0] is never read, and the mean and sample standard deviation of a plain array. MovingAverage
 * picks the simple, weighted or one of the two smoothed averages by type and recomputes from
 * scratch on every call. RunningMovingAverage keeps its state between calls (the three smoothed
 * levels, or the plain and weighted window sums) and continues from the previous answer when a
 * call extends it over the same series. Both paths step through the same Smooth helper and the
 * same summation order, so the smoothed averages and short windows give identical bits.
 */
#include "engine/series_stats.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/analysis.h"

namespace keq {

namespace {

// Point k of the series exists for the average at `last` when last + 1 lies
// inside it; every average reads no further.
bool HasPoint(std::span<const double> series, int32_t last)
{
    // With size 5, last 3 passes (4 < 5) and last 4 fails, because s[5] does not exist.
    return last >= 0 && static_cast<std::size_t>(last) + 1 < series.size();
}

double SmoothingFactor(int32_t length)
{
    // L = 9 gives f = 0.2, so each new point moves the average a fifth of the way toward itself.
    return 2.0 / (static_cast<double>(length) + 1.0);
}

// One step of the exponential recurrence; the running class and the
// one-shot functions share it so that both give identical bits.
inline double Smooth(double e, double x, double f)
{
    // Written in exactly this form in both paths; a rearranged formula would round differently and
    // break the bit match.
    return e + (x - e) * f;
}

bool IsSmoothed(int32_t type)
{
    return type == kMovingAverageExponential || type == kMovingAverageTriple;
}

int32_t WeightedMovingAverage(std::span<const double> series, int32_t last, int32_t length,
                              double& value)
{
    // a >= L - 1 keeps the first index a - L + 2 at 1 or above, so s[0] stays out; L = 3, a = 2
    // reads s[1..3].
    if (length <= 0 || last < length - 1 || !HasPoint(series, last))
        return 0;
    const std::size_t first = static_cast<std::size_t>(last - length + 2);
    double sum = 0.0;
    for (int32_t i = 1; i <= length; ++i)
        sum += static_cast<double>(i) * series[first + i - 1];
    // The weights 1..L sum to L (L + 1) / 2, which is 6 for L = 3; the newest point s[a + 1]
    // carries weight L.
    const double weights = static_cast<double>(length) * (static_cast<double>(length) + 1.0) / 2.0;
    value = sum / weights;
    return 1;
}

int32_t SmoothedMovingAverage(int32_t type, std::span<const double> series, int32_t last,
                              int32_t length, double& value)
{
    if (length < 0 || !HasPoint(series, last))
        return 0;
    const double f = SmoothingFactor(length);
    // Seeding with s[1] and looping from k = 2 means that at last = 0 the value is s[1] itself.
    double e1 = series[1];
    double e2 = e1;
    double e3 = e1;
    const std::size_t end = static_cast<std::size_t>(last) + 1;
    if (type == kMovingAverageExponential) {
        for (std::size_t k = 2; k <= end; ++k)
            e1 = Smooth(e1, series[k], f);
        value = e1;
    } else {
        // The order matters: e2 reads the e1 of this step and e3 reads the e2 of this step.
        for (std::size_t k = 2; k <= end; ++k) {
            e1 = Smooth(e1, series[k], f);
            e2 = Smooth(e2, e1, f);
            e3 = Smooth(e3, e2, f);
        }
        value = e3;
    }
    return 1;
}

} // namespace

int32_t SimpleMovingAverage(std::span<const double> series, int32_t last, int32_t length,
                            double& value)
{
    if (length <= 0 || last < length - 1 || !HasPoint(series, last))
        return 0;
    // L = 4, a = 5 gives first = 3 and end = 6, so the window is s[3..6], four points.
    const std::size_t first = static_cast<std::size_t>(last - length + 2);
    const std::size_t end = static_cast<std::size_t>(last) + 1;
    double sum = 0.0;
    for (std::size_t k = first; k <= end; ++k)
        sum += series[k];
    value = sum / static_cast<double>(length);
    return 1;
}

int32_t MovingAverage(int32_t type, std::span<const double> series, int32_t last, int32_t length,
                      double& value)
{
    switch (type) {
        case kMovingAverageExponential:
        case kMovingAverageTriple:
            return SmoothedMovingAverage(type, series, last, length, value);
        case kMovingAverageWeighted:
            return WeightedMovingAverage(series, last, length, value);
        default:
            // Any type outside 1..3 is treated as simple.
            return SimpleMovingAverage(series, last, length, value);
    }
}

int32_t MovingAverage(const Analysis& settings, std::span<const double> series, int32_t last,
                      int32_t length, double& value)
{
    return MovingAverage(settings.maType, series, last, length, value);
}

int32_t RunningMovingAverage::Value(int32_t type, std::span<const double> series, int32_t last,
                                    int32_t length, double& value)
{
    if (!IsSmoothed(type))
        return WindowValue(type, series, last, length, value);
    if (length < 0 || !HasPoint(series, last))
        return 0;
    // The smoothed path reproduces MovingAverage exactly, so its error bound is zero.
    bound_ = 0.0;

    // Comparing only the first point and the previous last point is a cheap guard; a change to any
    // other consumed point goes unseen. The same size_ and a valid last_ keep the read of s[last_
    // + 1] inside the series.
    const bool resume = last_ >= 0 && last >= last_ && type == type_ && length == length_ &&
        series.data() == data_ && series.size() == size_ && series[1] == firstPoint_ &&
        series[static_cast<std::size_t>(last_) + 1] == lastPoint_;
    if (!resume) {
        data_ = series.data();
        size_ = series.size();
        type_ = type;
        length_ = length;
        // last_ = 0 with every level set to s[1] means the state covers s[1] only, so the loop
        // below starts at k = 2.
        last_ = 0;
        firstPoint_ = series[1];
        e1_ = e2_ = e3_ = firstPoint_;
    }
    const double f = SmoothingFactor(length);
    const std::size_t end = static_cast<std::size_t>(last) + 1;
    if (type == kMovingAverageExponential) {
        // When last equals last_ the loop does not run and the previous value is returned
        // unchanged.
        for (std::size_t k = static_cast<std::size_t>(last_) + 2; k <= end; ++k)
            e1_ = Smooth(e1_, series[k], f);
    } else {
        for (std::size_t k = static_cast<std::size_t>(last_) + 2; k <= end; ++k) {
            e1_ = Smooth(e1_, series[k], f);
            e2_ = Smooth(e2_, e1_, f);
            e3_ = Smooth(e3_, e2_, f);
        }
    }
    last_ = last;
    lastPoint_ = series[end];
    value = type == kMovingAverageExponential ? e1_ : e3_;
    return 1;
}

// Sums the window ending at s[last + 1] in the order the one-shot averages
// use, so the value that follows has their bits.
void RunningMovingAverage::SumWindow(std::span<const double> series, int32_t last, int32_t length)
{
    const std::size_t first = static_cast<std::size_t>(last - length + 2);
    double sum = 0.0;
    double weighted = 0.0;
    double maxAbs = 0.0;
    for (int32_t i = 1; i <= length; ++i) {
        const double x = series[first + static_cast<std::size_t>(i) - 1];
        sum += x;
        weighted += static_cast<double>(i) * x;
        maxAbs = std::max(maxAbs, std::fabs(x));
    }
    sum_ = sum;
    weightedSum_ = weighted;
    maxAbs_ = maxAbs;
    advances_ = 0;
    bound_ = 0.0;
}

int32_t RunningMovingAverage::WindowValue(int32_t type, std::span<const double> series,
                                          int32_t last, int32_t length, double& value)
{
    bound_ = 0.0;
    // This path leaves the running state untouched, so a later long-window call does not resume
    // from it.
    if (length <= kDirectWindow)
        return MovingAverage(type, series, last, length, value);
    if (last < length - 1 || !HasPoint(series, last))
        return 0;

    const bool resume = last_ >= 0 && last >= last_ && type == type_ && length == length_ &&
        series.data() == data_ && series.size() == size_ && series[1] == firstPoint_ &&
        series[static_cast<std::size_t>(last_) + 1] == lastPoint_;
    const int64_t steps = resume ? int64_t{last} - last_ : 0;
    // A direct sum every L advances keeps the drift bounded at O(1)
    // amortised cost; a non-finite sum is never carried forward, since
    // inf - inf would outlive the point that caused it.
    if (!resume || advances_ + steps > length || !std::isfinite(sum_) ||
        !std::isfinite(weightedSum_)) {
        data_ = series.data();
        size_ = series.size();
        type_ = type;
        length_ = length;
        firstPoint_ = series[1];
        SumWindow(series, last, length);
    } else {
        const double len = static_cast<double>(length);
        // W takes the old S before S advances. For L = 2, S = x1 + x2 and W = x1 + 2 x2; x3 joins
        // and W becomes x2 + 2 x3.
        for (int32_t a = last_; a < last; ++a) {
            const double in = series[static_cast<std::size_t>(a) + 2];
            const double out = series[static_cast<std::size_t>(a - length + 2)];
            weightedSum_ += len * in - sum_;
            sum_ += in - out;
            maxAbs_ = std::max(maxAbs_, std::fabs(in));
        }
        // The check above keeps advances_ + steps within length, so the narrowing cast cannot
        // overflow.
        advances_ += static_cast<int32_t>(steps);
        // Rounding of the direct sum and of up to L advances, each step
        // rounding at most a few ulps of a window sum, with room to spare:
        //   |running - direct| <= 16 (L + 2) eps max|s[k]|
        if (advances_ > 0)
            bound_ = 16.0 * (len + 2.0) * std::numeric_limits<double>::epsilon() * maxAbs_;
    }
    last_ = last;
    lastPoint_ = series[static_cast<std::size_t>(last) + 1];
    const double l = static_cast<double>(length);
    value = type == kMovingAverageWeighted ? weightedSum_ / (l * (l + 1.0) / 2.0) : sum_ / l;
    return 1;
}

double SeriesMean(const double* values, int32_t count)
{
    // A null pointer or a non-positive count gives 0 rather than dividing by zero.
    if (values == nullptr || count <= 0)
        return 0.0;
    double sum = 0.0;
    for (int32_t i = 0; i < count; ++i)
        sum += values[i];
    return sum / static_cast<double>(count);
}

double SampleStdDev(const double* values, int32_t count)
{
    if (values == nullptr || count < 2)
        return 0.0;
    // The mean is computed first and the squared deviations are summed around it, with n - 1 as
    // the divisor; count >= 2 keeps that divisor positive.
    const double mean = SeriesMean(values, count);
    double squares = 0.0;
    for (int32_t i = 0; i < count; ++i) {
        const double d = values[i] - mean;
        squares += d * d;
    }
    return std::sqrt(squares / static_cast<double>(count - 1));
}

} // namespace keq
