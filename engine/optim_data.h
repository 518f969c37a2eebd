#pragma once
// The stored result of one position-sizing optimisation of one sizing
// method, with a snapshot of every setting the result depends on, so that
// reports can show the conditions of the optimum and sizing can use it later.
//
// Walk-forward records holding a result own five arrays: per window the
// optimum, the best objective value and the maximum % drawdown at that
// optimum; per trade (indexed by trade number) the in-sample and the
// out-of-sample parameter (-9999 = none). Every other record has them empty.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/rule_settings.h"

namespace keq {

class Archive;

// Document version written by SerializeData.
constexpr int kOptimDataCurrentVersion = 40000;
// Out-of-sample parameter of a trade that has none.
constexpr double kOptimNoParameter = -9999.0;
// Number of optimisation objectives (0..7).
constexpr int kOptimObjectiveCount = 8;

// Name of objective 0..7 ("Net Profit", "Ave Trade (%)", ...); empty for
// any other index.
std::string GetOptMetricName(int objective);
// Metric (QWMetric) that objective 0..7 maximises; -1 for any other index.
int GetOptMetric(int objective);

class OptimData {
public:
    // Arrays empty; the other fields hold the Reset defaults.
    OptimData() { Reset(); }
    // Copies every scalar field and both rule blocks; the arrays only when
    // the source is a walk-forward record with a result (window arrays when
    // walkForwardWindows > 0, per-trade arrays when tradeCount > 0).
    OptimData(const OptimData& o);
    OptimData& operator=(const OptimData& o);
    OptimData(OptimData&&) noexcept = default;
    OptimData& operator=(OptimData&&) noexcept = default;
    ~OptimData() = default;

    // Every field to its default, arrays emptied.
    void Reset();

    // Every scalar equal (doubles exactly; NaN never equals), both rule
    // blocks equal and, for a walk-forward record with a result, the five
    // arrays equal element by element.
    bool operator==(const OptimData& o) const;
    bool operator!=(const OptimData& o) const { return !(*this == o); }

    // True when the record carries the five arrays (walk forward and a
    // result present).
    bool HasArrays() const { return walkForward != 0 && resultPresent != 0; }

    // Writes the current layout (version 40000) or reads the layout of the
    // archive's object schema (the document version). `stocks` is the
    // trading vehicle of the owning settings (0 futures, other
    // stocks/forex) and decides the costs taken from pre-35001 documents.
    // Throws ArchiveException on a truncated record or a count the bytes
    // left cannot hold.
    void SerializeData(Archive& ar, int stocks);

    // Settings snapshot (same meaning as in the analysis settings).
    double startingEquity;
    double initialMargin;        // margin per contract (futures)
    double minimumMargin;        // minimum margin requirement, percent (stocks/forex); 100
    double commission;           // amount or percent
    double slippage;             // amount or percent
    int32_t commissionInPercent; // non-zero = percent of trade value
    int32_t commissionSide;      // 2 = per side, 1 = per round-turn; 1
    int32_t commissionPerTrade;  // 1 = per trade, 0 = per unit
    int32_t slippageInPercent;
    int32_t slippageSide; // 1
    int32_t slippagePerTrade;
    int32_t resultsIncludeCosts; // trade results already include commission and slippage
    int32_t minimumUnits;        // 1
    int32_t tradeInUnits;        // sizes rounded to a unit size
    int32_t unitSize;            // 1
    int32_t averageLength;       // trades in the equity moving average
    int32_t stopRuleOn;          // stop trading on an equity crossover, resume on the cross back
    int32_t stopBelow;           // 1 = equity crosses below the average, 0 = above
    int32_t increaseRuleOn;
    double increasePercent;
    int32_t increaseBelow; // 1 = below, 0 = above
    int32_t decreaseRuleOn;
    double decreasePercent;
    int32_t decreaseAbove; // 1 = above, 0 = below
    int32_t averageType;   // moving-average type of the crossover rules
    DependRules dependRules;
    ProfitLossRules profitLossRules;
    int32_t noSkippedTrades; // enforce the minimum units
    int32_t fixedSizeUntilEquity;
    int32_t unitsUntilEquity; // 1
    double equityLevel;

    // Optimisation and Monte Carlo settings.
    int32_t objective;         // 0..7, see GetOptMetricName
    int32_t drawdownLimited;   // 1 = maximum % drawdown constrained
    double drawdownLimit;      // percent; 100
    int32_t resultPresent;     // 1 once a result was stored
    int32_t usedMonteCarlo;    // objective taken from Monte Carlo runs
    int32_t walkForward;       // walk-forward record
    int32_t monteCarloSamples; // runs per evaluation; 1000
    double confidenceLevel;    // percent; 95

    // Result.
    double optimalParameter;    // optimum of the method's main parameter
    double secondParameter;     // method 3: ratio initial size; 4: exponent; 8: equity risk %
    double thirdParameter;      // method 3: ratio decrease fraction; 4: exponent; 8: equity risk %
    int32_t optimisationWindow; // trades per walk-forward window
    int32_t walkForwardWindows;
    int32_t tradeCount;                        // trades when the result was stored
    std::vector<double> windowOptima;          // walkForwardWindows entries
    std::vector<double> inSampleParameters;    // tradeCount entries
    std::vector<double> outOfSampleParameters; // tradeCount entries; -9999 = none

    // Portfolio-style limits (settings snapshot).
    double marginLimit; // total allocated margin limit, percent of equity
    int32_t openPositionsLimit;
    int32_t marginLimitOn; // skip a trade whose margin would exceed the limit
    int32_t openPositionsLimitOn;

    double objectiveAtOptimum;
    std::vector<double> windowObjectives; // walkForwardWindows entries
    double drawdownAtOptimum;             // maximum % drawdown at the optimum
    std::vector<double> windowDrawdowns;  // walkForwardWindows entries

private:
    void CopyFrom(const OptimData& o);
    void Write(Archive& ar);
    void Read(Archive& ar, int version, int stocks);
    // Item groups of the layout, moved in the archive's direction.
    void FixedSizeItems(Archive& ar);
    void SettingsAndResultItems(Archive& ar);
    void CostItems(Archive& ar);
    void RuleItems(Archive& ar);
    void LimitItems(Archive& ar);
    // Loading only.
    void ReadOldObjective(Archive& ar);
    void ReadOldCosts(Archive& ar, int stocks);
    void ReadArrays(Archive& ar);
};

} // namespace keq
