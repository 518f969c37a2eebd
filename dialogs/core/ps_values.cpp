/*
 * Maps the single-system Position Sizing sheet's values to and from an Analysis: the parameter
 * source as flags, the parameters each source shows, the crossover rules, and the apply that
 * writes them all and clears the results flags.
 */
#include "dialogs/core/ps_values.h"

#include "dialogs/core/results_flags.h"
#include "engine/analysis.h"
#include "trades/sequence.h"

namespace keq::dlg {

int PSSourceFromFlags(const Analysis& a)
{
    // useOptimum wins over the sliding-window flags when both are set.
    if (a.useOptimum)
        return kSourceAllTrades;
    if (a.useSlidingWindow)
        return a.slidingInSample ? kSourceSlidingInSample : kSourceSlidingOutSample;
    return kSourceUser;
}

void SetPSSourceFlags(Analysis& a, int source)
{
    a.useOptimum = source == kSourceAllTrades ? 1 : 0;
    a.useSlidingWindow = (source == kSourceSlidingInSample || source == kSourceSlidingOutSample);
    // For user or all-trades sources, slidingInSample keeps its old value, so the side chosen last
    // survives a switch away and back.
    if (source == kSourceSlidingInSample)
        a.slidingInSample = 1;
    else if (source == kSourceSlidingOutSample)
        a.slidingInSample = 0;
}

PSParams PSParamsForSource(const Analysis& a, const Sequence& trades, int method, int source)
{
    if (method < 0 || method >= kPSMethodCount)
        return {};
    // Kelly formula and optimal f always show the analysis's own parameters, whatever the source.
    if (source == kSourceUser || method == kPSKellyFormula || method == kPSOptimalF)
        return {a.GetPSParam(method, 1), a.GetPSParam(method, 2), a.GetPSParam(method, 3)};
    if (source == kSourceAllTrades) {
        const OptimData& r = a.optimAllTrades[method];
        // A method with no stored result shows zeros.
        if (!r.resultPresent)
            return {};
        return {r.optimalParameter, r.secondParameter, r.thirdParameter};
    }
    const OptimData& r = a.optimWalkForward[method];
    if (!r.resultPresent)
        return {};
    const std::vector<double>& side =
        source == kSourceSlidingInSample ? r.inSampleParameters : r.outOfSampleParameters;
    const int32_t n = trades.GetOrderLength();
    // The per-trade parameter is taken at the order's last entry; an empty order uses trade 0.
    const int32_t trade = n > 0 ? trades.GetOrderAt(n - 1) : 0;
    // The record was stored for the trades of its day; a list that has
    // grown since may point past it.
    if (side.empty() || trade < 0 || static_cast<std::size_t>(trade) >= side.size())
        return {};
    return {side[static_cast<std::size_t>(trade)], r.secondParameter, r.thirdParameter};
}

CrossoverValues LoadCrossoverValues(const Analysis& a, int32_t showMovingAverage)
{
    CrossoverValues v;
    v.stopOn = a.stopRuleOn;
    v.stopSide = a.stopBelow ? 1 : 0;
    v.increaseOn = a.increaseRuleOn;
    v.increasePercent = a.increasePercent;
    v.increaseSide = a.increaseBelow ? 1 : 0;
    v.decreaseOn = a.decreaseRuleOn;
    v.decreasePercent = a.decreasePercent;
    v.decreaseSide = a.decreaseAbove ? 1 : 0;
    v.maLength = a.maLength;
    v.showMovingAverage = showMovingAverage;
    v.maType = a.maType;
    return v;
}

void StoreCrossoverValues(const CrossoverValues& v, Analysis& a)
{
    a.stopRuleOn = v.stopOn;
    a.stopBelow = v.stopSide;
    a.increaseRuleOn = v.increaseOn;
    a.increasePercent = v.increasePercent;
    a.increaseBelow = v.increaseSide;
    a.decreaseRuleOn = v.decreaseOn;
    a.decreasePercent = v.decreasePercent;
    a.decreaseAbove = v.decreaseSide;
    a.maLength = v.maLength;
    a.maType = v.maType;
}

void ApplyPositionSizing(const PSMethodValues& m, const CrossoverValues& crossover, Analysis& a)
{
    StoreCrossoverValues(crossover, a);
    // When the method values were never initialised, only the crossover rules are stored; user
    // parameters are written only for the user source.
    if (m.initialised) {
        SetPSSourceFlags(a, m.source);
        a.psMethod = m.method;
        if (m.source == kSourceUser)
            a.SetPSParams(m.params[0], m.params[1], m.params[2]);
    }
    // Results flags are cleared on every apply, even if nothing changed.
    ClearResultsFlags(a);
}

} // namespace keq::dlg
