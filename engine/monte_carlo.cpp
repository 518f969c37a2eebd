#include "engine/monte_carlo.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "engine/fast_trial.h"
#include "engine/market_system.h"
#include "platform/crt_random.h"
#include "trades/shared_functions.h"

namespace keq {

const std::array<QWMetric, kMonteCarloStatCount> kMonteCarloMetrics = {
    0,  6,  7,  3,  12, 14, 16, 17, 18, 20, 22, 23, 26, 27, 28, 29, 30, 31, 32,
    33, 25, 24, 34, 35, 36, 39, 40, 52, 56, 57, 11, 53, 54, 55, 58, 59, 60, 61,
    62, 63, 64, 65, 66, 67, 68, 84, 88, 90, 91, 92, 93, 94, 97, 98, 78,
};

const std::array<QWMetric, kKeyResultRows> kKeyResultMetrics = {0, 7, 35, 36, 52, 3, 56, 57};

const std::array<double, kKeyResultLevels> kKeyResultLevelPercents = {
    50,   60, 70,   80, 85,   90,   91,   92,   93,   94,   95,   95.5, 96,   96.5, 97,
    97.5, 98, 98.5, 99, 99.1, 99.2, 99.3, 99.4, 99.5, 99.6, 99.7, 99.8, 99.9, 100,
};

const char* const kMonteCarloFailedText = "Monte Carlo analysis failed.";

namespace {

constexpr const char* kCancelledText = "Monte Carlo analysis cancelled.";

// Below this many table cells the ordering runs on the calling thread alone:
// starting threads would cost more than it saves.
constexpr std::size_t kParallelPercentileCells = std::size_t{1} << 16;

// Best first; a NaN (no result) after every number, whatever the direction.
struct Descending {
    bool operator()(double a, double b) const { return a > b || (a == a && b != b); }
};
struct Ascending {
    bool operator()(double a, double b) const { return a < b || (a == a && b != b); }
};

// After the call, base[k] for every k of the ascending index list
// [kFirst, kLast) holds what a full sort of [first, last) would put there
// (every such k lies in that range).
// Each nth_element splits the range at the middle wanted index, so the
// remaining indexes on either side are found in their own part only.
template <class Compare>
void SelectRanks(double* base, double* first, double* last, const int32_t* kFirst,
                 const int32_t* kLast, Compare cmp)
{
    while (kFirst != kLast && last - first > 1) {
        const int32_t* mid = kFirst + (kLast - kFirst) / 2;
        double* nth = base + *mid;
        std::nth_element(first, nth, last, cmp);
        SelectRanks(base, first, nth, kFirst, mid, cmp);
        first = nth + 1;
        kFirst = mid + 1;
    }
}

void SelectColumn(double* column, int32_t samples, bool ascending,
                  const std::vector<int32_t>& ranks)
{
    double* const end = column + samples;
    if (ascending)
        SelectRanks(column, column, end, ranks.data(), ranks.data() + ranks.size(), Ascending{});
    else
        SelectRanks(column, column, end, ranks.data(), ranks.data() + ranks.size(), Descending{});
}

std::vector<int32_t> SortedUnique(std::vector<int32_t> v)
{
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
}

// The settings a worker reads, taken once from the analysed system.
struct RunSettings {
    int32_t resample = 0;
    int32_t resampleCount = 0;
    MonteCarloProbabilityTests tests;
    bool fastTestsCovered = false; // the tests read only metrics a fast trial computes
};

// What every worker shares. Run i of every column is written by the one
// worker whose slice holds i; the hit counters are per worker.
struct SharedRun {
    MarketSystem* source = nullptr;
    const MonteCarloOptions* options = nullptr;
    RunSettings settings;
    int32_t trades = 0;      // n
    int32_t samples = 0;     // S
    double* table = nullptr; // (n + 55) columns of S values: trade columns, then statistics
    std::vector<int64_t> atLeastHits;
    std::vector<int64_t> lessThanHits;
    std::atomic<bool> failed{false};
};

uint32_t WorkerSeed(const MonteCarloOptions& options, int32_t worker)
{
    if (options.seed)
        return options.seed(worker);
    uint32_t value = 0;
    if (CrtRandS(value))
        return value;
    return static_cast<uint32_t>(CrtTime() / (worker + 1));
}

// Runs staged per worker before they go to the columns: a column is S
// values apart from the next, so writing each run straight into n + 55
// columns would touch a cache line per value; a block of runs fills whole
// lines.
constexpr int32_t kStagedRuns = 8;

// One worker: its own copy of the system, its own generator, runs
// [slice.first, slice.end) until the analysed system's cancel flag is set.
// Nothing escapes: a failure (memory) marks the analysis failed and stops
// the other workers through the cancel flag.
void SimulateSlice(SharedRun& run, int32_t worker, MonteCarloSlice slice) noexcept
{
    try {
        MarketSystem copy(*run.source);
        copy.SetMonteCarloRuns(true);
        const RunSettings& s = run.settings;
        const std::size_t S = static_cast<std::size_t>(run.samples);
        const int32_t n = run.trades;
        const std::size_t columns = static_cast<std::size_t>(n) + kMonteCarloStatCount;
        std::vector<double> stage(columns * kStagedRuns);
        const auto& afterRun = run.options->afterRun;
        int64_t atLeast = 0;
        int64_t lessThan = 0;

        // Staged rows [0, count) are runs [blockFirst, blockFirst + count).
        int32_t blockFirst = slice.first;
        int32_t count = 0;
        auto flush = [&]() {
            double* column = run.table + static_cast<std::size_t>(blockFirst);
            for (std::size_t c = 0; c < columns; ++c, column += S)
                for (int32_t r = 0; r < count; ++r)
                    column[r] = stage[static_cast<std::size_t>(r) * columns + c];
            blockFirst += count;
            count = 0;
        };

        // The trial over flat arrays where it covers the system and the
        // tests; the general equity run otherwise.
        FastTrial trial;
        const bool fast = run.options->fastTrials && s.fastTestsCovered &&
            static_cast<std::size_t>(n) <= copy.sequence.order.size() && trial.Prepare(copy);

        CrtSrand(WorkerSeed(*run.options, worker));
        for (int32_t i = slice.first; i < slice.end; ++i) {
            if (run.source->cancel.load(std::memory_order_relaxed) != 0)
                break;
            copy.sequence.Randomize(s.resample, s.resampleCount);
            const double* curve = nullptr;
            std::size_t points = 0;
            const std::vector<double>* valuesOf = nullptr;
            if (fast && trial.Run(copy.sequence.order.data())) {
                curve = trial.Curve();
                points = static_cast<std::size_t>(n) + 1;
                valuesOf = &trial.Values();
            } else {
                int32_t sizingError = 0;
                copy.CalcEquity(sizingError);
                curve = copy.equityCurve.data();
                points = copy.equityCurve.size();
                valuesOf = &copy.analysis.statsAll.values;
            }

            double* row = stage.data() + static_cast<std::size_t>(count) * columns;
            // Points past the copy's curve (never expected) read as 0.
            for (int32_t j = 0; j < n; ++j)
                row[j] = static_cast<std::size_t>(j) + 1 < points ? curve[j + 1] : 0.0;
            const std::vector<double>& values = *valuesOf;
            for (int c = 0; c < kMonteCarloStatCount; ++c)
                row[n + c] =
                    MonteCarloMetricValue(values, kMonteCarloMetrics[static_cast<std::size_t>(c)]);
            // Blocks end at multiples of the block size, so with an aligned
            // table a full block fills whole cache lines of every column.
            if (++count == kStagedRuns || (blockFirst + count) % kStagedRuns == 0)
                flush();

            s.tests.Count(values, atLeast, lessThan);
            if (afterRun)
                afterRun(worker, i);
        }
        flush();
        run.atLeastHits[static_cast<std::size_t>(worker)] = atLeast;
        run.lessThanHits[static_cast<std::size_t>(worker)] = lessThan;
    } catch (...) {
        run.failed.store(true);
        run.source->cancel.store(1);
    }
}

// Puts the wanted ranks of every column in place: the trade columns'
// curve ranks, the statistics' chosen rank, and for the key rows every
// level's rank. Columns are shared out among up to `threads` threads, the
// calling one included.
void OrderColumns(double* table, int32_t trades, int32_t samples, int32_t threads,
                  const std::vector<int32_t>& curveRanks, const std::vector<int32_t>& chosenRank,
                  const std::vector<int32_t>& keyRanks)
{
    const int32_t columns = trades + kMonteCarloStatCount;
    const std::size_t S = static_cast<std::size_t>(samples);
    std::atomic<int32_t> next{0};

    auto work = [&]() {
        for (int32_t c = next.fetch_add(1, std::memory_order_relaxed); c < columns;
             c = next.fetch_add(1, std::memory_order_relaxed)) {
            double* column = table + static_cast<std::size_t>(c) * S;
            if (c < trades) {
                SelectColumn(column, samples, false, curveRanks);
                continue;
            }
            const QWMetric metric = kMonteCarloMetrics[static_cast<std::size_t>(c - trades)];
            const bool key = std::find(kKeyResultMetrics.begin(), kKeyResultMetrics.end(),
                                       metric) != kKeyResultMetrics.end();
            SelectColumn(column, samples, MonteCarloSortsAscending(metric),
                         key ? keyRanks : chosenRank);
        }
    };

    std::vector<std::thread> helpers;
    if (S * static_cast<std::size_t>(columns) >= kParallelPercentileCells) {
        const int32_t wanted = std::min(threads, columns) - 1;
        helpers.reserve(static_cast<std::size_t>(std::max(wanted, 0)));
        for (int32_t t = 0; t < wanted; ++t) {
            try {
                helpers.emplace_back(work);
            } catch (const std::system_error&) {
                break; // fewer helpers; the calling thread takes the rest
            }
        }
    }
    work();
    for (std::thread& h : helpers)
        h.join();
}

void ReleaseCurves(MarketSystem& system)
{
    std::vector<double>().swap(system.mcHighCurve);
    std::vector<double>().swap(system.mcLowCurve);
    std::vector<double>().swap(system.mcMidCurve);
}

int32_t EndFailed(MarketSystem& system)
{
    system.statusText = kMonteCarloFailedText;
    system.cancel.store(1);
    return 0;
}

int32_t EndCancelled(MarketSystem& system)
{
    system.statusText = kCancelledText;
    return 0;
}

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

namespace {

// Large tables sit on 2 MiB pages where the system allows it: the runs write
// across every column at once, and with small pages each column of a block
// is a page of its own (a TLB miss per value written, and a page fault per
// page at the first touch).
constexpr std::size_t kCacheLine = 64;
constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t TableAlignment(std::size_t bytes)
{
    return bytes >= 4 * kHugePage ? kHugePage : kCacheLine;
}

} // namespace

MonteCarloTable::MonteCarloTable(std::size_t columns, std::size_t samples)
    : bytes_(columns * samples * sizeof(double))
{
    const std::size_t alignment = TableAlignment(bytes_);
    // Rounded up to whole pages so that the advice covers all of it.
    const std::size_t size = (bytes_ + alignment - 1) / alignment * alignment;
    data_ = static_cast<double*>(
        ::operator new (std::max<std::size_t>(size, 1), std::align_val_t{alignment}));
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (alignment == kHugePage)
        ::madvise(data_, size, MADV_HUGEPAGE); // advice only: a refusal changes nothing
#endif
}

MonteCarloTable::~MonteCarloTable()
{
    ::operator delete (data_, std::align_val_t{TableAlignment(bytes_)});
}

void OrderMonteCarloColumns(double* table, int32_t trades, int32_t samples, int32_t threads,
                            const std::vector<int32_t>& curveRanks,
                            const std::vector<int32_t>& chosenRank,
                            const std::vector<int32_t>& keyRanks)
{
    OrderColumns(table, trades, samples, threads, curveRanks, chosenRank, keyRanks);
}

double MonteCarloStartPoint(const MarketSystem& system)
{
    return system.equityCurve.empty() ? system.analysis.startingEquity : system.equityCurve.front();
}

MonteCarloProbabilityTests::MonteCarloProbabilityTests(const Analysis& a)
    : atLeastOn(a.probAtLeastOn != 0 && a.probAtLeastMetric >= 0 &&
                a.probAtLeastMetric < kMetricCount),
      atLeastMetric(a.probAtLeastMetric), atLeastValue(a.probAtLeastValue),
      lessThanOn(a.probLessThanOn != 0 && a.probLessThanMetric >= 0 &&
                 a.probLessThanMetric < kMetricCount),
      lessThanMetric(a.probLessThanMetric), lessThanValue(a.probLessThanValue)
{
}

void MonteCarloProbabilityTests::Store(const std::vector<int64_t>& atLeastHits,
                                       const std::vector<int64_t>& lessThanHits, int32_t samples,
                                       Analysis& a) const
{
    int64_t atLeast = 0;
    int64_t lessThan = 0;
    for (int64_t hits : atLeastHits)
        atLeast += hits;
    for (int64_t hits : lessThanHits)
        lessThan += hits;
    if (atLeastOn)
        a.probAtLeastResult = 100.0 * static_cast<double>(atLeast) / samples;
    if (lessThanOn)
        a.probLessThanResult = 100.0 * static_cast<double>(lessThan) / samples;
}

MonteCarloLevels ReadMonteCarloLevels(double* table, int32_t trades, int32_t samples,
                                      int32_t threads, double startPoint, Analysis& analysis)
{
    const int32_t S = std::max(samples, 1);
    const std::size_t Ss = static_cast<std::size_t>(S);
    MonteCarloLevels levels;
    const double Z = analysis.mcConfidence;
    levels.chosen = MonteCarloLevelIndex(S, Z);
    levels.upper = MonteCarloLevelIndex(S, 100.0 - Z);
    levels.median = MonteCarloLevelIndex(S, 50.0);
    for (std::size_t l = 0; l < levels.key.size(); ++l)
        levels.key[l] = MonteCarloLevelIndex(S, kKeyResultLevelPercents[l]);

    std::vector<int32_t> keyRanks(levels.key.begin(), levels.key.end());
    keyRanks.push_back(levels.chosen);
    OrderColumns(table, trades, S, threads,
                 SortedUnique({levels.chosen, levels.upper, levels.median}), {levels.chosen},
                 SortedUnique(std::move(keyRanks)));

    if (trades > 0) {
        const std::size_t points = static_cast<std::size_t>(trades) + 1;
        levels.high.resize(points);
        levels.low.resize(points);
        levels.mid.resize(points);
        levels.high[0] = levels.low[0] = levels.mid[0] = startPoint;
        const double* column = table;
        for (std::size_t j = 1; j < points; ++j, column += Ss) {
            levels.low[j] = column[levels.chosen];
            levels.high[j] = column[levels.upper];
            levels.mid[j] = column[levels.median];
        }
    }
    // A record never reset has no value array; give it one rather than fail.
    if (analysis.statsMonteCarlo.values.size() < static_cast<std::size_t>(kMetricCount))
        analysis.statsMonteCarlo.Reset();
    return levels;
}

void StoreMonteCarloLevels(MonteCarloLevels& levels, const double* table, int32_t trades,
                           int32_t samples, MarketSystem& system)
{
    const std::size_t Ss = static_cast<std::size_t>(std::max(samples, 1));
    Analysis& a = system.analysis;
    system.mcHighCurve.swap(levels.high);
    system.mcLowCurve.swap(levels.low);
    system.mcMidCurve.swap(levels.mid);

    const double* statColumns = table + static_cast<std::size_t>(std::max(trades, 0)) * Ss;
    for (std::size_t c = 0; c < kMonteCarloMetrics.size(); ++c)
        a.statsMonteCarlo.values[static_cast<std::size_t>(kMonteCarloMetrics[c])] =
            statColumns[c * Ss + static_cast<std::size_t>(levels.chosen)];

    for (std::size_t r = 0; r < kKeyResultMetrics.size(); ++r) {
        const std::size_t c = static_cast<std::size_t>(
            std::find(kMonteCarloMetrics.begin(), kMonteCarloMetrics.end(), kKeyResultMetrics[r]) -
            kMonteCarloMetrics.begin());
        const double* column = statColumns + c * Ss;
        for (std::size_t l = 0; l < levels.key.size(); ++l)
            a.mcKeyResults[r][l] = column[static_cast<std::size_t>(levels.key[l])];
    }
}

std::vector<int32_t> SortedUniqueRanks(std::vector<int32_t> ranks)
{
    return SortedUnique(std::move(ranks));
}

void ReleaseMonteCarloCurves(MarketSystem& system)
{
    ReleaseCurves(system);
}

bool MonteCarloSortsAscending(QWMetric metric)
{
    switch (metric) {
        case 24:
        case 30:
        case 31:
        case 35:
        case 36:
        case 39:
        case 40:
        case 66:
        case 67:
        case 68:
        case 78:
        case 84:
        case 92:
        case 93:
        case 94:
        case 97:
        case 98:
            return true;
        default:
            return false;
    }
}

int32_t MonteCarloLevelIndex(int32_t samples, double levelPercent)
{
    const int32_t S = std::max(samples, 1);
    const double x = std::floor(static_cast<double>(S) * levelPercent / 100.0) - 1.0;
    if (!(x > 0.0))
        return 0;
    if (x >= static_cast<double>(S - 1))
        return S - 1;
    return static_cast<int32_t>(x);
}

int32_t MonteCarloWorkerCount(int32_t processors, int32_t samples)
{
    return std::max(1, std::min({processors, kMonteCarloMaxWorkers, samples}));
}

MonteCarloSlice MonteCarloSliceOf(int32_t worker, int32_t workers, int32_t samples)
{
    if (workers < 1 || worker < 0 || worker >= workers || samples < 1)
        return {};
    const int32_t width = samples / workers;
    const int32_t first = worker * width;
    return {first, worker == workers - 1 ? samples : first + width};
}

namespace {

// The analysis proper. Everything it allocates is allocated before the
// first result is stored, so a memory failure (caught by RunMonteCarlo)
// leaves the previous results whole.
int32_t Analyse(MarketSystem& system, const MonteCarloOptions& options)
{
    using Clock = std::chrono::steady_clock;
    Analysis& a = system.analysis;
    a.monteCarloValid = 0;
    system.statusText = kMonteCarloFailedText;

    const int32_t n = std::max(system.sequence.GetOrderLength(), 0);
    const int32_t S = std::max(a.mcSamples, 1);
    const std::size_t Ss = static_cast<std::size_t>(S);
    ReleaseCurves(system);

    const int32_t processors = options.workers > 0 ? options.workers : GetLogicalProcessorCount();
    const int32_t W = MonteCarloWorkerCount(processors, S);

    SharedRun run;
    run.source = &system;
    run.options = &options;
    run.trades = n;
    run.samples = S;
    run.settings.resample = a.mcResampleLast;
    run.settings.resampleCount = a.mcResampleCount;
    run.settings.tests = MonteCarloProbabilityTests(a);
    run.settings.fastTestsCovered = run.settings.tests.ReadOnly(FastTrial::Computes);
    run.atLeastHits.assign(static_cast<std::size_t>(W), 0);
    run.lessThanHits.assign(static_cast<std::size_t>(W), 0);

    const MonteCarloTable table(static_cast<std::size_t>(n) + kMonteCarloStatCount, Ss);
    run.table = table.data();

    // ---- simulations ------------------------------------------------------
    const Clock::time_point simulationStart = Clock::now();
    bool launchFailed = false;
    {
        std::vector<std::thread> workers;
        workers.reserve(static_cast<std::size_t>(W));
        for (int32_t k = 0; k < W; ++k) {
            if (system.cancel.load() != 0)
                break;
            try {
                workers.emplace_back(SimulateSlice, std::ref(run), k, MonteCarloSliceOf(k, W, S));
            } catch (const std::system_error&) {
                launchFailed = true;
                system.cancel.store(1); // the started workers stop after their current run
                break;
            }
        }
        // Every started worker ends before anything it uses is released.
        for (std::thread& w : workers)
            w.join();
    }
    if (options.times)
        options.times->simulationSeconds = SecondsSince(simulationStart);

    if (launchFailed || run.failed.load())
        return EndFailed(system);
    if (system.cancel.load() != 0)
        return EndCancelled(system);

    // ---- levels -----------------------------------------------------------------
    const Clock::time_point percentileStart = Clock::now();
    MonteCarloLevels levels =
        ReadMonteCarloLevels(run.table, n, S, W, MonteCarloStartPoint(system), a);
    if (options.times)
        options.times->percentileSeconds = SecondsSince(percentileStart);

    // ---- results (nothing below allocates) -------------------------------------
    run.settings.tests.Store(run.atLeastHits, run.lessThanHits, S, a);
    StoreMonteCarloLevels(levels, run.table, n, S, system);

    a.monteCarloValid = 1;
    system.statusText.clear();
    return 1;
}

} // namespace

int32_t RunMonteCarlo(MarketSystem& system, const MonteCarloOptions& options)
{
    try {
        return Analyse(system, options);
    } catch (const std::bad_alloc&) {
        // Raised before any worker started or after all have ended.
        return EndFailed(system);
    }
}

int32_t MarketSystem::RunMonteCarlo()
{
    return keq::RunMonteCarlo(*this, MonteCarloOptions{});
}

int32_t RunMonteCarloThread(MonteCarloProcess* process)
{
    if (process == nullptr)
        return 0;
    if (process->system != nullptr)
        process->system->monteCarloResult = RunMonteCarlo(*process->system, MonteCarloOptions{});
    if (process->done)
        process->done();
    return 0;
}

} // namespace keq
