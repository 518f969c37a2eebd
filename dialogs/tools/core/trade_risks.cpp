/*
 * Computes the loss statistics the Trade Risks dialog offers and writes a chosen risk per unit
 * onto stored trades. ComputeLossStatistics asks the engine for each order position's result.
 * RiskForChoice turns a dialog choice into a risk, negating the loss sizes. ApplyRisk writes under
 * a temporary identity order and then puts the saved order and length back. MarkRisksChanged is
 * the step that follows, invalidating what depends on risks.
 */
#include "dialogs/tools/core/trade_risks.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "dialogs/tools/core/trade_generator.h"
#include "engine/market_system.h"
#include "engine/series_stats.h"

namespace keq::tools {

LossStatistics ComputeLossStatistics(MarketSystem& system)
{
    LossStatistics s;
    const Sequence& seq = system.sequence;
    s.orderLength = seq.orderLength;
    // With no order positions, every count and amount stays 0, while orderLength keeps the
    // sequence's value even when it is negative.
    if (s.orderLength < 1)
        return s;
    std::vector<double> losses;
    for (int p = 0; p < s.orderLength; ++p) {
        double profit, risk, ppu, rpu;
        int32_t units, pUndef, rUndef, uUndef, pFromPrices, rFromPrices;
        // Only ppu and pUndef are read from this call; the other outputs are discarded.
        system.ComputeTradeResult(p, 0.0, profit, risk, units, ppu, rpu, pUndef, rUndef, uUndef,
                                  pFromPrices, rFromPrices);
        if (pUndef)
            continue;
        // A profit per unit of exactly 0 counts as a loss of 0. A ppu of -250 adds 250 to the
        // list.
        if (ppu <= 0.0 && seq.GetTradeTypeAt(p) == TradeRegular) {
            losses.push_back(std::fabs(ppu));
            s.largest = std::max(s.largest, std::fabs(ppu));
        }
    }
    s.count = static_cast<int>(losses.size());
    if (s.count > 0) {
        double sum = 0.0;
        for (double v : losses)
            sum += v;
        s.average = sum / s.count;
        // Losses of 100 and 300 give an average of 200 and a sample deviation of sqrt((100² +
        // 100²) / 1), about 141.42.
        s.stdDev = SampleStdDev(losses.data(), s.count);
    }
    return s;
}

double RiskForChoice(int choice, const LossStatistics& stats, double computedRisk,
                     double typedValue)
{
    switch (choice) {
        case RiskLargestLoss:
            // Losses are kept as positive sizes, so the three derived choices are negated to read
            // as risks; a typed value keeps whatever sign it was typed with.
            return -stats.largest;
        case RiskAverageLoss:
            return -stats.average;
        case RiskStdDevs:
            return -computedRisk;
        case RiskTypedValue:
            return typedValue;
        default:
            return 0.0;
    }
}

void ApplyRisk(MarketSystem& system, double riskPerUnit, int mode)
{
    Sequence& seq = system.sequence;
    // Work only over trades that both the count and the vector hold.
    const int n = std::min<int>(seq.tradeCount, static_cast<int>(seq.trades.size()));
    if (n <= 0)
        return;
    const int32_t first = seq.firstIndex, last = seq.lastIndex, length = seq.orderLength;
    // The current order, up to its clamped length, is saved so it can be restored once the risks
    // are written.
    const std::vector<int32_t> saved(
        seq.order.begin(),
        seq.order.begin() + std::clamp<int>(length, 0, static_cast<int>(seq.order.size())));
    std::vector<int32_t> identity(n);
    for (int i = 0; i < n; ++i)
        identity[i] = i;
    // Under the identity order, position i is stored index i, so each SetTradeRisk(i, …) reaches
    // trade i whatever order the user set.
    seq.SetOrder(n, identity.data(), 0, n - 1);
    // The percent caches are per position: they must follow the temporary order.
    system.FreeTradeCache();

    int32_t riskCount = seq.riskCount;
    if (mode == 0) {
        for (int i = 0; i < n; ++i)
            system.SetTradeRisk(i, riskPerUnit);
        // Risk entries now cover every trade; an existing riskCount larger than n is kept, never
        // lowered.
        riskCount = std::max(n, riskCount);
    } else {
        // Within the existing risk entries, only trades without a risk are filled. Trades past
        // riskCount have no entry and all take the risk: with n = 10 and riskCount = 6, rows 0..5
        // are filled where hasRisk is off, rows 6..9 always, and riskCount becomes 10.
        for (int i = 0; i < std::min(riskCount, n); ++i)
            if (!seq.trades[i].hasRisk)
                system.SetTradeRisk(i, riskPerUnit);
        if (riskCount < n) {
            for (int i = riskCount; i < n; ++i)
                system.SetTradeRisk(i, riskPerUnit);
            riskCount = n;
        }
    }
    seq.riskCount = riskCount;
    seq.SetOrder(static_cast<int32_t>(saved.size()), saved.data(), first, last);
    // The original length is written back because the saved copy may have been clamped shorter
    // than it.
    seq.orderLength = length;
    system.FreeTradeCache();
}

void MarkRisksChanged(MarketSystem& system)
{
    system.tradesUnsaved = 1;
    AppendColumnCode(system.tradesFileFormat, ColRisk);
    const int method = system.analysis.psMethod;
    // Analyses are invalidated only when the system sizes by code 2 or 8, the same two codes whose
    // method results are reset below.
    if (method == 2 || method == 8) {
        system.analysis.monteCarloValid = 0;
        system.analysis.tTestDone = 0;
        system.analysis.runsTestDone = 0;
    }
    system.ResetMethodResults(2);
    system.ResetMethodResults(8);
}

} // namespace keq::tools
