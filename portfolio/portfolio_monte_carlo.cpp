#include "portfolio/portfolio_monte_carlo.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/monte_carlo.h"
#include "platform/crt_random.h"
#include "portfolio/portfolio.h"
#include "trades/shared_functions.h"

namespace keq {

namespace {

constexpr const char* kFailedText = "Monte Carlo analysis failed.";
constexpr const char* kCancelledText = "Monte Carlo analysis cancelled.";

// Samples staged per worker before they go to the columns: a column is S
// values apart from the next, so writing each sample straight into T + 55
// columns would touch a cache line (and a page) per value; a block fills
// whole lines. Up to 32 samples, in at most 2 MB per worker.
constexpr std::size_t kMaxStagedSamples = 32;
constexpr std::size_t kStageBytes = std::size_t{1} << 21;

int32_t StagedSamples(std::size_t columns)
{
    const std::size_t fit = kStageBytes / (columns * sizeof(double));
    return static_cast<int32_t>(std::clamp<std::size_t>(fit, 1, kMaxStagedSamples));
}

thread_local const PortfolioMonteCarloOptions* t_currentOptions = nullptr;

// What a worker reads of the analysed portfolio's settings, taken once.
struct SampleSettings {
    int32_t mode = 0; // 0 shuffle, 1 resample the last n trades
    int32_t n = 0;
    MonteCarloProbabilityTests tests;
};

// Shared by the workers. Sample s of every column is written only by the
// worker whose slice holds s; the hit counters are per worker.
struct SharedRun {
    const Portfolio* source = nullptr;
    std::atomic<int32_t>* cancel = nullptr; // the analysed portfolio's flag
    const PortfolioMonteCarloOptions* options = nullptr;
    SampleSettings settings;
    int32_t trades = 0;      // T, the equity columns
    int32_t samples = 0;     // S
    double* table = nullptr; // (T + 55) columns of S values
    std::vector<int64_t> atLeastHits;
    std::vector<int64_t> lessThanHits;
    std::atomic<bool> failed{false};
    std::atomic<bool> cancelSetByFailure{false};
};

void StopForFailure(SharedRun& run)
{
    run.failed.store(true);
    if (run.cancel->exchange(1) == 0)
        run.cancelSetByFailure.store(true);
}

uint32_t WorkerSeed(const PortfolioMonteCarloOptions& options, int32_t worker)
{
    if (options.seed)
        return options.seed(worker);
    uint32_t value = 0;
    if (CrtRandS(value))
        return value;
    return static_cast<uint32_t>(CrtTime() / (worker + 1));
}

// One worker: its own copy, simulated once so that it has trade maps, then
// the samples of its slice until the analysed portfolio is cancelled.
// Nothing escapes: a failure (memory) marks the run failed and stops the
// other workers.
void SimulateSlice(SharedRun& run, int32_t worker, MonteCarloSlice slice, uint32_t seed) noexcept
{
    try {
        auto copy = std::make_unique<Portfolio>();
        copy->CopyFrom(*run.source);
        // Only the combined curve and all-trades values are read. Between
        // samples only the combined order changes (MapCombinedOrder), so the
        // per-unit results of its stored trades are worked out once.
        copy->combined.SetMonteCarloRuns(true);
        // The members' stored trades stay as they are: what each gives from
        // its data is read from a flat list after the first simulation.
        copy->KeepTradeResults(true);
        int32_t sizingError = 0;
        copy->Simulate(sizingError);

        const SampleSettings& s = run.settings;
        const std::size_t S = static_cast<std::size_t>(run.samples);
        const int32_t T = run.trades;
        const std::size_t columns = static_cast<std::size_t>(T) + kMonteCarloStatCount;
        const int32_t staged = StagedSamples(columns);
        std::vector<double> stage(columns * static_cast<std::size_t>(staged));
        const auto& afterSample = run.options->afterSample;
        int64_t atLeast = 0;
        int64_t lessThan = 0;

        // Staged rows [0, count) are samples [blockFirst, blockFirst + count).
        int32_t blockFirst = slice.first;
        int32_t count = 0;
        // A cancelled run stops copying: its table is never read.
        auto flush = [&]() {
            double* column = run.table + static_cast<std::size_t>(blockFirst);
            for (std::size_t c = 0; c < columns; ++c, column += S) {
                if (c % kColumnsPerCancelCheck == 0 &&
                    run.cancel->load(std::memory_order_relaxed) != 0)
                    break;
                for (int32_t r = 0; r < count; ++r)
                    column[r] = stage[static_cast<std::size_t>(r) * columns + c];
            }
            blockFirst += count;
            count = 0;
        };

        CrtSrand(seed);
        for (int32_t i = slice.first; i < slice.end; ++i) {
            if (run.cancel->load(std::memory_order_relaxed) != 0)
                break;
            copy->RandomizeTradeOrder(s.mode, s.n);
            copy->Simulate(sizingError);

            double* row = stage.data() + static_cast<std::size_t>(count) * columns;
            const std::vector<double>& curve = copy->combined.equityCurve;
            for (int32_t j = 0; j < T; ++j) {
                const std::size_t point = static_cast<std::size_t>(j) + 1;
                row[j] = point < curve.size() ? curve[point] : 0.0;
            }
            const std::vector<double>& values = copy->combined.analysis.statsAll.values;
            for (int c = 0; c < kMonteCarloStatCount; ++c)
                row[T + c] =
                    MonteCarloMetricValue(values, kMonteCarloMetrics[static_cast<std::size_t>(c)]);
            if (++count == staged)
                flush();

            s.tests.Count(values, atLeast, lessThan);
            if (afterSample)
                afterSample(worker, i);
        }
        flush();
        run.atLeastHits[static_cast<std::size_t>(worker)] = atLeast;
        run.lessThanHits[static_cast<std::size_t>(worker)] = lessThan;
    } catch (...) {
        StopForFailure(run);
    }
}

// The analysis proper. Everything it allocates is allocated before the first
// result is stored, so a memory failure leaves the previous results whole.
int32_t Analyse(Portfolio& pf, const PortfolioMonteCarloOptions& options)
{
    MarketSystem& cs = pf.combined;
    Analysis& a = cs.analysis;
    a.monteCarloValid = 0;
    pf.statusText = kFailedText;

    const int32_t S = std::max(a.mcSamples, 1);
    const std::size_t Ss = static_cast<std::size_t>(S);
    const int32_t T = std::max(cs.sequence.GetOrderLength(), 0);
    ReleaseMonteCarloCurves(cs);

    const int32_t processors = options.workers > 0 ? options.workers : GetLogicalProcessorCount();
    const int32_t W = MonteCarloWorkerCount(processors, S);

    SharedRun run;
    run.source = &pf;
    run.cancel = &cs.cancel;
    run.options = &options;
    run.trades = T;
    run.samples = S;
    run.settings.mode = a.mcResampleLast != 0 ? 1 : 0;
    run.settings.n = a.mcResampleCount;
    run.settings.tests = MonteCarloProbabilityTests(a);
    run.atLeastHits.assign(static_cast<std::size_t>(W), 0);
    run.lessThanHits.assign(static_cast<std::size_t>(W), 0);

    std::vector<uint32_t> seeds(static_cast<std::size_t>(W));
    for (int32_t k = 0; k < W; ++k)
        seeds[static_cast<std::size_t>(k)] = WorkerSeed(options, k);

    // Left uninitialised: every cell is written by its sample before it is
    // read (a cancelled run reads none).
    const MonteCarloTable table(static_cast<std::size_t>(T) + kMonteCarloStatCount, Ss);
    run.table = table.data();

    bool launchFailed = false;
    {
        std::vector<std::thread> workers;
        workers.reserve(static_cast<std::size_t>(W));
        for (int32_t k = 0; k < W; ++k) {
            if (cs.cancel.load() != 0)
                break;
            try {
                workers.emplace_back(SimulateSlice, std::ref(run), k, MonteCarloSliceOf(k, W, S),
                                     seeds[static_cast<std::size_t>(k)]);
            } catch (const std::system_error&) {
                launchFailed = true;
                StopForFailure(run); // the started workers stop after their current sample
                break;
            }
        }
        // Every started worker ends before anything it uses is released.
        for (std::thread& w : workers)
            w.join();
    }

    if (launchFailed || run.failed.load()) {
        // The flag only stopped our own workers; they have ended.
        if (run.cancelSetByFailure.load())
            cs.cancel.store(0);
        pf.statusText = kFailedText;
        return 0;
    }
    if (cs.cancel.load() != 0) {
        pf.statusText = kCancelledText;
        return 0;
    }

    MonteCarloLevels levels =
        ReadMonteCarloLevels(run.table, T, S, W, MonteCarloStartPoint(cs), a, &cs.cancel);
    if (cs.cancel.load() != 0) {
        pf.statusText = kCancelledText;
        return 0;
    }

    // ---- results (nothing below allocates) ----------------------------------
    run.settings.tests.Store(run.atLeastHits, run.lessThanHits, S, a);
    StoreMonteCarloLevels(levels, run.table, T, S, cs);

    a.monteCarloValid = 1;
    pf.statusText.clear();
    return 1;
}

} // namespace

void Portfolio::RandomizeTradeOrder(int32_t mode, int32_t n)
{
    const int32_t T = combined.sequence.GetOrderLength();
    if (mode == 0 && keepTradeResults_) {
        // The same draws and orders as Sequence::Randomize, with what does
        // not change between samples worked out once per member.
        shufflers_.resize(members.size());
        for (std::size_t j = 0; j < members.size(); ++j) {
            Sequence& seq = members[j].sequence;
            MemberShuffler& s = shufflers_[j];
            if (!s.shuffler || s.first != seq.firstIndex || s.length != seq.orderLength ||
                s.capacity != seq.capacity || s.trades != seq.trades.data()) {
                s.shuffler = std::make_unique<SequenceShuffler>(seq);
                s.first = seq.firstIndex;
                s.length = seq.orderLength;
                s.capacity = seq.capacity;
                s.trades = seq.trades.data();
            }
            s.shuffler->Randomize(seq, 0, 0);
        }
    } else if (mode == 0) {
        for (MarketSystem& m : members)
            m.sequence.Randomize(0, 0);
    } else if (n > 0 && n < T && T > 1) {
        // Each member resamples exactly its share of the last n portfolio
        // trades: from its first trade among them to its last position.
        // The maps are those of this portfolio's last simulation.
        const int32_t mapped =
            static_cast<int32_t>(std::min(memberOfTrade.size(), positionInMember.size()));
        const int32_t memberCount = static_cast<int32_t>(members.size());
        thread_local std::vector<int32_t> firstPosition;
        firstPosition.assign(static_cast<std::size_t>(memberCount), -1);
        int32_t unseen = memberCount;
        for (int32_t k = T - n; k < T && k < mapped && unseen > 0; ++k) {
            const int32_t j = memberOfTrade[static_cast<std::size_t>(k)];
            if (j >= 0 && j < memberCount && firstPosition[static_cast<std::size_t>(j)] < 0) {
                firstPosition[static_cast<std::size_t>(j)] =
                    positionInMember[static_cast<std::size_t>(k)];
                --unseen;
            }
        }
        for (int32_t j = 0; j < memberCount; ++j) {
            Sequence& seq = members[static_cast<std::size_t>(j)].sequence;
            const int32_t position = firstPosition[static_cast<std::size_t>(j)];
            const int32_t count = position >= 0 ? seq.GetOrderLength() - position : 0;
            seq.Randomize(1, count);
        }
    }
    MapCombinedOrder();
    combined.sequence.orderChanged = 1;
}

int32_t Portfolio::RunMonteCarlo()
{
    static const PortfolioMonteCarloOptions kDefaults;
    return RunPortfolioMonteCarlo(*this,
                                  t_currentOptions != nullptr ? *t_currentOptions : kDefaults);
}

int32_t RunPortfolioMonteCarlo(Portfolio& portfolio, const PortfolioMonteCarloOptions& options)
{
    try {
        return Analyse(portfolio, options);
    } catch (const std::bad_alloc&) {
        // Raised before any worker started or after all have ended.
        portfolio.statusText = kFailedText;
        return 0;
    }
}

PortfolioMonteCarloScope::PortfolioMonteCarloScope(PortfolioMonteCarloOptions options)
    : options_(std::move(options)), previous_(t_currentOptions)
{
    t_currentOptions = &options_;
}

PortfolioMonteCarloScope::~PortfolioMonteCarloScope()
{
    t_currentOptions = previous_;
}

int32_t PortMCAProcess::ThreadProc(PortMCAProcess* process)
{
    if (process == nullptr)
        return 0;
    if (process->portfolio != nullptr)
        process->portfolio->monteCarloResult = process->portfolio->RunMonteCarlo();
    if (process->done)
        process->done();
    return 0;
}

} // namespace keq
