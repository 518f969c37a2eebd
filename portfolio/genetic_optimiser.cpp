#include "portfolio/genetic_optimiser.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/crt_random.h"
#include "portfolio/optimiser_candidates.h"
#include "portfolio/portfolio.h"
#include "portfolio/portfolio_monte_carlo.h"
#include "trades/shared_functions.h"

namespace keq {

namespace {

constexpr int32_t kMaxPoolWorkers = 64;
// How long a tournament waits for one candidate's lock before it draws
// another.
constexpr int64_t kGenomeLockWaitMs = 50;
// A text written while the dialog may be reading it waits this long for the
// progress lock; a holder keeps it for a few assignments only.
constexpr int64_t kStatusLockWaitMs = 10000;

constexpr const char* kInitialisingText = "Initializing population... Click Cancel to stop.";
constexpr const char* kEvolvingText =
    "Population initialized. Evolving population... Click Cancel to stop.";
constexpr const char* kCompleteText = "Optimization complete.";
constexpr const char* kCancelledSavedText = "Optimization cancelled but results saved.";
constexpr const char* kNotSavedText = "Optimization cancelled or failed. Results not saved.";
constexpr const char* kInitFailedText =
    "Portfolio optimization failed during population initialization.";
constexpr const char* kInitCancelledText =
    "Portfolio optimization cancelled while initializing population.";
constexpr const char* kEvolveFailedText =
    "Portfolio optimization failed while evolving population.";
constexpr const char* kEvolveCancelledText =
    "Portfolio optimization cancelled while evolving population.";

thread_local const PortOptimiserOptions* t_options = nullptr;

const PortOptimiserOptions& CurrentOptions()
{
    static const PortOptimiserOptions kDefaults;
    return t_options != nullptr ? *t_options : kDefaults;
}

// The optimiser's texts are read by the dialog while the run lasts, so they
// change under the progress lock.
void SetText(Portfolio& pf, std::string& field, const std::string& text)
{
    const bool locked = pf.progressLock.wait(kStatusLockWaitMs);
    field = text;
    if (locked)
        pf.progressLock.set();
}

uint32_t PhaseSeed(const PortOptimiserOptions& options, int32_t phase, int32_t worker)
{
    if (options.seed)
        return options.seed(phase, worker);
    uint32_t value = 0;
    if (CrtRandS(value))
        return value;
    return static_cast<uint32_t>(CrtTime() / (worker + 1));
}

// Every member whose method has a parameter to optimise reads rows 3-5.
void SwitchToOptimised(Portfolio& pf)
{
    for (int32_t i = 0; i < pf.count && i < pf.settings.IncludedCount(); ++i) {
        MSSettings& s = pf.settings.Member(i);
        if (!IsOptimisableMethod(s.method))
            continue;
        s.parameterSource = kPSSourceOptimised;
        s.optimised[static_cast<std::size_t>(s.method)] = 1;
    }
}

// One phase of a pool: building the population (generation 0), or the
// offspring of generations firstGeneration..lastGeneration, P each.
struct Phase {
    Portfolio* main = nullptr;
    Population* population = nullptr;
    int32_t firstGeneration = 0;
    int32_t lastGeneration = 0;
    const std::vector<double>* startValues = nullptr; // building only
    const PortOptimiserOptions* options = nullptr;
    // The next candidate index (building) or offspring to take: workers
    // take them one at a time, so a worker whose evaluations run long
    // leaves more to the others, and the generations of one phase follow
    // each other without the workers waiting for one another in between.
    std::atomic<int64_t> next{0};
    // Offspring placed so far; offspring n (from 0) completes generation
    // firstGeneration + n / P.
    std::atomic<int64_t> placed{0};
    std::atomic<bool> failed{false};
};

void CopyGenome(const Genome& from, Genome& to)
{
    to.genes.assign(from.genes.begin(), from.genes.end());
    to.rangeLevel = from.rangeLevel;
    to.fitness = from.fitness;
    to.drawdown = from.drawdown;
}

void BuildCandidates(Phase& ph, Portfolio& copy)
{
    Portfolio& main = *ph.main;
    Population& pop = *ph.population;
    const std::atomic<int32_t>& cancel = main.combined.cancel;
    const int32_t P = pop.Size();
    std::vector<double> genes;
    while (cancel.load() == 0) {
        const int64_t index = ph.next.fetch_add(1);
        if (index >= P)
            break;
        genes = *ph.startValues;
        double fitness = kLowestFitness;
        double drawdown = 0.0;
        int32_t level = 0;
        copy.CreateGenome(genes, fitness, drawdown, level, main, cancel);
        // Each index belongs to one worker and nobody reads the population
        // while it is built, so no lock is taken.
        Genome& g = pop.genomes[static_cast<std::size_t>(index)];
        g.genes = genes;
        g.rangeLevel = level;
        g.fitness = fitness;
        g.drawdown = drawdown;
        main.ReportCandidate(fitness, drawdown);
    }
}

void BreedOffspring(Phase& ph, Portfolio& copy)
{
    Portfolio& main = *ph.main;
    Population& pop = *ph.population;
    const std::atomic<int32_t>& cancel = main.combined.cancel;
    const AnalysisSettings& a = copy.combined.analysis;
    const int32_t P = pop.Size();
    const int64_t total = static_cast<int64_t>(ph.lastGeneration - ph.firstGeneration + 1) * P;
    Genome parent1, parent2, child;
    while (cancel.load() == 0 && ph.next.fetch_add(1) < total) {
        const int r = CrtRand();
        if (a.crossoverPercent >= r / static_cast<double>(kCrtRandMax) * 100.0) {
            const int32_t first = SelectParent(copy, pop, parent1);
            int32_t second = SelectParent(copy, pop, parent2);
            for (int redraw = 0; second == first && redraw < 10; ++redraw)
                second = SelectParent(copy, pop, parent2);
            child.genes.assign(parent1.genes.begin(), parent1.genes.end());
            const int32_t n = static_cast<int32_t>(child.genes.size());
            if (n >= 2 && parent2.genes.size() == child.genes.size()) {
                const int32_t cut = n == 2 ? 1 : RandomInt(1, n - 1);
                std::copy(parent2.genes.begin() + cut, parent2.genes.end(),
                          child.genes.begin() + cut);
            }
            child.fitness = copy.EvaluateFitness(child.genes, child.drawdown);
        } else {
            SelectParent(copy, pop, parent1);
            child.genes.assign(parent1.genes.begin(), parent1.genes.end());
            copy.MutateGenome(child.genes, child.fitness, child.drawdown, parent1.rangeLevel, copy,
                              cancel);
        }
        child.rangeLevel = parent1.rangeLevel;

        {
            const std::lock_guard<std::mutex> replacing(pop.replaceLock);
            const int32_t victim = SelectVictim(copy, pop);
            Event& lock = *pop.locks[static_cast<std::size_t>(victim)];
            lock.wait(kWaitInfinite);
            CopyGenome(child, pop.genomes[static_cast<std::size_t>(victim)]);
            lock.set();
        }
        const int64_t n = ph.placed.fetch_add(1);
        main.UpdateProgress(ph.firstGeneration + static_cast<int32_t>(n / P), child.fitness,
                            child.drawdown, 1);
    }
}

// One worker of a phase. Nothing escapes: a failure (memory) marks the phase
// failed and stops the other workers through the cancel flag.
void PhaseWorker(Phase& ph, int32_t worker, uint32_t seed) noexcept
{
    try {
        std::unique_ptr<Portfolio>& slot = ph.population->copies[static_cast<std::size_t>(worker)];
        if (!slot) {
            auto copy = std::make_unique<Portfolio>();
            copy->CopyFrom(*ph.main);
            // A candidate reads only the combined all-trades values; between
            // candidates only the members' parameters and orders change, so
            // the combined trades' per-unit results are worked out once.
            copy->combined.SetMonteCarloRuns(true);
            copy->KeepTradeResults(true);
            slot = std::move(copy);
        }
        Portfolio& copy = *slot;
        CrtSrand(seed);
        SwitchToOptimised(copy);

        // Monte Carlo evaluations on this worker follow its generator when
        // the run is seeded.
        PortfolioMonteCarloOptions mc;
        mc.workers = ph.options->monteCarloWorkers;
        if (ph.options->seed)
            mc.seed = [](int32_t) {
                return (static_cast<uint32_t>(CrtRand()) << 15) ^ static_cast<uint32_t>(CrtRand());
            };
        const PortfolioMonteCarloScope scope(std::move(mc));

        if (ph.firstGeneration == 0)
            BuildCandidates(ph, copy);
        else
            BreedOffspring(ph, copy);
    } catch (...) {
        ph.failed.store(true);
        ph.main->combined.cancel.store(1);
    }
}

// The pool pattern both phases share: generation 0 builds the population,
// generations g..last breed. Returns 1 when the phase ran to its end, 0
// after a cancel or failure (the status text then says which).
int32_t RunPhase(Portfolio& pf, Population& pop, int32_t generation, int32_t lastGeneration,
                 const std::vector<double>* startValues)
{
    const PortOptimiserOptions& options = CurrentOptions();
    const char* failedText = generation == 0 ? kInitFailedText : kEvolveFailedText;
    const char* cancelledText = generation == 0 ? kInitCancelledText : kEvolveCancelledText;
    std::atomic<int32_t>& cancel = pf.combined.cancel;

    const int32_t P = pop.Size();
    if (P > 0 && cancel.load() == 0) {
        const int32_t processors =
            options.workers > 0 ? options.workers : GetLogicalProcessorCount();
        const int32_t W = std::max(1, std::min({processors, kMaxPoolWorkers, P}));
        if (pop.copiesOf != &pf || static_cast<int32_t>(pop.copies.size()) != W) {
            pop.copies.clear();
            pop.copies.resize(static_cast<std::size_t>(W));
            pop.copiesOf = &pf;
        }
        std::vector<uint32_t> seeds(static_cast<std::size_t>(W));
        for (int32_t k = 0; k < W; ++k)
            seeds[static_cast<std::size_t>(k)] = PhaseSeed(options, generation, k);

        Phase ph;
        ph.main = &pf;
        ph.population = &pop;
        ph.firstGeneration = generation;
        ph.lastGeneration = std::max(generation, lastGeneration);
        ph.startValues = startValues;
        ph.options = &options;

        bool launchFailed = false;
        {
            std::vector<std::thread> workers;
            workers.reserve(static_cast<std::size_t>(W));
            for (int32_t k = 0; k < W; ++k) {
                if (cancel.load() != 0)
                    break;
                try {
                    workers.emplace_back(PhaseWorker, std::ref(ph), k,
                                         seeds[static_cast<std::size_t>(k)]);
                } catch (const std::system_error&) {
                    launchFailed = true;
                    cancel.store(1); // the started workers stop before their next candidate
                    break;
                }
            }
            // The copies and the population outlive every started worker.
            for (std::thread& w : workers)
                w.join();
        }
        if (launchFailed || ph.failed.load()) {
            SetText(pf, pf.optErrorText, failedText);
            cancel.store(1);
        }
    }

    if (cancel.load() != 0) {
        if (pf.optErrorText.empty())
            SetText(pf, pf.optErrorText, cancelledText);
        SetText(pf, pf.optStatusText, pf.optErrorText);
        return 0;
    }
    return 1;
}

// Parameter 1 of every member at its first Regular trade, as the members
// size now; the candidates start from them.
std::vector<double> StartValues(Portfolio& pf)
{
    std::vector<double> values(static_cast<std::size_t>(std::max(pf.count, 0)), 0.0);
    for (int32_t i = 0; i < pf.count; ++i) {
        double p1 = 0.0, p2 = 0.0, p3 = 0.0;
        int32_t skip = 0;
        pf.GetPSParameters(i, FirstRegularPosition(pf, i), pf.settings.GetMethod(i), p1, p2, p3,
                           skip);
        values[static_cast<std::size_t>(i)] = p1;
    }
    return values;
}

// Whether a stored candidate is worth keeping: it was built and evaluated.
bool HasResult(const Genome& g)
{
    return g.fitness > kLowestFitness;
}

} // namespace

// ---- Population ---------------------------------------------------------------

Population::Population() = default;
Population::~Population() = default;

void Population::Reset(int32_t genomeCount, int32_t geneCount)
{
    copies.clear();
    copiesOf = nullptr;
    const std::size_t P = static_cast<std::size_t>(std::max(genomeCount, 0));
    genomes.assign(P, Genome{});
    for (Genome& g : genomes) {
        g.genes.assign(static_cast<std::size_t>(std::max(geneCount, 0)), 0.0);
        g.fitness = kLowestFitness;
    }
    locks.clear();
    locks.reserve(P);
    for (std::size_t k = 0; k < P; ++k)
        locks.push_back(std::make_unique<Event>(false, true));
}

int32_t Population::BestIndex()
{
    int32_t best = 0;
    double bestFitness = kLowestFitness;
    for (std::size_t k = 0; k < genomes.size(); ++k) {
        if (!locks[k]->wait(kGenomeLockWaitMs))
            continue;
        const double fitness = genomes[k].fitness;
        locks[k]->set();
        if (fitness > bestFitness) {
            bestFitness = fitness;
            best = static_cast<int32_t>(k);
        }
    }
    return best;
}

// ---- selection ------------------------------------------------------------------

int32_t SelectParent(const Portfolio& portfolio, Population& population, Genome& out)
{
    const int32_t P = population.Size();
    if (P < 1)
        return 0;
    const int32_t K = portfolio.combined.analysis.tournamentSize;
    int32_t result = RandomInt(0, P - 1);
    int32_t last = result;
    double best = kLowestFitness;
    int32_t entered = 0;
    bool copied = false;
    for (int32_t draws = 0; entered < K && draws < P; ++draws) {
        const int32_t k = RandomInt(0, P - 1);
        last = k;
        Event& lock = *population.locks[static_cast<std::size_t>(k)];
        if (!lock.wait(kGenomeLockWaitMs))
            continue;
        ++entered;
        const Genome& g = population.genomes[static_cast<std::size_t>(k)];
        if (g.fitness > best) {
            CopyGenome(g, out);
            best = g.fitness;
            result = k;
            copied = true;
        }
        lock.set();
    }
    if (!copied) {
        // No candidate could be locked in time (or none beat the lowest
        // fitness): wait for one, so the offspring still has a real parent.
        result = entered == 0 ? last : result;
        Event& lock = *population.locks[static_cast<std::size_t>(result)];
        lock.wait(kWaitInfinite);
        CopyGenome(population.genomes[static_cast<std::size_t>(result)], out);
        lock.set();
    }
    return result;
}

int32_t SelectVictim(const Portfolio& portfolio, Population& population)
{
    const int32_t P = population.Size();
    if (P < 1)
        return 0;
    const int32_t K = portfolio.combined.analysis.tournamentSize;
    const int32_t bestIndex = population.BestIndex();
    int32_t result = RandomInt(0, P - 1);
    double worst = 1.7976931348623157e308;
    int32_t entered = 0;
    for (int32_t draws = 0; entered < K && draws < P; ++draws) {
        const int32_t k = RandomInt(0, P - 1);
        Event& lock = *population.locks[static_cast<std::size_t>(k)];
        if (!lock.wait(kGenomeLockWaitMs))
            continue;
        ++entered;
        if (population.genomes[static_cast<std::size_t>(k)].fitness < worst) {
            worst = population.genomes[static_cast<std::size_t>(k)].fitness;
            result = k;
        }
        lock.set();
    }
    for (int32_t redraw = 0; result == bestIndex && redraw < P; ++redraw)
        result = RandomInt(0, P - 1);
    // The best found so far is never lost while there is another to replace.
    if (result == bestIndex && P >= 2)
        result = (bestIndex + 1) % P;
    return result;
}

// ---- progress -------------------------------------------------------------------

void Portfolio::UpdateProgress(int32_t generation, double fitness, double drawdown,
                               int32_t estimate)
{
    if (!progressLock.wait(0))
        return;
    bool changed = false;
    if (generation <= 0) {
        progress.referenceTime = OleDate::now();
    } else if (generation > progress.generation) {
        // Workers of one pool report out of step now and then; the block
        // only moves forward.
        changed = true;
        progress.generation = generation;
    }
    progress.currentFitness = fitness;
    progress.currentDrawdown = drawdown;
    if (fitness > progress.bestFitness) {
        progress.bestFitness = fitness;
        progress.bestDrawdown = drawdown;
        progress.improved = 1;
    }
    if (estimate != 0 && changed) {
        const double elapsed = (OleDate::now() - progress.referenceTime).totalDays();
        const double G = combined.analysis.generations;
        progress.remaining = OleDateSpan(elapsed / generation * (G - generation));
        progress.estimateValid = 1;
    }
    progressLock.set();
}

// ---- the pools ------------------------------------------------------------------

int32_t Portfolio::InitPopulation(Population& population)
{
    const std::vector<double> start = StartValues(*this);
    return RunPhase(*this, population, 0, 0, &start);
}

int32_t Portfolio::EvolvePopulation(Population& population, int32_t generation)
{
    const int32_t g = std::max(generation, 1);
    return RunPhase(*this, population, g, g, nullptr);
}

// ---- the optimisation -------------------------------------------------------------

std::string PortOptimizeFailureText(bool feasibleFound)
{
    return feasibleFound
        ? "Optimization cancelled or failed."
        : "Optimization cancelled or failed. Feasible values not found. Try relaxing "
          "drawdown constraint or start optimization at values chosen by program.";
}

bool ReadOptimiserTexts(Portfolio& portfolio, std::string& status, std::string& error,
                        int64_t timeoutMs)
{
    if (!portfolio.progressLock.wait(timeoutMs))
        return false;
    status = portfolio.optStatusText;
    error = portfolio.optErrorText;
    portfolio.progressLock.set();
    return true;
}

int32_t OptimizePortfolio(Portfolio& pf, std::string& message)
{
    message.clear();
    MarketSystem& cs = pf.combined;
    const AnalysisSettings& a = cs.analysis;
    cs.cancel.store(0);
    cs.saveBest.store(0);
    pf.progressLock.set();
    // A text left by an earlier run must not describe this one.
    SetText(pf, pf.optErrorText, std::string());

    const PortSettings kept = pf.settings;
    const int32_t n = std::min(pf.count, pf.settings.IncludedCount());

    // Parameters 2 and 3 stay as they are now while parameter 1 is searched.
    for (int32_t i = 0; i < n; ++i) {
        const int32_t method = pf.settings.GetMethod(i);
        if (!IsOptimisableMethod(method))
            continue;
        double p1 = 0.0, p2 = 0.0, p3 = 0.0;
        int32_t skip = 0;
        pf.GetPSParameters(i, FirstRegularPosition(pf, i), method, p1, p2, p3, skip);
        MSSettings& s = pf.settings.Member(i);
        s.parameters[kMSFirstOptimisedRow + 1][static_cast<std::size_t>(method)] = p2;
        s.parameters[kMSFirstOptimisedRow + 2][static_cast<std::size_t>(method)] = p3;
    }

    int32_t result = 0;
    try {
        pf.searchRanges.assign(static_cast<std::size_t>(std::max(pf.count, 0)), OptRange{});
        Population population;
        population.Reset(std::max(a.populationSize, 1), std::max(pf.count, 0));

        if (pf.progressLock.wait(kStatusLockWaitMs)) {
            pf.progress = PortOptProgress{};
            pf.progress.bestFitness = kLowestFitness;
            pf.progress.startTime = OleDate::now();
            pf.progress.remaining = OleDateSpan(0.0);
            pf.optStatusText = kInitialisingText;
            pf.progressLock.set();
        }

        pf.BuildSearchRanges();
        pf.InitPopulation(population);

        int32_t b = population.BestIndex();
        SetText(pf, pf.optStatusText, kEvolvingText);
        pf.ReportCandidate(population.genomes[static_cast<std::size_t>(b)].fitness,
                           population.genomes[static_cast<std::size_t>(b)].drawdown);

        // All generations in one pool: each offspring is placed as soon as
        // it is bred, so nothing is gained by holding the workers at the end
        // of every generation, and much is lost when one of them runs late.
        if (a.generations >= 1 && cs.cancel.load() == 0)
            RunPhase(pf, population, 1, a.generations, nullptr);
        b = population.BestIndex();

        const Genome& best = population.genomes[static_cast<std::size_t>(b)];
        const bool cancelled = cs.cancel.load() != 0;
        // A candidate that was never built or never evaluated is no optimum,
        // even when the user asked to keep the best.
        if ((!cancelled || cs.saveBest.load() != 0) && HasResult(best)) {
            for (int32_t i = 0; i < n; ++i) {
                MSSettings& s = pf.settings.Member(i);
                if (!IsOptimisableMethod(s.method))
                    continue;
                s.parameterSource = kPSSourceOptimised;
                s.optimised[static_cast<std::size_t>(s.method)] = 1;
            }
            pf.StoreOptimum(best.genes, best.fitness, best.drawdown);
            SetText(pf, pf.optStatusText, cancelled ? kCancelledSavedText : kCompleteText);
            result = 1;
        } else {
            SetText(pf, pf.optStatusText, kNotSavedText);
            message = PortOptimizeFailureText(
                HasResult(best) && IsFeasibleCandidate(cs.analysis, best.fitness, best.drawdown));
            pf.settings = kept;
        }
    } catch (const std::bad_alloc&) {
        // Raised outside the pools (their workers catch their own): the run
        // stores nothing.
        SetText(pf, pf.optStatusText, kNotSavedText);
        message = PortOptimizeFailureText(false);
        pf.settings = kept;
        result = 0;
    }

    cs.cancel.store(0);
    pf.searchRanges.clear();
    return result;
}

int32_t Portfolio::OptimizePositionSizing()
{
    std::string message;
    return OptimizePortfolio(*this, message);
}

PortOptimiserScope::PortOptimiserScope(PortOptimiserOptions options)
    : options_(std::move(options)), previous_(t_options)
{
    t_options = &options_;
}

PortOptimiserScope::~PortOptimiserScope()
{
    t_options = previous_;
}

int32_t PortOptimizeProcess::ThreadProc(PortOptimizeProcess* process)
{
    if (process == nullptr)
        return 0;
    std::string message;
    int32_t result = 0;
    if (process->portfolio != nullptr) {
        result = OptimizePortfolio(*process->portfolio, message);
        process->portfolio->monteCarloResult = result;
    }
    if (process->done)
        process->done(result, message);
    return 0;
}

} // namespace keq
