#include "engine/monte_carlo.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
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

// The selection works on 64-bit keys that order as the column's numbers
// do (best first), one key per number and back again bit for bit, so that
// its comparisons are integer ones that the partition can make without a
// branch: a sample's rank is as random as its value, and a branch on it
// would be mispredicted every other time. NaNs (no result) go after every
// number, whatever the direction, before the keys are made.
inline uint64_t KeyOf(double x, bool ascending)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    // Negative numbers reversed below the positive ones.
    const uint64_t mask = (bits >> 63) != 0 ? ~uint64_t{0} : uint64_t{1} << 63;
    const uint64_t key = bits ^ mask;
    return ascending ? key : ~key;
}

inline double NumberOf(uint64_t key, bool ascending)
{
    if (!ascending)
        key = ~key;
    const uint64_t mask = (key >> 63) != 0 ? uint64_t{1} << 63 : ~uint64_t{0};
    const uint64_t bits = key ^ mask;
    double x = 0.0;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// Moves the elements of [first, last) below `pivot` to the front; returns
// the end of them.
inline std::size_t PartitionBelow(uint64_t* a, std::size_t first, std::size_t last, uint64_t pivot)
{
    std::size_t i = first;
    for (std::size_t j = first; j < last; ++j) {
        const uint64_t x = a[j];
        const bool below = x < pivot;
        a[j] = a[i];
        a[i] = x;
        i += below;
    }
    return i;
}

uint64_t MedianOfThree(uint64_t a, uint64_t b, uint64_t c)
{
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

constexpr std::size_t kSmallRange = 24;

// After the call, a[k] for every k of the ascending index list
// [kFirst, kLast) holds what an ascending sort of [first, last) would put
// there (every such k lies in that range). Each partition splits the range
// into keys below the pivot, keys equal to it (whose ranks are then found)
// and keys above, and every remaining rank is looked for in its own part.
void SelectKeys(uint64_t* a, std::size_t first, std::size_t last, const int32_t* kFirst,
                const int32_t* kLast, int32_t depth)
{
    while (kFirst != kLast) {
        const std::size_t size = last - first;
        if (size <= kSmallRange) {
            std::sort(a + first, a + last);
            return;
        }
        if (depth-- <= 0) {
            // Pivots that keep missing the middle: the library's selection
            // bounds the work, each rank above the one before it.
            for (const int32_t* k = kFirst; k != kLast; ++k) {
                std::nth_element(a + first, a + *k, a + last);
                first = static_cast<std::size_t>(*k) + 1;
            }
            return;
        }
        const std::size_t step = size / 8;
        const std::size_t mid = first + size / 2;
        uint64_t samples[9] = {a[first], a[mid], a[last - 1]};
        std::size_t sampled = 3;
        uint64_t pivot = 0;
        if (size < 128) {
            pivot = MedianOfThree(samples[0], samples[1], samples[2]);
        } else {
            const uint64_t more[6] = {a[first + step], a[first + 2 * step],    a[mid - step],
                                      a[mid + step],   a[last - 1 - 2 * step], a[last - 1 - step]};
            std::copy(more, more + 6, samples + 3);
            sampled = 9;
            pivot = MedianOfThree(MedianOfThree(samples[0], samples[3], samples[4]),
                                  MedianOfThree(samples[5], samples[1], samples[6]),
                                  MedianOfThree(samples[7], samples[8], samples[2]));
        }
        const std::size_t below = PartitionBelow(a, first, last, pivot);
        // Keys equal to the pivot are set apart only when the sample shows
        // the pivot more than once: a column of distinct numbers (every
        // curve column) would pay a second pass over the upper part for
        // nothing. Without that pass the upper part keeps the pivot, and
        // the lower part is still not empty: a pivot seen once is the
        // median of distinct samples, so a smaller sample exists.
        std::size_t seen = 0;
        for (std::size_t j = 0; j < sampled; ++j)
            seen += samples[j] == pivot;
        // The pivot is in the range, so the rest is not empty.
        // (No number's key is the largest one, so pivot + 1 does not wrap.)
        const std::size_t equalEnd = seen > 1 ? PartitionBelow(a, below, last, pivot + 1) : below;
        const int32_t* leftEnd = kFirst;
        while (leftEnd != kLast && static_cast<std::size_t>(*leftEnd) < below)
            ++leftEnd;
        const int32_t* rightBegin = leftEnd;
        while (rightBegin != kLast && static_cast<std::size_t>(*rightBegin) < equalEnd)
            ++rightBegin;
        SelectKeys(a, first, below, kFirst, leftEnd, depth);
        first = equalEnd;
        kFirst = rightBegin;
    }
}

// Puts every wanted rank of the column in place: best first (ascending or
// descending), NaNs last; what the other places hold is not defined.
// `keys` is room for `samples` keys; the ranks are ascending.
void SelectColumn(double* column, int32_t samples, bool ascending,
                  const std::vector<int32_t>& ranks, uint64_t* keys)
{
    const std::size_t count = static_cast<std::size_t>(std::max(samples, 0));
    // A column of numbers only (the usual one) is read once into keys, and
    // only the wanted ranks are written back.
    std::size_t nans = 0;
    std::size_t j = 0;
#if defined(__SSE2__)
    {
        // KeyOf two at a time: the sign of each value spread over its 64
        // bits (from its upper half), the sign bit set for the numbers
        // that have none, and every bit flipped for a descending column.
        const __m128i sign = _mm_set1_epi64x(static_cast<int64_t>(uint64_t{1} << 63));
        const __m128i flip = ascending ? _mm_setzero_si128() : _mm_set1_epi32(-1);
        __m128i unordered = _mm_setzero_si128();
        for (; j + 2 <= count; j += 2) {
            const __m128d x = _mm_loadu_pd(column + j);
            const __m128i bits = _mm_castpd_si128(x);
            const __m128i negative = _mm_srai_epi32(_mm_shuffle_epi32(bits, 0xF5), 31);
            const __m128i key = _mm_xor_si128(bits, _mm_or_si128(negative, sign));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(keys + j), _mm_xor_si128(key, flip));
            // Each NaN lane counts -1.
            unordered = _mm_add_epi64(unordered, _mm_castpd_si128(_mm_cmpunord_pd(x, x)));
        }
        int64_t lanes[2];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), unordered);
        nans = static_cast<std::size_t>(-(lanes[0] + lanes[1]));
    }
