#pragma once
// The settings-and-results record of one market system: account and
// vehicle, costs, input interpretation, withdrawals, sizing options and
// limits, the position-sizing method with the parameters of all 17 methods,
// dependency, periodic profit/loss and equity-crossover rules, runs-test,
// t-test, Monte Carlo, optimisation and genetic-optimiser settings, and the
// stored results of the analyses that run on it.
//
// Flags are int32: 0 off, any other value on, unless a coding is given.
// Percentages are in percent (5 means 5 %); amounts in the account currency.
#include <array>
#include <cstdint>
#include <vector>

#include "engine/metric_id.h"
#include "engine/optim_data.h"
#include "engine/perf_stats.h"
#include "engine/ps_method.h"
#include "engine/rule_settings.h"

namespace keq {

class Archive;

// Key Monte Carlo results: rows are the statistics Net Profit, Account
// Return, Max $ Drawdown, Max % Drawdown, Ret/DD Ratio, Prof Fact, Mod Sharpe
// Ratio, Sharpe Ratio (metrics 0, 7, 35, 36, 52, 3, 56, 57); columns the 29
// confidence levels 50, 60, 70, 80, 85, 90..95 by 1, 95.5..98.5 by 0.5,
// 99..99.9 by 0.1 and 100 percent.
constexpr int kKeyResultRows = 8;
constexpr int kKeyResultLevels = 29;
using KeyResultTable = std::array<std::array<double, kKeyResultLevels>, kKeyResultRows>;

// Cell value of a key-results table read from a document that predates the
// full table (the lowest single-precision value): "no result".
constexpr double kKeyResultMissing = -3.4028234663852886e38;

// Confidence levels of the t-test, indexed by Analysis::tTestConfidenceIndex.
constexpr int kTTestLevelCount = 9;
constexpr std::array<double, kTTestLevelCount> kTTestLevels = {50,   60, 75,   90,   95,
                                                               97.5, 99, 99.5, 99.95};

// Document version this record writes.
constexpr int kAnalysisCurrentVersion = 40000;

// The fields that copy and compare as plain values. Every member holds the
// value Analysis::Reset(false) gives it.
struct AnalysisSettings {
    // Account, vehicle and costs.
    int32_t vehicle = 0;             // 0 futures, other stocks/forex
    double startingEquity = 0.0;     // currency; <= 0 lets the run pick a default
    int32_t tradeSizeLimit = 5000;   // largest position size of a trade, units
    double initialMargin = 0.0;      // futures margin, currency per contract
    double minMarginPercent = 100.0; // stocks/forex margin, percent of position value
    double commission = 0.0;         // amount, or percent of trade value
    double slippage = 0.0;           // amount, or percent of trade value
    int32_t commissionIsPercent = 0; // 0 amount, non-zero (3) percent of trade value
    int32_t commissionSides = 1;     // 2 per side (charged twice), 1 per round-turn
    int32_t commissionPerTrade = 0;  // 1 per trade, 0 per share/contract
    int32_t slippageIsPercent = 0;
    int32_t slippageSides = 1;
    int32_t slippagePerTrade = 0;
    int32_t plIncludesCosts = 0;       // profit/loss inputs already include costs
    int32_t pricesIncludeSlippage = 0; // entry and exit prices already include slippage
    double pointValue = 1.0;           // futures, currency per point
    int32_t plFromPrices = 0;          // 1 profit/loss and risk from entry, exit, stop prices
    int32_t defaultSize = 1;           // units where the input gives no size
    int32_t plInPercent = 0;           // profit/loss and risk inputs are percent of equity
    double riskFreeRate = 0.0;         // percent per month (Sharpe ratio)
    int32_t withdrawalsOn = 0;
    double withdrawalAmount = 0.0;  // amount, or percent of equity
    int32_t withdrawalIsAmount = 1; // 1 fixed amount, 0 percent of equity
    int32_t withdrawalPeriod = 3;   // 0 week, 1 month, 2 quarter, 3 year

    // Sizing options, parameter source and limits.
    int32_t minSizeOn = 0; // no skipped trades: trade at least minSize
    int32_t minSize = 1;
    int32_t fixedSizeBelowEquityOn = 0; // fixed size until equity reaches a level
    int32_t fixedSizeBelowEquity = 1;   // that size, units
    double fixedSizeEquityLevel = 0.0;  // that level, currency
    int32_t useOptimum = 0;             // parameters from the all-trades optimisation record
    int32_t useSlidingWindow = 0;       // per-trade parameters of the walk-forward record
    int32_t slidingInSample = 1;        // 1 in-sample values, 0 out-of-sample
    double marginLimitPercent = 0.0;    // limit on total margin, percent of equity
    int32_t maxOpenPositions = 0;
    int32_t marginLimitOn = 0;
    int32_t openPositionLimitOn = 0;

