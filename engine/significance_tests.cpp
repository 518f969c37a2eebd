#include "engine/significance_tests.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "engine/analysis.h"
#include "engine/market_system.h"
#include "engine/metric_id.h"
#include "trades/trade.h"

namespace keq {

namespace {

// ---- Student-t table ----------------------------------------------------------

constexpr int kTLevels = 9;
constexpr int kTRows = 34;

constexpr std::array<double, kTLevels> kLevelPercents = {50, 60, 75, 90, 95, 97.5, 99, 99.5, 99.95};

struct TRow {
    int32_t df;
    std::array<double, kTLevels> t;
};

// One-sided critical values, three decimals. Two entries keep the value the
// printed tables carry instead of the rounded one: 31.598 (df 2, 99.95 %)
// and 3.767 (df 23, 99.95 %). The last row (df 9999) stands for infinity
// and holds the normal quantiles.
constexpr std::array<TRow, kTRows> kTTable = {{
    {1, {0, 0.325, 1.000, 3.078, 6.314, 12.706, 31.821, 63.657, 636.619}},
    {2, {0, 0.289, 0.816, 1.886, 2.920, 4.303, 6.965, 9.925, 31.598}},
    {3, {0, 0.277, 0.765, 1.638, 2.353, 3.182, 4.541, 5.841, 12.924}},
    {4, {0, 0.271, 0.741, 1.533, 2.132, 2.776, 3.747, 4.604, 8.610}},
    {5, {0, 0.267, 0.727, 1.476, 2.015, 2.571, 3.365, 4.032, 6.869}},
    {6, {0, 0.265, 0.718, 1.440, 1.943, 2.447, 3.143, 3.707, 5.959}},
    {7, {0, 0.263, 0.711, 1.415, 1.895, 2.365, 2.998, 3.499, 5.408}},
    {8, {0, 0.262, 0.706, 1.397, 1.860, 2.306, 2.896, 3.355, 5.041}},
    {9, {0, 0.261, 0.703, 1.383, 1.833, 2.262, 2.821, 3.250, 4.781}},
    {10, {0, 0.260, 0.700, 1.372, 1.812, 2.228, 2.764, 3.169, 4.587}},
    {11, {0, 0.260, 0.697, 1.363, 1.796, 2.201, 2.718, 3.106, 4.437}},
    {12, {0, 0.259, 0.695, 1.356, 1.782, 2.179, 2.681, 3.055, 4.318}},
    {13, {0, 0.259, 0.694, 1.350, 1.771, 2.160, 2.650, 3.012, 4.221}},
    {14, {0, 0.258, 0.692, 1.345, 1.761, 2.145, 2.624, 2.977, 4.140}},
    {15, {0, 0.258, 0.691, 1.341, 1.753, 2.131, 2.602, 2.947, 4.073}},
    {16, {0, 0.258, 0.690, 1.337, 1.746, 2.120, 2.583, 2.921, 4.015}},
    {17, {0, 0.257, 0.689, 1.333, 1.740, 2.110, 2.567, 2.898, 3.965}},
    {18, {0, 0.257, 0.688, 1.330, 1.734, 2.101, 2.552, 2.878, 3.922}},
    {19, {0, 0.257, 0.688, 1.328, 1.729, 2.093, 2.539, 2.861, 3.883}},
    {20, {0, 0.257, 0.687, 1.325, 1.725, 2.086, 2.528, 2.845, 3.850}},
    {21, {0, 0.257, 0.686, 1.323, 1.721, 2.080, 2.518, 2.831, 3.819}},
    {22, {0, 0.256, 0.686, 1.321, 1.717, 2.074, 2.508, 2.819, 3.792}},
    {23, {0, 0.256, 0.685, 1.319, 1.714, 2.069, 2.500, 2.807, 3.767}},
    {24, {0, 0.256, 0.685, 1.318, 1.711, 2.064, 2.492, 2.797, 3.745}},
    {25, {0, 0.256, 0.684, 1.316, 1.708, 2.060, 2.485, 2.787, 3.725}},
    {26, {0, 0.256, 0.684, 1.315, 1.706, 2.056, 2.479, 2.779, 3.707}},
    {27, {0, 0.256, 0.684, 1.314, 1.703, 2.052, 2.473, 2.771, 3.690}},
    {28, {0, 0.256, 0.683, 1.313, 1.701, 2.048, 2.467, 2.763, 3.674}},
    {29, {0, 0.256, 0.683, 1.311, 1.699, 2.045, 2.462, 2.756, 3.659}},
    {30, {0, 0.256, 0.683, 1.310, 1.697, 2.042, 2.457, 2.750, 3.646}},
    {40, {0, 0.255, 0.681, 1.303, 1.684, 2.021, 2.423, 2.704, 3.551}},
    {60, {0, 0.254, 0.679, 1.296, 1.671, 2.000, 2.390, 2.660, 3.460}},
    {120, {0, 0.254, 0.677, 1.289, 1.658, 1.980, 2.358, 2.617, 3.373}},
    {9999, {0, 0.253, 0.674, 1.282, 1.645, 1.960, 2.326, 2.576, 3.291}},
}};

// Within this distance a level or a t matches a table column.
constexpr double kMatchWidth = 0.001;
// df from which the infinity row is used.
constexpr int32_t kInfinityFromDf = 121;

// The rows a df reads: lo == hi for a row of its own, else the two rows it
// lies between (linear interpolation weight `w` toward hi).
struct RowSpan {
    int lo = 0;
    int hi = 0;
    double w = 0.0;
};

RowSpan RowsFor(int32_t df)
{
    if (df <= 1)
        return {0, 0, 0.0};
    if (df >= kInfinityFromDf)
        return {kTRows - 1, kTRows - 1, 0.0};
    for (int r = 0; r < kTRows - 1; ++r) {
        if (kTTable[r].df == df)
            return {r, r, 0.0};
        if (kTTable[r].df < df && df < kTTable[r + 1].df) {
            const double w = static_cast<double>(df - kTTable[r].df) /
                static_cast<double>(kTTable[r + 1].df - kTTable[r].df);
            return {r, r + 1, w};
        }
    }
    return {kTRows - 1, kTRows - 1, 0.0}; // df 120 is found above; not reached
}

// Column c at the df the span stands for.
double ColumnValue(const RowSpan& rows, int c)
{
    const double a = kTTable[rows.lo].t[c];
    if (rows.lo == rows.hi)
        return a;
    return a + (kTTable[rows.hi].t[c] - a) * rows.w;
}

double ForwardLookup(const RowSpan& rows, double level)
{
    if (level <= kLevelPercents[0])
        return ColumnValue(rows, 0);
    if (level > kLevelPercents[kTLevels - 1])
        return ColumnValue(rows, kTLevels - 1);
    for (int c = 0; c < kTLevels; ++c)
        if (std::fabs(level - kLevelPercents[c]) < kMatchWidth)
            return ColumnValue(rows, c);
    for (int c = 0; c + 1 < kTLevels; ++c) {
        if (kLevelPercents[c] < level && level < kLevelPercents[c + 1]) {
            const double t0 = ColumnValue(rows, c);
            const double t1 = ColumnValue(rows, c + 1);
            return t0 +
                (t1 - t0) * (level - kLevelPercents[c]) /
                (kLevelPercents[c + 1] - kLevelPercents[c]);
        }
    }
    return ColumnValue(rows, kTLevels - 1); // a NaN level
}

// Level of |t| = a in one table row; false when a lies beyond its last column.
bool LevelInRow(const std::array<double, kTLevels>& row, double a, double& level)
{
    if (a <= 0.0) {
        level = kLevelPercents[0];
        return true;
    }
    for (int c = 0; c < kTLevels; ++c) {
        if (std::fabs(a - row[c]) < kMatchWidth) {
            level = kLevelPercents[c];
            return true;
        }
    }
    for (int c = 0; c + 1 < kTLevels; ++c) {
        if (row[c] < a && a < row[c + 1]) {
            level = kLevelPercents[c] +
                (kLevelPercents[c + 1] - kLevelPercents[c]) * (a - row[c]) / (row[c + 1] - row[c]);
            return true;
        }
    }
    return false;
}

double InverseLookup(const RowSpan& rows, double t)
{
    const bool negative = t < 0.0;
    const double a = std::fabs(t);
    double level = 0.0;
    bool within = false;
    if (rows.lo == rows.hi) {
        within = LevelInRow(kTTable[rows.lo].t, a, level);
    } else {
        double levelLo = 0.0;
        double levelHi = 0.0;
        within = LevelInRow(kTTable[rows.lo].t, a, levelLo);
        if (within) {
            if (!LevelInRow(kTTable[rows.hi].t, a, levelHi))
                levelHi = kLevelPercents[kTLevels - 1];
            level = levelLo + (levelHi - levelLo) * rows.w;
        }
    }
    if (!within)
        return negative ? kStudentTBelowTable : kStudentTBeyondTable;
    return negative ? 100.0 - level : level;
}

// ---- runs test over positions -----------------------------------------------------

// Outcome of position p of the last run, or -1 when it holds no regular
// trade. `taken` tells whether the run gave it a size.
int OutcomeAt(const MarketSystem& ms, int32_t p, bool& taken)
{
    taken = false;
    if (ms.sequence.GetTradeTypeAt(p) != TradeRegular)
        return -1;
    const auto i = static_cast<std::size_t>(p);
    taken = i < ms.tradeUnits.size() && ms.tradeUnits[i] != 0;
    const double net = i < ms.tradeNetProfits.size() ? ms.tradeNetProfits[i] : 0.0;
    return net > 0.0 ? 1 : 0;
}

// The counts a window's test needs, kept up to date as the window slides
// forward over the positions: the outcome list is that of the regular
// trades in the window; the first and last of them are remembered so that
// one position can leave at the front and one join at the back in O(1).
struct RunsWindow {
    int32_t taken = 0;    // regular trades with a size
    int32_t outcomes = 0; // regular trades
    int32_t wins = 0;
    int32_t winStarts = 0;  // places after the first where a win follows a loss
    int32_t lossStarts = 0; // places after the first where a loss follows a win
    int32_t firstPos = -1;
    int32_t lastPos = -1;
    int firstOutcome = 0;
    int lastOutcome = 0;

