#pragma once
// The portfolio Trade Size calculator: per-member inputs (risk as a value
// or through a stop, entry, ATR, exclusion, an open trade), one engine call
// for every member's next trade, and the result grid's cells and totals as
// strings. Results never outlive the Calculate that made them: a Calculate
// without an engine call, or excluding a member, clears them, and cells
// without a result read "?".
#include <string>
#include <vector>

namespace keq {
class MarketSystem;
class Portfolio;
} // namespace keq

namespace keq::tools {

struct MemberTradeEntry {
    int riskMode = 0; // 0 risk value, 1 stop price
    double riskValue = 0.0;
    double stopPrice = 0.0;
    double entryPrice = 0.0;
    double atr = 0.0;
    double sizingRisk = 0.0; // per share or contract, to the engine
    int riskGiven = 1;
    int excluded = 0;
    int openTrade = 0;
    int openSize = 0;
    // Results of the last Calculate.
    int showResult = 0;
    int newSize = 0;
    double newCost = 0.0;
    int dependencySkip = 0, crossoverSkip = 0;
    double dependencyAdjust = 0.0, crossoverAdjust = 0.0;
    int portDependencySkip = 0, portCrossoverSkip = 0;
    double portDependencyAdjust = 0.0, portCrossoverAdjust = 0.0;
};

constexpr int kPortTradeSizeColumns = 12;
const char* PortTradeSizeHeader(int column);
int PortTradeSizeColumnWidth(int column);

class PortTradeSizeModel {
public:
    explicit PortTradeSizeModel(Portfolio& portfolio);

    int count() const { return static_cast<int>(entries_.size()); }
    MemberTradeEntry& entry(int i) { return entries_[i]; }
    const MemberTradeEntry& entry(int i) const { return entries_[i]; }
    MarketSystem& member(int i) const;
    int memberMethod(int i) const;

    double equity = 0.0;

    // Stores typed inputs of member i as the dialog hands them over (the
    // rules of risk mode, units, stop distance); excluding clears the
    // member's result.
    void Store(int i, const MemberTradeEntry& typed, bool riskEnabled, bool entryEnabled,
               bool atrEnabled);
    double totalOpenCost() const;
    double openCost(int i) const;

    void Calculate();

    // Texts of the dialog for member i.
    std::string MemberTitle(int i) const; // "(%d) %s"
    std::string RiskLabel(int i) const;   // "(<sym> per unit):" ...
    bool AtrEnabled(int i) const;
    std::string EquityLabel() const; // "Current Equity (<sym>):"

    // Member rows then the total rows, twelve cells each.
    std::vector<std::vector<std::string>> GridRows() const;

private:
    Portfolio& portfolio_;
    std::vector<MemberTradeEntry> entries_;
};

} // namespace keq::tools
