#pragma once
// Monte Carlo analysis of a portfolio: the portfolio simulation is repeated
// S times on working copies, each time with every member's trade order
// reshuffled (or each member's share of the last N portfolio trades
// resampled), and the spread of the 55 statistics of the market system's
// Monte Carlo (engine/monte_carlo.h) and of the portfolio equity after every
// closing trade is summarised at confidence levels.
//
// Level index, as for a market system: for S runs sorted best first,
//     i(L) = floor(S x L / 100) - 1,  clamped to [0, S - 1]
// Results (on success only):
//   Monte Carlo statistics [metric] = column of metric at i(Z)
//   key results [r][c] = column of kKeyResultMetrics[r] at i(level c)
//   lower curve [j + 1] = equity after closing trade j at i(Z), upper at
//   i(100 - Z), median at i(50); point 0 of each is the combined system's
//   equity point 0 (the starting equity).
//   probabilities = 100 x (runs meeting the test) / S.
//
// Threads. W = min(logical processors, 64, S) workers; worker k runs the
// samples [k X, (k+1) X) with X = S div W, the last worker up to S, on its
// own copy of the portfolio (simulated once first, so that its trade maps
// exist for resampling), whose orders carry over from sample to sample.
// Each worker seeds its thread's C-runtime generator once and stops before
// its next sample when the analysed portfolio's cancel flag is set.
#include <cstdint>
#include <functional>

namespace keq {

class Portfolio;

struct PortfolioMonteCarloOptions {
    // Workers to start; 0 means one per logical processor. Capped as above.
    int32_t workers = 0;
    // Seed of worker k's generator, asked on the calling thread before the
    // workers start. Empty: the secure random source, or the time in
    // seconds / (k + 1) when it fails.
    std::function<uint32_t(int32_t worker)> seed;
    // Called on the worker's thread after each completed sample.
    std::function<void(int32_t worker, int32_t sample)> afterSample;
};

// The analysis; blocks until every worker has ended. Returns 1 when results
// were stored, 0 otherwise with the reason in portfolio.statusText
// ("Monte Carlo analysis failed." / "Monte Carlo analysis cancelled."); a
// success empties it. A failure stops the running workers through the cancel flag and clears the
// flag again once they have ended, unless it was already set. Settings come
// from the combined system's analysis as for a market system.
int32_t RunPortfolioMonteCarlo(Portfolio& portfolio, const PortfolioMonteCarloOptions& options);

// Options Portfolio::RunMonteCarlo() uses on the calling thread while the
// scope lives (the previous ones return afterwards); without a scope the
// defaults. The genetic optimiser installs one on each worker so that
// Monte Carlo evaluations follow its seeds.
class PortfolioMonteCarloScope {
public:
    explicit PortfolioMonteCarloScope(PortfolioMonteCarloOptions options);
    ~PortfolioMonteCarloScope();
    PortfolioMonteCarloScope(const PortfolioMonteCarloScope&) = delete;
    PortfolioMonteCarloScope& operator=(const PortfolioMonteCarloScope&) = delete;

private:
    PortfolioMonteCarloOptions options_;
    const PortfolioMonteCarloOptions* previous_;
};

// What the portfolio view hands to its launcher thread.
struct PortMCAProcess {
    Portfolio* portfolio = nullptr;
    // Called on the launcher thread once the result is stored in the
    // portfolio's background result; the view posts its end-of-run message
    // (WM_APP+9, both parameters 0) from it and shows statusText under
    // "Monte Carlo Analysis" when the result is 0. May be empty.
    std::function<void()> done;

    // Launcher thread procedure: Portfolio::RunMonteCarlo on the record's
    // portfolio, its result into monteCarloResult, then `done`; returns 0.
    static int32_t ThreadProc(PortMCAProcess* process);
};

} // namespace keq
