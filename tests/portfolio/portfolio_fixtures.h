#pragma once
// Test support for the portfolio tests and benchmarks: futures portfolios
// built in memory, each member loaded as the member loader leaves it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "portfolio/portfolio.h"
#include "support/market_system_fixtures.h"

namespace keq::test {

// A long trade of result `pl` from day `in` to day `out`.
inline Trade Dated(double pl, int in, int out, int32_t type = TradeRegular)
{
    Trade t;
    t.profitLoss = pl;
    t.hasProfitLoss = 1;
    t.direction = 1;
    t.tradeType = type;
    t.entryDate = D(in);
    t.exitDate = D(out);
    return t;
}

struct MemberSetup {
    using Settings = std::function<void(AnalysisSettings&)>;
    MemberSetup(std::vector<Trade> t, int32_t dated = 1, int32_t m = kPSFixedSize,
                double param = 1.0, int32_t src = kPSSourceUser, Settings own = {})
        : trades(std::move(t)), chronological(dated), method(m), p1(param), source(src),
          settings(std::move(own))
    {
    }
    std::vector<Trade> trades;
    int32_t chronological;
    int32_t method;
    double p1; // user parameter 1 of the method
    int32_t source;
    Settings settings; // the member's own settings
};

// Each member loaded as the member loader leaves it: identity order, trades
// tagged with their member, the combined system holding every member's
// trades merged by exit date; every system starts from equity S.
inline void Build(Portfolio& pf, const std::vector<MemberSetup>& setups, double S,
                  const MemberSetup::Settings& portfolio = {})
{
    const auto n = static_cast<int32_t>(setups.size());
    std::vector<std::string> paths;
    for (int32_t j = 0; j < n; ++j)
        paths.push_back(std::to_string(j) + ".keq");
    pf.SetMarketSystems(n, 0, paths, std::vector<int32_t>(static_cast<std::size_t>(n), 1));
    for (int32_t j = 0; j < n; ++j) {
        const MemberSetup& setup = setups[static_cast<std::size_t>(j)];
        MarketSystem& ms = pf.members[static_cast<std::size_t>(j)];
        LoadFreshTrades(ms, setup.trades, setup.chronological);
        for (Trade& t : ms.sequence.trades)
            t.memberIndex = j;
        ms.analysis.startingEquity = S;
        ms.analysis.psMethod = setup.method;
        if (setup.settings)
            setup.settings(ms.analysis);
        pf.combined.AppendTrades(ms);

        MSSettings& e = pf.settings.Member(j);
        e.method = setup.method;
        e.parameterSource = setup.source;
        e.parameters[0][static_cast<std::size_t>(setup.method)] = setup.p1;
    }
    pf.combined.analysis.startingEquity = S;
    if (portfolio)
        portfolio(pf.combined.analysis);
}

// Members of dated trades, each with Fixed Size `units` from the user's
// parameters.
inline void BuildFixedSize(Portfolio& pf, const std::vector<std::vector<Trade>>& memberTrades,
                           double S = 1000, double units = 1)
{
    std::vector<MemberSetup> setups;
    for (const std::vector<Trade>& trades : memberTrades)
        setups.emplace_back(trades, 1, kPSFixedSize, units);
    Build(pf, setups, S);
}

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

// The portfolio of LoadDatedFuturesPortfolio simulated, and charted with
// every member beside the portfolio's own curve.
inline void ChartedDatedFuturesPortfolio(Portfolio& p, const std::vector<std::string>& paths,
                                         const std::vector<int32_t>& counts,
                                         const std::vector<double>& lows)
{
    LoadDatedFuturesPortfolio(p, paths, counts, lows);
    int32_t error = 0;
    p.Simulate(error);
    for (auto& member : p.settings.settings)
        member.chartSelected = 1;
    p.settings.displayMode = 1;
}

} // namespace keq::test
