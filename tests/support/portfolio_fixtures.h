#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "portfolio/portfolio.h"
#include "support/market_system_fixtures.h"

namespace keq::test {

// A portfolio of one member per path, member i holding counts[i] dated
// futures trades with results from lows[i] (see LoadDatedFuturesTrades),
// each sized by its default parameters, over the whole combined range and
// from the default starting equity; not yet simulated.
inline void LoadDatedFuturesPortfolio(Portfolio& p, const std::vector<std::string>& paths,
                                      const std::vector<int32_t>& counts,
                                      const std::vector<double>& lows)
{
    const int32_t n = static_cast<int32_t>(paths.size());
    p.SetMarketSystems(n, 0, paths, std::vector<int32_t>(paths.size(), 1));
    for (int32_t i = 0; i < n; ++i) {
        MarketSystem& m = p.members[static_cast<std::size_t>(i)];
        LoadDatedFuturesTrades(m, counts[static_cast<std::size_t>(i)],
                               lows[static_cast<std::size_t>(i)]);
        for (Trade& t : m.sequence.trades)
            t.memberIndex = i;
        p.combined.AppendTrades(m);
        p.FillDefaultPSParameters(i);
    }
    const Sequence& combined = p.combined.sequence;
    p.SetPortfolioTradeRange(combined.firstIndex + 1, combined.lastIndex + 1);
    p.DefaultStartingEquity();
}

} // namespace keq::test
