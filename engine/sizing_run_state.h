#pragma once
// The run state that sizing a trade advances: fixed-ratio thresholds and
// level, rule-9 added units, the open-position count, the periodic rules'
// dates, base equities and states, and the crossover rule's running
// average. Sizing a trade outside a run (the next trade after the last)
// saves it first and puts it back afterwards, so that asking twice gives the
// same answer and the last run's state stays as it was.
#include <cstdint>

#include "engine/market_system.h"

namespace keq {

struct SizingRunState {
    double ratioUpper = 0.0;
    double ratioLower = 0.0;
    int32_t ratioLevel = 0;
    int32_t addedUnits = 0;
    int32_t openPositions = 0;
    OleDate currentDate;
    double profitRuleBaseEquity = 0.0;
    double lossRuleBaseEquity = 0.0;
    PeriodState profitRuleState;
    PeriodState lossRuleState;
    int32_t profitRuleActive = 0;
    int32_t lossRuleActive = 0;
    RunningMovingAverage crossoverAverage;

    SizingRunState() = default;
    explicit SizingRunState(const MarketSystem& ms) { SaveFrom(ms); }

    void SaveFrom(const MarketSystem& ms)
    {
        ratioUpper = ms.ratioUpper;
        ratioLower = ms.ratioLower;
        ratioLevel = ms.ratioLevel;
        addedUnits = ms.addedUnits;
        openPositions = ms.openPositions;
        currentDate = ms.currentDate;
        profitRuleBaseEquity = ms.profitRuleBaseEquity;
        lossRuleBaseEquity = ms.lossRuleBaseEquity;
        profitRuleState = ms.profitRuleState;
        lossRuleState = ms.lossRuleState;
        profitRuleActive = ms.profitRuleActive;
        lossRuleActive = ms.lossRuleActive;
        crossoverAverage = ms.crossoverAverage;
    }

    void RestoreTo(MarketSystem& ms) const
    {
        ms.ratioUpper = ratioUpper;
        ms.ratioLower = ratioLower;
        ms.ratioLevel = ratioLevel;
        ms.addedUnits = addedUnits;
        ms.openPositions = openPositions;
        ms.currentDate = currentDate;
        ms.profitRuleBaseEquity = profitRuleBaseEquity;
        ms.lossRuleBaseEquity = lossRuleBaseEquity;
        ms.profitRuleState = profitRuleState;
        ms.lossRuleState = lossRuleState;
        ms.profitRuleActive = profitRuleActive;
        ms.lossRuleActive = lossRuleActive;
        ms.crossoverAverage = crossoverAverage;
    }
};

} // namespace keq
