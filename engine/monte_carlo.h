#pragma once
// Monte Carlo analysis of one market system: the equity run is repeated S
// times on working copies, each run on a reshuffled trade order (or with the
// last N trades resampled), and the spread of 55 statistics and of the
// equity after every trade is summarised at confidence levels.
//
// Level index. For S runs sorted from the best to the worst, level L (in
// percent) is read at
//     i(L) = floor(S x L / 100) - 1,  clamped to [0, S - 1]
// with S x L / 100 evaluated in double precision, product first (so S = 90,
// L = 70 gives 62, not 61).
//
// Results (on success only; cancellation or failure stores none of them):
//   Monte Carlo statistics [metric] = column of metric at i(Z)
//   key results [r][c] = column of kKeyResultMetrics[r] at i(level c)
//   lower curve [j] = equity after trade j at i(Z), upper at i(100 - Z),
//   median at i(50); point 0 of each is the system's starting equity.
//   probabilities = 100 x (runs meeting the test) / S.
// Trade columns always sort descending; statistic columns sort by their
// metric's direction, best first. A NaN sorts after every number.
//
// Threads. W = min(logical processors, 64, S) workers (no more than there
// are blocks of runs), each on its own copy of the system, take blocks of
// runs one after another (MonteCarloRunsPerBlock). A block starts from the
// stored order with the worker's C-runtime generator seeded for that block,
// and within it the order carries over from run to run; the ordering of the
// columns uses W threads.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/analysis.h"

namespace keq {

class MarketSystem;

constexpr int kMonteCarloStatCount = 55;
constexpr int kMonteCarloMaxWorkers = 64;

// The 55 statistics of every run, in column order (metric numbers).
extern const std::array<QWMetric, kMonteCarloStatCount> kMonteCarloMetrics;
// Metric of each key-results row.
extern const std::array<QWMetric, kKeyResultRows> kKeyResultMetrics;
// Confidence level of each key-results column, percent.
extern const std::array<double, kKeyResultLevels> kKeyResultLevelPercents;

// True for the metrics that are better when lower (drawdowns, deviations,
// margin, risk, leverage, losing streak, risk of ruin): their columns sort
// ascending.
bool MonteCarloSortsAscending(QWMetric metric);

// i(L) above. A level that is not a number reads index 0.
int32_t MonteCarloLevelIndex(int32_t samples, double levelPercent);

// The percentile step shared by the market-system and portfolio analyses.
// The table holds (trades + 55) columns of `samples` runs, column-major: the
// equity columns first, then the statistics in kMonteCarloMetrics order.
// Afterwards every wanted rank of a column (ascending rank lists) holds what
// a full sort of that column would put there, best first and NaN last
// (what the other places hold is not defined); the columns are shared out
// among up to `threads` threads.
void OrderMonteCarloColumns(double* table, int32_t trades, int32_t samples, int32_t threads,
                            const std::vector<int32_t>& curveRanks,
                            const std::vector<int32_t>& chosenRank,
                            const std::vector<int32_t>& keyRanks);
// The table of an analysis: `columns` columns of `samples` doubles, left
// uninitialised (every cell is written by its run before it is read),
// aligned to a cache line at least.
class MonteCarloTable {
public:
    MonteCarloTable(std::size_t columns, std::size_t samples);
    ~MonteCarloTable();
    MonteCarloTable(const MonteCarloTable&) = delete;
    MonteCarloTable& operator=(const MonteCarloTable&) = delete;
    double* data() const { return data_; }

private:
    std::size_t bytes_ = 0;
    double* data_ = nullptr;
};

// Statistic `metric` of a sample's statistics; 0 past them.
inline double MonteCarloMetricValue(const std::vector<double>& values, QWMetric metric)
{
    return static_cast<std::size_t>(metric) < values.size()
        ? values[static_cast<std::size_t>(metric)]
        : 0.0;
}

// The "at least" and "less than" probability tests of an analysis, read
// once for the workers. A test is on only with a metric the statistics
// have: a number from a damaged document or a careless caller must not
// reach past them.
struct MonteCarloProbabilityTests {
    MonteCarloProbabilityTests() = default;
    explicit MonteCarloProbabilityTests(const Analysis& a);
    // One sample's statistics counted. A NaN compares false both ways, so
    // it counts in neither test.
    void Count(const std::vector<double>& values, int64_t& atLeast, int64_t& lessThan) const
    {
        if (atLeastOn && MonteCarloMetricValue(values, atLeastMetric) >= atLeastValue)
            ++atLeast;
        if (lessThanOn && MonteCarloMetricValue(values, lessThanMetric) < lessThanValue)
            ++lessThan;
    }
    // True when every test that is on reads a metric `computes` accepts.
    template <typename Predicate>
    bool ReadOnly(Predicate computes) const
    {
        return (!atLeastOn || computes(atLeastMetric)) && (!lessThanOn || computes(lessThanMetric));
    }
    // For each test that is on, the percentage of `samples` samples the
    // workers counted (one count per worker).
    void Store(const std::vector<int64_t>& atLeastHits, const std::vector<int64_t>& lessThanHits,
               int32_t samples, Analysis& a) const;

