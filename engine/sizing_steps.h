#pragma once
// The steps of sizing one trade and of booking its costs, shared by the
// equity run (MarketSystem::ComputePositionSize, LimitPositionSize,
// NetTradeProfit) and the fast trial (engine/fast_trial.h), so that both
// compute every size and every net result with the same operations in the
// same order. Each step reads the settings and the values its caller found
// for the trade; none of them knows the trade list.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/analysis.h"
#include "engine/numeric.h"
#include "engine/ps_method.h"

namespace keq {

// Sizes are whole multiples of this when trading in units. A unit size
// below 1 (only a damaged document holds one) would make every size 0 or
// divide by zero, so it trades single units instead.
inline int32_t SizingUnitSize(const AnalysisSettings& s)
{
    return s.roundLots && s.lotSize > 0 ? s.lotSize : 1;
}
inline bool SizingRoundsToUnits(const AnalysisSettings& s)
{
    return s.roundLots && s.lotSize > 0;
}

// Margin one unit ties up: the initial margin of a futures contract, or the
// minimum margin percentage of a stock/forex unit's price; 0 when neither
// setting applies.
inline double SizingMarginPerUnit(const AnalysisSettings& s, double price)
{
    if (s.vehicle == 0)
        return s.initialMargin > 0.0 ? s.initialMargin : 0.0;
    if (price > 0.0 && s.minMarginPercent > 0.0)
        return s.minMarginPercent * 0.01 * price;
    return 0.0;
}

// Currency value of one point of price per unit.
inline double SizingValueFactor(const AnalysisSettings& s)
{
    return s.vehicle == 0 ? s.pointValue : 1.0;
}

// Fixed-ratio stepping (position_sizing.cpp): moves the level and its
// thresholds for the equity at an entry.
void StepFixedRatio(double equity, double p1, double p2, double p3, int64_t cap, int32_t& level,
                    double& upper, double& lower);

// Fixed-ratio state of a run.
struct FixedRatioState {
    int32_t level = 0;
    double upper = 0.0;
    double lower = 0.0;
};

// What the base size of a method reads besides the settings.
struct BaseSizeInputs {
    double p1 = 0.0, p2 = 0.0, p3 = 0.0;
    double equity = 0.0;
    double riskPerUnit = 0.0;
    double price = 0.0; // converted entry price, 0 when none
    double atr = 0.0;   // converted ATR, 0 when none
    int32_t dataUnits = 0;
    double startingEquity = 0.0;
    double largestLossPerUnit = 0.0;
    double maxDrawdownPerUnit = 0.0;
};

// Fixed Risk's size before the rules: p1 % of the equity over the risk
// per unit; 0 with errorCode 4 without a risk.
[[gnu::always_inline]] inline double FixedRiskBase(double p1, double equity, double riskPerUnit,
                                                   int32_t& errorCode)
{
    if (std::fabs(riskPerUnit) > 0.0)
        return std::max(0.0, p1 * 0.01 * equity / std::fabs(riskPerUnit));
    errorCode = 4;
    return 0.0;
}

// The method's size before the rules, b (Fixed Risk: p1 % x E / |risk per
// unit|, and so on for the 17 methods). errorCode becomes 4, 5 or 6 when
// the method lacks the risk, the entry price or the ATR. Fixed Ratio steps
// `ratio`.
[[gnu::always_inline]] inline double BaseSize(const AnalysisSettings& s, int32_t method,
                                              const BaseSizeInputs& in, FixedRatioState& ratio,
                                              int32_t& errorCode)
{
    const double limit = s.tradeSizeLimit;
    const double unit = SizingUnitSize(s);
    const bool futures = s.vehicle == 0;
    const double factor = SizingValueFactor(s);
    const double e = in.equity;
    const double p1 = in.p1;
    const double p2 = in.p2;
    const double price = in.price;
    double base = 0.0;
    switch (method) {
        case kPSFixedSize:
            base = p1 * unit;
            break;
        case kPSFixedAmount: {
            const double amount = std::fabs(p1) == 0.0 ? 0.01 : p1;
            base = std::max(0.0, e / amount) * unit;
            break;
        }
        case kPSFixedRisk:
            base = FixedRiskBase(p1, e, in.riskPerUnit, errorCode);
            break;
        case kPSFixedRatio: {
            const int64_t cap =
                SizingRoundsToUnits(s) ? s.tradeSizeLimit / s.lotSize : s.tradeSizeLimit;
            StepFixedRatio(e, p1, p2, in.p3, cap, ratio.level, ratio.upper, ratio.lower);
            base = ratio.level * unit;
            break;
        }
        case kPSGeneralizedRatio:
            if (e - in.startingEquity >= 0.0) {
                const double delta = std::max(0.01, p1);
                base =
                    (std::pow(8.0 * (e - in.startingEquity) / delta + 1.0, p2) + 1.0) * 0.5 * unit;
            } else {
                base = unit;
            }
            break;
        case kPSNone:
        case kPSUndefined:
            base = in.dataUnits > 0 ? in.dataUnits : (s.defaultSize > 0 ? s.defaultSize : 1);
            break;
        case kPSKellyFormula:
        case kPSOptimalF:
            if (in.largestLossPerUnit > 0.0)
                base = std::max(0.0, p1 * 0.01 * e / in.largestLossPerUnit) * unit;
            else
                base = limit;
            break;
        case kPSProfitRisk:
            if (std::fabs(in.riskPerUnit) > 0.0) {
                base = std::max(0.0,
                                ((e - in.startingEquity) * p1 + in.startingEquity * p2) /
                                    (100.0 * std::fabs(in.riskPerUnit)));
            } else {
                errorCode = 4;
            }
            break;
        case kPSMarginTarget: {
            double margin = 0.0;
            bool priced = true;
            if (futures) {
                margin = s.initialMargin;
            } else if (price > 0.0) {
                margin = price * s.minMarginPercent / 100.0;
            } else {
                priced = false;
                errorCode = 5;
            }
            base = priced && margin > 0.0 ? e * 0.01 * p1 / margin : limit;
            break;
        }
        case kPSLeverageTarget:
        case kPSPercentEquity:
            if (std::fabs(price) > 0.0) {
                const double value = std::fabs(price) * factor;
                const double share = method == kPSLeverageTarget ? p1 : 0.01 * p1;
                base = value > 0.0 ? std::max(0.0, e * share / value) : 0.0;
            } else {
                errorCode = 5;
            }
            break;
        case kPSMaxDrawdown: {
            double margin = 0.0;
            if (futures) {
                margin = std::max(0.0, s.initialMargin);
            } else if (std::fabs(price) > 0.0) {
                margin = std::fabs(price) * s.minMarginPercent / 100.0;
            } else {
                errorCode = 5;
            }
            if (in.maxDrawdownPerUnit > 0.0 && std::fabs(p1) > 0.0)
                base = std::max(0.0, (e - margin) / (p1 * 0.01 * in.maxDrawdownPerUnit));
            else
                base = limit;
            break;
        }
        case kPSMaxPossible: {
            double margin = 0.0;
            bool priced = true;
            if (futures) {
                margin = s.initialMargin;
            } else if (std::fabs(price) > 0.0) {
                margin = std::fabs(price) * s.minMarginPercent / 100.0;
            } else {
                priced = false;
                errorCode = 5;
            }
            base = priced && margin > 0.0 ? e / margin : limit;
            break;
        }
        case kPSConstantValue:
            if (std::fabs(price) > 0.0) {
                const double value = std::fabs(price) * factor;
                base = std::fabs(value) > 0.0 ? std::max(0.0, p1 / value) : 0.0;
            } else {
                errorCode = 5;
            }
            break;
        case kPSPercentVolatility:
            if (std::fabs(in.atr) > 0.0) {
                const double value = std::fabs(factor * in.atr);
                base = value > 0.0 ? std::max(0.0, e * 0.01 * p1 / value) : 0.0;
            } else {
                errorCode = 6;
            }
            break;
        default:
            break;
    }
    return base;
}

// The size after the rules' adjustments (`size` = base + adjustments):
//   size = min(limit, size), 0 when not above 0 or skipped, whole units,
// then the fixed size below an equity level (the first trade at or above
// it ends that for the run) and the minimum size. kPlain: the caller has
// found SizingPlain(s), so those options are left out at compile time.
template <bool kPlain = false>
[[gnu::always_inline]] inline double SizeAfterRules(const AnalysisSettings& s, double size,
                                                    int32_t skip, double equity,
                                                    int32_t& fixedSizeDone)
{
    const double limit = s.tradeSizeLimit;
    if (size > limit)
        size = limit;
    if (!(size > 0.0) || skip)
        size = 0.0;
    if (!kPlain && SizingRoundsToUnits(s)) {
        const double unit = SizingUnitSize(s);
        size = unit * std::trunc(size / unit);
    }
    if (!kPlain && s.fixedSizeBelowEquityOn && fixedSizeDone == 0) {
        if (s.fixedSizeEquityLevel > equity)
            size = s.fixedSizeBelowEquity;
        if (equity >= s.fixedSizeEquityLevel)
            fixedSizeDone = 1;
    }
    if (!kPlain && s.minSizeOn && !(size > s.minSize))
        size = s.minSize;
    return size;
}

// True when no size option and no limit but the trade size limit applies:
// no rounding to lots, no fixed size below an equity level, no minimum
// size, no margin per unit (so no margin limit to reach), no limit of open
// positions and none of margin.
inline bool SizingPlain(const AnalysisSettings& s)
{
    const bool noMargin = s.vehicle == 0 ? !(s.initialMargin > 0.0) : !(s.minMarginPercent > 0.0);
    return noMargin && !SizingRoundsToUnits(s) && !s.fixedSizeBelowEquityOn && !s.minSizeOn &&
        !s.openPositionLimitOn && !s.marginLimitOn;
}

// The margin and position limits on `units` at `price` (see
// MarketSystem::LimitPositionSize). Returns the trade's margin and adds it
// and the position value to the totals; `opened` when the trade counts as
// open (openPositions was raised). kPlain: as in SizeAfterRules.
template <bool kPlain = false>
[[gnu::always_inline]] inline double
LimitUnits(const AnalysisSettings& s, double price, double equity, double& totalMargin,
           double& totalValue, double& positionValue, int32_t& units, int32_t& openPositions,
           double& marginPerUnit, bool& opened)
{
    const double allocated = totalMargin;
    const double limit = s.tradeSizeLimit;

    marginPerUnit = kPlain ? 0.0 : SizingMarginPerUnit(s, price);
    double cap = limit;
    if (marginPerUnit > 0.0)
        cap = std::max(0.0, (equity - allocated) / marginPerUnit);

    // The affordable count can exceed the int32 range: compare in double.
    double allowed = units;
    if (limit < allowed)
        allowed = limit;
    if (std::trunc(cap) < allowed)
        allowed = std::trunc(cap);
    // Plain, the cap is the limit and `allowed` the smaller of two int32
    // values: the cast is exact.
    units = kPlain ? static_cast<int32_t>(allowed) : TruncToInt32(allowed);

    if (!kPlain && SizingRoundsToUnits(s))
        units = s.lotSize * (units / s.lotSize);
    if (!kPlain && s.openPositionLimitOn && openPositions >= s.maxOpenPositions)
        units = 0;

    opened = false;
    // Over the margin limit the trade is skipped, not made smaller.
    if (!kPlain && s.marginLimitOn && equity > 0.0 &&
        (units * marginPerUnit + allocated) / equity > s.marginLimitPercent / 100.0) {
        units = 0;
    } else if (units > 0) {
        ++openPositions;
        opened = true;
    }

    positionValue = std::fabs(price) * units * SizingValueFactor(s);
    totalValue += positionValue;
    const double margin = units * marginPerUnit;
    totalMargin += margin;
    return margin;
}

// One cost (commission or slippage) of a trade of u units. `tradeValue` is
// the value of the whole trade (unit value x units) when a price is known.
struct CostTerms {
    double amount;
    int32_t inPercent;
    int32_t sides;
    int32_t perTrade;
};
[[gnu::always_inline]] inline double CostOf(const CostTerms& c, int32_t units, bool hasPrice,
                                            double tradeValue)
{
    double cost = 0.0;
    if (c.inPercent) {
        if (hasPrice && tradeValue > 0.0)
            cost = c.amount / 100.0 * tradeValue;
    } else if (units > 0) {
        cost = c.perTrade ? c.amount : units * c.amount;
    }
    return c.sides == 2 ? cost * 2.0 : cost;
}

// Net result of a Regular trade of u units with x per unit:
//   net = u x x - deductions
// `unitValue` is the value of one unit (unit factor x converted entry
// price, 0 without a price); see MarketSystem::NetTradeProfit.
[[gnu::always_inline]] inline double NetOfCosts(const AnalysisSettings& s, int32_t units,
                                                double profitPerUnit, int32_t fromPrices,
                                                bool hasPrice, double unitValue, double& slippage,
                                                double& commission)
{
    const double tradeValue = unitValue * units;
    commission =
        CostOf({s.commission, s.commissionIsPercent, s.commissionSides, s.commissionPerTrade},
               units, hasPrice, tradeValue);
    slippage = CostOf({s.slippage, s.slippageIsPercent, s.slippageSides, s.slippagePerTrade}, units,
                      hasPrice, tradeValue);

    double deductions = 0.0;
    if (fromPrices) {
        deductions = commission + (s.pricesIncludeSlippage ? 0.0 : slippage);
    } else if (!s.plIncludesCosts) {
        deductions = commission + slippage;
    }
    return units * profitPerUnit - deductions;
}

// The unit factor of NetOfCosts: the point value of a futures contract
// when it is above 0, else 1.
inline double CostUnitFactor(const AnalysisSettings& s)
{
    return s.vehicle == 0 && s.pointValue > 0.0 ? s.pointValue : 1.0;
}

} // namespace keq
