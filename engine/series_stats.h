#pragma once
// Moving averages of an equity point series and the mean and sample
// standard deviation of a list of values. The trade rules, the statistics
// pass, the charts and the reports share these, so every caller sees the
// same numbers.
//
// Point series. s[0] is the starting equity and s[k + 1] the equity after
// position k. An average "at last = a" is the average of the points that end
// at s[a + 1]; s[0] never takes part. A value exists only when the points it
// needs lie inside the series, so a short series gives "no value" rather
// than a read past its end.
#include <cstddef>
#include <cstdint>
#include <span>

namespace keq {

class Analysis;

// Average types as the crossover settings store them (Analysis::maType).
enum MovingAverageType : int32_t {
    kMovingAverageSimple = 0,
    kMovingAverageExponential = 1,
    kMovingAverageWeighted = 2,
    kMovingAverageTriple = 3, // "TRIX": the triple-smoothed level
};

// Simple average of the `length` points ending at s[a + 1]:
//   value = (1 / L) x sum_{k = a-L+2}^{a+1} s[k]
// Needs L > 0 and a >= L - 1. Returns 1 with the value, else 0.
int32_t SimpleMovingAverage(std::span<const double> series, int32_t last, int32_t length,
                            double& value);

// The average of the given type at last = a, length L; returns 1 with the
// value, else 0 (value untouched). With f = 2 / (L + 1):
//   simple (0, and any type other than 1..3): SimpleMovingAverage
//   exponential (1), needs a >= 0 and L >= 0:
//       e = s[1];  e <- e + (s[k] - e) x f  for k = 2 .. a+1
//   weighted (2), needs L > 0 and a >= L - 1, newest heaviest:
//       value = sum_{i=1}^{L} i x s[a-L+1+i] / (L (L + 1) / 2)
//   triple-smoothed (3), needs a >= 0 and L >= 0: three chained
//       exponential averages seeded with s[1], updated in this order for
//       k = 2 .. a+1:  e1 <- e1 + (s[k] - e1) f,  e2 <- e2 + (e1 - e2) f,
//       e3 <- e3 + (e2 - e3) f;  value = e3 (a level, not a rate of change)
int32_t MovingAverage(int32_t type, std::span<const double> series, int32_t last, int32_t length,
                      double& value);
// The same with the type taken from settings.maType.
int32_t MovingAverage(const Analysis& settings, std::span<const double> series, int32_t last,
                      int32_t length, double& value);

// MovingAverage for a caller that asks at a last point that mostly moves
// forward over one series (the crossover rule during an equity run, the
// line of a chart), so a whole walk costs O(points) instead of
// O(points x length). The exponential and triple-smoothed averages continue
// from the previous answer and give the bits of MovingAverage. The simple
// and weighted averages of a window longer than kDirectWindow advance
// running sums; on moving from last = a to a + 1 with x_new = s[a + 2] and
// x_out = s[a - L + 2]:
//   W <- W + L x_new - S,   S <- S + x_new - x_out
// (S the plain and W the weighted window sum). Those sums are recomputed
// directly on every start and after every L advances, so the drift never
// builds up and the cost stays O(1) amortised; between recomputations the
// value may differ from MovingAverage in its last bits, by at most
// ErrorBound(). A short window is always summed directly (as cheap as the
// bookkeeping) and so matches MovingAverage exactly.
// It starts again from scratch when the last point moves back, when the
// series, type or length differ, or when the first point or the previous
// last point no longer hold the values it read. A caller whose series may
// have been rewritten in between must call Reset, since a change elsewhere
// in the consumed points cannot be seen cheaply.
class RunningMovingAverage {
public:
    static constexpr int32_t kDirectWindow = 16;

    int32_t Value(int32_t type, std::span<const double> series, int32_t last, int32_t length,
                  double& value);
    // A bound on |value - MovingAverage(...)| for the last value returned:
    // 0 when that value has the bits of MovingAverage. A caller whose
    // decision turns on a comparison within this distance recomputes.
    double ErrorBound() const { return bound_; }
    void Reset() { *this = RunningMovingAverage{}; }

private:
    int32_t WindowValue(int32_t type, std::span<const double> series, int32_t last, int32_t length,
                        double& value);
    void SumWindow(std::span<const double> series, int32_t last, int32_t length);

    const double* data_ = nullptr;
    std::size_t size_ = 0;
    int32_t type_ = -1;
    int32_t length_ = -1;
    int32_t last_ = -1;       // the state covers s[1 .. last_ + 1]; -1 none
    double firstPoint_ = 0.0; // s[1] and s[last_ + 1] as they were read
    double lastPoint_ = 0.0;
    double e1_ = 0.0;
    double e2_ = 0.0;
    double e3_ = 0.0;
    double sum_ = 0.0; // window sums of the simple and weighted averages
    double weightedSum_ = 0.0;
    double maxAbs_ = 0.0;  // largest |s[k]| read since the last direct sum
    int32_t advances_ = 0; // advances since the last direct sum
    double bound_ = 0.0;
};

// Arithmetic mean of values[0 .. count-1]:  (1 / n) x sum x_i.
// 0 when count <= 0.
double SeriesMean(const double* values, int32_t count);

// Sample standard deviation of values[0 .. count-1]:
//   sqrt( sum (x_i - mean)^2 / (n - 1) )
// 0 when count < 2.
double SampleStdDev(const double* values, int32_t count);

} // namespace keq
