// Sizing one member trade inside the portfolio: the parameters in force for
// the member, the member's own size under the portfolio's rules and size
// options, and the member's and the portfolio's position limits.
//
// Order of the size chain (GetTradeSize):
//   s  = member size (member's method, rules, size limit, units, fixed, minimum)
//   t  = s + portfolio dependency adjustment + portfolio crossover adjustment
//   r  = max(0, trunc(min(member size limit, t))),  0 when the trade is skipped
//   r  = u x trunc(r / u)                 when the portfolio trades in units u
//   r  = fixed units                       below the portfolio's fixed-size equity
//   r  = max(r, minimum units)             with the portfolio's no-skipped-trades option
#include <cmath>
#include <cstddef>
#include <limits>

#include "portfolio/portfolio.h"

namespace keq {

namespace {

// Steps of the chain after the rules: limit, truncation, units, fixed size,
// minimum.
int32_t PortfolioSizeSteps(const AnalysisSettings& portfolio, double memberLimit, double total,
                           int32_t skip, double equity, int32_t& portfolioFixedDone)
{
    double r = total;
    if (r > memberLimit)
        r = memberLimit;
    int32_t result = 0;
    if (!skip && r > 0.0)
        result = r >= static_cast<double>(std::numeric_limits<int32_t>::max())
            ? std::numeric_limits<int32_t>::max()
            : static_cast<int32_t>(r);

    if (portfolio.roundLots && portfolio.lotSize > 0)
        result = portfolio.lotSize * (result / portfolio.lotSize);

    // Below the equity level the fixed size applies whatever the rules say;
    // the first trade at or above it ends that for the rest of the run.
    if (portfolio.fixedSizeBelowEquityOn && portfolioFixedDone == 0) {
        if (equity < portfolio.fixedSizeEquityLevel)
            result = portfolio.fixedSizeBelowEquity;
        else
            portfolioFixedDone = 1;
    }
    if (portfolio.minSizeOn && result < portfolio.minSize)
        result = portfolio.minSize;
    return result;
}

} // namespace

int32_t Portfolio::GetTradeSize(int32_t member, int32_t p, int32_t lastExit, int32_t lastClosed,
                                int32_t method, double riskPerUnit, double equity,
                                int32_t memberCrossover, int32_t portfolioCrossover,
                                int32_t memberDependency, int32_t portfolioDependency,
                                int32_t& errorCode, int32_t skip, double p1, double p2, double p3,
                                double startingEquity, int32_t& memberFixedDone,
                                int32_t& portfolioFixedDone, double price, double atr,
                                int32_t dataUnits, int32_t tradeType, const TradeFacts* facts)
{
    errorCode = 0;
    combined.crossoverStop = 0;
    combined.crossoverAdjustment = 0.0;
    combined.dependencySkip = 0;
    combined.dependencyAdjustment = 0.0;
    if (member < 0 || static_cast<std::size_t>(member) >= members.size())
        return 0;
    MarketSystem& ms = members[static_cast<std::size_t>(member)];
    // Costs, fees, additions and withdrawals are booked, never sized.
    if ((tradeType >= 0 ? tradeType : ms.sequence.GetTradeTypeAt(p)) != TradeRegular)
        return 0;

    const double size = ms.ComputePositionSize(
        p, lastExit, method, riskPerUnit, equity, memberCrossover, memberDependency, errorCode,
        skip, p1, p2, p3, startingEquity, memberFixedDone, price, atr, dataUnits, facts);
    // A member rule that skipped the trade skips it in the portfolio too.
    if (ms.crossoverStop || ms.dependencySkip)
        skip = 1;

    if (portfolioCrossover)
        combined.CheckCrossoverRule(lastClosed, size, combined.crossoverAdjustment, skip);
    // Without a dependency or periodic rule the check changes nothing.
    const DependRules& d = combined.analysis.dependRules;
    const ProfitLossRules& pl = combined.analysis.profitLossRules;
    if (portfolioDependency &&
        (d.type != kDependNone || d.lossType != kDependNone || pl.profitOn != 0 || pl.lossOn != 0))
        combined.CheckDependencyRule(equity, lastClosed, size, combined.dependencyAdjustment, skip);

    const double total = size + combined.dependencyAdjustment + combined.crossoverAdjustment;
    return PortfolioSizeSteps(combined.analysis, ms.analysis.tradeSizeLimit, total, skip, equity,
                              portfolioFixedDone);
}

void Portfolio::GetPSParameters(int32_t member, int32_t p, int32_t method, double& p1, double& p2,
                                double& p3, int32_t& skip)
{
    p1 = p2 = p3 = 0.0;
    skip = 0;
    if (member < 0 || member >= settings.IncludedCount() || !IsValidPSMethod(method)) {
        skip = 1;
        return;
    }
    const MSSettings& e = settings.Member(member);
    const auto m = static_cast<std::size_t>(method);
    switch (e.parameterSource) {
        case kPSSourceUser:
            p1 = e.parameters[0][m];
            p2 = e.parameters[1][m];
            p3 = e.parameters[2][m];
            break;
        case kPSSourceMarketSystem:
            if (static_cast<std::size_t>(member) < members.size())
                members[static_cast<std::size_t>(member)].GetPSParameters(p, method, p1, p2, p3,
                                                                          skip);
            else
                skip = 1;
            break;
        case kPSSourceOptimised:
            if (e.optimised[m]) {
                p1 = e.parameters[kMSFirstOptimisedRow][m];
                p2 = e.parameters[kMSFirstOptimisedRow + 1][m];
                p3 = e.parameters[kMSFirstOptimisedRow + 2][m];
            }
            break;
        default:
            break;
    }
}

double Portfolio::ApplyPositionLimits(double& totalMargin, double& totalValue,
                                      double& positionValue, int32_t combinedIndex, int32_t member,
                                      int32_t p, double equity, int32_t& size, double price,
                                      double& marginPerUnit, const TradeFacts* facts)
{
    marginPerUnit = 0.0;
    positionValue = 0.0;
    if (size == 0 || member < 0 || static_cast<std::size_t>(member) >= members.size())
        return 0.0;
    MarketSystem& ms = members[static_cast<std::size_t>(member)];
    const double margin = ms.LimitPositionSize(totalMargin, totalValue, positionValue, p, equity,
                                               size, price, marginPerUnit, facts);

    const AnalysisSettings& s = combined.analysis;
    bool skip = false;
    if (size > 0 && s.openPositionLimitOn && combined.openPositions >= s.maxOpenPositions)
        skip = true;
    if (!skip && size > 0 && s.marginLimitOn && equity > 0.0 &&
        totalMargin / equity > s.marginLimitPercent / 100.0)
        skip = true;
    if (skip) {
        size = 0;
        totalMargin -= margin;
        totalValue -= positionValue;
        positionValue = 0.0;
        --ms.openPositions;
        // The member recorded the trade as open; it never was.
        if (p >= 0 && p < ms.sequence.orderLength &&
            static_cast<std::size_t>(p) < ms.openPositionCounts.size())
            ms.openPositionCounts[static_cast<std::size_t>(p)] = 0;
        return 0.0;
    }
    if (size > 0) {
        ++combined.openPositions;
        // Kept per trade until its exit is booked, when it moves to the
        // closing number the statistics read.
        if (combinedIndex >= 0 && static_cast<std::size_t>(combinedIndex) < simTrades_.size())
            simTrades_[static_cast<std::size_t>(combinedIndex)].openCount = combined.openPositions;
    }
    return margin;
}

} // namespace keq
