// The Monte Carlo table's percentile step against a full sort of every
// column: columns with many equal values, zeros of both signs, infinities
// and results that are not numbers, in both directions, on one thread and
// on several.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "engine/monte_carlo.h"

namespace keq {
namespace {

// Deterministic draw source, so a seed that fails replays the same table, worker count and ranks.
class SelectionDraw {
public:
    explicit SelectionDraw(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) { }
    uint32_t Next()
    {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        // A 64-bit linear congruential step; shifting right by 33 keeps the top 31 bits, so Next()
        // lies in [0, 2^31).
        return static_cast<uint32_t>(state_ >> 33);
    }
    // Gives a value in [0, n); n must be positive, since n = 0 would divide by zero.
    int32_t Below(int32_t n) { return static_cast<int32_t>(Next() % static_cast<uint32_t>(n)); }

private:
    uint64_t state_;
};

// One value of a column of the given kind.
double Value(SelectionDraw& d, int32_t kind)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    switch (kind) {
        case 0: // spread numbers
            // Next() is below 2^31, so this lies in [-2097152, 0): for example, Next() = 0 gives
            // -2147483648 / 1024 = -2097152.0.
            return (static_cast<double>(d.Next()) - 2147483648.0) / 1024.0;
        case 1: // few distinct values
            // Gives only -1.5, -0.5, 0.5 or 1.5, so long runs of equal values.
            return static_cast<double>(d.Below(4)) - 1.5;
        case 2: // everything equal
            return 42.0;
        case 3: { // zeros, infinities, NaNs among numbers
            const int32_t r = d.Below(10);
            // Each of the six special values comes with chance 1 in 10; the rest fall on a grid of
            // steps of 1/7 from -70 up to 999/7 - 70, about 72.71.
            return r == 0 ? 0.0
                : r == 1  ? -0.0
                : r == 2  ? nan
                : r == 3  ? -nan
                : r == 4  ? inf
                : r == 5  ? -inf
                          : static_cast<double>(d.Below(1000)) / 7.0 - 70.0;
        }
        case 4: // mostly NaN
            // Calls Below twice: the first call decides, 1 time in 10, on an integer from 0 to 49;
            // otherwise the value is NaN.
            return d.Below(10) == 0 ? static_cast<double>(d.Below(50)) : nan;
        case 6: // one value in a third of the places among spread numbers
            return d.Below(3) == 0 ? 0.25 : (static_cast<double>(d.Next()) - 2147483648.0) / 1024.0;
        default: // already ordered
            return 0.0;
    }
}

// Two NaNs count as the same result, and a NaN never matches a number. Because 0.0 == -0.0, a zero
// of either sign matches the other, so ties between signed zeros may come out in either order.
bool SameResult(double a, double b)
{
    return (a != a && b != b) || a == b;
}

TEST(MonteCarloSelection, EveryWantedRankHoldsWhatAFullSortPutsThere)
{
    for (uint64_t seed = 1; seed <= 60; ++seed) {
        SelectionDraw d(seed);
        // Uses 1 to 6 trade columns and 1 to 200 samples, or up to 3000 on every third seed, so
        // large columns take part too.
        const int32_t trades = 1 + d.Below(6);
        const int32_t samples = 1 + d.Below(seed % 3 == 0 ? 3000 : 200);
        // The table is column-major: each column's S samples are contiguous, the trade columns
        // come first, then one column per statistic.
        const int32_t columns = trades + kMonteCarloStatCount;
        const std::size_t S = static_cast<std::size_t>(samples);
        std::vector<double> table(static_cast<std::size_t>(columns) * S);
        for (int32_t c = 0; c < columns; ++c) {
            const int32_t kind = d.Below(7);
            for (std::size_t r = 0; r < S; ++r)
                table[static_cast<std::size_t>(c) * S + r] =
                    kind == 5 ? static_cast<double>(r % 97) : Value(d, kind);
        }
        // Trade columns are checked at curveRanks. Statistic columns are checked at keyRanks when
        // their metric is a key result, and otherwise at the single chosenRank.
        std::vector<int32_t> curveRanks, chosenRank, keyRanks;
        for (int i = 0; i < 3; ++i)
            curveRanks.push_back(d.Below(samples));
        chosenRank.push_back(d.Below(samples));
        for (int i = 0; i < 12; ++i)
            keyRanks.push_back(d.Below(samples));
        // The extreme ranks 0 and S-1 are always among the key ranks.
        keyRanks.push_back(samples - 1);
        keyRanks.push_back(0);
        curveRanks = SortedUniqueRanks(curveRanks);
        keyRanks = SortedUniqueRanks(keyRanks);

        // The full sorts, best first and NaN last.
        std::vector<double> sorted = table;
        for (int32_t c = 0; c < columns; ++c) {
            double* column = sorted.data() + static_cast<std::size_t>(c) * S;
            // Trade columns are ordered descending. Statistic column c uses the direction of
            // metric kMonteCarloMetrics[c - trades].
            bool ascending = false;
            if (c >= trades)
                ascending = MonteCarloSortsAscending(
                    kMonteCarloMetrics[static_cast<std::size_t>(c - trades)]);
            // Puts NaN last: if either side is NaN, a comes first only when a is a number and b is
            // NaN, and two NaNs are equivalent. The sort is stable, so the reference order is
            // fixed.
            std::stable_sort(column, column + S, [ascending](double a, double b) {
                if (a != a || b != b)
                    return a == a && b != b;
                return ascending ? a < b : a > b;
            });
        }

        // Orders the table with 1 to 4 threads.
        OrderMonteCarloColumns(table.data(), trades, samples, 1 + d.Below(4), curveRanks,
                               chosenRank, keyRanks);
        for (int32_t c = 0; c < columns; ++c) {
            const double* got = table.data() + static_cast<std::size_t>(c) * S;
            const double* want = sorted.data() + static_cast<std::size_t>(c) * S;
            // Only the wanted ranks are compared. Every other position in a column may hold
            // anything after OrderMonteCarloColumns.
            const std::vector<int32_t>* ranks = &curveRanks;
            if (c >= trades) {
                const QWMetric metric = kMonteCarloMetrics[static_cast<std::size_t>(c - trades)];
                const bool key = std::find(kKeyResultMetrics.begin(), kKeyResultMetrics.end(),
                                           metric) != kKeyResultMetrics.end();
                ranks = key ? &keyRanks : &chosenRank;
            }
            // The message carries the seed, column and rank, so a failure can be replayed from the
            // loop above.
            for (const int32_t k : *ranks)
                ASSERT_TRUE(SameResult(got[k], want[k]))
                    << "seed " << seed << ", column " << c << ", rank " << k << ": " << got[k]
                    << " vs " << want[k];
        }
    }
}

} // namespace
} // namespace keq
