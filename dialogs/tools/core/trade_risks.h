#pragma once
// Giving trades a risk: the loss statistics the Trade Risks dialog offers
// and the application of the chosen risk per unit.
#include <cstdint>

namespace keq {
class MarketSystem;
}

namespace keq::tools {

// Over order positions 0..L-1, regular trades whose profit per unit is 0 or
// negative (a loss of 0 included); trades whose result the engine marks
// undefined are left out rather than counted as losses of 0.
//   average = sum |x| / count,  sd = sqrt(sum (|x| - average)^2 / (count - 1))
// (0 with fewer than two values).
struct LossStatistics {
    int orderLength = 0;
    int count = 0;
    double largest = 0.0;
    double average = 0.0;
    double stdDev = 0.0;
};
LossStatistics ComputeLossStatistics(MarketSystem& system);

// Choices of the dialog's radio group.
enum RiskChoice : int { RiskLargestLoss = 0, RiskAverageLoss, RiskStdDevs, RiskTypedValue };

// Risk per unit: -largest, -average, -computed, or the typed value as typed.
double RiskForChoice(int choice, const LossStatistics& stats, double computedRisk,
                     double typedValue);

// N x sd + average.
inline double ComputedRisk(const LossStatistics& s, double n)
{
    return n * s.stdDev + s.average;
}

// Stores risk x per unit by stored index on every trade (mode 0) or on the
// trades without a risk (mode 1), through a temporary identity order that
// is put back afterwards; the risk entries then cover every trade.
void ApplyRisk(MarketSystem& system, double riskPerUnit, int mode);

// What the command does after OK besides the risks: trades unsaved, the
// "Risk" column in the file layout, results of the risk-based methods (and,
// when the system sizes by one of them, its analyses) invalidated.
void MarkRisksChanged(MarketSystem& system);

} // namespace keq::tools