    bool atLeastOn = false;
    QWMetric atLeastMetric = 0;
    double atLeastValue = 0.0;
    bool lessThanOn = false;
    QWMetric lessThanMetric = 0;
    double lessThanValue = 0.0;
};

// The levels-and-curves step shared by the market-system and portfolio
// analyses, in two parts so that a memory failure leaves the previous
// results whole: Read orders the finished table and builds the curves (it
// allocates), Store hands them over (it allocates nothing).
struct MonteCarloLevels {
    int32_t chosen = 0; // i(Z)
    int32_t upper = 0;  // i(100 - Z)
    int32_t median = 0; // i(50)
    std::array<int32_t, kKeyResultLevels> key{};
    std::vector<double> high, low, mid; // the three curves, trades + 1 points
};
// Point 0 of the curves: the system's equity point 0, which is its
// starting equity; a system that has no equity curve gives the starting
// equity of its settings.
double MonteCarloStartPoint(const MarketSystem& system);
// Orders the table (OrderMonteCarloColumns) for the confidence level of
// `analysis` and builds the curves, point 0 `startPoint`; gives the Monte
// Carlo record a value array when it has none. Once `cancel` is set the
// ordering stops between columns and the levels are not to be stored.
MonteCarloLevels ReadMonteCarloLevels(double* table, int32_t trades, int32_t samples,
                                      int32_t threads, double startPoint, Analysis& analysis,
                                      const std::atomic<int32_t>* cancel = nullptr);

// Columns a worker writes between two looks at the cancel flag while it
// copies its staged runs into the table: the first copy touches every
// column's pages, which the system fills with zeros, so a large table would
// otherwise keep a cancel waiting for the whole table's worth of them.
constexpr std::size_t kColumnsPerCancelCheck = 256;
// The curves to `system`, the statistics at i(Z) and the key results into
// its analysis.
void StoreMonteCarloLevels(MonteCarloLevels& levels, const double* table, int32_t trades,
                           int32_t samples, MarketSystem& system);

// The ranks sorted ascending without repeats.
std::vector<int32_t> SortedUniqueRanks(std::vector<int32_t> ranks);
// Empties the three kept curves and gives their memory back.
void ReleaseMonteCarloCurves(MarketSystem& system);

// min(processors, 64, samples), at least 1.
int32_t MonteCarloWorkerCount(int32_t processors, int32_t samples);

// The runs of an analysis go to the workers in blocks: block b holds runs
// [b x MonteCarloRunsPerBlock, ...), the last block the remainder. Each
// block starts from the stored order with a generator seeded for it alone,
// and a worker takes the next block when it has finished one, so a slow
// processor does not hold the analysis up and the results depend only on
// the seeds. The block size is a whole number of the runs a worker stages
// before writing them to the table.
constexpr int32_t kMonteCarloStagedRuns = 8;
int32_t MonteCarloRunsPerBlock(int32_t samples);
int32_t MonteCarloBlockCount(int32_t samples);

// Runs [first, end) of worker `worker` out of `workers` for `samples` runs
// (the portfolio analysis's slices).
struct MonteCarloSlice {
    int32_t first = 0;
    int32_t end = 0;
};
MonteCarloSlice MonteCarloSliceOf(int32_t worker, int32_t workers, int32_t samples);

// Wall-clock seconds of the two phases of the last analysis.
struct MonteCarloTimes {
    double simulationSeconds = 0.0; // copies, runs and column writes
    double percentileSeconds = 0.0; // ordering the columns, reading the levels
};

struct MonteCarloOptions {
    // Workers to start; 0 means one per logical processor. Capped as above.
    int32_t workers = 0;
    // Seed of the generator of block b of runs. Empty: the secure random
    // source, or time(now) / (b + 1) when it fails.
    std::function<uint32_t(int32_t block)> seed;
    // Called on the worker's thread after each completed run.
    std::function<void(int32_t worker, int32_t run)> afterRun;
    // When set, receives the phase times.
    MonteCarloTimes* times = nullptr;
    // Runs through the fast trial (engine/fast_trial.h) where it covers the
    // system, with the orders drawn by SequenceShuffler; off, every run is
    // Sequence::Randomize and the general equity run. Both give the same
    // results.
    bool fastTrials = true;
};

// The reason a failed run leaves in statusText.
extern const char* const kMonteCarloFailedText;

// The analysis; blocks until it has ended. Returns 1 on success, 0 on
// failure or cancellation, leaving the reason in system.statusText
// ("Monte Carlo analysis failed." / "Monte Carlo analysis cancelled."); a
// success empties it. A failure also sets the cancel flag. Settings come from system.analysis:
// mcSamples (S = max(1, samples)), mcConfidence (Z), mcResampleLast and
// mcResampleCount (Sequence::Randomize), and the at-least / less-than tests;
// a test whose metric number lies outside the catalogue counts as off.
// MarketSystem::RunMonteCarlo() is this with default options.
int32_t RunMonteCarlo(MarketSystem& system, const MonteCarloOptions& options);

// What a view hands to the launcher thread.
struct MonteCarloProcess {
    MarketSystem* system = nullptr;
    // Called on the launcher thread once the result code is stored; the view
    // posts its end-of-run message (WM_APP+9, wParam 0, lParam 0) from it.
    // Empty: nobody is told.
    std::function<void()> done;
};

// Launcher thread procedure: runs the analysis, stores its return value in
// the system's result code (monteCarloResult), calls `done`; returns 0.
int32_t RunMonteCarloThread(MonteCarloProcess* process);

} // namespace keq
