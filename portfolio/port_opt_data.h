#pragma once
// The record of a portfolio's last position-sizing optimisation: the
// settings it ran under, each member's method at the time, and the fitness
// and maximum % drawdown of the optimum. The optimal parameters themselves
// live in the members' MSSettings (rows 3-5); this record lets the report
// describe the run that produced them after the settings changed.
//
// Also here: Genome, one candidate of the genetic optimiser.
#include <cstdint>
#include <vector>

#include "engine/rule_settings.h"

namespace keq {

class Archive;

class PortOptData {
public:
    PortOptData() = default;
    PortOptData(const PortOptData& other) = default;
    PortOptData& operator=(const PortOptData& other) = default;
    PortOptData(PortOptData&&) noexcept = default;
    PortOptData& operator=(PortOptData&&) noexcept = default;

    // Every field equal (doubles exactly), the method arrays included.
    bool operator==(const PortOptData& other) const = default;

    // systemCount := n with n methods 0 (none for n <= 0); every other field
    // back to its default, valid flag 0.
    void Reset(int32_t n);
    // Every field of other, the method array included.
    PortOptData& CopyFrom(const PortOptData& other);

    // Stores the current layout, or loads the layout of the archive's object
    // schema (the document version): nothing below 30000, then the items of
    // each version (see port_opt_data.cpp). Loading starts from Reset(0), so
    // items a version lacks keep their defaults. Throws ArchiveException on
    // a truncated record or a system count the bytes left cannot hold; what
    // was read stays.
    void Serialize(Archive& ar);

    double startingEquity = 0.0;
    std::vector<int32_t> memberMethods; // systemCount entries, or none
    int32_t systemCount = 0;
    // The portfolio's equity-crossover rules.
    int32_t averageLength = 0;
    int32_t stopRuleOn = 0;
    int32_t stopBelow = 0; // 1 below, 0 above
    int32_t increaseRuleOn = 0;
    double increasePercent = 0.0;
    int32_t increaseBelow = 0; // 1 below, 0 above
    int32_t decreaseRuleOn = 0;
    double decreasePercent = 0.0;
    int32_t decreaseAbove = 0;      // 1 above, 0 below
    int32_t memberCrossoverOff = 0; // members' own crossover rules switched off
    int32_t averageType = 0;        // 0 simple, 1 exponential, 2 weighted, 3 TRIX
    DependRules dependRules;
    ProfitLossRules profitLossRules;
    int32_t memberDependencyOff = 0; // members' own dependency and profit/loss rules off
    int32_t noSkippedTrades = 0;
    int32_t fixedSizeUntilEquity = 0;
    int32_t unitsUntilEquity = 1;
    double equityLevel = 0.0;
    int32_t objective = 0; // 0..7 (GetOptMetricName)
    int32_t drawdownLimited = 0;
    double drawdownLimit = 100.0; // percent
    int32_t hasResult = 0;        // valid flag: set by Portfolio::StoreOptimum
    int32_t useMonteCarlo = 0;
    int32_t monteCarloSamples = 1000;
    double confidenceLevel = 95.0; // percent
    int32_t geneticStart = 0;      // 1 values chosen by the program, 0 current values
    int32_t populationSize = 100;
    int32_t generations = 100;
    double crossoverPercent = 60.0;
    double mutationPercent = 50.0;
    double marginLimit = 0.0; // percent of equity
    int32_t openPositionsLimit = 0;
    int32_t marginLimitOn = 0;
    int32_t openPositionsLimitOn = 0;
    double fitness = 0.0;     // at the optimum
    double maxDrawdown = 0.0; // maximum % drawdown at the optimum
};

// Objective stored by documents of version 35000 and older, in today's
// numbering: 0, 1, 2 -> 0; 3 -> 1; 4 -> 2; 5 -> 3; 6 -> 5; anything else 0.
int32_t RenumberLegacyObjective(int32_t stored);

// One candidate of the portfolio's genetic optimiser.
struct Genome {
    std::vector<double> genes; // parameter 1 of each included member's method
    int32_t rangeLevel = 0;    // 0..4, the search-range level its mutations use
    double fitness = 0.0;
    double drawdown = 0.0; // maximum % drawdown
};

} // namespace keq