    void Add(int32_t p, int outcome, bool isTaken)
    {
        if (outcomes == 0) {
            firstPos = p;
            firstOutcome = outcome;
        } else if (outcome != lastOutcome) {
            if (outcome == 1)
                ++winStarts;
            else
                ++lossStarts;
        }
        lastPos = p;
        lastOutcome = outcome;
        ++outcomes;
        wins += outcome;
        taken += isTaken ? 1 : 0;
    }

    // Removes the first regular trade of the window (position firstPos).
    void RemoveFirst(const MarketSystem& ms, bool isTaken)
    {
        --outcomes;
        wins -= firstOutcome;
        taken -= isTaken ? 1 : 0;
        if (outcomes == 0) {
            *this = RunsWindow();
            return;
        }
        int next = -1;
        bool nextTaken = false;
        int32_t q = firstPos + 1;
        for (; q <= lastPos; ++q) {
            next = OutcomeAt(ms, q, nextTaken);
            if (next >= 0)
                break;
        }
        if (next != firstOutcome) {
            if (next == 1)
                --winStarts;
            else
                --lossStarts;
        }
        firstPos = q;
        firstOutcome = next;
    }

    RunsTestResult Result() const
    {
        if (taken < 2)
            return {};
        const int32_t winRuns = (firstOutcome == 1 ? 1 : 0) + winStarts;
        const int32_t lossRuns = (firstOutcome == 0 ? 1 : 0) + lossStarts;
        return RunsTestFromCounts(outcomes, wins, winRuns, lossRuns);
    }
};

void StoreAllTrades(Analysis& a, const RunsTestResult& r)
{
    a.dependencySign = r.dependency;
    a.runsConfidence = r.confidence;
    a.runsTotal = r.runs;
    a.runsOfWins = r.winRuns;
    a.runsOfLosses = r.lossRuns;
    a.avgWinRunLength = r.avgWinRun;
    a.avgLossRunLength = r.avgLossRun;
}

double MetricOrZero(const PerfStats& stats, int id)
{
    return id >= 0 && static_cast<std::size_t>(id) < stats.values.size()
        ? stats.values[static_cast<std::size_t>(id)]
        : 0.0;
}

// t of a system whose trades all give the same result.
constexpr double kTForZeroDeviation = 9999.0;

} // namespace

double NormalCdf(double x)
{
    const double t = 1.0 / (1.0 + 0.2316419 * std::fabs(x));
    const double phi = 0.3989423 * std::exp(-x * x / 2.0);
    const double p = 1.0 -
        phi * t * (0.3193815 + t * (-0.3565638 + t * (1.781478 + t * (-1.821256 + t * 1.330274))));
    return x > 0.0 ? p : 1.0 - p;
}

double StudentTLookup(int32_t degreesOfFreedom, double value, StudentTDirection direction)
{
    const RowSpan rows = RowsFor(degreesOfFreedom);
    return direction == StudentTDirection::Forward ? ForwardLookup(rows, value)
                                                   : InverseLookup(rows, value);
}

RunsTestResult RunsTestFromCounts(int32_t outcomes, int32_t wins, int32_t winRuns, int32_t lossRuns)
{
    RunsTestResult r;
    if (outcomes < 2)
        return r;
    r.runs = winRuns + lossRuns;
    r.winRuns = winRuns;
    r.lossRuns = lossRuns;
    if (winRuns > 0)
        r.avgWinRun = static_cast<double>(wins) / winRuns;
    if (lossRuns > 0)
        r.avgLossRun = static_cast<double>(outcomes - wins) / lossRuns;

    const double n = outcomes;
    const double w = wins;
    const double a = 2.0 * w * (n - w) / n;
    const double variance = a * (a - 1.0) / (n - 1.0);
    const double u = r.runs - (a + 1.0);
    // Observed runs equal to the expected number is no evidence either way.
    double z = 0.0;
    if (u != 0.0)
        z = variance != 0.0 ? u / std::sqrt(variance) : (u > 0.0 ? 100.0 : -100.0);
    r.dependency = z > 0.0 ? -1 : 1;
    // The approximation gives NormalCdf(0) a hair below one half; a
    // confidence is never negative.
    r.confidence = std::max(0.0, (NormalCdf(std::fabs(z)) - 0.5) * 200.0);
    return r;
}

void MarketSystem::RunsTest(int32_t first, int32_t count, int32_t& dependency, double& confidence,
                            int32_t& runs, int32_t& winRuns, int32_t& lossRuns, double& avgWinRun,
                            double& avgLossRun) const
{
    // Only positions inside the order take part.
    const int32_t n = sequence.GetOrderLength();
    const int64_t begin = std::max<int64_t>(first, 0);
    const int64_t end = std::min<int64_t>(static_cast<int64_t>(first) + std::max(count, 0), n);
    RunsWindow window;
    for (int64_t p = begin; p < end; ++p) {
        bool taken = false;
        const int outcome = OutcomeAt(*this, static_cast<int32_t>(p), taken);
        if (outcome >= 0)
            window.Add(static_cast<int32_t>(p), outcome, taken);
    }
    const RunsTestResult r = window.Result();
    dependency = r.dependency;
    confidence = r.confidence;
    runs = r.runs;
    winRuns = r.winRuns;
    lossRuns = r.lossRuns;
    avgWinRun = r.avgWinRun;
    avgLossRun = r.avgLossRun;
}

void MarketSystem::RunDependencyAnalysis()
{
    const int32_t n = sequence.GetOrderLength();
    const int32_t length = analysis.windowLength;
    const int64_t windows = analysis.slidingWindowsOn != 0
        ? std::min<int64_t>(n, std::max<int64_t>(1, static_cast<int64_t>(n) - length + 1))
        : 0;
    // Sized (zero-filled) at once: the arrays keep their storage from one
    // recalculation to the next.
    analysis.AllocateWindows(static_cast<int32_t>(windows));

    RunsTestResult all;
    RunsTest(0, n, all.dependency, all.confidence, all.runs, all.winRuns, all.lossRuns,
             all.avgWinRun, all.avgLossRun);
    StoreAllTrades(analysis, all);

    // Window i covers positions i .. min(i + L, n) - 1: a window that would
    // reach past the last trade ends at it, and windows of length 0 keep the
    // zero results. Sliding a window by one drops position i - 1 and takes
    // in position i + L - 1, which gives each window's counts in O(1).
    if (windows > 0 && length > 0) {
        RunsWindow window;
        const auto firstEnd = static_cast<int32_t>(std::min<int64_t>(length, n));
        for (int32_t p = 0; p < firstEnd; ++p) {
            bool taken = false;
            const int outcome = OutcomeAt(*this, p, taken);
            if (outcome >= 0)
                window.Add(p, outcome, taken);
        }
        for (int32_t i = 0; i < windows; ++i) {
            if (i > 0) {
                bool taken = false;
                if (OutcomeAt(*this, i - 1, taken) >= 0)
                    window.RemoveFirst(*this, taken);
                const int64_t joining = static_cast<int64_t>(i) + length - 1;
                if (joining < n) {
                    const int outcome = OutcomeAt(*this, static_cast<int32_t>(joining), taken);
                    if (outcome >= 0)
                        window.Add(static_cast<int32_t>(joining), outcome, taken);
                }
            }
            const RunsTestResult r = window.Result();
            analysis.windowSigns[static_cast<std::size_t>(i)] = r.dependency;
            analysis.windowConfidence[static_cast<std::size_t>(i)] = r.confidence;
        }
    }
    analysis.runsTestDone = 1;
}

void Analysis::TestAverageTrade()
{
    const double trades = MetricOrZero(statsAll, kWins) + MetricOrZero(statsAll, kLosses);
    const int32_t n = trades > 0.0 && trades < 2147483647.0 ? static_cast<int32_t>(trades) : 0;
    const int32_t df = std::max<int32_t>(0, n - tTestRules);
    tTestDegreesOfFreedom = df;

    // The index comes from the document; outside the list it reads the
    // nearest level.
    const int level = std::clamp<int32_t>(tTestConfidenceIndex, 0, kTTestLevelCount - 1);
    const double tCritical = StudentTLookup(df, kTTestLevels[static_cast<std::size_t>(level)],
                                            StudentTDirection::Forward);
    const double sigma = MetricOrZero(statsAll, kTradeStdDev);
    const double average = MetricOrZero(statsAll, kAveTrade);
    tTestHalfWidth = n > 0 ? sigma * tCritical / std::sqrt(static_cast<double>(n)) : 0.0;

    double t = 0.0;
    if (sigma > 0.0) {
        t = std::sqrt(static_cast<double>(n)) * average / sigma;
    } else if (n > 0) {
        // Every trade gave the same result: the average's sign is certain.
        t = average > 0.0 ? kTForZeroDeviation : (average < 0.0 ? -kTForZeroDeviation : 0.0);
    }
    tTestProbability = StudentTLookup(df, t, StudentTDirection::Inverse);
    tTestDone = 1;
}

} // namespace keq
