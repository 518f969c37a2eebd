// The portfolio's Monte Carlo and optimiser copies keep the per-unit results
// of the combined trades between samples; every sample must give the values
// it gives when they are worked out afresh.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "mcga_fixture.h"
#include "platform/crt_random.h"
#include "portfolio/portfolio.h"

namespace keq {
namespace {

bool SameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Samples of `pf` on two copies, one keeping the combined trades' per-unit
// results and one working them out every time, with the same shuffles.
void ExpectSameSamples(const Portfolio& pf, int32_t mode, int32_t lastTrades)
{
    Portfolio kept;
    kept.CopyFrom(pf);
    kept.combined.SetMonteCarloRuns(true);
    Portfolio afresh;
    afresh.CopyFrom(pf);
    afresh.combined.SetMonteCarloRuns(true, false);
    int32_t error = 0;
    kept.Simulate(error);
    afresh.Simulate(error);
    for (uint32_t sample = 0; sample < 12; ++sample) {
        CrtSrand(1000 + sample);
        kept.RandomizeTradeOrder(mode, lastTrades);
        CrtSrand(1000 + sample);
        afresh.RandomizeTradeOrder(mode, lastTrades);
        ASSERT_EQ(kept.Simulate(error), afresh.Simulate(error));
        const std::vector<double>& a = kept.combined.analysis.statsAll.values;
        const std::vector<double>& b = afresh.combined.analysis.statsAll.values;
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t m = 0; m < a.size(); ++m)
            ASSERT_TRUE(SameBits(a[m], b[m]))
                << "sample " << sample << ", metric " << m << ": " << a[m] << " vs " << b[m];
        for (std::size_t k = 0; k < kept.combined.equityCurve.size(); ++k)
            ASSERT_TRUE(SameBits(kept.combined.equityCurve[k], afresh.combined.equityCurve[k]));
    }
}

TEST(PortfolioKeptUnitResults, SamplesMatchResultsWorkedOutAfresh)
{
    for (int variant = 0; variant < 4; ++variant) {
        Portfolio pf;
        std::vector<test::MemberPlan> plans = test::RiskMembers(3, 25);
        plans[1].method = kPSFixedSize;
        plans[2].dated = variant % 2 == 0;
        test::BuildPortfolio(pf, plans);
        // The combined system's own costs price the per-unit results.
        AnalysisSettings& a = pf.combined.analysis;
        a.commission = 4.0 + variant;
        a.commissionPerTrade = variant >= 2 ? 1 : 0;
        a.slippage = 2.5;
        a.slippageSides = 2;
        pf.combined.busy.store(1);
        ExpectSameSamples(pf, 0, 0);
        ExpectSameSamples(pf, 1, 20);
    }
}

} // namespace
} // namespace keq
