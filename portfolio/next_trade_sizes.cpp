// The next trade of every member, sized as an entry of the portfolio
// simulation would size it now: the member's method and rules, the
// portfolio's rules, size limit, units, fixed size and minimum, the member's
// limits, then the portfolio's open-position and total-margin limits. Members
// are sized in order, each seeing the margin and open positions the earlier
// ones took. It continues from the state the last simulation left and gives
// that state back afterwards, so asking twice gives the same answer.
#include <algorithm>
#include <cstddef>
#include <limits>
#include <vector>

#include "engine/numeric.h"
#include "engine/sizing_run_state.h"
#include "portfolio/portfolio.h"

namespace keq {

namespace {

bool AnyCrossoverRule(const AnalysisSettings& s)
{
    return s.stopRuleOn || s.increaseRuleOn || s.decreaseRuleOn;
}

} // namespace

void Portfolio::GetNextTradeSizes(std::span<int32_t> sizes, std::span<const double> riskPerUnit,
                                  double equity, std::span<const double> entryValues,
                                  std::span<const double> volatilityValues,
                                  std::span<double> margins, std::span<const int32_t> exclude,
                                  std::span<int32_t> dependencySkip,
                                  std::span<int32_t> crossoverStop,
                                  std::span<double> dependencyAdjust,
                                  std::span<double> crossoverAdjust, double totalMargin)
{
    std::size_t count = members.size();
    for (std::size_t n :
         {sizes.size(), riskPerUnit.size(), entryValues.size(), volatilityValues.size(),
          margins.size(), exclude.size(), dependencySkip.size(), crossoverStop.size(),
          dependencyAdjust.size(), crossoverAdjust.size()})
        count = std::min(count, n);
    count = std::min(count, static_cast<std::size_t>(std::max(settings.IncludedCount(), 0)));

    std::vector<SizingRunState> saved(count + 1);
    for (std::size_t j = 0; j < count; ++j)
        saved[j].SaveFrom(members[j]);
    saved[count].SaveFrom(combined);

    const int32_t N = combined.sequence.orderLength;
    const double S = combined.analysis.startingEquity;
    const AnalysisSettings& portfolio = combined.analysis;

    if (N < 1) {
        // No simulation has left a state: the fixed-ratio members start
        // afresh, from their first Regular trade when they have one.
        for (std::size_t j = 0; j < count; ++j) {
            const auto i = static_cast<int32_t>(j);
            if (settings.GetMethod(i) != kPSFixedRatio)
                continue;
            MarketSystem& ms = members[j];
            int32_t first = 0;
            while (first < ms.sequence.orderLength &&
                   ms.sequence.GetTradeTypeAt(first) != TradeRegular)
                ++first;
            if (first >= ms.sequence.orderLength)
                first = 0;
            double p1 = 0.0, p2 = 0.0, p3 = 0.0;
            int32_t skip = 0;
            GetPSParameters(i, first, kPSFixedRatio, p1, p2, p3, skip);
            ms.ratioLevel = TruncToInt32(p2);
            ms.ratioUpper = S + p1 * p2;
            ms.ratioLower = ms.ratioUpper - p1 * p2 * p3;
        }
    }

    const int32_t memberCrossover = [&] {
        if (N < 1 || deactivateMemberCrossover)
            return 0;
        for (const MarketSystem& ms : members)
            if (AnyCrossoverRule(ms.analysis))
                return 1;
        return 0;
    }();
    const int32_t portfolioCrossover = N >= 1 && AnyCrossoverRule(portfolio) ? 1 : 0;
    const int32_t memberDependency = N >= 1 && !deactivateMemberDependency ? 1 : 0;
    const int32_t portfolioDependency = N >= 1 ? 1 : 0;

    double runningMargin = totalMargin;
    double runningValue = 0.0;
    for (std::size_t j = 0; j < count; ++j) {
        sizes[j] = 0;
        margins[j] = 0.0;
        dependencySkip[j] = 0;
        crossoverStop[j] = 0;
        dependencyAdjust[j] = 0.0;
        crossoverAdjust[j] = 0.0;
        if (exclude[j])
            continue;

        const auto i = static_cast<int32_t>(j);
        MarketSystem& ms = members[j];
        const int32_t method = settings.GetMethod(i);
        const int32_t D = std::max(ms.sequence.orderLength, 0);
        // With no trades in the portfolio the member's first trade is the
        // next one; otherwise the one after its last. Parameters come from
        // that position (the walk-forward value of the last trade when it
        // lies beyond the list), so a trailing withdrawal or fee does not
        // leave the member without parameters.
        const int32_t p = N < 1 ? 0 : D;
        double p1 = 0.0, p2 = 0.0, p3 = 0.0;
        int32_t skip = 0;
        GetPSParameters(i, p, method, p1, p2, p3, skip);
        int32_t error = 0;
        int32_t memberFixedDone = 0;
        int32_t portfolioFixedDone = 0;
        int32_t size = GetTradeSize(i, p, N < 1 ? 0 : std::max(D - 1, 0), N < 1 ? 0 : N - 1, method,
                                    riskPerUnit[j], equity, memberCrossover, portfolioCrossover,
                                    memberDependency, portfolioDependency, error, skip, p1, p2, p3,
                                    S, memberFixedDone, portfolioFixedDone, entryValues[j],
                                    volatilityValues[j], 0);
        dependencySkip[j] = combined.dependencySkip;
        crossoverStop[j] = combined.crossoverStop;
        dependencyAdjust[j] = combined.dependencyAdjustment;
        crossoverAdjust[j] = combined.crossoverAdjustment;

        double positionValue = 0.0;
        double marginPerUnit = 0.0;
        // Combined index N: no trade of the last run is written.
        margins[j] = ApplyPositionLimits(runningMargin, runningValue, positionValue, N, i, p,
                                         equity, size, entryValues[j], marginPerUnit);
        sizes[j] = size;
    }

    for (std::size_t j = 0; j < count; ++j)
        saved[j].RestoreTo(members[j]);
    saved[count].RestoreTo(combined);
}

} // namespace keq
