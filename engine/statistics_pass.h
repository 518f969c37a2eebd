#pragma once
// The running state of one statistics record through a pass over the
// positions, and the step that turns its sums into averages and ratios.
// Shared by the statistics pass (statistics.cpp) and the fast trial
// (fast_trial.cpp), which must finish a record with the same operations.
// Internal to the engine.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/numeric.h"
#include "engine/perf_stats.h"
#include "engine/metric_id.h"
#include "platform/ole_date.h"

namespace keq::stats {

// Guard of the ratios whose divisor may be a rounding residue: 2^-23.
constexpr double kTinyDivisor = 1.1920928955078125e-7;
// Min Shares before the first taken trade.
constexpr double kMinSharesStart = 2147483647.0;

// Running state of one record through the pass.
struct RecordPass {
    PerfStats* stats = nullptr;
    double* v = nullptr;        // the record's 105 values
    double* amounts = nullptr;  // a of the taken trades
    double* percents = nullptr; // p of the taken trades
    double* rMultiples = nullptr;
    int32_t taken = 0;
    int32_t riskTrades = 0;
    int32_t winningRiskTrades = 0;
    int32_t losingRiskTrades = 0;
    int32_t winStreak = 0;
    int32_t lossStreak = 0;

    double peak = 0.0;
    double addSincePeak = 0.0; // all-trades record only
    double dd = 0.0;
    double ddPct = 0.0;
    bool episodeOpen = false;
    OleDate episodeStart;
    int32_t episodeTrades = 0;
    double episodeMaxDD = 0.0;
    double episodeMaxDDPct = 0.0;
    bool holdsMaxDD = false;
    bool holdsMaxDDPct = false;

    double equity = 0.0;  // side records: the side's own equity
    double pending = 0.0; // amounts waiting for a same-moment exit
    double pendingAddWith = 0.0;

    // Its lists are scratch[base], [base + n] and [base + 2n].
    void Start(PerfStats& s, std::vector<double>& scratch, std::size_t listBase, int32_t n,
               double startEquity)
    {
        stats = &s;
        v = s.values.data();
        base = listBase;
        Bind(scratch, n);
        peak = startEquity;
        equity = startEquity;
        v[kMinShares] = kMinSharesStart;
    }
    // Points the lists into `scratch` again after it has grown.
    void Bind(std::vector<double>& scratch, int32_t n)
    {
        double* p = scratch.data() + base;
        amounts = p;
        percents = p + n;
        rMultiples = p + 2 * static_cast<std::ptrdiff_t>(n);
    }
    std::size_t base = 0;
};

inline double LinearDate(const OleDate& d)
{
    return d.linear();
}
inline double LinearDate(double linear)
{
    return linear;
}

// The records of one exit moment as a drawdown episode sees them. The exits
// of a moment move the equity once, at the record that settles it, so the
// moment is one step of an episode whatever order the list gives its
// records: an episode it opens starts at the earliest entry among its taken
// trades (among its records that moved the equity, such as a cost line,
// when it holds no taken trade), and every taken trade of a moment that
// opens or continues an episode counts in it. `Date` is an OleDate or a
// linear date.
template <typename Date>
struct MomentSteps {
    int32_t trades = 0;
    bool hasTaken = false;
    bool hasMover = false;
    Date takenEntry{};
    Date moverEntry{};

    // `movesEquity`: a result that changes the equity the drawdown reads
    // (not an addition or withdrawal, which the peak takes in).
    void Add(bool taken, bool movesEquity, const Date& entry)
    {
        if (taken) {
            ++trades;
            if (!hasTaken || LinearDate(entry) < LinearDate(takenEntry))
                takenEntry = entry;
            hasTaken = true;
        } else if (movesEquity) {
            if (!hasMover || LinearDate(entry) < LinearDate(moverEntry))
                moverEntry = entry;
            hasMover = true;
        }
    }
    bool Empty() const { return trades == 0 && !hasMover; }
    // The start of an episode the moment opens; `own` is the entry of the
    // record that settles it, for a moment where nothing moved the equity.
    Date Start(const Date& own) const
    {
        return hasTaken ? takenEntry : hasMover ? moverEntry : own;
    }
    void Clear() { *this = MomentSteps{}; }
};

// Per-unit results of the qualifying trades, as the risk of ruin needs them.
struct RuinTally {
    int32_t count = 0;
    int32_t wins = 0;
    double winSum = 0.0;
    double lossSum = 0.0;

    void Add(double u)
    {
        ++count;
        const bool win = u > 0.0;
        wins += win;
        winSum += KeepIf(win, u);
        lossSum += KeepIf(!win, std::fabs(u));
    }

    // Risk of ruin in percent for starting equity s (formula in the file
    // comment).
    double RiskOfRuin(double s) const
    {
        // With no trade there is nothing to ruin the account, and with no
        // loss there is no way to lose it.
        if (count == 0 || wins == count)
            return 0.0;
        const double winMean = wins > 0 ? winSum / wins : 0.0;
        const double lossMean = lossSum / (count - wins);
        const double p = static_cast<double>(wins) / count;
        double x = 1.0;
        if (s > 0.0) {
            const double wr = winMean / s;
            const double lr = lossMean / s;
            const double z = std::sqrt(lr * lr * (1.0 - p) + wr * wr * p);
            if (std::fabs(z) > 0.0) {
                const double edge = ((wr * p - lr * (1.0 - p)) / z + 1.0) * 0.5;
                if (std::fabs(edge) > 0.0 && (1.0 - edge) / edge > 0.0)
                    x = std::pow((1.0 - edge) / edge, 1.0 / z);
            }
        }
        const double result = x * 100.0;
        if (!(result > 0.0))
            return 0.0;
        return std::min(100.0, result);
    }
};

struct FinishInputs {
    bool chronological = false;
    bool allTrades = false;
    double startEquity = 0.0;
    double finalEquity = 0.0; // all-trades record only
    double equityHigh = 0.0;
    double equityLow = 0.0;
    double riskOfRuin = 0.0;
    const double* periodCounts = nullptr; // the all-trades values: metrics 74..77
    // The sample standard deviations of the R-multiples, the amounts and
    // the percents, when the caller has worked them out (the same
    // operations in the same order as SampleStdDev); null to have them
    // worked out here.
    const double* deviations = nullptr;
};

// Averages and ratios from the sums of `r` (statistics.cpp). The order
// matters: later ratios read values that earlier steps have already
// averaged.
void FinishRecord(RecordPass& r, const FinishInputs& in);

} // namespace keq::stats
