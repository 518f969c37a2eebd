#pragma once
// The Trade Size calculator of a market system: the opening texts (labels,
// settings lines, the last trade's risk and ATR) and the results of one
// Calculate, as strings in the system's locale.
#include <array>
#include <string>

namespace keq {
class MarketSystem;
}

namespace keq::tools {

inline constexpr const char* kNoDependencyRulesText = "No dependency rules selected.";
inline constexpr const char* kNoCrossoverRulesText = "No equity crossover rules selected.";
inline constexpr const char* kDependencyPrefix = "Position size due to dependency rules: ";
inline constexpr const char* kCrossoverPrefix = "Position size due to crossover rules: ";

struct TradeSizeOpening {
    std::string equityLabel; // "Current Account Equity (<sym>):"
    std::string riskLabel;   // "Trade Risk per Unit/Share/Contract (<sym>):"
    std::string unitWord;    // "shares" / "contracts"
    // Lines 1229, 1376, 1377, 1378, 1380, 1411, 1412, 1413; unused ones " ".
    std::array<std::string, 8> lines;
    double risk = 0.0; // opening value of the risk field
    double atr = 0.0;
    bool atrEnabled = false; // Percent Volatility only
    bool dependencyRules = false;
    bool crossoverRules = false;
};

// The last trade's risk per unit in the account currency: its stored risk
// (for the whole trade, in its own currency) divided by the units the trade
// data give and multiplied by its conversion factor; 0 without a risk.
double LastTradeRiskPerUnit(MarketSystem& system);

TradeSizeOpening OpenTradeSize(MarketSystem& system);

struct TradeSizeResult {
    int size = 0;
    std::string sizeText, cost, commissions, positionRisk, positionValue, leverage, available;
    std::string dependencyLine, crossoverLine;
};

// One Calculate. An equity at or below 0 asks the engine nothing: size 0,
// cost 0, and the rule lines go back to their opening texts so no stale
// adjustment of an earlier Calculate remains.
TradeSizeResult CalculateTradeSize(MarketSystem& system, const TradeSizeOpening& opening,
                                   double equity, double risk, double price, double atr);

} // namespace keq::tools
