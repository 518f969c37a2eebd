#include "engine/series_stats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "engine/analysis.h"

namespace keq {
namespace {

// Point 0 is the starting equity, which no average may read: a huge value
// there shows at once in any result.
const std::vector<double> kSeries = {1e9, 10, 20, 40, 30, 60};

struct AverageCase {
    const char* name;
    int32_t type;
    int32_t last;
    int32_t length;
    int32_t exists;
    double value;
};

// Hand-worked on kSeries. Exponential and triple-smoothed with length 3 use
// f = 0.5, so every step is exact:
//   e1: 10, 15, 27.5, 28.75, 44.375
//   e2: 10, 12.5, 20, 24.375, 34.375
//   e3: 10, 11.25, 15.625, 20, 27.1875
const AverageCase kAverageCases[] = {
    {"simple", kMovingAverageSimple, 4, 3, 1, 130.0 / 3.0},
    {"simple shortest window", kMovingAverageSimple, 2, 3, 1, 70.0 / 3.0},
    {"simple too few points", kMovingAverageSimple, 1, 3, 0, 0},
    {"simple length 1 is the point", kMovingAverageSimple, 0, 1, 1, 10},
    {"simple length 0", kMovingAverageSimple, 4, 0, 0, 0},
    {"simple negative length", kMovingAverageSimple, 4, -2, 0, 0},
    {"unknown type is simple", 7, 4, 3, 1, 130.0 / 3.0},
    {"negative type is simple", -1, 4, 2, 1, 45},
    {"weighted newest heaviest", kMovingAverageWeighted, 4, 3, 1, 280.0 / 6.0},
    {"weighted too few points", kMovingAverageWeighted, 1, 3, 0, 0},
    {"weighted length 1", kMovingAverageWeighted, 3, 1, 1, 30},
    {"weighted length 0", kMovingAverageWeighted, 3, 0, 0, 0},
    {"exponential", kMovingAverageExponential, 4, 3, 1, 44.375},
    {"exponential at the first point", kMovingAverageExponential, 0, 3, 1, 10},
    {"exponential length 0 uses f = 2", kMovingAverageExponential, 1, 0, 1, 30},
    {"exponential negative length", kMovingAverageExponential, 4, -1, 0, 0},
    {"exponential before any point", kMovingAverageExponential, -1, 3, 0, 0},
    {"triple-smoothed level", kMovingAverageTriple, 4, 3, 1, 27.1875},
    {"triple-smoothed at point 2", kMovingAverageTriple, 1, 3, 1, 11.25},
    {"triple-smoothed at the first point", kMovingAverageTriple, 0, 3, 1, 10},
    {"triple-smoothed negative length", kMovingAverageTriple, 4, -1, 0, 0},
    {"past the series end (simple)", kMovingAverageSimple, 5, 3, 0, 0},
    {"past the series end (exponential)", kMovingAverageExponential, 5, 3, 0, 0},
    {"past the series end (weighted)", kMovingAverageWeighted, 5, 3, 0, 0},
    {"past the series end (triple)", kMovingAverageTriple, 9, 3, 0, 0},
};

TEST(MovingAverage, ValuesAndAvailabilityByType)
{
    for (const AverageCase& c : kAverageCases) {
        SCOPED_TRACE(c.name);
        const double sentinel = -12345.0;
        double value = sentinel;
        EXPECT_EQ(MovingAverage(c.type, kSeries, c.last, c.length, value), c.exists);
        if (c.exists)
            EXPECT_DOUBLE_EQ(value, c.value);
        else
            EXPECT_EQ(value, sentinel);

        // The running form agrees bit for bit from a fresh start.
        RunningMovingAverage running;
        double runningValue = sentinel;
        EXPECT_EQ(running.Value(c.type, kSeries, c.last, c.length, runningValue), c.exists);
        if (c.exists) {
            EXPECT_EQ(runningValue, value);
        }
    }
}

TEST(MovingAverage, TypeComesFromTheSettings)
{
    Analysis settings;
    double value = 0;
    settings.maType = kMovingAverageWeighted;
    ASSERT_EQ(MovingAverage(settings, kSeries, 4, 3, value), 1);
    EXPECT_DOUBLE_EQ(value, 280.0 / 6.0);
    settings.maType = kMovingAverageTriple;
    ASSERT_EQ(MovingAverage(settings, kSeries, 4, 3, value), 1);
    EXPECT_DOUBLE_EQ(value, 27.1875);
}

TEST(MovingAverage, SimpleFunctionMatchesTypeZero)
{
    double a = 0, b = 0;
    ASSERT_EQ(SimpleMovingAverage(kSeries, 3, 2, a), 1);
    ASSERT_EQ(MovingAverage(kMovingAverageSimple, kSeries, 3, 2, b), 1);
    EXPECT_DOUBLE_EQ(a, 35.0);
    EXPECT_EQ(a, b);
    EXPECT_EQ(SimpleMovingAverage({}, 0, 1, a), 0);
    // A series holding only the start has no point to average.
    EXPECT_EQ(SimpleMovingAverage(std::vector<double>{5.0}, 0, 1, a), 0);
}

// A curve with fractions that do not round evenly, so any difference in the
// order of operations between the running and one-shot forms would show.
std::vector<double> IrregularCurve(int count)
{
    std::vector<double> s(static_cast<std::size_t>(count) + 1);
    s[0] = 100000.0;
    double e = 100000.0;
    for (int k = 1; k <= count; ++k) {
        e += std::sin(k * 0.7) * 1234.567 + (k % 3 == 0 ? -321.123 : 97.31);
        s[static_cast<std::size_t>(k)] = e;
    }
    return s;
}

TEST(RunningMovingAverage, WalkingForwardMatchesOneShotExactly)
{
    const std::vector<double> s = IrregularCurve(200);
    for (int32_t type : {kMovingAverageExponential, kMovingAverageTriple, kMovingAverageSimple,
                         kMovingAverageWeighted}) {
        SCOPED_TRACE(type);
        RunningMovingAverage running;
        // Forward with repeats and jumps, as exits arrive during a run.
        for (int32_t last : {0, 0, 1, 2, 2, 7, 8, 50, 51, 199}) {
            double expected = 0, got = 0;
            const int32_t e = MovingAverage(type, s, last, 10, expected);
            ASSERT_EQ(running.Value(type, s, last, 10, got), e);
            if (e) {
                EXPECT_EQ(got, expected) << "last " << last;
            }
        }
        // Moving back starts again.
        double expected = 0, got = 0;
        ASSERT_EQ(MovingAverage(type, s, 30, 10, expected), 1);
        ASSERT_EQ(running.Value(type, s, 30, 10, got), 1);
        EXPECT_EQ(got, expected);
    }
}

TEST(RunningMovingAverage, StartsAgainWhenSettingsOrSeriesChange)
{
    std::vector<double> s = IrregularCurve(60);
    RunningMovingAverage running;
    double v = 0, expected = 0;
    ASSERT_EQ(running.Value(kMovingAverageExponential, s, 20, 5, v), 1);

    // Another length, another type.
    ASSERT_EQ(running.Value(kMovingAverageExponential, s, 30, 9, v), 1);
    MovingAverage(kMovingAverageExponential, s, 30, 9, expected);
    EXPECT_EQ(v, expected);
    ASSERT_EQ(running.Value(kMovingAverageTriple, s, 40, 9, v), 1);
    MovingAverage(kMovingAverageTriple, s, 40, 9, expected);
    EXPECT_EQ(v, expected);

    // Another series of the same length.
    const std::vector<double> other = IrregularCurve(60);
    std::vector<double> shifted = other;
    for (double& x : shifted)
        x += 10.0;
    ASSERT_EQ(running.Value(kMovingAverageTriple, shifted, 50, 9, v), 1);
    MovingAverage(kMovingAverageTriple, shifted, 50, 9, expected);
    EXPECT_EQ(v, expected);

    // The same buffer rewritten (as a new first pass does): the first point
    // differs, so it starts again.
    for (double& x : shifted)
        x *= 2.0;
    ASSERT_EQ(running.Value(kMovingAverageTriple, shifted, 55, 9, v), 1);
    MovingAverage(kMovingAverageTriple, shifted, 55, 9, expected);
    EXPECT_EQ(v, expected);

    // Rewritten only inside the consumed points: Reset is the caller's duty.
    shifted[20] += 5000.0;
    running.Reset();
    ASSERT_EQ(running.Value(kMovingAverageTriple, shifted, 58, 9, v), 1);
    MovingAverage(kMovingAverageTriple, shifted, 58, 9, expected);
    EXPECT_EQ(v, expected);
}

// A long curve of random moves around a level far from zero, with flat
// stretches (runs of equal points) and rare large jumps, so that running
// sums see cancellation and ties.
std::vector<double> RandomCurve(uint32_t seed, int count)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> move(-2500.0, 2600.0);
    std::uniform_int_distribution<int> kind(0, 29);
    std::vector<double> s(static_cast<std::size_t>(count) + 1);
    s[0] = 1e12; // the start is never averaged
    double e = 3.0e6 / 7.0;
    int flat = 0;
    for (int k = 1; k <= count; ++k) {
        if (flat > 0) {
            --flat;
        } else {
            const int c = kind(gen);
            if (c == 0)
                flat = 5 + c + static_cast<int>(gen() % 80);
            e += c == 1 ? move(gen) * 40.0 : move(gen);
        }
        s[static_cast<std::size_t>(k)] = e;
    }
    return s;
}

bool IsSmoothedType(int32_t type)
{
    return type == kMovingAverageExponential || type == kMovingAverageTriple;
}

TEST(RunningMovingAverage, LongRandomWalksStayWithinTheirBoundOfTheDirectValue)
{
    const int count = 4000;
    for (uint32_t seed : {1u, 2u, 3u}) {
        const std::vector<double> s = RandomCurve(seed, count);
        double largest = 0;
        for (std::size_t k = 1; k < s.size(); ++k)
            largest = std::max(largest, std::fabs(s[k]));
        for (int32_t type :
             {int32_t{kMovingAverageSimple}, int32_t{kMovingAverageExponential},
              int32_t{kMovingAverageWeighted}, int32_t{kMovingAverageTriple}, int32_t{7}}) {
            for (int32_t length : {1, 3, RunningMovingAverage::kDirectWindow,
                                   RunningMovingAverage::kDirectWindow + 1, 40, 333}) {
                SCOPED_TRACE(testing::Message()
                             << "seed " << seed << " type " << type << " length " << length);
                const bool exact =
                    IsSmoothedType(type) || length <= RunningMovingAverage::kDirectWindow;
                RunningMovingAverage running;
                std::mt19937 walk(seed * 7919u + static_cast<uint32_t>(length));
                int32_t last = 0;
                int advanced = 0;
                for (int i = 0; i < 8000 && last < count; ++i) {
                    // Mostly a step of 0..2 points, now and then a jump or a
                    // step back, as exits arrive in a chronological run.
                    const uint32_t r = walk() % 40;
                    if (r == 0)
                        last = std::max(0, last - static_cast<int32_t>(walk() % 60));
                    else if (r == 1)
                        last += static_cast<int32_t>(walk() % 500);
                    else
                        last += static_cast<int32_t>(walk() % 3);
                    last = std::min(last, count - 1);

                    double expected = -1, got = -2;
                    const int32_t e = MovingAverage(type, s, last, length, expected);
                    ASSERT_EQ(running.Value(type, s, last, length, got), e) << "last " << last;
                    if (e == 0)
                        continue;
                    if (exact) {
                        ASSERT_EQ(got, expected) << "last " << last;
                        ASSERT_EQ(running.ErrorBound(), 0.0);
                    } else {
                        ASSERT_LE(std::fabs(got - expected), running.ErrorBound())
                            << "last " << last;
                        ASSERT_LE(running.ErrorBound(), 1e-9 * largest);
                        if (running.ErrorBound() > 0)
                            ++advanced;
                    }
                }
                // The long windows really ran on their sums for most of the walk.
                if (!exact) {
                    EXPECT_GT(advanced, 2000);
                }
            }
        }
    }
}

TEST(RunningMovingAverage, ANonFinitePointLeavesTheWindowCleanly)
{
    std::vector<double> s = IrregularCurve(400);
    s[100] = std::numeric_limits<double>::infinity();
    s[160] = -std::numeric_limits<double>::infinity();
    s[165] = std::numeric_limits<double>::infinity();
    s[300] = std::numeric_limits<double>::quiet_NaN();
    for (int32_t type : {kMovingAverageSimple, kMovingAverageWeighted}) {
        SCOPED_TRACE(type);
        RunningMovingAverage running;
        for (int32_t last = 0; last < 400; ++last) {
            double expected = 0, got = 0;
            const int32_t e = MovingAverage(type, s, last, 40, expected);
            ASSERT_EQ(running.Value(type, s, last, 40, got), e);
            if (e == 0)
                continue;
            if (std::isfinite(expected)) {
                ASSERT_LE(std::fabs(got - expected), running.ErrorBound()) << "last " << last;
            } else {
                // inf stays inf of the same sign; any other mix is NaN.
                ASSERT_EQ(std::isnan(got), std::isnan(expected)) << "last " << last;
                if (!std::isnan(expected)) {
                    ASSERT_EQ(got, expected) << "last " << last;
                }
            }
        }
    }
}

TEST(SeriesMean, CountsAndValues)
{
    const std::vector<double> v = {2, 4, 9, 1000};
    EXPECT_EQ(SeriesMean(v.data(), 0), 0.0);
    EXPECT_EQ(SeriesMean(v.data(), -3), 0.0);
    EXPECT_EQ(SeriesMean(nullptr, 3), 0.0);
    EXPECT_DOUBLE_EQ(SeriesMean(v.data(), 1), 2.0);
    // Only `count` values take part, however long the buffer.
    EXPECT_DOUBLE_EQ(SeriesMean(v.data(), 3), 5.0);
    const std::vector<double> signs = {-3, 3, -1.5};
    EXPECT_DOUBLE_EQ(SeriesMean(signs.data(), 3), -0.5);
}

TEST(SampleStdDev, UsesCountMinusOne)
{
    const std::vector<double> v = {2, 4, 4, 4, 5, 5, 7, 9};
    // mean 5, squared deviations sum to 32, divisor 7
    EXPECT_DOUBLE_EQ(SampleStdDev(v.data(), 8), std::sqrt(32.0 / 7.0));
    const std::vector<double> two = {1, 3};
    EXPECT_DOUBLE_EQ(SampleStdDev(two.data(), 2), std::sqrt(2.0));
}

TEST(SampleStdDev, EdgeCounts)
{
    const std::vector<double> v = {7, 100};
    EXPECT_EQ(SampleStdDev(v.data(), 1), 0.0);
    EXPECT_EQ(SampleStdDev(v.data(), 0), 0.0);
    EXPECT_EQ(SampleStdDev(v.data(), -1), 0.0);
    EXPECT_EQ(SampleStdDev(nullptr, 5), 0.0);
    const std::vector<double> same = {3.3, 3.3, 3.3, 3.3};
    EXPECT_EQ(SampleStdDev(same.data(), 4), 0.0);
}

TEST(SampleStdDev, StaysAccurateFarFromZero)
{
    // A one-pass sum of squares loses these digits entirely.
    const std::vector<double> v = {1e9 + 1, 1e9 + 2, 1e9 + 3};
    EXPECT_DOUBLE_EQ(SampleStdDev(v.data(), 3), 1.0);
}

} // namespace
} // namespace keq
