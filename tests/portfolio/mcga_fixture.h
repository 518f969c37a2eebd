#pragma once
// Test support for the portfolio Monte Carlo and optimiser tests: small
// futures portfolios built in memory, as the member loader leaves them.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/market_system.h"
#include "portfolio/portfolio.h"

namespace keq::test {

struct MemberPlan {
    int32_t trades = 20;
    int32_t method = kPSFixedSize;
    double p1 = 1.0; // user parameters of the method
    double p2 = 0.0;
    double p3 = 0.0;
    bool dated = true;
    int32_t lossEvery = 4; // every lossEvery-th trade loses
    double scale = 1.0;    // results are multiplied by it
    int32_t tradeSizeLimit = 5000;
    double risk = 200.0; // per unit, every trade
};

// Trade k of member j: a win of scale x (100 + 37 ((k + 3 j) mod 7)), or
// every lossEvery-th a loss of scale x (150 + 23 (k mod 5)); the plan's
// risk, one unit, long, futures. Dated members enter on day 2k + j/3 of 2010 and
// exit three days later, so the members' trades overlap.
inline void LoadMember(MarketSystem& ms, int32_t j, const MemberPlan& plan)
{
    const int32_t n = plan.trades;
    ms.Reset(1, 0, 0, 1, 0, 0);
    Sequence& s = ms.sequence;
    s.SetCapacity(n);
    s.tradeCount = s.riskCount = n;
    for (int32_t k = 0; k < n; ++k) {
        Trade& t = s.trades[static_cast<size_t>(k)];
        const bool loss = plan.lossEvery > 0 && k % plan.lossEvery == plan.lossEvery - 1;
        t.profitLoss =
            plan.scale * (loss ? -(150.0 + 23.0 * (k % 5)) : 100.0 + 37.0 * ((k + 3 * j) % 7));
        t.hasProfitLoss = 1;
        t.risk = plan.risk;
        t.hasRisk = 1;
        t.size = 1;
        t.direction = 1;
        t.memberIndex = j;
        if (plan.dated) {
            t.entryDate = OleDate(40179.0 + 2.0 * k + j / 3.0);
            t.exitDate = OleDate(40179.0 + 2.0 * k + j / 3.0 + 3.0);
        }
    }
    s.firstIndex = 0;
    s.lastIndex = n - 1;
    s.orderLength = n;
    s.order.resize(static_cast<size_t>(n));
    for (int32_t k = 0; k < n; ++k)
        s.order[static_cast<size_t>(k)] = k;
    s.chronological = plan.dated ? 1 : 0;
    ms.Reset(0, 1, 1, 0, 1, n);
    ms.analysis.vehicle = 0;
    ms.analysis.pointValue = 1.0;
    ms.analysis.startingEquity = 100000.0;
    ms.analysis.tradeSizeLimit = plan.tradeSizeLimit;
    ms.analysis.psMethod = plan.method;
}

// A portfolio of the given members, every member sized by its plan's
// method with the user's parameters, starting equity 100000.
inline void BuildPortfolio(Portfolio& pf, const std::vector<MemberPlan>& plans)
{
    std::vector<std::string> paths;
    for (size_t j = 0; j < plans.size(); ++j)
        paths.push_back("member" + std::to_string(j) + ".keq");
    pf.SetMarketSystems(static_cast<int32_t>(plans.size()), 0, paths,
                        std::vector<int32_t>(plans.size(), 1));
    for (size_t j = 0; j < plans.size(); ++j) {
        LoadMember(pf.members[j], static_cast<int32_t>(j), plans[j]);
        pf.combined.AppendTrades(pf.members[j]);
        MSSettings& s = pf.settings.Member(static_cast<int32_t>(j));
        const auto m = static_cast<size_t>(plans[j].method);
        s.method = plans[j].method;
        s.parameterSource = kPSSourceUser;
        s.parameters[0][m] = plans[j].p1;
        s.parameters[1][m] = plans[j].p2;
        s.parameters[2][m] = plans[j].p3;
    }
    pf.combined.isCombined = 1;
    AnalysisSettings& a = pf.combined.analysis;
    a.startingEquity = 100000.0;
    a.vehicle = 0;
    a.pointValue = 1.0;
    a.tradeSizeLimit = 1000000;
    a.mcSamples = 50;
    a.mcConfidence = 95.0;
    int32_t error = 0;
    pf.Simulate(error);
}

// The given number of members of `trades` trades each on Fixed Risk 1 %.
inline std::vector<MemberPlan> RiskMembers(int32_t members, int32_t trades)
{
    std::vector<MemberPlan> plans(static_cast<size_t>(members));
    for (int32_t j = 0; j < members; ++j) {
        MemberPlan& s = plans[static_cast<size_t>(j)];
        s.trades = trades;
        s.method = kPSFixedRisk;
        s.p1 = 1.0;
        s.lossEvery = 3 + j % 3;
    }
    return plans;
}

} // namespace keq::test