    // Rules.
    DependRules dependRules;
    ProfitLossRules profitLossRules;

    // Runs test settings and flags.
    int32_t runsTestDone = 0;     // runs-test results valid (reset always)
    int32_t slidingWindowsOn = 0; // also test sliding windows (reset always)
    int32_t windowLength = 0;     // trades per window
    int32_t windowCount = 0;      // elements of the window arrays (reset always)

    // Monte Carlo.
    int32_t monteCarloValid = 0; // Monte Carlo results valid (reset always)
    int32_t mcSamples = 500;
    double mcConfidence = 95.0; // percent
    int32_t probAtLeastOn = 0;
    int32_t probAtLeastMetric = kNetProfit; // QWMetric
    double probAtLeastValue = 0.0;
    double probAtLeastResult = 0.0; // percent
    int32_t probLessThanOn = 0;
    int32_t probLessThanMetric = kMaxDrawdown; // QWMetric
    double probLessThanValue = 0.0;
    double probLessThanResult = 0.0; // percent
    KeyResultTable mcKeyResults{};   // [row][level], zero (reset always)
    int32_t mcResampleLast = 0;      // 0 all trades, 1 predict over the last N trades
    int32_t mcResampleCount = 30;    // that N

    // Optimisation.
    int32_t objective = 0;          // 0..7 (GetOptMetricName)
    int32_t drawdownLimitOn = 0;    // limit the maximum percent drawdown
    double drawdownLimit = 100.0;   // percent
    int32_t walkForward = 0;        // 0 all trades, 1 walk forward over windows
    int32_t optWindowLength = 0;    // trades per walk-forward window
    int32_t walkForwardWindows = 0; // windows of the last walk forward (reset always)
    int32_t optUseMonteCarlo = 0;   // 0 current sequence, 1 Monte Carlo analysis
    int32_t geneticStart = 0;       // portfolio: 0 current values, 1 chosen by the program
    int32_t exhaustiveSearch = 0;   // 0 adaptive, 1 exhaustive

    // Genetic optimiser of a portfolio (reset always).
    int32_t populationSize = 100;
    int32_t generations = 100;
    int32_t tournamentSize = 2;
    double crossoverPercent = 60.0;
    double mutationPercent = 50.0;

    // t-test.
    int32_t tTestDone = 0;            // t-test results valid (reset always)
    int32_t tTestRules = 0;           // rules/restrictions, subtracted from the degrees of freedom
    int32_t tTestConfidenceIndex = 4; // into kTTestLevels (reset always)

    // Equity crossover rules.
    int32_t maLength = 0; // trades in the moving average of equity
    int32_t stopRuleOn = 0;
    int32_t stopBelow = 0; // 0 above, 1 below
    int32_t increaseRuleOn = 0;
    double increasePercent = 0.0;
    int32_t increaseBelow = 0; // 0 above, 1 below
    int32_t decreaseRuleOn = 0;
    double decreasePercent = 0.0;
    int32_t decreaseAbove = 0; // 0 below, 1 above
    int32_t maType = 0;        // 0 simple, 1 exponential, 2 weighted, 3 TRIX

    // Trading in units and the position-sizing method with its parameters.
    int32_t roundLots = 0; // sizes are whole multiples of lotSize
    int32_t lotSize = 1;
    int32_t psMethod = kPSNone;         // PSMethod 0..16
    int32_t fixedUnits = 1;             // method 0
    double fixedAmount = 1000.0;        // method 1, currency per unit
    double riskPercent = 2.0;           // method 2
    double ratioDelta = 1000.0;         // method 3 parameter 1, currency
    int32_t ratioInitialSize = 1;       // method 3 parameter 2
    double generalizedDelta = 1000.0;   // method 4 parameter 1, currency
    double generalizedExponent = 0.5;   // method 4 parameter 2 (and 3)
    double kellyF = 0.0;                // method 6, percent, computed from the trades
    double optimalF = 0.0;              // method 7, percent, computed from the trades
    double equityRiskPercent = 2.0;     // method 8 parameter 2 (and 3), percent of starting equity
    double profitRiskPercent = 5.0;     // method 8 parameter 1, percent of profits
    double marginTarget = 50.0;         // method 9, percent
    double leverageTarget = 2.0;        // method 10
    double equityPercent = 25.0;        // method 11
    double drawdownPercent = 150.0;     // method 12
    double positionValue = 1000.0;      // method 14, currency
    double volatilityPercent = 1.0;     // method 15
    double ratioDecreaseFraction = 1.0; // method 3 parameter 3
};

class Analysis : public AnalysisSettings {
public:
    // Nested records constructed, no window arrays, window count 0, the
    // transient results zero. The owner calls Reset before first use.
    Analysis() = default;

