#pragma once
// One trial of a market system for the analyses that repeat its equity run
// many times on the same trades with only the trade order (Monte Carlo) or
// the main sizing parameter (optimisation) changed: the walk over the
// run's events with the sizing method's step inline, and the all-trades
// statistics that those analyses read, over flat per-trade and per-position
// arrays that are worked out once. It writes nothing else: no per-trade
// series, no long and short records, no period tables.
//
// Same numbers. A trial gives the equity curve and the values of the Monte
// Carlo metrics (kMonteCarloMetrics) exactly as MarketSystem::CalcEquity
// leaves them in equityCurve and analysis.statsAll: every step is the same
// operations in the same order (engine/sizing_steps.h for the sizing and
// the costs, engine/statistics_pass.h for the averages and ratios). The
// other values of the record are not defined.
//
// What it covers. Prepare refuses (and the caller runs CalcEquity as
// before) a system whose inputs are percentages of equity, that has an
// equity-crossover, dependency or periodic profit/loss rule on, whose order
// names a position outside the stored trades, or whose dated trades lie
// outside 31 December 1899 .. 30 December 9999. Every sizing method, the
// size options, the margin and open-position limits, the costs, walk-forward
// and optimised parameters, and the stops at a negative equity or an
// undefined result are covered.
//
// Threads: one thread uses a trial at a time. The system it was prepared
// from must outlive it; only its cancel flag is read during a trial.
#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/analysis.h"
#include "engine/perf_stats.h"

namespace keq {

class MarketSystem;

class FastTrial {
public:
    // True for the metrics a trial computes (the Monte Carlo metrics).
    static bool Computes(int32_t metric);

    // Works out what does not depend on the order or on the main sizing
    // parameter. False when the system lies outside what a trial covers;
    // the trial then stays unprepared.
    bool Prepare(MarketSystem& ms);
    bool Prepared() const { return prepared_; }
    // The sizing parameters of every trade again, after the system's main
    // parameter (or parameter source) changed.
    void RefreshParameters(const MarketSystem& ms);

    // One trial with position p holding stored trade order[p] (n entries,
    // each one of the stored trades the prepared order named). False, with
    // nothing defined, when the system's cancel flag was set during it.
    bool Run(const int32_t* order);

    // After a completed Run: equity curve points 0..n and the all-trades
    // values (kMetricCount, defined for the metrics Computes names).
    int32_t Trades() const { return n_; }
    const double* Curve() const { return curve_.data(); }
    const std::vector<double>& Values() const { return values_; }

private:
    // The walk; kPlain when plain_ holds, kNoValue (with kPlain) when
    // noValue_ does too, kAllRegular (with kPlain) when allRegular_ does.
    template <bool kPlain, bool kNoValue, bool kAllRegular>
    bool Walk(const int32_t* order);
    void InitFixedRatio(const int32_t* order, double& upper, double& lower, int32_t& level) const;
    // kAllRegular when allRegular_ holds; kMarginFree for a plain walk,
    // which leaves every margin 0 and the margin totals unwritten; kNoValue
    // when it leaves the position values unwritten too.
    template <bool kAllRegular, bool kMarginFree, bool kNoValue>
    void Statistics(const int32_t* order);

    bool prepared_ = false;
    const std::atomic<int32_t>* cancel_ = nullptr;
    AnalysisSettings settings_;
    int32_t method_ = 0;
    int32_t n_ = 0;
    // No commission and no slippage: both costs are +0.0 for every trade,
    // so a net result is units x result per unit.
    bool costFree_ = false;
    // Cost free, and no size option or limit but the trade size limit
    // (SizingPlain): the walk leaves them out.
    bool plain_ = false;
    // No stored trade has an entry price and the value factor is a number:
    // every position value is 0, and no leverage is ever counted.
    bool noValue_ = false;
    // Every trade of the order is a Regular one: the statistics pass leaves
    // the other kinds out.
    bool allRegular_ = false;
    bool chronological_ = false;
    double startingEquity_ = 0.0;
    double largestLossPerUnit_ = 0.0;
    double maxDrawdownPerUnit_ = 0.0;

    // What the walk reads of a stored trade at its entry and exit, one
    // cache line per trade (indexed by trade number).
    enum : uint16_t {
        kProfitUndefined = 1,
        kRiskUndefined = 2,
        kFromPrices = 4,
        kRiskFromPrices = 8,
        kPercentAddWith = 16, // profit = percent / 100 x equity at the entry
        kHasPrice = 32,       // an entry price for the costs
        kSkip = 64,           // the sizing parameters skip it
    };
    struct alignas(64) TradeData {
        double profitPerUnit = 0.0; // percent / 100 for a percent addition or withdrawal
        double riskPerUnit = 0.0;   // its absolute value
        double price = 0.0;         // converted entry price, 0 without one
        double atr = 0.0;
        double unitValue = 0.0; // unit factor x entry price, for the costs
        double p1 = 0.0;
        int32_t dataUnits = 0;
        int32_t type = 0;
        uint16_t flags = 0;
    };
    std::vector<TradeData> trades_;
    std::vector<double> unitResult_;  // net result per unit from the data (risk of ruin)
    double p2_ = 0.0, p3_ = 0.0;      // the same for every Regular trade
    std::vector<int32_t> positionOf_; // a position holding the trade, -1 when none
    // Events: position << 2 | settles-with-the-next << 1 | exit.
    std::vector<uint32_t> events_;
    // Per position: 1 when its exit waits for a later exit of its moment.
    std::vector<uint8_t> settlesLater_;

    // Per position (time slot).
    std::vector<double> entryTime_; // linear entry and exit dates of the slot's stored trade
    std::vector<double> exitTime_;
    std::vector<double> ratioTime_; // fixed-ratio start: entry date, NaN outside the list
    std::vector<uint8_t> ratioSlot_;
    std::vector<int32_t> monthOf_; // calendar month of the slot's exit (year x 12 + month)
    double lastExitTime_ = 0.0;
    bool periodsActive_ = false;
    int32_t firstMonth_ = 0;
    double periodCounts_[5] = {}; // metrics 73 .. 77

    // Run state per position.
    std::vector<double> curve_;
    std::vector<double> net_;
    std::vector<double> netRisk_;
    std::vector<double> totalMargin_;
    std::vector<double> totalValue_;
    std::vector<double> entryEquity_;
    std::vector<double> margin_;
    std::vector<double> positionValue_;
    std::vector<double> profitPerUnit_;
    std::vector<int32_t> units_;

    // Statistics scratch.
    std::vector<double> values_;
    std::vector<double> lists_; // amounts, percents, R-multiples
    std::vector<PeriodRes> monthRows_;
    std::vector<double> monthReturns_;
};

} // namespace keq