#endif
    for (; j < count; ++j) {
        const double x = column[j];
        nans += x != x;
        keys[j] = KeyOf(x, ascending);
    }
    if (nans == 0) {
        std::size_t wanted = 0;
        while (wanted < ranks.size() && static_cast<std::size_t>(ranks[wanted]) < count)
            ++wanted;
        if (wanted == 0 || count < 2)
            return;
        int32_t depth = 8;
        for (std::size_t m = count; m > 1; m >>= 1)
            depth += 2;
        SelectKeys(keys, 0, count, ranks.data(), ranks.data() + wanted, depth);
        for (std::size_t r = 0; r < wanted; ++r)
            column[ranks[r]] = NumberOf(keys[ranks[r]], ascending);
        return;
    }
    // NaNs to the end; the numbers keep the front.
    std::size_t numbers = 0;
    for (std::size_t j = 0; j < count; ++j) {
        const double x = column[j];
        const bool number = x == x;
        column[j] = column[numbers];
        column[numbers] = x;
        numbers += number;
    }
    // Ranks among the numbers; those past them hold a NaN already.
    std::size_t wanted = 0;
    while (wanted < ranks.size() && static_cast<std::size_t>(ranks[wanted]) < numbers)
        ++wanted;
    if (wanted == 0 || numbers < 2)
        return;
    for (std::size_t j = 0; j < numbers; ++j)
        keys[j] = KeyOf(column[j], ascending);
    int32_t depth = 8;
    for (std::size_t m = numbers; m > 1; m >>= 1)
        depth += 2;
    SelectKeys(keys, 0, numbers, ranks.data(), ranks.data() + wanted, depth);
    for (std::size_t j = 0; j < numbers; ++j)
        column[j] = NumberOf(keys[j], ascending);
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
// worker that took the block holding i; the hit counters are per worker.
struct SharedRun {
    MarketSystem* source = nullptr;
    const MonteCarloOptions* options = nullptr;
    RunSettings settings;
    int32_t trades = 0;      // n
    int32_t samples = 0;     // S
    double* table = nullptr; // (n + 55) columns of S values: trade columns, then statistics
    std::vector<int64_t> atLeastHits;
    std::vector<int64_t> lessThanHits;
    std::atomic<int32_t> nextBlock{0}; // the first block no worker has taken
    std::atomic<bool> failed{false};
};