    // Copy every field except the transient runs-test and t-test results,
    // the search tolerance and the search iteration limit (a copy starts
    // with zero transients and the constants 0.001 and 200; an assigned
    // record keeps its own). The window arrays are copied only when the
    // window count is positive and the source holds them; otherwise the copy
    // has none and a window count of 0.
    Analysis(const Analysis& other);
    Analysis& operator=(const Analysis& other);
    ~Analysis() = default;

    // Equal when every copied field is equal, tested group by group and
    // stopping at the first difference; doubles compare with IEEE equality,
    // so a NaN never equals anything. The transient results, the search
    // tolerance and the search iteration limit take no part.
    bool operator==(const Analysis& other) const;
    bool operator!=(const Analysis& other) const { return !(*this == other); }

    // Always clears the results (runs test, window arrays, the four
    // statistics records, Monte Carlo results and key table, walk-forward
    // windows, all 34 optimisation records) and sets the genetic-optimiser
    // values, t-test confidence index 4, t-test done 0, search tolerance
    // 0.001 and iteration limit 200. Without keepSettings every other field
    // returns to its default as well.
    void Reset(bool keepSettings);

    // Parameter which (1, 2 or 3) of `method` as the system names it
    // (e.g. method 3: ratio delta, ratio initial size, ratio decrease
    // fraction; methods 4 and 8 report parameter 2 also as parameter 3); 0
    // for a method or index without that parameter.
    double GetPSParam(int method, int which) const;
    double GetPSParam(int which) const { return GetPSParam(psMethod, which); }

    // Stores up to three parameters of the current method: absolute values,
    // method 0 and the ratio initial size truncated toward zero (initial
    // size at least 1), generalized exponent at most 1000000, margin target
    // at most 100. Methods 5, 13, 16 and unknown numbers are left unchanged.
    void SetPSParams(double a, double b, double c);

    // Stores parameter 1 of the current method as given (no absolute value,
    // no clamp; method 0 truncates toward zero) for methods 0-4, 8-12, 14
    // and 15; the others are left unchanged. Trial values of the optimiser.
    void SetPSParam(double v);

    // t-test of the average trade from statsAll (formulas in
    // engine/significance_tests.h): fills the degrees of freedom, the
    // half-width, the probability and sets tTestDone.
    void TestAverageTrade();

    // Sizes both window arrays to `count` elements (zero-filled) and sets
    // the window count; a count <= 0 frees them and sets the count to 0.
    void AllocateWindows(int32_t count);

    // Writes the current layout (version 40000) or reads the layout of the
    // archive's object schema (a document version 10000..40000); reading
    // starts from Reset(false), so what a layout lacks keeps its default.
    // Throws ArchiveException on a truncated record, a version outside
    // 10000..40000, or a method or metric number out of range.
    void Serialize(Archive& ar);

    // Statistics of all, long and short trades of the last run.
    PerfStats statsAll;
    PerfStats statsLong;
    PerfStats statsShort;
    // Monte Carlo statistics at the confidence level.
    PerfStats statsMonteCarlo;
    // Optimisation records indexed by PSMethod: over all trades, walk forward.
    std::array<OptimData, kPSMethodCount> optimAllTrades;
    std::array<OptimData, kPSMethodCount> optimWalkForward;

    // Runs-test result of each sliding window; windowCount elements each
    // while windowCount > 0, empty otherwise.
    std::vector<int32_t> windowSigns;     // +1 positive, -1 negative dependency
    std::vector<double> windowConfidence; // percent

    // Transient results: valid only while their done flag is set on this
    // same object; never copied, compared or stored.
    int32_t dependencySign = 0;  // +1 positive, -1 negative dependency
    double runsConfidence = 0.0; // percent
    int32_t runsTotal = 0;
    int32_t runsOfWins = 0;
    int32_t runsOfLosses = 0;
    double avgWinRunLength = 0.0;  // trades
    double avgLossRunLength = 0.0; // trades
    double tTestHalfWidth = 0.0;   // currency, half-width around the average trade
    double tTestProbability = 0.0; // percent that the average trade > 0; -100 beyond 99.95
    int32_t tTestDegreesOfFreedom = 0;

    // Adaptive search: stop when a step moves the parameter by less than the
    // tolerance, or after the iteration limit. Never stored, copied or
    // compared.
    double searchTolerance = 0.001;
    int32_t searchIterationLimit = 200;

private:
    void CopyRecordsFrom(const Analysis& other);
    void ResetResults();
    void Write(Archive& ar);
    void ReadCurrent(Archive& ar, int version);
    void ReadVersion20000(Archive& ar);
    void ReadVersion10000(Archive& ar);
    void ReadOptimRecords(Archive& ar, int perSet);
};

} // namespace keq
