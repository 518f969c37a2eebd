#pragma once
// The dependency-rule and periodic profit/loss-rule settings of a market
// system: two plain blocks that the settings record, the optimisation record
// and the portfolio optimisation record each keep by value.
//
// Field order is the storage order of the optimisation records (88 and 96
// bytes: DependRules is 11 x int32, double, 5 x int32, double, 2 x int32;
// ProfitLossRules is 8 x int32, double, 2 x int32, double, int32, 2 x double,
// int32, 2 x double). The market-system document groups the profit/loss
// fields differently; that grouping lives with the settings record.
#include <cstdint>

namespace keq {

class Archive;

// First and second dependency rule (DependRules::type, DependRules::lossType).
enum DependRuleType : int32_t {
    kDependNone = 0,
    kDependPositive = 1, // skip after a loss until a skipped trade would have won
    kDependNegative = 2, // skip the trade after a win, take the one after a loss
    kDependSkipAfterWins = 3,
    kDependSkipAfterLosses = 4,
    kDependUnitsAfterWins = 5,
    kDependPercentAfterWins = 6,
    kDependUnitsAfterLosses = 7,
    kDependPercentAfterLosses = 8,
    kDependAddUnitsAfterLoss = 9,
};

// Period of a periodic profit/loss rule.
enum RulePeriod : int32_t {
    kRulePeriodDay = 0,
    kRulePeriodWeek = 1,
    kRulePeriodMonth = 2,
    kRulePeriodQuarter = 3,
    kRulePeriodYear = 4,
};

struct DependRules {
    int32_t type = 0;              // DependRuleType 0..9
    int32_t lossType = 0;          // 0, or loss rule 4, 7, 8 or 9 paired with win rule 3, 5 or 6
    int32_t skipWinCount = 0;      // rule 3: wins in a row N
    int32_t skipWinTrades = 0;     // rule 3: trades to skip M
    int32_t skipLossCount = 0;     // rule 4: losses in a row N
    int32_t skipLossTrades = 0;    // rule 4: trades to skip M
    int32_t unitsWinCount = 0;     // rule 5: wins N
    int32_t unitsWinDecrease = 0;  // rule 5: 1 decrease, 0 increase
    int32_t unitsWinChange = 0;    // rule 5: units
    int32_t pctWinCount = 0;       // rule 6: wins N
    int32_t pctWinDecrease = 0;    // rule 6: 1 decrease, 0 increase
    double pctWinChange = 0.0;     // rule 6: percent
    int32_t unitsLossCount = 0;    // rule 7: losses N
    int32_t unitsLossDecrease = 0; // rule 7: 1 decrease, 0 increase
    int32_t unitsLossChange = 0;   // rule 7: units
    int32_t pctLossCount = 0;      // rule 8: losses N
    int32_t pctLossDecrease = 0;   // rule 8: 1 decrease, 0 increase
    double pctLossChange = 0.0;    // rule 8: percent
    int32_t addLossCount = 0;      // rule 9: losses N
    int32_t addLossUnits = 0;      // rule 9: units added per step

    // Every field 0: no rule acts.
    void Reset() { *this = DependRules{}; }

    // Every field in declared order with its own width (storing or loading,
    // as the archive is). Used by the optimisation records.
    void Serialize(Archive& ar);

    // Field by field; doubles compare exactly, so a NaN never matches.
    bool operator==(const DependRules& other) const;
    bool operator!=(const DependRules& other) const { return !(*this == other); }
};

struct ProfitLossRules {
    int32_t profitOn = 0;
    int32_t lossOn = 0;
    int32_t profitDecrease = 0; // 1 decrease size, 0 increase
    int32_t lossDecrease = 0;
    int32_t profitPeriod = 0; // RulePeriod 0..4
    int32_t lossPeriod = 0;
    int32_t profitChangeIsPercent = 0; // change size by percent, else by units
    int32_t profitChangeUnits = 0;
    double profitChangePercent = 0.0;
    int32_t lossChangeIsPercent = 0;
    int32_t lossChangeUnits = 0;
    double lossChangePercent = 0.0;
    int32_t profitThresholdIsPercent = 0; // threshold in percent of equity, else an amount
    double profitThresholdAmount = 0.0;   // currency
    double profitThresholdPercent = 0.0;  // percent
    int32_t lossThresholdIsPercent = 0;
    double lossThresholdAmount = 0.0;  // currency
    double lossThresholdPercent = 0.0; // percent

    // Every field 0: both rules off.
    void Reset() { *this = ProfitLossRules{}; }

    // Every field in declared order with its own width (storing or loading,
    // as the archive is). Used by the optimisation records.
    void Serialize(Archive& ar);

    bool operator==(const ProfitLossRules& other) const;
    bool operator!=(const ProfitLossRules& other) const { return !(*this == other); }
};

} // namespace keq