uint32_t BlockSeed(const MonteCarloOptions& options, int32_t block)
{
    if (options.seed)
        return options.seed(block);
    uint32_t value = 0;
    if (CrtRandS(value))
        return value;
    return static_cast<uint32_t>(CrtTime() / (block + 1));
}

// Runs staged per worker before they go to the columns: a column is S
// values apart from the next, so writing each run straight into n + 55
// columns would touch a cache line per value; a block of runs fills whole
// lines.
constexpr int32_t kStagedRuns = kMonteCarloStagedRuns;

// One worker: its own copy of the system; it takes blocks of runs until
// none is left or the analysed system's cancel flag is set. Nothing
// escapes: a failure (memory) marks the analysis failed and stops the other
// workers through the cancel flag.
void SimulateBlocks(SharedRun& run, int32_t worker) noexcept
{
    try {
        MarketSystem copy(*run.source);
        copy.SetMonteCarloRuns(true);
        // Every block starts from the stored order.
        const std::vector<int32_t> startOrder = copy.sequence.order;
        const RunSettings& s = run.settings;
        const std::size_t S = static_cast<std::size_t>(run.samples);
        const int32_t n = run.trades;
        const std::size_t columns = static_cast<std::size_t>(n) + kMonteCarloStatCount;
        std::vector<double> stage(columns * kStagedRuns);
        const auto& afterRun = run.options->afterRun;
        int64_t atLeast = 0;
        int64_t lessThan = 0;

        // Staged rows [0, count) are runs [blockFirst, blockFirst + count).
        int32_t blockFirst = 0;
        int32_t count = 0;
        // A cancelled run stops copying: its table is never read.
        auto flush = [&]() {
            double* column = run.table + static_cast<std::size_t>(blockFirst);
#if defined(__SSE2__)
            // A full block of an aligned table fills one cache line of each
            // column, which nothing reads before the ordering: written
            // around the cache, without reading the line in first.
            if (count == kStagedRuns && reinterpret_cast<std::uintptr_t>(column) % 16 == 0 &&
                S % 2 == 0) {
                for (std::size_t c = 0; c < columns; ++c, column += S) {
                    if (c % kColumnsPerCancelCheck == 0 &&
                        run.source->cancel.load(std::memory_order_relaxed) != 0)
                        break;
                    const double* from = stage.data() + c;
                    for (int32_t r = 0; r < kStagedRuns; r += 2)
                        _mm_stream_pd(column + r,
                                      _mm_set_pd(from[static_cast<std::size_t>(r + 1) * columns],
                                                 from[static_cast<std::size_t>(r) * columns]));
                }
                blockFirst += count;
                count = 0;
                return;
            }
#endif
            for (std::size_t c = 0; c < columns; ++c, column += S) {
                if (c % kColumnsPerCancelCheck == 0 &&
                    run.source->cancel.load(std::memory_order_relaxed) != 0)
                    break;
                for (int32_t r = 0; r < count; ++r)
                    column[r] = stage[static_cast<std::size_t>(r) * columns + c];
            }
            blockFirst += count;
            count = 0;
        };

        // The trial over flat arrays where it covers the system and the
        // tests; the general equity run otherwise.
        FastTrial trial;
        const bool fast = run.options->fastTrials && s.fastTestsCovered &&
            static_cast<std::size_t>(n) <= copy.sequence.order.size() && trial.Prepare(copy);

        SequenceShuffler shuffler(copy.sequence);
        const int32_t runsPerBlock = MonteCarloRunsPerBlock(run.samples);
        int32_t i = 0;
        int32_t blockEnd = 0;
        for (;;) {
            if (i == blockEnd) {
                // The next block: its runs depend on its seed alone, so the
                // results do not depend on which worker takes it, nor on
                // how many workers there are.
                const int32_t block = run.nextBlock.fetch_add(1);
                if (block >= MonteCarloBlockCount(run.samples))
                    break;
                i = block * runsPerBlock;
                blockEnd = std::min(i + runsPerBlock, run.samples);
                blockFirst = i;
                count = 0;
                std::copy(startOrder.begin(), startOrder.end(), copy.sequence.order.begin());
                CrtSrand(BlockSeed(*run.options, block));
            }
            if (run.source->cancel.load(std::memory_order_relaxed) != 0)
                break;
            if (run.options->fastTrials)
                shuffler.Randomize(copy.sequence, s.resample, s.resampleCount);
            else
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
            if (points > static_cast<std::size_t>(n))
                std::copy(curve + 1, curve + 1 + n, row);
            else
                for (int32_t j = 0; j < n; ++j)
                    row[j] = static_cast<std::size_t>(j) + 1 < points ? curve[j + 1] : 0.0;
            const std::vector<double>& values = *valuesOf;
            for (int c = 0; c < kMonteCarloStatCount; ++c)
                row[n + c] =
                    MonteCarloMetricValue(values, kMonteCarloMetrics[static_cast<std::size_t>(c)]);
            // A block of runs is a whole number of staged blocks (but for the
            // last one) and starts at a multiple of their size, so with an
            // aligned table a full one fills whole cache lines of every
            // column.
            if (++count == kStagedRuns || i + 1 == blockEnd)
                flush();

            s.tests.Count(values, atLeast, lessThan);
            if (afterRun)
                afterRun(worker, i);
            ++i;
        }
        // Every block ended with a flush; a cancelled one's rows are never
        // read.
#if defined(__SSE2__)
        _mm_sfence(); // the streamed lines reach memory before the worker ends
#endif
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
                  const std::vector<int32_t>& keyRanks,
                  const std::atomic<int32_t>* cancel = nullptr)
{
    const int32_t columns = trades + kMonteCarloStatCount;
    const std::size_t S = static_cast<std::size_t>(samples);
    std::atomic<int32_t> next{0};

    auto work = [&](uint64_t* keys) {
        for (int32_t c = next.fetch_add(1, std::memory_order_relaxed); c < columns;
             c = next.fetch_add(1, std::memory_order_relaxed)) {
            if (cancel && cancel->load(std::memory_order_relaxed) != 0)
                return;
            double* column = table + static_cast<std::size_t>(c) * S;
            if (c < trades) {
                SelectColumn(column, samples, false, curveRanks, keys);
                continue;
            }
            const QWMetric metric = kMonteCarloMetrics[static_cast<std::size_t>(c - trades)];
            const bool key = std::find(kKeyResultMetrics.begin(), kKeyResultMetrics.end(),
                                       metric) != kKeyResultMetrics.end();
            SelectColumn(column, samples, MonteCarloSortsAscending(metric),
                         key ? keyRanks : chosenRank, keys);
        }
    };

    const int32_t wanted = S * static_cast<std::size_t>(columns) >= kParallelPercentileCells
        ? std::max(std::min(threads, columns) - 1, 0)
        : 0;
    // Every thread's keys, allocated here: a thread must not fail.
    std::vector<uint64_t> keys(S * static_cast<std::size_t>(wanted + 1));
    std::vector<std::thread> helpers;
    helpers.reserve(static_cast<std::size_t>(wanted));
    for (int32_t t = 0; t < wanted; ++t) {
        try {
            helpers.emplace_back(work, keys.data() + S * static_cast<std::size_t>(t + 1));
        } catch (const std::system_error&) {
            break; // fewer helpers; the calling thread takes the rest
        }
    }
    work(keys.data());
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
                                      int32_t threads, double startPoint, Analysis& analysis,
                                      const std::atomic<int32_t>* cancel)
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
                 SortedUnique(std::move(keyRanks)), cancel);
    if (cancel && cancel->load() != 0)
        return levels;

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

int32_t MonteCarloRunsPerBlock(int32_t samples)
{
    // A few hundred blocks at most: each costs a seed and a copy of the
    // order, and the last ones taken should be short.
    return kMonteCarloStagedRuns * std::clamp(samples / 2048, 1, 8);
}

int32_t MonteCarloBlockCount(int32_t samples)
{
    const int32_t per = MonteCarloRunsPerBlock(samples);
    return samples < 1 ? 0 : (samples - 1) / per + 1;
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
        // No more threads than blocks: one without a block would only copy
        // the system.
        const int32_t threads = std::min(W, MonteCarloBlockCount(S));
        for (int32_t k = 0; k < threads; ++k) {
            if (system.cancel.load() != 0)
                break;
            try {
                workers.emplace_back(SimulateBlocks, std::ref(run), k);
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
        ReadMonteCarloLevels(run.table, n, S, W, MonteCarloStartPoint(system), a, &system.cancel);
    if (options.times)
        options.times->percentileSeconds = SecondsSince(percentileStart);
    if (system.cancel.load() != 0)
        return EndCancelled(system);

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
