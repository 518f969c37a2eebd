#include "portfolio/port_opt_data.h"

#include "engine/ps_method.h"
#include "platform/archive.h"

namespace keq {

void PortOptData::Reset(int32_t n)
{
    *this = PortOptData{};
    systemCount = n;
    if (n > 0)
        memberMethods.assign(static_cast<size_t>(n), 0);
}

PortOptData& PortOptData::CopyFrom(const PortOptData& other)
{
    *this = other;
    // A record never carries methods for a count that is not positive.
    if (systemCount <= 0)
        memberMethods.clear();
    return *this;
}

int32_t RenumberLegacyObjective(int32_t stored)
{
    switch (stored) {
        case 3:
            return 1;
        case 4:
            return 2;
        case 5:
            return 3;
        case 6:
            return 5;
        default:
            return 0;
    }
}

// Layout, in file order (v = the document version; items not read keep the
// defaults of Reset(0)):
//   starting equity (d), system count n, no skipped trades, fixed size until
//   equity, units until equity, equity level (d), objective (renumbered when
//   v <= 35000), drawdown limited, drawdown limit (d), valid flag, average
//   length, stop rule on, stop below, increase rule on, increase % (d),
//   increase below, decrease rule on, decrease % (d), decrease above,
//   DependRules, ProfitLossRules (v > 35000), use Monte Carlo, samples,
//   confidence (d), fitness (d), drawdown (d), the two rules-off flags
//   (v > 30400), n methods, average type (v > 31100), then for v > 35000:
//   genetic start, population, generations, crossover % (d), mutation %
//   (d), margin limit (d), open positions limit, margin limit on, open
//   positions limit on.
// The default record (n = 0) takes 372 bytes; every member adds 4.
void PortOptData::Serialize(Archive& ar)
{
    if (ar.isStoring()) {
        ar.writeDouble(startingEquity);
        ar.writeInt32(systemCount);
        ar.writeInt32(noSkippedTrades);
        ar.writeInt32(fixedSizeUntilEquity);
        ar.writeInt32(unitsUntilEquity);
        ar.writeDouble(equityLevel);
        ar.writeInt32(objective);
        ar.writeInt32(drawdownLimited);
        ar.writeDouble(drawdownLimit);
        ar.writeInt32(hasResult);
        ar.writeInt32(averageLength);
        ar.writeInt32(stopRuleOn);
        ar.writeInt32(stopBelow);
        ar.writeInt32(increaseRuleOn);
        ar.writeDouble(increasePercent);
        ar.writeInt32(increaseBelow);
        ar.writeInt32(decreaseRuleOn);
        ar.writeDouble(decreasePercent);
        ar.writeInt32(decreaseAbove);
        dependRules.Serialize(ar);
        profitLossRules.Serialize(ar);
        ar.writeInt32(useMonteCarlo);
        ar.writeInt32(monteCarloSamples);
        ar.writeDouble(confidenceLevel);
        ar.writeDouble(fitness);
        ar.writeDouble(maxDrawdown);
        ar.writeInt32(memberCrossoverOff);
        ar.writeInt32(memberDependencyOff);
        // The count written above and the methods that follow always agree.
        for (int32_t i = 0; i < systemCount; ++i) {
            const size_t k = static_cast<size_t>(i);
            ar.writeInt32(k < memberMethods.size() ? memberMethods[k] : 0);
        }
        ar.writeInt32(averageType);
        ar.writeInt32(geneticStart);
        ar.writeInt32(populationSize);
        ar.writeInt32(generations);
        ar.writeDouble(crossoverPercent);
        ar.writeDouble(mutationPercent);
        ar.writeDouble(marginLimit);
        ar.writeInt32(openPositionsLimit);
        ar.writeInt32(marginLimitOn);
        ar.writeInt32(openPositionsLimitOn);
        return;
    }

    const int version = ar.objectSchema();
    Reset(0);
    if (version < 30000)
        return;
    startingEquity = ar.readDouble();
    const int32_t n = ar.readInt32();
    noSkippedTrades = ar.readInt32();
    fixedSizeUntilEquity = ar.readInt32();
    unitsUntilEquity = ar.readInt32();
    equityLevel = ar.readDouble();
    objective = ar.readInt32();
    if (version <= 35000)
        objective = RenumberLegacyObjective(objective);
    drawdownLimited = ar.readInt32();
    drawdownLimit = ar.readDouble();
    hasResult = ar.readInt32();
    averageLength = ar.readInt32();
    stopRuleOn = ar.readInt32();
    stopBelow = ar.readInt32();
    increaseRuleOn = ar.readInt32();
    increasePercent = ar.readDouble();
    increaseBelow = ar.readInt32();
    decreaseRuleOn = ar.readInt32();
    decreasePercent = ar.readDouble();
    decreaseAbove = ar.readInt32();
    dependRules.Serialize(ar);
    if (version > 35000)
        profitLossRules.Serialize(ar);
    useMonteCarlo = ar.readInt32();
    monteCarloSamples = ar.readInt32();
    confidenceLevel = ar.readDouble();
    fitness = ar.readDouble();
    maxDrawdown = ar.readDouble();
    if (version > 30400) {
        memberCrossoverOff = ar.readInt32();
        memberDependencyOff = ar.readInt32();
    }
    if (n > 0) {
        ar.checkCount(n, sizeof(int32_t));
        std::vector<int32_t> methods(static_cast<size_t>(n));
        for (int32_t& m : methods) {
            m = ar.readInt32();
            // The report names each method and reads its parameters by
            // number, as it does the members' own methods.
            if (!IsValidPSMethod(m))
                throw ArchiveException(
                    ArchiveException::Cause::BadCount,
                    "portfolio optimisation: position-sizing method out of range");
        }
        memberMethods = std::move(methods);
    }
    systemCount = n;
    if (version > 31100)
        averageType = ar.readInt32();
    if (version > 35000) {
        geneticStart = ar.readInt32();
        populationSize = ar.readInt32();
        generations = ar.readInt32();
        crossoverPercent = ar.readDouble();
        mutationPercent = ar.readDouble();
        marginLimit = ar.readDouble();
        openPositionsLimit = ar.readInt32();
        marginLimitOn = ar.readInt32();
        openPositionsLimitOn = ar.readInt32();
    }
}

} // namespace keq
