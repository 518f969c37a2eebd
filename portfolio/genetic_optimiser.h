#pragma once
// The portfolio's genetic optimiser: a steady-state genetic algorithm over
// parameter 1 of every included member's position-sizing method at once
// (Portfolio::OptimizePositionSizing, portfolio/genetic_optimiser.cpp; the
// candidates themselves are in portfolio/optimiser_candidates.cpp).
//
// A population of P candidates is built, then evolved for G generations of
// P offspring each. An offspring is a one-point crossover of two tournament
// winners (with the crossover percentage) or a Gaussian mutation of one;
// it replaces the loser of an inverse tournament, never the current best
// while the population holds two or more candidates.
//
// Threads. Building the population and breeding run on pools of
// W = min(logical processors, 64, P) workers, each evaluating on its own
// copy of the portfolio; the copies live for the whole optimisation. The
// workers take the candidates (or offspring) one at a time, so a slow
// evaluation does not hold the others; the optimisation breeds all G x P
// offspring in one pool, generation g being completed by offspring
// (g - 1) P + 1 .. g P in the order they are placed. The
// candidates share one lock each (an auto-reset event, signalled = free)
// and the progress block is written under the portfolio's progress lock
// taken with a zero wait. Nothing here shows a message: the text of a
// failed run is returned to the caller.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/event.h"
#include "portfolio/port_opt_data.h"

namespace keq {

class Portfolio;

// Title of the optimiser's message.
inline constexpr const char* kPortOptimizeTitle = "Position Sizing Optimization";

class Population {
public:
    Population();
    ~Population();
    Population(const Population&) = delete;
    Population& operator=(const Population&) = delete;

    // `genomes` candidates of `genes` zero genes, range level 0, fitness at
    // the lowest value (so an unbuilt candidate never wins), drawdown 0,
    // each lock free. The worker copies are dropped.
    void Reset(int32_t genomes, int32_t genes);
    // Index of the fittest candidate whose lock was obtained within 50 ms
    // (the first of equal fitnesses; 0 when none).
    int32_t BestIndex();
    int32_t Size() const { return static_cast<int32_t>(genomes.size()); }

    std::vector<Genome> genomes;
    std::vector<std::unique_ptr<Event>> locks; // one per genome; signalled = free

    // Taken around the choice of a victim and its replacement, so that no
    // other replacement can make the chosen victim the best meanwhile.
    std::mutex replaceLock;
    // The workers' portfolio copies, made on a phase's first use and kept
    // for the later phases of the same optimisation.
    std::vector<std::unique_ptr<Portfolio>> copies;
    const Portfolio* copiesOf = nullptr;
};

// Tournament of the portfolio's tournament size K: the fittest of up to K
// candidates whose locks were obtained within 50 ms in at most P draws is
// copied into `out` and its index returned. When no lock was obtained in P
// draws, the last drawn candidate is waited for and copied, so `out` always
// holds a candidate.
int32_t SelectParent(const Portfolio& portfolio, Population& population, Genome& out);
// Inverse tournament of K: the least fit of up to K candidates locked in at
// most P draws; redrawn (at most P times) while it is the best, and with
// P >= 2 never the best. 0 when P = 0.
int32_t SelectVictim(const Portfolio& portfolio, Population& population);

struct PortOptimiserOptions {
    // Workers of each phase; 0 means one per logical processor. Capped at
    // 64 and at P.
    int32_t workers = 0;
    // Seed of worker k's generator in phase `phase` (0 building, g the
    // generation); asked on the calling thread. Empty: the secure random
    // source, or the time in seconds / (k + 1) when it fails. When set, the
    // Monte Carlo evaluations of that worker take their seeds from its
    // generator too.
    std::function<uint32_t(int32_t phase, int32_t worker)> seed;
    // Workers of each Monte Carlo evaluation; 0 means one per processor.
    int32_t monteCarloWorkers = 0;
};

// Options Portfolio::OptimizePositionSizing() and the pool phases use on the
// calling thread while the scope lives; without a scope the defaults.
class PortOptimiserScope {
public:
    explicit PortOptimiserScope(PortOptimiserOptions options);
    ~PortOptimiserScope();
    PortOptimiserScope(const PortOptimiserScope&) = delete;
    PortOptimiserScope& operator=(const PortOptimiserScope&) = delete;

private:
    PortOptimiserOptions options_;
    const PortOptimiserOptions* previous_;
};

// The optimisation with its message: returns what
// Portfolio::OptimizePositionSizing returns and, when that is 0, the text
// the dialog shows under kPortOptimizeTitle (empty after a success).
int32_t OptimizePortfolio(Portfolio& portfolio, std::string& message);

// What the optimisation dialog hands to its worker thread.
struct PortOptimizeProcess {
    Portfolio* portfolio = nullptr;
    // Called on the worker thread once the result is stored in the
    // portfolio's background result; the dialog's end-of-run handling
    // (WM_APP+8) starts from it and shows `message` when it is not empty.
    // May be empty.
    std::function<void(int32_t result, const std::string& message)> done;

    // Worker thread procedure: OptimizePortfolio on the record's portfolio,
    // its result into monteCarloResult, then `done`; returns 0.
    static int32_t ThreadProc(PortOptimizeProcess* process);
};

// The message of a run that stored nothing.
std::string PortOptimizeFailureText(bool feasibleFound);

// The optimiser's status and error texts, copied under the progress lock
// (waiting at most timeoutMs), as the dialog reads them while a run lasts;
// false when the lock was not obtained.
bool ReadOptimiserTexts(Portfolio& portfolio, std::string& status, std::string& error,
                        int64_t timeoutMs = 0);

} // namespace keq
